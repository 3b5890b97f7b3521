// What a running program costs, measured from outside as a user's machine
// would see it: an X server of the benchmark's own (Xvfb), programs started
// on it, and the CPU time each process (the X server too) spends while they
// run, read from /proc (every thread's scheduler time, in nanoseconds).
// The built player and a bare GTK window run on the same server in the same
// run, so their figures compare.
#pragma once

#include "Goal.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace QvBench {

// A started program, killed and reaped at the end.
class Program {
public:
    // environment: extra NAME=value entries before the inherited ones;
    // output: where its standard output and error go (/dev/null when empty).
    Program(const std::string& path, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment = {}, const std::string& output = {},
            int* stdoutPipe = nullptr)
    {
        std::vector<std::string> all{path};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool overridden = false;
            for (const std::string& own : environment)
                if (own.compare(0, name.size() + 1, name + "=") == 0) overridden = true;
            if (!overridden) variables.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);

        int pipeEnds[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (stdoutPipe) {
            if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.empty() ? "/dev/null" : output.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.empty() ? "/dev/null" : output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (stdoutPipe) {
            ::close(pipeEnds[1]);
            *stdoutPipe = pipeEnds[0];
        }
        if (error != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(error));
    }
    ~Program()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running() const
    {
        int status = 0;
        return ::waitpid(m_pid, &status, WNOHANG) == 0;
    }

private:
    pid_t m_pid = -1;
};

// The CPU time the process's threads have spent so far, in nanoseconds
// (their scheduler times; a thread that ended meanwhile no longer counts).
inline std::uint64_t CpuNanoseconds(pid_t pid)
{
    std::uint64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = ::opendir(tasks.c_str());
    if (!folder) return 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        std::uint64_t onCpu = 0;
        if (stat >> onCpu) total += onCpu;
    }
    ::closedir(folder);
    return total;
}

// The X server of the benchmark: Xvfb on a display it chooses itself, a
// screen of the given size, DISPLAY set for everything started after it.
class XServer {
public:
    XServer(int width, int height)
    {
        int output = -1;
        m_server = std::make_unique<Program>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{"-displayfd", "1", "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                                     "-noreset"},
            std::vector<std::string>{}, std::string{}, &output);
        std::string number;
        pollfd wait{output, POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 30000) > 0 && ::read(output, &c, 1) == 1 && c != '\n')
            number += c;
        ::close(output);
        if (number.empty()) throw std::runtime_error("Xvfb did not start");
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t Pid() const { return m_server->Pid(); }

private:
    std::unique_ptr<Program> m_server;
};

// CPU milliseconds per wall second of a process and of the X server over a
// stretch of wall time.
struct Cost {
    double programMsPerSecond = 0;
    double serverMsPerSecond = 0;
};

inline Cost MeasureCpu(pid_t program, pid_t server, std::chrono::milliseconds stretch)
{
    const std::uint64_t programBefore = CpuNanoseconds(program);
    const std::uint64_t serverBefore = CpuNanoseconds(server);
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(stretch);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return {static_cast<double>(CpuNanoseconds(program) - programBefore) / 1e6 / wall,
            static_cast<double>(CpuNanoseconds(server) - serverBefore) / 1e6 / wall};
}

// Waits (polling) until the condition holds; false when the bound passed.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace QvBench
