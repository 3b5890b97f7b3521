#include "Platform/System/Process.h"

#include "Platform/System/Sync.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Handle.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

class ProcessObject final : public QvPlatform::WaitableObject {
public:
    explicit ProcessObject(pid_t pid) : WaitableObject(true, false), m_pid(pid) {}

    pid_t Pid() const { return m_pid; }
    DWORD ExitCode() const { return m_exitCode.load(std::memory_order_acquire); }

    // Held while the child is reaped and while it is signalled, so that a
    // signal never reaches a reaped child's id, which another process may
    // have taken meanwhile.
    std::mutex& ReapLock() { return m_reapLock; }

    void Ended(DWORD exitCode)
    {
        m_exitCode.store(exitCode, std::memory_order_release);
        Signal();
    }

private:
    pid_t m_pid;
    std::atomic<DWORD> m_exitCode{STILL_ACTIVE};
    std::mutex m_reapLock;
};

DWORD ExitCodeFromStatus(int status)
{
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
    return 0;
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Reaps every started child and signals its object. One thread, started with
// the first child, sleeps in poll() on a descriptor per child (a pidfd, which
// becomes readable when the child ends) and on an eventfd that wakes it for
// new children and for the stop at process exit. Children whose pidfd could
// not be opened (a kernel without pidfds) are looked at once a second.
class Reaper {
public:
    static Reaper& Instance()
    {
        static Reaper reaper;
        return reaper;
    }

    // Takes over one reference of the process and the pidfd (may be -1).
    void Watch(ProcessObject* process, int pidFd)
    {
        {
            std::lock_guard lock(m_lock);
            if (!m_stopping) {
                m_pending.push_back({process, pidFd});
                if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
                Wake();
                return;
            }
        }
        // The process is ending: nobody will wait for this child any more.
        if (pidFd >= 0) ::close(pidFd);
        process->Release();
    }

    ~Reaper()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
            Wake();
        }
        if (m_thread.joinable()) m_thread.join();
        for (const Entry& entry : m_pending)
            Drop(entry);
        if (m_wakeFd >= 0) ::close(m_wakeFd);
    }

    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;

private:
    struct Entry {
        ProcessObject* process;
        int pidFd;
    };

    Reaper() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void Wake()
    {
        if (m_wakeFd < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }

    static void Drop(const Entry& entry)
    {
        if (entry.pidFd >= 0) ::close(entry.pidFd);
        entry.process->Release();
    }

    // True when the child has ended (and is reaped now).
    static bool TryReap(const Entry& entry)
    {
        const std::lock_guard lock(entry.process->ReapLock());
        int status = 0;
        const pid_t rc = ::waitpid(entry.process->Pid(), &status, WNOHANG);
        if (rc == 0) return false;
        if (rc < 0 && errno == EINTR) return false;
        // ECHILD: someone else reaped it (SIGCHLD ignored); its status is lost.
        entry.process->Ended(rc > 0 ? ExitCodeFromStatus(status) : 0);
        return true;
    }

    void Run()
    {
        std::vector<Entry> watched;
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            fds.push_back({m_wakeFd, POLLIN, 0});
            bool anyWithoutFd = false;
            for (const Entry& entry : watched) {
                fds.push_back({entry.pidFd, POLLIN, 0});
                anyWithoutFd = anyWithoutFd || entry.pidFd < 0;
            }
            // Without a wake-up descriptor, new children are picked up once a second.
            const bool look = anyWithoutFd || m_wakeFd < 0;
            ::poll(fds.data(), fds.size(), look ? 1000 : -1);

            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            }
            {
                std::lock_guard lock(m_lock);
                if (m_stopping) break;
                watched.insert(watched.end(), m_pending.begin(), m_pending.end());
                m_pending.clear();
            }
            // Every child is looked at: a new one may have ended already.
            std::erase_if(watched, [](const Entry& entry) {
                if (!TryReap(entry)) return false;
                Drop(entry);
                return true;
            });
        }
        for (const Entry& entry : watched)
            Drop(entry);
    }

    std::mutex m_lock;
    std::vector<Entry> m_pending;
    bool m_stopping = false;
    int m_wakeFd;
    std::thread m_thread;
};

bool HoldsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

DWORD SpawnError(int err)
{
    switch (err) {
    case ENOEXEC:
    case ELIBBAD:
        return ERROR_BAD_EXE_FORMAT;
    case E2BIG:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return QvPlatform::Win32ErrorFromErrno(err);
    }
}

// posix_spawn's attributes and file actions, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;

    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

} // namespace

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode)
{
    if (process != GetCurrentProcess() && !QvPlatform::HandleAs<ProcessObject>(process)) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exitCode = process == GetCurrentProcess() ? STILL_ACTIVE : static_cast<ProcessObject*>(process)->ExitCode();
    return TRUE;
}

BOOL TerminateProcess(HANDLE process, UINT)
{
    auto* object = process == GetCurrentProcess() ? nullptr : QvPlatform::HandleAs<ProcessObject>(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::lock_guard lock(object->ReapLock());
    if (object->ExitCode() == STILL_ACTIVE && ::kill(object->Pid(), SIGKILL) != 0) {
        QvPlatform::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

DWORD GetProcessId(HANDLE process)
{
    if (process == GetCurrentProcess()) return static_cast<DWORD>(::getpid());
    auto* object = QvPlatform::HandleAs<ProcessObject>(process);
    return object ? static_cast<DWORD>(object->Pid()) : 0;
}

namespace {

struct PriorityClassNice {
    DWORD priorityClass;
    int nice;
};

// Normal first, so that a nice value halfway between two classes reads as the
// one nearer to normal.
constexpr PriorityClassNice kPriorityClasses[] = {
    {NORMAL_PRIORITY_CLASS, 0},        {BELOW_NORMAL_PRIORITY_CLASS, 10}, {ABOVE_NORMAL_PRIORITY_CLASS, -5},
    {IDLE_PRIORITY_CLASS, 19},         {HIGH_PRIORITY_CLASS, -10},        {REALTIME_PRIORITY_CLASS, -20},
};

// The ids of the process's threads now.
std::vector<pid_t> ThreadIds()
{
    std::vector<pid_t> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ids.push_back(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
        ::closedir(tasks);
    }
    return ids;
}

} // namespace

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass)
{
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const auto* known = std::find_if(std::begin(kPriorityClasses), std::end(kPriorityClasses),
                                     [&](const PriorityClassNice& entry) { return entry.priorityClass == priorityClass; });
    if (known == std::end(kPriorityClasses)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The calling thread first: when its raise is refused, no thread has changed.
    std::vector<pid_t> threads = ThreadIds();
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::erase(threads, self);
    threads.insert(threads.begin(), self);
    for (const pid_t thread : threads)
        // A thread that ended since the listing (ESRCH) needs nothing.
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), known->nice) != 0 && errno != ESRCH) {
            QvPlatform::SetLastErrorFromErrno();
            return FALSE;
        }
    return TRUE;
}

DWORD GetPriorityClass(HANDLE process)
{
    if (process != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    const auto* nearest = std::min_element(std::begin(kPriorityClasses), std::end(kPriorityClasses),
                                           [&](const PriorityClassNice& a, const PriorityClassNice& b) {
                                               return std::abs(a.nice - nice) < std::abs(b.nice - nice);
                                           });
    return nearest->priorityClass;
}

namespace QvPlatform {

HANDLE StartProcess(const ProcessStart& start, DWORD* processId)
{
    if (start.program.empty() || HoldsNul(start.program) || HoldsNul(start.workingDirectory)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    for (const std::string& argument : start.arguments)
        if (HoldsNul(argument)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    for (const std::string& entry : start.environment)
        if (HoldsNul(entry) || entry.find('=') == std::string::npos || entry.front() == '=') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    if (!start.workingDirectory.empty()) {
        struct stat st {};
        if (::stat(start.workingDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return nullptr;
        }
    }

    SpawnSetup setup;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (start.newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, flags);
    // Descriptors this process opened without close-on-exec must not leak
    // into a program the user or a channel started.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (!start.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, start.workingDirectory.c_str());

    std::vector<char*> argv;
    argv.reserve(start.arguments.size() + 2);
    argv.push_back(const_cast<char*>(start.program.c_str()));
    for (const std::string& argument : start.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The environment: this process's, with the given entries in place of
    // those of the same name.
    std::vector<std::string> added = start.environment;
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& mine : added)
            replaced = replaced || std::string_view(mine).substr(0, mine.find('=')) == name;
        if (!replaced) envp.push_back(*entry);
    }
    for (std::string& mine : added)
        envp.push_back(mine.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const bool searchPath = start.program.find('/') == std::string::npos;
    const auto spawn = [&] {
        return searchPath
                   ? ::posix_spawnp(&pid, start.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data())
                   : ::posix_spawn(&pid, start.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
    };
    int rc = 0;
    if (start.idlePriority) {
        // glibc's posix_spawn does not apply POSIX_SPAWN_SETSCHEDULER; the
        // child inherits the policy of the thread that starts it. A thread
        // of its own takes SCHED_IDLE, which it could not give up again,
        // and ends with the start.
        std::thread starter([&] {
            sched_param parameter{};
            ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &parameter);
            rc = spawn();
        });
        starter.join();
    } else {
        rc = spawn();
    }
    if (rc != 0) {
        SetLastError(SpawnError(rc));
        return nullptr;
    }

    auto* process = new ProcessObject(pid);
    process->AddRef(); // the watcher's reference, dropped once the child is reaped
    Reaper::Instance().Watch(process, OpenPidFd(pid));
    if (processId) *processId = static_cast<DWORD>(pid);
    SetLastError(ERROR_SUCCESS);
    return process;
}

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) arguments.push_back(std::exchange(current, {}));
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i + count < line.size() && line[i + count] == '\\')
                ++count;
            if (i + count < line.size() && line[i + count] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    i += count + 1;
                } else {
                    i += count; // the quote opens or closes a quoted part
                }
            } else {
                current.append(count, '\\');
                i += count;
            }
        } else if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                current += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else {
            current += c;
            ++i;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

} // namespace QvPlatform
