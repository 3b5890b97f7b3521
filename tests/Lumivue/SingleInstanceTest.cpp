// One instance per role: the main window's endpoint by role and build, and
// the start-up's hand-over to an instance that holds the role already (here
// an endpoint of the test process stands for the other process).
#include "Lumivue/SingleInstance.h"

#include "Lumivue/MainWindow.h"
#include "Lumivue/ProcessNotifications.h"
#include "Lumivue/StartUp.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Ui/Input.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "Utils/IniSettings.h"
#include "Utils/GlobalsTestSupport.h"
#include "support/IpcWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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
        ASSERT_EQ(first.ClaimRole(c.role, c.screenSaverBuild, c.soft), Claim::Taken);
        EXPECT_EQ(QvPlatform::Ipc::CurrentDesktop(), c.desktop);
        EXPECT_EQ(OwnEndpoints(c.desktop, c.className), 1u);
        EXPECT_EQ(second.ClaimRole(c.role, c.screenSaverBuild, c.soft),
                  c.oneInstance ? Claim::HeldByOther : Claim::Taken);
        first.Release();
        EXPECT_EQ(OwnEndpoints(c.desktop, c.className), c.oneInstance ? 0u : 1u);
        EXPECT_EQ(third.ClaimRole(c.role, c.screenSaverBuild, c.soft), Claim::Taken)
            << "the released name is free again";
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
    EXPECT_EQ(endpoint.ClaimRole(RUNROLE_PLAYER, false, false), Claim::Taken);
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
    ASSERT_EQ(endpoint.ClaimRole(RUNROLE_PLAYER, false, false), Claim::Taken);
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

// What another process may send the main window: the messages the
// system's programs send each other, and nothing else. Any process of the
// user can post any number, and a pointer in a parameter would be read.
TEST(MainWindowEndpoint, TakesFromOtherProcessesOnlyWhatTheProgramsSendEachOther)
{
    const std::set<UINT> player{WM_CLOSE, QvUtils::QV_RECONFIGURE, QvUtils::QV_SCREENSAVER_NOTIFICATION,
                                QvUtils::QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL, QV_ACTIVATE};
    const std::set<UINT> screenSaver{WM_CLOSE,
                                     QvUtils::QV_PLAY,
                                     QvUtils::QV_PAUSE,
                                     QvUtils::QV_READSLIDES,
                                     QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE,
                                     QvUtils::QV_PLAYER_NOTIFICATION,
                                     QV_ACTIVATE,
                                     WM_RBUTTONDOWN};
    for (const bool screenSaverBuild : {false, true}) {
        SCOPED_TRACE(screenSaverBuild ? "screensaver build" : "player build");
        const std::span<const UINT> accepted = MessagesFromOtherProcesses(screenSaverBuild);
        const std::set<UINT>& expected = screenSaverBuild ? screenSaver : player;
        std::vector<UINT> wrong;
        for (UINT message = 0; message <= 0xFFFF; ++message) {
            const bool taken = std::find(accepted.begin(), accepted.end(), message) != accepted.end();
            if (taken != expected.contains(message)) wrong.push_back(message);
        }
        EXPECT_EQ(wrong, std::vector<UINT>{}) << "messages taken or refused wrongly";
    }
}

TEST(MainWindowEndpoint, AForgedMessageIsDroppedAndLogged)
{
    QvTest::TempDir home;
    QvTest::ScopedEnv env("QV_HOME", home.path().string());
    QvTest::CapturingLog log;
    MainWindowEndpoint endpoint;
    ASSERT_EQ(endpoint.ClaimRole(RUNROLE_PLAYER, false, false), Claim::Taken);
    const HWND window = QvTest::CreateReceiverWindow();
    endpoint.Attach(window);
    const HWND found = FindWindowA(kPlayerClassName, nullptr);
    ASSERT_TRUE(found);
    // A slide pointer, a creation record and the window's end, from outside.
    const UINT forged[] = {QvUtils::QV_CHANGESLIDE, WM_CREATE, WM_DESTROY, QvUtils::QV_UPDATE};
    for (const UINT message : forged)
        ASSERT_TRUE(QvPlatform::Ipc::PostToWindow(found, message, 0, 0x41414141));
    ASSERT_TRUE(QvPlatform::Ipc::PostToWindow(found, QvUtils::QV_RECONFIGURE, 0, 0));

    const auto message = QvTest::NextMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, QvUtils::QV_RECONFIGURE);
    EXPECT_FALSE(QvTest::WaitingMessage());
    std::vector<std::string> dropped;
    for (const std::string& text : log.Texts())
        if (text.rfind("Endpoint: dropped message ", 0) == 0) dropped.push_back(text);
    EXPECT_EQ(dropped.size(), std::size(forged));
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
        m_running = Endpoint::Open(className, oneInstance, QvTest::EveryMessage());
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
    const fs::path& Home() const { return m_installation.Home(); }
    // The configured channel as the running player reads it back.
    std::string ChannelInIni() const
    {
        QvUtils::GeneralSettings settings;
        QvUtils::ReadChannelFromIniFile(m_installation.IniFile().wstring().c_str(), settings);
        return QvPlatform::WideToUtf8(settings.Channel);
    }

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

// The running player reads the channel in its own folder and in whole: a
// relative path goes over made absolute against the second start's folder,
// a long one whole, and one the ini refuses (a line break) ends the second
// start with an error.
TEST_F(SecondStart, AHandedOverChannelIsAbsoluteAndWholeAndARefusedOneEndsWithAnError)
{
    RunningInstance(Desktop::Default, kPlayerClassName, true);
    const fs::path startedIn = Home() / "started here";
    fs::create_directories(startedIn);
    const fs::path before = fs::current_path();
    fs::current_path(startedIn);
    EXPECT_EQ(Start({"Lumivue", "sub/relative.chn"}), kExitDone);
    fs::current_path(before);
    EXPECT_EQ(Received(), (std::vector<UINT>{QvUtils::QV_RECONFIGURE, QV_ACTIVATE}));
    EXPECT_EQ(ChannelInIni(), (startedIn / "sub/relative.chn").string());

    const std::string longChannel = "http://example.com/" + std::string(3000, 'c') + ".chn";
    EXPECT_EQ(Start({"Lumivue", longChannel.c_str()}), kExitDone);
    EXPECT_EQ(Received(), (std::vector<UINT>{QvUtils::QV_RECONFIGURE, QV_ACTIVATE}));
    EXPECT_EQ(ChannelInIni(), longChannel);

    EXPECT_EQ(Start({"Lumivue", "first\nsecond.chn"}), kExitFailed);
    EXPECT_EQ(Received(), std::vector<UINT>{QV_ACTIVATE}) << "nothing to re-read";
    EXPECT_EQ(ChannelInIni(), longChannel);
    EXPECT_NE(Log("QvPlay.log").find("HandOverChannelToRunningPlayer: the channel could not be stored in the ini"),
              std::string::npos);
}

// A folder planted in place of the runtime folder (a link to one that holds
// a live player's socket) is refused and not read: the start goes on as the
// only instance and says why.
TEST_F(SecondStart, ARefusedRuntimeFolderIsNotReadAndTheStartGoesOnAlone)
{
    const fs::path elsewhere = Home() / "elsewhere";
    fs::create_directories(elsewhere / "default");
    const int planted = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (elsewhere / "default" / "Lumivue.1234.1").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(planted, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory_symlink(elsewhere, Home() / "run");
    for (const auto& [program, log] : {std::pair{"Lumivue", "QvPlay.log"}, std::pair{"/opt/q/Quorvanta.scr", "QvSs.log"}}) {
        SCOPED_TRACE(program);
        // Without a window factory the window cannot be made: exit code 1
        // says that the start got past the instance check.
        EXPECT_EQ(Start({program, "x.chn"}), kExitFailed);
        EXPECT_NE(Log(log).find("SingleInstance: the runtime folder is refused (" + (Home() / "run").string() +
                                ": it is no folder (a link or a file)); running as the only instance"),
                  std::string::npos)
            << Log(log);
        EXPECT_EQ(Log(log).find("Player already started"), std::string::npos);
    }
    ::close(planted);
}

// Nothing but a live player keeps the player's name: a file left with it is
// replaced; what cannot be replaced ends the start with an error.
TEST_F(SecondStart, AFileWithThePlayersNameIsReplacedAndAFolderEndsTheStart)
{
    const fs::path folder = Home() / "run/default";
    fs::create_directories(folder);
    fs::permissions(Home() / "run", fs::perms::owner_all);
    fs::permissions(folder, fs::perms::owner_all);
    QvTest::WriteFile(folder / "Lumivue", "left behind");
    EXPECT_EQ(Start({"Lumivue", "x.chn"}), kExitFailed) << "the start went past the instance check";
    EXPECT_NE(Log("QvPlay.log").find("Endpoint: removed a file that held the instance name Lumivue"), std::string::npos);

    fs::remove(folder / "Lumivue");
    fs::create_directory(folder / "Lumivue");
    EXPECT_EQ(Start({"Lumivue", "x.chn"}), kExitFailed);
    EXPECT_NE(Log("QvPlay.log").find("SingleInstance: the name of class Lumivue is held by a file that is no instance "
                                     "and cannot be removed; ending"),
              std::string::npos);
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
