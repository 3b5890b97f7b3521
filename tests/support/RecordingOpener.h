// A recording "xdg-open" first on PATH: each call writes one record to a
// FIFO that the test reads: the arguments, separated by the unit separator,
// then the scheduling policy the opener ran under ("idle" or "other"). A
// request that must open nothing is followed by one that must, so the first
// record read shows whether anything else was opened.
#pragma once

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QvTest {

struct OpenerRecord {
    std::string program; // the name it was started by
    std::vector<std::string> arguments;
    std::string policy;
};

class RecordingOpener {
public:
    RecordingOpener()
        : m_fifo((m_folder / "journal").string()),
          m_path("PATH", m_folder.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"))
    {
        EXPECT_EQ(::mkfifo(m_fifo.c_str(), 0600), 0);
        m_read = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m_read, 0);
        // A writer of its own keeps the FIFO from reporting its end between
        // two openers.
        m_keepOpen = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m_keepOpen, 0);
        WriteProgram("xdg-open");
    }
    ~RecordingOpener()
    {
        if (m_keepOpen >= 0) ::close(m_keepOpen);
        if (m_read >= 0) ::close(m_read);
    }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // Writes another recording program by that name into the PATH folder
    // (a desktop entry's program, for instance).
    void WriteProgram(const std::string& name)
    {
        const std::filesystem::path program = m_folder / name;
        WriteFile(program, "#!/usr/bin/python3\n"
                           "import os, sys\n"
                           "policy = 'idle' if os.sched_getscheduler(0) == os.SCHED_IDLE else 'other'\n"
                           "with open(" + Quoted(m_fifo) + ", 'w') as f:\n"
                           "    f.write(os.path.basename(sys.argv[0]) + '\\x1d' + '\\x1f'.join(sys.argv[1:]) + '\\x1e' + policy + "
                           "'\\n')\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    const std::filesystem::path& Folder() const { return m_folder.path(); }

    // The next record; none when none comes within the guard time (a
    // failing test must not hang).
    std::optional<OpenerRecord> Next(int guardMilliseconds = 20000)
    {
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                const std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                OpenerRecord record;
                const auto mark = line.find('\x1e');
                record.policy = line.substr(mark + 1);
                const auto name = line.find('\x1d');
                record.program = line.substr(0, name);
                const std::string arguments = line.substr(name + 1, mark - name - 1);
                std::size_t start = 0;
                for (;;) {
                    const auto sep = arguments.find('\x1f', start);
                    record.arguments.push_back(arguments.substr(start, sep - start));
                    if (sep == std::string::npos) break;
                    start = sep + 1;
                }
                return record;
            }
            pollfd wait{m_read, POLLIN, 0};
            if (::poll(&wait, 1, guardMilliseconds) <= 0) return std::nullopt;
            char chunk[512];
            const ssize_t n = ::read(m_read, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    static std::string Quoted(const std::string& text) { return "'" + text + "'"; }

    TempDir m_folder;
    std::string m_fifo;
    ScopedEnv m_path;
    int m_read = -1;
    int m_keepOpen = -1;
    std::string m_buffer;
};

} // namespace QvTest
