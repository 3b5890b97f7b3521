/*
 * Both senders reach no process: each logs its own name under the player-saver interaction flag
 * and returns false.
 */
#include "Lumivue/Notifications.h"

#include "Lumivue/StandInLog.h"

namespace QvLumivue {

namespace {
std::atomic<bool> g_logged{false};

void LogLost(const char* what)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER, what);
    // g_logged is shared by both senders, so the lost-posts note appears once per run.
    LogStandInOnce(g_logged, "Notifications: no other process can be reached; posts to it are lost");
}
} // namespace

bool NotifyVeyrandPlayerNeedsRestart(bool)
{
    LogLost("NotifyVeyrandPlayerNeedsRestart");
    return false;
}

bool NotifyPlayerScreenSaverIsRunning(HWND, int)
{
    LogLost("NotifyPlayerScreenSaverIsRunning");
    return false;
}

} // namespace QvLumivue
