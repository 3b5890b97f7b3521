/*
 * Builds the classic engine with a factory that makes a CReplicator for each owner engine, gives
 * the engine the caller's settings, and records and logs whether a running player replicates for
 * the screensaver.
 */
#include "Common/update/PlayerEngineFactory.h"

#include "Common/update/Replicator.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"

namespace QvCommon {

CPlayerEngine::ReplicatorFactory ClassicReplicatorFactory()
{
    // The lambda holds no state; copier and settings go to the replicator as given.
    return [](IPlayerEngine& owner, QvReplicationUtils::IFileCopier* copier, QvUtils::PlayerSettingsManager* current) {
        return std::make_unique<CReplicator>(owner, copier, current);
    };
}

std::unique_ptr<CPlayerEngine> CreatePlayerEngine(QvUtils::PlayerSettingsManager& settings, bool playerRunning)
{
    auto engine = std::make_unique<CPlayerEngine>(ClassicReplicatorFactory());
    engine->SetSettingsManager(&settings);
    settings.PlayerRunsReplicatorForScreensaver = playerRunning;
    if (g_pLog) g_pLog->Printf("PlayerRunsReplicatorForScreensaver = %d", static_cast<int>(playerRunning));
    return engine;
}

} // namespace QvCommon
