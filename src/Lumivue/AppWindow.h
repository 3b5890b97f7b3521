// What the application object does to its window and the desktop around it:
// showing, hiding and placing the window, keeping it above others, the work
// area, a warning beep, the menu and the screensaver. The desktop
// implementation calls the window layer; tests give a recording one, so the
// application's rules run without a display.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace QvLumivue {

// One entry of a popup menu: a command, a separator, or a submenu.
struct MenuItem {
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    UINT id = 0; // the command id (Command)
    std::wstring text;
    bool checked = false;
    bool isDefault = false;
    std::vector<MenuItem> items; // Submenu

    bool operator==(const MenuItem&) const = default;
};

enum class WindowShow { Hide, Restore, Maximize };

class IAppWindow {
public:
    virtual bool IsMinimizedOrHidden(HWND window) = 0;
    virtual void Show(HWND window, WindowShow how) = 0;
    // Above all other windows (or no longer), without moving or sizing.
    virtual bool SetTopmost(HWND window, bool topmost) = 0;
    // Moves and sizes the window (screen coordinates), optionally above all others.
    virtual bool Place(HWND window, const RECT& rect, bool topmost) = 0;
    virtual RECT GetRect(HWND window) = 0;
    // The primary monitor's work area.
    virtual RECT GetWorkArea() = 0;
    virtual void Beep() = 0;
    virtual void SetForeground(HWND window) = 0;
    virtual bool IsControlHeld() = 0;
    // Shows the menu at the screen point and waits for the choice; 0 when
    // nothing was chosen.
    virtual UINT TrackMenu(HWND window, const std::vector<MenuItem>& menu, int x, int y) = 0;
    virtual void HidePointer() = 0;
    // The system's screensaver: whether one runs now, whether it is enabled,
    // switching it on or off by the inhibit methods 0x4 and 0x8, and keeping
    // it from starting by the methods 0x1, 0x2 and 0x40.
    virtual bool IsScreenSaverRunning() = 0;
    virtual bool IsScreenSaverEnabled() = 0;
    virtual void SetScreenSaverEnabled(DWORD inhibitFlags, bool enabled) = 0;
    virtual void KeepScreenSaverAway(DWORD inhibitFlags) = 0;
    // Starts the screensaver build now.
    virtual void StartScreensaver() = 0;
    // Opens a document with the desktop's viewer.
    virtual void OpenDocument(const std::string& path) = 0;
    virtual ~IAppWindow() = default;
};

// The window layer's implementation.
std::unique_ptr<IAppWindow> MakeDesktopAppWindow();

} // namespace QvLumivue
