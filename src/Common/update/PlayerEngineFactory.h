// Creates the update engine of the screensaver build in the classic edition:
// the classic engine with the classic replicator. The player build derives
// its engine from the classic engine and makes its replicator the same way.
#pragma once

#include "Common/update/ClassicPlayerEngine.h"

#include <memory>

namespace QvCommon {

// Makes the classic replicator for an engine.
CPlayerEngine::ReplicatorFactory ClassicReplicatorFactory();

// The engine reads the given settings. playerRunning: a player instance
// runs and replicates for the screensaver, which then shows only channels in
// the player's cache; recorded in the settings and logged.
std::unique_ptr<CPlayerEngine> CreatePlayerEngine(QvUtils::PlayerSettingsManager& settings, bool playerRunning);

} // namespace QvCommon
