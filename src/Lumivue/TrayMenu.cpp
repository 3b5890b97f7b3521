/*
 * Turns a TrayMenuState into a list of MenuItem values and shows it. ShowTrayMenu fills the state
 * from the application and its settings, and BuildTrayMenu assembles the top level, calling the
 * two channel builders for the submenus. The app window then tracks the list. The chosen id comes
 * back as a posted WM_COMMAND, so the command runs only after ShowTrayMenu has returned. The
 * builders depend only on their arguments.
 */
#include "Lumivue/TrayMenu.h"

#include "Lumivue/Commands.h"
#include "Lumivue/LumivueApp.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/Messages.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSectionSettings.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"

namespace QvLumivue {

namespace {

MenuItem Command(UINT id, std::wstring text, bool checked = false)
{
    MenuItem item;
    item.id = id;
    item.text = std::move(text);
    item.checked = checked;
    return item;
}

MenuItem Separator()
{
    MenuItem item;
    item.kind = MenuItem::Kind::Separator;
    return item;
}

MenuItem Submenu(std::wstring text, std::vector<MenuItem> items)
{
    MenuItem item;
    item.kind = MenuItem::Kind::Submenu;
    item.text = std::move(text);
    item.items = std::move(items);
    return item;
}

// %2d pads to two columns, so 5 and "News" give " 5: News" and one- and two-digit numbers line up.
std::wstring NumberedText(int number, const std::wstring& text)
{
    return QvPlatform::fmt::Wide(L"%2d: %s", number, text.c_str());
}

} // namespace

std::vector<MenuItem> BuildFixedChannelsMenu(const QvUtils::PredefinedChannelMap& channels)
{
    std::vector<MenuItem> items;
    for (const auto& [number, channel] : channels) {
        // A number whose id would leave the fixed-channel range would be
        // taken for a recent channel or another command.
        if (!channel || number < 0 || number > static_cast<int>(CMD_FIXED_CHANNEL_LAST - CMD_FIXED_CHANNEL_FIRST))
            continue;
        // Number 0 maps to the first fixed-channel id; number 7 gets CMD_FIXED_CHANNEL_FIRST + 7
        // and the text " 7: " followed by the display name.
        items.push_back(Command(CMD_FIXED_CHANNEL_FIRST + static_cast<UINT>(number), NumberedText(number, channel->Display)));
    }
    return items;
}

std::vector<MenuItem> BuildRecentChannelsMenu(const std::vector<std::wstring>& channels)
{
    std::vector<MenuItem> items;
    // kCount caps the list at the size of the recent-channel id range, and any longer list is cut.
    constexpr std::size_t kCount = CMD_RECENT_CHANNEL_LAST - CMD_RECENT_CHANNEL_FIRST + 1;
    // The id follows the entry's place in the list, which the command reads back.
    for (std::size_t index = 0; index < channels.size() && index < kCount; ++index) {
        // An empty entry is skipped but keeps its index, so the next entry does not take its id or
        // number: entries "a", "", "c" give items 1 and 3.
        if (channels[index].empty()) continue;
        const UINT id = CMD_RECENT_CHANNEL_FIRST + static_cast<UINT>(index);
        // The shown number is the index plus one, so index 0 gets id CMD_RECENT_CHANNEL_FIRST and
        // number 1.
        items.push_back(Command(id, NumberedText(static_cast<int>(id - (CMD_RECENT_CHANNEL_FIRST - 1)), channels[index])));
    }
    return items;
}

std::vector<MenuItem> BuildTrayMenu(const TrayMenuState& state)
{
    std::vector<MenuItem> menu;
    if (state.withPlayback) {
        menu.push_back(Command(CMD_TB_PLAY, L"Play", !state.paused));
        menu.push_back(Command(CMD_TB_PAUSE, L"Pause", state.paused));
        menu.push_back(Command(CMD_TB_PREVSLIDE, L"Previous slide"));
        menu.push_back(Command(CMD_TB_NEXTSLIDE, L"Next slide"));
        menu.push_back(Separator());
        // The three style items are checked from state.style, so at most one of them is checked.
        menu.push_back(Command(CMD_TB_FLOATING, L"Floating window", state.style == QvUtils::NS_FLOATING));
        menu.push_back(Command(CMD_TB_FIXED, L"Fixed window", state.style == QvUtils::NS_INPLACE));
        menu.push_back(Command(CMD_TB_FULLSCREEN, L"Full screen", state.style == QvUtils::NS_FULLSCREEN));
        menu.push_back(Separator());
        menu.push_back(Command(CMD_TB_TOOLBAR, L"&Toolbar", state.toolbarShown));
    }
    // Only one of Show and Hide appears, depending on whether the window is minimised or hidden,
    // and that item is the menu's default.
    MenuItem showOrHide = state.windowHidden ? Command(CMD_TB_SHOW, L"Show Slide Player")
                                             : Command(CMD_TB_HIDE, L"Hide Slide Player");
    showOrHide.isDefault = true;
    menu.push_back(std::move(showOrHide));
    menu.push_back(Command(CMD_TB_UPDATE, L"&Update"));
    if (state.propertiesAvailable) menu.push_back(Command(CMD_TB_PROPERTIES, L"P&roperties"));
    menu.push_back(Command(CMD_TB_EXIT, L"E&xit"));
    // The context menu ends at Exit; the logon options and channel submenus appear only in the
    // tray menu.
    if (state.withPlayback) return menu;

    // The separator is added only when at least one of the three options follows it.
    if (state.showDisablePopup || state.showDisableScreensaver || state.showStartScreensaver) {
        menu.push_back(Separator());
        if (state.showDisablePopup)
            menu.push_back(Command(CMD_TB_DISABLE_POPUP, L"Disable popup until next logon", state.popupsBlocked));
        if (state.showDisableScreensaver)
            menu.push_back(Command(CMD_TB_DISABLE_SCREENSAVER, L"Disable screensaver until next logon",
                                   state.screensaverDisabled));
        if (state.showStartScreensaver) menu.push_back(Command(CMD_TB_START_SCREENSAVER, L"Start screensaver now"));
    }
    // Bit 0x1 of menuOptions turns on fixed channels and bit 0x10 turns on recent ones. A bit that
    // is off, or a list with nothing usable, gives an empty vector and so no submenu.
    std::vector<MenuItem> fixed = (state.menuOptions & 0x1) ? BuildFixedChannelsMenu(state.fixedChannels)
                                                             : std::vector<MenuItem>{};
    std::vector<MenuItem> recent = (state.menuOptions & 0x10) ? BuildRecentChannelsMenu(state.recentChannels)
                                                               : std::vector<MenuItem>{};
    // One separator precedes the submenus only when at least one is non-empty, and Recent Channels
    // comes before Fixed Channels.
    if (!fixed.empty() || !recent.empty()) menu.push_back(Separator());
    if (!recent.empty()) menu.push_back(Submenu(L"Recent Channels", std::move(recent)));
    if (!fixed.empty()) menu.push_back(Submenu(L"Fixed Channels", std::move(fixed)));
    return menu;
}

void ShowTrayMenu(HWND window, int x, int y, bool withPlayback, LumivueApp& app)
{
    TrayMenuState state;
    state.withPlayback = withPlayback;
    state.paused = app.IsPaused();
    state.windowHidden = app.GetAppWindow().IsMinimizedOrHidden(window);
    state.screensaverDisabled = !app.GetAppWindow().IsScreenSaverEnabled();
    state.popupsBlocked = app.ArePopupsBlocked();
    // Without settings, those fields keep TrayMenuState's defaults: no properties, logon options
    // or channel submenus, and the floating style checked.
    if (const QvUtils::PlayerSettingsManager* settings = app.GetSettings()) {
        const QvUtils::PlayerSectionSettings& section = settings->GetPlayerSectionSettings();
        state.style = section.GetStyle();
        state.toolbarShown = section.GetShowToolbar();
        state.propertiesAvailable = settings->GetGeneralSettingsManager().GetAdPropTabs() != 0;
        state.showDisablePopup = section.GetBase().ShowDisablePopupUntilNextLogon;
        state.showDisableScreensaver = section.GetShowOptionDisableScreensaver();
        state.showStartScreensaver = section.GetShowOptionStartScreensaver();
        state.menuOptions = section.GetMenuOptions();
        state.fixedChannels = settings->GetPredefinedChannels();
        state.recentChannels = settings->GetRecentChannels();
    }
    const std::vector<MenuItem> menu = BuildTrayMenu(state);

    QvUtils::CGlobals& globals = app.GetGlobals();
    // The previous player state is saved so it can be put back once the menu closes.
    const QvUtils::PlayerState before = globals.CurrentState;
    QvUtils::SetPlayerState(globals.CurrentState, QvUtils::STATE_WAIT, 14);
    app.GetAppWindow().SetForeground(window);
    const UINT chosen = app.GetAppWindow().TrackMenu(window, menu, x, y);
    // A result of 0 posts no command. The command is posted rather than sent, so the window's
    // message loop handles it after the player state has been restored below.
    if (chosen != 0) PostMessageW(window, WM_COMMAND, chosen, 0);
    PostMessageW(window, WM_NULL, 0, 0);
    // The saved state is restored only while the state is still STATE_WAIT, so a state set by
    // other code while the menu was open is kept.
    if (globals.CurrentState == QvUtils::STATE_WAIT) QvUtils::SetPlayerState(globals.CurrentState, before, 15);
}

} // namespace QvLumivue
