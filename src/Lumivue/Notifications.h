// Notifications to the other processes of the system: the agent that
// restarts the player, the screensaver beside the player. Until the
// messaging between processes exists no other process can be reached: every
// post is lost, is logged once, and the senders report that nothing arrived.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvLumivue {

// Asks the agent to start the player again (minimised or not); true only
// when the request reached an agent.
bool NotifyVeyrandPlayerNeedsRestart(bool minimised);
// The screensaver announces itself to the player: 0 stopped, 1 started,
// 2 soft screensaver.
bool NotifyPlayerScreenSaverIsRunning(HWND screensaverWindow, int state);

} // namespace QvLumivue
