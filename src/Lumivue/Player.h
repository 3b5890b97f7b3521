// The player side of the engine, as the main window and the application
// object use it: the tray icon and the screensaver beside the player. The
// player build gets it with its engine (ClassicPlayer.h); the screensaver
// build has none.
#pragma once

#include "Common/update/PlayerEngineOrvex.h" // the state flags
#include "Platform/Win/WinTypes.h"

#include <functional>

namespace QvPlay {

using QvCommon::enPlayerStateUnseenChannel;

class IPlayer {
public:
    virtual void AddTaskbarIcons() = 0;
    virtual void UpdateTrayIcon() = 0;
    // The engine reports its results to the window with the message; the
    // tray icon belongs to the window and always reports with QV_NOTIFYICON.
    virtual void Initialize(HINSTANCE instance, HWND window, UINT message, UINT trayMessage) = 0;
    // The screensaver to drive; null when it stopped.
    virtual void InitializeIpcPlayerToScreensaver(HWND screensaverWindow) = 0;
    virtual void SetStateFlag(int flag) = 0;
    virtual void ResetStateFlag(int flag) = 0;
    // Told on the changing thread after each change of the tray state's
    // flags; empty to stop.
    virtual void SetTrayStateListener(std::function<void()> changed) = 0;

protected:
    ~IPlayer() = default;
};

} // namespace QvPlay
