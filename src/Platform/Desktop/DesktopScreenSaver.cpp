#include "Platform/Desktop/DesktopScreenSaver.h"

#include "Platform/System/DesktopExports.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/System/Module.h"
#include "Platform/Time/Clock.h"
#include "Platform/Desktop/LoginSession.h"
#include "Platform/Win/Error.h"

// The X protocol headers name a byte type BOOL, as the port layer names its
// Windows one: theirs is renamed while they are read.
#define BOOL X11_BOOL
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#undef BOOL

#include <mutex>

namespace {

// Used both to turn the screensaver back on and to report its time-out when no time-out was ever
// kept.
constexpr int kDefaultTimeout = 600; // seconds, when the screensaver is turned on without a known time-out

// One connection of the process, used under its lock.
struct DesktopDisplay {
    // Serialises every use of the Xlib connection and of the fields below; each entry point holds
    // it for its whole body.
    std::mutex lock;
    // Opened lazily by Opened and kept for the life of the process; nothing in this file closes
    // it.
    Display* display = nullptr;
    // Stays 0 until the screensaver is switched off or given a time-out while off; while it is 0,
    // kDefaultTimeout is used in its place.
    int keptTimeout = 0;           // the time-out of an inactive screensaver
    bool suspended = false;        // for a lasting display request
    // Empty until the first faked motion, one-shot request or NoteOwnInput, so
    // MillisecondsSinceOwnInput returns none until then.
    std::optional<ULONGLONG> ownInputAt; // monotonic nanoseconds, once the server took our input
};

DesktopDisplay& Desktop()
{
    // A function-local static, so the state is built once, on first call, and shared by every
    // entry point.
    static DesktopDisplay desktop;
    return desktop;
}

// The connection, opened on first use; null without a display. Called
// under the lock.
Display* Opened(DesktopDisplay& desktop)
{
    // A failed open leaves display null, so the next call tries again.
    if (!desktop.display) desktop.display = XOpenDisplay(nullptr);
    return desktop.display;
}

// After XSync: the server has taken the input, so the idle counter it
// reports from now on is no older than this moment. Under the lock.
void NoteInput(DesktopDisplay& desktop)
{
    desktop.ownInputAt = QvPlatform::CurrentClock().MonotonicNanoseconds();
}

// The four values XGetScreenSaver reports, read together so that a change to one can write the
// other three back unchanged.
struct ScreenSaverSettings {
    int timeout, interval, preferBlanking, allowExposures;
};

ScreenSaverSettings Settings(Display* display)
{
    ScreenSaverSettings s{};
    XGetScreenSaver(display, &s.timeout, &s.interval, &s.preferBlanking, &s.allowExposures);
    return s;
}

// XSetScreenSaver sets all four values at once, hence the read first: only the time-out changes.
void SetTimeout(Display* display, int timeout)
{
    const ScreenSaverSettings s = Settings(display);
    XSetScreenSaver(display, timeout, s.interval, s.preferBlanking, s.allowExposures);
}

// Stands in for SystemParametersInfoA for the four screensaver actions only; any other action, or
// a null param on a query, fails with ERROR_INVALID_PARAMETER. The X time-out doubles as the
// active flag, 0 meaning inactive. The last parameter is ignored, since changes apply to the
// server at once.
BOOL DesktopSystemParametersInfo(UINT action, UINT uiParam, PVOID param, UINT)
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    // Not Opened: this function is registered only after RegisterDesktopExports has opened the
    // connection.
    Display* display = desktop.display;
    const int timeout = Settings(display).timeout;
    switch (action) {
    case SPI_GETSCREENSAVEACTIVE:
        if (!param) break;
        *static_cast<BOOL*>(param) = timeout > 0 ? TRUE : FALSE;
        return TRUE;
    case SPI_SETSCREENSAVEACTIVE:
        // Switching off keeps the current time-out so that switching on restores it: a 300 s
        // time-out turned off and on comes back as 300, while one never kept comes back as 600.
        // Asking for the state it already has changes nothing.
        if (!uiParam && timeout > 0) {
            desktop.keptTimeout = timeout;
            SetTimeout(display, 0);
        } else if (uiParam && timeout == 0) {
            SetTimeout(display, desktop.keptTimeout > 0 ? desktop.keptTimeout : kDefaultTimeout);
        }
        // Makes the change reach the server before the call returns, so a following query sees it.
        XSync(display, False);
        return TRUE;
    case SPI_GETSCREENSAVETIMEOUT:
        if (!param) break;
        *static_cast<int*>(param) = timeout > 0 ? timeout : (desktop.keptTimeout > 0 ? desktop.keptTimeout : kDefaultTimeout);
        return TRUE;
    case SPI_SETSCREENSAVETIMEOUT:
        // A zero time-out would mean inactive, so it is refused rather than switching the
        // screensaver off.
        if (uiParam == 0) break;
        // An active screensaver takes the new time-out at once; an inactive one only keeps it for
        // when it is turned on, so setting a time-out never activates it.
        if (timeout > 0)
            SetTimeout(display, static_cast<int>(uiParam));
        else
            desktop.keptTimeout = static_cast<int>(uiParam);
        // Restarts the server's screensaver timer, so the new time-out runs from now.
        XResetScreenSaver(display);
        XSync(display, False);
        return TRUE;
    default: break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// Under the lock.
std::optional<POINT> PointerPosition(Display* display)
{
    Window root, child;
    int x, y, windowX, windowY;
    unsigned mask;
    // XQueryPointer returns false when the pointer is on a screen other than the root window's; x
    // and y are root coordinates.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX, &windowY, &mask))
        return std::nullopt;
    return POINT{x, y};
}

// Stands in for GetCursorPos with the pointer's position on the default root window.
BOOL DesktopGetCursorPos(POINT* point)
{
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    const std::optional<POINT> position = PointerPosition(desktop.display);
    if (!position) {
        SetLastError(ERROR_ACCESS_DENIED); // the pointer is on another screen
        return FALSE;
    }
    *point = *position;
    return TRUE;
}

BOOL DesktopSetCursorPos(int x, int y)
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    // XTest motion counts as user input, so it also restarts the server's idle count; screen -1
    // moves the pointer on its current screen.
    XTestFakeMotionEvent(desktop.display, -1, x, y, CurrentTime);
    XSync(desktop.display, False);
    NoteInput(desktop);
    return TRUE;
}

// A lasting request for the system keeps logind from suspending it.
void FollowSystemRequired(bool required)
{
    // The inhibitor has its own lock, apart from the display lock; FollowExecutionState calls this
    // before taking the display lock.
    static std::mutex lock;
    static QvPlatform::SleepInhibitor inhibitor;
    std::lock_guard guard(lock);
    if (required)
        inhibitor.Acquire("Quorvanta", "The player keeps the system awake");
    else
        inhibitor.Release();
}

// A lasting request (oneShot false) sets the sleep inhibitor from its ES_SYSTEM_REQUIRED bit; for
// both kinds the X screensaver suspension follows ES_DISPLAY_REQUIRED, and a one-shot request also
// restarts the idle count and wakes the monitor.
void FollowExecutionState(EXECUTION_STATE requested, bool oneShot)
{
    if (!oneShot) FollowSystemRequired((requested & ES_SYSTEM_REQUIRED) != 0);
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = desktop.display;
    int dummy;
    // Checked so that DPMSForceLevel is only sent to a server that has DPMS.
    const bool dpms = DPMSQueryExtension(display, &dummy, &dummy) && DPMSCapable(display);
    const bool displayRequired = (requested & ES_DISPLAY_REQUIRED) != 0;
    // The suspension stops the DPMS timers as well, and the server undoes it
    // when this client goes, even killed; switching DPMS off for the whole
    // server would outlive a killed player.
    if (displayRequired && !desktop.suspended) {
        // suspended records what this client asked for, so a suspend or resume is sent only when
        // the wanted state differs from it.
        XScreenSaverSuspend(display, True);
        desktop.suspended = true;
    } else if (!displayRequired && desktop.suspended) {
        XScreenSaverSuspend(display, False);
        desktop.suspended = false;
    }
    if (oneShot) {
        // Restarts the idle timer and ends a running screensaver; forcing DPMS on then brings back
        // a monitor already in standby, suspend or off.
        XResetScreenSaver(display);
        if (dpms) DPMSForceLevel(display, DPMSModeOn);
    }
    XSync(display, False);
    // Stamped after XSync, so MillisecondsSinceOwnInput never counts from before the server saw
    // the reset.
    if (oneShot) NoteInput(desktop);
}

// Stands in for GetSystemIdleTimeRemaining: the screensaver time-out minus the server's idle time,
// in whole seconds, floored at 0; a 600 s time-out with 125400 ms idle gives 600 - 125 = 475. It
// fails with ERROR_NOT_SUPPORTED without the extension or while the screensaver is inactive.
BOOL DesktopIdleTimeRemaining(UINT* seconds)
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = Opened(desktop);
    int dummy;
    if (!display || !XScreenSaverQueryExtension(display, &dummy, &dummy)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const int timeout = Settings(display).timeout;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    // info is freed on every path, a failed query included.
    if (!info || timeout <= 0 || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
        if (info) XFree(info);
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const unsigned long idleSeconds = info->idle / 1000;
    XFree(info);
    *seconds = idleSeconds >= static_cast<unsigned long>(timeout) ? 0u : static_cast<UINT>(timeout - idleSeconds);
    return TRUE;
}

// Stands in for GetVideoTimeouts; X has no mains or battery distinction, so both get the same
// value in seconds.
BOOL DesktopVideoTimeouts(UINT* onMains, UINT* onBatteries)
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = Opened(desktop);
    int dummy;
    if (!display || !DPMSQueryExtension(display, &dummy, &dummy) || !DPMSCapable(display)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    CARD16 level = DPMSModeOn;
    X11_BOOL enabled = False;
    CARD16 standby = 0, suspend = 0, off = 0;
    // Stays 0 when DPMS is disabled or its query fails; with standby 0, suspend 900 and off 1200
    // the result is 900, a 0 time-out being unset.
    UINT timeout = 0;
    // The monitor leaves full power at the first of the three that is set.
    if (DPMSInfo(display, &level, &enabled) && enabled && DPMSGetTimeouts(display, &standby, &suspend, &off))
        timeout = standby ? standby : suspend ? suspend : off;
    *onMains = *onBatteries = timeout;
    return TRUE;
}

BOOL DesktopMonitorPowerOff()
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = Opened(desktop);
    int dummy;
    CARD16 level = DPMSModeOn;
    X11_BOOL enabled = False;
    // Forcing a level needs display power management on; switching it on
    // here would outlast the player, so a display without it stays on.
    if (!display || !DPMSQueryExtension(display, &dummy, &dummy) || !DPMSCapable(display) ||
        !DPMSInfo(display, &level, &enabled) || !enabled) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // XSync sends the forced level before the call returns.
    DPMSForceLevel(display, DPMSModeOff);
    XSync(display, False);
    return TRUE;
}

} // namespace

namespace QvPlatform {

// The connection is opened and the lock released before registering, so each registered function
// finds desktop.display set. A second call finds the connection open and registers the same
// entries again.
bool RegisterDesktopExports()
{
    DesktopDisplay& desktop = Desktop();
    {
        std::lock_guard lock(desktop.lock);
        if (!Opened(desktop)) return false;
    }
    RegisterExport("user32", "SystemParametersInfoA", reinterpret_cast<FARPROC>(&DesktopSystemParametersInfo));
    RegisterExport("user32", "GetCursorPos", reinterpret_cast<FARPROC>(&DesktopGetCursorPos));
    RegisterExport("user32", "SetCursorPos", reinterpret_cast<FARPROC>(&DesktopSetCursorPos));
    RegisterExport("user32", "GetSystemIdleTimeRemaining", reinterpret_cast<FARPROC>(&DesktopIdleTimeRemaining));
    RegisterExport("user32", "GetVideoTimeouts", reinterpret_cast<FARPROC>(&DesktopVideoTimeouts));
    RegisterExport("user32", "MonitorPowerOff", reinterpret_cast<FARPROC>(&DesktopMonitorPowerOff));
    // Hands FollowExecutionState to the loader as its execution-state listener.
    SetExecutionStateListener(FollowExecutionState);
    return true;
}

std::optional<std::uint64_t> DesktopIdleMilliseconds()
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = Opened(desktop);
    int dummy;
    if (!display || !XScreenSaverQueryExtension(display, &dummy, &dummy)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<std::uint64_t> idle;
    // idle is the server's idle counter in milliseconds; a failed query leaves the result empty.
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) idle = info->idle;
    XFree(info);
    return idle;
}

std::optional<POINT> DesktopPointerPosition()
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = Opened(desktop);
    if (!display) return std::nullopt;
    return PointerPosition(display);
}

// A server without DPMS, or with it disabled, reports On rather than none; none means only that no
// display could be opened.
std::optional<MonitorPower> DesktopMonitorPower()
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    Display* display = Opened(desktop);
    if (!display) return std::nullopt;
    int dummy;
    CARD16 level = DPMSModeOn;
    X11_BOOL enabled = False;
    if (!DPMSQueryExtension(display, &dummy, &dummy) || !DPMSCapable(display) || !DPMSInfo(display, &level, &enabled) ||
        !enabled)
        return MonitorPower::On;
    switch (level) {
    case DPMSModeStandby:
    case DPMSModeSuspend: return MonitorPower::LowPower;
    case DPMSModeOff: return MonitorPower::Off;
    default: return MonitorPower::On;
    }
}

std::optional<std::uint64_t> MillisecondsSinceOwnInput()
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    if (!desktop.ownInputAt) return std::nullopt;
    // Elapsed monotonic time since the last stamp, truncated to milliseconds: 2500000000 ns later
    // gives 2500.
    return (QvPlatform::CurrentClock().MonotonicNanoseconds() - *desktop.ownInputAt) / 1000000;
}

// For input the server received outside this file; call it after that input has been synced.
void NoteOwnInput()
{
    DesktopDisplay& desktop = Desktop();
    std::lock_guard lock(desktop.lock);
    NoteInput(desktop);
}

} // namespace QvPlatform
