// The main window of both builds: the player window (class Lumivue) and the
// screensaver window (class WindowsScreenSaverClass). One window procedure
// creates the application object on WM_CREATE, deletes it on WM_DESTROY and
// hands every window and private message to its handler. A request that
// comes in while a slide change runs is recorded as the player state and
// carried out when the change returns.
#pragma once

#include "Platform/Win/Window.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace QvPlay {
class IPlayer;
}

namespace QvLumivue {

class LumivueApp;

constexpr const char* kPlayerClassName = "Lumivue";
constexpr const char* kScreenSaverClassName = "WindowsScreenSaverClass";

// The player window's styles.
constexpr DWORD kFloatingWindowStyle = 0x02CF0000;   // overlapped window, clipped children
constexpr DWORD kFixedWindowStyle = 0x82000000;      // popup, clipped children
constexpr DWORD kFullScreenWindowStyle = 0x83000000; // popup, clipped children, maximised
constexpr DWORD kPlainWindowStyle = 0x02000000;      // clipped children

// The main window's state; one per process, GUI thread only. Created fresh
// with each main window.
struct MainWindowState {
    LumivueApp* app = nullptr; // owned: from WM_CREATE to WM_DESTROY
    QvPlay::IPlayer* player = nullptr;
    // Screensaver: the window is narrower than the screen (a settings preview).
    bool runningWithinDisplayProperties = false;
    FILETIME screensaverStart{};
    // Screensaver: the pointer hides once NrOfSecsToShowMouse seconds passed since it.
    FILETIME lastMouseActivity{};
    FILETIME previousMouseMove{};
    bool modalBox = false;    // the quit question is open: no tray or context menu
    bool deferredEnd = false; // screensaver: WM_DESTROY came during a slide change
};

MainWindowState& MainWindow();

// Registers the build's class with the icon file; a missing or unreadable
// icon registers the class without an icon. False when registration failed.
bool RegisterMainWindowClass(HINSTANCE instance, const std::string& iconFile);

// The player window of the stored rectangle, style and on-top setting;
// null when creation failed.
HWND CreatePlayerWindow(HINSTANCE instance, int showCommand, bool startMinimised, QvPlay::IPlayer* player);
// The screensaver window: a child of the preview parent in the preview role,
// else a popup over the screen (or all monitors); null when creation failed.
HWND CreateScreensaverWindow(HINSTANCE instance, std::uintptr_t previewParent, int showCommand);

// The window style of the PlayerWindowStyle setting (0 floating, 1 fixed,
// 2 full screen, other values clipped children only).
DWORD PlayerWindowStyleFlags(int playerWindowStyle);
// The stored rectangle, corrected; a position that does not fit the screen
// becomes CW_USEDEFAULT (the size stays).
struct PlayerWindowPlacement {
    int x;
    int y;
    int width;
    int height;
};
PlayerWindowPlacement GetPlayerWindowRect();
// Stores the window's normal rectangle unless it lies off the screen's top or left.
void SavePlayerWindowRect(HWND window);

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// After the message loop: deletes an application object whose end was
// deferred while its window went away (a slide change was running).
void ReleaseMainWindow();

// Makes the application object of WM_CREATE; tests replace it. An empty
// function restores the real one.
using AppFactory = std::function<std::unique_ptr<LumivueApp>(bool screenSaverBuild)>;
void SetAppFactory(AppFactory factory);

} // namespace QvLumivue
