/*
 * Tests how the platform layer turns POSIX TZ rules and TZif zone files into Windows
 * TIME_ZONE_INFORMATION records and uses them for local time. Rule strings are converted for a
 * reference year and compared field by field through Describe. TimeZoneIdAt on the result is then
 * checked against glibc's localtime_r for the same rule over whole years. Zone files written by
 * MakeTzif into temporary directories are found through TZ and TZDIR and read for their footer
 * rule, their last local time type when no usable footer exists, and their listed transitions
 * before the footer takes over. A ManualClock fixes the instant at which GetTimeZoneInformation,
 * GetLocalTime and CurrentZoneOffset look up the zone.
 */
#include "Platform/Time/TimeZone.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using QvTest::ScopedEnv;

using QvPlatform::TicksFromCivil;

namespace {

// Day of week and milliseconds stay zero, and Text prints neither.
SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return SYSTEMTIME{
        static_cast<WORD>(year),   static_cast<WORD>(month),  0, static_cast<WORD>(day), static_cast<WORD>(hour),
        static_cast<WORD>(minute), static_cast<WORD>(second), 0};
}

std::string Text(const SYSTEMTIME& st)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return text;
}

// Prints month.day.weekday and the time. For month-week rules the day is the week of the month, 5
// meaning the last, and weekday 0 is Sunday. Day-of-year rules print weekday 7 with an actual
// date.
std::string Rule(const SYSTEMTIME& r)
{
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u %02u:%02u:%02u.%03u", r.wMonth, r.wDay, r.wDayOfWeek, r.wHour, r.wMinute,
                  r.wSecond, r.wMilliseconds);
    return text;
}

// The whole record in one line, so that a failing case shows every field.
std::string Describe(const TIME_ZONE_INFORMATION& z)
{
    return "bias " + std::to_string(z.Bias) + " | " + QvPlatform::WideToUtf8(z.StandardName) + " " +
           Rule(z.StandardDate) + " " + std::to_string(z.StandardBias) + " | " +
           QvPlatform::WideToUtf8(z.DaylightName) + " " + Rule(z.DaylightDate) + " " + std::to_string(z.DaylightBias);
}

// EXPECT_TRUE rather than ASSERT_TRUE, so a refused rule is reported and the all-zero record still
// comes back for the caller to compare.
TIME_ZONE_INFORMATION FromRule(const char* rule, int year = 2024)
{
    TIME_ZONE_INFORMATION zone{};
    EXPECT_TRUE(QvPlatform::TimeZoneFromPosixRule(rule, zone, year)) << rule;
    return zone;
}

// ---- TZif files written by the tests ---------------------------------------

struct TzifType {
    std::int32_t offset; // seconds east of UTC
    bool daylight;
    std::string name;
};

// Writes the low bytes of value, most significant first, as TZif stores its numbers: 258 in 4
// bytes gives 00 00 01 02.
void PutBigEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds a TZif file with no leap seconds and no standard/wall or UT/local indicators. Version
// '\0' writes only the 32-bit block; version '2' or later adds a second header, the 64-bit block
// and the footer rule between newlines. One header lambda serves both blocks since they hold the
// same transitions and types.
std::string MakeTzif(char version, const std::vector<std::pair<std::int64_t, std::uint8_t>>& transitions,
                     const std::vector<TzifType>& types, const std::string& footer)
{
    // Names are stored back to back, each with a terminator; nameAt keeps each type's starting
    // offset, which is written as one byte, so the names must total under 256 bytes.
    std::string names;
    std::vector<std::size_t> nameAt;
    for (const TzifType& t : types) {
        nameAt.push_back(names.size());
        names += t.name;
        names += '\0';
    }
    const auto header = [&] {
        std::string h = "TZif";
        h += version;
        h.append(15, '\0');
        // The three zero counts are the indicator and leap-second counts the file does not use;
        // the rest give the number of transitions, types and name bytes.
        for (std::uint64_t count :
             {std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{transitions.size()},
              std::uint64_t{types.size()}, std::uint64_t{names.size()}})
            PutBigEndian(h, count, 4);
        return h;
    };
    const auto block = [&](int timeSize) {
        std::string b;
        // Transition times come first in timeSize bytes each, then one type index byte per
        // transition, then six bytes per type: offset, daylight flag and name offset.
        for (const auto& [when, _] : transitions)
            PutBigEndian(b, static_cast<std::uint64_t>(when), timeSize);
        for (const auto& [_, type] : transitions)
            b += static_cast<char>(type);
        for (std::size_t i = 0; i < types.size(); ++i) {
            // Casting through uint32 keeps the two's-complement bytes of a negative offset.
            PutBigEndian(b, static_cast<std::uint32_t>(types[i].offset), 4);
            b += static_cast<char>(types[i].daylight ? 1 : 0);
            b += static_cast<char>(nameAt[i]);
        }
        return b + names;
    };
    std::string file = header() + block(4);
    // Comparing the character lets '\0' stand for a version 1 file, which ends after the 32-bit
    // block.
    if (version >= '2') file += header() + block(8) + "\n" + footer + "\n";
    return file;
}

// Offsets are seconds east: 36000 is ten hours, AEST, and 39600 eleven, AEDT.
const std::vector<TzifType> kSydneyTypes = {{36292, false, "LMT"}, {36000, false, "AEST"}, {39600, true, "AEDT"}};
const std::vector<std::pair<std::int64_t, std::uint8_t>> kSydneyTransitions = {{-2364113092LL, 1}, {1696089600LL, 2}};
constexpr const char* kSydneyRule = "AEST-10AEDT,M10.1.0,M4.1.0/3";
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

// The offset glibc computes from the same rule, east of UTC in seconds.
long GlibcOffset(ULONGLONG ticks)
{
    // Converts 100 ns ticks from 1601 to Unix seconds by taking off the FILETIME of the Unix
    // epoch; localtime_r then applies whatever TZ the caller has set, and tm_gmtoff is in seconds
    // east.
    const time_t t = static_cast<time_t>((static_cast<long long>(ticks) - 116444736000000000LL) / 10000000LL);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

} // namespace

TEST(TimeZone, PosixRulesBecomeWindowsRecords)
{
    struct Case {
        const char* rule;
        int year;
        const char* record;
    };
    // Bias and DaylightBias are minutes west of UTC: CET-1 gives -60, and daylight one hour ahead
    // adds -60. A rule without a time changes at 02:00, and /3 on M10.5.0 gives the 03:00 of the
    // standard date. In the all-year daylight row, EDT is one hour ahead of EST5, hence bias 240.
    const Case cases[] = {
        {kCentralEurope, 2024, "bias -60 | CET 10.5.0 03:00:00.000 0 | CEST 3.5.0 02:00:00.000 -60"},
        {"EST5EDT,M3.2.0,M11.1.0", 2024, "bias 300 | EST 11.1.0 02:00:00.000 0 | EDT 3.2.0 02:00:00.000 -60"},
        // Without rules, the long-standing default (the United States rules).
        {"EST5EDT", 2024, "bias 300 | EST 11.1.0 02:00:00.000 0 | EDT 3.2.0 02:00:00.000 -60"},
        {kSydneyRule, 2024, "bias -600 | AEST 4.1.0 03:00:00.000 0 | AEDT 10.1.0 02:00:00.000 -60"},
        {"UTC0", 2024, "bias 0 | UTC 0.0.0 00:00:00.000 0 | UTC 0.0.0 00:00:00.000 0"},
        {"IST-5:30", 2024, "bias -330 | IST 0.0.0 00:00:00.000 0 | IST 0.0.0 00:00:00.000 0"},
        {"NST3:30NDT,M3.2.0,M11.1.0", 2024, "bias 210 | NST 11.1.0 02:00:00.000 0 | NDT 3.2.0 02:00:00.000 -60"},
        {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", 2024,
         "bias -765 | +1245 4.1.0 03:45:00.000 0 | +1345 9.5.0 02:45:00.000 -60"},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 2024,
         "bias -630 | LHST 4.1.0 02:00:00.000 0 | LHDT 10.1.0 02:00:00.000 -30"},
        {"<-03>3", 2024, "bias 180 | -03 0.0.0 00:00:00.000 0 | -03 0.0.0 00:00:00.000 0"},
        {"<+03>-3", 2024, "bias -180 | +03 0.0.0 00:00:00.000 0 | +03 0.0.0 00:00:00.000 0"},
        // 24:00 stays on the rule's own day, a millisecond early.
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", 2024, "bias 240 | -04 4.1.6 23:59:59.999 0 | -03 9.1.6 23:59:59.999 -60"},
        // Other times outside the day are fitted to the reference year.
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", 2024, "bias -120 | EET 10.5.6 02:00:00.000 0 | EEST 3.5.6 02:00:00.000 -60"},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", 2029, "bias -120 | EET 10.5.6 02:00:00.000 0 | EEST 3.4.6 02:00:00.000 -60"},
        {"IST-2IDT,M3.4.4/26,M10.5.0", 2024, "bias -120 | IST 10.5.0 02:00:00.000 0 | IDT 3.5.5 02:00:00.000 -60"},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2024, "bias 120 | -02 10.5.0 00:00:00.000 0 | -01 3.5.6 23:00:00.000 -60"},
        // Day-of-year rules become absolute dates (day of week 7).
        {"XST3XDT,J60/2,J300", 2023, "bias 180 | XST 10.27.7 02:00:00.000 0 | XDT 3.1.7 02:00:00.000 -60"},
        {"XST3XDT,J60/2,J300", 2024, "bias 180 | XST 10.27.7 02:00:00.000 0 | XDT 3.1.7 02:00:00.000 -60"},
        {"XST3XDT,59,300", 2023, "bias 180 | XST 10.28.7 02:00:00.000 0 | XDT 3.1.7 02:00:00.000 -60"},
        {"XST3XDT,59,300", 2024, "bias 180 | XST 10.27.7 02:00:00.000 0 | XDT 2.29.7 02:00:00.000 -60"},
        // Daylight time all year is a fixed zone at the daylight offset.
        {"EST5EDT,0/0,J365/25", 2024, "bias 240 | EDT 0.0.0 00:00:00.000 0 | EDT 0.0.0 00:00:00.000 0"},
    };
    // In the fitted rows, M3.4.4/50 is the fourth Thursday of March plus 50 hours, a Saturday at
    // 02:00. In 2024 that is 30 March, the last Saturday, hence 3.5.6; in 2029 it is 24 March, the
    // fourth, hence 3.4.6. J300 skips 29 February and is always 27 October, whereas zero-based 300
    // is 28 October in 2023 and 27 October in 2024. Zero-based 59 is likewise 1 March or 29
    // February.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " in " + std::to_string(c.year));
        EXPECT_EQ(Describe(FromRule(c.rule, c.year)), c.record);
    }
}

TEST(TimeZone, MalformedRulesAreRefusedAndLeaveTheRecordAlone)
{
    // Each string breaks one rule of the syntax. The faults are a missing offset or second rule, a
    // name under three letters, an offset past 24 hours or with minutes at 60, and a month, week,
    // weekday, hour or day of year out of range. The rest are trailing text, an empty or unclosed
    // quoted name, and a zone name where a rule belongs.
    const char* rules[] = {"",
                           "CET",
                           "CE-1",
                           "CET25",
                           "CET-1:60",
                           "CET-1CEST,M3.5.0",
                           "CET-1CEST,M13.5.0,M10.5.0",
                           "CET-1CEST,M3.6.0,M10.5.0",
                           "CET-1CEST,M3.5.7,M10.5.0",
                           "CET-1CEST,M3.5.0/168,M10.5.0",
                           "CET-1CEST,J0,J100",
                           "CET-1CEST,366,100",
                           "CET-1CEST,M3.5.0,M10.5.0/3junk",
                           "<>1",
                           "<+05",
                           "Europe/Berlin"};
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        TIME_ZONE_INFORMATION zone{};
        // A bias that no rule produces shows whether a refused rule wrote anything.
        zone.Bias = 12345;
        EXPECT_FALSE(QvPlatform::TimeZoneFromPosixRule(rule, zone, 2024));
        EXPECT_EQ(zone.Bias, 12345);
    }
}

// Compares the zone's bias with glibc's offset for the same POSIX rule at
// every step from `from` to `to`; returns the offsets glibc gave.
std::set<long> ExpectGlibcAgrees(const char* rule, const TIME_ZONE_INFORMATION& zone, ULONGLONG from, ULONGLONG to,
                                 ULONGLONG step)
{
    // Setting TZ is not enough on its own: tzset makes localtime_r read the new value. ScopedEnv
    // restores TZ on return, but callers must call tzset again afterwards.
    ScopedEnv tz("TZ", rule);
    tzset();
    std::set<long> offsetsSeen;
    int mismatches = 0;
    // Stops after five mismatches so that a wrong record does not flood the output with thousands
    // of failures.
    for (ULONGLONG t = from; t < to && mismatches < 5; t += step) {
        LONG bias = 0;
        EXPECT_NE(QvPlatform::TimeZoneIdAt(zone, t, &bias), TIME_ZONE_ID_INVALID);
        const long offset = GlibcOffset(t);
        offsetsSeen.insert(offset);
        // The bias is minutes west and glibc's offset seconds east, so a CEST bias of -120 must
        // meet 7200.
        if (-bias * 60L != offset) {
            ++mismatches;
            SYSTEMTIME st{};
            QvPlatform::SystemTimeFromTicks(t, st);
            ADD_FAILURE() << Text(st) << " UTC: bias " << bias << ", glibc " << offset;
        }
    }
    return offsetsSeen;
}

TEST(TimeZone, OffsetsAgreeWithTheCLibraryAtEveryHalfHourOfSeveralYears)
{
    // Rules a Windows record holds exactly (24:00 within a millisecond) must
    // give glibc's offsets in every year.
    const char* rules[] = {kCentralEurope,
                           "EST5EDT,M3.2.0,M11.1.0",
                           kSydneyRule,
                           "NST3:30NDT,M3.2.0,M11.1.0",
                           "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
                           "LHST-10:30LHDT-11,M10.1.0,M4.1.0",
                           "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
                           "XST3XDT,J60/2,J300",
                           "IST-5:30"};
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        const TIME_ZONE_INFORMATION zone = FromRule(rule);
        const auto offsets = ExpectGlibcAgrees(rule, zone, TicksFromCivil(2022, 1, 1), TicksFromCivil(2027, 1, 1),
                                               1800 * QvPlatform::kTicksPerSecond);
        // Zones with daylight rules must show two offsets over the five years and the fixed IST
        // zone only one, which also shows the half-hour steps reached both sides of each change.
        EXPECT_EQ(offsets.size(), zone.DaylightDate.wMonth ? 2u : 1u);
    }
    // Re-reads TZ now that the last ScopedEnv has restored it.
    tzset();
}

TEST(TimeZone, FittedRulesAreExactInTheirReferenceYear)
{
    // These rules use times outside the day or plain day counts, which a record fits only for its
    // reference year. Each year therefore gets its own record and is checked in 15-minute steps
    // from noon on 1 January to noon on 31 December.
    const char* rules[] = {"EET-2EEST,M3.4.4/50,M10.4.4/50", "IST-2IDT,M3.4.4/26,M10.5.0",
                           "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "XST3XDT,59,300"};
    for (int year : {2024, 2025, 2029}) {
        for (const char* rule : rules) {
            SCOPED_TRACE(std::string(rule) + " in " + std::to_string(year));
            const auto offsets = ExpectGlibcAgrees(rule, FromRule(rule, year), TicksFromCivil(year, 1, 1, 12),
                                                   TicksFromCivil(year, 12, 31, 12), 900 * QvPlatform::kTicksPerSecond);
            EXPECT_EQ(offsets.size(), 2u);
        }
    }
    tzset();
}

TEST(TimeZone, UtcToLocalAcrossTheTransitions)
{
    struct Case {
        const char* rule;
        SYSTEMTIME utc;
        const char* local;
    };
    // Each pair of rows straddles a change by one second. At 01:00 UTC on 26 March the CET local
    // time jumps from 01:59:59 to 03:00, and at 01:00 UTC on 29 October it falls back from
    // 02:59:59 to 02:00. Sydney is in daylight in January and changes in April and October, the
    // other way round.
    const Case cases[] = {
        {kCentralEurope, Make(2023, 3, 26, 0, 59, 59), "2023-03-26 01:59:59"},
        {kCentralEurope, Make(2023, 3, 26, 1, 0, 0), "2023-03-26 03:00:00"},
        {kCentralEurope, Make(2023, 10, 29, 0, 59, 59), "2023-10-29 02:59:59"},
        {kCentralEurope, Make(2023, 10, 29, 1, 0, 0), "2023-10-29 02:00:00"},
        {"EST5EDT,M3.2.0,M11.1.0", Make(2023, 3, 12, 6, 59, 59), "2023-03-12 01:59:59"},
        {"EST5EDT,M3.2.0,M11.1.0", Make(2023, 3, 12, 7, 0, 0), "2023-03-12 03:00:00"},
        {"EST5EDT,M3.2.0,M11.1.0", Make(2023, 11, 5, 5, 59, 59), "2023-11-05 01:59:59"},
        {"EST5EDT,M3.2.0,M11.1.0", Make(2023, 11, 5, 6, 0, 0), "2023-11-05 01:00:00"},
        {kSydneyRule, Make(2023, 1, 15, 0, 0, 0), "2023-01-15 11:00:00"},
        {kSydneyRule, Make(2023, 4, 1, 15, 59, 59), "2023-04-02 02:59:59"},
        {kSydneyRule, Make(2023, 4, 1, 16, 0, 0), "2023-04-02 02:00:00"},
        {kSydneyRule, Make(2023, 7, 1, 0, 0, 0), "2023-07-01 10:00:00"},
        {kSydneyRule, Make(2023, 9, 30, 15, 59, 59), "2023-10-01 01:59:59"},
        {kSydneyRule, Make(2023, 9, 30, 16, 0, 0), "2023-10-01 03:00:00"},
        {kSydneyRule, Make(2023, 12, 31, 13, 0, 0), "2024-01-01 00:00:00"},
        {"NST3:30NDT,M3.2.0,M11.1.0", Make(2023, 3, 12, 5, 30, 0), "2023-03-12 03:00:00"},
        {"IST-5:30", Make(2023, 12, 31, 18, 30, 0), "2024-01-01 00:00:00"},
        {"UTC0", Make(2023, 6, 1, 12, 0, 0), "2023-06-01 12:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " " + Text(c.utc));
        // Every case falls in 2023, so each record is fitted to that year.
        const TIME_ZONE_INFORMATION zone = FromRule(c.rule, 2023);
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&zone, &c.utc, &local));
        EXPECT_EQ(Text(local), c.local);
    }
}

TEST(TimeZone, SpecificLocalTimeRefusesInvalidRulesAndTimes)
{
    TIME_ZONE_INFORMATION zone = FromRule(kCentralEurope);
    const SYSTEMTIME utc = Make(2023, 7, 1, 12);
    SYSTEMTIME local{};

    // A week number past 5, or a daylight date without a standard date, makes the record invalid.
    TIME_ZONE_INFORMATION sixthWeek = zone;
    sixthWeek.DaylightDate.wDay = 6;
    TIME_ZONE_INFORMATION noStandardDate = zone;
    noStandardDate.StandardDate.wMonth = 0;
    for (const TIME_ZONE_INFORMATION* bad : {&sixthWeek, &noStandardDate}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(bad, &utc, &local));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    const SYSTEMTIME invalid = Make(2023, 13, 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(&zone, &invalid, &local));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Null means the current zone.
    ScopedEnv tz("TZ", kCentralEurope);
    // 12:00 UTC in July is CEST, two hours ahead.
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(Text(local), "2023-07-01 14:00:00");
}

TEST(TimeZone, GetTimeZoneInformationReportsTheStateNowAndFollowsTz)
{
    ManualClock clock(TicksFromCivil(2023, 7, 1, 12));
    ScopedClock scope(clock);
    TIME_ZONE_INFORMATION zone{};
    {
        ScopedEnv tz("TZ", kCentralEurope);
        // The clock stands at 12:00 UTC on 1 July 2023, daylight time under the rule; moving it to
        // December turns the answer to standard time.
        EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
        EXPECT_EQ(Describe(zone), Describe(FromRule(kCentralEurope)));
        clock.SetUtcNow(TicksFromCivil(2023, 12, 1, 12));
        EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_STANDARD);
    }
    {
        ScopedEnv tz("TZ", kSydneyRule);
        // The clock still stands on 1 December, which falls in Sydney's daylight period.
        EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
        EXPECT_EQ(zone.Bias, -600);
    }
    {
        ScopedEnv tz("TZ", "IST-5:30");
        // A zone without a daylight rule reports unknown rather than standard.
        EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
        EXPECT_EQ(zone.Bias, -330);
    }
    {
        // Neither a zone file nor a rule, and an empty TZ: UTC.
        for (const char* value : {"No/Such/Zone", ""}) {
            ScopedEnv tz("TZ", value);
            EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
            EXPECT_EQ(Describe(zone), "bias 0 | UTC 0.0.0 00:00:00.000 0 | UTC 0.0.0 00:00:00.000 0");
        }
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(TimeZone, TheCurrentZoneIsFittedToTheClocksYear)
{
    // In 2024 the daylight start is the last Saturday of March and in 2029 the fourth, as worked
    // out for PosixRulesBecomeWindowsRecords.
    ScopedEnv tz("TZ", "EET-2EEST,M3.4.4/50,M10.4.4/50");
    ManualClock clock(TicksFromCivil(2024, 6, 1));
    ScopedClock scope(clock);
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    EXPECT_EQ(Rule(zone.DaylightDate), "3.5.6 02:00:00.000");
    clock.SetUtcNow(TicksFromCivil(2029, 6, 1));
    GetTimeZoneInformation(&zone);
    EXPECT_EQ(Rule(zone.DaylightDate), "3.4.6 02:00:00.000");
}

TEST(TimeZone, ZoneFilesAreFoundByNameColonNameAndPath)
{
    QvTest::TempDir dir;
    // The file's footer is the Sydney rule, so each way of naming it must give the same record as
    // the rule itself.
    QvTest::WriteFile(dir / "zones/Test/Sydney", MakeTzif('2', kSydneyTransitions, kSydneyTypes, kSydneyRule));
    ScopedEnv tzdir("TZDIR", (dir / "zones").string());
    // 15 January is in Sydney's daylight period.
    ManualClock clock(TicksFromCivil(2024, 1, 15));
    ScopedClock scope(clock);
    const std::string expected = Describe(FromRule(kSydneyRule));

    // A name resolved against TZDIR, the same with a leading colon, an absolute path, and that
    // path with a colon.
    for (const std::string& value :
         {std::string("Test/Sydney"), std::string(":Test/Sydney"), (dir / "zones/Test/Sydney").string(),
          ":" + (dir / "zones/Test/Sydney").string()}) {
        SCOPED_TRACE(value);
        ScopedEnv tz("TZ", value);
        TIME_ZONE_INFORMATION zone{};
        EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
        EXPECT_EQ(Describe(zone), expected);
        TIME_ZONE_INFORMATION byName{};
        // TimeZoneFromName must resolve the same four spellings that TZ does.
        ASSERT_TRUE(QvPlatform::TimeZoneFromName(value, byName));
        EXPECT_EQ(Describe(byName), expected);
    }
}

TEST(TimeZone, ZoneFilesWithoutAFooterAreFixedAtTheirLastType)
{
    QvTest::TempDir dir;
    // 3600 s is CET and 7200 s CEST; the last transition enters type 1, CET, the type the record
    // is fixed at when no footer rule applies.
    const std::vector<TzifType> types = {{3208, false, "LMT"}, {3600, false, "CET"}, {7200, true, "CEST"}};
    // Times that a version 1 file can hold: 32 bits.
    const std::vector<std::pair<std::int64_t, std::uint8_t>> transitions = {
        {-2147483648LL, 1}, {-1693706400LL, 2}, {-1680483600LL, 1}};
    // '\0' writes a version 1 file, which has no footer section.
    QvTest::WriteFile(dir / "v1", MakeTzif('\0', transitions, types, ""));
    QvTest::WriteFile(dir / "v2-empty-footer", MakeTzif('2', transitions, types, ""));
    // With no transitions the single type is used: 19800 s east is five and a half hours, a bias
    // of -330.
    QvTest::WriteFile(dir / "no-transitions", MakeTzif('3', {}, {{19800, false, "IST"}}, ""));
    // The footer has only a start rule, which TimeZoneFromPosixRule refuses, so the file falls
    // back as if it had no footer.
    QvTest::WriteFile(dir / "bad-footer", MakeTzif('2', transitions, types, "CET-1CEST,M3.5.0"));
    const std::pair<const char*, const char*> cases[] = {
        {"v1", "bias -60 | CET 0.0.0 00:00:00.000 0 | CET 0.0.0 00:00:00.000 0"},
        {"v2-empty-footer", "bias -60 | CET 0.0.0 00:00:00.000 0 | CET 0.0.0 00:00:00.000 0"},
        {"no-transitions", "bias -330 | IST 0.0.0 00:00:00.000 0 | IST 0.0.0 00:00:00.000 0"},
        {"bad-footer", "bias -60 | CET 0.0.0 00:00:00.000 0 | CET 0.0.0 00:00:00.000 0"},
    };
    for (const auto& [file, record] : cases) {
        SCOPED_TRACE(file);
        TIME_ZONE_INFORMATION zone{};
        ASSERT_TRUE(QvPlatform::TimeZoneFromName((dir / file).string(), zone, 2024));
        EXPECT_EQ(Describe(zone), record);
    }
}

TEST(TimeZone, TheCurrentZoneTakesListedTransitionsBeforeTheClosingRule)
{
    // Central European rules, but the file lists a month of standard time in
    // the summer of 2030 (as zones with Ramadan time list theirs); its last
    // transition is the end of that summer.
    const std::vector<TzifType> types = {{3600, false, "CET"}, {7200, true, "CEST"}};
    const auto at = [](int year, int month, int day, int hour) {
        // Seconds from the day count and the hour, all in UTC: the first transition is at 01:00
        // UTC on 31 March 2030.
        return static_cast<std::int64_t>(QvPlatform::DaysFromCivil(year, month, day)) * 86400 + hour * 3600;
    };
    const std::vector<std::pair<std::int64_t, std::uint8_t>> transitions = {
        {at(2030, 3, 31, 1), 1}, {at(2030, 7, 1, 0), 0}, {at(2030, 8, 1, 0), 1}, {at(2030, 10, 27, 1), 0}};
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Listed", MakeTzif('2', transitions, types, kCentralEurope));
    ScopedEnv tz("TZ", (dir / "Listed").string());
    // The default ManualClock is only moved to each case's instant below.
    ManualClock clock;
    ScopedClock scope(clock);

    struct Case {
        SYSTEMTIME utc;
        const char* local;
        const char* name;
    };
    const Case cases[] = {
        {Make(2030, 6, 30, 23, 59, 59), "2030-07-01 01:59:59", "CEST"},
        {Make(2030, 7, 1, 0, 0, 0), "2030-07-01 01:00:00", "CET"},
        {Make(2030, 7, 15, 12, 0, 0), "2030-07-15 13:00:00", "CET"},
        {Make(2030, 8, 1, 0, 0, 0), "2030-08-01 02:00:00", "CEST"},
        {Make(2030, 10, 27, 0, 59, 59), "2030-10-27 02:59:59", "CEST"},
        // From the last listed transition on, the rule.
        {Make(2030, 10, 27, 1, 0, 0), "2030-10-27 02:00:00", "CET"},
        {Make(2031, 7, 15, 12, 0, 0), "2031-07-15 14:00:00", "CEST"},
        // Before the first, the first local time type of the file.
        {Make(2029, 7, 15, 12, 0, 0), "2029-07-15 13:00:00", "CET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.utc));
        ULONGLONG utc = 0;
        ASSERT_TRUE(QvPlatform::TicksFromSystemTime(c.utc, utc));
        SYSTEMTIME local{};
        // Each case is checked three ways: a conversion with the current zone, GetLocalTime with
        // the clock at the case's instant, and the name and bias from CurrentZoneOffset.
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
        EXPECT_EQ(Text(local), c.local);
        clock.SetUtcNow(utc);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        EXPECT_EQ(Text(now), c.local);
        const QvPlatform::ZoneOffset offset = QvPlatform::CurrentZoneOffset(utc);
        EXPECT_EQ(QvPlatform::WideToUtf8(offset.name), c.name);
        ULONGLONG localTicks = 0;
        ASSERT_TRUE(QvPlatform::TicksFromSystemTime(local, localTicks));
        // The bias is in seconds west of UTC, -7200 for CEST, so the local ticks are the UTC ticks
        // plus two hours.
        EXPECT_EQ(localTicks, utc - offset.bias * static_cast<long long>(QvPlatform::kTicksPerSecond));
    }

    // The clock put back at midnight UTC on 1 July shows 01:00 to 02:00 twice:
    // the earlier instant. Put forward on 1 August it skips 01:00 to 02:00: a
    // time in between is read with the offset after the change. The rule's
    // changes after the list are read the same way.
    const std::pair<ULONGLONG, ULONGLONG> localToUtc[] = {
        {TicksFromCivil(2030, 6, 30, 23, 0), TicksFromCivil(2030, 6, 30, 21, 0)},
        {TicksFromCivil(2030, 7, 1, 1, 30), TicksFromCivil(2030, 6, 30, 23, 30)},
        {TicksFromCivil(2030, 7, 1, 2, 0), TicksFromCivil(2030, 7, 1, 1, 0)},
        {TicksFromCivil(2030, 7, 15, 13, 0), TicksFromCivil(2030, 7, 15, 12, 0)},
        {TicksFromCivil(2030, 8, 1, 0, 59), TicksFromCivil(2030, 7, 31, 23, 59)},
        {TicksFromCivil(2030, 8, 1, 1, 30), TicksFromCivil(2030, 7, 31, 23, 30)},
        {TicksFromCivil(2030, 8, 1, 2, 0), TicksFromCivil(2030, 8, 1, 0, 0)},
        {TicksFromCivil(2030, 10, 27, 2, 30), TicksFromCivil(2030, 10, 27, 0, 30)},
        {TicksFromCivil(2030, 10, 27, 3, 0), TicksFromCivil(2030, 10, 27, 2, 0)},
        {TicksFromCivil(2031, 3, 30, 2, 30), TicksFromCivil(2031, 3, 30, 0, 30)},
        {TicksFromCivil(2031, 7, 15, 14, 0), TicksFromCivil(2031, 7, 15, 12, 0)},
        {TicksFromCivil(2031, 10, 26, 2, 30), TicksFromCivil(2031, 10, 26, 0, 30)},
    };
    // 01:30 local on 1 July is both 23:30 UTC as CEST and 00:30 UTC as CET, and the earlier wins.
    // 01:30 local on 1 August never occurs, and the CEST offset after the change maps it to 23:30
    // UTC the evening before.
    for (const auto& [local, expected] : localToUtc) {
        ULONGLONG utc = 0;
        ASSERT_TRUE(QvPlatform::UtcTicksFromLocal(local, utc));
        EXPECT_EQ(utc, expected) << (utc - expected) / QvPlatform::kTicksPerMinute << " minutes off";
    }

    // GetTimeZoneInformation describes the zone by its one rule, as before.
    clock.SetUtcNow(TicksFromCivil(2030, 7, 15, 12));
    TIME_ZONE_INFORMATION zone{};
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_DAYLIGHT);
    EXPECT_EQ(Describe(zone), Describe(FromRule(kCentralEurope, 2030)));
}

TEST(TimeZone, DamagedOrForeignFilesAndEscapingNamesAreRefused)
{
    QvTest::TempDir dir;
    const std::string good = MakeTzif('2', kSydneyTransitions, kSydneyTypes, kSydneyRule);
    // Half of a valid file is cut off mid-data; the other entries are not TZif at all or are not
    // files.
    QvTest::WriteFile(dir / "zones/Truncated", good.substr(0, good.size() / 2));
    QvTest::WriteFile(dir / "zones/Text", "this is not a zone file\n");
    QvTest::WriteFile(dir / "zones/Empty", "");
    QvTest::WriteFile(dir / "outside", good);
    std::filesystem::create_directories(dir / "zones/Folder");
    ScopedEnv tzdir("TZDIR", (dir / "zones").string());

    // Names that climb out of TZDIR through .. are refused even though the target file exists and
    // is valid.
    for (const char* name :
         {"Truncated", "Text", "Empty", "Folder", "Missing", "../outside", "Folder/../../outside", "", ":"}) {
        SCOPED_TRACE(name);
        TIME_ZONE_INFORMATION zone{};
        zone.Bias = 12345;
        EXPECT_FALSE(QvPlatform::TimeZoneFromName(name, zone, 2024));
        EXPECT_EQ(zone.Bias, 12345);
    }
    // The same file by its absolute path is what the caller asked for.
    TIME_ZONE_INFORMATION zone{};
    EXPECT_TRUE(QvPlatform::TimeZoneFromName((dir / "outside").string(), zone, 2024));
    EXPECT_EQ(zone.Bias, -600);
}

TEST(TimeZone, WithoutTzTheZoneOfEtcLocaltimeIsUsed)
{
    // nullopt removes TZ, so the zone comes from /etc/localtime, or is UTC where that file cannot
    // be read as a zone.
    ScopedEnv tz("TZ", std::nullopt);
    TIME_ZONE_INFORMATION expected{};
    if (!QvPlatform::TimeZoneFromName("/etc/localtime", expected)) {
        ASSERT_TRUE(QvPlatform::TimeZoneFromPosixRule("UTC0", expected));
    }
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    EXPECT_EQ(Describe(zone), Describe(expected));
}

TEST(TimeZone, SystemZoneNamesCarryTheirRules)
{
    // The zones of the system's time-zone database (package tzdata).
    struct Case {
        const char* name;
        const char* record;
    };
    const Case cases[] = {
        {"Europe/Berlin", "bias -60 | CET 10.5.0 03:00:00.000 0 | CEST 3.5.0 02:00:00.000 -60"},
        {"America/New_York", "bias 300 | EST 11.1.0 02:00:00.000 0 | EDT 3.2.0 02:00:00.000 -60"},
        {"Australia/Sydney", "bias -600 | AEST 4.1.0 03:00:00.000 0 | AEDT 10.1.0 02:00:00.000 -60"},
        {"America/St_Johns", "bias 210 | NST 11.1.0 02:00:00.000 0 | NDT 3.2.0 02:00:00.000 -60"},
        {"Asia/Kolkata", "bias -330 | IST 0.0.0 00:00:00.000 0 | IST 0.0.0 00:00:00.000 0"},
        {"UTC", "bias 0 | UTC 0.0.0 00:00:00.000 0 | UTC 0.0.0 00:00:00.000 0"},
    };
    // With TZDIR unset, names are looked up in the system database; the test is skipped when
    // /usr/share/zoneinfo lacks the zones.
    ScopedEnv tzdir("TZDIR", std::nullopt);
    if (!std::filesystem::exists("/usr/share/zoneinfo/Australia/Sydney"))
        GTEST_SKIP() << "no time-zone database in /usr/share/zoneinfo";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIME_ZONE_INFORMATION zone{};
        ASSERT_TRUE(QvPlatform::TimeZoneFromName(c.name, zone, 2024));
        EXPECT_EQ(Describe(zone), c.record);
    }
}
