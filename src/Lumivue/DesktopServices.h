// The desktop's events for the main window, in place of the hooks and
// broadcasts the player was designed around: the soft screensaver learns of
// the user from the X idle counter (no key is read: a fall of the counter
// posts one neutral key message, which ends the screensaver as a key does),
// monitor power changes come as WM_SYSCOMMAND SC_MONITORPOWER from the X
// server's announcements (DPMS 1.2 and later), from polling an older DPMS,
// and never from a server without power management; the end of a system
// sleep comes from logind as WM_POWERBROADCAST PBT_APMRESUMESUSPEND. The window procedure's handling of
// these messages lives here too.
#pragma once

#include "Platform/Desktop/DisplayPower.h"
#include "Platform/Ui/IdleActivity.h"
#include "Platform/Ui/Input.h"
#include "Platform/Desktop/LoginSession.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace QvLumivue {

class LumivueApp;

constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;
using QvPlatform::SC_MONITORPOWER;

// The key the soft screensaver's activity is posted as: one that starts
// nothing of its own.
constexpr UINT kActivityKey = VK_SHIFT;

// Where the watch reads the desktop; the X server's readings unless a test
// gives its own.
struct DesktopReadings {
    std::function<std::optional<std::uint64_t>()> idleMilliseconds;
    std::function<std::optional<std::uint64_t>()> sinceOwnInput;
    std::function<std::optional<POINT>()> pointer;
    std::function<std::optional<QvPlatform::MonitorPower>()> monitorPower;
    // What the server's power management offers; without it, the monitor
    // power is polled.
    std::function<QvPlatform::DisplayPowerManagement()> powerManagement;
    // Starts the server's announcements of monitor power to the listener
    // (on a thread of the watch); null when it makes none.
    std::function<std::shared_ptr<void>(std::function<void(QvPlatform::MonitorPower)>)> announceMonitorPower;
};
DesktopReadings XServerReadings();

class DesktopWatch {
public:
    // How often the idle counter and the monitor power are read.
    static constexpr UINT kPollMilliseconds = 250;

    // Posts to the window: activity only for a soft screensaver (polled on
    // a timer of the calling GUI thread), monitor power changes (announced,
    // else polled on that timer), resume only when asked for. A timer with
    // nothing to poll is not armed.
    DesktopWatch(HWND window, bool softScreenSaver, bool watchResume, DesktopReadings readings = XServerReadings());
    ~DesktopWatch();
    DesktopWatch(const DesktopWatch&) = delete;
    DesktopWatch& operator=(const DesktopWatch&) = delete;

    // One round of readings.
    void Poll();
    // Whether the watch polls on its timer.
    bool Polls() const noexcept { return m_timer != 0; }

private:
    static void OnTimer(HWND, UINT, UINT_PTR, DWORD);

    const HWND m_window;
    const bool m_softScreenSaver;
    DesktopReadings m_readings;
    QvPlatform::IdleActivity m_activity;
    // The monitor power, polled on the timer or announced on the announcer's thread.
    bool m_pollPower = true;
    std::mutex m_powerLock;
    QvPlatform::DisplayPowerChanges m_power;
    std::shared_ptr<void> m_powerAnnouncements;
    std::unique_ptr<QvPlatform::ResumeWatch> m_resume;
    UINT_PTR m_timer = 0;
};

// WM_SYSCOMMAND: the player build logs the commands, minimises on
// SC_MINIMIZE and hands monitor power to the power rules; the screensaver
// build only the monitor power. True when handled (no default procedure).
bool HandleWM_SYSCOMMAND(HWND window, WPARAM wParam, LPARAM lParam, LumivueApp* app);

// WM_POWERBROADCAST of the player build: after a resume the screensaver
// registration is healed, or the screensaver the user switched off is
// switched off again. TRUE for every event.
LRESULT OnPowerResume(WPARAM event, LumivueApp* app);

} // namespace QvLumivue
