// The player build's engine in the classic edition: the classic update
// engine with the player's part on top (PlayerOnEngine); new server settings
// are passed on to a screensaver that runs beside the player.
#pragma once

#include "Common/update/ClassicPlayerEngine.h"
#include "Lumivue/PlayerOnEngine.h"

namespace QvPlay {

class CPlayer final : public PlayerOnEngine<QvCommon::CPlayerEngine> {
public:
    CPlayer(ReplicatorFactory makeReplicator, TaskbarFactory makeTaskbar = DesktopTaskbar());

    // A driven screensaver reads the new server settings.
    void ServerSettingsUpdated() override;
};

} // namespace QvPlay
