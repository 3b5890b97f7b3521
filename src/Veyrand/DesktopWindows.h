// The top-level windows of the user's X display, as the agent sees them:
// the client list of the window manager (_NET_CLIENT_LIST), else the
// root's children. An application window is viewable, not override-
// redirect, not transient for another window, and of the window type
// "normal" or of none. Windows that vanish while they are looked at are no
// error. All calls are serialised on one connection, so any thread may call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace QvVeyrand {

struct DesktopWindow {
    std::uint64_t id = 0;
    // WM_CLASS: the instance name and the class name.
    std::string instanceName;
    std::string className;
    // _NET_WM_PID, only when WM_CLIENT_MACHINE names this host and the X
    // server names that process as the window's client (X-Resource
    // XResQueryClientIds): a window's claim alone names no process.
    std::optional<pid_t> processId;
};

class IDesktopWindows {
public:
    // Shows the desktop (_NET_SHOWING_DESKTOP set, never toggled) when the
    // window manager offers it, else iconifies each application window.
    virtual bool MinimizeAll() = 0;
    virtual std::vector<DesktopWindow> ApplicationWindows() = 0;
    // Whether the window is still an application window of the display.
    virtual bool IsApplicationWindow(std::uint64_t id) = 0;
    // Asks the window to close (ICCCM WM_DELETE_WINDOW); false when it does
    // not take that protocol or is gone.
    virtual bool RequestClose(std::uint64_t id) = 0;
    virtual ~IDesktopWindows() = default;
};

// The display of $DISPLAY; null (logged) when there is none.
std::unique_ptr<IDesktopWindows> OpenX11DesktopWindows();

} // namespace QvVeyrand
