/*
 * Acts as a system tray for the test. The constructor opens its own display connection and maps a
 * small override-redirect window at the root's top left. It takes the screen's _NET_SYSTEM_TRAY_S
 * selection with that window and broadcasts a MANAGER message naming it. AwaitIcon then reads
 * events until a dock request arrives, reparents the requested window into the host and waits
 * until it is viewable. RightClick fakes input at the host's centre, so it reaches the icon only
 * after AwaitIcon has docked one.
 */
#include "TrayHost.h"

#include "PlayerProgram.h"

#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <string>

// Last: Xlib's macros (None, Bool) would rename GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace QvTest {
namespace {

constexpr int kIconSize = 24;
// The dock opcode, compared with the second long of each _NET_SYSTEM_TRAY_OPCODE message.
constexpr long kRequestDock = 0; // SYSTEM_TRAY_REQUEST_DOCK

} // namespace

TrayHost::TrayHost() : m_display(XOpenDisplay(nullptr))
{
    if (!m_display) throw std::runtime_error("no display");
    const Window root = DefaultRootWindow(m_display);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from moving the host, so it stays at 0,0, where
    // RightClick aims.
    attributes.override_redirect = True;
    attributes.event_mask = SubstructureNotifyMask;
    m_host = XCreateWindow(m_display, root, 0, 0, kIconSize, kIconSize, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(m_display, m_host);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(m_display));
    const Atom selection = XInternAtom(m_display, name.c_str(), False);
    XSetSelectionOwner(m_display, selection, m_host, CurrentTime);
    // The announcement that icons waiting for a tray listen for.
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = static_cast<long>(selection);
    manager.xclient.data.l[2] = static_cast<long>(m_host);
    XSendEvent(m_display, root, False, StructureNotifyMask, &manager);
    // Flushes the selection and the announcement before the constructor returns, so that an icon
    // started afterwards finds the tray.
    XSync(m_display, False);
}

TrayHost::~TrayHost()
{
    XDestroyWindow(m_display, m_host);
    XCloseDisplay(m_display);
}

bool TrayHost::AwaitIcon()
{
    const Atom opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    // The outer loop is bounded by kPatience. The inner loop drains queued events without
    // blocking, and poll waits at most 100 ms on the connection's socket when none is queued. Once
    // m_icon is set, both loops stop.
    while (!m_icon && std::chrono::steady_clock::now() < end) {
        while (!m_icon && XPending(m_display) > 0) {
            XEvent event{};
            XNextEvent(m_display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != opcode ||
                event.xclient.data.l[1] != kRequestDock)
                continue;
            // The third long of a dock request carries the icon's window.
            m_icon = static_cast<Window>(event.xclient.data.l[2]);
            XReparentWindow(m_display, m_icon, m_host, 0, 0);
            XResizeWindow(m_display, m_icon, kIconSize, kIconSize);
            XMapWindow(m_display, m_icon);
            XSync(m_display, False);
        }
        if (!m_icon) {
            pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&wait, 1, 100);
        }
    }
    // Reparenting and mapping finish asynchronously on the server, so success also needs the icon
    // to become IsViewable.
    return m_icon && WaitUntil([&] {
               XWindowAttributes attributes{};
               return XGetWindowAttributes(m_display, m_icon, &attributes) && attributes.map_state == IsViewable;
           });
}

void TrayHost::RightClick() const
{
    // With kIconSize 24 this is root point 12,12, the centre of the host at the screen's top left.
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), kIconSize / 2, kIconSize / 2, CurrentTime);
    XTestFakeButtonEvent(m_display, 3, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 3, False, CurrentTime);
    XSync(m_display, False);
}

} // namespace QvTest
