// Runs work in child processes, each with its own copy of the caches, as
// separate programs sharing the files would.
#pragma once

#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace QvTest {

// Forks count children; child i runs work(i) and exits with 0 when it
// returned true. True when every child did.
inline bool RunInChildren(int count, const std::function<bool(int)>& work)
{
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) _exit(work(i) ? 0 : 1);
        children.push_back(pid);
    }
    bool ok = true;
    for (const pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

} // namespace QvTest
