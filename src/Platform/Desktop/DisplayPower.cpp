#include "Platform/Desktop/DisplayPower.h"

// The X protocol headers name a byte type BOOL, as the port layer names its
// Windows one: theirs is renamed while they are read.
#define BOOL X11_BOOL
#include <X11/Xlibint.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/dpmsproto.h>
#undef BOOL

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace QvPlatform {

std::optional<LPARAM> DisplayPowerChanges::Sample(MonitorPower power)
{
    const std::optional<MonitorPower> last = m_last;
    m_last = power;
    if (!last || *last == power) return std::nullopt;
    switch (power) {
    case MonitorPower::On: return kMonitorPowerOn;
    case MonitorPower::LowPower: return kMonitorLowPower;
    case MonitorPower::Off: return kMonitorPowerOff;
    }
    return std::nullopt;
}

// ---- the server's announcements ----------------------------------------------------------

namespace {

MonitorPower LevelOf(CARD16 level, bool enabled)
{
    if (!enabled) return MonitorPower::On;
    switch (level) {
    case DPMSModeStandby:
    case DPMSModeSuspend: return MonitorPower::LowPower;
    case DPMSModeOff: return MonitorPower::Off;
    default: return MonitorPower::On;
    }
}

// Announcements of changes came with version 1.2 of the extension.
bool Announces(Display* display)
{
    int major = 0, minor = 0;
    return DPMSGetVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
}

} // namespace

DisplayPowerManagement QueryDisplayPowerManagement()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return DisplayPowerManagement::Absent;
    int dummy = 0;
    DisplayPowerManagement management = DisplayPowerManagement::Absent;
    if (DPMSQueryExtension(display, &dummy, &dummy) && DPMSCapable(display))
        management = Announces(display) ? DisplayPowerManagement::Announced : DisplayPowerManagement::AskedOnly;
    XCloseDisplay(display);
    return management;
}

std::unique_ptr<DisplayPowerWatch> DisplayPowerWatch::Watch(Listener changed)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "DPMS", &opcode, &event, &error) || !DPMSCapable(display) || !Announces(display)) {
        XCloseDisplay(display);
        return nullptr;
    }
    // DPMSSelectInput, which the client library of this system lacks.
    Display* const dpy = display; // the name Xlib's request macros use
    LockDisplay(dpy);
    xDPMSSelectInputReq* request = nullptr;
    GetReq(DPMSSelectInput, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->dpmsReqType = X_DPMSSelectInput;
    request->eventMask = DPMSInfoNotifyMask;
    UnlockDisplay(dpy);
    SyncHandle();
    XSync(display, False);
    std::unique_ptr<DisplayPowerWatch> watch(new DisplayPowerWatch(display, opcode, std::move(changed)));
    if (!watch->m_thread.joinable()) return nullptr;
    return watch;
}

DisplayPowerWatch::DisplayPowerWatch(Display* display, int opcode, Listener changed)
    : m_display(display), m_opcode(opcode), m_changed(std::move(changed))
{
    // Without the pipe the thread could not be ended: there is no watch then.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0) m_thread = std::thread([this] { Run(); });
}

DisplayPowerWatch::~DisplayPowerWatch()
{
    // The write end closed is the order to end.
    if (m_wake[1] >= 0) ::close(m_wake[1]);
    if (m_thread.joinable()) m_thread.join();
    if (m_wake[0] >= 0) ::close(m_wake[0]);
    XCloseDisplay(m_display);
}

void DisplayPowerWatch::Run()
{
    for (;;) {
        std::optional<MonitorPower> level;
        while (XPending(m_display) > 0) {
            XEvent event{};
            XNextEvent(m_display, &event);
            const XGenericEventCookie& cookie = event.xcookie;
            if (event.type != GenericEvent || cookie.extension != m_opcode || cookie.evtype != DPMSInfoNotify) continue;
            CARD16 power = DPMSModeOn;
            X11_BOOL enabled = False;
            if (DPMSInfo(m_display, &power, &enabled)) level = LevelOf(power, enabled);
        }
        if (level && m_changed) m_changed(*level);
        pollfd waits[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[0].revents & (POLLERR | POLLHUP)) return; // the server went away
        if (waits[1].revents) {
            char bytes[64];
            if (::read(m_wake[0], bytes, sizeof bytes) == 0) return; // the order to end
        }
    }
}

} // namespace QvPlatform
