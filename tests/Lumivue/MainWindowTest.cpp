/*
 * Tests the main window procedure of the player and the screensaver build: closing, states
 * recorded during a slide change, dispatch of the application's own messages, painting, presented
 * frames at several resolutions, pan gestures and scheduling priority. MainWindowFixture installs
 * scripted message boxes, headless windows, an application factory and fixed power rules in SetUp,
 * and TearDown puts every one of them back. Start tears down any earlier window and then creates a
 * fresh one for a build, role and ini, so one test can loop over many cases. Messages are sent
 * straight to the window procedure, and Drain collects what it posted without dispatching
 * anything. Derived fixtures and some tests replace the factory to inject presenters, branch
 * managers or a DPI source.
 */
#include "Lumivue/MainWindow.h"
#include "Lumivue/ProcessNotifications.h"

#include "AppFixture.h"
#include "NavigationFixture.h"

#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/update/MediaCacheManager.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/Commands.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindowTimers.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/StartUp.h"
#include "Platform/Gfx/Bitmap.h"
#include "Platform/Gfx/Drawing.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Ui/Input.h"
#include "Platform/Time/Clock.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/GlobalsTestSupport.h"
#include "support/ChildProcess.h"
#include "support/MockPlayerEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace QvLumivue {
namespace {

using QvUtils::PlayerState;
using QvUtils::STATE_DESTROY;
using QvUtils::STATE_IDLE;


// Power rules with one decision: whether the screensaver may be closed, taken from mayClose. Every
// other hook does nothing.
class FixedPowerRules final : public IPowerRules {
public:
    // Starts as true, so close checks pass unless a case turns the flag off.
    bool mayClose = true;
    bool MayScreenSaverBeClosed() override { return mayClose; }
    void CheckPowerStatus(HWND) override {}
    void EventMonitorPowerOn(HWND) override {}
    void EventMonitorPowerOff(HWND, int) override {}
    void ApplyPowerToMonitor() override {}
};

// One main window of either build over a fake window, with an application
// object whose desktop is quiet and which has no renderer. Messages are
// sent straight to the window procedure; what it posts stays in the queue
// for the test to look at.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Message boxes and headless windows are installed before any window exists. The factory
        // builds each application the window creates, as Start's assertion on MainWindow().app
        // relies on.
        QvPlatform::SetMessageBoxProvider(&m_boxes);
        QvPlatform::UseHeadlessWindows();
        SetAppFactory([this](bool screenSaverBuild) -> std::unique_ptr<LumivueApp> {
            LumivueAppServices services;
            services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
            // m_media points into media that the application owns, so it is valid only while that
            // application lives.
            if (m_withFakeMedia) {
                auto media = std::make_unique<QvTest::FakeMedia>();
                m_media = media.get();
                services.media = std::move(media);
            }
            // The build flag picks the application class. Both classes share g_Globals, which the
            // tests set directly.
            if (screenSaverBuild) return std::make_unique<LumivueAppScreensaver>(g_Globals, std::move(services));
            return std::make_unique<LumivueAppPlayer>(g_Globals, std::move(services));
        });
        // Only the power rules are supplied. The services in place before are kept for TearDown.
        m_previousServices = SetServices(PlayerServices{nullptr, nullptr, nullptr, nullptr, &m_power});
    }

    void TearDown() override
    {
        // Undoes Start first; the window is destroyed and released before Drain, so whatever
        // destruction posts is thrown away before the class is unregistered. Then it restores the
        // factories, services and box provider and resets the globals the tests change.
        if (IsWindow(m_window)) DestroyWindow(m_window);
        ReleaseMainWindow();
        Drain();
        UnregisterClassW(ClassName().c_str(), nullptr);
        SetAppFactory({});
        SetServices(m_previousServices);
        QvPlatform::SetWindowFactory({});
        QvPlatform::SetMessageBoxProvider(nullptr);
        g_Globals.CurrentState = STATE_IDLE;
        g_Globals.QuitOnWM_CLOSE = false;
        Process().mainWindow = nullptr;
    }

    // Creates the main window of the build in the role with the ini.
    void Start(bool screenSaverBuild, RunRole role = RUNROLE_PLAYER, const std::string& ini = "")
    {
        // Cases share one fixture, so the previous case's window, application and queued messages
        // go first.
        if (IsWindow(m_window)) DestroyWindow(m_window);
        ReleaseMainWindow();
        Drain();
        // ClassName still reflects the previous build here, so this unregisters the old class.
        // Registration at 185 can then succeed, possibly under the other build's class name.
        UnregisterClassW(ClassName().c_str(), nullptr);
        g_Globals.CurrentState = STATE_IDLE;

        // The case's ini is written before the cache manager, the managers and the window are set
        // up.
        QvTest::WriteFile(m_installation.IniFile(), ini);
        QvCommon::InstallMediaCacheManager();
        g_Globals.CreateManagers();
        // Build and role are set before registration, because ClassName and the created
        // application depend on them.
        Process().screenSaverBuild = screenSaverBuild;
        Process().role = role;
        ASSERT_TRUE(RegisterMainWindowClass(nullptr, ""));
        m_window = CreateWindowExW(0, ClassName().c_str(), L"", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ASSERT_NE(MainWindow().app, nullptr);
        Drain(); // what WM_CREATE posted
    }

    std::wstring ClassName() const
    {
        // For example, Start(true) gives kScreenSaverClassName and Start(false) gives
        // kPlayerClassName.
        return QvPlatform::Utf8ToWide(Process().screenSaverBuild ? kScreenSaverClassName : kPlayerClassName);
    }

    // Takes every waiting message without dispatching it (a paint request
    // is answered by validating); the messages taken.
    static std::vector<MSG> Drain()
    {
        std::vector<MSG> taken;
        MSG message;
        // PM_REMOVE does not clear WM_PAINT while the update region stays invalid, so without
        // validating it this loop would never end.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
            taken.push_back(message);
        }
        return taken;
    }

    // The default wParam, all bits set, matches any wParam; for example, Holds(m, WM_COMMAND,
    // CMD_TB_HIDE) matches only that command.
    static bool Holds(const std::vector<MSG>& messages, UINT message, WPARAM wParam = ~WPARAM{0})
    {
        return std::any_of(messages.begin(), messages.end(), [&](const MSG& m) {
            return m.message == message && (wParam == ~WPARAM{0} || m.wParam == wParam);
        });
    }

    // Dereferences without a check, so it is usable only after Start has created the application.
    LumivueApp& App() { return *MainWindow().app; }

    // An empty slide is enough for the close logic to see a slide shown and for painting to draw a
    // frame.
    void ShowSomeSlide() { App().GetSlideHelper().SetCurrentSlide(std::make_shared<QvCommon::Slide>()); }

    QvTest::Installation m_installation;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    FixedPowerRules m_power;
    // The next application gets recording media.
    bool m_withFakeMedia = false;
    QvTest::FakeMedia* m_media = nullptr;
    PlayerServices m_previousServices{};
    HWND m_window = nullptr;
};

using MainWindowClose = MainWindowFixture;

TEST_F(MainWindowClose, ScreensaverPassesOnlyWhenPowerAllowsAndOneReasonHoldsAndWaitsForASlideChange)
{
    // Pass means the window is destroyed and WM_QUIT is posted. Eat means the window stays.
    // EatIntoDestroy means it stays but the state becomes STATE_DESTROY.
    enum class Outcome { Pass, Eat, EatIntoDestroy };
    struct Case {
        const char* what;
        bool powerAllows;
        bool quitOnClose;
        RunRole role;
        bool slide;
        bool closing;
        bool busy;
        Outcome outcome;
        const char* line;
    };
    // Power refusal eats the close even with QuitOnWM_CLOSE and closing set, so it is checked
    // first. A shown slide eats it unless QuitOnWM_CLOSE, the preview role or closing applies.
    // Closing during a slide change eats it but records the end.
    const Case cases[] = {
        {"no slide yet", true, false, RUNROLE_SCREENSAVER, false, false, false, Outcome::Pass, " pass WM_CLOSE"},
        {"power refuses", false, true, RUNROLE_SCREENSAVER, false, true, false, Outcome::Eat, " eating WM_CLOSE (1)"},
        {"a slide shows", true, false, RUNROLE_SCREENSAVER, true, false, false, Outcome::Eat, " eating WM_CLOSE (2)"},
        {"QuitOnWM_CLOSE", true, true, RUNROLE_SCREENSAVER, true, false, false, Outcome::Pass, " pass WM_CLOSE"},
        {"preview", true, false, RUNROLE_PREVIEW, true, false, false, Outcome::Pass, " pass WM_CLOSE"},
        {"closing", true, false, RUNROLE_SCREENSAVER, true, true, false, Outcome::Pass, " pass WM_CLOSE"},
        {"closing during a slide change", true, false, RUNROLE_SCREENSAVER, true, true, true, Outcome::EatIntoDestroy,
         " eating WM_CLOSE (3), but entering STATE_DESTROY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(true, c.role);
        m_power.mayClose = c.powerAllows;
        g_Globals.QuitOnWM_CLOSE = c.quitOnClose;
        if (c.slide) ShowSomeSlide();
        App().SetClosing(c.closing);
        // A running slide change is modelled by STATE_TRANSIT.
        g_Globals.CurrentState = c.busy ? QvUtils::STATE_TRANSIT : STATE_IDLE;
        QvTest::CapturingLog log;

        // WM_CLOSE answers 0 in every outcome, so only the effects below tell the cases apart.
        EXPECT_EQ(SendMessageW(m_window, WM_CLOSE, 0, 0), 0);

        EXPECT_EQ(IsWindow(m_window) == FALSE, c.outcome == Outcome::Pass);
        EXPECT_EQ(g_Globals.CurrentState == STATE_DESTROY, c.outcome == Outcome::EatIntoDestroy);
        const auto texts = log.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.line), texts.end());
        // WM_QUIT is posted exactly when the close passes.
        EXPECT_EQ(Holds(Drain(), WM_QUIT), c.outcome == Outcome::Pass);
    }
}

TEST_F(MainWindowClose, PlayerAsksBeforeQuittingHidesWhenItMayNotExitAndPassesInOtherRoles)
{
    struct Case {
        const char* what;
        RunRole role;
        const char* ini;
        int reply; // 0: no question expected
        bool destroyed;
        bool hides;
    };
    // The ini alone switches the cases. The PlayOptions value skips the question, PlayerMayExit=0
    // hides the window instead of closing it, and the configure role closes regardless of
    // PlayerMayExit.
    const Case cases[] = {
        {"yes", RUNROLE_PLAYER, "", IDYES, true, false},
        {"no", RUNROLE_PLAYER, "", IDNO, false, false},
        {"no question asked", RUNROLE_PLAYER, "[Player]\nPlayOptions=0x200\n", 0, true, false},
        {"may not exit", RUNROLE_PLAYER, "[Player]\nPlayerMayExit=0\n", 0, false, true},
        {"configure role", RUNROLE_CONFIGURE, "[Player]\nPlayerMayExit=0\n", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(false, c.role, c.ini);
        // The box provider keeps its questions across cases, so only growth from this close is
        // counted.
        const std::size_t asked = m_boxes.Questions().size();
        // A reply is queued only when a question is expected. An unexpected question shows up in
        // the count check.
        if (c.reply) m_boxes.QueueReply(c.reply);

        SendMessageW(m_window, WM_CLOSE, 0, 0);

        const auto questions = m_boxes.Questions();
        ASSERT_EQ(questions.size(), asked + (c.reply ? 1 : 0));
        if (c.reply) {
            EXPECT_EQ(questions.back().text, "Do you want to quit the\nQuorvanta Slide Player?");
        }
        EXPECT_FALSE(MainWindow().modalBox);
        EXPECT_EQ(IsWindow(m_window) == FALSE, c.destroyed);
        // STATE_DESTROY is required only of the player role. The configure role is checked for
        // destruction alone.
        if (c.destroyed && c.role == RUNROLE_PLAYER) {
            EXPECT_EQ(g_Globals.CurrentState, STATE_DESTROY);
        }
        EXPECT_EQ(Holds(Drain(), WM_COMMAND, CMD_TB_HIDE), c.hides);
    }
}

using MainWindowDeferredState = MainWindowFixture;

TEST_F(MainWindowDeferredState, SizeDuringASlideChangeIsRecordedWithoutLosingAStrongerRequest)
{
    struct Case {
        PlayerState before;
        PlayerState after;
    };
    // During a transit, wait or break, a size is recorded as STATE_SIZE to be handled later. Init,
    // update, configure and destroy are left as they are, so none of them is lost. Idle stays
    // idle.
    const Case cases[] = {
        {STATE_IDLE, STATE_IDLE},
        {QvUtils::STATE_TRANSIT, QvUtils::STATE_SIZE},
        {QvUtils::STATE_WAIT, QvUtils::STATE_SIZE},
        {QvUtils::STATE_BREAK, QvUtils::STATE_SIZE},
        {QvUtils::STATE_INIT, QvUtils::STATE_INIT},
        {QvUtils::STATE_UPDATE, QvUtils::STATE_UPDATE},
        {QvUtils::STATE_CONFIGURE, QvUtils::STATE_CONFIGURE},
        {STATE_DESTROY, STATE_DESTROY},
    };
    // The cases reuse one window per build and set the state directly before each size.
    for (bool screensaver : {false, true}) {
        Start(screensaver, screensaver ? RUNROLE_SCREENSAVER : RUNROLE_PLAYER);
        for (const Case& c : cases) {
            g_Globals.CurrentState = c.before;
            SendMessageW(m_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM_OF(640, 480));
            EXPECT_EQ(g_Globals.CurrentState, c.after)
                << QvUtils::PlayerStateName(c.before) << (screensaver ? " screensaver" : " player");
        }
    }
}

// A new window size moves the media windows over their objects' new places.
TEST_F(MainWindowDeferredState, ANewSizeMovesTheMediaWindows)
{
    m_withFakeMedia = true;
    Start(false, RUNROLE_PLAYER);
    ASSERT_NE(m_media, nullptr);
    // Calls made while starting are dropped, so only the size's calls are compared.
    m_media->calls.clear();
    // The window is resized to the size the message then reports.
    MoveWindow(m_window, 0, 0, 640, 480, FALSE);
    SendMessageW(m_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM_OF(640, 480));
    // Exactly one repositioning per size, and no other media call.
    EXPECT_EQ(m_media->calls, std::vector<std::string>{"UpdatePositions"});
}

TEST_F(MainWindowDeferredState, ScreensaverDestroyDuringASlideChangeEndsTheProgramWhenTheChangeReturns)
{
    Start(true, RUNROLE_SCREENSAVER);
    g_Globals.CurrentState = QvUtils::STATE_TRANSIT;

    // The screensaver's own close: WM_DESTROY posted to itself.
    SendMessageW(m_window, WM_DESTROY, 0, 0);
    EXPECT_EQ(g_Globals.CurrentState, STATE_DESTROY);
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_NE(MainWindow().app, nullptr); // the slide change still uses it
    EXPECT_FALSE(Holds(Drain(), WM_QUIT));

    // The slide change returns, goes idle and replays the recorded end.
    g_Globals.CurrentState = STATE_IDLE;
    // With the state idle again, the recorded end destroys the window, frees the application and
    // posts WM_QUIT.
    SendMessageW(m_window, QvUtils::QV_DESTROY, 0, 0);
    EXPECT_FALSE(IsWindow(m_window));
    EXPECT_EQ(MainWindow().app, nullptr);
    EXPECT_TRUE(Holds(Drain(), WM_QUIT));
}

TEST_F(MainWindowDeferredState, ScreensaverWindowDestroyedDuringASlideChangeStillEndsTheProgram)
{
    Start(true, RUNROLE_SCREENSAVER);
    g_Globals.CurrentState = QvUtils::STATE_TRANSIT;

    // Destroying the window directly while a slide change runs keeps the application alive. The
    // process forgets the window and WM_QUIT is posted anyway.
    DestroyWindow(m_window);
    EXPECT_NE(MainWindow().app, nullptr); // kept until the slide change has returned
    EXPECT_EQ(Process().mainWindow, nullptr);
    EXPECT_TRUE(Holds(Drain(), WM_QUIT));

    // The release after the change frees the application that destruction kept.
    ReleaseMainWindow();
    EXPECT_EQ(MainWindow().app, nullptr);
}

TEST_F(MainWindowDeferredState, ScreensaverDestroyWhileIdleIsOnlyLogged)
{
    Start(true, RUNROLE_SCREENSAVER);
    QvTest::CapturingLog log;
    // Start leaves the state idle, so QV_DESTROY only logs its name and the window stays.
    SendMessageW(m_window, QvUtils::QV_DESTROY, 0, 0);
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"QV_DESTROY"});
}

TEST_F(MainWindowDeferredState, ConfigureWithAnUnsetToolbarSettingUsesItsDefaultAndRestoresTheState)
{
    // No PlayOptions: the toolbar setting has no value.
    Start(false, RUNROLE_PLAYER, "[General]\nAdPropTabs=Channel\n");
    // Both states are checked without restarting. Each one must survive the configure round
    // unchanged.
    for (PlayerState kept : {STATE_IDLE, QvUtils::STATE_TRANSIT}) {
        g_Globals.CurrentState = kept;
        const std::size_t asked = m_boxes.Questions().size();
        // The toolbar setting has no value, so this checks that reading its default does not
        // throw.
        EXPECT_NO_THROW(SendMessageW(m_window, QvUtils::QV_CONFIGURE, 0, 0));
        // The property sheet runs and, without GTK here, shows nothing and asks nothing.
        EXPECT_EQ(m_boxes.Questions().size(), asked);
        EXPECT_EQ(g_Globals.CurrentState, kept);
        EXPECT_TRUE(Drain().empty()); // nothing confirmed, nothing changed
    }
}

TEST_F(MainWindowDeferredState, ReconfigurePostsTheChannelReadWhenTheChannelChanged)
{
    Start(false, RUNROLE_PLAYER, "[Screen Saver]\nChannel=/srv/a.chn\n");
    // The ini now names another channel, as if it had been edited after start.
    QvTest::WriteFile(m_installation.IniFile(), "[Screen Saver]\nChannel=/srv/b.chn\n");
    SendMessageW(m_window, QvUtils::QV_RECONFIGURE, 0, 0);
    // A changed channel posts QV_INITCHANNEL with wParam 2.
    EXPECT_TRUE(Holds(Drain(), QvUtils::QV_INITCHANNEL, 2));

    // A second reconfigure finds the same channel and posts nothing.
    SendMessageW(m_window, QvUtils::QV_RECONFIGURE, 0, 0);
    EXPECT_FALSE(Holds(Drain(), QvUtils::QV_INITCHANNEL));
}

TEST_F(MainWindowDeferredState, ToolbarChangeDuringASlideChangeAsksForTheChannelAgainUnlessEnding)
{
    Start(false, RUNROLE_PLAYER);
    // A toolbar change during a transit or wait asks for the channel again through STATE_INIT. An
    // ending in progress stays STATE_DESTROY.
    for (auto [before, after] : {std::pair{QvUtils::STATE_TRANSIT, QvUtils::STATE_INIT},
                                 std::pair{QvUtils::STATE_WAIT, QvUtils::STATE_INIT},
                                 std::pair{STATE_DESTROY, STATE_DESTROY}}) {
        g_Globals.CurrentState = before;
        SendMessageW(m_window, QvUtils::QV_SETTOOLBAR, 0, 0);
        EXPECT_EQ(g_Globals.CurrentState, after) << QvUtils::PlayerStateName(before);
    }
}

using MainWindowDispatch = MainWindowFixture;

// Counts the post branches the window hands back for completion.
class CompletionCountingBranches final : public QvLib::IBranchManager {
public:
    // The counter is owned by the test. Only CompletePostBranches touches it; the other hooks do
    // nothing.
    explicit CompletionCountingBranches(int& completed) : m_completed(completed) {}
    void BranchByChannelId(HWND, bool, QvCommon::ObjectBase&, const ChannelModel*) override {}
    void HandlePostBranch(HWND, std::shared_ptr<QvCommon::ObjectBase>) override {}
    void Branch(HWND, bool, const CStringW&, int, bool) override {}
    void HandleHiddenBranches(QvCommon::Slide&) override {}
    void CompletePostBranches() override { ++m_completed; }

private:
    int& m_completed;
};

TEST_F(MainWindowDispatch, ASentPostBranchIsCompletedByTheWindow)
{
    int completed = 0;
    // Replaces the SetUp factory before Start, so the player gets this branch manager.
    SetAppFactory([&completed](bool) -> std::unique_ptr<LumivueApp> {
        LumivueAppServices services;
        services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
        services.branches = std::make_unique<CompletionCountingBranches>(completed);
        return std::make_unique<LumivueAppPlayer>(g_Globals, std::move(services));
    });
    Start(false, RUNROLE_PLAYER);
    // One QV_POST_BRANCH_RAN must complete the branches exactly once.
    SendMessageW(m_window, QvCommon::QV_POST_BRANCH_RAN, 0, 0);
    EXPECT_EQ(completed, 1);
}

TEST_F(MainWindowDispatch, WithoutAnEngineAChannelDownloadReadsTheChannelAgain)
{
    Start(false, RUNROLE_PLAYER);
    // No engine is set in Process(), so both a channel init (wParam 2) and an update (wParam 1)
    // post a fresh QV_READSLIDES.
    SendMessageW(m_window, QvUtils::QV_INITCHANNEL, 2, 0);
    EXPECT_TRUE(Holds(Drain(), QvUtils::QV_READSLIDES));
    SendMessageW(m_window, QvUtils::QV_UPDATE, 1, 0);
    EXPECT_TRUE(Holds(Drain(), QvUtils::QV_READSLIDES));

    // While a slide change or a menu holds the player, the read waits for
    // the main tick.
    g_Globals.CurrentState = QvUtils::STATE_WAIT;
    SendMessageW(m_window, QvUtils::QV_READSLIDES, 0, 0);
    // A deferred read leaves both flags set, for the main tick to act on.
    EXPECT_TRUE(App().IsMarkedForReRead());
    EXPECT_TRUE(App().IsUpdateToFinalise());
    // Else it happens at once.
    g_Globals.CurrentState = STATE_IDLE;
    SendMessageW(m_window, QvUtils::QV_READSLIDES, 0, 0);
    // An immediate read clears both flags.
    EXPECT_FALSE(App().IsMarkedForReRead());
    EXPECT_FALSE(App().IsUpdateToFinalise());
}

TEST_F(MainWindowDispatch, AnotherStartOfTheRoleBringsAHiddenOrMinimisedWindowBack)
{
    for (const bool screenSaverBuild : {false, true}) {
        // Each build is tried both hidden and minimised, with a fresh window every time.
        for (const int away : {SW_HIDE, SW_MINIMIZE}) {
            Start(screenSaverBuild, screenSaverBuild ? RUNROLE_SCREENSAVER : RUNROLE_PLAYER);
            ShowWindow(m_window, away);
            // Checks that the window really is away before QV_ACTIVATE is sent.
            ASSERT_TRUE(!IsWindowVisible(m_window) || IsIconic(m_window));
            SendMessageW(m_window, QV_ACTIVATE, 0, 0);
            EXPECT_TRUE(IsWindowVisible(m_window)) << screenSaverBuild << away;
            EXPECT_FALSE(IsIconic(m_window)) << screenSaverBuild << away;
        }
    }
}

TEST_F(MainWindowDispatch, ScreensaverButtonsAndTrayCallbacksPostTheirRequests)
{
    Start(true, RUNROLE_SCREENSAVER);
    // In the screensaver, a right or middle click posts QV_CLOSE.
    for (UINT button : {WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
        SendMessageW(m_window, button, 0, 0);
        EXPECT_TRUE(Holds(Drain(), QvUtils::QV_CLOSE)) << button;
    }
    // QV_CLOSE marks the application as closing and posts WM_DESTROY.
    SendMessageW(m_window, QvUtils::QV_CLOSE, 0, 0);
    EXPECT_TRUE(App().IsClosing());
    EXPECT_TRUE(Holds(Drain(), WM_DESTROY));

    Start(false, RUNROLE_PLAYER);
    // The tray callback carries the mouse message in lParam. A left click asks for the window to
    // be shown.
    SendMessageW(m_window, QvUtils::QV_NOTIFYICON, 0, WM_LBUTTONDOWN);
    EXPECT_TRUE(Holds(Drain(), WM_COMMAND, CMD_TB_SHOW));
}

TEST_F(MainWindowDispatch, TheScreensaverThatMayReturnAtOnceEndsRightAfterItsStart)
{
    // With this InhibitScreensaver value, creation itself posts WM_DESTROY.
    Start(true, RUNROLE_SCREENSAVER, "[General]\nInhibitScreensaver=0x20\n");
    // Start() drained what WM_CREATE posted; create once more to see it.
    DestroyWindow(m_window);
    ReleaseMainWindow();
    Drain();
    // The class registered by Start is still registered, so the same name creates again.
    m_window = CreateWindowExW(0, ClassName().c_str(), L"", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Holds(Drain(), WM_DESTROY));
}

// The window's pixels as the display shows them: each presented frame's
// dirty rectangle is copied in, the rest keeps what was shown before.
class ScreenPresenter final : public QvCommon::IFramePresenter {
public:
    // The screen starts at the client size handed in, and later frames are copied into it.
    explicit ScreenPresenter(SIZE size) : screen(size.cx, size.cy) {}

    SIZE GetClientSize() const override { return {screen.width, screen.height}; }
    float GetDpi() const override { return 96.0f; }
    // A null dirty rectangle means the whole screen. For example, dirty {10, 20, 30, 40} reads a
    // 20x20 block, and pixel (x, y) of it lands at screen (10 + x, 20 + y).
    HRESULT Present(const QvGfx::DeviceBitmap& frame, const RECT* dirty) override
    {
        const RECT whole{0, 0, screen.width, screen.height};
        const RECT& area = dirty ? *dirty : whole;
        const QvGfx::RectU pixels{static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
                                  static_cast<std::uint32_t>(area.right), static_cast<std::uint32_t>(area.bottom)};
        const QvGfx::Bitmap part = frame.ReadPixels(&pixels);
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < part.width; ++x) screen.At(area.left + x, area.top + y) = part.At(x, y);
        return S_OK;
    }
    // Does nothing: frames come only from paints that the test causes.
    void InvalidateAll() override {}

    QvGfx::Bitmap screen;
};

// The player window with a renderer that presents into a screen of pixels,
// on virtual time, painting as the message loop does.
class MainWindowPaint : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // Base setup runs first; then the factory is replaced with one that also builds a
        // presenter.
        MainWindowFixture::SetUp();
        SetAppFactory([this](bool) -> std::unique_ptr<LumivueApp> {
            LumivueAppServices services;
            services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
            // The presenter is sized to the client rectangle when the renderer asks for it, and
            // kept so Shown can read its screen.
            services.makePresenter = [this](HWND window, float) {
                RECT client{};
                GetClientRect(window, &client);
                m_presenter = std::make_shared<ScreenPresenter>(SIZE{client.right, client.bottom});
                return m_presenter;
            };
            return std::make_unique<LumivueAppPlayer>(g_Globals, std::move(services));
        });
    }

    // The player window of the channel text, nothing read yet.
    void Open(const std::string& channel)
    {
        const auto path = m_installation.Home() / "paint.chn";
        // Writes the channel file under the installation's home and points the ini's Channel entry
        // at it.
        QvTest::WriteFile(path, "CHNL 1002\r\n" + channel);
        Start(false, RUNROLE_PLAYER, "[Screen Saver]\nChannel=" + path.string() + "\n");
        // Frames come from paints here; the repaint thread would also move the clock.
        App().StopTimer();
    }

    // Plays the channel text in the player window, its first slide shown.
    void Play(const std::string& channel)
    {
        Open(channel);
        // Read, one main tick to show the first slide, then a pump so it is painted.
        App().doReadSlides();
        HandlePlayerWM_TIMER(m_window, kMainTimer, App());
        Pump();
    }

    // Dispatches what waits, paints and posted messages alike; the timers
    // are left to the slide changes the test makes.
    void Pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message != WM_TIMER) DispatchMessageW(&message);
    }

    // The screen's pixel at the fraction of its size.
    std::uint32_t Shown(double x, double y) const
    {
        const QvGfx::Bitmap& screen = m_presenter->screen;
        // Scaling by size minus one keeps 1.0 on the last pixel; for a width of 800, 0.5 gives
        // column 399.
        return screen.At(static_cast<int>(x * (screen.width - 1)), static_cast<int>(y * (screen.height - 1)));
    }

    QvPlatform::ManualClock m_clock;
    // Declared after m_clock, so the clock exists before it is installed and is uninstalled before
    // it is destroyed.
    QvPlatform::ScopedClock m_scopedClock{m_clock};
    std::shared_ptr<ScreenPresenter> m_presenter;
};

TEST_F(MainWindowPaint, AfterASlideChangeTheWholeNewSlideIsShown)
{
    // The text objects are static: a repaint that copies the last slide's
    // static layer shows its background and text, not the new slide's.
    const std::uint32_t first = QvGfx::PremultipliedPixel(200, 0, 0, 255);
    const std::uint32_t second = QvGfx::PremultipliedPixel(0, 0, 200, 255);
    // The empty string runs the slide change without a transition; the other runs a 600 ms wipe.
    for (const std::string transition : {"", "TRANSITION \"Wipe\" DURATION 600 DIRECTION \"In\""}) {
        SCOPED_TRACE(transition);
        Play("SLIDE \"a\" COLOR 200 0 0 TYPE 0 SECONDS 1 END\r\n"
             "SLIDE \"b\" COLOR 0 0 200 TYPE 0 SECONDS 100 " + transition + " END\r\n");
        ASSERT_EQ(Shown(0.5, 0.5), first);

        // The first slide's one second has passed, so this tick starts the change to "b".
        m_clock.Advance(std::chrono::seconds(1));
        HandlePlayerWM_TIMER(m_window, kMainTimer, App());
        ASSERT_NE(App().GetWipeManager(), nullptr);
        // The wipe manager exists either way but runs only when a transition was given.
        EXPECT_EQ(App().GetWipeManager()->IsRunning(), !transition.empty());
        Pump();
        m_clock.Advance(std::chrono::milliseconds(700)); // past the transition's end
        // A full invalidation repaints every pixel, so stale parts of the first slide would show.
        InvalidateRect(m_window, nullptr, FALSE);
        Pump();
        ASSERT_EQ(App().GetSlideHelper().GetCurrentSlide()->GetName(), L"b");
        for (const auto& [x, y] : {std::pair{0.1, 0.1}, std::pair{0.5, 0.5}, std::pair{0.9, 0.5}})
            EXPECT_EQ(Shown(x, y), second) << x << ", " << y;
    }
}

// The first read at start and the read after an update show the channel's
// first slide at once: no tick of the main timer comes here.
TEST_F(MainWindowPaint, AChannelIsShownAsSoonAsItIsRead)
{
    const std::uint32_t red = QvGfx::PremultipliedPixel(200, 0, 0, 255);
    // Both read messages are tried, each on a new window with nothing read yet.
    for (const UINT read : {QvUtils::QV_FIRSTTIME_READING_SLIDES, QvUtils::QV_READSLIDES}) {
        Open("SLIDE \"a\" COLOR 200 0 0 TYPE 0 SECONDS 100 END\r\n");
        SendMessageW(m_window, read, 0, 0);
        Pump();
        ASSERT_NE(App().GetSlideHelper().GetCurrentSlide(), nullptr) << read;
        EXPECT_EQ(App().GetSlideHelper().GetCurrentSlide()->GetName(), L"a") << read;
        EXPECT_EQ(Shown(0.5, 0.5), red) << read;
        // A read handled at once leaves no re-read pending.
        EXPECT_FALSE(App().IsMarkedForReRead()) << read;
    }
}

TEST_F(MainWindowPaint, ATransitionDrawsTheNewSlideWhereItWillStay)
{
    // The slide area starts below the toolbar band; the pictures of both
    // slides are of the whole window, the slide already in its place.
    Play("SLIDE \"a\" COLOR 200 0 0 TYPE 0 SECONDS 1 END\r\n"
         "SLIDE \"b\" COLOR 0 0 200 TYPE 0 SECONDS 100 TRANSITION \"Wipe\" DURATION 600 DIRECTION \"In\" END\r\n");
    float left = 0;
    float top = 0;
    // The slide origin's top is the toolbar band's height, which must be greater than zero here.
    App().GetWindowInfo().GetSlideOrigin(&left, &top);
    ASSERT_GT(top, 0.0f);
    const int x = m_presenter->screen.width / 10;
    // Two pixels below the band near the left edge: inside the slide area, where the wipe passes
    // first.
    const int y = static_cast<int>(top) + 2;
    ASSERT_EQ(m_presenter->screen.At(x, y), QvGfx::PremultipliedPixel(200, 0, 0, 255));

    m_clock.Advance(std::chrono::seconds(1));
    HandlePlayerWM_TIMER(m_window, kMainTimer, App());
    ASSERT_TRUE(App().GetWipeManager()->IsRunning());
    m_clock.Advance(std::chrono::milliseconds(300)); // half way: the wipe has passed the left edge
    InvalidateRect(m_window, nullptr, FALSE);
    Pump();
    ASSERT_TRUE(App().GetWipeManager()->IsRunning());
    // Half way through, this point already shows the new slide's blue. This holds only if the new
    // slide is drawn at its final origin.
    EXPECT_EQ(m_presenter->screen.At(x, y), QvGfx::PremultipliedPixel(0, 0, 200, 255));
}

// Frames of a window that is not on a display: what was presented, where.
class RecordingPresenter final : public QvCommon::IFramePresenter {
public:
    RecordingPresenter(HWND window, float dpi) : m_window(window), m_dpi(dpi) {}
    SIZE GetClientSize() const override
    {
        RECT client{};
        GetClientRect(m_window, &client);
        return {client.right, client.bottom};
    }
    float GetDpi() const override { return m_dpi; }
    HRESULT Present(const QvGfx::DeviceBitmap&, const RECT* dirty) override
    {
        // Records only where each frame went; a whole frame is stored as four -1 values.
        presented.push_back(dirty ? *dirty : RECT{-1, -1, -1, -1});
        return S_OK;
    }
    // Invalidates the window, so a paint follows.
    void InvalidateAll() override { InvalidateRect(m_window, nullptr, FALSE); }

    std::vector<RECT> presented; // {-1, -1, -1, -1}: the whole frame

private:
    HWND m_window;
    float m_dpi;
};

class ScreenDpi final : public QvCommon::IScreenDpiSource {
public:
    explicit ScreenDpi(double dpi) : m_dpi(dpi) {}
    // Returns the fixed value, independent of any real display.
    double GetScreenDpi() override { return m_dpi; }

private:
    double m_dpi;
};

using MainWindowFrames = MainWindowFixture;

TEST_F(MainWindowFrames, TheDamagedRectangleReachesTheWindowInTheSamePixelsAtAnyResolution)
{
    // The same damage is checked at 1x, 1.5x and 2x scaling.
    for (const double dpi : {96.0, 144.0, 192.0}) {
        SCOPED_TRACE(dpi);
        ScreenDpi screen(dpi);
        std::shared_ptr<RecordingPresenter> presenter;
        SetAppFactory([&](bool) -> std::unique_ptr<LumivueApp> {
            LumivueAppServices services;
            services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
            // Points at a local that lives through this iteration; the window using it is
            // destroyed at its end.
            services.dpiSource = &screen;
            services.makePresenter = [&](HWND window, float frameDpi) {
                presenter = std::make_shared<RecordingPresenter>(window, frameDpi);
                return presenter;
            };
            return std::make_unique<LumivueAppPlayer>(g_Globals, std::move(services));
        });
        Start(false);
        ASSERT_TRUE(presenter);
        ShowSomeSlide();
        // The first paint presents the whole frame, so only the second one is checked against the
        // damage.
        SendMessageW(m_window, WM_PAINT, 0, 0); // the first frame is whole

        // An odd 301x301 rectangle would show any rounding or growth that scaling added.
        const RECT damaged{300, 150, 601, 451};
        InvalidateRect(m_window, &damaged, FALSE);
        SendMessageW(m_window, WM_PAINT, 0, 0);

        // Exactly two presents: the whole first frame and the damaged one.
        ASSERT_EQ(presenter->presented.size(), 2u);
        const RECT shown = presenter->presented.back();
        EXPECT_EQ(shown.left, damaged.left);
        EXPECT_EQ(shown.top, damaged.top);
        EXPECT_EQ(shown.right, damaged.right);
        EXPECT_EQ(shown.bottom, damaged.bottom);
        DestroyWindow(m_window);
        ReleaseMainWindow();
    }
}

using MainWindowGesture = MainWindowFixture;

TEST_F(MainWindowGesture, APanStepsOnceWhenItMovedMoreThanAHundredPixelsSideways)
{
    using QvPlatform::PanPhase;
    constexpr PanPhase Begin = PanPhase::Begin, Move = PanPhase::Update, End = PanPhase::End;
    struct Pan {
        PanPhase phase;
        int x; // screen coordinates
        int y;
    };
    struct Case {
        const char* what;
        std::vector<Pan> pans; // the first begins the gesture
        std::vector<std::string> steps;
    };
    // A step needs strictly more than 100 pixels sideways from the gesture's begin point.
    // Rightward gives Prev and leftward gives Next, and only one step is taken until a new Begin.
    // An End counts too: a begin at -50 and an end at 60 differ by 110 and step Prev.
    const Case cases[] = {
        {"exactly 100 to the right", {{Begin, 500, 300}, {Move, 600, 300}, {End, 600, 300}}, {}},
        {"101 to the right", {{Begin, 500, 300}, {Move, 601, 300}}, {"WM_GESTURE: Prev diff 101"}},
        {"exactly 100 to the left", {{Begin, 500, 300}, {Move, 400, 300}}, {}},
        {"101 to the left", {{Begin, 500, 300}, {Move, 399, 300}}, {"WM_GESTURE: Next diff 101"}},
        {"up and down do not count", {{Begin, 500, 300}, {Move, 500, 900}, {Move, 550, -200}}, {}},
        {"one step per gesture", {{Begin, 500, 300}, {Move, 700, 300}, {Move, 950, 300}, {Move, 100, 300}},
         {"WM_GESTURE: Prev diff 200"}},
        {"each gesture steps", {{Begin, 500, 300}, {Move, 300, 300}, {Begin, 300, 300}, {Move, 150, 300}},
         {"WM_GESTURE: Next diff 200", "WM_GESTURE: Next diff 150"}},
        {"the end of a gesture steps too", {{Begin, -50, 0}, {End, 60, 0}}, {"WM_GESTURE: Prev diff 110"}},
    };
    for (bool screensaver : {false, true}) {
        Start(screensaver, screensaver ? RUNROLE_SCREENSAVER : RUNROLE_PLAYER);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (screensaver ? " (screensaver)" : " (player)"));
            QvTest::CapturingLog log;
            for (const Pan& pan : c.pans) {
                // Builds a pan with no extra arguments and sends it as the message the platform
                // would deliver.
                const GESTUREINFO gesture = QvPlatform::TranslatePan(m_window, pan.phase, pan.x, pan.y, 0, 0, POINT{});
                const QvPlatform::InputMessage message = QvPlatform::GestureMessage(gesture);
                SendMessageW(m_window, message.message, message.wParam, message.lParam);
            }
            std::vector<std::string> steps, pans;
            for (const std::string& text : log.Texts()) {
                // Step lines carry "diff". Raw pan lines begin with the PAN prefix, one for each
                // pan sent.
                if (text.find("diff") != std::string::npos) steps.push_back(text);
                if (text.rfind("WM_GESTURE: PAN Flags", 0) == 0) pans.push_back(text);
            }
            EXPECT_EQ(steps, c.steps);
            ASSERT_EQ(pans.size(), c.pans.size());
            // The first raw line logs the begin point's coordinates unchanged.
            EXPECT_EQ(pans.front(), "WM_GESTURE: PAN Flags 1; X: " + std::to_string(c.pans.front().x) +
                                        "; Y: " + std::to_string(c.pans.front().y));
        }
    }
}

TEST_F(MainWindowGesture, AnUnreadableGestureIsLoggedAsTheLastError)
{
    Start(false);
    QvTest::CapturingLog log;
    // Zero in lParam gives a gesture that cannot be read, so the handler logs the last error
    // instead of a pan.
    SendMessageW(m_window, WM_GESTURE, 0, 0);
    const auto texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "LastError WM_GESTURE  6"), texts.end());
}

using MainWindowPriority = MainWindowFixture;

// Each case runs in a child process, whose priority may change for good.
TEST_F(MainWindowPriority, CreationSetsTheSchedulingPriorityOnlyWithAnEngineAndLogsARefusal)
{
    struct Case {
        const char* what;
        bool screensaver;
        bool engine;
        const char* priority;
        bool privileged;
        std::optional<int> nice; // none: the nice value the test started with stays
        std::vector<std::string> lines; // in this order, among the others
    };
    // Priorities are written as numbers in the ini, and the log shows their names. Below normal
    // gives nice 10 and idle gives 19. Normal leaves nice unchanged. Without an engine nothing is
    // logged, and a refused raise logs the call and then the last error.
    const Case cases[] = {
        {"player below normal", false, true, "16384", true, 10, {"SetPriorityClass(16384 = \"BELOW_NORMAL_PRIORITY_CLASS\")"}},
        {"screensaver idle", true, true, "64", true, 19, {"SetPriorityClass(64 = \"IDLE_PRIORITY_CLASS\")"}},
        {"normal changes nothing", false, true, "32", true, std::nullopt, {}},
        {"no engine", false, false, "64", true, std::nullopt, {}},
        {"screensaver without an engine", true, false, "64", true, std::nullopt, {}},
        {"refused raise", false, true, "128", false, std::nullopt,
         {"SetPriorityClass(128 = \"HIGH_PRIORITY_CLASS\")", "LastError SetPriorityClass  5"}},
    };
    // The tests may run under nice: what stays unchanged is the value they started with.
    const int startingNice = ::getpriority(PRIO_PROCESS, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvTest::InChild([&] {
            // Failing to drop the privilege is returned as this case's failure text.
            if (!c.privileged && !QvTest::DropPriorityPrivilege()) return std::string("could not drop the privilege");
            ::testing::NiceMock<QvTest::MockPlayerEngine> engine;
            // Only engine cases set Process().engine; the mock lives only inside the child.
            if (c.engine) Process().engine = &engine;
            QvTest::CapturingLog log;
            Start(c.screensaver, c.screensaver ? RUNROLE_SCREENSAVER : RUNROLE_PLAYER,
                  std::string("[General]\nSchedulingPriority=") + c.priority + "\n");

            std::vector<std::string> priorityLines;
            // Only the priority lines are compared, in their logged order.
            for (const std::string& text : log.Texts())
                if (text.find("SetPriorityClass") != std::string::npos) priorityLines.push_back(text);
            std::string lines;
            for (const std::string& text : priorityLines) lines += " [" + text + "]";
            // Cases without a nice value expect the starting value, so an unchanged priority
            // passes even under nice.
            return QvTest::Expect(::getpriority(PRIO_PROCESS, 0) == c.nice.value_or(startingNice),
                                  "nice " + std::to_string(::getpriority(PRIO_PROCESS, 0))) +
                   QvTest::Expect(priorityLines == c.lines, "lines:" + lines);
        });
    }
}

} // namespace
} // namespace QvLumivue
