#include "AppFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace QvLumivueTest {
namespace {

using namespace QvLumivue;

TEST(RepaintPacing, TheSleepFollowsTheLead)
{
    struct Case {
        LONGLONG lead;
        DWORD sleep;
    };
    const Case cases[] = {{-5000, 14}, {-1001, 14}, {-1000, 15}, {-1, 15}, {0, 16},
                          {999, 16},   {1000, 17},  {40000, 17}};
    for (const Case& c : cases) EXPECT_EQ(LumivueApp::RepaintSleepMilliseconds(c.lead), c.sleep) << c.lead;
}

class RepaintThreadTest : public AppFixture {
protected:
    using Activity = QvLumivue::LumivueApp::RepaintActivity;

    // Waits, bounded in real time, until the repaint thread does that.
    bool AwaitActivity(Activity activity)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app->GetRepaintActivity() != activity) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
};

TEST_F(RepaintThreadTest, WithoutAMovingSlideItWaitsWithoutSleepingAndStopJoinsIt)
{
    Make(false);
    EXPECT_EQ(app->GetRepaintActivity(), Activity::Stopped);
    app->StartRepaintThread();
    app->StartRepaintThread(); // a second start keeps the one thread
    ASSERT_TRUE(AwaitActivity(Activity::Waiting));
    // Nothing on screen moves: the thread neither sleeps nor steps.
    EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{});
    app->PublishRepaintSnapshot(); // a new still slide wakes it, and it waits again
    ASSERT_TRUE(AwaitActivity(Activity::Waiting));
    app->StopTimer();
    EXPECT_FALSE(app->IsRepaintThreadRunning());
    EXPECT_EQ(app->GetRepaintActivity(), Activity::Stopped);
    EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{});

    // It starts again after a stop.
    app->StartRepaintThread();
    ASSERT_TRUE(AwaitActivity(Activity::Waiting));
    app->StopTimer();
    EXPECT_FALSE(app->IsRepaintThreadRunning());
}

TEST_F(RepaintThreadTest, TheObjectStopsItsThreadWhenDeleted)
{
    std::atomic<std::size_t> sleeps{0};
    clock.SetSleepHook([&](DWORD) { ++sleeps; });
    Make(true);
    app->StartRepaintThread();
    ASSERT_TRUE(AwaitActivity(Activity::Waiting));
    app.reset(); // joins the waiting thread
    EXPECT_EQ(sleeps.load(), 0u);
}

TEST_F(AppFixture, SettingsChangesFromAnotherThreadArePostedToTheWindow)
{
    Make(false);
    std::thread engine([this] { globals.GetSettingsManager()->NotifyListeners(); });
    engine.join();
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{QV_SETTINGS_CHANGED, 0}}));

    // On the window's own thread the change is applied at once.
    globals.GetSettingsManager()->NotifyListeners();
    EXPECT_EQ(TakePosted(), std::vector<Posted>{});
}

TEST_F(AppFixture, ADeletedApplicationIsNoLongerTold)
{
    Make(false);
    EXPECT_EQ(GetLumivueApp(), app.get());
    app.reset();
    EXPECT_EQ(GetLumivueApp(), nullptr);
    globals.GetSettingsManager()->NotifyListeners(); // would reach the deleted object
    EXPECT_EQ(TakePosted(), std::vector<Posted>{});
}

} // namespace
} // namespace QvLumivueTest
