/*
 * Drives SlideTimer against a ManualClock that ScopedClock installs for the fixture's lifetime, so
 * time moves only when a test calls Advance. The tests cover elapsed time across pauses and
 * resumes, the resets made by Start and Clear, and the truncation of elapsed milliseconds to 32
 * bits.
 */
#include "Lumivue/SlideTimer.h"

#include "Platform/Time/Clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

class SlideTimerTest : public ::testing::Test {
protected:
    QvPlatform::ManualClock m_clock{QvPlatform::ManualClock::kDefaultStart, 5'000'000'000ULL};
    // Declared between the clock and the timer, so the clock is installed before the timer is
    // built and is removed only after the timer is gone.
    QvPlatform::ScopedClock m_scope{m_clock};
    SlideTimer m_timer;
};

TEST_F(SlideTimerTest, PausesStopTheStopwatchAndResumingContinuesFromThere)
{
    m_timer.Start();
    m_clock.Advance(1500ms);
    EXPECT_EQ(m_timer.GetElapsedMs(), 1500u);

    // Each step: pause or resume (or nothing), then the time that passes,
    // then the elapsed time read.
    struct Step {
        const char* what;
        int running; // -1: leave as it is
        std::chrono::milliseconds passes;
        std::uint32_t elapsed;
    };
    // 1500 stays frozen through both pauses. Resuming adds 250 to reach 1750. The second resume
    // does not shift the start again, so the next 250 gives 2000, and one more second of running
    // gives 3000.
    const Step steps[] = {
        {"paused: the time does not grow", 0, 4000ms, 1500},
        {"a second pause keeps the first pause time", 0, 1000ms, 1500},
        {"resumed: continues from the paused value", 1, 250ms, 1750},
        {"a second resume shifts the start once", 1, 250ms, 2000},
        {"running", -1, 1000ms, 3000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.running >= 0) m_timer.SetRunning(step.running == 1);
        m_clock.Advance(step.passes);
        EXPECT_EQ(m_timer.GetElapsedMs(), step.elapsed);
        // A step with running = -1 also expects a running timer, because -1 != 0.
        EXPECT_EQ(m_timer.IsRunning(), step.running != 0);
    }
}

TEST_F(SlideTimerTest, StartingAgainResetsTheCounters)
{
    m_timer.Start();
    m_timer.CountSecond();
    m_timer.CountSecond();
    m_timer.CountTick();
    EXPECT_EQ(m_timer.GetShownSeconds(), 2);
    EXPECT_EQ(m_timer.GetTicks(), 1);
    m_timer.SetRunning(false);
    m_clock.Advance(700ms);

    // The timer was paused with 700 ms passing. Start still resumes it, zeroes both counters and
    // measures from now, so 40 ms later it reads 40.
    m_timer.Start();
    EXPECT_EQ(m_timer.GetShownSeconds(), 0);
    EXPECT_EQ(m_timer.GetTicks(), 0);
    EXPECT_TRUE(m_timer.IsRunning());
    EXPECT_EQ(m_timer.GetElapsedMs(), 0u);
    m_clock.Advance(40ms);
    EXPECT_EQ(m_timer.GetElapsedMs(), 40u);

    m_timer.Clear();
    EXPECT_FALSE(m_timer.IsRunning());
    EXPECT_EQ(m_timer.GetElapsedMs(), 0u);
}

TEST_F(SlideTimerTest, TheElapsedTimeIsTheLow32BitsOfItsMilliseconds)
{
    m_timer.Start();
    // 0x1'0000'0005 ms is 2^32 + 5 ms. Only the low 32 bits survive in the uint32_t result, which
    // is therefore 5.
    m_clock.Advance(std::chrono::milliseconds(0x1'0000'0005LL));
    EXPECT_EQ(m_timer.GetElapsedMs(), 5u);
}

} // namespace
