/*
 * Implements the close-applications worker. CloseAllApplications asks each unprotected application
 * window to close, then, after waits that shutdown can cut short, sends SIGTERM and then SIGKILL
 * through pidfds to processes still running. A process qualifies only when its pid is above 1, it
 * is not this process or the process of a protected endpoint, and it belongs to the effective
 * user. The destructor sets m_shutdown under m_lock and notifies, which ends Wait early;
 * CloseApplicationsThread then skips the launch decision. m_launchOnStop is atomic because the
 * worker thread writes it and the window thread reads it.
 */
#include "Veyrand/CloseApplications.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Time/Clock.h"
#include "Utils/Log.h"
#include "Veyrand/DefaultAddress.h"
#include "Veyrand/DesktopWindows.h"
#include "Veyrand/ScreenSaverSettings.h"

#include <csignal>
#include <optional>
#include <poll.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace QvVeyrand {
namespace {

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

// Compared without regard to case.
constexpr const char* kProtectedClasses[] = {"VEYRAND", "Lumivue", "WindowsScreenSaverClass"};

// The processes of the system's own windows, found by their endpoints.
std::set<pid_t> SystemProcesses()
{
    // This process is always included, so it can never signal itself.
    std::set<pid_t> processes{::getpid()};
    for (const QvPlatform::Ipc::Desktop desktop : QvPlatform::Ipc::kDesktops)
        for (const QvPlatform::Ipc::EndpointEntry& entry : QvPlatform::Ipc::ListEndpoints(desktop))
            if (IsProtectedWindowClass(entry.className)) processes.insert(static_cast<pid_t>(entry.processId));
    return processes;
}

// A pidfd of the process when it may be signalled; -1 otherwise.
int OpenSignallableProcess(pid_t pid, const std::set<pid_t>& system)
{
    // Rejects pid 0, pid 1, negative pids and system processes before any pidfd is opened.
    if (pid <= 1 || system.contains(pid)) return -1;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return -1;
    // Checked after the pidfd names the process: the owner of that very process.
    struct stat info {};
    const std::string folder = "/proc/" + std::to_string(pid);
    // The owner of /proc/<pid> must equal the effective uid; on a mismatch the pidfd is closed
    // again.
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool HasEnded(int pidfd)
{
    pollfd wait{pidfd, POLLIN, 0};
    // A pidfd becomes readable when its process exits. The zero timeout makes this a non-blocking
    // check, and a poll error counts as not ended.
    return ::poll(&wait, 1, 0) > 0;
}

// The result is ignored, so a failed signal goes unnoticed.
void Signal(int pidfd, int signal) { ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0); }

struct Target {
    std::uint64_t window;
    int pidfd; // -1: first pass only
};

} // namespace

bool IsProtectedWindowClass(std::string_view windowClass)
{
    // Copied for the NUL termination that strcasecmp needs.
    const std::string text(windowClass);
    for (const char* name : kProtectedClasses)
        if (::strcasecmp(text.c_str(), name) == 0) return true;
    return false;
}

CVeyrand::CVeyrand(std::wstring iniPath, IDesktopWindows* windows) : m_iniPath(std::move(iniPath)), m_windows(windows)
{
}

CVeyrand::~CVeyrand()
{
    {
        // Set under the lock so that Wait cannot miss it between its check and its wait.
        std::lock_guard lock(m_lock);
        m_shutdown = true;
    }
    m_wake.notify_all();
    // Joined after the notify, so a thread inside Wait returns false at once and skips the
    // remaining passes.
    JoinThread();
}

void CVeyrand::StartThread()
{
    Log("CVeyrand::StartThread()");
    // A run still closing finishes first: two runs would signal the same
    // processes twice over.
    JoinThread();
    m_thread = std::thread([this] { CloseApplicationsThread(); });
}

void CVeyrand::JoinThread()
{
    // The joinable check makes repeated calls, or calls with no thread, harmless.
    if (m_thread.joinable()) m_thread.join();
}

bool CVeyrand::Wait(unsigned milliseconds)
{
    QvPlatform::IClock& clock = QvPlatform::CurrentClock();
    // For example, 5000 ms adds 5,000,000,000 ns to the current monotonic time.
    const ULONGLONG deadline = clock.MonotonicNanoseconds() + static_cast<ULONGLONG>(milliseconds) * 1'000'000ULL;
    std::unique_lock lock(m_lock);
    // The loop covers spurious wakeups and ends at the deadline or at shutdown.
    while (!m_shutdown && clock.MonotonicNanoseconds() < deadline)
        clock.WaitUntil(lock, m_wake, deadline);
    return !m_shutdown;
}

void CVeyrand::CloseAllApplications()
{
    Log("CloseAllApplications");
    if (!m_windows) {
        Log("  closing applications is not supported without an X display");
        return;
    }
    Log("EnumWindows");
    const std::set<pid_t> system = SystemProcesses();
    std::vector<Target> targets;
    for (const DesktopWindow& window : m_windows->ApplicationWindows()) {
        if (IsProtectedWindowClass(window.className) || IsProtectedWindowClass(window.instanceName)) {
            Log("  skipping %s", window.className.c_str());
            continue;
        }
        // A window without a known pid gets -1 and so only the close request.
        const int pidfd = window.processId ? OpenSignallableProcess(*window.processId, system) : -1;
        targets.push_back({window.id, pidfd});
        // The close is requested in the same loop, after the pidfd is opened, so a pid reused
        // during the wait cannot be hit.
        m_windows->RequestClose(window.id);
    }
    std::vector<int> signalled;
    // On shutdown both signal passes are skipped; the pidfds are still closed below.
    if (Wait(kClosePassMilliseconds)) {
        Log("EnumWindows (2), see what's still up and use something else to close those");
        for (const Target& target : targets) {
            // Skips windows without a pidfd, windows that are gone, and processes that have
            // already ended.
            if (target.pidfd < 0 || !m_windows->IsApplicationWindow(target.window) || HasEnded(target.pidfd))
                continue;
            Log("  SIGTERM to the process of window %lu", static_cast<unsigned long>(target.window));
            Signal(target.pidfd, SIGTERM);
            signalled.push_back(target.pidfd);
        }
        // The second wait happens only when at least one process received SIGTERM.
        if (!signalled.empty() && Wait(kClosePassMilliseconds)) {
            for (const int pidfd : signalled) {
                if (HasEnded(pidfd)) continue;
                Log("  SIGKILL to a process that outlived SIGTERM");
                Signal(pidfd, SIGKILL);
            }
        }
    }
    // Every pidfd opened above is closed here, on every path.
    for (const Target& target : targets)
        if (target.pidfd >= 0) ::close(target.pidfd);
}

void CVeyrand::CloseApplicationsThread()
{
    Log("CVeyrand::CloseApplicationsThread()");
    CloseAllApplications();
    {
        std::lock_guard lock(m_lock);
        // After shutdown, the launch decision is left out.
        if (m_shutdown) return;
    }
    // A secure screen saver opens the address now and clears the flag; otherwise the launch waits
    // for the screensaver to stop.
    if (IsCurrentScreenSaverSecure()) {
        m_launchOnStop = false;
        LaunchDefaultUrl();
    } else {
        m_launchOnStop = true;
    }
}

void CVeyrand::LaunchDefaultUrl() { QvVeyrand::LaunchDefaultUrl(m_iniPath); }

bool CVeyrand::UpdateLaunchUrlFlag()
{
    // Applies the same rule as the thread, without launching.
    m_launchOnStop = !IsCurrentScreenSaverSecure();
    return m_launchOnStop;
}

} // namespace QvVeyrand
