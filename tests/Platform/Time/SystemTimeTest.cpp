/*
 * Tests the conversions between SYSTEMTIME and FILETIME ticks of 100 ns counted from 1601. It
 * covers which fields SystemTimeToFileTime accepts, exact round trips for fixed and random
 * instants, the weekday FileTimeToSystemTime fills in, and the limits at both ends. The last two
 * tests install a ManualClock and set TZ, so the local conversions read the zone bias in force at
 * the clock's instant. Make and Text build and print the records; Text includes the weekday so a
 * mismatch shows every field.
 */
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0, int dow = 0)
{
    // The initialiser follows the field order of SYSTEMTIME, which puts the day of week between
    // month and day; dow is therefore last among the parameters but third here.
    return SYSTEMTIME{static_cast<WORD>(year),   static_cast<WORD>(month), static_cast<WORD>(dow),
                      static_cast<WORD>(day),    static_cast<WORD>(hour),  static_cast<WORD>(minute),
                      static_cast<WORD>(second), static_cast<WORD>(ms)};
}

std::string Text(const SYSTEMTIME& st)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", st.wYear, st.wMonth, st.wDay,
                  st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
    return text;
}

} // namespace

TEST(SystemTime, ValidationFollowsTheWindowsRules)
{
    struct Case {
        SYSTEMTIME st;
        bool valid;
        const char* what;
    };
    const Case cases[] = {
        {Make(1601, 1, 1), true, "first day of the scale"},
        {Make(30827, 12, 31, 23, 59, 59, 999), true, "last accepted instant"},
        {Make(2024, 2, 29), true, "leap day"},
        {Make(2000, 2, 29), true, "leap day of a 400th year"},
        {Make(2024, 1, 1, 0, 0, 0, 0, 6), true, "wrong day of week is ignored"},
        {Make(2024, 1, 1, 0, 0, 0, 0, 42), true, "impossible day of week is ignored"},
        {Make(1600, 12, 31, 23, 59, 59, 999), false, "year before 1601"},
        {Make(30828, 1, 1), false, "year after 30827"},
        {Make(2023, 0, 1), false, "month 0"},
        {Make(2023, 13, 1), false, "month 13"},
        {Make(2023, 1, 0), false, "day 0"},
        {Make(2023, 2, 29), false, "29 February of a common year"},
        {Make(1900, 2, 29), false, "29 February of a century year"},
        {Make(2023, 4, 31), false, "31 April"},
        {Make(2023, 1, 32), false, "32 January"},
        {Make(2023, 1, 1, 24), false, "hour 24"},
        {Make(2023, 1, 1, 0, 60), false, "minute 60"},
        {Make(2023, 1, 1, 0, 0, 60), false, "second 60"},
        {Make(2023, 1, 1, 0, 0, 0, 1000), false, "1000 milliseconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A recognisable pattern in both halves shows whether a failing call wrote to the output.
        FILETIME ft{0xAAAAAAAA, 0xBBBBBBBB};
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SystemTimeToFileTime(&c.st, &ft) != FALSE, c.valid);
        if (c.valid) {
            EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        } else {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
            // ToUInt64 puts the high half above the low one, hence the order of the two patterns.
            EXPECT_EQ(QvPlatform::ToUInt64(ft), 0xBBBBBBBBAAAAAAAAULL) << "output written on failure";
        }
    }
}

TEST(SystemTime, KnownInstantsConvertBothWaysWithTheirDayOfWeek)
{
    struct Case {
        SYSTEMTIME st; // with the day of week FileTimeToSystemTime computes
        ULONGLONG ticks;
    };
    // The 1969 row lies one millisecond, 10,000 ticks, before the 1970 row; weekdays count from
    // Sunday as 0, so the first day of the scale is a Monday, 1.
    const Case cases[] = {
        {Make(1601, 1, 1, 0, 0, 0, 0, 1), 0},
        {Make(1969, 12, 31, 23, 59, 59, 999, 3), 116444735999990000ULL},
        {Make(1970, 1, 1, 0, 0, 0, 0, 4), QvPlatform::kUnixEpochAsFileTime},
        {Make(2000, 2, 29, 12, 34, 56, 789, 2), 125963012967890000ULL},
        {Make(2024, 1, 1, 0, 0, 0, 0, 1), QvPlatform::ManualClock::kDefaultStart},
        {Make(2100, 3, 1, 0, 0, 0, 0, 1), 157520160000000000ULL},
        {Make(9999, 12, 31, 23, 59, 59, 0, 5), 2650467743990000000ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.st));
        FILETIME ft{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        EXPECT_EQ(QvPlatform::ToUInt64(ft), c.ticks);
        SYSTEMTIME back{};
        // The reverse direction starts from the expected ticks, not from the first result, so each
        // direction is checked on its own.
        const FILETIME in = QvPlatform::ToFileTime(c.ticks);
        ASSERT_TRUE(FileTimeToSystemTime(&in, &back));
        EXPECT_EQ(Text(back), Text(c.st));
    }
}

TEST(SystemTime, LargestFileTimeConvertsAndBeyondFails)
{
    SYSTEMTIME st{};
    // The largest value that fits a signed 64-bit number still converts; setting the top bit, as
    // below, makes it negative as a signed number and is refused.
    const FILETIME largest = QvPlatform::ToFileTime(0x7FFFFFFFFFFFFFFFULL);
    ASSERT_TRUE(FileTimeToSystemTime(&largest, &st));
    EXPECT_EQ(Text(st), "30828-09-14 02:48:05.477 dow 4");
    // ... but that year is beyond what SystemTimeToFileTime accepts, as on Windows.
    FILETIME back{};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &back));

    const FILETIME beyond = QvPlatform::ToFileTime(0x8000000000000000ULL);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &st));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemTime, RandomInstantsRoundTripAndAgreeOnTheWeekday)
{
    // A fixed seed keeps the 20,000 instants the same from run to run.
    std::mt19937_64 random(1601);
    // Every day that SystemTimeToFileTime accepts back (up to the end of 30827).
    const auto lastDay =
        static_cast<ULONGLONG>(QvPlatform::DaysFromCivil(30827, 12, 31) - QvPlatform::kFileTimeEpochDays);
    std::uniform_int_distribution<ULONGLONG> days(0, lastDay);
    std::uniform_int_distribution<ULONGLONG> ms(0, 86'399'999);
    for (int i = 0; i < 20000; ++i) {
        const ULONGLONG d = days(random);
        // Whole days plus a millisecond within the day keep the tick count a whole number of
        // milliseconds, so the round trip through SYSTEMTIME must be exact.
        const ULONGLONG ticks = d * QvPlatform::kTicksPerDay + ms(random) * QvPlatform::kTicksPerMillisecond;
        const FILETIME ft = QvPlatform::ToFileTime(ticks);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        // Day d = 6 gives (6 + 1) % 7 = 0, a Sunday.
        ASSERT_EQ(st.wDayOfWeek, (d + 1) % 7) << Text(st); // 1601-01-01 was a Monday
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back)) << Text(st);
        ASSERT_EQ(QvPlatform::ToUInt64(back), ticks) << Text(st);
    }
}

TEST(SystemTime, SubMillisecondTicksAreDroppedBySystemTime)
{
    const FILETIME ft = QvPlatform::ToFileTime(QvPlatform::kUnixEpochAsFileTime + 12'345'678);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    // 12,345,678 ticks are 1.2345678 s; the 0.5678 ms left over is dropped rather than rounded,
    // giving .234.
    EXPECT_EQ(Text(st), "1970-01-01 00:00:01.234 dow 4");
}

TEST(SystemTime, CompareFileTimeOrdersBothHalves)
{
    // a has the larger low half and b the larger high half, so comparing the low halves alone
    // would order them the wrong way.
    const FILETIME a = QvPlatform::ToFileTime(0x00000001FFFFFFFFULL);
    const FILETIME b = QvPlatform::ToFileTime(0x0000000200000000ULL);
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(SystemTime, LocalFileTimeConversionsUseTheBiasInForceNow)
{
    // Central European summer time now: a winter instant is still shifted by
    // two hours, which is what Windows does too.
    QvTest::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // The clock stands in July, when the rule gives daylight time, two hours east of UTC.
    QvPlatform::ManualClock clock(QvPlatform::TicksFromCivil(2023, 7, 1, 10));
    QvPlatform::ScopedClock scope(clock);

    const ULONGLONG december = QvPlatform::TicksFromCivil(2023, 12, 1, 10);
    const FILETIME utc = QvPlatform::ToFileTime(december);
    FILETIME local{}, back{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // December falls in standard time under the rule, yet the two-hour bias in force in July is
    // what is applied.
    EXPECT_EQ(QvPlatform::ToUInt64(local), december + 2 * 3600 * QvPlatform::kTicksPerSecond);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(QvPlatform::ToUInt64(back), december);

    // West of UTC, the first hours of the scale have no UTC instant.
    QvTest::ScopedEnv west("TZ", "EST5");
    // One second after the start of the scale, five hours west would give a local time before tick
    // 0.
    const FILETIME early = QvPlatform::ToFileTime(QvPlatform::kTicksPerSecond);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(FileTimeToLocalFileTime(&early, &local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemTime, GetLocalTimeFollowsTheZoneRulesAtTheClocksInstant)
{
    QvTest::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case {
        SYSTEMTIME utc;
        SYSTEMTIME local;
    };
    // Daylight in July gives +2 on a Saturday, standard in December gives +1 on a Friday, and the
    // last case rolls into the new year on a Monday.
    const Case cases[] = {
        {Make(2023, 7, 1, 10), Make(2023, 7, 1, 12, 0, 0, 0, 6)},
        {Make(2023, 12, 1, 10), Make(2023, 12, 1, 11, 0, 0, 0, 5)},
        {Make(2023, 12, 31, 23, 30), Make(2024, 1, 1, 0, 30, 0, 0, 1)},
    };
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scope(clock);
    for (const Case& c : cases) {
        ULONGLONG ticks = 0;
        ASSERT_TRUE(QvPlatform::TicksFromSystemTime(c.utc, ticks));
        // Each case moves the clock, so GetLocalTime reads the rule at that instant and not at a
        // fixed one.
        clock.SetUtcNow(ticks);
        SYSTEMTIME local{};
        GetLocalTime(&local);
        EXPECT_EQ(Text(local), Text(c.local));
    }
}
