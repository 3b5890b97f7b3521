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
    // Waits until the repaint thread has slept count times. The bound is real time,
    // generous for a loaded machine: a count of spins ran out in 75 ms under load.
    bool AwaitSleeps(std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sleeps.load() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    std::atomic<std::size_t> sleeps{0};
};

TEST_F(RepaintThreadTest, WithoutAMovingSlideItRestsAndStopJoinsIt)
{
    clock.SetSleepHook([this](DWORD) { ++sleeps; });
    Make(false);
    app->StartRepaintThread();
    app->StartRepaintThread(); // a second start keeps the one thread
    ASSERT_TRUE(AwaitSleeps(3));
    app->StopTimer();
    EXPECT_FALSE(app->IsRepaintThreadRunning());
    const std::size_t atStop = sleeps.load();
    const std::vector<DWORD> taken = clock.Sleeps();
    // Nothing on screen moves: every round rests 10 ms.
    for (const DWORD milliseconds : taken) EXPECT_EQ(milliseconds, 10u);
    // Joined: no round runs after the stop returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sleeps.load(), atStop);

    // It starts again after a stop.
    app->StartRepaintThread();
    ASSERT_TRUE(AwaitSleeps(atStop + 1));
    app->StopTimer();
    EXPECT_FALSE(app->IsRepaintThreadRunning());
}

TEST_F(RepaintThreadTest, TheObjectStopsItsThreadWhenDeleted)
{
    clock.SetSleepHook([this](DWORD) { ++sleeps; });
    Make(true);
    app->StartRepaintThread();
    ASSERT_TRUE(AwaitSleeps(1));
    app.reset();
    const std::size_t atDelete = sleeps.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sleeps.load(), atDelete);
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
