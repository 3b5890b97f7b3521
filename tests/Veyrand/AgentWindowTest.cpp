// The agent window's messages: the default web address opens after a
// screensaver run only as its settings and the last launch request allow,
// through the desktop's handler, as one argument and at idle priority; and
// a player restart waits for the old player at most 60 probes and passes on
// whether the new one starts hidden.
#include "Veyrand/AgentWindow.h"

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Profile/Registry.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"
#include "support/RecordingOpener.h"
#include "Veyrand/DefaultAddress.h"
#include "support/RegistryValues.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the messages waiting in the calling thread's queue.
void Pump()
{
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

void SetSecure(const char* value)
{
    QvTest::WriteRegistryText(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", value);
}

// The desktop's handler of https addresses is a recording "browser" of the
// test: GIO reads it from the XDG folders once per process, so they and the
// browser stay for the whole test program.
struct BrowserSetup {
    BrowserSetup()
    {
        opener.WriteProgram("browser");
        const fs::path applications = xdg.path() / "data" / "applications";
        fs::create_directories(applications);
        fs::create_directories(xdg.path() / "config");
        QvTest::WriteFile(applications / "qvtest-browser.desktop",
                          "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" +
                              (opener.Folder() / "browser").string() +
                              " --new-window %u\nMimeType=x-scheme-handler/https;text/html;\n");
        QvTest::WriteFile(xdg.path() / "config" / "mimeapps.list",
                          "[Default Applications]\nx-scheme-handler/https=qvtest-browser.desktop\n");
    }
    QvTest::TempDir xdg;
    QvTest::ScopedEnv dataHome{"XDG_DATA_HOME", (xdg.path() / "data").string()};
    QvTest::ScopedEnv configHome{"XDG_CONFIG_HOME", (xdg.path() / "config").string()};
    QvTest::ScopedEnv dataDirs{"XDG_DATA_DIRS", (xdg.path() / "none").string()};
    QvTest::RecordingOpener opener;
};

QvTest::RecordingOpener& Browser()
{
    static BrowserSetup* setup = new BrowserSetup; // lives to the end of the program
    return setup->opener;
}

class AgentMessages : public ::testing::Test {
protected:
    AgentMessages()
    {
        Browser();
        SetUrl(L"https://example.com/start?a=1&b=2");
        SetSecure("0");
        QvVeyrand::AgentSetup setup;
        setup.moduleFolder = m_module.path().string() + "/";
        setup.iniPath = m_ini;
        m_window = QvVeyrand::CreateAgentWindow(setup);
        EXPECT_TRUE(m_window);
    }
    ~AgentMessages() override
    {
        if (m_window) DestroyWindow(m_window);
        Pump();
    }

    void SetUrl(const wchar_t* url)
    {
        ASSERT_TRUE(WritePrivateProfileStringW(L"Veyrand", L"Url", url, QvPlatform::Utf8ToWide(m_ini).c_str()));
    }
    void Post(UINT message, LPARAM lParam = 0)
    {
        ASSERT_TRUE(PostMessageW(m_window, message, 0, lParam));
        Pump();
    }
    // A screensaver start whose close-applications run has ended.
    void ScreenSaverStarted()
    {
        Post(QvVeyrand::QV_SCREENSAVER_NOTIFICATION, 1);
        ASSERT_TRUE(QvVeyrand::AgentWorker());
        QvVeyrand::AgentWorker()->JoinThread();
    }
    void ScreenSaverStopped() { Post(QvVeyrand::QV_SCREENSAVER_NOTIFICATION, 0); }
    // The address the browser was given next.
    std::string NextOpened()
    {
        const std::optional<QvTest::OpenerRecord> record = Browser().Next();
        if (!record) return "(nothing)";
        EXPECT_EQ(record->program, "browser");
        EXPECT_EQ(record->policy, "idle");
        EXPECT_EQ(record->arguments.size(), 2u);
        EXPECT_EQ(record->arguments.front(), "--new-window");
        return record->arguments.back();
    }

    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_qvHome{"QV_HOME", m_home.path().string()};
    QvTest::TempDir m_module;
    const std::string m_ini = (m_module.path() / "Quorvan.ini").string();
    HWND m_window = nullptr;
};

TEST_F(AgentMessages, ANonSecureScreensaverOpensTheAddressAtEveryStopAfterItsRun)
{
    ScreenSaverStopped(); // before any run: nothing
    ScreenSaverStarted();
    SetUrl(L"https://example.com/first");
    ScreenSaverStopped();
    // Each address opens in a process of its own: the first is heard before
    // the second starts, so that their order is the order of the stops.
    EXPECT_EQ(NextOpened(), "https://example.com/first");
    SetUrl(L"https://example.com/second");
    ScreenSaverStopped();
    EXPECT_EQ(NextOpened(), "https://example.com/second");
}

TEST_F(AgentMessages, ALaunchRequestKeepsTheNextStopFromOpeningTheAddress)
{
    ScreenSaverStarted();
    SetUrl(L"https://example.com/after-launch");
    Post(QvVeyrand::QV_LAUNCH_URL);
    ScreenSaverStopped();
    // The next run clears the mark.
    ScreenSaverStarted();
    SetUrl(L"https://example.com/next-run");
    ScreenSaverStopped();
    EXPECT_EQ(NextOpened(), "https://example.com/next-run");
}

TEST_F(AgentMessages, ASecureScreensaverOpensTheAddressAfterItsRunOnlyAndNotAtTheStop)
{
    SetSecure("1");
    SetUrl(L"https://example.com/secure");
    ScreenSaverStarted();
    EXPECT_EQ(NextOpened(), "https://example.com/secure");
    EXPECT_FALSE(QvVeyrand::AgentWorker()->LaunchOnStop());
    SetUrl(L"https://example.com/at-stop");
    ScreenSaverStopped();
    SetSecure("0");
    ScreenSaverStarted();
    SetUrl(L"https://example.com/not-secure");
    ScreenSaverStopped();
    EXPECT_EQ(NextOpened(), "https://example.com/not-secure");
}

TEST_F(AgentMessages, AnEmptyAddressOpensNothing)
{
    ScreenSaverStarted();
    SetUrl(L"");
    ScreenSaverStopped();
    SetUrl(L"https://example.com/set");
    ScreenSaverStopped();
    EXPECT_EQ(NextOpened(), "https://example.com/set");
}

TEST(DesktopCommand, FieldCodesGiveTheAddressAsOneArgument)
{
    const std::string url = "https://x.example/a b;$(id)`id`|\"q'";
    struct Case {
        std::string line;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"browser %u", {"browser", url}},
        {"browser %U --flag", {"browser", url, "--flag"}},
        {"'/opt/my browser/run' --url=%u", {"/opt/my browser/run", "--url=" + url}},
        {"browser %i %c %k 100%%", {"browser", "100%", url}},
        {"browser", {"browser", url}},
        {"browser \"unclosed", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvVeyrand::ExpandDesktopCommand(c.line, url), c.command) << c.line;
}

// The player restart, on a clock that moves only when the agent sleeps.
class PlayerRestart : public ::testing::Test {
protected:
    PlayerRestart()
    {
        QvTest::WriteFile(m_module / "Lumivue", "#!/usr/bin/python3\n"
                                                "import os\n"
                                                "with open('" + m_opener.Folder().string() + "/journal', 'w') as f:\n"
                                                "    f.write('Lumivue\\x1d' + os.environ.get('QV_SHOWCMD', '-') + "
                                                "'\\x1eother\\n')\n");
        fs::permissions(m_module / "Lumivue", fs::perms::owner_all);
    }
    std::string Folder() const { return m_module.path().string() + "/"; }

    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_qvHome{"QV_HOME", m_home.path().string()};
    QvTest::RecordingOpener m_opener;
    QvTest::TempDir m_module;
    QvPlatform::ManualClock m_clock;
    QvPlatform::ScopedClock m_useClock{m_clock};
};

TEST_F(PlayerRestart, StartsOnceTheOldPlayerIsGoneOrAfterSixtyProbes)
{
    const UINT none[] = {WM_CLOSE};
    auto oldPlayer = QvPlatform::Ipc::Endpoint::Open(QvVeyrand::kPlayerClassName, false, none);
    ASSERT_TRUE(oldPlayer);
    m_clock.SetSleepHook([&](DWORD) {
        if (m_clock.Sleeps().size() == 3) oldPlayer.reset();
    });
    EXPECT_TRUE(QvVeyrand::RestartPlayer(Folder(), 0));
    EXPECT_EQ(m_clock.Sleeps(), std::vector<DWORD>(3, 1000));
    std::optional<QvTest::OpenerRecord> record = m_opener.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->program, "Lumivue");
    EXPECT_EQ(record->arguments, std::vector<std::string>{"1"}) << "SW_SHOWNORMAL";

    m_clock.SetSleepHook({});
    auto stuck = QvPlatform::Ipc::Endpoint::Open(QvVeyrand::kPlayerClassName, false, none);
    ASSERT_TRUE(stuck);
    EXPECT_TRUE(QvVeyrand::RestartPlayer(Folder(), 1));
    EXPECT_EQ(m_clock.Sleeps().size(), 3u + 60u);
    record = m_opener.Next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->arguments, std::vector<std::string>{"0"}) << "SW_HIDE";
}

TEST_F(PlayerRestart, OnlyWParamOneStartsThePlayerHidden)
{
    for (const auto& [wParam, show] : {std::pair<WPARAM, const char*>{0, "1"}, {1, "0"}, {2, "1"}}) {
        EXPECT_TRUE(QvVeyrand::RestartPlayer(Folder(), wParam));
        const std::optional<QvTest::OpenerRecord> record = m_opener.Next();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->arguments, std::vector<std::string>{show}) << wParam;
    }
    EXPECT_EQ(m_clock.Sleeps(), std::vector<DWORD>{}) << "no player window: no wait";
    fs::remove(m_module / "Lumivue");
    EXPECT_FALSE(QvVeyrand::RestartPlayer(Folder(), 0));
}

} // namespace
