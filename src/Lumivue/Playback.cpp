// Playback messages, keys, and showing, hiding and popping up the window.
#include "Utils/MediaCache.h"
#include "Utils/PlayerEngine.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/Commands.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindowTimers.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PlayerToolbar.h"
#include "Lumivue/PowerRules.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSectionSettings.h"
#include "Utils/SettingsRecords.h"

#include <algorithm>

namespace QvLumivue {

using namespace QvUtils;

namespace {

// Tested as a bit of the general settings' inhibit-screensaver value in the screensaver
// notification handler; when that bit is set, only a log line is written.
constexpr DWORD OPTION_INHIBITSCREENSAVER_METHOD_KILLSCREENSAVER = 0x10;
// Windows numbers the function-key codes consecutively from VK_F1, so F2 to F5 are derived as
// offsets from it.
constexpr UINT VK_F2_KEY = VK_F1 + 1;
constexpr UINT VK_F3_KEY = VK_F1 + 2;
constexpr UINT VK_F4_KEY = VK_F1 + 3;
constexpr UINT VK_F5_KEY = VK_F1 + 4;

// The alert level's popup rectangle of the channel's high-priority slide.
std::optional<RECT> AlertPopupRect(const ChannelModel& channel, const PlayerSettingsManager* settings,
                                   const RECT& workArea)
{
    // Without settings there are no alert levels to look up, so there is no rectangle, and
    // PopUpIfNeeded then shows the window restored or maximised instead.
    if (!settings) return std::nullopt;
    std::shared_ptr<QvCommon::Slide> slide;
    // With a play order the first slide of the play list is the candidate; an empty list, or a
    // channel without play order, falls back to the channel's high-priority slide.
    if (channel.HasPlayOrder()) slide = channel.GetPlayList().empty() ? nullptr : channel.GetPlayList().front();
    if (!slide) slide = channel.FindHighPrioritySlide();
    if (!slide) return std::nullopt;
    const CStringW level = slide->GetAlertInfo().GetAlertLevelText();
    // A slide without alert level text, or with a level the settings do not know, gives no
    // rectangle either.
    if (level.IsEmpty()) return std::nullopt;
    const std::shared_ptr<QvCommon::AlertLevel> alert = settings->GetAlertLevel(std::wstring(level));
    if (!alert) return std::nullopt;
    return PopupRectangle(workArea, alert->Left, alert->Top, alert->Right, alert->Bottom);
}

} // namespace

RECT PopupRectangle(const RECT& workArea, int leftPercent, int topPercent, int rightPercent, int bottomPercent)
{
    // Example: a work area from (100, 0) to (2020, 1080) with percentages 50, 0, 100, 25 gives x
    // 960, y 0, right 1920, bottom 270, and so RECT{1060, 0, 2020, 270} after the work area's
    // origin is added back.
    const long long width = workArea.right - workArea.left;
    const long long height = workArea.bottom - workArea.top;
    // Computed in long long so that extent * percent cannot overflow for large percentages. The
    // division truncates, e.g. 1080 * 33 / 100 = 356, and a negative percentage clamps to 0.
    const auto along = [](long long extent, int percent) {
        return std::clamp<long long>(extent * percent / 100, 0, extent);
    };
    // Percentages outside 0 to 100 and a right edge left of the left one
    // would put the window off the work area or give it a negative size.
    const long long x = along(width, leftPercent);
    const long long y = along(height, topPercent);
    // Right and bottom are raised to at least x and y. Left 80 and right 20 on a width of 1000
    // give x 800 and right 800: a zero-width rectangle rather than a negative one.
    const long long right = std::max(x, along(width, rightPercent));
    const long long bottom = std::max(y, along(height, bottomPercent));
    return RECT{static_cast<LONG>(workArea.left + x), static_cast<LONG>(workArea.top + y),
                static_cast<LONG>(workArea.left + right), static_cast<LONG>(workArea.top + bottom)};
}

// ---- playback messages -----------------------------------------------------------------------------

void LumivueApp::HandleQV_PAUSE()
{
    if (g_pLog) g_pLog->Write(LOGFLAG_INTERACTION_PLAYER_SAVER, "HandleQV_PAUSE");
    // The log line comes before the early return, so repeated pause requests still show in the
    // log.
    if (m_paused) return;
    if (g_pLog) g_pLog->DebugPrintf("HandleQV_PAUSE %d\n", static_cast<int>(m_globals.CurrentState));
    // Only the transit and wait states are switched to the break state; in any other state, only
    // the flag and the toolbar button change.
    if (m_globals.CurrentState == STATE_TRANSIT || m_globals.CurrentState == STATE_WAIT)
        SetPlayerState(m_globals.CurrentState, STATE_BREAK, 27);
    m_paused = true;
    Services().toolbar->SetButtonState(static_cast<int>(CMD_TB_PLAY_PAUSE), true);
}

void LumivueApp::HandleQV_PLAY(HWND window)
{
    if (g_pLog) g_pLog->Write("HandleQV_PLAY");
    // A play request while not paused does nothing, so the next-slide command is not posted a
    // second time.
    if (!m_paused) return;
    m_paused = false;
    // Resuming posts a next-slide command rather than continuing the interrupted slide in place.
    PostMessageW(window, WM_COMMAND, CMD_TB_NEXTSLIDE, 0);
    Services().toolbar->SetButtonState(static_cast<int>(CMD_TB_PLAY_PAUSE), false);
}

void LumivueApp::HandleQV_PLAYER_NOTIFICATION(WPARAM wParam)
{
    if (g_pLog) g_pLog->Write("LumivueApp::HandleQV_PLAYER_NOTIFICATION");
    // Only wParam 0 reloads the XML settings; any other value is only logged.
    if (wParam == 0 && m_settings) m_settings->ReloadXmlSettings();
}

void LumivueApp::HandleQV_NOTIFICATION_NEW_ERRORMESSAGE(WPARAM code)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_QV_MESSAGES, "QV_NOTIFICATION_NEW_ERRORMESSAGE");
    m_slideHelper.ShowInfoSlide(static_cast<int>(code), IsScreensaverBuild());
}

void LumivueApp::HandlePlayerQV_SCREENSAVER_NOTIFICATION(HWND sender, LPARAM lParam, HWND window)
{
    if (g_pLog)
        g_pLog->Printf(LOGFLAG_INTERACTION_PLAYER_SAVER,
                       "HandlePlayerQV_SCREENSAVER_NOTIFICATION(sender=%p, lParam %d, pbScreenSaverRunning=%d, l_bPause=%d)",
                       static_cast<void*>(sender), static_cast<int>(lParam), m_screenSaverRunning ? 1 : 0,
                       m_paused ? 1 : 0);
    // lParam 1 or 2 starts the screensaver, with 2 meaning a soft one; zero or negative stops it;
    // any other positive value is ignored.
    if (lParam == 1 || lParam == 2) {
        // A repeated start notice skips this setup. That keeps the remembered pause state from
        // being overwritten by the pause this handler itself posted.
        if (!m_screenSaverRunning) {
            m_screenSaverRunning = true;
            m_softScreenSaver = lParam == 2;
            if (m_player) m_player->InitializeIpcPlayerToScreensaver(sender);
            m_pauseStateBeforeScreenSaver = m_paused;
            // The pause is posted as a toolbar command rather than handled here, so it runs
            // through the normal command path after this message.
            if (!m_paused) PostMessageW(window, WM_COMMAND, CMD_TB_PAUSE, 0);
            if (m_settings &&
                (m_settings->GetGeneralSettingsManager().GetInhibitScreensaver() & OPTION_INHIBITSCREENSAVER_METHOD_KILLSCREENSAVER))
                if (g_pLog) g_pLog->Write(LOGFLAG_INTERACTION_PLAYER_SAVER, "CloseScreenSaverDesktopWindows: no screensaver desktop here");
        }
        // Each soft notice, first or repeated, sets the countdown back to 3.
        if (lParam == 2) m_softScreenSaverCountdown = 3;
        return;
    }
    if (lParam > 0) return;
    m_screenSaverRunning = false;
    m_softScreenSaver = false;
    m_softScreenSaverCountdown = 0;
    if (m_player) m_player->InitializeIpcPlayerToScreensaver(nullptr);
    // The tray icon was not refreshed while the screensaver ran.
    if (m_mainTimersStarted) ArmTrayTimer(window);
    // Seconds since 1970: the clock's current ticks minus the ticks of 1 January 1970, divided by
    // the ticks per second.
    m_globals.LastDownload = static_cast<LONGLONG>(
        (QvPlatform::CurrentClock().UtcNow() - QvPlatform::TicksFromCivil(1970, 1, 1)) / QvPlatform::kTicksPerSecond);
    if (g_pLog) g_pLog->Printf("  m_bPauseStateBeforeScreenSaver=%d", m_pauseStateBeforeScreenSaver ? 1 : 0);
    // Play resumes only when the player was not already paused before the screensaver started.
    if (!m_pauseStateBeforeScreenSaver) {
        if (g_pLog) g_pLog->Write("  PostMessage(hWnd, WM_COMMAND, CMD_TB_PLAY, 0)");
        PostMessageW(window, WM_COMMAND, CMD_TB_PLAY, 0);
    }
    // When bit 0 of Updates is set, the end of the screensaver also triggers a channel download.
    if ((m_globals.Updates & 0x1) && m_engine) m_engine->DownloadChannel(0);
}

// ---- keys -------------------------------------------------------------------------------------------

void LumivueApp::HandleWM_KEYDOWN(UINT virtualKey, HWND window)
{
    // In the screensaver build only the arrow keys and F5 act, and every key press then also posts
    // QV_CLOSE at the end.
    const bool player = !IsScreensaverBuild();
    // During a running transition an arrow key abandons it instead of stepping, so moving takes
    // another press. Left and up pass 2; right and down pass 1.
    const auto stepOrAbandon = [&](int direction) {
        if (m_wipeManager && m_wipeManager->IsRunning())
            m_wipeManager->AbandonTransition();
        else
            GoSlideInDirection(direction);
    };
    switch (virtualKey) {
    case VK_LEFT:
    case VK_UP:
        stepOrAbandon(2);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        stepOrAbandon(1);
        break;
    case VK_F1:
        if (player) PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case VK_F2_KEY:
        if (player && m_settings && m_settings->GetGeneralSettingsManager().GetAdPropTabs() != 0)
            PostMessageW(window, WM_COMMAND, CMD_TB_PROPERTIES, 0);
        break;
    case VK_F3_KEY:
        if (player) {
            // Without settings the current style counts as floating. Each F3 press advances the
            // style by one in enum order.
            const PlayerWindowStyle style = m_settings ? m_settings->GetPlayerSectionSettings().GetStyle() : NS_FLOATING;
            // Full screen goes back to floating.
            SetWindowStyleSetting(style == NS_FULLSCREEN ? NS_FLOATING : static_cast<PlayerWindowStyle>(style + 1));
            PostMessageW(window, QV_CHANGESTYLE, 0, 0);
        }
        break;
    case VK_F4_KEY:
        // QV_SETTOOLBAR is posted only when the toggle really changed the effective setting.
        if (player && ToggleToolbarSetting()) PostMessageW(window, QV_SETTOOLBAR, 0, 0);
        break;
    case VK_F5_KEY:
        // The Control key's state travels as wParam: 1 when held, 0 otherwise.
        PostMessageW(window, QV_UPDATE, m_services.window->IsControlHeld() ? 1 : 0, 0);
        break;
    default:
        break;
    }
    if (!player) PostMessageW(window, QV_CLOSE, 0, 0);
}

// ---- settings the keys and commands change -----------------------------------------------------------

void LumivueApp::SetWindowStyleSetting(PlayerWindowStyle style)
{
    if (!m_settings) return;
    PlayerSectionSettings& section = m_settings->GetPlayerSectionSettings();
    // The base record is copied and only Style is changed before it is stored back, so the other
    // base fields keep their values.
    PlayerSectionRecord record = section.GetBase();
    record.Style = style;
    section.SetBase(record);
    m_globals.WritePlayerStyle();
}

bool LumivueApp::ToggleToolbarSetting()
{
    if (!m_settings) return false;
    PlayerSectionSettings& section = m_settings->GetPlayerSectionSettings();
    const bool before = section.GetShowToolbar();
    PlayerSectionRecord record = section.GetBase();
    record.ShowToolbar = !before;
    section.SetBase(record);
    // The effective value is read back after SetBase. If it did not flip, nothing is written, and
    // returning false stops the F4 handler from posting QV_SETTOOLBAR.
    if (section.GetShowToolbar() == before) return false; // settings.xml decides
    m_globals.WritePlayOptions();
    return true;
}

// ---- showing and hiding ----------------------------------------------------------------------------

void LumivueApp::MinimizeApplication(HWND window)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "MinimizeApplication");
    // The media side is told and the current slide's browsers are switched off before the window
    // is hidden.
    m_services.media->OnMinimize();
    m_services.media->StartBrowsersOfSlide(window, false, m_slideHelper.GetCurrentSlide().get());
    m_services.window->Show(window, WindowShow::Hide);
    if (QvCommon::IMediaCacheManager* cache = m_globals.GetMediaCacheManager()) cache->ClearCache();
    m_services.window->SetTopmost(window, false);
    // The slide filter is applied only when acknowledging a popup is allowed.
    if (m_globals.AcknowledgePopupAllowed) ApplySlideFilterSetting();
    StopTimer();
    // Only a rectangle with positive width and height is put back, without topmost, and then
    // cleared. The empty RECT{} makes the next minimise leave placement alone.
    if (m_rememberedRect.right > m_rememberedRect.left && m_rememberedRect.bottom > m_rememberedRect.top) {
        m_services.window->Place(window, m_rememberedRect, false);
        m_rememberedRect = RECT{};
    }
}

void LumivueApp::ShowApplication(HWND window, bool popupSizeGiven)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "Lumivue::ShowApplication: HWND: %p", static_cast<void*>(window));
    const bool onTop = m_settings && m_settings->GetPlayerSectionSettings().GetBase().AlwaysOnTop;
    const bool fullScreen = m_settings && m_settings->GetPlayerSectionSettings().GetStyle() == NS_FULLSCREEN;
    // Full screen maximises and sets topmost from AlwaysOnTop. Otherwise the window is restored,
    // EnsureVisibility may clamp and raise it, and the repaint thread starts.
    if (fullScreen) {
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, onTop ? "HWND_TOPMOST" : "HWND_NOTOPMOST");
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "ShowWindow(SW_SHOWMAXIMIZED)");
        m_services.window->Show(window, WindowShow::Maximize);
        m_services.window->SetTopmost(window, onTop);
    } else {
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "ShowWindow(SW_RESTORE)");
        m_services.window->Show(window, WindowShow::Restore);
        EnsureVisibility(window, popupSizeGiven);
        StartRepaintThread();
    }
    // Showing the window counts as seeing the channel, so the unseen flag that PopUpIfNeeded sets
    // for a hidden window is cleared here.
    if (m_player) m_player->ResetStateFlag(QvPlay::enPlayerStateUnseenChannel);
    m_services.media->OnShow();
    m_services.media->StartBrowsersOfSlide(window, true, m_slideHelper.GetCurrentSlide().get());
}

void LumivueApp::EnsureVisibility(HWND, bool)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "EnsureVisibility)");
    Services().powerRules->ApplyPowerToMonitor();
}

void LumivueApp::ResetTopmostWhenDue(HWND window)
{
    if (!m_topmostPending) return;
    const ULONGLONG now = QvPlatform::CurrentClock().UtcNow();
    const ULONGLONG limit = static_cast<ULONGLONG>(m_globals.SecsMinTimeToDisplayPopup) * QvPlatform::kTicksPerSecond;
    // Example: with SecsMinTimeToDisplayPopup 10, topmost is dropped only once more than 10
    // seconds of ticks have passed. A clock that reads at or before the remembered time keeps the
    // window topmost.
    if (now <= m_topmostSince || now - m_topmostSince <= limit) return;
    m_services.window->SetTopmost(window, false);
    m_topmostPending = false;
}

void LumivueAppPlayer::EnsureVisibility(HWND window, bool keepSize)
{
    LumivueApp::EnsureVisibility(window, keepSize);
    IAppWindow& desktop = GetAppWindow();
    bool placed = false;
    // When the caller has a popup rectangle to place afterwards, clamping is skipped.
    if (!keepSize) {
        if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "EnsureVisibility(bSizeShouldChange = %d)", 1);
        RECT rect = desktop.GetRect(window);
        const RECT before = rect;
        Services().toolbar->ClampPlayerWindowRect(rect, GetGlobals().EnableMinimumSize);
        // The window is placed only if clamping changed the rectangle; the aspect ratio then
        // adjusts the clamped rectangle.
        if (rect.left != before.left || rect.top != before.top || rect.right != before.right ||
            rect.bottom != before.bottom) {
            if (GetGlobals().HasAspectRatio()) Services().toolbar->AdjustWindowRectToAspectRatio(rect, 0, 0, 0);
            if (g_pLog)
                g_pLog->Printf(LOGFLAG_SHOW_HIDE, "SetWindowPos(HWND_TOPMOST, x=%d, y=%d, w=%d, h=%d)",
                               static_cast<int>(rect.left), static_cast<int>(rect.top),
                               static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top));
            placed = desktop.Place(window, rect, true);
            if (!placed && g_pLog) g_pLog->LogLastError("SetWindowPos(HWND_TOPMOST)", nullptr);
        }
    }
    // When nothing was placed, or the placement failed, the window is still raised to topmost
    // without being moved or resized.
    if (!placed) {
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)");
        if (!desktop.SetTopmost(window, true) && g_pLog) g_pLog->LogLastError("SetWindowPos(HWND_TOPMOST)", nullptr);
    }
    const bool onTop = GetSettings() && GetSettings()->GetPlayerSectionSettings().GetBase().AlwaysOnTop;
    // Unless the user chose always on top, the time is remembered, and ResetTopmostWhenDue later
    // drops topmost.
    if (!onTop) RememberTopmostSince(QvPlatform::CurrentClock().UtcNow());
}

void LumivueApp::RememberTopmostSince(ULONGLONG utcNow) noexcept
{
    m_topmostPending = true;
    m_topmostSince = utcNow;
}

// ---- popping up ----------------------------------------------------------------------------------------

void LumivueAppPlayer::PopUpIfNeeded(bool firstRead)
{
    const ChannelModel* channel = GetSlideHelper().GetCurrentChannel();
    if (!channel) return;
    HWND window = GetWindow();
    IAppWindow& desktop = GetAppWindow();
    QvUtils::CGlobals& globals = GetGlobals();
    const PlayerSettingsManager* settings = GetSettings();
    const bool popupContent = channel->IsPopup();
    const bool hidden = desktop.IsMinimizedOrHidden(window);
    // A first read, or a read while the window is minimised or hidden, takes the pop-up path; a
    // visible window only checks whether to retract.
    if (firstRead || hidden) {
        // On a later read a hidden window marks the channel unseen even when the pop-up is then
        // blocked; ShowApplication clears the mark again.
        if (!firstRead && GetPlayer()) GetPlayer()->SetStateFlag(QvPlay::enPlayerStateUnseenChannel);
        const bool blocked = settings && settings->GetPlayerSectionSettings().GetBase().PopupBlocked;
        // Popping up on every update counts only after the first read.
        const bool wanted = !firstRead && settings && settings->GetPlayerSectionSettings().GetPopup() == enEveryUpdate;
        if (blocked) return;
        // Popup content pops up whenever it is not blocked, and PoppedUp records that for later
        // retraction. Other content pops up only when every update is wanted.
        if (popupContent)
            globals.PoppedUp = true;
        else if (!wanted)
            return;
        desktop.Beep();
        if (IsPaused()) PostMessageW(window, WM_COMMAND, CMD_TB_PLAY, 0);
        const RECT work = desktop.GetWorkArea();
        const std::optional<RECT> rect = AlertPopupRect(*channel, settings, work);
        // Passing whether a rectangle exists makes EnsureVisibility skip its clamping when the
        // alert rectangle is about to be placed.
        ShowApplication(window, rect.has_value());
        if (rect) {
            if (g_pLog)
                g_pLog->Printf("Width: %d, height: %d, %d %d %d %d", static_cast<int>(work.right - work.left),
                               static_cast<int>(work.bottom - work.top), static_cast<int>(rect->left),
                               static_cast<int>(rect->top), static_cast<int>(rect->right),
                               static_cast<int>(rect->bottom));
            // The window's current rectangle is kept so that MinimizeApplication can put it back
            // after the alert.
            RememberedWindowRect() = desktop.GetRect(window);
            desktop.Place(window, *rect, true);
        } else {
            const bool full = settings && settings->GetPlayerSectionSettings().GetPopupShouldBeFullScreen();
            desktop.Show(window, full ? WindowShow::Maximize : WindowShow::Restore);
        }
        return;
    }
    // A visible window stays up while the channel is popup content or still has a high-priority
    // slide.
    if (popupContent || channel->HasHighPrioritySlide()) return;
    // The window is retracted only if this code popped it up and the settings ask for retraction.
    // A full-screen popup is restored before it is minimised.
    if (globals.PoppedUp && settings && settings->GetPlayerSectionSettings().GetRetractPopupWhenAlertHasGone()) {
        if (settings->GetPlayerSectionSettings().GetPopupShouldBeFullScreen()) desktop.Show(window, WindowShow::Restore);
        MinimizeApplication(window);
        globals.PoppedUp = false;
    }
}

} // namespace QvLumivue
