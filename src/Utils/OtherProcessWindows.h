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

// This system keeps no power policy or system idle timer that could be read:
// both answer false.
bool GetVideoTimeouts(UINT* onMains, UINT* onBattery);
bool GetSystemIdleTimeRemaining(UINT* seconds);

// True when the line power is offline, and when the power status cannot be
// read.
bool IsRunningOnBatteries();

} // namespace QvUtils
