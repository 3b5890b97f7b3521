// The cloud edition's update engine: the monitor thread of the base engine
// with the cloud update step, one OrvexReplicator run per update. A run that
// brought anything new reports "channel structure changed", so the player
// assembles its channel anew from the store folder; one that found nothing
// new reports "no changes", and one that read no slide document an error:
// in both the player keeps playing what it shows. "Downloading" is posted
// (info 0) once a run finds a new slide document.
//
// An update is requested with RequestUpdate (force: every file is fetched
// again) from any thread, or with a push event "slide.updated" (OnMessage).
// After a run the service throttled (429), no run starts before its
// Retry-After has passed (at most kMaxRetryAfterSeconds); a 429 without a
// usable Retry-After leaves the normal schedule.
//
// Stopping the monitor thread (the player quits) aborts the run under way:
// its requests end within a second, however slowly a server answers, the
// run sends no more and prunes nothing, and the thread ends. The cache stays
// as the last whole run left it, so the next start begins clean.
#pragma once

#include "Common/update/PlayerEngineOrvex.h"

#include <atomic>

namespace Orvex {

class OrvexPlayerEngine : public QvCommon::PlayerEngineOrvex {
public:
    OrvexPlayerEngine() = default;
    // Stops the monitor thread while Update still exists.
    ~OrvexPlayerEngine() override;
    OrvexPlayerEngine(const OrvexPlayerEngine&) = delete;
    OrvexPlayerEngine& operator=(const OrvexPlayerEngine&) = delete;

    // One replicator run with the engine's settings: 2, 0 when nothing is
    // new, or -1 for a failed run.
    int Update(BYTE bForceRebuild) override;

protected:
    void AbortUpdate() override;

private:
    std::atomic<bool> m_abort{false};
};

} // namespace Orvex
