/*
 * Drives the main window's periodic work: it arms the timers for the build, dispatches each
 * WM_TIMER by its id, and kills them all when the window goes. The one-second main timer runs a
 * fixed sequence in each build: it watches for the screensaver's end or the mouse, re-reads marked
 * slides when no slide change runs, changes the slide and checks the poll interval. Every other id
 * goes to HandleCommonWM_TIMER, whose default branch treats unknown ids as animated GIF timers.
 * The handlers share the LumivueApp object, the MainWindow() state and the Process() flags.
 * SecondsUntilNextRestart turns the configured restart times into a delay.
 */
#include "Lumivue/MainWindowTimers.h"

#include "Common/render/WicUtility.h"
#include "Utils/MediaCache.h"
#include "Utils/PlayerEngine.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/ProcessNotifications.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/StartUp.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/TimeZone.h"
#include "Platform/Win/Messages.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/ScreenSaverControl.h"

#include <algorithm>

namespace QvLumivue {

using namespace QvUtils;

namespace {

// Periods in milliseconds: the tray refresh a third of a second after a change, the inhibit check
// every 30 s, the main timer each second and the power check each minute.
constexpr UINT kTrayTimerMs = 333;
constexpr UINT kInhibitTimerMs = 30000;
constexpr UINT kMainTimerMs = 1000;
constexpr UINT kPowerTimerMs = 60000;

// The cache lifetime in minutes, or 0 without settings; StartMainWindowTimers arms the media cache
// timer only for a positive value.
int GlobalObjectTimeToLive(const LumivueApp& app)
{
    const QvUtils::PlayerSettingsManager* settings = app.GetSettings();
    return settings ? settings->GetGeneralSettingsManager().GetGlobalObjectTimeToLive() : 0;
}

bool IsPlayerStateIdle(LumivueApp& app)
{
    return app.GetGlobals().CurrentState == QvUtils::STATE_IDLE;
}

// Timer 6: the restart, unless an alert is on screen or nobody would start
// the player again.
void OnRestartTimer(HWND window, LumivueApp& app)
{
    // The timer is killed and armed again through StartTimerRestartApplication, so the restart is
    // tried again later instead of firing on each tick.
    const ChannelModel* channel = app.GetSlideHelper().GetCurrentChannel();
    if (channel && channel->HasHighPrioritySlide()) {
        if (g_pLog) g_pLog->Write("HandleCommonWM_TIMER: Not restarting because there is a slide with high priority");
        KillTimer(window, kRestartTimer);
        app.StartTimerRestartApplication();
        return;
    }
    // The screensaver build ends its window directly, without asking an agent.
    if (!app.IsScreensaverBuild()) {
        const bool minimised = app.GetAppWindow().IsMinimizedOrHidden(window);
        if (g_pLog)
            g_pLog->Write(minimised ? "HandleCommonWM_TIMER: Restarting minimized" : "HandleCommonWM_TIMER: Restarting");
        // Ending the player is only a restart when the agent will start it again.
        if (!NotifyVeyrandPlayerNeedsRestart(minimised)) {
            if (g_pLog) g_pLog->Write("HandleCommonWM_TIMER: Not restarting because no agent took the request");
            KillTimer(window, kRestartTimer);
            app.StartTimerRestartApplication();
            return;
        }
    }
    // This leads to WM_DESTROY, where the application object is deleted or its deletion deferred,
    // so nothing here touches app after this call.
    DestroyWindow(window);
}

void OnInhibitTimer(LumivueApp& app)
{
    IAppWindow& desktop = app.GetAppWindow();
    if (desktop.IsScreenSaverEnabled()) return;
    const QvUtils::PlayerSettingsManager* settings = app.GetSettings();
    if (!settings) return;
    // Only the three method bits of the setting are passed on; when none of them is set, nothing
    // is done.
    const DWORD flags = settings->GetGeneralSettingsManager().GetInhibitScreensaver() &
                        (QvUtils::OPTION_INHIBITSCREENSAVER_METHOD_RESETTIMER |
                         QvUtils::OPTION_INHIBITSCREENSAVER_METHOD_SIMULATEMOUSEMOVES |
                         QvUtils::OPTION_INHIBITSCREENSAVER_METHOD_CALL_THREADEXECUTIONSTATE_EVERY_SEC);
    if (flags) desktop.KeepScreenSaverAway(flags);
}

void OnMediaCacheTimer(LumivueApp& app)
{
    // The cache is cleared first, then the cached browsers are cleaned up with the current slide
    // passed along.
    if (QvCommon::IMediaCacheManager* cache = app.GetGlobals().GetMediaCacheManager()) cache->ClearCache();
    app.GetMediaFactory().CleanupCachedBrowsers(app.GetSlideHelper().GetCurrentSlide().get());
}

void OnProgressBandTimer(HWND window, LumivueApp& app)
{
    // Only the bottom band is invalidated, not the whole window.
    if (app.DrawsProgressBand()) app.GetWindowInfo().InvalidateBottomBand(window);
}

} // namespace

// Returns nullopt for an empty list or a failed local-time conversion. For each time the code
// tries today's local wall-clock time, then tomorrow's, and keeps the nearest distance. Example:
// at 10:00 local, with times 09:30 and 22:00, 09:30 has passed and gives tomorrow's distance of
// 23.5 h, while 22:00 gives 12 h, so the result is 43200 s. A time equal to now gives 0.
std::optional<DWORD> SecondsUntilNextRestart(const std::vector<QvUtils::RestartTime>& times, ULONGLONG utcNow)
{
    using namespace QvPlatform;
    ULONGLONG localNow = 0;
    if (times.empty() || !LocalTicksFromUtc(utcNow, localNow)) return std::nullopt;
    // Local midnight of today: the ticks truncated to a whole number of days.
    const ULONGLONG today = localNow / kTicksPerDay * kTicksPerDay;
    std::optional<ULONGLONG> nearest;
    for (const QvUtils::RestartTime& time : times) {
        const ULONGLONG sinceMidnight =
            (static_cast<ULONGLONG>(time.Hour) * 3600 + static_cast<ULONGLONG>(time.Minute) * 60) * kTicksPerSecond;
        // Today's wall-clock time, else tomorrow's: a calendar day, which
        // across a daylight-saving change is 23 or 25 hours long.
        for (const ULONGLONG day : {today, today + kTicksPerDay}) {
            ULONGLONG utc = 0;
            // A failed conversion or a time already past moves on to the next day; when both days
            // fail, the time is skipped.
            if (!UtcTicksFromLocal(day + sinceMidnight, utc) || utc < utcNow) continue;
            if (!nearest || utc - utcNow < *nearest) nearest = utc - utcNow;
            break;
        }
    }
    if (!nearest) return std::nullopt;
    // Rounded to the nearest second: a distance of 1.5 seconds of ticks gives 2.
    return static_cast<DWORD>((*nearest + kTicksPerSecond / 2) / kTicksPerSecond);
}

void HandlePlayerWM_TIMER(HWND window, UINT_PTR id, LumivueApp& app)
{
    if (id != kMainTimer) {
        HandleCommonWM_TIMER(window, id, app);
        return;
    }
    // 1. A screensaver that no longer runs gives the playback back.
    if (app.IsScreenSaverRunning()) {
        // A soft screensaver ends when its own countdown says so; otherwise the desktop is asked
        // whether a screensaver still runs. The notification is posted, so it is handled after
        // this tick completes.
        const bool stopped = app.IsSoftScreenSaver() ? app.CountDownSoftScreenSaver()
                                                     : !app.GetAppWindow().IsScreenSaverRunning();
        if (stopped) {
            if (g_pLog && app.IsSoftScreenSaver()) g_pLog->Write("Screensaver stopped");
            PostMessageW(window, QvUtils::QV_SCREENSAVER_NOTIFICATION, 0, 0);
        }
    }
    // 2. Slides marked for re-reading, once no slide change runs.
    if (app.IsMarkedForReRead() && IsPlayerStateIdle(app)) {
        // The engine's update is finished first, so doReadSlides runs afterwards; the re-read mark
        // is cleared only once the read is done.
        if (app.IsUpdateToFinalise()) {
            if (QvCommon::IPlayerEngine* engine = app.GetEngine()) engine->FinishUpdate();
            app.SetUpdateToFinalise(false);
        }
        app.doReadSlides();
        app.PopUpIfNeeded(false);
        app.ClearReReadMark();
    }
    // 3. The slide's time runs only while it can be seen.
    if (app.IsScreenSaverRunning() || app.GetAppWindow().IsMinimizedOrHidden(window))
        app.GetSlideTimer().SetRunning(false);
    else
        app.ChangeSlide();
    // 4. The poll interval.
    if (app.GetGlobals().IsUpdateDue()) {
        // DownloadChannel is called only when an engine exists; otherwise the due update is passed
        // over on this tick.
        if (g_pLog) g_pLog->Write(LOGFLAG_REPLICATOR, "Poll interval expired");
        if (QvCommon::IPlayerEngine* engine = app.GetEngine()) engine->DownloadChannel(0);
    }
    // 5.
    app.ResetTopmostWhenDue(window);
}

void HandleScreensaverWM_TIMER(HWND window, UINT_PTR id, LumivueApp& app)
{
    if (id != kMainTimer) {
        HandleCommonWM_TIMER(window, id, app);
        return;
    }
    QvUtils::CGlobals& globals = app.GetGlobals();
    IAppWindow& desktop = app.GetAppWindow();
    // 1.
    if (globals.ForceFocus && desktop.SetTopmost(window, true)) desktop.SetForeground(window);
    // 2. The pointer hides once the mouse has rested long enough.
    MainWindowState& state = MainWindow();
    // Both values are UTC ticks. The now > lastActivity test keeps the unsigned subtraction from
    // wrapping when the clock reads earlier. A negative NrOfSecsToShowMouse counts as 0, so the
    // pointer hides after any rest.
    const ULONGLONG lastActivity = (static_cast<ULONGLONG>(state.lastMouseActivity.dwHighDateTime) << 32) |
                                   state.lastMouseActivity.dwLowDateTime;
    const ULONGLONG now = QvPlatform::CurrentClock().UtcNow();
    if (now > lastActivity &&
        now - lastActivity > static_cast<ULONGLONG>(std::max(globals.NrOfSecsToShowMouse, 0)) * QvPlatform::kTicksPerSecond) {
        // The cursor is parked off the window only when the setting asks for it; the pointer is
        // hidden in either case.
        if (app.GetSettings() && app.GetSettings()->GetSetMouseCursorOffscreen()) {
            app.GetSlideHelper().GetPointer().hidden = true;
            app.GetSlideHelper().ParkCursor(window);
        }
        desktop.HidePointer();
    }
    // 3. The soft screensaver: keys forwarded to it while one of its windows
    // has the focus are its own already. A player that replicates for it
    // hears every second that it still runs (its countdown notices when it no
    // longer does) and hands it the updates.
    if (Process().softScreenSaver) {
        // Suspended whenever any window has the foreground, not just one of the screensaver's.
        Process().hookSuspended = GetForegroundWindow() != nullptr;
        QvUtils::PlayerSettingsManager* settings = app.GetSettings();
        if (settings && settings->PlayerRunsReplicatorForScreensaver) {
            NotifyPlayerScreenSaverIsRunning(window, 2);
            if (QvCommon::IPlayerEngine* engine = app.GetEngine()) {
                if (engine->IsChannelMapUpdated()) app.SetUpdateToFinalise(true);
                if (engine->IsServerSettingsFileUpdated()) settings->ReloadXmlSettings();
            }
        }
    }
    // 4. An update the player replicated is taken up by a new replicator of
    // the screensaver's engine; the screensaver's own update is finished.
    if (IsPlayerStateIdle(app) && app.IsUpdateToFinalise()) {
        // Runs only while idle, so a slide change in progress is never disturbed; the flag is
        // cleared in both branches.
        QvCommon::IPlayerEngine* engine = app.GetEngine();
        if (app.GetSettings() && app.GetSettings()->PlayerRunsReplicatorForScreensaver) {
            if (engine) engine->CreateReplicator();
            app.MarkForReRead(false);
        } else if (engine) {
            engine->FinishUpdate();
        }
        app.SetUpdateToFinalise(false);
    }
    // 5.
    if (app.IsMarkedForReRead()) {
        // A popup channel's window is made visible again after the read.
        app.doReadSlides();
        const ChannelModel* channel = app.GetSlideHelper().GetCurrentChannel();
        if (channel && channel->IsPopup()) app.EnsureVisibility(window, true);
        app.ClearReReadMark();
    }
    // 6.
    app.ChangeSlide();
    // 7.
    if (globals.IsUpdateDue())
        if (QvCommon::IPlayerEngine* engine = app.GetEngine()) engine->DownloadChannel(0);
}

void HandleCommonWM_TIMER(HWND window, UINT_PTR id, LumivueApp& app)
{
    switch (id) {
    case kPowerTimer:
        Services().powerRules->CheckPowerStatus(window);
        return;
    case kTrayTimer:
        // Armed by a change of the tray state: one refresh, then nothing
        // until the next change (or the end of a screensaver run).
        KillTimer(window, kTrayTimer);
        if (!app.IsScreenSaverRunning())
            if (QvPlay::IPlayer* player = app.GetPlayer()) player->UpdateTrayIcon();
        return;
    case kInhibitTimer:
        OnInhibitTimer(app);
        return;
    case kMediaCacheTimer:
        OnMediaCacheTimer(app);
        return;
    case kRestartTimer:
        OnRestartTimer(window, app);
        return;
    case kProgressBandTimer:
        OnProgressBandTimer(window, app);
        return;
    case kPlayerInfoTimer:
        app.ReportPlayerInfo();
        return;
    default:
        // Any id not listed above is handed to the GIF timers, whose ids start at
        // AnimatedGifTimers::kFirstTimerId.
        if (QvCommon::AnimatedGifTimers* gifs = app.GetGifTimers()) gifs->OnTimer(window, id);
        return;
    }
}

// Calling it again before the timer fires replaces the pending timer, so several changes in a row
// give one refresh.
void ArmTrayTimer(HWND window) { SetTimer(window, kTrayTimer, kTrayTimerMs, nullptr); }

void StartMainWindowTimers(HWND window, LumivueApp& app)
{
    // Only the screensaver build checks power; only the player build refreshes the tray and keeps
    // the screensaver away.
    if (app.IsScreensaverBuild()) {
        SetTimer(window, kPowerTimer, kPowerTimerMs, nullptr);
    } else {
        ArmTrayTimer(window);
        SetTimer(window, kInhibitTimer, kInhibitTimerMs, nullptr);
    }
    SetTimer(window, kMainTimer, kMainTimerMs, nullptr);
    if (const int minutes = GlobalObjectTimeToLive(app); minutes > 0)
        SetTimer(window, kMediaCacheTimer, static_cast<UINT>(minutes) * 60000u, nullptr);
    // At most a day: beyond it the milliseconds would overflow.
    if (const DWORD minutes = std::min<DWORD>(app.PlayerInfoIntervalMinutes(), 24 * 60); minutes > 0)
        SetTimer(window, kPlayerInfoTimer, static_cast<UINT>(minutes) * 60000u, nullptr);
    // The restart timer is armed last, through the app, which chooses its interval.
    app.StartTimerRestartApplication();
}

void KillAllTimers(HWND window, LumivueApp& app)
{
    // Every id is killed, whether it was armed or not; for an id that was never armed, KillTimer
    // just returns false.
    for (const UINT_PTR id : {kTrayTimer, kInhibitTimer, kPowerTimer, kMainTimer, kMediaCacheTimer, kRestartTimer,
                              kPlayerInfoTimer, kProgressBandTimer})
        KillTimer(window, id);
    app.MainTimersKilled();
    app.StopTimer();
    // The GIFs' one-shot timers go with the window as well.
    if (const WicUtility* imaging = app.GetWicUtility())
        for (const std::shared_ptr<QvLib::AnimatedGifInfo>& gif : imaging->AnimatedGifs())
            KillTimer(window, QvCommon::AnimatedGifTimers::kFirstTimerId + static_cast<UINT_PTR>(gif->timerNumber));
}

} // namespace QvLumivue
