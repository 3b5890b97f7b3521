/*
 * Tests the player application's handling of keys, play and pause, toolbar commands, muting,
 * screensaver notices and hiding and showing, plus the popup rectangle. Each AppFixture test
 * builds the application with Make for the player or the screensaver, calls one handler with the
 * fixture's window, then compares TakePosted, the shared globals or the fake desktop's fields with
 * the expected values. Table rows run in order against one application, so each row sees the state
 * the rows before it left; the paired full-screen and play/pause rows rely on this.
 */
#include "AppFixture.h"
#include "NavigationFixture.h"
#include "Lumivue/Commands.h"
#include "Platform/Ui/Input.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/PlayerSectionSettings.h"
#include "Utils/PlayerSettingsManager.h"

namespace QvLumivueTest {
namespace {

using namespace QvLumivue;
using namespace QvUtils;

// Function-key codes are consecutive, so kF1 + 1 to kF1 + 4 are F2 to F5.
constexpr UINT kF1 = VK_F1;

// ---- keys ------------------------------------------------------------------------------------------

struct KeyCase {
    // player is what the key posts in the player and screensaver what it posts in the screensaver;
    // controlHeld sets the fake desktop's Control state before the key is handled.
    UINT key;
    bool controlHeld;
    std::vector<Posted> player;
    std::vector<Posted> screensaver;
};

TEST_F(AppFixture, KeysPostPerBuildAndEveryKeyClosesTheScreensaver)
{
    const Posted close{QV_CLOSE, 0};
    // In the screensaver every row ends with QV_CLOSE, and F5 posts its update before it; holding
    // Control turns F5's parameter to 1, and a letter posts nothing in the player.
    const KeyCase cases[] = {
        {kF1, false, {{WM_CLOSE, 0}}, {close}},
        {kF1 + 1, false, {{WM_COMMAND, CMD_TB_PROPERTIES}}, {close}}, // F2 with property pages
        {kF1 + 2, false, {{QV_CHANGESTYLE, 0}}, {close}},
        {kF1 + 3, false, {{QV_SETTOOLBAR, 0}}, {close}},
        {kF1 + 4, false, {{QV_UPDATE, 0}}, {{QV_UPDATE, 0}, close}},
        {kF1 + 4, true, {{QV_UPDATE, 1}}, {{QV_UPDATE, 1}, close}},
        {'A', false, {}, {close}},
    };
    // The F2 row expects CMD_TB_PROPERTIES, so this checks that the fixture's settings have
    // GetAdPropTabs nonzero before the table runs.
    ASSERT_NE(globals.GetSettingsManager()->GetGeneralSettingsManager().GetAdPropTabs(), 0);
    for (const bool screensaver : {false, true}) {
        Make(screensaver);
        for (const KeyCase& c : cases) {
            desktop->controlHeld = c.controlHeld;
            app->HandleWM_KEYDOWN(c.key, window);
            EXPECT_EQ(TakePosted(), screensaver ? c.screensaver : c.player) << "key " << c.key << " screensaver "
                                                                            << screensaver;
        }
        // Reset so the next Make builds a new application in the other mode.
        app.reset();
    }
}

TEST_F(AppFixture, F3CyclesTheWindowStyleAndFullScreenGoesBackToFloating)
{
    Make(false);
    const PlayerSectionSettings& section = globals.GetSettingsManager()->GetPlayerSectionSettings();
    std::vector<PlayerWindowStyle> styles;
    // The window starts floating, so four F3 presses read in place, full screen, floating and in
    // place again: the style cycles with period three.
    for (int press = 0; press < 4; ++press) {
        app->HandleWM_KEYDOWN(VK_F1 + 2, window);
        styles.push_back(section.GetStyle());
    }
    EXPECT_EQ(styles, (std::vector<PlayerWindowStyle>{NS_INPLACE, NS_FULLSCREEN, NS_FLOATING, NS_INPLACE}));
}

// ---- play and pause ----------------------------------------------------------------------------------

TEST_F(AppFixture, PlayAfterAPauseGoesOnToTheNextSlideAndPlayWhilePlayingDoesNothing)
{
    Make(false);
    // Play while already playing posts nothing.
    app->HandleQV_PLAY(window);
    EXPECT_EQ(TakePosted(), std::vector<Posted>{});

    globals.CurrentState = STATE_TRANSIT;
    app->HandleQV_PAUSE();
    EXPECT_TRUE(app->IsPaused());
    // A running slide change is told to stop.
    EXPECT_EQ(globals.CurrentState, STATE_BREAK);
    // A pause leaves an idle state as it is.
    globals.CurrentState = STATE_IDLE;
    app->HandleQV_PAUSE();
    EXPECT_EQ(globals.CurrentState, STATE_IDLE);

    app->HandleQV_PLAY(window);
    EXPECT_FALSE(app->IsPaused());
    // Play after a pause posts the next-slide command rather than resuming the current slide.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_COMMAND, CMD_TB_NEXTSLIDE}}));
}

TEST_F(AppFixture, AScreensaverPausesThePlayerAndGivesBackOnlyAPlayingPlayer)
{
    Make(false);
    // Paused by the user before the screensaver came: it stays paused after.
    app->OnCommand(CMD_TB_PAUSE, window);
    // The second argument 1 starts the screensaver and 0 ends it; because the user paused first,
    // the end posts no next-slide command.
    app->HandlePlayerQV_SCREENSAVER_NOTIFICATION(nullptr, 1, window);
    EXPECT_TRUE(app->IsScreenSaverRunning());
    EXPECT_FALSE(app->IsSoftScreenSaver());
    app->HandlePlayerQV_SCREENSAVER_NOTIFICATION(nullptr, 0, window);
    EXPECT_EQ(TakePosted(), std::vector<Posted>{});
    EXPECT_GT(globals.LastDownload, 0);
}

// ---- commands ----------------------------------------------------------------------------------------

struct CommandCase {
    UINT id;
    // state is what globals holds before the command, and stateAfter is what it must hold after.
    PlayerState state;
    std::vector<Posted> posted;
    PlayerState stateAfter;
};

TEST_F(AppFixture, CommandsPostTheirMessagesOrRecordAStateWhileBusy)
{
    Make(false);
    // The second full-screen row posts nothing because the first one already switched, and the two
    // play/pause rows first pause and then play. In STATE_TRANSIT, properties records
    // STATE_CONFIGURE instead of posting, STATE_DESTROY is left as it is, and 455 is an id that
    // posts nothing.
    const CommandCase cases[] = {
        {CMD_TB_EXIT, STATE_IDLE, {{WM_CLOSE, 0}}, STATE_IDLE},
        {CMD_TB_PROPERTIES, STATE_IDLE, {{QV_CONFIGURE, 0}}, STATE_IDLE},
        {CMD_TB_PROPERTIES, STATE_TRANSIT, {}, STATE_CONFIGURE},
        {CMD_TB_PROPERTIES, STATE_DESTROY, {}, STATE_DESTROY},
        {CMD_TB_UPDATE, STATE_IDLE, {{QV_UPDATE, 0}}, STATE_IDLE},
        {CMD_TB_TOOLBAR, STATE_IDLE, {{QV_SETTOOLBAR, 0}}, STATE_IDLE},
        {CMD_TB_FLOATING, STATE_IDLE, {}, STATE_IDLE}, // already floating
        {CMD_TB_FULLSCREEN, STATE_IDLE, {{QV_CHANGESTYLE, 0}}, STATE_IDLE},
        {CMD_TB_FULLSCREEN, STATE_IDLE, {}, STATE_IDLE},
        {CMD_TB_PLAY_PAUSE, STATE_IDLE, {}, STATE_IDLE},                           // pauses
        {CMD_TB_PLAY_PAUSE, STATE_IDLE, {{WM_COMMAND, CMD_TB_NEXTSLIDE}}, STATE_IDLE}, // plays
        {455, STATE_IDLE, {}, STATE_IDLE},
    };
    for (const CommandCase& c : cases) {
        globals.CurrentState = c.state;
        app->OnCommand(c.id, window);
        EXPECT_EQ(TakePosted(), c.posted) << "command " << c.id;
        EXPECT_EQ(globals.CurrentState, c.stateAfter) << "command " << c.id;
    }
    globals.CurrentState = STATE_IDLE;
}

TEST_F(AppFixture, MuteTogglesTheSoundAndStoresIt)
{
    auto fake = std::make_unique<QvTest::FakeMedia>();
    // The application takes ownership of the fake, so a reference is kept before the move to read
    // its calls afterwards.
    const QvTest::FakeMedia& media = *fake;
    Make(false, nullptr, std::move(fake));
    app->OnCommand(CMD_TB_MUTE, window);
    EXPECT_TRUE(globals.IsSoundOff());
    app->OnCommand(CMD_TB_MUTE, window);
    EXPECT_FALSE(globals.IsSoundOff());
    // Each toggle reaches the media once, as SetMute(1) and then SetMute(0).
    EXPECT_EQ(media.calls, (std::vector<std::string>{"SetMute(1)", "SetMute(0)"}));
}

TEST_F(AppFixture, ScreensaverCommandsAndThePopupBlock)
{
    Make(false);
    app->OnCommand(CMD_TB_START_SCREENSAVER, window);
    EXPECT_EQ(desktop->screensaversStarted, 1);
    // The same command toggles: the first press disables, the second enables again.
    app->OnCommand(CMD_TB_DISABLE_SCREENSAVER, window);
    EXPECT_FALSE(desktop->screenSaverEnabled);
    EXPECT_EQ(desktop->switchedBy, 4u) << "by the inhibit methods of the settings (default 4)";
    app->OnCommand(CMD_TB_DISABLE_SCREENSAVER, window);
    EXPECT_TRUE(desktop->screenSaverEnabled);
    EXPECT_FALSE(app->ArePopupsBlocked());
    app->OnCommand(CMD_TB_DISABLE_POPUP, window);
    EXPECT_TRUE(app->ArePopupsBlocked());
}

TEST_F(AppFixture, HideAndShowTheWindow)
{
    Make(false);
    desktop->rect = RECT{10, 20, 310, 220};
    // Hide places the window once, at this remembered rectangle, and then clears it, so its right
    // edge reads 0 afterwards.
    app->RememberedWindowRect() = RECT{50, 60, 650, 460};
    app->OnCommand(CMD_TB_HIDE, window);
    EXPECT_TRUE(desktop->hidden);
    // The window goes back to where it was before a popup moved it.
    ASSERT_EQ(desktop->placed.size(), 1u);
    EXPECT_EQ(desktop->placed[0].left, 50);
    EXPECT_EQ(app->RememberedWindowRect().right, 0);

    globals.PoppedUp = true;
    app->OnCommand(CMD_TB_SHOW, window);
    EXPECT_FALSE(desktop->hidden);
    EXPECT_FALSE(globals.PoppedUp);
    // Showing clears PoppedUp and starts the repaint thread.
    EXPECT_TRUE(app->IsRepaintThreadRunning());
    app->StopTimer();
}

// ---- popups ----------------------------------------------------------------------------------------

struct PopupCase {
    const char* name;
    int left, top, right, bottom;
    RECT expected;
};

// left, top, right and bottom are percentages of the work area, clamped to it. In the corner case,
// left is 0 + 75% of 1000 = 750 and top is 40 + 75% of 500 = 415. A right edge left of the left
// one is raised to it, so 400 becomes 600 and the width is zero. A bottom of 40 + 130% of 500 =
// 690 is clamped to 540.
TEST(PopupRectangle, StaysInsideTheWorkAreaWithoutNegativeSize)
{
    const RECT work{0, 40, 1000, 540}; // 1000 x 500 below a panel
    const PopupCase cases[] = {
        {"quarter in the corner", 75, 75, 100, 100, {750, 415, 1000, 540}},
        {"whole", 0, 0, 100, 100, {0, 40, 1000, 540}},
        {"right left of left", 60, 10, 40, 50, {600, 90, 600, 290}},
        {"negative origin", -20, -10, 30, 20, {0, 40, 300, 140}},
        {"beyond the far edges", 90, 90, 150, 130, {900, 490, 1000, 540}},
    };
    for (const PopupCase& c : cases) {
        const RECT rect = PopupRectangle(work, c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(rect.left, c.expected.left) << c.name;
        EXPECT_EQ(rect.top, c.expected.top) << c.name;
        EXPECT_EQ(rect.right, c.expected.right) << c.name;
        EXPECT_EQ(rect.bottom, c.expected.bottom) << c.name;
    }
}

} // namespace
} // namespace QvLumivueTest
