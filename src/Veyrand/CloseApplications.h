// The agent's worker: when a screensaver announces its start, the user's
// application windows are closed, and the default web address is opened at
// once when the user's screen saver is password-protected, else when the
// screensaver stops (the launch-on-stop flag).
//
// Closing runs on a thread of its own, in three passes over the application
// windows of the display (Veyrand/DesktopWindows.h), skipping the agent, the
// player and the screensaver by class ("VEYRAND", "Lumivue",
// "WindowsScreenSaverClass", without case; logged "  skipping %s"):
//   1. each window is asked to close (WM_DELETE_WINDOW);
//   2. 5000 ms later the process of each window still there gets SIGTERM;
//   3. 5000 ms later a process still running gets SIGKILL.
// A window's process is its _NET_WM_PID when WM_CLIENT_MACHINE names this
// host and the X server names that process as the window's client (any
// client may write any pid into the property), held as a pidfd opened
// before the first wait, so that a pid reused meanwhile is never signalled. Signals reach only this user's processes,
// never this process, pid 1, or a process of the agent, the player or the
// screensaver (their endpoints). A window without such a process gets the
// first pass only. The waits are on the current clock and end at once when
// the worker shuts down; a new start joins the previous thread first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace QvVeyrand {

class IDesktopWindows;

constexpr unsigned kClosePassMilliseconds = 5000;

// Whether the window class is one that is never closed.
bool IsProtectedWindowClass(std::string_view windowClass);

class CVeyrand {
public:
    // The windows of the display may be null (no X display: closing is
    // logged as not supported).
    CVeyrand(std::wstring iniPath, IDesktopWindows* windows);
    // Ends a running close-applications thread at once and joins it.
    ~CVeyrand();
    CVeyrand(const CVeyrand&) = delete;
    CVeyrand& operator=(const CVeyrand&) = delete;

    // Starts the close-applications thread (after joining an earlier one).
    void StartThread();
    // Waits until a started close-applications thread has ended.
    void JoinThread();
    // The thread's body; also callable directly.
    void CloseApplicationsThread();
    // Opens the default web address (Veyrand/DefaultAddress.h).
    void LaunchDefaultUrl();
    // Sets the launch-on-stop flag from the screen saver's secure flag
    // (true when not secure) and returns it.
    bool UpdateLaunchUrlFlag();
    bool LaunchOnStop() const { return m_launchOnStop.load(); }
    const std::wstring& IniPath() const { return m_iniPath; }

private:
    void CloseAllApplications();
    // Waits on the current clock; false when shut down meanwhile.
    bool Wait(unsigned milliseconds);

    const std::wstring m_iniPath;
    IDesktopWindows* const m_windows;
    std::atomic<bool> m_launchOnStop{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_shutdown = false;
    std::thread m_thread;
};

} // namespace QvVeyrand
