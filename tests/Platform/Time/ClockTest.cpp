/*
 * Exercises the clock indirection behind the Windows time calls. A ManualClock installed with
 * ScopedClock drives GetTickCount, QueryPerformanceCounter, GetSystemTime and Sleep, and Sleep on
 * it advances time instead of waiting. ScopedClock scopes nest and each restores the clock in
 * force before it, with the real SystemClock as the fallback.
 */
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/FileTimeValue.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;

TEST(Clock, ManualClockDrivesTheCountersAndSleepAdvancesWithoutWaiting)
{
    // The second argument is the monotonic reading in nanoseconds: 5,000,000,000 ns gives 5000 ms
    // of ticks and, at the 10 MHz counter frequency, 50,000,000 counts.
    ManualClock clock(ManualClock::kDefaultStart, 5'000'000'000ULL);
    ScopedClock scope(clock);

    EXPECT_EQ(GetTickCount64(), 5000u);
    EXPECT_EQ(GetTickCount(), 5000u);
    LARGE_INTEGER counter{}, frequency{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&counter));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    EXPECT_EQ(counter.QuadPart, 50'000'000);

    // An hour-long wait returns at once and moves both time scales.
    Sleep(3'600'000);
    // 3,600,000 ms added to the starting 5000 gives 3,605,000; UTC moves by 3600 s of 100 ns
    // ticks.
    EXPECT_EQ(GetTickCount64(), 3'605'000u);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    EXPECT_EQ(QvPlatform::ToUInt64(now), ManualClock::kDefaultStart + 3600ULL * 10'000'000ULL);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    // kDefaultStart is midnight of 1 January 2024, so one hour later the hour reads 1.
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wHour, 1);

    clock.Advance(std::chrono::milliseconds(250));
    EXPECT_EQ(GetTickCount64(), 3'605'250u);
    // 250 ms is 2,500,000 ticks of 100 ns; Advance is not a sleep, so only the one Sleep call is
    // recorded.
    EXPECT_EQ(clock.UtcNow(), ManualClock::kDefaultStart + 3600ULL * 10'000'000ULL + 2'500'000ULL);
    EXPECT_EQ(clock.Sleeps(), std::vector<DWORD>{3'600'000});
}

TEST(Clock, TickCountWrapsAfterThirtyTwoBitsOfMilliseconds)
{
    ManualClock clock;
    ScopedClock scope(clock);
    const ULONGLONG wrap = 1ULL << 32;
    // (2^32 + 7) ms: the 32-bit count keeps only the remainder, 7, while the 64-bit count keeps
    // the whole.
    clock.SetMonotonicNanoseconds((wrap + 7) * 1'000'000ULL);
    EXPECT_EQ(GetTickCount(), 7u);
    EXPECT_EQ(GetTickCount64(), wrap + 7);
}

TEST(Clock, SleepHookSeesTheAdvancedClockAndCanEndALoop)
{
    ManualClock clock;
    ScopedClock scope(clock);
    bool stop = false;
    std::vector<ULONGLONG> ticksSeen;
    // The hook runs after each Sleep has moved the clock, so the first call sees 30,000 and the
    // third sets stop.
    clock.SetSleepHook([&](DWORD) {
        ticksSeen.push_back(GetTickCount64());
        stop = ticksSeen.size() == 3;
    });
    // A retry loop as the system writes them: wait, try again, give up at some point.
    int attempts = 0;
    while (!stop && attempts < 100) {
        ++attempts;
        Sleep(30'000);
    }
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(ticksSeen, (std::vector<ULONGLONG>{30'000, 60'000, 90'000}));
}

TEST(Clock, ConcurrentSleepsAddUp)
{
    ManualClock clock(ManualClock::kDefaultStart, 0);
    constexpr int kThreads = 8, kSleeps = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSleeps; ++i)
                clock.Sleep(2);
        });
    for (auto& thread : threads)
        thread.join();
    // All 8000 sleeps of 2 ms must land: 16,000 ms is 16,000,000,000 ns and 160,000,000 UTC ticks,
    // so a lost update shows as a shortfall.
    EXPECT_EQ(clock.MonotonicNanoseconds(), 2ULL * kThreads * kSleeps * 1'000'000ULL);
    EXPECT_EQ(clock.UtcNow(), ManualClock::kDefaultStart + 2ULL * kThreads * kSleeps * 10'000ULL);
    EXPECT_EQ(clock.Sleeps().size(), static_cast<std::size_t>(kThreads * kSleeps));
}

TEST(Clock, ScopedAndNullClockRestoreTheSystemClock)
{
    ManualClock outer, inner(ManualClock::kDefaultStart + 1);
    {
        ScopedClock a(outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&QvPlatform::CurrentClock(), &inner);
        }
        EXPECT_EQ(&QvPlatform::CurrentClock(), &outer);
        QvPlatform::SetClock(nullptr);
        // Null installs no manual clock, so the system clock is current again.
        EXPECT_EQ(&QvPlatform::CurrentClock(), &QvPlatform::SystemClock());
        QvPlatform::SetClock(&outer);
    }
    // Leaving scope a restores what was current when it was made, the system clock, even though
    // SetClock(&outer) was called inside it.
    EXPECT_EQ(&QvPlatform::CurrentClock(), &QvPlatform::SystemClock());
}

TEST(Clock, SystemClockFollowsTheRealTime)
{
    const time_t before = std::time(nullptr);
    const ULONGLONG utc = QvPlatform::SystemClock().UtcNow();
    const time_t after = std::time(nullptr);
    EXPECT_GE(utc, QvPlatform::FileTimeFromUnix(before));
    // time() truncates to whole seconds, so the UTC reading must lie in [before, after + 1).
    EXPECT_LT(utc, QvPlatform::FileTimeFromUnix(after + 1));

    const ULONGLONG a = QvPlatform::SystemClock().MonotonicNanoseconds();
    const ULONGLONG b = QvPlatform::SystemClock().MonotonicNanoseconds();
    EXPECT_GT(a, 0u);
    EXPECT_LE(a, b);
}
