// The base player engine and its monitor thread. The thread waits for a
// stop, for the player's word that it has re-read an update
// (FinishUpdate) and for update requests; it runs one update at a time with
// the derived engine's Update, posts the result to the notify window and
// starts no new update while the player has not finished the last one that
// brought changes: requests in between become one request, run right after
// FinishUpdate. An engine whose service asked it to wait (DeferUpdatesUntil)
// starts no update before that time: requests in between become one request,
// run when the time has come. After every wake-up it keeps the screen saver registered
// when the settings ask for it.
#pragma once

#include "Utils/PlayerEngine.h"
#include "Common/update/PusherListener.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace QvCommon {

// Update results.
constexpr int enUpdateAction_Error = -1;
constexpr int enUpdateAction_NoChanges = 0;
constexpr int enUpdateAction_FilesInChannelChanged = 1;
constexpr int enUpdateAction_ChannelStructureChanged = 2;

// Player-state flags: the engines raise and drop downloading and error, the
// player the unseen channel; each shows in the tray icon.
constexpr int enPlayerStateDownloading = 1;
constexpr int enPlayerStateUnseenChannel = 2;
constexpr int enPlayerStateError = 4;
constexpr int enPlayerStateWebControlNotReadingFromCache = 8;

// "NoChanges", "FilesInChannelChanged", "ChannelStructureChanged", "Error", else "?".
const char* UpdateResultName(int result);

// Ends the process with the exit code; a test replaces it. Returns the one replaced.
using ProcessExit = void (*)(int exitCode);
ProcessExit SetProcessExit(ProcessExit exit);

// A derived engine calls StopMonitorThread in its own destructor, while its
// Update and AbortUpdate still exist; the base destructor only makes sure.
class PlayerEngineOrvex : public IPlayerEngine, public IPusherListener {
public:
    PlayerEngineOrvex();
    ~PlayerEngineOrvex() override;

    CStringA GetCacheDirectory() override;
    CStringA GetChannel() override;
    CStringA AppendChannelParameters(CStringA url) override;
    void UpdateChannelParameters() override;
    void SetStateFlag(int flag) override;
    void ResetStateFlag(int flag) override;
    QvReplicationUtils::IFileCopier* GetFileCopier() override;
    void ChangeInfoSlideRequest(int statusCode) override;
    void SetNoServerConnection(BYTE noConnection) override;
    void ClearChannelOverride() override;
    void Set(const wchar_t* proxy, const char* channel, const char* cacheDirectory) override;
    void SetUpdateSettings(BYTE autoUpdate, BYTE poll, double pollIntervalSeconds) override;
    void SetSettingsManager(QvUtils::PlayerSettingsManager* settings) override;
    void SetChannel(const char* channel) override;
    bool GetLocalChannelFile(const char* fileReference, const char* parentChannel, CStringA& localFile,
                             bool subchannel) override;
    CStringA ResolveChannelFileLocation(const char* fileReference, const char* parentChannel, bool subchannel) override;
    void StartMonitorThread() override;
    // Stops the thread and waits for it: a running update is asked to abort
    // (AbortUpdate, again every 100 ms until the thread ends) and ends first;
    // the thread is never killed.
    void StopMonitorThread() override;
    void RequestSelfHealing() override;
    void FinishUpdate() override;
    void DownloadChannel(BYTE force) override;
    void SetNotifyWindow(HWND window, UINT message) override;
    bool IsChannelMapUpdated() override;
    bool IsServerSettingsFileUpdated() override;
    void CreateReplicator() override;

    // A push event: "slide.updated" (exactly) requests an update.
    void OnMessage(const PusherMessage& message) override;

    // Requests an update; a forced request forces the next update that
    // starts, also when it arrives while another update runs.
    void RequestUpdate(bool force);

    // One update step on the monitor thread: one of the update results.
    virtual int Update(BYTE bForceRebuild) = 0;

protected:
    // Asks a running Update to end soon (its transfers to give up); called
    // from the thread that stops the monitor thread.
    virtual void AbortUpdate();
    // Registers the screen saver again for the current and the default user.
    virtual void RunSelfHealing();
    // No update starts before the current clock's monotonic counter reaches
    // the time (nanoseconds); called by Update on the monitor thread.
    void DeferUpdatesUntil(ULONGLONG monotonicNanoseconds) { m_notBefore = monotonicNanoseconds; }

    // A null folder keeps the folder; an empty one shows "Cache directory not
    // defined. Quitting" and ends the program (false when the exit returns).
    bool SetCacheDirectory(const char* cacheDirectory);
    QvUtils::PlayerSettingsManager* GetSettingsManager() const { return m_settings.load(); }
    bool GetAutoUpdate() const { return m_autoUpdate.load(); }

private:
    void MonitorThreadImpl();
    // Runs one update and reports it; true when the player is to finish it.
    bool RunUpdate();
    // The milliseconds (rounded up) until an update may start; 0 when it may now.
    ULONGLONG MillisecondsUntilUpdateAllowed() const;
    void SelfHealIfDue();
    void Notify(UINT message, WPARAM wParam);

    std::mutex m_cacheLock;
    std::string m_cacheDirectory;
    // The poll flag and interval are the application's to act on; the
    // engine keeps only the auto-update flag.
    std::atomic<bool> m_autoUpdate{true};
    std::atomic<bool> m_force{false};
    std::atomic<ULONGLONG> m_notBefore{0}; // monotonic nanoseconds
    std::atomic<bool> m_selfHealingPending{true};
    std::atomic<bool> m_noServerConnection{false};
    std::atomic<QvUtils::PlayerSettingsManager*> m_settings{nullptr};
    std::atomic<HWND> m_notifyWindow{nullptr};
    std::atomic<UINT> m_notifyMessage{0};
    HANDLE m_stop;
    HANDLE m_request;
    HANDLE m_finalised;
    HANDLE m_threadEnded;
    HANDLE m_selfHealingRequested; // auto-reset
    std::thread m_thread;
};

} // namespace QvCommon
