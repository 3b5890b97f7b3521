// The engine of the classic edition. On top of the base engine's monitor
// thread and update protocol it keeps the channel location (falling back to
// the user's last good channel when a new one cannot be opened), the file
// copier through which every classic transfer runs, and the replicator that
// mirrors the channel into the cache. Each update refreshes the server's
// settings file and the alert templates before it replicates. The engine is
// also the logger's error sink: it keeps the last five distinct error texts
// for the player to show.
//
// Threads: the monitor thread runs Update under the replicator lock, and
// CreateReplicator takes the same lock, so a replicator is never replaced
// during an update. The GUI thread creates the copier and the replicator and
// uses the replicator for its queries and FinishUpdate without that lock;
// the replicator keeps its own update and finish steps apart. Errors arrive
// from any thread.
#pragma once

#include "Common/update/PlayerEngineOrvex.h"
#include "Utils/Log.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace QvReplicationUtils {
class CReplicateGeneral;
}

namespace QvUtils {
class GeneralSettingsManager;
class IReplicator;
} // namespace QvUtils

namespace QvCommon {

class CPlayerEngine : public PlayerEngineOrvex, public QvUtils::IDisplayErrors {
public:
    // Makes the replicator of a channel: the engine, its file copier and its
    // settings manager (null when none is set yet).
    using ReplicatorFactory = std::function<std::unique_ptr<QvUtils::IReplicator>(
        IPlayerEngine& engine, QvReplicationUtils::IFileCopier* copier, QvUtils::PlayerSettingsManager* settings)>;

    // Registers the engine as the error sink of the logger there is now.
    explicit CPlayerEngine(ReplicatorFactory makeReplicator);
    // Stops the monitor thread, leaves the logger, and writes the copier's
    // choice of http transport back as EnableWinHttp.
    ~CPlayerEngine() override;
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // The channel of the general settings, unexpanded.
    CStringA GetChannel() override;
    CStringA AppendChannelParameters(CStringA url) override;
    void UpdateChannelParameters() override;
    // Null before the first SetChannel.
    QvReplicationUtils::IFileCopier* GetFileCopier() override;
    void ClearChannelOverride() override;
    void Set(const wchar_t* proxy, const char* channel, const char* cacheDirectory) override;
    // Takes the channel when it can be opened, else the user's last good
    // channel. A changed channel forces an update that rebuilds the cache;
    // the first one creates the replicator and, with auto-update, asks for
    // the first update. The first call of an engine does not test whether
    // the channel can be opened, so a player can start offline.
    void SetChannel(const char* channel) override;
    bool GetLocalChannelFile(const char* fileReference, const char* parentChannel, CStringA& localFile,
                             bool subchannel) override;
    CStringA ResolveChannelFileLocation(const char* fileReference, const char* parentChannel, bool subchannel) override;
    bool IsFileOwed(const char* localFile) override;
    // Lets the replicator make a rebuilt cache active first.
    void FinishUpdate() override;
    bool IsChannelMapUpdated() override;
    bool IsServerSettingsFileUpdated() override;
    void CreateReplicator() override;

    // Settings file, alert templates, then the replication; an exception out
    // of them is logged and reported as a failure (-1).
    int Update(BYTE bForceRebuild) override;
    // A new settings.xml arrived: the settings read it again.
    virtual void ServerSettingsUpdated();

    // The last five distinct texts, the most recent last.
    void DisplayError(const char* text) override;
    // Each kept text followed by CR LF, appended to texts; false (texts
    // untouched) when none is kept.
    bool GetErrors(CStringA& texts) override;

protected:
    void AbortUpdate() override;

private:
    // From the general settings and the proxy text; it lives as long as the engine.
    void CreateFileCopier();
    // Whether the file copier can reach the location (with the channel parameters).
    bool IsAvailable(const char* location);
    // The screensaver of a running player that replicates for it shows only
    // a channel the player has cached.
    bool IsInPlayersStore(const char* location);

    ReplicatorFactory m_makeReplicator;
    std::mutex m_channelLock;
    std::mutex m_replicatorLock;
    std::mutex m_errorLock;
    std::unique_ptr<QvUtils::IReplicator> m_replicator;
    std::unique_ptr<QvReplicationUtils::CReplicateGeneral> m_fileCopier;
    std::string m_channel;
    std::wstring m_proxy;
    bool m_channelSetBefore = false;
    bool m_playersStoreTested = false;
    std::deque<std::string> m_errors;
};

} // namespace QvCommon
