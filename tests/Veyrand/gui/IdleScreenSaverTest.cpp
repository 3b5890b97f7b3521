// The screensaver starts when the session is idle, as the desktop starts it
// on Windows: the built agent, started at the session's start, starts the
// built "Quorvanta.scr /s" beside it once the X server has seen no input
// for the registered time-out, and not before; not while the player holds
// the screensaver off ("Disable screensaver until next logon" by either
// method: the time-out switched off, or a lasting display request); and the
// screensaver it starts tells the agent, which closes the user's
// applications and opens [Veyrand] Url after the run. The suite has an X
// server of its own: the screensaver's settings and the idle count are the
// whole server's.
#include "../../Lumivue/gui/PlayerProgram.h"
#include "../../Lumivue/gui/ServerScreenSaver.h"
#include "support/RecordingOpener.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Profile/Registry.h"
#include "support/PeerProcess.h"
#include "support/PrivateXServer.h"
#include "support/RegistryValues.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <strings.h>

#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutSeconds = 2;
constexpr const char* kStarting = "Screensaver: starting ";
constexpr const char* kIdle = "Screensaver: the session is idle (";

const fs::path kProgramFolder = fs::path(QV_AGENT_PROGRAM).parent_path();

// The screensaver runs' processes, by their endpoints.
std::vector<pid_t> ScreenSavers()
{
    std::vector<pid_t> processes;
    for (const auto desktop : QvPlatform::Ipc::kDesktops)
        for (const auto& entry : QvPlatform::Ipc::ListEndpoints(desktop))
            if (::strcasecmp(entry.className.c_str(), "WindowsScreenSaverClass") == 0)
                processes.push_back(static_cast<pid_t>(entry.processId));
    return processes;
}

class IdleScreenSaver : public QvTest::OnPrivateXServer {
protected:
    IdleScreenSaver()
    {
        WriteIni("");
        // Registered as the screensaver setting of the desktop registers it.
        const std::string key = "Control Panel\\Desktop";
        QvTest::WriteRegistryText(HKEY_CURRENT_USER, key, "SCRNSAVE.EXE", (kProgramFolder / "Quorvanta.scr").string());
        QvTest::WriteRegistryText(HKEY_CURRENT_USER, key, "ScreenSaveActive", "1");
        QvTest::WriteRegistryText(HKEY_CURRENT_USER, key, "ScreenSaveTimeOut", std::to_string(kTimeoutSeconds));
    }
    ~IdleScreenSaver() override
    {
        if (m_agent) {
            m_agent->Kill(SIGTERM);
            m_agent->Wait();
        }
        // A run the test left behind must not outlive it.
        for (const pid_t pid : ScreenSavers())
            ::kill(pid, SIGKILL);
    }
    void WriteIni(const std::string& more)
    {
        m_home.WriteIni("LOGFLAG_VEYRAND=1\n[Screen Saver]\nChannel=" + m_home.Channel().string() +
                        "\nNrOfSecsToShowMouse=600\n" + more);
    }
    // The agent as the session's start starts it; ready once it has set the
    // server's screensaver from the registration.
    void StartAgent()
    {
        m_agent = std::make_unique<QvTest::PeerProcess>(QV_AGENT_PROGRAM, std::vector<std::string>{});
        ASSERT_TRUE(QvTest::WaitUntil([&] { return AgentLogHas("Screensaver: Quorvanta.scr after 2 seconds"); }))
            << AgentLog();
        EXPECT_EQ(m_saver.Timeout(), kTimeoutSeconds);
    }
    std::string AgentLog() const { return m_home.LogText("Veyrand.log"); }
    bool AgentLogHas(const std::string& text) const { return AgentLog().find(text) != std::string::npos; }
    static bool ScreenSaverRuns() { return !ScreenSavers().empty(); }
    // Ends the run with a key once it holds the keyboard, as a user does.
    void EndTheRun()
    {
        ASSERT_TRUE(QvTest::WaitUntil([&] { return ScreenSaverRuns() && m_screen.KeyboardHeld(); }));
        m_screen.Tap(XK_a);
        EXPECT_TRUE(QvTest::WaitUntil([] { return !ScreenSaverRuns(); }));
    }

    QvTest::PlayerHome m_home{{{"Red", 0xFF0000, 600}}};
    QvTest::ScopedEnv m_qvHome{"QV_HOME", m_home.Path().string()};
    QvTest::ServerScreenSaver m_saver;
    QvTest::Screen m_screen;
    std::unique_ptr<QvTest::PeerProcess> m_agent;
};

TEST_F(IdleScreenSaver, StartsAfterTheRegisteredTimeOutAndNotBefore)
{
    m_saver.SetTimeout(0); // the desktop's own setting; the agent brings the registration's
    StartAgent();
    m_saver.Reset();
    ASSERT_TRUE(m_saver.IdleReachesWithoutStart(kTimeoutSeconds * 1000 / 2));
    EXPECT_FALSE(AgentLogHas(kStarting)) << "started before the time-out";
    EXPECT_FALSE(ScreenSaverRuns());

    ASSERT_TRUE(QvTest::WaitUntil(ScreenSaverRuns)) << AgentLog();
    const std::string idle = AgentLog().substr(AgentLog().find(kIdle) + std::string(kIdle).size());
    EXPECT_GE(std::atoi(idle.c_str()), kTimeoutSeconds * 1000) << "the start came before the time-out";
    EXPECT_TRUE(AgentLogHas(kStarting + (kProgramFolder / "Quorvanta.scr").string() + " /s")) << AgentLog();
    // The server shows the agent's invisible window instead of blanking the
    // screen, so the screensaver's slide is seen.
    EXPECT_TRUE(m_saver.ShowsAClientsWindow());
    EXPECT_TRUE(QvTest::WaitUntil([&] { return m_screen.Pixel(m_screen.Width() / 2, m_screen.Height() / 2) == 0xFF0000; }));

    // A key ends it, as it ends any screensaver run.
    EndTheRun();
}

// The player's "Disable screensaver until next logon" (its tray menu)
// switches the X screensaver off (method 4) or suspends it with a lasting
// display request (method 8): the server never starts it, so neither does
// the agent, until the command is chosen again.
TEST_F(IdleScreenSaver, NotWhileThePlayerHoldsTheScreensaverOff)
{
    for (const char* method : {"4", "8"}) {
        SCOPED_TRACE(method);
        WriteIni(std::string("[General]\nInhibitScreensaver=") + method + "\n[Player]\nMenuOptions=2\n");
        QvTest::TrayHost tray(0, 0, 24);
        StartAgent();
        // Another program's display request keeps the session from going
        // idle while the player starts.
        m_saver.Suspend(true);
        QvTest::PlayerRun player(m_home, false, {m_home.Channel().string()});
        ASSERT_TRUE(tray.AwaitIcon()) << player.Output();
        // The menu's last item is "Disable screensaver until next logon".
        const auto choose = [&] {
            tray.RightClick();
            ASSERT_TRUE(QvTest::WaitUntil([&] { return m_screen.KeyboardHeld(); })) << "no menu";
            m_screen.Tap(XK_Up);
            m_screen.Tap(XK_Return);
        };
        choose();
        const char* disabled = method[0] == '4' ? "DisableScreenSaver_SetScreenSaverActive"
                                                : "DisableScreenSaver_ThreadExecutionState";
        ASSERT_TRUE(QvTest::WaitUntil([&] { return m_home.LogHas(disabled); })) << m_home.LogText();
        m_saver.Suspend(false); // which restarts the idle count
        EXPECT_TRUE(m_saver.IdleReachesWithoutStart(2 * kTimeoutSeconds * 1000 + 500));
        EXPECT_FALSE(AgentLogHas(kStarting)) << AgentLog();
        EXPECT_FALSE(ScreenSaverRuns());

        // Chosen again, the screensaver comes after the time-out.
        choose();
        ASSERT_TRUE(QvTest::WaitUntil(ScreenSaverRuns)) << AgentLog();
        EndTheRun();
        m_agent->Kill(SIGTERM);
        EXPECT_EQ(m_agent->Wait(), 0);
        m_agent.reset();
        EXPECT_EQ(player.Terminate(SIGTERM), 0);
    }
}

// The run the agent started announces itself: the agent closes the
// bystander's window, and opens [Veyrand] Url once the run has ended.
TEST_F(IdleScreenSaver, TheRunClosesTheUsersApplicationsAndTheAddressOpensAfterIt)
{
    // No desktop handler of https: the address goes to the recording xdg-open.
    QvTest::TempDir xdg;
    QvTest::ScopedEnv dataHome("XDG_DATA_HOME", (xdg.path() / "data").string());
    QvTest::ScopedEnv configHome("XDG_CONFIG_HOME", (xdg.path() / "config").string());
    QvTest::ScopedEnv dataDirs("XDG_DATA_DIRS", (xdg.path() / "none").string());
    QvTest::RecordingOpener opener;
    WriteIni("ScreenSaverShouldCloseAllRunningApplications=1\n[Veyrand]\nUrl=https://example.com/after-the-run\n");
    QvTest::PeerProcess bystander(QV_WINDOW_PEER, {"Editor", "delete"});
    ASSERT_EQ(bystander.ReadLine(30000).rfind("ready ", 0), 0u);

    StartAgent();
    ASSERT_TRUE(QvTest::WaitUntil(ScreenSaverRuns)) << AgentLog();
    EXPECT_EQ(bystander.ReadLine(30000), "deleted") << AgentLog();
    EXPECT_EQ(bystander.Wait(), 0);
    // The closing passes are over once the agent has asked whether the
    // screen saver is password-protected.
    ASSERT_TRUE(QvTest::WaitUntil([&] { return AgentLogHas("ssCurrent.m_bScreenSaverIsSecure = 0"); }))
        << AgentLog();

    EndTheRun();
    const std::optional<QvTest::OpenerRecord> record = opener.Next();
    ASSERT_TRUE(record) << AgentLog();
    EXPECT_EQ(record->arguments, std::vector<std::string>{"https://example.com/after-the-run"});
}

} // namespace
