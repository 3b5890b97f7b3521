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
    ChangeInfoSlideRequest(0);
    {
        OrvexReplicator replicator;
        replicator.Init(GetSettingsManager(), &m_abort);
        replicator.Update(bForceRebuild != 0);
        // A throttled run: the next one waits for the service's Retry-After.
        if (const std::optional<ULONGLONG> notBefore = replicator.GetRetryNotBefore()) DeferUpdatesUntil(*notBefore);
    }
    ResetStateFlag(QvCommon::enPlayerStateDownloading);
    return QvCommon::enUpdateAction_ChannelStructureChanged;
}

} // namespace Orvex
