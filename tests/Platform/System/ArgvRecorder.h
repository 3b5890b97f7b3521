// A small program for tests that records how it was started: it writes its
// arguments after the first (which names the file to write) into that file,
// each followed by a NUL. It runs under Debian's python3 by its "#!" line;
// nothing the tests start goes through a shell.
#pragma once

#include "support/TestEnvironment.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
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

inline std::vector<std::string> ReadRecordedArgv(const std::filesystem::path& file)
{
    return SplitRecordedArgv(ReadFile(file));
}

} // namespace QvTest
