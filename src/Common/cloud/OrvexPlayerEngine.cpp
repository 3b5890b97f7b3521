#include "Common/cloud/OrvexPlayerEngine.h"

#include "Common/cloud/OrvexReplicator.h"
#include "Utils/Log.h"

namespace Orvex {

OrvexPlayerEngine::~OrvexPlayerEngine() { StopMonitorThread(); }

void OrvexPlayerEngine::AbortUpdate() { m_abort = true; }

int OrvexPlayerEngine::Update(BYTE bForceRebuild)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_REPLICATOR, "Update(bForceRebuild=%d)", static_cast<int>(bForceRebuild));
    SetStateFlag(QvCommon::enPlayerStateDownloading);
    OrvexReplicator::RunResult result = OrvexReplicator::RunResult::Failed;
    {
        OrvexReplicator replicator;
        replicator.Init(GetSettingsManager(), &m_abort);
        // "Downloading" (in place of a status slide) once there is something
        // new to fetch; a run that finds nothing new shows nothing.
        replicator.OnNewDocument([this] { ChangeInfoSlideRequest(0); });
        result = replicator.Update(bForceRebuild != 0);
        // A throttled run: the next one waits for the service's Retry-After.
        if (const std::optional<ULONGLONG> notBefore = replicator.GetRetryNotBefore()) DeferUpdatesUntil(*notBefore);
    }
    ResetStateFlag(QvCommon::enPlayerStateDownloading);
    // A run that read no new slide document is an error: the player keeps
    // what it shows, and the cache stays as the last good run left it.
    if (result == OrvexReplicator::RunResult::Failed) return QvCommon::enUpdateAction_Error;
    // Nothing new: the player keeps playing its slide as it is, rather than
    // reading the same channel again and starting the slide anew.
    if (result == OrvexReplicator::RunResult::Unchanged) return QvCommon::enUpdateAction_NoChanges;
    return QvCommon::enUpdateAction_ChannelStructureChanged;
}

} // namespace Orvex
