// The power rules keep the monitor on while the player controls power, and
// only then: inside the daily window (local time, edges excluded, also when
// it wraps past midnight), never on batteries; and a WM_CLOSE within 0.5 s
// of a monitor power-off is taken for its echo. Time comes from a manual
// clock, the zone from TZ, the power supply from a folder of the test.
#include "Utils/PowerSettings.h"

#include "Platform/System/DesktopExports.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/System/Module.h"
#include "Platform/System/Power.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "Utils/PlayerState.h"

#include "CapturingLog.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>

using namespace QvUtils;
using QvPlatform::ManualClock;

namespace {

// The desktop's idle timer as the window layer would offer it.
int g_idleSecondsLeft = -1; // -1: no idle timer
// Counts MonitorPowerOff calls so a test can see the monitor was turned off exactly once.
int g_monitorOffCalls = 0;

// Stands in for the idle-time export. Without a timer it fails; otherwise it reports the seconds
// left.
BOOL FakeIdleTimeRemaining(UINT* seconds)
{
    if (g_idleSecondsLeft < 0) return FALSE;
    *seconds = static_cast<UINT>(g_idleSecondsLeft);
    return TRUE;
}

BOOL FakeMonitorPowerOff()
{
    ++g_monitorOffCalls;
    return TRUE;
}

class PowerRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes are registered under the user32 export names, so the code under test finds
        // them where it looks up the real functions. The globals they read are reset for each
        // test.
        QvPlatform::RegisterExport("user32", "GetSystemIdleTimeRemaining", reinterpret_cast<FARPROC>(&FakeIdleTimeRemaining));
        QvPlatform::RegisterExport("user32", "MonitorPowerOff", reinterpret_cast<FARPROC>(&FakeMonitorPowerOff));
        g_idleSecondsLeft = -1;
        g_monitorOffCalls = 0;
        // Reads TZ, which m_zone has already set because members are built before SetUp runs.
        tzset();
        OnMains(true);
        // Power supplies are read from the test's folder, which holds one mains supply, online
        // unless a test changes it.
        QvPlatform::SetPowerSupplyFolder(m_supplies.path().string());
        m_power.bControlPowerManagement = true;
    }
    void TearDown() override
    {
        QvPlatform::SetPowerSupplyFolder("");
        // Drops any lasting execution-state request so it does not carry into the next test.
        SetThreadExecutionState(ES_CONTINUOUS);
        tzset();
    }
    void OnMains(bool online)
    {
        QvTest::WriteFile(m_supplies / "AC/type", "Mains\n");
        QvTest::WriteFile(m_supplies / "AC/online", online ? "1\n" : "0\n");
    }
    // Local wall time of 2026-03-02 in the test's zone.
    void At(int hour, int minute, int second)
    {
        // Zone UTC+2 without daylight saving: local = UTC + 2 h.
        const ULONGLONG local = QvPlatform::TicksFromCivil(2026, 3, 2) +
                                static_cast<ULONGLONG>(hour * 3600 + minute * 60 + second) * 10000000ULL;
        // For example, 12:00:00 local is 10:00:00 UTC in this zone, and a second is 10000000 ticks
        // of 100 ns.
        m_clock.SetUtcNow(local - 2ULL * 3600 * 10000000ULL);
    }
    // True while the lasting execution state the code asked for includes ES_DISPLAY_REQUIRED.
    static bool DisplayRequired() { return (QvPlatform::GetRequestedExecutionState() & ES_DISPLAY_REQUIRED) != 0; }

    // TZ in POSIX form: XYZ-2 is two hours east of UTC with no daylight saving.
    QvTest::ScopedEnv m_zone{"TZ", "XYZ-2"};
    ManualClock m_clock;
    // Makes m_clock the time source for the code under test while the fixture lives.
    QvPlatform::ScopedClock m_scoped{m_clock};
    QvTest::TempDir m_supplies;
    CPowerSettings m_power;
};

// Times are seconds after midnight: 28800-64800 is 08:00-18:00, and 79200-21600 is 22:00-06:00,
// which wraps. In the plain window 08:00:00 and 18:00:00 are outside. In the wrapped rows,
// 22:00:00 and 06:00:00 are controlled and 06:00:01 is not.
TEST_F(PowerRules, TheDailyWindowExcludesItsEdgesAndMayWrapPastMidnight)
{
    struct Case {
        UINT start, stop;
        int hour, minute, second;
        bool controlled;
    } cases[] = {
        {28800, 64800, 12, 0, 0, true},   {28800, 64800, 8, 0, 0, false},  {28800, 64800, 8, 0, 1, true},
        {28800, 64800, 17, 59, 59, true}, {28800, 64800, 18, 0, 0, false}, {28800, 64800, 23, 0, 0, false},
        {79200, 21600, 23, 0, 0, true},   {79200, 21600, 5, 0, 0, true},   {79200, 21600, 12, 0, 0, false},
        {79200, 21600, 6, 0, 0, true},    {79200, 21600, 22, 0, 0, true},  {79200, 21600, 6, 0, 1, false},
    };
    for (const Case& c : cases) {
        m_power.m_uiSecsStartTimeQuorvantaControlsPowerManagement = c.start;
        m_power.m_uiSecsStopTimeQuorvantaControlsPowerManagement = c.stop;
        At(c.hour, c.minute, c.second);
        EXPECT_EQ(m_power.IsPowerManagementControlledByQuorvanta(), c.controlled)
            << c.start << "-" << c.stop << " at " << c.hour << ":" << c.minute << ":" << c.second;
    }
}

// The always method ignores the window but not the supply. On batteries control ends and a check
// leaves the display free; switching the setting off also ends control.
TEST_F(PowerRules, ControlNeedsTheSettingAndMainsPower)
{
    At(12, 0, 0);
    m_power.nPowerManagementMethod = enPowerManagementMethodAlways;
    EXPECT_TRUE(m_power.IsPowerManagementControlledByQuorvanta());
    OnMains(false);
    EXPECT_FALSE(m_power.IsPowerManagementControlledByQuorvanta());
    EXPECT_TRUE(m_power.MonitorPowerdownAllowed());
    m_power.CheckPowerStatus();
    EXPECT_FALSE(DisplayRequired()) << "on batteries the monitor may go off";
    OnMains(true);
    m_power.bControlPowerManagement = false;
    EXPECT_FALSE(m_power.IsPowerManagementControlledByQuorvanta());
}

// Inside the window a check sets the blocking flag and asks for the display.
TEST_F(PowerRules, TheCheckBlocksInsideTheWindowAndReleasesAtItsEnd)
{
    At(12, 0, 0);
    m_power.CheckPowerStatus();
    EXPECT_TRUE(m_power.bCurrentlyBlockingMonitorPowerdownRequests);
    EXPECT_TRUE(DisplayRequired());

    // At 18:00:00, the system idle already: released, and the monitor off.
    At(18, 0, 0);
    g_idleSecondsLeft = 0;
    // Leaving the window with zero idle seconds left releases the block and turns the monitor off
    // once.
    m_power.CheckPowerStatus();
    EXPECT_FALSE(m_power.bCurrentlyBlockingMonitorPowerdownRequests);
    EXPECT_FALSE(DisplayRequired());
    EXPECT_EQ(g_monitorOffCalls, 1);

    // Released once only; a system that is not idle keeps its monitor.
    m_power.CheckPowerStatus();
    EXPECT_EQ(g_monitorOffCalls, 1);
    // Blocking again at noon and releasing at 19:00 with 30 idle seconds left does not turn the
    // monitor off.
    At(12, 0, 0);
    m_power.CheckPowerStatus();
    At(19, 0, 0);
    g_idleSecondsLeft = 30;
    m_power.CheckPowerStatus();
    EXPECT_EQ(g_monitorOffCalls, 1);
    EXPECT_FALSE(DisplayRequired());
}

// EventMonitorPowerOff stamps the clock's current time. Closes are refused until 500 ms later,
// which is 500 * 10000 = 5000000 ticks of 100 ns.
TEST_F(PowerRules, TheScreenSaverIgnoresACloseRightAfterAMonitorPowerOff)
{
    At(12, 0, 0);
    EXPECT_TRUE(m_power.MayScreenSaverBeClosed());
    m_power.EventMonitorPowerOff(nullptr, false);
    struct Case {
        int milliseconds;
        bool mayClose;
    } cases[] = {{0, false}, {300, false}, {499, false}, {500, true}, {600, true}};
    const LONGLONG off = m_power.i64LastTimeEventMonitorPowerOffReceived;
    for (const Case& c : cases) {
        m_clock.SetUtcNow(static_cast<ULONGLONG>(off) + static_cast<ULONGLONG>(c.milliseconds) * 10000ULL);
        EXPECT_EQ(m_power.MayScreenSaverBeClosed(), c.mayClose) << c.milliseconds << " ms";
    }
    // A screensaver that closes on power-down anyway may close at once.
    m_power.bShutdownScreensaverUponMonitorPowerdown = true;
    // The very moment of the power-off, when a close is otherwise refused.
    m_clock.SetUtcNow(static_cast<ULONGLONG>(off));
    EXPECT_TRUE(m_power.MayScreenSaverBeClosed());
}

// QV_DESTROY and then WM_DESTROY are posted only for a screensaver build that shuts down on
// monitor power-down; the other two cases post nothing. The queue is drained after each case so no
// message leaks into the next.
TEST_F(PowerRules, APowerOffEndsOnlyAScreenSaverThatAsksForIt)
{
    QvTest::MessageRecorder::Register();
    const HWND window = QvTest::CreateMessageWindow();
    ASSERT_NE(window, nullptr);
    struct Case {
        bool screenSaver, shutDown;
        std::vector<UINT> posted;
    } cases[] = {{false, true, {}}, {true, false, {}}, {true, true, {QV_DESTROY, WM_DESTROY}}};
    for (const Case& c : cases) {
        m_power.SetScreenSaverBuild(c.screenSaver);
        m_power.bShutdownScreensaverUponMonitorPowerdown = c.shutDown;
        m_power.EventMonitorPowerOff(window, true);
        std::vector<UINT> posted;
        MSG msg;
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) posted.push_back(msg.message);
        EXPECT_EQ(posted, c.posted) << c.screenSaver << c.shutDown;
    }
    DestroyWindow(window);
}

TEST_F(PowerRules, ApplyingPowerWakesTheMonitorAndKeepsTheLastingRequest)
{
    std::vector<std::pair<EXECUTION_STATE, bool>> calls;
    QvPlatform::SetExecutionStateListener(
        [&calls](EXECUTION_STATE requested, bool oneShot) { calls.emplace_back(requested, oneShot); });
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    // Drops the call made by the setup request above, so only ApplyPowerToMonitor's calls are
    // counted.
    calls.clear();
    m_power.ApplyPowerToMonitor();
    QvPlatform::SetExecutionStateListener(nullptr);
    // A one-shot request comes first, then the lasting ES_DISPLAY_REQUIRED set before the call is
    // renewed.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].second) << "a one-shot request first";
    EXPECT_FALSE(calls[1].second);
    EXPECT_EQ(calls[1].first, ES_DISPLAY_REQUIRED);
}

} // namespace
