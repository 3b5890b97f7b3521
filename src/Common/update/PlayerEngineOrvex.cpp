/*
 * Runs updates on a monitor thread driven by Win32 events. RequestUpdate and the push message
 * signal a request, FinishUpdate signals that an update's outcome has been handled, and a stop
 * event ends the loop. The loop queues a request that arrives before that signal and defers one
 * until m_notBefore has passed. Otherwise it calls Update and posts the outcome to the notify
 * window. After each wake it runs self-healing when the settings want it and a request is pending.
 * Many engine interface methods are empty or return defaults here; the cache directory is guarded
 * by its own lock.
 */
#include "Common/update/PlayerEngineOrvex.h"

#include "Platform/Files/NativePath.h"
#include "Platform/System/Environment.h"
#include "Platform/System/MessageBox.h"
#include "Platform/System/Sync.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "Utils/DialogUtils.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/ScreenSaverControl.h"
#include "Utils/TimeUtils.h"

#include <algorithm>
#include <cstdlib>

using QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER;
using QvUtils::LOGFLAG_REPLICATOR;
using QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE;

namespace QvCommon {

namespace {

constexpr DWORD kPlayerAndReplicator = LOGFLAG_INTERACTION_PLAYER_SAVER | LOGFLAG_REPLICATOR;
// The longest a deferred request sleeps between checks of the allowed time.
constexpr DWORD kWakeUpMilliseconds = 1000;
// How often StopMonitorThread repeats AbortUpdate while it waits for the thread to end.
constexpr DWORD kAbortRepeatMilliseconds = 100;

[[noreturn]] void ExitProcessNow(int exitCode) { std::exit(exitCode); }

// The exit used when the cache directory is empty. SetProcessExit can replace it, and a null
// replacement restores std::exit.
std::atomic<ProcessExit> g_exit{&ExitProcessNow};

template <class... A> void Log(DWORD mask, const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(mask, format, args...);
}

} // namespace

const char* UpdateResultName(int result)
{
    switch (result) {
    case enUpdateAction_NoChanges: return "NoChanges";
    case enUpdateAction_FilesInChannelChanged: return "FilesInChannelChanged";
    case enUpdateAction_ChannelStructureChanged: return "ChannelStructureChanged";
    case enUpdateAction_Error: return "Error";
    default: return "?";
    }
}

// Returns the previous function so a caller can restore it.
ProcessExit SetProcessExit(ProcessExit exit) { return g_exit.exchange(exit ? exit : &ExitProcessNow); }

// m_stop and m_threadEnded are manual-reset, so once set they stay set for every later wait. The
// other three are auto-reset: each signal wakes one wait and clears itself, so several requests
// made before the wake count as one.
PlayerEngineOrvex::PlayerEngineOrvex()
    : m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_request(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_finalised(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_threadEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      // Signalled from the start: the self-healing is pending then.
      m_selfHealingRequested(CreateEventW(nullptr, FALSE, TRUE, nullptr))
{
}

PlayerEngineOrvex::~PlayerEngineOrvex()
{
    // The thread must end before the handles it waits on are closed.
    StopMonitorThread();
    CloseHandle(m_stop);
    CloseHandle(m_request);
    CloseHandle(m_finalised);
    CloseHandle(m_threadEnded);
    CloseHandle(m_selfHealingRequested);
}

CStringA PlayerEngineOrvex::GetCacheDirectory()
{
    std::lock_guard lock(m_cacheLock);
    return CStringA(m_cacheDirectory.c_str());
}

CStringA PlayerEngineOrvex::GetChannel() { return {}; }
CStringA PlayerEngineOrvex::AppendChannelParameters(CStringA) { return {}; }
void PlayerEngineOrvex::UpdateChannelParameters() {}
void PlayerEngineOrvex::SetStateFlag(int) {}
void PlayerEngineOrvex::ResetStateFlag(int) {}
QvReplicationUtils::IFileCopier* PlayerEngineOrvex::GetFileCopier() { return nullptr; }
void PlayerEngineOrvex::ClearChannelOverride() {}
void PlayerEngineOrvex::SetChannel(const char*) {}
bool PlayerEngineOrvex::GetLocalChannelFile(const char*, const char*, CStringA&, bool) { return false; }
CStringA PlayerEngineOrvex::ResolveChannelFileLocation(const char*, const char*, bool) { return {}; }
bool PlayerEngineOrvex::IsChannelMapUpdated() { return false; }
bool PlayerEngineOrvex::IsServerSettingsFileUpdated() { return false; }
void PlayerEngineOrvex::CreateReplicator() {}
void PlayerEngineOrvex::AbortUpdate() {}

void PlayerEngineOrvex::Notify(UINT message, WPARAM wParam) { PostMessageW(m_notifyWindow.load(), message, wParam, 0); }

void PlayerEngineOrvex::ChangeInfoSlideRequest(int statusCode)
{
    // Code 3 posts nothing. RunUpdate passes 3 after changed files or structure, and 1 or 2 after
    // an error.
    if (statusCode == 3) return;
    Log(kPlayerAndReplicator, "PlayerEngineOrvex::ChangeInfoSlideRequest: PostMessage(%p, %d, %d, 0)",
        static_cast<const void*>(m_notifyWindow.load()), QV_NOTIFICATION_NEW_ERRORMESSAGE, statusCode);
    Notify(QV_NOTIFICATION_NEW_ERRORMESSAGE, static_cast<WPARAM>(statusCode));
}

void PlayerEngineOrvex::SetNoServerConnection(BYTE noConnection) { m_noServerConnection = noConnection != 0; }

void PlayerEngineOrvex::Set(const wchar_t*, const char* channel, const char* cacheDirectory)
{
    Log(LOGFLAG_REPLICATOR, "PlayerEngineOrvex::Set(\"%s\", \"%s\")", channel ? channel : "",
        cacheDirectory ? cacheDirectory : "");
    SetCacheDirectory(cacheDirectory);
}

bool PlayerEngineOrvex::SetCacheDirectory(const char* cacheDirectory)
{
    // A null directory keeps the current one and counts as success. An empty one shows a message
    // and calls the replaceable exit function, returning false only if that function returns.
    if (!cacheDirectory) return true;
    if (!*cacheDirectory) {
        QvUtils::MessageBoxLogged(nullptr, "Cache directory not defined. Quitting", "Lumivue", MB_OK);
        g_exit.load()(1);
        return false;
    }
    char expanded[MAX_PATH] = {};
    ExpandEnvironmentStringsA(cacheDirectory, expanded, MAX_PATH);
    // The configuration writes the folder the Windows way; every cached
    // file's path starts with it, and not every file access maps it.
    const std::string folder = QvPlatform::NativePath(std::string_view(expanded)).value_or(expanded);
    std::lock_guard lock(m_cacheLock);
    m_cacheDirectory = folder;
    return true;
}

void PlayerEngineOrvex::SetUpdateSettings(BYTE autoUpdate, BYTE, double) { m_autoUpdate = autoUpdate != 0; }

void PlayerEngineOrvex::SetSettingsManager(QvUtils::PlayerSettingsManager* settings) { m_settings = settings; }

void PlayerEngineOrvex::SetNotifyWindow(HWND window, UINT message)
{
    m_notifyWindow = window;
    m_notifyMessage = message;
}

void PlayerEngineOrvex::RequestUpdate(bool force)
{
    // A request that is not forced never clears a pending force; RunUpdate takes the flag and
    // clears it.
    if (force) m_force = true;
    SetEvent(m_request);
}

void PlayerEngineOrvex::DownloadChannel(BYTE force)
{
    Log(LOGFLAG_REPLICATOR, "DownloadChannel");
    RequestUpdate(force != 0);
    // The last download time is recorded when the request is made, not when the update finishes.
    g_Globals.LastDownload = QvUtils::FileTimeToUnixTime(QvUtils::GetCurrentFileTime());
}

void PlayerEngineOrvex::FinishUpdate() { SetEvent(m_finalised); }

void PlayerEngineOrvex::RequestSelfHealing()
{
    // The flag is set before the event so that the woken thread finds it.
    m_selfHealingPending = true;
    SetEvent(m_selfHealingRequested);
}

void PlayerEngineOrvex::OnMessage(const PusherMessage& message)
{
    // Only the "slide.updated" event triggers a request, and never a forced one.
    if (message.event == L"slide.updated") RequestUpdate(false);
}

void PlayerEngineOrvex::StartMonitorThread()
{
    // Reset before the thread starts, so the stop wait does not return on a signal left from an
    // earlier run.
    ResetEvent(m_threadEnded);
    m_thread = std::thread([this] {
        MonitorThreadImpl();
        SetEvent(m_threadEnded);
    });
}

void PlayerEngineOrvex::StopMonitorThread()
{
    // Set even when no thread runs; the event is manual-reset and stays set.
    SetEvent(m_stop);
    if (!m_thread.joinable()) return;
    // An abort ends the transfer under way; one that starts after it, before
    // the update step next looks at its abort flag, would not see it. So the
    // abort is repeated until the thread has ended.
    do
        AbortUpdate();
    while (WaitForSingleObject(m_threadEnded, kAbortRepeatMilliseconds) == WAIT_TIMEOUT);
    m_thread.join();
    Log(kPlayerAndReplicator, "PlayerEngineOrvex::StopMonitorThread: MonitorThread stopped gracefully");
}

void PlayerEngineOrvex::MonitorThreadImpl()
{
    // The self-healing request wakes the thread too: a time-out would wake
    // it every second only to find that nothing is pending.
    const HANDLE events[] = {m_stop, m_finalised, m_request, m_selfHealingRequested};
    bool stopRequested = false;
    bool waitForUpdateFinalized = false;
    bool queued = false;
    // A request that came while the service had asked to wait.
    bool deferred = false;
    while (!stopRequested) {
        // Without a deferred request the thread sleeps until an event. With one, it wakes at the
        // allowed time, at least 1 ms and at most kWakeUpMilliseconds later. Example: 3500 ms left
        // gives waits of 1000, 1000, 1000 and 500 ms.
        DWORD wait = INFINITE;
        if (deferred)
            wait = static_cast<DWORD>(std::clamp<ULONGLONG>(MillisecondsUntilUpdateAllowed(), 1, kWakeUpMilliseconds));
        // With several events signalled, the wait reports the lowest index, so stop wins over
        // finalisation, finalisation over a request, and a request over self-healing.
        switch (WaitForMultipleObjects(4, events, FALSE, wait)) {
        case WAIT_OBJECT_0: stopRequested = true; break;
        case WAIT_OBJECT_0 + 1:
            Log(kPlayerAndReplicator, "(  ) UpdateFinalized");
            waitForUpdateFinalized = false;
            // A queued request is reissued through the request event, so the next pass handles it
            // like a new one.
            if (queued) {
                queued = false;
                RequestUpdate(false);
            }
            break;
        case WAIT_OBJECT_0 + 2:
            // While the last outcome awaits FinishUpdate, requests are held in one flag, so
            // several collapse into one.
            if (waitForUpdateFinalized) {
                Log(LOGFLAG_REPLICATOR, "  Queing update request since bWaitForUpdateFinalized = %d",
                    static_cast<int>(waitForUpdateFinalized));
                queued = true;
            } else if (const ULONGLONG left = MillisecondsUntilUpdateAllowed(); left > 0) {
                Log(LOGFLAG_REPLICATOR, "  Deferring update request: the service asked to wait %I64u ms more", left);
                deferred = true;
            } else {
                deferred = false;
                waitForUpdateFinalized = RunUpdate();
            }
            break;
        default: break;
        }
        // Runs a deferred request once its time has come, whether the wake was a time-out or
        // another event.
        if (!stopRequested && deferred && !waitForUpdateFinalized && MillisecondsUntilUpdateAllowed() == 0) {
            deferred = false;
            waitForUpdateFinalized = RunUpdate();
        }
        // Called after every wake, the stop wake included.
        SelfHealIfDue();
    }
    Log(kPlayerAndReplicator, "PlayerEngineOrvex::MonitorThreadImpl stopped gracefully (bStopRequested = %d)",
        static_cast<int>(stopRequested));
}

ULONGLONG PlayerEngineOrvex::MillisecondsUntilUpdateAllowed() const
{
    const ULONGLONG now = QvPlatform::CurrentClock().MonotonicNanoseconds();
    const ULONGLONG notBefore = m_notBefore.load();
    // Rounds nanoseconds up to whole milliseconds, so any time left gives at least 1: 1 ns gives 1
    // ms, 2,000,000 ns gives 2 ms.
    return now >= notBefore ? 0 : (notBefore - now + 999'999) / 1'000'000;
}

// Returns true only when the update changed files or structure; the loop then waits for
// FinishUpdate before it runs another.
bool PlayerEngineOrvex::RunUpdate()
{
    // The force flag is taken when the update starts, so that a forced
    // request arriving while it runs forces the next one.
    const bool force = m_force.exchange(false);
    int result;
    try {
        result = Update(force ? 1 : 0);
    } catch (...) {
        // One failed pass must not end the updates for the rest of the run.
        Log(kPlayerAndReplicator, "Crash in PlayerEngineOrvex::MonitorThreadImpl");
        ResetStateFlag(enPlayerStateDownloading);
        result = enUpdateAction_Error;
    }
    Log(kPlayerAndReplicator, "PlayerEngineOrvex::MonitorThreadImpl:Update result: %s", UpdateResultName(result));
    const HWND window = m_notifyWindow.load();
    const UINT message = m_notifyMessage.load();
    switch (result) {
    // An error posts code 2 when SetNoServerConnection marked the server unreachable, else 1, and
    // does not wait for finalisation.
    case enUpdateAction_Error: ChangeInfoSlideRequest(m_noServerConnection ? 2 : 1); return false;
    case enUpdateAction_FilesInChannelChanged:
        Log(kPlayerAndReplicator, "PlayerEngineOrvex::MonitorThreadImpl: enUpdateAction_FilesInChannelChanged");
        ChangeInfoSlideRequest(3);
        Log(kPlayerAndReplicator, "PlayerEngineOrvex::MonitorThreadImpl: PostMessage(%p, %d, %d, 0)",
            static_cast<const void*>(window), message, 1);
        // wParam 1 marks changed files and 2 a changed structure, sent with the message given to
        // SetNotifyWindow.
        Notify(message, 1);
        return true;
    case enUpdateAction_ChannelStructureChanged:
        Log(kPlayerAndReplicator, "PlayerEngineOrvex::MonitorThreadImpl: enUpdateAction_ChannelStructureChanged");
        ChangeInfoSlideRequest(3);
        Log(LOGFLAG_INTERACTION_PLAYER_SAVER, "PostMessage(%p, %s, %d, 0)", static_cast<const void*>(window),
            QvUtils::PlayerMessageName(message), 2);
        Notify(message, 2);
        return true;
    default: return false;
    }
}

void PlayerEngineOrvex::SelfHealIfDue()
{
    QvUtils::PlayerSettingsManager* settings = m_settings.load();
    // Without settings, or when self-healing is not wanted, the pending flag stays set for a later
    // wake.
    if (!settings || !QvUtils::IsSelfHealingWanted(*settings)) return;
    // Taken before the work, so that a request arriving meanwhile is kept
    // for the next wake-up; a failed healing is not retried before one.
    if (!m_selfHealingPending.exchange(false)) return;
    try {
        RunSelfHealing();
    } catch (...) {
    }
}

void PlayerEngineOrvex::RunSelfHealing()
{
    // Reached only through SelfHealIfDue, which has already checked that the settings pointer is
    // not null.
    const QvUtils::PlayerSettingsManager& settings = *m_settings.load();
    QvUtils::DoSelfHealing(QvUtils::WantedScreenSaverValues(settings, QvUtils::ScreenSaverFilePath().c_str()));
}

} // namespace QvCommon
