/*
 * Implements IDesktopWindows over a single Xlib connection opened by OpenX11DesktopWindows. The
 * constructor installs a handler that ignores X errors, interns the EWMH and ICCCM atoms once, and
 * checks for X-Resource 1.2. Each public method takes m_lock before any request, so calls from
 * different threads never interleave on the Display. TopLevelWindows lists candidates and
 * IsApplication filters them. LocalProcess reports a window's _NET_WM_PID only when the server's
 * own client id agrees. The destructor closes the display.
 */
#include "Veyrand/DesktopWindows.h"

#include "Utils/Log.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace QvVeyrand {
namespace {

// A window that vanishes between two requests gives BadWindow; Xlib's
// default handler would end the process for it.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class X11DesktopWindows final : public IDesktopWindows {
public:
    explicit X11DesktopWindows(Display* display) : m_display(display)
    {
        // XSetErrorHandler is process-wide, so every other Xlib connection in the process also has
        // its errors ignored.
        XSetErrorHandler(IgnoreXErrors);
        m_root = DefaultRootWindow(m_display);
        m_clientList = Intern("_NET_CLIENT_LIST");
        m_supported = Intern("_NET_SUPPORTED");
        m_showingDesktop = Intern("_NET_SHOWING_DESKTOP");
        m_windowType = Intern("_NET_WM_WINDOW_TYPE");
        m_typeNormal = Intern("_NET_WM_WINDOW_TYPE_NORMAL");
        m_pid = Intern("_NET_WM_PID");
        m_protocols = Intern("WM_PROTOCOLS");
        m_deleteWindow = Intern("WM_DELETE_WINDOW");
        char host[HOST_NAME_MAX + 1] = {};
        // If gethostname fails, m_host stays empty and no window ever counts as local.
        if (::gethostname(host, sizeof host) == 0) m_host = host;
        // Client ids came with X-Resource 1.2.
        int event = 0, error = 0, major = 0, minor = 0;
        // The extension must be present at version 1.2 or later: 1.1 gives false, while 1.2 or 2.0
        // gives true.
        m_serverNamesClients = XResQueryExtension(m_display, &event, &error) &&
                               XResQueryVersion(m_display, &major, &minor) && (major > 1 || (major == 1 && minor >= 2));
        if (!m_serverNamesClients && g_pLog)
            g_pLog->Printf("The X server cannot name the processes of its clients (X-Resource 1.2): windows that "
                           "stay up are only asked to close");
    }
    ~X11DesktopWindows() override { XCloseDisplay(m_display); }

    bool MinimizeAll() override
    {
        std::lock_guard lock(m_lock);
        // _NET_SUPPORTED is read again on each call, so a window manager that starts later is
        // seen. This path returns true once the message is sent, without knowing whether any
        // window was hidden.
        if (Supports(m_showingDesktop)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = m_root;
            event.xclient.message_type = m_showingDesktop;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 1; // shown: a desktop shown already stays shown
            // Sent to the root with the substructure masks, as EWMH requires for requests that the
            // window manager acts on.
            XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XFlush(m_display);
            return true;
        }
        bool any = false;
        for (const Window window : TopLevelWindows()) {
            if (!IsApplication(window)) continue;
            // The call comes before "|| any" so that every window is iconified even after one
            // succeeds. Windows already iconified are not viewable, so IsApplication skips them.
            any = XIconifyWindow(m_display, window, DefaultScreen(m_display)) != 0 || any;
        }
        XFlush(m_display);
        return any;
    }

    std::vector<DesktopWindow> ApplicationWindows() override
    {
        std::lock_guard lock(m_lock);
        std::vector<DesktopWindow> windows;
        for (const Window window : TopLevelWindows()) {
            if (!IsApplication(window)) continue;
            DesktopWindow entry;
            entry.id = window;
            XClassHint hint{};
            // Xlib allocates the WM_CLASS strings, and they must be freed with XFree; without the
            // hint, both names stay empty.
            if (XGetClassHint(m_display, window, &hint)) {
                if (hint.res_name) entry.instanceName = hint.res_name;
                if (hint.res_class) entry.className = hint.res_class;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            // Empty unless the process claimed by the window is confirmed by the X server, as
            // LocalProcess explains.
            entry.processId = LocalProcess(window);
            windows.push_back(std::move(entry));
        }
        return windows;
    }

    bool IsApplicationWindow(std::uint64_t id) override
    {
        std::lock_guard lock(m_lock);
        return IsApplication(static_cast<Window>(id));
    }

    bool RequestClose(std::uint64_t id) override
    {
        std::lock_guard lock(m_lock);
        const Window window = static_cast<Window>(id);
        Atom* protocols = nullptr;
        int count = 0;
        bool takesDelete = false;
        // A window that is gone fails this read, so it reports false as one that lacks the
        // protocol.
        if (XGetWMProtocols(m_display, window, &protocols, &count)) {
            for (int i = 0; i < count; ++i)
                takesDelete = takesDelete || protocols[i] == m_deleteWindow;
            XFree(protocols);
        }
        if (!takesDelete) return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_protocols;
        event.xclient.format = 32;
        // ICCCM layout: the first datum is the WM_DELETE_WINDOW atom and the second the timestamp.
        event.xclient.data.l[0] = static_cast<long>(m_deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        // Sent to the window itself with no event mask, so only the client that selected on it
        // receives the message.
        const bool sent = XSendEvent(m_display, window, False, NoEventMask, &event) != 0;
        // XSync sends the message now and handles any error from a vanished window (through the
        // ignoring handler) before the call returns.
        XSync(m_display, False);
        return sent;
    }

private:
    // With only_if_exists False, a missing atom is created rather than returned as None.
    Atom Intern(const char* name) { return XInternAtom(m_display, name, False); }

    // The property's items (format 32 ones as unsigned long), or none.
    std::vector<unsigned long> Property32(Window window, Atom property, Atom type)
    {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> items;
        // Reads at most 4096 32-bit items from offset 0, and anything past them is ignored. A
        // property of another type or format gives no items.
        if (XGetWindowProperty(m_display, window, property, 0, 4096, False, type, &actualType, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
            // Xlib hands format-32 data back as an array of long, also where long is 64 bits wide,
            // so it is read as unsigned long.
            const auto* values = reinterpret_cast<const unsigned long*>(data);
            items.assign(values, values + count);
        }
        if (data) XFree(data);
        return items;
    }

    bool Supports(Atom hint)
    {
        for (const unsigned long atom : Property32(m_root, m_supported, XA_ATOM))
            if (atom == hint) return true;
        return false;
    }

    std::vector<Window> TopLevelWindows()
    {
        // The window manager's client list is used when it has entries. With no EWMH window
        // manager, or an empty list, the root's children are used, and IsApplication then filters
        // out frames and helpers.
        const std::vector<unsigned long> clients = Property32(m_root, m_clientList, XA_WINDOW);
        if (!clients.empty()) return {clients.begin(), clients.end()};
        std::vector<Window> windows;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, m_root, &root, &parent, &children, &count)) {
            windows.assign(children, children + count);
            if (children) XFree(children);
        }
        return windows;
    }

    bool IsApplication(Window window)
    {
        XWindowAttributes attributes{};
        // A window that has vanished fails here and is not counted as an application window.
        if (!XGetWindowAttributes(m_display, window, &attributes)) return false;
        // Unmapped and iconified windows, and override-redirect windows such as menus and
        // tooltips, are excluded.
        if (attributes.map_state != IsViewable || attributes.override_redirect) return false;
        Window owner = 0;
        // A window transient for another one, typically a dialog, is excluded whatever its owner.
        if (XGetTransientForHint(m_display, window, &owner)) return false;
        const std::vector<unsigned long> types = Property32(window, m_windowType, XA_ATOM);
        // Only the first type is looked at, so a window whose first type is
        // _NET_WM_WINDOW_TYPE_DOCK is excluded, while one with no type counts as normal.
        return types.empty() || types.front() == m_typeNormal;
    }

    // The process the window claims (_NET_WM_PID on this host), taken only
    // when the X server names that very process as the client that made the
    // window: the property is the client's own word, and any client may
    // claim any process.
    std::optional<pid_t> LocalProcess(Window window)
    {
        const std::vector<unsigned long> pid = Property32(window, m_pid, XA_CARDINAL);
        // 0 and values above INT_MAX cannot be a valid pid_t here, so they are rejected.
        if (pid.empty() || pid.front() == 0 || pid.front() > static_cast<unsigned long>(INT_MAX)) return std::nullopt;
        XTextProperty machine{};
        bool local = false;
        if (XGetWMClientMachine(m_display, window, &machine) && machine.value) {
            // The machine name is compared over exactly nitems bytes; an empty m_host never
            // matches.
            local = !m_host.empty() && std::string(reinterpret_cast<const char*>(machine.value), machine.nitems) == m_host;
            XFree(machine.value);
        }
        if (!local) return std::nullopt;
        const auto claimed = static_cast<pid_t>(pid.front());
        const std::optional<pid_t> client = ClientProcess(window);
        // Without X-Resource 1.2 the client is unknown, so no process is reported.
        if (client == claimed) return claimed;
        if (g_pLog)
            g_pLog->Printf("  window %lu claims process %d, but its client is %s: it is only asked to close",
                           static_cast<unsigned long>(window), static_cast<int>(claimed),
                           client ? ("process " + std::to_string(*client)).c_str() : "not known");
        return std::nullopt;
    }

    // The process of the client that owns the window, as the X server knows
    // it from the client's local connection; none for a remote client or a
    // server without X-Resource 1.2.
    std::optional<pid_t> ClientProcess(Window window)
    {
        if (!m_serverNamesClients) return std::nullopt;
        // Asks for the client ids of the client that owns this window, limited to the process id
        // kind.
        XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(m_display, 1, &spec, &count, &ids) != Success) return std::nullopt;
        std::optional<pid_t> process;
        for (long i = 0; i < count; ++i) {
            if (XResGetClientIdType(&ids[i]) != XRES_CLIENT_ID_PID) continue;
            const pid_t pid = XResGetClientPid(&ids[i]);
            // When several PID entries come back, the last positive one is kept.
            if (pid > 0) process = pid;
        }
        XResClientIdsDestroy(count, ids);
        return process;
    }

    // Guards every use of m_display by the public methods.
    std::mutex m_lock;
    Display* const m_display;
    Window m_root = 0;
    Atom m_clientList = None, m_supported = None, m_showingDesktop = None, m_windowType = None, m_typeNormal = None,
         m_pid = None, m_protocols = None, m_deleteWindow = None;
    std::string m_host;
    bool m_serverNamesClients = false;
};

} // namespace

std::unique_ptr<IDesktopWindows> OpenX11DesktopWindows()
{
    Display* display = XOpenDisplay(nullptr);
    // DISPLAY is unset or the server cannot be reached.
    if (!display) {
        if (g_pLog) g_pLog->Printf("No X display: closing and minimising windows is not supported");
        return nullptr;
    }
    return std::make_unique<X11DesktopWindows>(display);
}

} // namespace QvVeyrand
