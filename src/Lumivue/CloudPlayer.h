// The player build's engine in the cloud edition: the cloud update engine
// with the player's part on top (PlayerOnEngine), as CPlayer is for the
// classic edition.
#pragma once

#include "Common/cloud/OrvexPlayerEngine.h"
#include "Lumivue/PlayerOnEngine.h"

namespace QvPlay {

class PlayerOrvex final : public PlayerOnEngine<Orvex::OrvexPlayerEngine> {
public:
    explicit PlayerOrvex(TaskbarFactory makeTaskbar = DesktopTaskbar()) : PlayerOnEngine("PlayerOrvex", std::move(makeTaskbar)) {}
};

} // namespace QvPlay
