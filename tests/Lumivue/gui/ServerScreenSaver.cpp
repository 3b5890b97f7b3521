/*
 * Opens its own connection to the default X display and subscribes to ScreenSaverNotify on the
 * root window, so every start of the server's screensaver is counted as it arrives. The time-out,
 * reset and suspend calls each end with XSync, so the server has applied them before the caller
 * goes on. Idle time and kind are read through XScreenSaverQueryInfo. Starts() syncs, then drains
 * the pending events and counts those with state ScreenSaverOn. The two waiting methods compare
 * that count from before and after their wait.
 */
#include "ServerScreenSaver.h"

#include "PlayerProgram.h"

#include <stdexcept>

// Last: Xlib's macros (None, Bool) would rename GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace QvTest {

ServerScreenSaver::ServerScreenSaver() : m_display(XOpenDisplay(nullptr))
{
    // errorBase is needed only by the query. m_eventBase keeps the extension's first event number,
    // which TakeEvents adds to ScreenSaverNotify to recognize its events.
    int errorBase = 0;
    if (!m_display || !XScreenSaverQueryExtension(m_display, &m_eventBase, &errorBase))
        throw std::runtime_error("no display with the screensaver extension");
    // The subscription is synced in the constructor, so it is active before any test step that
    // could start the screensaver.
    XScreenSaverSelectInput(m_display, DefaultRootWindow(m_display), ScreenSaverNotifyMask);
    XSync(m_display, False);
}

ServerScreenSaver::~ServerScreenSaver() { XCloseDisplay(m_display); }

int ServerScreenSaver::Timeout() const
{
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(m_display, &timeout, &interval, &blanking, &exposures);
    return timeout;
}

void ServerScreenSaver::SetTimeout(int seconds) const
{
    // Only the time-out is set. Interval, blanking and exposures are written too, and they go back
    // to 0 and the server's defaults.
    XSetScreenSaver(m_display, seconds, 0, DefaultBlanking, DefaultExposures);
    XSync(m_display, False);
}

void ServerScreenSaver::Reset() const
{
    XResetScreenSaver(m_display);
    XSync(m_display, False);
}

void ServerScreenSaver::Suspend(bool suspend) const
{
    XScreenSaverSuspend(m_display, suspend ? True : False);
    XSync(m_display, False);
}

std::uint64_t ServerScreenSaver::IdleMilliseconds() const
{
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info);
    return info.idle;
}

bool ServerScreenSaver::ShowsAClientsWindow() const
{
    XScreenSaverInfo info{};
    XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info);
    return info.kind == ScreenSaverExternal;
}

void ServerScreenSaver::TakeEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event{};
        XNextEvent(m_display, &event);
        // Only ScreenSaverOn is counted, so the screensaver switching off again adds nothing to
        // m_starts.
        if (event.type == m_eventBase + ScreenSaverNotify &&
            reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state == ScreenSaverOn)
            ++m_starts;
    }
}

bool ServerScreenSaver::IdleReachesWithoutStart(std::uint64_t milliseconds)
{
    const int before = Starts();
    // The server sends its events in order: a start before the reply that
    // shows the idle count is taken with it.
    const bool reached = WaitUntil([&] { return IdleMilliseconds() >= milliseconds; });
    // False both when the wait ran out and when any start arrived during it, even if the idle
    // count was reached.
    return reached && Starts() == before;
}

bool ServerScreenSaver::AwaitStart()
{
    const int before = Starts();
    return WaitUntil([&] { return Starts() > before; });
}

int ServerScreenSaver::Starts()
{
    // The sync comes first so that events the server sent up to this point are queued before
    // TakeEvents drains them; without it, a start could be counted only on a later call.
    XSync(m_display, False);
    TakeEvents();
    return m_starts;
}

} // namespace QvTest
