// How the processes of the system (player, screensaver, agent) find each
// other's windows by class and post to them, across the desktops "default"
// and "screen-saver" (Platform/Ipc), and the power state queries of the
// player's power handling.
#pragma once

#include "Platform/System/LoaderExports.h"
#include "Platform/Win/WinTypes.h"

#include <string>

namespace QvUtils {

// Gives a message's name for the log.
using MessageNameFunction = const char* (*)(UINT message);

// Calls back with every window of the desktop "screen-saver", then of
// "default"; a desktop stops when the callback answers FALSE. A desktop
// without windows is skipped.
void EnumScreenSaverAndDefaultDesktopWindows(WNDENUMPROC callback, LPARAM parameter);

// True when a window of the class is on the caller's desktop (even the
// caller's own), else when one other than ownWindow is on either desktop.
bool IsOtherApplicationRunning(const char* className, HWND ownWindow);

// Posts to the window of the class on the caller's desktop and answers that
// post's result; without one, posts to every window of the class on both
// desktops and answers whether one post succeeded. Each post is logged
// under LOGFLAG_QV_MESSAGES with the message's name; a failed post logs the
// last error.
BOOL PostMessageToWindowClass(MessageNameFunction nameOf, const char* className, UINT message, WPARAM wParam,
                              LPARAM lParam);

// Writes what the messaging layer reports (a message of another user
// dropped, ...) to the process log: the sink to open endpoints with.
void LogEndpointNotice(const std::string& line);

// The desktop's power timers, through the window layer (false without it or
// without a display): the monitor's time-out (display power management; the
// same on mains and on batteries, 0 when it never goes off) and the seconds
// left until the idle timer (the X screensaver's time-out) expires.
bool GetVideoTimeouts(UINT* onMains, UINT* onBattery);
bool GetSystemIdleTimeRemaining(UINT* seconds);
// Switches the monitor off now (the broadcast SC_MONITORPOWER 2 of the
// Windows design); false when the display cannot.
bool TurnMonitorOff();

// True when the line power is offline, and when the power status cannot be
// read.
bool IsRunningOnBatteries();

} // namespace QvUtils
