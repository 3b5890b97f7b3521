#include "Lumivue/ClassicPlayer.h"

#include <utility>

namespace QvPlay {

CPlayer::CPlayer(ReplicatorFactory makeReplicator, TaskbarFactory makeTaskbar)
    : PlayerOnEngine("CPlayer", std::move(makeTaskbar), std::move(makeReplicator))
{
}

void CPlayer::ServerSettingsUpdated()
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER, "CPlayer::ServerSettingsUpdated");
    // The player reads the new file as well: nothing else of the player
    // build would, so its own settings stayed those of its start.
    CPlayerEngine::ServerSettingsUpdated();
    m_screensaver.Post(QvUtils::QV_PLAYER_NOTIFICATION, 0);
}

} // namespace QvPlay
