#include "Lumivue/MainWindow.h"

#include "AppFixture.h"

#include "Lib/model/PlayedSlide.h"
#include "Lumivue/Commands.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/StartUp.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QvLumivue {
namespace {

using QvUtils::PlayerState;
using QvUtils::STATE_DESTROY;
using QvUtils::STATE_IDLE;


class FixedPowerRules final : public IPowerRules {
public:
    bool mayClose = true;
    bool MayScreenSaverBeClosed() override { return mayClose; }
    void CheckPowerStatus(HWND) override {}
    void EventMonitorPowerOn(HWND) override {}
    void EventMonitorPowerOff(HWND, int) override {}
};

// One main window of either build over a fake window, with an application
// object whose desktop is quiet and which has no renderer. Messages are
// sent straight to the window procedure; what it posts stays in the queue
// for the test to look at.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvPlatform::SetMessageBoxProvider(&m_boxes);
        QvPlatform::UseHeadlessWindows();
        SetAppFactory([](bool screenSaverBuild) -> std::unique_ptr<LumivueApp> {
            LumivueAppServices services;
            services.window = std::make_unique<QvLumivueTest::RecordingDesktop>();
            if (screenSaverBuild) return std::make_unique<LumivueAppScreensaver>(g_Globals, std::move(services));
            return std::make_unique<LumivueAppPlayer>(g_Globals, std::move(services));
        });
        m_previousServices = SetServices(PlayerServices{nullptr, nullptr, nullptr, nullptr, &m_power});
    }

    void TearDown() override
    {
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
        if (IsWindow(m_window)) DestroyWindow(m_window);
        ReleaseMainWindow();
        Drain();
        UnregisterClassW(ClassName().c_str(), nullptr);
        g_Globals.CurrentState = STATE_IDLE;

        QvTest::WriteFile(m_installation.IniFile(), ini);
        g_Globals.CreateManagers();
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
        return QvPlatform::Utf8ToWide(Process().screenSaverBuild ? kScreenSaverClassName : kPlayerClassName);
    }

    // Takes every waiting message without dispatching it (a paint request
    // is answered by validating); the messages taken.
    static std::vector<MSG> Drain()
    {
        std::vector<MSG> taken;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
            taken.push_back(message);
        }
        return taken;
    }

    static bool Holds(const std::vector<MSG>& messages, UINT message, WPARAM wParam = ~WPARAM{0})
    {
        return std::any_of(messages.begin(), messages.end(), [&](const MSG& m) {
            return m.message == message && (wParam == ~WPARAM{0} || m.wParam == wParam);
        });
    }

    LumivueApp& App() { return *MainWindow().app; }

    void ShowSomeSlide() { App().GetSlideHelper().SetCurrentSlide(std::make_shared<QvCommon::Slide>()); }

    QvTest::Installation m_installation;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    FixedPowerRules m_power;
    PlayerServices m_previousServices{};
    HWND m_window = nullptr;
};

using MainWindowClose = MainWindowFixture;

TEST_F(MainWindowClose, ScreensaverPassesOnlyWhenPowerAllowsAndOneReasonHoldsAndWaitsForASlideChange)
{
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
        g_Globals.CurrentState = c.busy ? QvUtils::STATE_TRANSIT : STATE_IDLE;
        QvTest::CapturingLog log;

        EXPECT_EQ(SendMessageW(m_window, WM_CLOSE, 0, 0), 0);

        EXPECT_EQ(IsWindow(m_window) == FALSE, c.outcome == Outcome::Pass);
        EXPECT_EQ(g_Globals.CurrentState == STATE_DESTROY, c.outcome == Outcome::EatIntoDestroy);
        const auto texts = log.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.line), texts.end());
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
        const std::size_t asked = m_boxes.Questions().size();
        if (c.reply) m_boxes.QueueReply(c.reply);

        SendMessageW(m_window, WM_CLOSE, 0, 0);

        const auto questions = m_boxes.Questions();
        ASSERT_EQ(questions.size(), asked + (c.reply ? 1 : 0));
        if (c.reply) {
            EXPECT_EQ(questions.back().text, "Do you want to quit the\nQuorvanta Slide Player?");
        }
        EXPECT_FALSE(MainWindow().modalBox);
        EXPECT_EQ(IsWindow(m_window) == FALSE, c.destroyed);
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
    SendMessageW(m_window, QvUtils::QV_DESTROY, 0, 0);
    EXPECT_FALSE(IsWindow(m_window));
    EXPECT_EQ(MainWindow().app, nullptr);
    EXPECT_TRUE(Holds(Drain(), WM_QUIT));
}

TEST_F(MainWindowDeferredState, ScreensaverWindowDestroyedDuringASlideChangeStillEndsTheProgram)
{
    Start(true, RUNROLE_SCREENSAVER);
    g_Globals.CurrentState = QvUtils::STATE_TRANSIT;

    DestroyWindow(m_window);
    EXPECT_NE(MainWindow().app, nullptr); // kept until the slide change has returned
    EXPECT_EQ(Process().mainWindow, nullptr);
    EXPECT_TRUE(Holds(Drain(), WM_QUIT));

    ReleaseMainWindow();
    EXPECT_EQ(MainWindow().app, nullptr);
}

TEST_F(MainWindowDeferredState, ScreensaverDestroyWhileIdleIsOnlyLogged)
{
    Start(true, RUNROLE_SCREENSAVER);
    QvTest::CapturingLog log;
    SendMessageW(m_window, QvUtils::QV_DESTROY, 0, 0);
    EXPECT_TRUE(IsWindow(m_window));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"QV_DESTROY"});
}

TEST_F(MainWindowDeferredState, ConfigureWithAnUnsetToolbarSettingUsesItsDefaultAndRestoresTheState)
{
    // No PlayOptions: the toolbar setting has no value.
    Start(false, RUNROLE_PLAYER, "[General]\nAdPropTabs=Channel\n");
    for (PlayerState kept : {STATE_IDLE, QvUtils::STATE_TRANSIT}) {
        g_Globals.CurrentState = kept;
        const std::size_t asked = m_boxes.Questions().size();
        EXPECT_NO_THROW(SendMessageW(m_window, QvUtils::QV_CONFIGURE, 0, 0));
        EXPECT_EQ(m_boxes.Questions().size(), asked + 1); // the settings box
        EXPECT_EQ(g_Globals.CurrentState, kept);
        EXPECT_TRUE(Drain().empty()); // nothing confirmed, nothing changed
    }
}

TEST_F(MainWindowDeferredState, ReconfigurePostsTheChannelReadWhenTheChannelChanged)
{
    Start(false, RUNROLE_PLAYER, "[Screen Saver]\nChannel=/srv/a.chn\n");
    QvTest::WriteFile(m_installation.IniFile(), "[Screen Saver]\nChannel=/srv/b.chn\n");
    SendMessageW(m_window, QvUtils::QV_RECONFIGURE, 0, 0);
    EXPECT_TRUE(Holds(Drain(), QvUtils::QV_INITCHANNEL, 2));

    SendMessageW(m_window, QvUtils::QV_RECONFIGURE, 0, 0);
    EXPECT_FALSE(Holds(Drain(), QvUtils::QV_INITCHANNEL));
}

TEST_F(MainWindowDeferredState, ToolbarChangeDuringASlideChangeAsksForTheChannelAgainUnlessEnding)
{
    Start(false, RUNROLE_PLAYER);
    for (auto [before, after] : {std::pair{QvUtils::STATE_TRANSIT, QvUtils::STATE_INIT},
                                 std::pair{QvUtils::STATE_WAIT, QvUtils::STATE_INIT},
                                 std::pair{STATE_DESTROY, STATE_DESTROY}}) {
        g_Globals.CurrentState = before;
        SendMessageW(m_window, QvUtils::QV_SETTOOLBAR, 0, 0);
        EXPECT_EQ(g_Globals.CurrentState, after) << QvUtils::PlayerStateName(before);
    }
}

using MainWindowDispatch = MainWindowFixture;

TEST_F(MainWindowDispatch, WithoutAnEngineAChannelDownloadReadsTheChannelAgain)
{
    Start(false, RUNROLE_PLAYER);
    SendMessageW(m_window, QvUtils::QV_INITCHANNEL, 2, 0);
    EXPECT_TRUE(Holds(Drain(), QvUtils::QV_READSLIDES));
    SendMessageW(m_window, QvUtils::QV_UPDATE, 1, 0);
    EXPECT_TRUE(Holds(Drain(), QvUtils::QV_READSLIDES));

    SendMessageW(m_window, QvUtils::QV_READSLIDES, 0, 0);
    EXPECT_TRUE(App().IsMarkedForReRead());
    EXPECT_TRUE(App().IsUpdateToFinalise());
}

TEST_F(MainWindowDispatch, ScreensaverButtonsAndTrayCallbacksPostTheirRequests)
{
    Start(true, RUNROLE_SCREENSAVER);
    for (UINT button : {WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
        SendMessageW(m_window, button, 0, 0);
        EXPECT_TRUE(Holds(Drain(), QvUtils::QV_CLOSE)) << button;
    }
    SendMessageW(m_window, QvUtils::QV_CLOSE, 0, 0);
    EXPECT_TRUE(App().IsClosing());
    EXPECT_TRUE(Holds(Drain(), WM_DESTROY));

    Start(false, RUNROLE_PLAYER);
    SendMessageW(m_window, QvUtils::QV_NOTIFYICON, 0, WM_LBUTTONDOWN);
    EXPECT_TRUE(Holds(Drain(), WM_COMMAND, CMD_TB_SHOW));
}

TEST_F(MainWindowDispatch, TheScreensaverThatMayReturnAtOnceEndsRightAfterItsStart)
{
    Start(true, RUNROLE_SCREENSAVER, "[General]\nInhibitScreensaver=0x20\n");
    // Start() drained what WM_CREATE posted; create once more to see it.
    DestroyWindow(m_window);
    ReleaseMainWindow();
    Drain();
    m_window = CreateWindowExW(0, ClassName().c_str(), L"", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(Holds(Drain(), WM_DESTROY));
}

} // namespace
} // namespace QvLumivue
