// The player engine as the rest of the player sees it: the content-update
// controller that the application hands the configuration to, whose monitor
// thread runs the updates, and which it asks for the cached channel file.
// The classic engine and the cloud engine implement it; the process has at
// most one engine at a time, reachable through GetPlayerEngine.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvReplicationUtils {
class IFileCopier;
}

namespace QvCommon {

class IPlayerEngine {
public:
    // The cache folder set by Set.
    virtual CStringA GetCacheDirectory() = 0;
    // The current channel location.
    virtual CStringA GetChannel() = 0;
    // The URL with the channel parameters of the global configuration appended.
    virtual CStringA AppendChannelParameters(CStringA url) = 0;
    virtual void UpdateChannelParameters() = 0;
    // A player-state flag raised or dropped by the replicators (downloading, error).
    virtual void SetStateFlag(int flag) = 0;
    virtual void ResetStateFlag(int flag) = 0;
    // The classic engine's file copier; null for the cloud engine.
    virtual QvReplicationUtils::IFileCopier* GetFileCopier() = 0;
    // Asks the player for the status slide of the code (0 updating, 1 failed,
    // 2 failed without server connection, 3 new content: withdrawn).
    virtual void ChangeInfoSlideRequest(int statusCode) = 0;
    virtual void SetNoServerConnection(BYTE noConnection) = 0;
    virtual void ClearChannelOverride() = 0;
    // The proxy text, the channel and the cache folder: a null folder leaves
    // the folder as it was, an empty one ends the program.
    virtual void Set(const wchar_t* proxy, const char* channel, const char* cacheDirectory) = 0;
    // Update at start, poll, and the poll interval in seconds.
    virtual void SetUpdateSettings(BYTE autoUpdate, BYTE poll, double pollIntervalSeconds) = 0;
    // The settings manager that the engine and its replicator read.
    virtual void SetSettingsManager(QvUtils::PlayerSettingsManager* settings) = 0;
    virtual void SetChannel(const char* channel) = 0;
    // The cached local file of a channel file reference (at most 260
    // characters); true when the channel is in the cache.
    virtual bool GetLocalChannelFile(const char* fileReference, const char* parentChannel, CStringA& localFile,
                                     bool subchannel) = 0;
    virtual CStringA ResolveChannelFileLocation(const char* fileReference, const char* parentChannel,
                                                bool subchannel) = 0;
    // From the GUI thread: whether a cached file the channel names is still
    // to come from an update under way or asked for (a medium may wait for it).
    virtual bool IsFileOwed(const char* /*localFile*/) { return false; }
    virtual void StartMonitorThread() = 0;
    virtual void StopMonitorThread() = 0;
    virtual void RequestSelfHealing() = 0;
    // Tells the monitor thread that the player has re-read its slides.
    virtual void FinishUpdate() = 0;
    virtual void DownloadChannel(BYTE force) = 0;
    // The window and message the engine posts its update results to.
    virtual void SetNotifyWindow(HWND window, UINT message) = 0;
    virtual bool IsChannelMapUpdated() = 0;
    virtual bool IsServerSettingsFileUpdated() = 0;
    virtual void CreateReplicator() = 0;
    virtual ~IPlayerEngine() = default;
};

// The engine of the running program: null until the application creates it
// and again after the application deletes it. Safe to read from any thread.
IPlayerEngine* GetPlayerEngine();
// Returns the engine it replaces.
IPlayerEngine* SetPlayerEngine(IPlayerEngine* engine);

} // namespace QvCommon
