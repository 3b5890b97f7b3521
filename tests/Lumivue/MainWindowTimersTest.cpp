#include "Lumivue/MainWindowTimers.h"

#include "AppFixture.h"
#include "Common/render/D2DImageRenderer.h"
#include "Common/render/WicUtility.h"
#include "Lumivue/Commands.h"
#include "Platform/Time/Calendar.h"

#include <chrono>
#include <set>

namespace QvLumivueTest {
namespace {

using namespace QvLumivue;
using QvPlatform::kTicksPerSecond;
using QvPlatform::TicksFromCivil;
using QvUtils::RestartTime;

// Central European time: UTC+1, UTC+2 from the last Sunday of March (02:00)
// to the last Sunday of October (03:00).
constexpr const char* kBerlinRule = "CET-1CEST,M3.5.0,M10.5.0/3";

struct RestartCase {
    const char* name;
    ULONGLONG utcNow;
    std::vector<RestartTime> times;
    DWORD seconds;
};

TEST(SecondsUntilNextRestart, CountsToTheNearestLocalWallClockTime)
{
    QvTest::ScopedEnv zone("TZ", kBerlinRule);
    // 2024-01-10 11:00:30 local is 10:00:30 UTC.
    const ULONGLONG winterNoon = TicksFromCivil(2024, 1, 10, 10, 0, 30);
    const RestartCase cases[] = {
        {"later today", winterNoon, {{13, 0}}, 2 * 3600 - 30},
        {"this minute, seconds gone: tomorrow", winterNoon, {{11, 0}}, 86400 - 30},
        {"nearest of several", winterNoon, {{3, 0}, {11, 30}, {23, 0}}, 30 * 60 - 30},
        {"earlier today: tomorrow", winterNoon, {{3, 15}}, 86400 - (7 * 3600 + 45 * 60 + 30)},
        // Saturday 2024-03-30 12:00:30 CET; Sunday's 12:00 is CEST, 23 hours on.
        {"across the spring change", TicksFromCivil(2024, 3, 30, 11, 0, 30), {{12, 0}}, 23 * 3600 - 30},
        // Saturday 2024-10-26 12:00:30 CEST; Sunday's 12:00 is CET, 25 hours on.
        {"across the autumn change", TicksFromCivil(2024, 10, 26, 10, 0, 30), {{12, 0}}, 25 * 3600 - 30},
    };
    for (const RestartCase& c : cases) {
        const std::optional<DWORD> seconds = SecondsUntilNextRestart(c.times, c.utcNow);
        ASSERT_TRUE(seconds.has_value()) << c.name;
        EXPECT_EQ(*seconds, c.seconds) << c.name;
    }
    EXPECT_FALSE(SecondsUntilNextRestart({}, winterNoon).has_value());
}

// ---- the timers of the window ----------------------------------------------------------------

class MainWindowTimersTest : public AppFixture {
protected:
    // The timer ids that fire within the given time.
    std::set<UINT_PTR> FiringWithin(std::chrono::milliseconds span)
    {
        clock.Advance(span);
        std::set<UINT_PTR> ids;
        MSG message;
        while (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) ids.insert(message.wParam);
        return ids;
    }
};

TEST_F(MainWindowTimersTest, EachBuildStartsItsTimersAndNoneOutlivesKillAllTimers)
{
    struct BuildCase {
        bool screensaver;
        std::set<UINT_PTR> withinOneMinute;
    };
    // The progress band's timer is not among them: the application arms it
    // while a slide draws its band.
    const BuildCase cases[] = {
        {false, {kMainTimer, kTrayTimer, kInhibitTimer}},
        {true, {kMainTimer, kPowerTimer}},
    };
    for (const BuildCase& c : cases) {
        Make(c.screensaver);
        StartMainWindowTimers(window, *app);
        EXPECT_EQ(FiringWithin(std::chrono::seconds(60)), c.withinOneMinute) << "screensaver " << c.screensaver;
        // The restart timer, as a restart time arms it.
        SetTimer(window, kRestartTimer, 3600 * 1000, nullptr);

        KillAllTimers(window, *app);
        EXPECT_EQ(FiringWithin(std::chrono::hours(48)), std::set<UINT_PTR>{}) << "screensaver " << c.screensaver;
        app.reset();
    }
}

TEST_F(MainWindowTimersTest, GifTimersLieAboveEveryFixedTimer)
{
    // Ninety-two animated GIFs: the last one's timer is not the progress band's.
    QvTest::TempDir folder;
    const unsigned char twoFrames[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};
    const auto path = folder / "two.gif";
    QvTest::WriteFile(path, std::string_view(reinterpret_cast<const char*>(twoFrames), sizeof twoFrames));
    Make(false);
    WicUtility& imaging = *app->GetWicUtility();
    const auto image = imaging.LoadImageFromFile(CStringW(path.wstring().c_str()));
    ASSERT_NE(image, nullptr);
    std::shared_ptr<QvLib::AnimatedGifInfo> last;
    for (int n = 1; n <= 92; ++n) last = imaging.CreateAnimatedGifInfo(CStringW(std::to_wstring(n).c_str()), image);
    ASSERT_NE(last, nullptr);
    last->state = 2; // its frame was composed: a paint starts its timer
    app->GetGifTimers()->StartTimers();

    const std::set<UINT_PTR> fired = FiringWithin(std::chrono::milliseconds(100));
    EXPECT_EQ(fired, std::set<UINT_PTR>{QvCommon::AnimatedGifTimers::kFirstTimerId + 92});
    for (const UINT_PTR fixed : {kMainTimer, kRestartTimer, kProgressBandTimer}) EXPECT_EQ(fired.count(fixed), 0u);
    // The progress band's tick is no GIF's.
    EXPECT_FALSE(app->GetGifTimers()->OnTimer(window, kProgressBandTimer));
    EXPECT_EQ(last->state, 3);

    // A GIF's timer goes with the window's other timers.
    last->state = 2;
    app->GetGifTimers()->StartTimers();
    KillAllTimers(window, *app);
    EXPECT_EQ(FiringWithin(std::chrono::seconds(10)), std::set<UINT_PTR>{});
}

TEST_F(MainWindowTimersTest, TheRestartEndsThePlayerOnlyWhenAnAgentTookTheRequest)
{
    // No agent can be reached: the player goes on and waits for the next restart time.
    Make(false);
    HandlePlayerWM_TIMER(window, kRestartTimer, *app);
    EXPECT_TRUE(IsWindow(window));
    app.reset();

    // The screensaver needs nobody to start it again.
    Make(true);
    app->SetClosing(false);
    HandleScreensaverWM_TIMER(window, kRestartTimer, *app);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MainWindowTimersTest, ASoftScreensaverThatStopsAnnouncingItselfEndsAfterThreeTicks)
{
    Make(false);
    app->HandlePlayerQV_SCREENSAVER_NOTIFICATION(nullptr, 2, window);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_COMMAND, CMD_TB_PAUSE}}));
    const auto stoppedNotice = std::vector<Posted>{{QvUtils::QV_SCREENSAVER_NOTIFICATION, 0}};

    HandlePlayerWM_TIMER(window, kMainTimer, *app);
    HandlePlayerWM_TIMER(window, kMainTimer, *app);
    // A repeated announcement starts the count again.
    app->HandlePlayerQV_SCREENSAVER_NOTIFICATION(nullptr, 2, window);
    HandlePlayerWM_TIMER(window, kMainTimer, *app);
    HandlePlayerWM_TIMER(window, kMainTimer, *app);
    EXPECT_EQ(TakePosted(), std::vector<Posted>{});
    HandlePlayerWM_TIMER(window, kMainTimer, *app);
    EXPECT_EQ(TakePosted(), stoppedNotice);

    // The notice ends the screensaver's pause.
    app->HandlePlayerQV_SCREENSAVER_NOTIFICATION(nullptr, 0, window);
    EXPECT_FALSE(app->IsScreenSaverRunning());
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_COMMAND, CMD_TB_PLAY}}));
}

} // namespace
} // namespace QvLumivueTest
