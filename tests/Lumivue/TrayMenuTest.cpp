/*
 * Builds the tray and context menus from a TrayMenuState as MenuItem trees and flattens them into
 * text lines, so that a whole menu is checked in one comparison. It also checks that the fixed and
 * recent channel ids stay within their command ranges. With AppFixture's fake desktop, it checks
 * that ShowTrayMenu turns the chosen item into a posted command and handles the global state
 * around the open menu.
 */
#include "Lumivue/TrayMenu.h"

#include "AppFixture.h"
#include "Lumivue/Commands.h"

namespace QvLumivueTest {
namespace {

using namespace QvLumivue;

// The menu as "id text [x] *" lines, submenus indented, separators "-".
std::vector<std::wstring> Lines(const std::vector<MenuItem>& menu, const std::wstring& indent = L"")
{
    // Each item becomes one line, for example "402 Pause [x]" for a checked command or "408 Hide
    // Slide Player *" for the default one.
    std::vector<std::wstring> lines;
    for (const MenuItem& item : menu) {
        switch (item.kind) {
        case MenuItem::Kind::Separator:
            lines.push_back(indent + L"-");
            break;
        case MenuItem::Kind::Submenu: {
            lines.push_back(indent + item.text + L" >");
            // The recursion adds two spaces per level, so a submenu's items appear under its
            // "Recent Channels >" line, indented.
            for (std::wstring& line : Lines(item.items, indent + L"  ")) lines.push_back(std::move(line));
            break;
        }
        case MenuItem::Kind::Command:
            lines.push_back(indent + std::to_wstring(item.id) + L" " + item.text + (item.checked ? L" [x]" : L"") +
                            (item.isDefault ? L" *" : L""));
            break;
        }
    }
    return lines;
}

QvUtils::PredefinedChannelMap Fixed(std::initializer_list<std::pair<int, const wchar_t*>> entries)
{
    QvUtils::PredefinedChannelMap map;
    // Every channel gets the same file, so only the number and the text vary between entries.
    for (const auto& [number, text] : entries) map[number] = QvUtils::MakePredefinedChannel(text, L"/srv/x.chn");
    return map;
}

TEST(TrayMenu, ContextMenuHasThePlaybackItemsWithTheCurrentStateChecked)
{
    TrayMenuState state;
    state.withPlayback = true;
    state.paused = true;
    state.style = QvUtils::NS_FULLSCREEN;
    state.toolbarShown = true;
    state.propertiesAvailable = true;
    state.showStartScreensaver = true; // tray-only items stay out of the context menu
    state.menuOptions = 0x11;
    state.fixedChannels = Fixed({{1, L"News"}});
    // The context menu (withPlayback) starts with the playback commands. Pause, Full screen and
    // Toolbar are checked from paused, style and toolbarShown. The window is not hidden, so Hide
    // is the default item.
    EXPECT_EQ(Lines(BuildTrayMenu(state)),
              (std::vector<std::wstring>{L"401 Play", L"402 Pause [x]", L"403 Previous slide", L"404 Next slide", L"-",
                                         L"412 Floating window", L"413 Fixed window", L"414 Full screen [x]", L"-",
                                         L"411 &Toolbar [x]", L"408 Hide Slide Player *", L"416 &Update",
                                         L"407 P&roperties", L"410 E&xit"}));
}

TEST(TrayMenu, TrayMenuShowsTheOptionsAndChannelSubmenusTheSettingsAskFor)
{
    TrayMenuState state;
    state.windowHidden = true;
    state.showDisablePopup = true;
    state.popupsBlocked = true;
    state.showDisableScreensaver = true;
    state.showStartScreensaver = true;
    state.menuOptions = 0x11;
    // The entries are given as 2 then 0, and the expected menu lists them by number: 421 for 0,
    // 423 for 2.
    state.fixedChannels = Fixed({{2, L"Lobby"}, {0, L"News"}});
    // The empty entry is dropped but keeps its position, so the ids are 441 and 443 and the labels
    // 1 and 3.
    state.recentChannels = {L"/a.chn", L"", L"/c.chn"};
    EXPECT_EQ(Lines(BuildTrayMenu(state)),
              (std::vector<std::wstring>{L"415 Show Slide Player *", L"416 &Update", L"410 E&xit", L"-",
                                         L"456 Disable popup until next logon [x]",
                                         L"417 Disable screensaver until next logon",
                                         L"418 Start screensaver now", L"-", L"Recent Channels >", L"  441  1: /a.chn",
                                         L"  443  3: /c.chn", L"Fixed Channels >", L"  421  0: News",
                                         L"  423  2: Lobby"}));

    // One kind of channel list alone, and none without entries.
    state.menuOptions = 0x1;
    EXPECT_EQ(Lines(BuildTrayMenu(state)).back(), L"  423  2: Lobby");
    state.fixedChannels.clear();
    state.showDisablePopup = state.showDisableScreensaver = state.showStartScreensaver = false;
    // With no fixed channels and the three switches off, no separator or empty submenu follows
    // Exit.
    EXPECT_EQ(Lines(BuildTrayMenu(state)).back(), L"410 E&xit");
}

TEST(TrayMenu, ChannelIdsStayInTheirOwnRanges)
{
    // Fixed channel 20 would take 441, the first recent channel's id.
    const std::vector<MenuItem> fixed = BuildFixedChannelsMenu(Fixed({{19, L"Last"}, {20, L"Beyond"}, {-1, L"Before"}}));
    // Channels 20 and -1 are dropped, so only 19 is left, at the last fixed id.
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].id, CMD_FIXED_CHANNEL_LAST);

    std::vector<std::wstring> recent(8, L"/r.chn");
    const std::vector<MenuItem> items = BuildRecentChannelsMenu(recent);
    // Eight recent entries give only five items, and the last of them takes the last recent id.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items.back().id, CMD_RECENT_CHANNEL_LAST);
}

TEST_F(AppFixture, TheOpenMenuHoldsTheWaitStateAndItsChoiceArrivesAsACommand)
{
    Make(false);
    desktop->menuChoice = CMD_TB_NEXTSLIDE;
    globals.CurrentState = QvUtils::STATE_IDLE;
    ShowTrayMenu(window, 10, 10, true, *app);
    EXPECT_EQ(globals.CurrentState, QvUtils::STATE_IDLE);
    // The choice comes back as a WM_COMMAND followed by a WM_NULL, and the state from before the
    // menu is restored.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_COMMAND, CMD_TB_NEXTSLIDE}, {WM_NULL, 0}}));
    ASSERT_FALSE(desktop->lastMenu.empty());
    EXPECT_EQ(desktop->lastMenu.front().id, CMD_TB_PLAY);

    // A request recorded while the menu was open is kept for the slide change.
    desktop->menuChoice = 0;
    // onTrack runs while the menu is open. The state is WAIT there, and writing CONFIGURE stands
    // for a request made during that time.
    desktop->onTrack = [this] {
        EXPECT_EQ(globals.CurrentState, QvUtils::STATE_WAIT);
        globals.CurrentState = QvUtils::STATE_CONFIGURE;
    };
    ShowTrayMenu(window, 10, 10, false, *app);
    EXPECT_EQ(globals.CurrentState, QvUtils::STATE_CONFIGURE);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_NULL, 0}}));
    // Restores the shared global so later tests start idle.
    globals.CurrentState = QvUtils::STATE_IDLE;
}

} // namespace
} // namespace QvLumivueTest
