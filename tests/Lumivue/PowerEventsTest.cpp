/*
 * Tests how the main window procedure handles monitor-power system commands and power broadcasts.
 * This is run against the application of the player build and of the screensaver build. Start
 * rebuilds the application from a freshly written ini and then attaches it to the main window and
 * the process state. TearDown detaches the application and clears the engine, so no later test
 * reaches a freed object. RecordingPowerRules and a strict engine mock record what each message
 * actually did.
 */
#include "Lumivue/DesktopServices.h"

#include "AppFixture.h"
#include "Common/update/MediaCacheManager.h"

#include "Lumivue/Commands.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/StartUp.h"
#include "Utils/CapturingLog.h"
#include "support/MockPlayerEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace QvLumivue {
namespace {

// Records only monitor on and off events as text; the other rules do nothing, and the screensaver
// may always be closed.
class RecordingPowerRules final : public IPowerRules {
public:
    std::vector<std::string> events;
    bool MayScreenSaverBeClosed() override { return true; }
    void CheckPowerStatus(HWND) override {}
    void EventMonitorPowerOn(HWND) override { events.push_back("on"); }
    // The line is "off" followed by the level it receives.
    void EventMonitorPowerOff(HWND, int off) override { events.push_back("off " + std::to_string(off)); }
    void ApplyPowerToMonitor() override {}
};

// The main window's procedure on the application object of either build,
// with the settings of an ini.
class PowerEvents : public QvLumivueTest::AppFixture {
protected:
    // Clears the shared window and process state before the base fixture tears down the
    // application.
    void TearDown() override
    {
        MainWindow().app = nullptr;
        Process().screenSaverBuild = false;
        Process().engine = nullptr;
        AppFixture::TearDown();
    }
    // The window is detached before the old application is reset, so the procedure never reaches a
    // deleted object. The ini is written before the managers are created so that they read it.
    void Start(bool screenSaverBuild, const std::string& ini = "")
    {
        // The application listens to the settings it was made with.
        MainWindow().app = nullptr;
        app.reset();
        QvTest::WriteFile(home / "config/quorvanta/Quorvan.ini", ini);
        QvCommon::InstallMediaCacheManager();
        globals.CreateManagers();
        Make(screenSaverBuild);
        Process().screenSaverBuild = screenSaverBuild;
        MainWindow().app = app.get();
    }
    // Calls the window procedure directly and synchronously, with no message queue in between.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) { return MainWindowProc(window, message, wParam, lParam); }
};

// SetServices returns the services in place, which are put back at the end. The
// RecordingPowerRules sits in the fifth slot of PlayerServices.
TEST_F(PowerEvents, MonitorPowerCommandsReachThePowerRulesInBothBuilds)
{
    RecordingPowerRules rules;
    const PlayerServices previous = SetServices(PlayerServices{nullptr, nullptr, nullptr, nullptr, &rules});
    for (const bool screenSaverBuild : {false, true}) {
        Start(screenSaverBuild);
        rules.events.clear();
        // The low four bits of the command are the system's own.
        Send(WM_SYSCOMMAND, SC_MONITORPOWER | 0x2, QvPlatform::kMonitorPowerOff);
        Send(WM_SYSCOMMAND, SC_MONITORPOWER, QvPlatform::kMonitorLowPower);
        Send(WM_SYSCOMMAND, SC_MONITORPOWER, QvPlatform::kMonitorPowerOn);
        Send(WM_SYSCOMMAND, SC_RESTORE, 0);
        // SC_RESTORE adds nothing. The three monitor commands map in order to "off 0", "off 1" and
        // "on", even with extra low bits set on the first one.
        EXPECT_EQ(rules.events, (std::vector<std::string>{"off 0", "off 1", "on"})) << screenSaverBuild;
    }
    SetServices(previous);
}

// When the machine resumes, self-healing is requested once with healing on and alerting on. With
// messaging and alerting off, or with healing off, it is not requested. When the user has switched
// the screensaver off, nothing heals and the screensaver is disabled through the thread execution
// state, which shows as one log line.
TEST_F(PowerEvents, AResumeHealsTheRegistrationOrKeepsTheUsersScreensaverOff)
{
    // healings is the exact number of RequestSelfHealing calls expected; switchedOff says whether
    // the disable line must appear.
    struct Case {
        const char* what;
        const char* ini;
        bool disabledByUser;
        int healings;
        bool switchedOff;
    };
    const Case cases[] = {
        {"healing on, alerting on", "[General]\nTriggerSelfHealing=1\nInhibitScreensaver=8\n", false, 1, false},
        {"healing on, alerting and messaging off",
         "[General]\nTriggerSelfHealing=1\nInhibitScreensaver=8\n[Screen Saver]\nEnableScreensaverAlerting=0\n"
         "EnableScreensaverMessaging=0\n",
         false, 0, false},
        {"healing off", "[General]\nTriggerSelfHealing=0\nInhibitScreensaver=8\n", false, 0, false},
        {"the user switched the screensaver off", "[General]\nTriggerSelfHealing=1\nInhibitScreensaver=8\n", true, 0,
         true},
    };
    for (const Case& c : cases) {
        Start(false, c.ini);
        app->SetScreenSaverDisabledByUser(c.disabledByUser);
        ::testing::StrictMock<QvTest::MockPlayerEngine> engine;
        EXPECT_CALL(engine, RequestSelfHealing()).Times(c.healings);
        Process().engine = &engine;
        QvTest::CapturingLog log;
        // The call must still return TRUE and leave the log empty; only the resume event below
        // acts.
        EXPECT_EQ(Send(WM_POWERBROADCAST, 4, 0), TRUE) << "a suspend is no resume";
        EXPECT_TRUE(log.lines.empty()) << c.what;
        EXPECT_EQ(Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), TRUE);
        const std::vector<std::string> texts = log.Texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "DisableScreenSaver_ThreadExecutionState"), c.switchedOff ? 1 : 0)
            << c.what;
        // The process releases the engine before the mock goes out of scope at the end of the loop
        // body.
        Process().engine = nullptr;
        ::testing::Mock::VerifyAndClearExpectations(&engine);
    }

    // The screensaver build takes every power event without acting.
    Start(true, "[General]\nTriggerSelfHealing=1\n");
    ::testing::StrictMock<QvTest::MockPlayerEngine> engine;
    // This mock has no expectations, so any engine call fails the test; the screensaver build must
    // return TRUE without touching the engine.
    Process().engine = &engine;
    EXPECT_EQ(Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), TRUE);
}

} // namespace
} // namespace QvLumivue
