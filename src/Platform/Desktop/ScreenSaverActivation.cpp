#include "Platform/Desktop/ScreenSaverActivation.h"

// The X protocol headers name a byte type BOOL, as the port layer names its
// Windows one: theirs is renamed while they are read.
#define BOOL X11_BOOL
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#undef BOOL

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace QvPlatform {
namespace {

// One lock for every use of the watches' connections (Xlib is not made
// thread-safe here), and the requests a server refused on them.
std::mutex g_lock;
std::atomic<Display*> g_refusing{nullptr};
std::atomic<bool> g_refused{false};
XErrorHandler g_previousHandler = nullptr;

// A refused request on a watch's connection is recorded, not fatal (Xlib's
// default handler would end the process); other connections' errors go to
// the handler that was there before.
int RecordError(Display* display, XErrorEvent* error)
{
    if (display == g_refusing.load()) {
        g_refused = true;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

} // namespace

std::unique_ptr<ScreenSaverActivation> ScreenSaverActivation::Watch(Listener activated)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    XScreenSaverSelectInput(display, DefaultRootWindow(display), ScreenSaverNotifyMask);
    XSync(display, False);
    return std::unique_ptr<ScreenSaverActivation>(new ScreenSaverActivation(display, eventBase, std::move(activated)));
}

ScreenSaverActivation::ScreenSaverActivation(Display* display, int eventBase, Listener activated)
    : m_display(display), m_eventBase(eventBase), m_activated(std::move(activated))
{
    // Without the pipe the thread could not be ended: there is no watch then.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0) m_thread = std::thread([this] { Run(); });
}

ScreenSaverActivation::~ScreenSaverActivation()
{
    // The write end closed is the order to end.
    if (m_wake[1] >= 0) ::close(m_wake[1]);
    m_wake[1] = -1;
    if (m_thread.joinable()) m_thread.join();
    if (m_wake[0] >= 0) ::close(m_wake[0]);
    std::lock_guard lock(g_lock);
    XCloseDisplay(m_display);
}

bool ScreenSaverActivation::TakeRole(bool take)
{
    bool refused = false;
    {
        std::lock_guard lock(g_lock);
        if (take == m_roleTaken) return true;
        const Window root = DefaultRootWindow(m_display);
        if (take) {
            if (!g_previousHandler) g_previousHandler = XSetErrorHandler(RecordError);
            g_refusing = m_display;
            g_refused = false;
            // A 1 x 1 input-only window just off the screen: nothing seen,
            // nothing clicked, and the window manager leaves it alone.
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            XScreenSaverSetAttributes(m_display, root, -1, -1, 1, 1, 0, 0, InputOnly, nullptr, CWOverrideRedirect,
                                      &attributes);
            XSync(m_display, False);
            refused = g_refused.exchange(false);
            g_refusing = nullptr;
            m_roleTaken = !refused;
        } else {
            XScreenSaverUnsetAttributes(m_display, root);
            XSync(m_display, False);
            m_roleTaken = false;
        }
    }
    // XSync may have queued an event the watch has not seen come in.
    Wake();
    return !refused;
}

void ScreenSaverActivation::Wake()
{
    if (m_wake[1] < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
}

void ScreenSaverActivation::Run()
{
    for (;;) {
        bool activated = false;
        std::uint64_t idle = 0;
        {
            std::lock_guard lock(g_lock);
            while (XPending(m_display) > 0) {
                XEvent event{};
                XNextEvent(m_display, &event);
                if (event.type != m_eventBase + ScreenSaverNotify) continue;
                if (reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state != ScreenSaverOn) continue;
                activated = true;
                XScreenSaverInfo info{};
                if (XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), &info)) idle = info.idle;
            }
        }
        // Outside the lock: the listener may take the role back.
        if (activated && m_activated) m_activated(idle);
        pollfd waits[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[0].revents & (POLLERR | POLLHUP)) return; // the server went away
        if (waits[1].revents) {
            char bytes[64];
            const ssize_t n = ::read(m_wake[0], bytes, sizeof bytes);
            if (n == 0) return; // the order to end
        }
    }
}

} // namespace QvPlatform
