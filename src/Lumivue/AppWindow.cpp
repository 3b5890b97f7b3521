/*
 * Implements IAppWindow for the desktop by handing each call to the window layer or to the QvUtils
 * screensaver helpers, with little logic of its own. MakeDesktopAppWindow is the only thing
 * exported; the class keeps no state, so every instance behaves the same. Menus are built from
 * MenuItem trees by the recursive AppendItems, shown modally and destroyed before TrackMenu
 * returns, so no menu handle outlives the call.
 */
#include "Lumivue/AppWindow.h"

#include "Platform/System/Process.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Ui/Cursors.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Menus.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Handle.h"
#include "Utils/Log.h"
#include "Utils/ScreenSaverControl.h"
#include "Utils/ShellUtils.h"

namespace QvLumivue {

namespace {

// Appends the items to a popup menu of the window layer.
void AppendItems(HMENU menu, const std::vector<MenuItem>& items)
{
    // Each Submenu item recurses once, so the depth of the built menu equals the nesting depth of
    // the MenuItem tree.
    for (const MenuItem& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            break;
        case MenuItem::Kind::Submenu: {
            HMENU submenu = CreatePopupMenu();
            AppendItems(submenu, item.items);
            // With MF_POPUP the submenu handle is passed in place of a command id, and the parent
            // menu then holds the submenu.
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), item.text.c_str());
            break;
        }
        case MenuItem::Kind::Command:
            AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.id, item.text.c_str());
            // FALSE selects the default item by command id rather than by position, so two items
            // sharing an id would both point at the first one.
            if (item.isDefault) SetMenuDefaultItem(menu, item.id, FALSE);
            break;
        }
    }
}

class DesktopAppWindow final : public IAppWindow {
public:
    bool IsMinimizedOrHidden(HWND window) override { return IsIconic(window) || !IsWindowVisible(window); }

    void Show(HWND window, WindowShow how) override
    {
        // Any value other than Hide or Restore falls to SW_SHOWMAXIMIZED, which is how Maximize is
        // handled.
        ShowWindow(window, how == WindowShow::Hide ? SW_HIDE : how == WindowShow::Restore ? SW_RESTORE : SW_SHOWMAXIMIZED);
    }

    bool SetTopmost(HWND window, bool topmost) override
    {
        // SWP_NOMOVE and SWP_NOSIZE make the zero position and size ignored, so only the z-order
        // changes.
        return SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE) != FALSE;
    }

    bool Place(HWND window, const RECT& rect, bool topmost) override
    {
        // Width and height come from the rectangle's edges: {100, 50, 900, 650} places the window
        // at 100,50 with a size of 800 by 600.
        return SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, 0) != FALSE;
    }

    RECT GetRect(HWND window) override
    {
        RECT rect{};
        // If GetWindowRect fails, the zeroed rectangle is returned unchanged.
        GetWindowRect(window, &rect);
        return rect;
    }

    RECT GetWorkArea() override
    {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }

    void Beep() override { MessageBeep(MB_ICONWARNING); }

    void SetForeground(HWND window) override { SetForegroundWindow(window); }

    // The high-order bit of GetKeyState is set while the key is down at the time of the call.
    bool IsControlHeld() override { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

    UINT TrackMenu(HWND window, const std::vector<MenuItem>& items, int x, int y) override
    {
        HMENU menu = CreatePopupMenu();
        AppendItems(menu, items);
        // TPM_RETURNCMD makes the call return the chosen command id, or 0 for none, instead of
        // posting a command message to the window.
        const UINT chosen = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, window, nullptr));
        DestroyMenu(menu); // its submenus go with it
        return chosen;
    }

    // Each call lowers the cursor display count by one, so repeated calls stack.
    void HidePointer() override { ShowCursor(FALSE); }

    // A screensaver runs while a window of the screensaver class is found
    // on either desktop. Enabled, switched and kept away is the X server's
    // screensaver, through the desktop functions.
    bool IsScreenSaverRunning() override
    {
        bool running = false;
        // True only when the query succeeds and reports a running screensaver; a failed query
        // counts as not running.
        return QvUtils::GetScreenSaverRunning(&running) && running;
    }
    bool IsScreenSaverEnabled() override { return QvUtils::IsScreenSaverActive(); }
    void SetScreenSaverEnabled(DWORD inhibitFlags, bool enabled) override
    {
        QvUtils::SetScreenSaverEnabled(static_cast<int>(inhibitFlags), enabled);
    }
    void KeepScreenSaverAway(DWORD inhibitFlags) override
    {
        QvUtils::KeepScreenSaverAway(static_cast<int>(inhibitFlags));
    }

    void StartScreensaver() override
    {
        QvPlatform::ProcessStart start;
        start.program = QvUtils::ScreenSaverFilePath();
        start.arguments = {"/s"};
        start.newSession = true;
        HANDLE process = QvPlatform::StartProcess(start);
        // A failed start is logged with the last error. On success the handle is closed at once
        // and the process is not waited for.
        if (!process) {
            if (g_pLog) g_pLog->LogLastError("Start Screensaver now", nullptr);
            return;
        }
        CloseHandle(process);
    }

    void OpenDocument(const std::string& path) override { QvUtils::CallShellExecute(path.c_str(), SW_SHOWNORMAL); }
};

} // namespace

std::unique_ptr<IAppWindow> MakeDesktopAppWindow()
{
    // Each call returns a new, independent instance.
    return std::make_unique<DesktopAppWindow>();
}

} // namespace QvLumivue
