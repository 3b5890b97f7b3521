// A small program for tests that records how it was started: it writes its
// arguments after the first (which names the file to write) into that file,
// each followed by a NUL. It runs under Debian's python3 by its "#!" line;
// nothing the tests start goes through a shell.
#pragma once

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QvTest {

inline std::filesystem::path WriteArgvRecorder(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "record-argv";
    WriteFile(path, "#!/usr/bin/python3\n"
                    "import os, sys\n"
                    "with open(sys.argv[1], 'wb') as out:\n"
                    "    for argument in sys.argv[2:]:\n"
                    "        out.write(os.fsencode(argument) + b'\\0')\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

inline std::vector<std::string> SplitRecordedArgv(const std::string& bytes)
{
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(bytes.substr(start, end - start));
    return arguments;
}

// Reads what a started program writes into the named pipe, once it has
// closed it; gives up (empty) after the bound, so a failed start cannot hang.
inline std::string ReadPipe(const std::filesystem::path& fifo)
{
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    std::string bytes;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0 && !bytes.empty())
            break; // the writer closed
        else if (n < 0 && errno != EAGAIN)
            break;
    }
    ::close(fd);
    return bytes;
}

inline std::vector<std::string> ReadRecordedArgv(const std::filesystem::path& file)
{
    return SplitRecordedArgv(ReadFile(file));
}

} // namespace QvTest
