// The player's commands: the toolbar, the tray menu and the context menu.
#include "Lumivue/Commands.h"

#include "Lumivue/LumivueApp.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PlayerToolbar.h"
#include "Platform/Win/Messages.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSectionSettings.h"
#include "Utils/PlayerState.h"

namespace QvLumivue {

using namespace QvUtils;

// False when there is no settings manager.
bool LumivueApp::ArePopupsBlocked() const
{
    return m_settings && m_settings->GetPlayerSectionSettings().GetBase().PopupBlocked;
}

// True only when the channel really changes. An empty name, no settings, or the current name in
// any case leaves everything as it was.
bool LumivueAppPlayer::SwitchChannel(const std::wstring& channel)
{
    PlayerSettingsManager* settings = GetSettings();
    if (channel.empty() || !settings) return false;
    GeneralSettingsManager& general = settings->GetGeneralSettingsManager();
    // The old name is kept so the recent list can be updated with both old and new.
    const std::wstring current = general.GetChannelUnexpanded();
    if (CStringW(current.c_str()).CompareNoCase(channel.c_str()) == 0) return false;
    general.SetChannel(channel);
    settings->UpdateRecentChannels(current, channel);
    GetGlobals().SaveChannel2IniFile(CStringA(channel.c_str()));
    GetGlobals().ChannelChangeRequested = true;
    // The new channel is read at the next tick, when no slide change runs.
    MarkForReRead(false);
    return true;
}

void LumivueAppPlayer::OnCommand(UINT commandId, HWND window)
{
    CGlobals& globals = GetGlobals();
    PlayerSettingsManager* settings = GetSettings();
    IAppWindow& desktop = GetAppWindow();
    // Taken before any handling, so the logs show the state before the command.
    const int paused = IsPaused() ? 1 : 0;
    bool switched = false;
    switch (commandId) {
    case CMD_TB_PLAY:
        if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "CMD_TB_PLAY (l_bPause was %d)", paused);
        HandleQV_PLAY(window);
        break;
    case CMD_TB_PAUSE:
        if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "CMD_TB_PAUSE (l_bPause was %d)", paused);
        HandleQV_PAUSE();
        break;
    case CMD_TB_PREVSLIDE:
        if (g_pLog) g_pLog->Write(LOGFLAG_AFTERSCALING, "GoSlide being called after CMD_TB_PREVSLIDE");
        // Direction 2 steps back and 1 forward, as the two commands use them.
        GoSlideInDirection(2);
        break;
    case CMD_TB_NEXTSLIDE:
        if (g_pLog) g_pLog->Write(LOGFLAG_MCI, "CMD_TB_NEXTSLIDE");
        GoSlideInDirection(1);
        break;
    case CMD_TB_MUTE:
        if (settings) {
            PlayerSectionSettings& section = settings->GetPlayerSectionSettings();
            // The record is copied, flipped and written back whole; the media mute and the toolbar
            // button then read the globals' sound state after SetBase.
            PlayerSectionRecord record = section.GetBase();
            record.SoundOff = !record.SoundOff;
            section.SetBase(record);
            GetMediaFactory().SetMute(globals.IsSoundOff());
            globals.WritePlayOptions();
            Services().toolbar->SetButtonState(static_cast<int>(CMD_TB_MUTE), globals.IsSoundOff());
        }
        break;
    case CMD_TB_PLAY_PAUSE:
        if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "CMD_TB_PLAY_PAUSE (l_bPause was %d)", paused);
        if (IsPaused())
            HandleQV_PLAY(window);
        else
            HandleQV_PAUSE();
        break;
    case CMD_TB_PROPERTIES:
        // When idle, configure is posted to the window; in other states except destroy the state
        // machine moves to configure with reason 23; in destroy nothing happens.
        if (globals.CurrentState == STATE_IDLE)
            PostMessageW(window, QV_CONFIGURE, 0, 0);
        else if (globals.CurrentState != STATE_DESTROY)
            SetPlayerState(globals.CurrentState, STATE_CONFIGURE, 23);
        break;
    case CMD_TB_HIDE:
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "-- CMD_TB_HIDE");
        MinimizeApplication(window);
        break;
    case CMD_TB_HELP:
        // Help opens only when the path to lumivue.hlp in the module folder could be built.
        if (char path[MAX_PATH]; GetPathInModuleFolder(path, sizeof path, "lumivue.hlp")) desktop.OpenDocument(path);
        break;
    case CMD_TB_EXIT:
        PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case CMD_TB_TOOLBAR:
        // The window is told to rebuild its toolbar only when the toggle reports true.
        if (ToggleToolbarSetting()) PostMessageW(window, QV_SETTOOLBAR, 0, 0);
        break;
    case CMD_TB_FLOATING:
    case CMD_TB_FIXED:
    case CMD_TB_FULLSCREEN:
        if (settings) {
            // The style is the offset from CMD_TB_FLOATING: 412 gives 0, 413 gives 1, 414 gives 2.
            const auto style = static_cast<PlayerWindowStyle>(commandId - CMD_TB_FLOATING);
            // Choosing the style already set posts nothing.
            if (settings->GetPlayerSectionSettings().GetStyle() != style) {
                SetWindowStyleSetting(style);
                PostMessageW(window, QV_CHANGESTYLE, 0, 0);
            }
        }
        break;
    case CMD_TB_SHOW:
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "-- CMD_TB_SHOW");
        ShowApplication(window, false);
        globals.PoppedUp = false;
        break;
    case CMD_TB_UPDATE:
        // wParam is 1 when Control is held, else 0.
        PostMessageW(window, QV_UPDATE, desktop.IsControlHeld() ? 1 : 0, 0);
        break;
    case CMD_TB_DISABLE_SCREENSAVER:
        // The flag always toggles; without settings it is not applied to the desktop.
        SetScreenSaverDisabledByUser(!IsScreenSaverDisabledByUser());
        if (settings)
            desktop.SetScreenSaverEnabled(settings->GetGeneralSettingsManager().GetInhibitScreensaver(),
                                          !IsScreenSaverDisabledByUser());
        break;
    case CMD_TB_START_SCREENSAVER:
        if (g_pLog) g_pLog->Write(LOGFLAG_SHOW_HIDE, "Start Screensaver now");
        desktop.StartScreensaver();
        break;
    case CMD_TB_DISABLE_POPUP:
        if (settings) {
            PlayerSectionSettings& section = settings->GetPlayerSectionSettings();
            PlayerSectionRecord record = section.GetBase();
            record.PopupBlocked = !record.PopupBlocked;
            section.SetBase(record);
        }
        break;
    default:
        // For example, id 425 gives fixed channel 4.
        if (commandId >= CMD_FIXED_CHANNEL_FIRST && commandId <= CMD_FIXED_CHANNEL_LAST) {
            const int number = static_cast<int>(commandId - CMD_FIXED_CHANNEL_FIRST);
            if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "Channel %d selected from Channel Selector", number);
            if (settings) switched = SwitchChannel(settings->GetPredefinedChannelText(number));
        } else if (commandId >= CMD_RECENT_CHANNEL_FIRST && commandId <= CMD_RECENT_CHANNEL_LAST) {
            // Id 441 gives number 1, the recent list's index 0; the one-based number is only
            // logged.
            const int number = static_cast<int>(commandId - CMD_RECENT_CHANNEL_FIRST) + 1;
            if (g_pLog) g_pLog->Printf(LOGFLAG_SHOW_HIDE, "Channel %d selected from old channels", number);
            if (settings) switched = SwitchChannel(settings->GetRecentChannel(number - 1));
        }
        break;
    }
    // Only a real channel change clears the pop-up flag and restores the configured channel.
    if (switched) {
        globals.PoppedUp = false;
        globals.RestoreConfiguredChannel();
    }
}

} // namespace QvLumivue
