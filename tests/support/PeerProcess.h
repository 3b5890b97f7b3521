// A program the test starts, driven through its standard streams: the other
// process of the tests of messages between processes.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QvTest {

// A started peer with pipes to its standard input and output.
class PeerProcess {
public:
    PeerProcess(const char* program, const std::vector<std::string>& arguments)
    {
        int input[2], output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, program, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
    }
    ~PeerProcess()
    {
        CloseInput();
        if (m_pid > 0 && !m_status) Wait();
        ::close(m_output);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    pid_t Pid() const { return m_pid; }

    // The next line the peer writes, without its line break; empty when it
    // ends its output or writes nothing within the guard time.
    std::string ReadLine(int guardMilliseconds = 10000)
    {
        for (;;) {
            if (const auto end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd wait{m_output, POLLIN, 0};
            if (::poll(&wait, 1, guardMilliseconds) <= 0) return {};
            char chunk[256];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0) return {};
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Closing its input ends a listening peer.
    void CloseInput()
    {
        if (m_input >= 0) ::close(m_input);
        m_input = -1;
    }
    void Kill(int signal) { ::kill(m_pid, signal); }
    // The exit code, or 128 plus the signal that ended it.
    int Wait()
    {
        if (!m_status) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *m_status;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};

// The window handle of the peer's next line, which must be "<word> <handle>"
// (the handle as a decimal number).
inline HWND HandleLine(PeerProcess& peer, const std::string& word)
{
    const std::string line = peer.ReadLine();
    const std::string prefix = word + " ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    return line.size() > prefix.size()
               ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(line.substr(prefix.size()))))
               : nullptr;
}

} // namespace QvTest
