/*
 * Tests the time-zone rule helpers against zones that QvPlatform::TimeZoneFromPosixRule builds
 * from POSIX TZ strings. The tests run from the lowest step upward: comparing a date with a
 * transition rule, then the daylight state, then the bias in force, and finally the full
 * local-to-UTC conversion. That last conversion is checked as the inverse of
 * SystemTimeToTzSpecificLocalTime over three years. The helpers in the anonymous namespace build
 * dated records and transition rules, format instants for traces, and compare records. Tests that
 * read the current zone set TZ through ScopedEnv and set the current time through a ManualClock
 * installed by ScopedClock.
 */
#include "Utils/TimeZoneRules.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Time/TimeZone.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/TimeUtils.h"

#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace QvUtils;
using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using QvTest::ScopedEnv;

using QvPlatform::TicksFromCivil;

namespace {

// POSIX counts offsets west of UTC as positive, so -1 means one hour east. Daylight time runs from
// the last Sunday of March at the default 02:00 to the last Sunday of October at 03:00. In M3.5.0,
// 3 is the month, 5 is the week where 5 means the last, and 0 is Sunday.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// Ten hours east of UTC, with daylight time from the first Sunday of October at 02:00 to the first
// Sunday of April at 03:00. In this southern zone the daylight period therefore spans the turn of
// the year.
constexpr const char* kSydney = "AEST-10AEDT,M10.1.0,M4.1.0/3";

// Builds a calendar date with milliseconds set to 0. If TicksFromSystemTime refuses the fields,
// the record comes back as given, with wDayOfWeek still 0.
SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SYSTEMTIME st{
        static_cast<WORD>(year),   static_cast<WORD>(month),  0, static_cast<WORD>(day), static_cast<WORD>(hour),
        static_cast<WORD>(minute), static_cast<WORD>(second), 0};
    // Give the record its true day of week, as a converted record has.
    ULONGLONG ticks = 0;
    if (QvPlatform::TicksFromSystemTime(st, ticks)) QvPlatform::SystemTimeFromTicks(ticks, st);
    return st;
}

// Formats a broken-down time in the form the expectations use, such as 2023-07-01 06:30:00.
std::string Text(const SYSTEMTIME& st)
{
    char buffer[32];
    return FormatSystemTime(buffer, sizeof buffer, st);
}

// Gives a tick count the same text, so a failing traced case shows its instant.
std::string Text(ULONGLONG ticks)
{
    char buffer[32];
    return FormatFileTime(buffer, sizeof buffer, ticks);
}

// Converts a POSIX rule for the given year, which decides the calendar date that a Jn rule
// becomes; J300 is 27 October in 2023. EXPECT_TRUE records a bad rule as a failure but still
// returns the zeroed zone, so the calling test goes on.
TIME_ZONE_INFORMATION Zone(const char* rule, int year = 2023)
{
    TIME_ZONE_INFORMATION zone{};
    EXPECT_TRUE(QvPlatform::TimeZoneFromPosixRule(rule, zone, year)) << rule;
    return zone;
}

// Builds a transition rule in the form TIME_ZONE_INFORMATION holds it: year 0, and wDayOfWeek set
// to either a weekday (0 is Sunday) or kAbsoluteDateRule. With a weekday, wDay is the week from 1
// to 5, where 5 means the last such weekday; with kAbsoluteDateRule, wDay is the day of the month.
SYSTEMTIME Rule(int month, int dayOfWeek, int day, int hour, int minute = 0, int second = 0)
{
    return SYSTEMTIME{0,
                      static_cast<WORD>(month),
                      static_cast<WORD>(dayOfWeek),
                      static_cast<WORD>(day),
                      static_cast<WORD>(hour),
                      static_cast<WORD>(minute),
                      static_cast<WORD>(second),
                      0};
}

// Compares every field except wDayOfWeek, so two records that differ only in their day of week
// count as the same time.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

// True in the minute just before a transition whose rule carries seconds or milliseconds. It
// matches on month, hour and minute only, so that minute is skipped on every day of the rule's
// month, not just on the transition day.
bool InLastMinuteBeforeSubMinuteRule(const SYSTEMTIME& local, const SYSTEMTIME& rule)
{
    return (rule.wSecond || rule.wMilliseconds) && local.wMonth == rule.wMonth && local.wHour == rule.wHour &&
           local.wMinute == rule.wMinute;
}

} // namespace

// CompareTransitionDate places a date against the rule's day in the date's own year and month: -1
// before, 0 at the transition, 1 after. The date's seconds count (02:00:01 gives 1), but the
// rule's seconds are dropped (a 02:00:30 rule still matches 02:00:00).
TEST(TimeZoneRules, CompareTransitionDateFindsTheRulesDayInTheDatesMonth)
{
    // Sundays of week 5 in March at 02:00, which is the form that kCentralEurope's M3.5.0 takes.
    const SYSTEMTIME lastSundayOfMarch = Rule(3, 0, 5, 2);
    struct Case {
        SYSTEMTIME date;
        SYSTEMTIME rule;
        int result;
        const char* what;
    };
    const Case cases[] = {
        {Make(2023, 2, 28, 23), lastSundayOfMarch, -1, "earlier month"},
        {Make(2023, 4, 1), lastSundayOfMarch, 1, "later month"},
        // March 2023 has Sundays 5, 12, 19, 26: the fifth means the 26th.
        {Make(2023, 3, 26, 2), lastSundayOfMarch, 0, "the transition minute"},
        {Make(2023, 3, 26, 1, 59, 59), lastSundayOfMarch, -1, "a second before"},
        {Make(2023, 3, 26, 2, 0, 1), lastSundayOfMarch, 1, "a second after"},
        {Make(2023, 3, 19, 12), lastSundayOfMarch, -1, "the Sunday before"},
        {Make(2023, 3, 31), lastSundayOfMarch, 1, "the month's end"},
        // March 2024 has five Sundays; the fifth is the 31st.
        {Make(2024, 3, 31, 2), lastSundayOfMarch, 0, "a real fifth Sunday"},
        {Make(2024, 3, 24, 2), lastSundayOfMarch, -1, "the fourth Sunday of 2024"},
        {Make(2023, 3, 12, 2), Rule(3, 0, 2, 2), 0, "second Sunday"},
        {Make(2023, 3, 12, 2), Rule(3, 0, 2, 2, 0, 30), 0, "the rule's seconds do not count"},
        {Make(2023, 10, 27, 2), Rule(10, QvPlatform::kAbsoluteDateRule, 27, 2), 0, "day of the month"},
        {Make(2023, 10, 26, 2), Rule(10, QvPlatform::kAbsoluteDateRule, 27, 2), -1, "day before a day of the month"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CompareTransitionDate(c.date, c.rule), c.result);
    }
}

// GetTimeZoneIdForTime gives 0 for a zone without daylight rules, 1 for standard time and 2 for
// daylight time, matching the TIME_ZONE_ID_ values. With isLocal the time is read as wall-clock
// time against the rule's hour; otherwise it is read as UTC. For CET in spring, local 02:00 is
// already daylight time, and UTC 01:00 (which is 02:00 standard time) also gives 2. In autumn,
// local 03:00 and UTC 01:00 both mark the return to standard time.
TEST(TimeZoneRules, DaylightStateOfLocalAndUtcTimes)
{
    const TIME_ZONE_INFORMATION cet = Zone(kCentralEurope);
    const TIME_ZONE_INFORMATION sydney = Zone(kSydney);
    // The rule has no daylight part, so the state is 0 all year.
    const TIME_ZONE_INFORMATION india = Zone("IST-5:30");
    // J60 and J300 count days without 29 February. Daylight time runs from 1 March at 02:00 to 27
    // October 2023 at the default 02:00, which the cases below call a day-of-the-month rule.
    const TIME_ZONE_INFORMATION dayOfYear = Zone("XST3XDT,J60/2,J300");
    struct Case {
        const TIME_ZONE_INFORMATION* zone;
        ULONGLONG time;
        bool isLocal;
        int state;
        const char* what;
    };
    const Case cases[] = {
        {&india, TicksFromCivil(2023, 7, 1), true, 0, "no daylight saving"},
        {&cet, TicksFromCivil(2023, 7, 1, 12), true, 2, "summer"},
        {&cet, TicksFromCivil(2023, 12, 1, 12), true, 1, "winter"},
        {&cet, TicksFromCivil(2023, 3, 26, 2), true, 2, "local time at the daylight transition minute"},
        {&cet, TicksFromCivil(2023, 3, 26, 1, 59, 59), true, 1, "local time a second before it"},
        {&cet, TicksFromCivil(2023, 10, 29, 2, 59, 59), true, 2, "local time before the standard transition"},
        {&cet, TicksFromCivil(2023, 10, 29, 3), true, 1, "local time at the standard transition"},
        {&cet, TicksFromCivil(2023, 3, 26, 0, 59, 59), false, 1, "UTC before daylight time"},
        {&cet, TicksFromCivil(2023, 3, 26, 1), false, 2, "UTC at the start of daylight time"},
        {&cet, TicksFromCivil(2023, 10, 29, 0, 59, 59), false, 2, "UTC before standard time"},
        {&cet, TicksFromCivil(2023, 10, 29, 1), false, 1, "UTC at the start of standard time"},
        {&sydney, TicksFromCivil(2023, 1, 15, 12), true, 2, "southern January"},
        {&sydney, TicksFromCivil(2023, 7, 15, 12), true, 1, "southern July"},
        {&sydney, TicksFromCivil(2023, 12, 31, 23), true, 2, "southern New Year's Eve"},
        {&dayOfYear, TicksFromCivil(2023, 10, 26, 12), true, 2, "before a day-of-the-month rule"},
        {&dayOfYear, TicksFromCivil(2023, 10, 27, 12), true, 1, "after a day-of-the-month rule"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + Text(c.time));
        EXPECT_EQ(GetTimeZoneIdForTime(*c.zone, c.time, c.isLocal), c.state);
    }
}

// A weekday rule must name a week from 1 to 5. With wDay 0 or 6 in either rule, the state is -1
// with ERROR_INVALID_PARAMETER, and both the bias lookup and the local-to-UTC conversion fail.
TEST(TimeZoneRules, WeekdayRulesOutsideTheFirstToFifthWeekAreInvalid)
{
    const TIME_ZONE_INFORMATION cet = Zone(kCentralEurope);
    const SYSTEMTIME local = Make(2023, 7, 1, 12);
    // These are the values just outside the valid range of 1 to 5.
    for (WORD day : {0, 6}) {
        for (bool daylightRule : {true, false}) {
            SCOPED_TRACE(std::to_string(day) + (daylightRule ? " in the daylight rule" : " in the standard rule"));
            TIME_ZONE_INFORMATION zone = cet;
            (daylightRule ? zone.DaylightDate : zone.StandardDate).wDay = day;
            // Cleared first, so the error checked next can only come from this call.
            SetLastError(ERROR_SUCCESS);
            EXPECT_EQ(GetTimeZoneIdForTime(zone, TicksFromCivil(2023, 7, 1), true), -1);
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
            LONG bias = 99;
            EXPECT_FALSE(GetTimeZoneBiasForTime(zone, TicksFromCivil(2023, 7, 1), true, bias));
            SYSTEMTIME utc{};
            EXPECT_FALSE(TzSpecificLocalTimeToSystemTimeCompat(&zone, &local, &utc));
        }
    }
    // A daylight rule without a standard rule (month 0) is also refused with -1.
    TIME_ZONE_INFORMATION noStandard = cet;
    noStandard.StandardDate.wMonth = 0;
    EXPECT_EQ(GetTimeZoneIdForTime(noStandard, TicksFromCivil(2023, 7, 1), true), -1);
}

// The bias in force is Bias plus either StandardBias or DaylightBias, depending on the state, in
// minutes west of UTC. For CET, -60 plus a daylight bias of -60 gives -120 in July, and -60 in
// December. The altered zone gives -60 + 5 = -55. The 3:30 rule has a Bias of 210, and July
// daylight time takes 60 off, giving 150.
TEST(TimeZoneRules, BiasInForceFollowsTheState)
{
    TIME_ZONE_INFORMATION odd = Zone(kCentralEurope);
    odd.StandardBias = 5; // unusual, but the sum must take it
    struct Case {
        // Held by value, so the change made to odd travels with its case.
        const TIME_ZONE_INFORMATION zone;
        ULONGLONG time;
        LONG bias;
    };
    const Case cases[] = {
        {Zone("IST-5:30"), TicksFromCivil(2023, 7, 1), -330},
        {Zone(kCentralEurope), TicksFromCivil(2023, 7, 1), -120},
        {Zone(kCentralEurope), TicksFromCivil(2023, 12, 1), -60},
        {odd, TicksFromCivil(2023, 12, 1), -55},
        {Zone("NST3:30NDT,M3.2.0,M11.1.0"), TicksFromCivil(2023, 7, 1), 150},
    };
    for (const Case& c : cases) {
        LONG bias = 0;
        EXPECT_TRUE(GetTimeZoneBiasForTime(c.zone, c.time, true, bias));
        EXPECT_EQ(bias, c.bias);
    }
}

// UTC is local time plus the bias in force at that local time, and a null zone means the current
// zone from TZ. For <-03>3, which is three hours west with a bracketed name, 22:00 on 1 January
// plus 180 minutes gives 01:00 on 2 January.
TEST(TimeZoneRules, LocalToUtcByTheComputedRules)
{
    struct Case {
        const char* rule; // null: the current zone (TZ is Central European)
        SYSTEMTIME local;
        const char* utc;
    };
    const Case cases[] = {
        {"IST-5:30", Make(2023, 7, 1, 12), "2023-07-01 06:30:00"},
        {"<-03>3", Make(2023, 1, 1, 22), "2023-01-02 01:00:00"},
        {kCentralEurope, Make(2023, 7, 1, 12), "2023-07-01 10:00:00"},
        {kCentralEurope, Make(2023, 12, 1, 12), "2023-12-01 11:00:00"},
        {nullptr, Make(2023, 7, 1, 12), "2023-07-01 10:00:00"},
        {nullptr, Make(2023, 12, 1, 12), "2023-12-01 11:00:00"},
        // The repeated hour is taken as daylight time, the skipped one too.
        {kCentralEurope, Make(2023, 10, 29, 2, 30), "2023-10-29 00:30:00"},
        {kCentralEurope, Make(2023, 3, 26, 2, 30), "2023-03-26 00:30:00"},
        {kSydney, Make(2023, 1, 1, 12), "2023-01-01 01:00:00"},
        {kSydney, Make(2023, 7, 1, 12), "2023-07-01 02:00:00"},
    };
    // Set for the whole loop, so the null-zone cases read Central European rules and agree with
    // the kCentralEurope rows.
    ScopedEnv tz("TZ", kCentralEurope);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule ? c.rule : "current zone") + " " + Text(c.local));
        TIME_ZONE_INFORMATION zone{};
        // For the null-zone cases, zone stays zeroed and is not passed.
        if (c.rule) zone = Zone(c.rule);
        SYSTEMTIME utc{};
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTimeCompat(c.rule ? &zone : nullptr, &c.local, &utc));
        EXPECT_EQ(Text(utc), c.utc);
    }

    const TIME_ZONE_INFORMATION cet = Zone(kCentralEurope);
    // 2023 is not a leap year, so this date is not a real day and the conversion must refuse it.
    const SYSTEMTIME invalid = Make(2023, 2, 29);
    SYSTEMTIME utc{};
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTimeCompat(&cet, &invalid, &utc));
    // A missing local time makes the call fail.
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTimeCompat(&cet, nullptr, &utc));
    // East of UTC the first hour of 1601 has no UTC form.
    const SYSTEMTIME first = Make(1601, 1, 1);
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTimeCompat(&cet, &first, &utc));
}

// Converts UTC to local time with SystemTimeToTzSpecificLocalTime and back again with the compat
// function. The result must be the same UTC instant for each rule. The rules include half-hour and
// 45-minute offsets, a half-hour daylight shift, transitions at 24:00 and Jn rules.
TEST(TimeZoneRules, LocalToUtcInvertsTheSystemConversionOutsideTheRepeatedHour)
{
    const char* rules[] = {kCentralEurope,
                           "EST5EDT,M3.2.0,M11.1.0",
                           kSydney,
                           "NST3:30NDT,M3.2.0,M11.1.0",
                           "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
                           "LHST-10:30LHDT-11,M10.1.0,M4.1.0",
                           "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
                           "XST3XDT,J60/2,J300",
                           "IST-5:30"};
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        // The zone is built for 2024 while the grid spans 2023 to 2025, so the weekday rules must
        // find their day in each of those years.
        const TIME_ZONE_INFORMATION zone = Zone(rule, 2024);
        // The length of the repeated local hour in ticks: |DaylightBias| minutes times 600,000,000
        // ticks per minute. For CET, 60 minutes gives 36,000,000,000 ticks, one hour.
        const ULONGLONG repeated = static_cast<ULONGLONG>(std::abs(zone.DaylightBias)) * 600'000'000ULL;
        // The grid loop stops once five mismatches have been seen, so a broken rule reports only a
        // few of them.
        int checked = 0, failures = 0;
        // Steps of 15 minutes (900 seconds of 10,000,000 ticks each) from the start of 2023 to the
        // end of 2025.
        for (ULONGLONG grid = TicksFromCivil(2023, 1, 1); grid < TicksFromCivil(2026, 1, 1) && failures < 5;
             grid += 900 * 10'000'000ULL) {
            // Checks each grid point and the second before it, so the last second before a
            // transition on a quarter hour is covered too.
            for (ULONGLONG t : {grid, ULONGLONG{grid - 10'000'000ULL}}) {
                // After the change to standard time the local clock repeats
                // an hour; those local times are read as daylight time.
                if (QvPlatform::TimeZoneIdAt(zone, t) == TIME_ZONE_ID_STANDARD &&
                    QvPlatform::TimeZoneIdAt(zone, t - repeated) == TIME_ZONE_ID_DAYLIGHT)
                    continue;
                SYSTEMTIME utc{}, local{}, back{};
                QvPlatform::SystemTimeFromTicks(t, utc);
                // The system conversion is the reference that the compat function must invert.
                ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &utc, &local));
                // The computed rules count whole minutes: a transition at 24:00,
                // held as 23:59:59.999, moves to 23:59 for them.
                if (InLastMinuteBeforeSubMinuteRule(local, zone.DaylightDate) ||
                    InLastMinuteBeforeSubMinuteRule(local, zone.StandardDate))
                    continue;
                // A refused local time stops the test, because the round trip cannot then be
                // judged.
                ASSERT_TRUE(TzSpecificLocalTimeToSystemTimeCompat(&zone, &local, &back)) << Text(local);
                ++checked;
                // Compares all fields except the day of week; each mismatch is reported with the
                // whole chain of conversions.
                if (!SameTime(back, utc)) {
                    ++failures;
                    ADD_FAILURE() << Text(utc) << " UTC -> " << Text(local) << " local -> " << Text(back);
                }
            }
        }
        // Three years of quarter hours give 1096 × 96 = 105,216 grid points, each checked at two
        // instants, 210,432 in all. After the skipped repeated hours and sub-minute minutes, more
        // than 200,000 remain.
        EXPECT_GT(checked, 200000);
    }
}

// GetTimeZoneOffsetSeconds gives the current zone's offset in seconds west of UTC at the clock's
// current time, and writes the abbreviation in force. CEST in July gives -7200 and CET in December
// gives -3600. July in Sydney is standard time, so it gives AEST at -36000.
TEST(TimeZoneRules, OffsetSecondsOfTheCurrentZone)
{
    // The test sets the clock, so the daylight state follows each case's current time and not the
    // real date.
    ManualClock clock(TicksFromCivil(2023, 7, 1, 12));
    ScopedClock scope(clock);
    struct Case {
        const char* tz;
        ULONGLONG now;
        LONG seconds;
        const wchar_t* name;
    };
    const Case cases[] = {
        {kCentralEurope, TicksFromCivil(2023, 7, 1, 12), -7200, L"CEST"},
        {kCentralEurope, TicksFromCivil(2023, 12, 1, 12), -3600, L"CET"},
        {kSydney, TicksFromCivil(2023, 7, 1, 12), -36000, L"AEST"},
        {"EST5EDT,M3.2.0,M11.1.0", TicksFromCivil(2023, 12, 1, 12), 18000, L"EST"},
        {"IST-5:30", TicksFromCivil(2023, 7, 1, 12), -19800, L"IST"},
        {"UTC0", TicksFromCivil(2023, 7, 1, 12), 0, L"UTC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedEnv tz("TZ", c.tz);
        clock.SetUtcNow(c.now);
        // Prefilled so the expectation shows that the name is overwritten.
        wchar_t name[32] = L"stale";
        EXPECT_EQ(GetTimeZoneOffsetSeconds(name, 32), c.seconds);
        EXPECT_STREQ(name, c.name);
        // The overload without a buffer returns the same number.
        EXPECT_EQ(GetTimeZoneOffsetSeconds(), c.seconds);
    }
    ScopedEnv tz("TZ", kCentralEurope);
    clock.SetUtcNow(TicksFromCivil(2023, 7, 1, 12));
    // Room for two characters and the terminator: the name is cut to CE while the offset stays
    // -7200.
    wchar_t small[3] = L"xx";
    EXPECT_EQ(GetTimeZoneOffsetSeconds(small, 3), -7200);
    EXPECT_STREQ(small, L"CE");
}

// GetTimeZoneOffsetFromInformation picks the bias and the name from the given id rather than from
// a date. Unknown and standard take the standard part, and daylight takes the daylight part.
// TIME_ZONE_ID_INVALID falls back to standard and logs Invalid time. An id of 3 returns 0 and
// leaves the name unwritten.
TEST(TimeZoneRules, OffsetFromInformationByZoneId)
{
    const TIME_ZONE_INFORMATION cet = Zone(kCentralEurope);
    using Line = QvTest::CapturingLog::Line;
    struct Case {
        DWORD id;
        LONG seconds;
        const wchar_t* name;
        std::vector<Line> log;
    };
    const Case cases[] = {
        {TIME_ZONE_ID_UNKNOWN, -3600, L"CET", {}},
        {TIME_ZONE_ID_STANDARD, -3600, L"CET", {}},
        {TIME_ZONE_ID_DAYLIGHT, -7200, L"CEST", {}},
        // Written whatever the log mask lets through.
        {TIME_ZONE_ID_INVALID, -3600, L"CET", {Line{std::nullopt, "Invalid time"}}},
        {3, 0, L"untouched", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QvTest::CapturingLog log(0);
        wchar_t name[16] = L"untouched";
        EXPECT_EQ(GetTimeZoneOffsetFromInformation(cet, c.id, name, 16), c.seconds);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(log.lines, c.log);
        // A null buffer with size 0 is accepted and gives the same seconds.
        EXPECT_EQ(GetTimeZoneOffsetFromInformation(cet, c.id, nullptr, 0), c.seconds);
    }
}
