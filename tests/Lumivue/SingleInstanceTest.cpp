// One instance per role: the main window's endpoint by role and build, and
// the start-up's hand-over to an instance that holds the role already (here
// an endpoint of the test process stands for the other process).
#include "Lumivue/SingleInstance.h"

#include "Lumivue/MainWindow.h"
#include "Lumivue/ProcessNotifications.h"
#include "Lumivue/StartUp.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/System/MessageBox.h"
#include "Utils/CapturingLog.h"
#include "Utils/GlobalsTestSupport.h"
#include "support/IpcWindows.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace QvLumivue {
namespace {

namespace fs = std::filesystem;
using QvPlatform::Ipc::Desktop;
using QvPlatform::Ipc::Endpoint;

// The endpoints of this process of the class on the desktop.
std::size_t OwnEndpoints(Desktop desktop, const char* className)
{
    std::size_t count = 0;
    for (const auto& entry : QvPlatform::Ipc::ListEndpoints(desktop))
        if (entry.className == className && entry.processId == static_cast<DWORD>(::getpid())) ++count;
    return count;
}

TEST(MainWindowEndpoint, EachRoleHasItsClassAndDesktopAndTheSingleRolesExcludeASecond)
{
    struct Case {
        const char* what;
        RunRole role;
        bool screenSaverBuild;
        bool soft;
        const char* className;
        Desktop desktop;
        bool oneInstance;
    };
    const Case cases[] = {
        {"player", RUNROLE_PLAYER, false, false, kPlayerClassName, Desktop::Default, true},
        {"screensaver run", RUNROLE_SCREENSAVER, true, false, kScreenSaverClassName, Desktop::ScreenSaver, true},
        {"soft screensaver", RUNROLE_SCREENSAVER, true, true, kScreenSaverClassName, Desktop::Default, true},
        {"screensaver build without options", RUNROLE_PLAYER, true, false, kScreenSaverClassName, Desktop::Default,
         false},
        {"preview", RUNROLE_PREVIEW, true, false, kScreenSaverClassName, Desktop::Default, false},
        {"change password", RUNROLE_CHANGE_PASSWORD, true, false, kScreenSaverClassName, Desktop::Default, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvTest::TempDir home;
        QvTest::ScopedEnv env("QV_HOME", home.path().string());
        MainWindowEndpoint first, second, third;
        ASSERT_TRUE(first.Claim(c.role, c.screenSaverBuild, c.soft));
        EXPECT_EQ(QvPlatform::Ipc::CurrentDesktop(), c.desktop);
        EXPECT_EQ(OwnEndpoints(c.desktop, c.className), 1u);
        EXPECT_EQ(second.Claim(c.role, c.screenSaverBuild, c.soft), !c.oneInstance);
        first.Release();
        EXPECT_EQ(OwnEndpoints(c.desktop, c.className), c.oneInstance ? 0u : 1u);
        EXPECT_TRUE(third.Claim(c.role, c.screenSaverBuild, c.soft)) << "the released name is free again";
    }
    QvPlatform::Ipc::SetCurrentDesktop(Desktop::Default);
}

TEST(MainWindowEndpoint, AnEndpointThatCannotBeOpenedIsLoggedAndTheStartGoesOn)
{
    // A socket path holds at most 107 bytes: a home this deep has none.
    QvTest::TempDir home;
    QvTest::ScopedEnv env("QV_HOME", (home / std::string(120, 'h')).string());
    QvTest::CapturingLog log;
    MainWindowEndpoint endpoint;
    EXPECT_TRUE(endpoint.Claim(RUNROLE_PLAYER, false, false));
    EXPECT_EQ(FindWindowA(kPlayerClassName, nullptr), nullptr);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.front().rfind("SingleInstance: no endpoint for class Lumivue (error ", 0), 0u) << texts.front();
}

TEST(MainWindowEndpoint, MessagesOfOtherProcessesWaitForTheWindow)
{
    QvTest::TempDir home;
    QvTest::ScopedEnv env("QV_HOME", home.path().string());
    MainWindowEndpoint endpoint;
    ASSERT_TRUE(endpoint.Claim(RUNROLE_PLAYER, false, false));
    // Found and posted to before the window exists, as a screensaver may.
    const HWND found = FindWindowA(kPlayerClassName, nullptr);
    ASSERT_TRUE(found);
    ASSERT_TRUE(QvPlatform::Ipc::PostToWindow(found, QvUtils::QV_RECONFIGURE, 0, 0));

    const HWND window = QvTest::CreateReceiverWindow();
    endpoint.Attach(window);
    EXPECT_EQ(QvPlatform::Ipc::EndpointHandleOf(window), found);
    const auto message = QvTest::NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->hwnd, window);
    EXPECT_EQ(message->message, QvUtils::QV_RECONFIGURE);
    endpoint.Release();
    DestroyWindow(window);
}

// A start of the program in an installation of its own, next to "the other
// instance": a window of the test with an endpoint of the class.
class SecondStart : public ::testing::Test {
protected:
    SecondStart()
    {
        m_store = m_installation.Home() / "store";
        QvTest::WriteFile(
            m_installation.IniFile(),
            "[General]\nChannel=/srv/first.chn\n[Logging]\nLOGFLAG_SHOW_HIDE=1\n[Screen Saver]\nLocalPath=" +
                m_store.string() + "\n");
        QvPlatform::SetMessageBoxProvider(&m_boxes);
    }
    ~SecondStart() override
    {
        m_running.reset();
        DestroyWindow(m_window);
        while (QvTest::WaitingMessage()) {
        }
        QvPlatform::Ipc::SetCurrentDesktop(Desktop::Default);
        QvPlatform::SetMessageBoxProvider(nullptr);
    }

    void RunningInstance(Desktop desktop, const char* className, bool oneInstance)
    {
        QvPlatform::Ipc::SetCurrentDesktop(desktop);
        m_running = Endpoint::Open(className, oneInstance);
        ASSERT_TRUE(m_running);
        m_running->Attach(m_window);
    }
    int Start(std::vector<const char*> argv) { return LumivueMain(static_cast<int>(argv.size()), argv.data()); }

    // The messages the running instance received, in order: those before a
    // mark posted through its endpoint now, which arrives after them.
    std::vector<UINT> Received()
    {
        constexpr UINT kMark = WM_APP + 99;
        EXPECT_TRUE(QvPlatform::Ipc::PostToWindow(m_running->Handle(), kMark, 0, 0));
        std::vector<UINT> messages;
        while (const auto m = QvTest::NextMessage()) {
            if (m->message == kMark) return messages;
            EXPECT_EQ(m->hwnd, m_window);
            messages.push_back(m->message);
        }
        ADD_FAILURE() << "the mark did not arrive";
        return messages;
    }
    std::string Log(const char* name) const
    {
        return fs::exists(m_store / name) ? QvTest::ReadFile(m_store / name) : std::string();
    }
    std::string Ini() const { return m_installation.Ini(); }

private:
    QvTest::Installation m_installation;
    fs::path m_store;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    HWND m_window = QvTest::CreateReceiverWindow();
    std::unique_ptr<Endpoint> m_running;
};

TEST_F(SecondStart, APlayerHandsItsChannelToTheRunningPlayerAndEnds)
{
    RunningInstance(Desktop::Default, kPlayerClassName, true);
    EXPECT_EQ(Start({"/usr/bin/Lumivue", "qv_chn:///srv/second.chn"}), kExitDone);
    EXPECT_EQ(Received(), (std::vector<UINT>{QvUtils::QV_RECONFIGURE, QV_ACTIVATE}));
    EXPECT_NE(Ini().find("Channel=/srv/second.chn"), std::string::npos) << Ini();
    EXPECT_NE(Log("QvPlay.log").find("WinMain::Player already started: Opening channel qv_chn:///srv/second.chn"),
              std::string::npos);
    EXPECT_EQ(OwnEndpoints(Desktop::Default, kPlayerClassName), 1u) << "only the running one";
}

TEST_F(SecondStart, APlayerWithoutAChannelOnlyBringsTheRunningPlayerForward)
{
    RunningInstance(Desktop::Default, kPlayerClassName, true);
    for (std::vector<const char*> argv : {std::vector<const char*>{"Lumivue"}, {"Lumivue", "/m"}, {"Lumivue", " "}}) {
        EXPECT_EQ(Start(argv), kExitDone);
        EXPECT_EQ(Received(), std::vector<UINT>{QV_ACTIVATE});
    }
    EXPECT_NE(Ini().find("Channel=/srv/first.chn"), std::string::npos) << Ini();
}

TEST_F(SecondStart, TheScreenSaverBuildWithoutOptionsLooksForThePlayerWindow)
{
    // Not a player name held: a window of the class, as the screensaver
    // build sees the player.
    RunningInstance(Desktop::Default, kPlayerClassName, false);
    EXPECT_EQ(Start({"/opt/q/Quorvanta.scr", "other.chn"}), kExitDone);
    EXPECT_EQ(Received(), (std::vector<UINT>{QvUtils::QV_RECONFIGURE, QV_ACTIVATE}));
}

TEST_F(SecondStart, ASecondScreenSaverRunEnds)
{
    RunningInstance(Desktop::ScreenSaver, kScreenSaverClassName, true);
    EXPECT_EQ(Start({"Quorvanta.scr", "/s"}), kExitDone);
    EXPECT_EQ(Received(), std::vector<UINT>{QV_ACTIVATE});
    EXPECT_NE(Log("QvSs.log").find("Found another version of the screensaver"), std::string::npos);
}

TEST_F(SecondStart, AStartThatFindsNoInstanceGoesOnAndLeavesNoEndpoint)
{
    // A screensaver run on its own desktop is no player, and the soft
    // screensaver runs on the other desktop.
    RunningInstance(Desktop::ScreenSaver, kScreenSaverClassName, true);
    for (std::vector<const char*> argv : {std::vector<const char*>{"Lumivue", "x.chn"}, {"Quorvanta.scr", "/r"}}) {
        // Without a window factory the main window cannot be created: an
        // exit code 1 says that the start got past the instance check.
        EXPECT_EQ(Start(argv), kExitFailed) << argv[1];
        EXPECT_EQ(OwnEndpoints(Desktop::Default, kPlayerClassName), 0u) << argv[1];
        EXPECT_EQ(OwnEndpoints(Desktop::Default, kScreenSaverClassName), 0u) << argv[1];
        EXPECT_EQ(OwnEndpoints(Desktop::ScreenSaver, kScreenSaverClassName), 1u) << "the running one only";
    }
    EXPECT_TRUE(Received().empty());
}

} // namespace
} // namespace QvLumivue
