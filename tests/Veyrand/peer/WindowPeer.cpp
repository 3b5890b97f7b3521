// A program with one top-level X window for the agent's closing tests:
//   WindowPeer <class> <kind> [<kind>...]
// kinds: "delete" takes WM_DELETE_WINDOW and ends on it (printing
// "deleted"); "ignore-delete" takes the protocol and stays; "ignore-term"
// ignores SIGTERM; "transient", "utility", "override" make the window
// transient, of type utility, or override-redirect; "no-pid" leaves out
// _NET_WM_PID, "claim=<pid>" writes that pid into it in place of its own,
// "foreign" names another machine. It prints "ready <window>"
// once the window is mapped, then runs until it is closed or killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    std::set<std::string> kinds(argv + 2, argv + argc);
    if (kinds.contains("ignore-term")) std::signal(SIGTERM, SIG_IGN);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 3;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = kinds.contains("override");
    attributes.event_mask = StructureNotifyMask;
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateWindow(display, root, 10, 10, 200, 100, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XClassHint hint{};
    std::string name = argv[1];
    hint.res_name = name.data();
    hint.res_class = name.data();
    XSetClassHint(display, window, &hint);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (kinds.contains("delete") || kinds.contains("ignore-delete")) XSetWMProtocols(display, window, &deleteWindow, 1);
    if (kinds.contains("transient")) XSetTransientForHint(display, window, root);
    if (kinds.contains("utility")) {
        const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
        XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&utility), 1);
    }
    if (!kinds.contains("no-pid")) {
        long pid = ::getpid();
        for (const std::string& kind : kinds)
            if (kind.rfind("claim=", 0) == 0) pid = std::stol(kind.substr(6));
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string machine = kinds.contains("foreign") ? std::string("elsewhere.example") : std::string(host);
    XTextProperty text{};
    char* machineText = machine.data();
    XStringListToTextProperty(&machineText, 1, &text);
    XSetWMClientMachine(display, window, &text);
    XFree(text.value);
    XMapWindow(display, window);
    for (;;) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            std::printf("ready %lu\n", static_cast<unsigned long>(window));
            std::fflush(stdout);
        }
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
            std::printf("deleted\n");
            std::fflush(stdout);
            if (kinds.contains("delete")) break;
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
