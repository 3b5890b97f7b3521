#include "Lumivue/AppWindow.h"

#include "Platform/System/Process.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Handle.h"
#include "Utils/Log.h"
#include "Utils/ScreenSaverControl.h"
#include "Utils/ShellUtils.h"

#include <gdk/gdk.h>

namespace QvLumivue {

namespace {

constexpr int SW_HIDE_COMMAND = 0;
constexpr int SW_SHOWMAXIMIZED_COMMAND = 3;
constexpr int SW_RESTORE_COMMAND = 9;

class DesktopAppWindow final : public IAppWindow {
public:
    bool IsMinimizedOrHidden(HWND) override { return m_hidden; }

    void Show(HWND window, WindowShow how) override
    {
        switch (how) {
        case WindowShow::Hide:
            ShowWindow(window, SW_HIDE_COMMAND);
            break;
        case WindowShow::Restore:
            ShowWindow(window, SW_RESTORE_COMMAND);
            break;
        case WindowShow::Maximize:
            ShowWindow(window, SW_SHOWMAXIMIZED_COMMAND);
            break;
        }
        m_hidden = how == WindowShow::Hide;
    }

    bool SetTopmost(HWND, bool) override { return true; }

    bool Place(HWND window, const RECT& rect, bool) override
    {
        return MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE) != FALSE;
    }

    RECT GetRect(HWND window) override
    {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }

    RECT GetWorkArea() override
    {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return work;
    }

    void Beep() override
    {
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
    }

    void SetForeground(HWND) override {}

    bool IsControlHeld() override { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

    UINT TrackMenu(HWND, const std::vector<MenuItem>&, int, int) override { return 0; }

    void HidePointer() override {}

    bool IsScreenSaverRunning() override { return false; }
    bool IsScreenSaverEnabled() override { return m_screenSaverEnabled; }
    void SetScreenSaverEnabled(bool enabled) override { m_screenSaverEnabled = enabled; }
    void KeepScreenSaverAway(DWORD) override {}

    void StartScreensaver() override
    {
        QvPlatform::ProcessStart start;
        start.program = QvUtils::ScreenSaverFilePath();
        start.arguments = {"/s"};
        start.newSession = true;
        HANDLE process = QvPlatform::StartProcess(start);
        if (!process) {
            if (g_pLog) g_pLog->LogLastError("Start Screensaver now", nullptr);
            return;
        }
        CloseHandle(process);
    }

    void OpenDocument(const std::string& path) override { QvUtils::CallShellExecute(path.c_str(), 1); }

private:
    bool m_hidden = false;
    bool m_screenSaverEnabled = true;
};

} // namespace

std::unique_ptr<IAppWindow> MakeDesktopAppWindow()
{
    return std::make_unique<DesktopAppWindow>();
}

} // namespace QvLumivue
