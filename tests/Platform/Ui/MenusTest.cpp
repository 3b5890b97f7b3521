/*
 * Tests the Win32-style menu functions: building popup menus, reading back items, states, texts
 * and defaults, and the handle rules that apply once a menu has been destroyed. Popup tracking is
 * checked through a scripted tracker that the MenuTracking fixture installs in place of the
 * current one. The tracker receives queued choices, runs a callback while the menu is open and
 * records each menu it shows. The fixture restores the previous tracker on teardown, and Commands
 * pumps the queue so that posted WM_COMMAND messages can be counted.
 */
#include "Platform/Ui/Menus.h"

#include "Platform/Ui/Cursors.h"
#include "Platform/Win/Error.h"
#include "support/MessageWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QvPlatform::ScriptedPopupMenus;
using QvTest::MessageRecorder;
using QvTest::Received;

namespace {


// Distinct command ids. kRecent exists only inside the submenu, which tests lookup by command
// through submenus.
constexpr UINT kPlay = 401;
constexpr UINT kPause = 402;
constexpr UINT kExit = 410;
constexpr UINT kRecent = 441;

// A context menu of the player's shape: commands, a checked item, a
// separator, a default item and a submenu.
HMENU ContextMenu()
{
    const HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_CHECKED, kPlay, L"Play");
    AppendMenuW(menu, MF_STRING, kPause, L"Pause");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    const HMENU recent = CreatePopupMenu();
    AppendMenuA(recent, MF_STRING, kRecent, " 1: Lobby \xC3\xA9t\xC3\xA9");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"Recent Channels");
    AppendMenuW(menu, MF_STRING, kExit, L"E&xit");
    SetMenuDefaultItem(menu, kExit, FALSE);
    return menu;
}

TEST(Menus, TheBuilderReadsBackItemsStatesTextsAndSubmenus)
{
    const HMENU menu = ContextMenu();
    // The five items are Play, Pause, the separator, the submenu and Exit.
    ASSERT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_EQ(GetMenuItemID(menu, 0), kPlay);
    EXPECT_EQ(GetMenuItemID(menu, 2), 0u);                    // separator
    EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1)); // submenu
    // A position past the end also gives -1, the same as a submenu item.
    EXPECT_EQ(GetMenuItemID(menu, 9), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(menu, kPlay, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 2, MF_BYPOSITION), MF_SEPARATOR);
    // A submenu item's state carries MF_POPUP plus the submenu's item count in the high byte, and
    // here that count is one.
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION), MF_POPUP | (1u << 8));
    EXPECT_EQ(GetMenuState(menu, kExit, MF_BYCOMMAND), MF_DEFAULT);
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), kExit);
    // By position the default is 4, the Exit item.
    EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 4u);

    // A command is found in a submenu too; the narrow text is UTF-8.
    wchar_t text[32];
    // The returned count excludes the terminator. With a buffer of 5, four characters and the
    // terminator fit, so the text is cut to " 1: ". A null buffer returns the full length, and the
    // ampersand counts toward it.
    EXPECT_EQ(GetMenuStringW(menu, kRecent, text, 32, MF_BYCOMMAND), 13);
    EXPECT_EQ(std::wstring(text), L" 1: Lobby \u00e9t\u00e9");
    EXPECT_EQ(GetMenuStringW(menu, kRecent, text, 5, MF_BYCOMMAND), 4);
    EXPECT_EQ(std::wstring(text), L" 1: ");
    EXPECT_EQ(GetMenuStringW(menu, kExit, nullptr, 0, MF_BYCOMMAND), 5);

    // CheckMenuItem returns the previous state, so unchecking Play reports MF_CHECKED.
    EXPECT_EQ(CheckMenuItem(menu, kPlay, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(menu, kRecent, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(GetSubMenu(menu, 3), 0, MF_BYPOSITION), MF_CHECKED);
    // An unknown command returns -1 and sets ERROR_MENU_ITEM_NOT_FOUND.
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);

    // Only an item of the menu itself can be its default.
    EXPECT_FALSE(SetMenuDefaultItem(menu, kRecent, FALSE));
    // Passing -1 clears the default, after which the lookup reports -1.
    EXPECT_TRUE(SetMenuDefaultItem(menu, static_cast<UINT>(-1), FALSE));
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), static_cast<UINT>(-1));
    EXPECT_TRUE(DestroyMenu(menu));
}

TEST(Menus, DestroyingAMenuDestroysItsSubmenusAndStaleHandlesAreRefused)
{
    const HMENU menu = ContextMenu();
    const HMENU recent = GetSubMenu(menu, 3);
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(DestroyMenu(menu));
    // The submenu handle was destroyed with its parent, so the item count is -1.
    EXPECT_EQ(GetMenuItemCount(recent), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, L"late"));
    EXPECT_FALSE(DestroyMenu(menu));
    // MenuItems on a stale handle gives an empty list rather than failing.
    EXPECT_TRUE(QvPlatform::MenuItems(menu).empty());

    // A menu cannot hold itself, nor a submenu that is gone.
    const HMENU other = CreatePopupMenu();
    EXPECT_FALSE(AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(other), L"self"));
    EXPECT_FALSE(AppendMenuW(other, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"gone"));
    EXPECT_EQ(GetMenuItemCount(other), 0);
    DestroyMenu(other);
}

class MenuTracking : public QvTest::MessageWindowTest {
protected:
    void SetUp() override
    {
        MessageWindowTest::SetUp();
        // The scripted tracker is installed before any menu is tracked, and TearDown puts the
        // previous tracker back after the menu is destroyed.
        m_previous = QvPlatform::SetPopupMenuTracker(&m_menus);
        m_menu = ContextMenu();
    }
    void TearDown() override
    {
        DestroyMenu(m_menu);
        QvPlatform::SetPopupMenuTracker(m_previous);
        MessageWindowTest::TearDown();
    }

    static std::vector<UINT> Commands()
    {
        // Pumping first delivers any WM_COMMAND posted by the last tracking, since a posted choice
        // arrives only through the queue.
        QvTest::PumpWaiting();
        std::vector<UINT> commands;
        for (const Received& r : MessageRecorder::Instance().Taken())
            if (r.message == WM_COMMAND) commands.push_back(static_cast<UINT>(r.wParam));
        return commands;
    }

    ScriptedPopupMenus m_menus;
    QvPlatform::IPopupMenuTracker* m_previous = nullptr;
    HMENU m_menu = nullptr;
};

TEST_F(MenuTracking, TheChoiceIsPostedAsACommandOrReturnedAndTheMenuIsShownAsBuilt)
{
    const HWND owner = Window();
    // The queued choices are used one per TrackPopupMenu call, in order. A choice of 0 stands for
    // a dismissed menu.
    m_menus.QueueChoice(kPause);
    m_menus.QueueChoice(kRecent);
    m_menus.QueueChoice(0);
    // Without TPM_RETURNCMD the choice is posted to the owner as WM_COMMAND and the call returns
    // TRUE. With TPM_RETURNCMD the id is returned instead and nothing is posted.
    EXPECT_TRUE(TrackPopupMenu(m_menu, TPM_RIGHTBUTTON, 30, 40, 0, owner, nullptr));
    EXPECT_EQ(Commands(), std::vector<UINT>{kPause});
    EXPECT_EQ(TrackPopupMenu(m_menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), static_cast<BOOL>(kRecent));
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(TrackPopupMenu(m_menu, 0, 0, 0, 0, owner, nullptr)); // dismissed
    EXPECT_TRUE(Commands().empty());

    const auto shown = m_menus.Menus();
    ASSERT_EQ(shown.size(), 3u);
    // The recorded rendering marks a checked item with "[x]", a separator with "-" and the default
    // item with "*". It indents submenu items two spaces below their title and keeps the
    // ampersand.
    EXPECT_EQ(shown[0].lines, (std::vector<std::wstring>{L"[x]Play", L"Pause", L"-", L"Recent Channels",
                                                         L"   1: Lobby \u00e9t\u00e9", L"*E&xit"}));
    EXPECT_EQ(shown[0].at.x, 30);
    EXPECT_EQ(shown[0].at.y, 40);
    EXPECT_EQ(shown[0].owner, owner);
    EXPECT_EQ(shown[0].flags, TPM_RIGHTBUTTON);
}

TEST_F(MenuTracking, OneMenuAtATimeAndTheTrackingStateIsRestoredHoweverItCloses)
{
    const HWND owner = Window();
    struct Case {
        const char* name;
        std::function<void()> whileOpen;
        std::vector<UINT> commands;
    };
    // This starts as TRUE so that a FALSE result proves the nested call actually ran.
    BOOL nested = TRUE;
    DWORD nestedError = 0;
    // Only the refused nested menu leaves the outer choice standing. The case that destroys the
    // owner comes last, because the earlier cases still need that window.
    const std::vector<Case> cases{
        {"a second menu is refused", [&] {
             nested = TrackPopupMenu(m_menu, 0, 0, 0, 0, owner, nullptr);
             nestedError = GetLastError();
         },
         {kPlay}},
        {"EndMenu chooses nothing", [] { EndMenu(); }, {}},
        {"the owner destroyed", [owner] { DestroyWindow(owner); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_menus.QueueChoice(kPlay);
        bool trackingWhileOpen = false;
        m_menus.WhileOpen([&] {
            trackingWhileOpen = QvPlatform::IsTrackingMenu();
            c.whileOpen();
        });
        TrackPopupMenu(m_menu, 0, 0, 0, 0, owner, nullptr);
        EXPECT_TRUE(trackingWhileOpen);
        EXPECT_FALSE(QvPlatform::IsTrackingMenu());
        EXPECT_EQ(Commands(), c.commands);
    }
    EXPECT_FALSE(nested);
    EXPECT_EQ(nestedError, ERROR_POPUP_ALREADY_ACTIVE);
    // With no menu open, EndMenu has nothing to end and fails.
    EXPECT_FALSE(EndMenu()); // nothing tracked now
}

TEST_F(MenuTracking, AHiddenCursorShowsWhileTheMenuIsOpenAndHidesAgainAfter)
{
    const HWND owner = Window();
    // The display count drops to -1, which hides the cursor.
    ASSERT_EQ(ShowCursor(FALSE), -1);
    std::string whileOpen;
    m_menus.WhileOpen([&] { whileOpen = QvPlatform::ShownCursorName(); });
    TrackPopupMenu(m_menu, 0, 0, 0, 0, owner, nullptr);
    EXPECT_EQ(whileOpen, "default");
    EXPECT_EQ(QvPlatform::ShownCursorName(), "none");
    // Raising the count back to 0 leaves the cursor as it was before the test.
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST_F(MenuTracking, BadArgumentsTrackNothing)
{
    const HWND owner = Window();
    // A null owner is refused with ERROR_INVALID_WINDOW_HANDLE and a destroyed menu with
    // ERROR_INVALID_MENU_HANDLE. Neither case reaches the tracker, so nothing is recorded.
    EXPECT_FALSE(TrackPopupMenu(m_menu, 0, 0, 0, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    const HMENU gone = CreatePopupMenu();
    DestroyMenu(gone);
    EXPECT_FALSE(TrackPopupMenu(gone, 0, 0, 0, 0, owner, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_TRUE(m_menus.Menus().empty());
}

} // namespace
