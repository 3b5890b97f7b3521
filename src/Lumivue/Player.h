// The player side of the engine (tray icon, the screensaver beside the
// player). The player build gets it together with the engine; while there is
// no engine it is null and every caller skips it.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvPlay {

// Tray-state flags.
enum PlayerStateFlag : int { enPlayerStateUnseenChannel = 0x4 };

class IPlayer {
public:
    virtual void AddTaskbarIcons() = 0;
    virtual void UpdateTrayIcon() = 0;
    virtual void Initialize(HINSTANCE instance, HWND window, UINT message, UINT trayMessage) = 0;
    virtual void InitializeIpcPlayerToScreensaver(HWND screensaverWindow) = 0;
    virtual void SetStateFlag(int flag) = 0;
    virtual void ResetStateFlag(int flag) = 0;

protected:
    ~IPlayer() = default;
};

} // namespace QvPlay
