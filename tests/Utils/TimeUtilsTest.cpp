#include "Utils/TimeUtils.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <locale>
#include <locale.h>
#include <string>
#include <vector>

using namespace QvUtils;
using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using QvTest::ScopedEnv;

using QvPlatform::TicksFromCivil;

namespace {

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr ULONGLONG kEpoch = QvPlatform::kUnixEpochAsFileTime;

SYSTEMTIME Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return SYSTEMTIME{
        static_cast<WORD>(year),   static_cast<WORD>(month),  0, static_cast<WORD>(day), static_cast<WORD>(hour),
        static_cast<WORD>(minute), static_cast<WORD>(second), 0};
}

std::string Text(ULONGLONG value)
{
    char buffer[32];
    return FormatFileTime(buffer, sizeof buffer, value);
}

std::string Text(const SYSTEMTIME& st)
{
    char buffer[32];
    return FormatSystemTime(buffer, sizeof buffer, st);
}

} // namespace

TEST(TimeUtils, CurrentFileTimeComesFromTheClockInEveryForm)
{
    ManualClock clock(TicksFromCivil(2023, 12, 1, 11, 30, 47));
    ScopedClock scope(clock);
    ULONGLONG value = 0;
    FILETIME ft{};
    EXPECT_EQ(GetCurrentFileTime(), clock.UtcNow());
    EXPECT_EQ(GetCurrentFileTime(value), clock.UtcNow());
    EXPECT_EQ(value, clock.UtcNow());
    EXPECT_EQ(GetCurrentFileTime(ft), clock.UtcNow());
    EXPECT_EQ(QvPlatform::ToUInt64(ft), clock.UtcNow());
}

TEST(TimeUtils, SystemTimeToFileTime64GivesZeroForInvalidRecords)
{
    EXPECT_EQ(SystemTimeToFileTime64(Make(1970, 1, 1)), kEpoch);
    for (const SYSTEMTIME& bad : {Make(2023, 2, 29), Make(1900, 1, 0), Make(2023, 1, 1, 24), Make(1600, 12, 31)}) {
        SCOPED_TRACE(Text(bad));
        EXPECT_EQ(SystemTimeToFileTime64(bad), 0u);
        ULONGLONG value = 42;
        EXPECT_FALSE(SystemTimeToFileTime64Checked(bad, value));
        EXPECT_EQ(value, 42u);
    }
    ULONGLONG value = 0;
    EXPECT_TRUE(SystemTimeToFileTime64Checked(Make(2024, 2, 29, 12), value));
    EXPECT_EQ(value, TicksFromCivil(2024, 2, 29, 12));
}

TEST(TimeUtils, FileTimeToUnixTimeSplitsSecondsAndMicroseconds)
{
    struct Case {
        ULONGLONG value;
        LONGLONG seconds;
        DWORD microseconds;
    };
    const Case cases[] = {
        {kEpoch, 0, 0},
        {kEpoch + 12'345'678, 1, 234'567},
        {kEpoch + 17'012'345'670'000'009ULL, 1'701'234'567, 0},
        // Before 1970 the seconds round toward zero; the microseconds are those of the FILETIME value.
        {kEpoch - 1, 0, 999'999},
        {kEpoch - 10'000'000, -1, 0},
        {0, -11'644'473'600, 0},
        // Beyond the signed range the difference is still taken as a 64-bit
        // signed number, without overflowing on the way.
        {0x8000000000000000ULL, 910'692'730'085, 477'580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DWORD micro = 77;
        EXPECT_EQ(FileTimeToUnixTime(c.value, &micro), c.seconds);
        EXPECT_EQ(micro, c.microseconds);
        EXPECT_EQ(FileTimeToUnixTime(c.value), c.seconds);
    }
}

TEST(TimeUtils, UtcAndLocalConvertByTheRulesAtThatTime)
{
    ScopedEnv tz("TZ", kCentralEurope);
    struct Case {
        ULONGLONG utc;
        ULONGLONG local;
    };
    const Case cases[] = {
        {TicksFromCivil(2023, 7, 1, 10), TicksFromCivil(2023, 7, 1, 12)},
        {TicksFromCivil(2023, 12, 1, 11), TicksFromCivil(2023, 12, 1, 12)},
        {TicksFromCivil(2023, 3, 26, 0, 59, 59), TicksFromCivil(2023, 3, 26, 1, 59, 59)},
        {TicksFromCivil(2023, 3, 26, 1), TicksFromCivil(2023, 3, 26, 3)},
        {TicksFromCivil(2023, 10, 29, 0, 30), TicksFromCivil(2023, 10, 29, 2, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.utc));
        ULONGLONG local = 0, utc = 0;
        EXPECT_TRUE(UtcFileTimeToLocal(c.utc, local));
        EXPECT_EQ(Text(local), Text(c.local));
        EXPECT_TRUE(LocalFileTimeToUtc(c.local, utc));
        EXPECT_EQ(Text(utc), Text(c.utc));

        FILETIME localFt{}, utcFt{};
        EXPECT_TRUE(UtcToLocalFileTime(QvPlatform::ToFileTime(c.utc), localFt));
        EXPECT_EQ(QvPlatform::ToUInt64(localFt), c.local);
        EXPECT_TRUE(LocalToUtcFileTime(localFt, utcFt));
        EXPECT_EQ(QvPlatform::ToUInt64(utcFt), c.utc);
    }
}

TEST(TimeUtils, ValuesWithoutALocalFormPassThroughUnchanged)
{
    ScopedEnv tz("TZ", kCentralEurope);
    // "Never" lies in a year that no record converts back; the first minutes
    // of 1601 have no UTC form west of Greenwich.
    ULONGLONG local = 1;
    EXPECT_FALSE(UtcFileTimeToLocal(kFileTimeNever, local));
    EXPECT_EQ(local, kFileTimeNever);
    FILETIME localFt{};
    EXPECT_FALSE(UtcToLocalFileTime(QvPlatform::ToFileTime(0x8000000000000000ULL), localFt));
    EXPECT_EQ(QvPlatform::ToUInt64(localFt), 0x8000000000000000ULL);

    ULONGLONG utc = 5;
    EXPECT_FALSE(LocalFileTimeToUtc(0x8000000000000000ULL, utc));
    EXPECT_EQ(utc, 5u);
    ScopedEnv west("TZ", "EST5");
    EXPECT_FALSE(UtcFileTimeToLocal(60 * 10'000'000ULL, local));
    EXPECT_EQ(local, 60 * 10'000'000ULL);
}

TEST(TimeUtils, SecondsOfDayWrapAroundMidnight)
{
    const std::pair<int, int> normalized[] = {{-86400, 0}, {-1, 86399}, {0, 0}, {86399, 86399}, {86400, 0}};
    for (const auto& [in, out] : normalized)
        EXPECT_EQ(NormalizeSecondOfDay(in), out) << in;

    struct Case {
        int a, b;
        bool other;
    };
    const Case cases[] = {{0, 86399, false}, {5, 3, true}, {4, 3, false},
                          {3, 3, false},     {2, 3, true}, {1, 86399, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsOtherSecondOfDay(c.a, c.b), c.other) << c.a << " " << c.b;
}

TEST(TimeUtils, TextFormsOfTimes)
{
    ScopedEnv tz("TZ", kCentralEurope);
    char buffer[32];
    EXPECT_STREQ(FormatSystemTime(buffer, sizeof buffer, Make(2023, 12, 1, 9, 5, 7)), "2023-12-01 09:05:07");
    EXPECT_STREQ(FormatFileTime(buffer, sizeof buffer, ULONGLONG{0}), "");
    EXPECT_STREQ(FormatFileTime(buffer, sizeof buffer, FILETIME{0, 0}), "");
    EXPECT_STREQ(FormatFileTime(buffer, sizeof buffer, TicksFromCivil(2023, 12, 1, 11, 30, 47) + 9'999'999),
                 "2023-12-01 11:30:47");
    EXPECT_STREQ(FormatFileTime(buffer, sizeof buffer, QvPlatform::ToFileTime(TicksFromCivil(1601, 1, 1, 0, 0, 1))),
                 "1601-01-01 00:00:01");
    EXPECT_STREQ(FormatFileTimeOrNever(buffer, sizeof buffer, kFileTimeNever), "\"Never\"");
    EXPECT_STREQ(FormatFileTimeOrNever(buffer, sizeof buffer, TicksFromCivil(2023, 1, 2)), "2023-01-02 00:00:00");
    EXPECT_STREQ(FormatFileTimeOrNever(buffer, sizeof buffer, 0), "");
    EXPECT_STREQ(FormatUtcFileTimeAsLocal(buffer, sizeof buffer, TicksFromCivil(2023, 7, 1, 10)),
                 "2023-07-01 12:00:00");
    EXPECT_STREQ(
        FormatUtcFileTimeAsLocal(buffer, sizeof buffer, QvPlatform::ToFileTime(TicksFromCivil(2023, 12, 1, 10))),
        "2023-12-01 11:00:00");
    EXPECT_STREQ(FormatUtcFileTimeAsLocal(buffer, sizeof buffer, ULONGLONG{0}), "");
    EXPECT_STREQ(FormatSecondsHms(buffer, sizeof buffer, 90061), "25:01:01");
    EXPECT_STREQ(FormatSecondsHms(buffer, sizeof buffer, 0), "00:00:00");
    EXPECT_STREQ(FormatSecondsHms(buffer, sizeof buffer, 360000), "100:00:00");
}

TEST(TimeUtils, TextsThatDoNotFitGiveNullAndStayInTheBuffer)
{
    // 20 characters of a date need 20 places with the terminator.
    char buffer[24];
    const auto check = [&](const std::function<char*(char*, std::size_t)>& format, std::size_t fits) {
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(format(buffer, fits), buffer);
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(format(buffer, fits - 1), nullptr);
        EXPECT_EQ(buffer[fits - 1], '#') << "written past the buffer";
    };
    check([](char* b, std::size_t n) { return FormatSystemTime(b, n, Make(2023, 12, 1)); }, 20);
    check([](char* b, std::size_t n) { return FormatFileTime(b, n, TicksFromCivil(2023, 12, 1)); }, 20);
    check([](char* b, std::size_t n) { return FormatFileTimeOrNever(b, n, kFileTimeNever); }, 8);
    check([](char* b, std::size_t n) { return FormatUtcFileTimeAsLocal(b, n, TicksFromCivil(2023, 12, 1)); }, 20);
    check([](char* b, std::size_t n) { return FormatSecondsHms(b, n, 90061); }, 9);
    check([](char* b, std::size_t n) { return FormatFileTime(b, n, ULONGLONG{0}); }, 1);
}

TEST(TimeUtils, ParseHmsToSecondsNeedsAllThreeFields)
{
    const std::pair<const wchar_t*, DWORD> cases[] = {
        {L"1:02:03", 3723},    {L"01:02:03", 3723}, {L" 1:2:3", 3723}, {L"25:01:01", 90061},
        {L"99:59:59", 359999}, {L"1:02", 0},        {L"", 0},          {nullptr, 0},
        {L"12:xx:00", 0},      {L"123:00:00", 0},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(ParseHmsToSeconds(text), seconds) << (text ? QvPlatform::WideToUtf8(text) : "(null)");
}

TEST(TimeUtils, ParseDateTimeToFileTimeWNeedsSixFieldsOfAValidDate)
{
    const std::pair<const wchar_t*, ULONGLONG> cases[] = {
        {L"2023-12-01 11:30:47", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"2024-02-29 00:00:00", TicksFromCivil(2024, 2, 29)},
        {L"2023-12-01  11:30:47", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"2023-02-29 00:00:00", 0},
        {L"2023-12-01 24:00:00", 0},
        {L"2023-12-01 11:30", 0},
        {L"2023-12-01T11:30:47", 0},
        {L"-2023-12-01 11:30:47", 0},
        {L"", 0},
        {nullptr, 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseDateTimeToFileTimeW(text), value) << (text ? QvPlatform::WideToUtf8(text) : "(null)");
}

TEST(TimeUtils, ParseDateTimeTextReadsUntilTheFirstMismatch)
{
    struct Case {
        const char* text;
        const char* format;
        const char* fields; // the record as FormatSystemTime shows it
        int weekday;
    };
    const Case cases[] = {
        {"Fri, 01 Dec 2023 11:30:47 GMT", "%a, %d %b %Y %H:%M:%S", "2023-12-01 11:30:47", 5},
        {"Friday, 01 December 2023 11:30:47", "%a, %d %b %Y %H:%M:%S", "2023-12-01 11:30:47", 5},
        {"2023-12-01T10:00:00+01:00", "%Y-%m-%dT%H:%M:%S", "2023-12-01 10:00:00", 5},
        {"2023-12-01 \t  10:00:00", "%Y-%m-%d %H:%M:%S", "2023-12-01 10:00:00", 5},
        {"12:34:56", "%H:%M:%S", "1900-01-00 12:34:56", 0},
        // Fields after a mismatch stay 0: the German month name stops the reading.
        {"Fri, 01 Dez 2023 11:30:47", "%a, %d %b %Y %H:%M:%S", "1900-01-01 00:00:00", 5},
        {"01 Dec 2023", "%a, %d %b %Y", "1900-01-00 00:00:00", 0},
        {"", "%Y", "1900-01-00 00:00:00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SYSTEMTIME st = Make(1999, 9, 9, 9, 9, 9);
        st.wMilliseconds = 999;
        ParseDateTimeText(st, c.text, c.format);
        EXPECT_EQ(Text(st), c.fields);
        EXPECT_EQ(st.wDayOfWeek, c.weekday);
        EXPECT_EQ(st.wMilliseconds, 0);
    }
}

TEST(TimeUtils, EnglishNamesParseUnderTheCAndCUtf8Locales)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        EXPECT_EQ(ParseDateTimeToFileTime("Sun, 24 Dec 2023 18:00:00", "%a, %d %b %Y %H:%M:%S"),
                  TicksFromCivil(2023, 12, 24, 18));
    }
    std::setlocale(LC_ALL, previous.c_str());
}

// Sets the process locale, the C library's and the C++ global one, for a scope.
class ScopedProcessLocale {
public:
    explicit ScopedProcessLocale(const char* name) : m_c(std::setlocale(LC_ALL, nullptr))
    {
        // A named global C++ locale sets the C library's as well.
        std::locale::global(std::locale(name));
    }
    ~ScopedProcessLocale()
    {
        std::locale::global(m_cpp);
        std::setlocale(LC_ALL, m_c.c_str());
    }
    ScopedProcessLocale(const ScopedProcessLocale&) = delete;
    ScopedProcessLocale& operator=(const ScopedProcessLocale&) = delete;

private:
    std::string m_c;
    std::locale m_cpp;
};

TEST(TimeUtils, FeedDatesAreEnglishWhateverTheLocaleOfTheProcessOrThread)
{
    const QvTest::TempDir folder;
    if (!QvTest::BuildGermanLocale(folder.path())) GTEST_SKIP() << "no German locale can be built here";
    const ScopedEnv path("LOCPATH", folder.path().string());
    const auto expectEnglishDates = [] {
        EXPECT_EQ(ParseRfc822DateTime(L"Fri, 01 Dec 2023 11:30:47 GMT"), TicksFromCivil(2023, 12, 1, 11, 30, 47));
        EXPECT_EQ(ParseRfc822DateTime(L"Sun, 24 Mar 2024 18:00:00 +0100"), TicksFromCivil(2024, 3, 24, 17));
        EXPECT_EQ(ParseDateTimeToFileTime("2023-12-01T10:00:00+01:00", "%Y-%m-%dT%H:%M:%S"),
                  TicksFromCivil(2023, 12, 1, 10));
    };
    {
        SCOPED_TRACE("process locale");
        const ScopedProcessLocale german("de_DE.UTF-8");
        ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "de_DE.UTF-8");
        expectEnglishDates();
    }
    {
        SCOPED_TRACE("thread locale");
        const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        ASSERT_NE(german, nullptr);
        const locale_t previous = ::uselocale(german);
        expectEnglishDates();
        ::uselocale(previous);
        ::freelocale(german);
    }
}

TEST(TimeUtils, ParseDateTimeToFileTimeTakesTheFieldsAsTheyStand)
{
    ScopedEnv tz("TZ", kCentralEurope);
    EXPECT_EQ(ParseDateTimeToFileTime("2023-07-01T10:00:00+02:00", "%Y-%m-%dT%H:%M:%S"),
              TicksFromCivil(2023, 7, 1, 10));
    EXPECT_EQ(ParseDateTimeToFileTime("2023-02-30T10:00:00", "%Y-%m-%dT%H:%M:%S"), 0u);
    EXPECT_EQ(ParseDateTimeToFileTime("10:00:00", "%H:%M:%S"), 0u) << "day 0 is no date";
    EXPECT_EQ(ParseDateTimeToFileTime(nullptr, "%H:%M:%S"), 0u);
}

TEST(TimeUtils, Rfc822DatesWithEveryKindOfZone)
{
    const std::pair<const wchar_t*, ULONGLONG> cases[] = {
        {L"Fri, 01 Dec 2023 11:30:47 GMT", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 EST", TicksFromCivil(2023, 12, 1, 16, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 MST", TicksFromCivil(2023, 12, 1, 18, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 PDT", TicksFromCivil(2023, 12, 1, 18, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 -0500", TicksFromCivil(2023, 12, 1, 16, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 +0530", TicksFromCivil(2023, 12, 1, 6, 0, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 +0000", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 Y", TicksFromCivil(2023, 11, 30, 23, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 UT", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 Z", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        // A name replaces the number; the longest name wins over the letters
        // it contains, and of equal lengths the first in code-unit order.
        {L"Fri, 01 Dec 2023 11:30:47 GMT+0100", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 MDT", TicksFromCivil(2023, 12, 1, 17, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 NY", TicksFromCivil(2023, 12, 1, 10, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 AM", TicksFromCivil(2023, 12, 1, 12, 30, 47)},
        // Only the last token is searched for names.
        {L"Fri, 01 Dec 2023 11:30:47 -0500 (CDT) x", TicksFromCivil(2023, 12, 1, 16, 30, 47)},
        // Not a date in that form: 0.
        {L"01 Dec 2023 11:30:47 GMT", 0},
        {L"Fri, 31 Feb 2023 11:30:47 -0500", 0},
        // Reading stops at a month name it does not know; the day was read.
        {L"Fri, 01 Dez 2023 11:30:47 GMT", TicksFromCivil(1900, 1, 1)},
        {L"", 0},
        {nullptr, 0},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text ? QvPlatform::WideToUtf8(text) : "(null)");
        EXPECT_EQ(Text(ParseRfc822DateTime(text)), Text(value));
    }
    // A runaway digit string cannot overflow.
    EXPECT_NE(ParseRfc822DateTime(L"Fri, 01 Dec 2023 11:30:47 +99999999999999999999999"), 0u);
}

TEST(TimeUtils, Iso8601ZoneOffsetsInBothWidths)
{
    const std::pair<const char*, LONGLONG> cases[] = {
        {"2023-12-01T10:00:00+01:00", -3600},
        {"2023-12-01T10:00:00-0530", 19800},
        {"2023-12-01T10:00:00+02", -7200},
        {"2023-12-01T10:00:00-05:30", 19800},
        {"2023-12-01T10:00:00.123+0100", -3600},
        {"2023-12-01T10:00:00Z", 0},
        {"2023-12-01T10:00:00", 0},
        {"2023-12-01", 0},
        {"", 0},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(GetIso8601ZoneOffset(text), seconds) << text;
        EXPECT_EQ(GetIso8601ZoneOffset(QvPlatform::Utf8ToWide(text).c_str()), seconds) << text;
    }
    EXPECT_EQ(GetIso8601ZoneOffset(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(GetIso8601ZoneOffset(static_cast<const wchar_t*>(nullptr)), 0);
}

TEST(TimeUtils, NamesOfWeekdaysDayMasksAndTimeKinds)
{
    const wchar_t* weekdays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
    for (int day = 0; day < 7; ++day)
        EXPECT_STREQ(GetWeekdayName(day), weekdays[day]);
    EXPECT_STREQ(GetWeekdayName(-1), L"??");
    EXPECT_STREQ(GetWeekdayName(7), L"??");

    const std::pair<int, const wchar_t*> masks[] = {
        {1, L"Sunday"},     {2, L"Saturday"}, {3, L"AllWeekend"}, {4, L"Friday"},           {8, L"Thursday"},
        {16, L"Wednesday"}, {32, L"Tuesday"}, {64, L"Monday"},    {124, L"AllWorkingDays"}, {127, L"AllDays"},
        {0, L"??"},         {5, L"??"},       {128, L"??"},
    };
    for (const auto& [mask, name] : masks)
        EXPECT_STREQ(GetDayName(mask), name) << mask;

    const std::pair<const wchar_t*, int> parsed[] = {
        {L"AllDays", 127}, {L"Monday", 64},  {L"Tuesday", 32}, {L"Wednesday", 16}, {L"Thursday", 8},
        {L"Friday", 4},    {L"Saturday", 2}, {L"Sunday", 1},   {L"AllWeekend", 0}, {L"AllWorkingDays", 0},
        {L"monday", 0},    {L"Monday ", 0},  {L"", 0},         {nullptr, 0},
    };
    for (const auto& [name, mask] : parsed)
        EXPECT_EQ(ParseDayMask(name), mask) << (name ? QvPlatform::WideToUtf8(name) : "(null)");

    EXPECT_STREQ(GetTimeKindName(0), L"UTC");
    EXPECT_STREQ(GetTimeKindName(1), L"Local");
    EXPECT_STREQ(GetTimeKindName(2), L"?");
    EXPECT_EQ(ParseTimeKind(L"UTC"), 0);
    EXPECT_EQ(ParseTimeKind(L"utc"), 1);
    EXPECT_EQ(ParseTimeKind(L"Local"), 1);
    EXPECT_EQ(ParseTimeKind(nullptr), 1);
}

TEST(TimeUtils, TimeUnitKeepsBothFormsTogether)
{
    CMyTimeUnit unit;
    unit.SetFileTime(TicksFromCivil(2023, 12, 1, 15, 20));
    EXPECT_EQ(GetFirstInt64(unit), TicksFromCivil(2023, 12, 1, 15, 20));
    SYSTEMTIME st{};
    unit.GetSystemTime(st);
    EXPECT_EQ(Text(st), "2023-12-01 15:20:00");
    EXPECT_EQ(st.wDayOfWeek, 5);

    unit.SetTime(3723);
    EXPECT_EQ(Text(GetFirstInt64(unit)), "2023-12-01 01:02:03");
    unit.SetTime(86400 + 5);
    EXPECT_EQ(Text(GetFirstInt64(unit)), "2023-12-01 00:00:05");
    unit.GetSystemTime(st);
    EXPECT_EQ(Text(st), "2023-12-01 00:00:05");

    struct Case {
        ULONGLONG from;
        int days;
        const char* to;
    };
    const Case cases[] = {
        {TicksFromCivil(2023, 12, 1, 15, 20), 1, "2023-12-02 00:00:00"},
        {TicksFromCivil(2023, 12, 1, 15, 20), 0, "2023-12-01 00:00:00"},
        {TicksFromCivil(2023, 12, 1, 15, 20), -1, "2023-11-30 00:00:00"},
        {TicksFromCivil(2023, 12, 31, 23, 59, 59), 1, "2024-01-01 00:00:00"},
        {TicksFromCivil(2024, 2, 28, 12), 1, "2024-02-29 00:00:00"},
        {TicksFromCivil(2024, 2, 28, 12), 366, "2025-02-28 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.from) + " + " + std::to_string(c.days));
        CMyTimeUnit start, result;
        start.SetFileTime(c.from);
        EXPECT_EQ(&start.AddDays(result, c.days), &result);
        EXPECT_EQ(Text(GetFirstInt64(result)), c.to);
        result.GetSystemTime(st);
        EXPECT_EQ(Text(st), c.to);
        EXPECT_EQ(GetFirstInt64(start), c.from) << "the source changed";
    }
}

TEST(TimeUtils, TimeUnitWithoutADateLogsAndKeepsItsValue)
{
    CMyTimeUnit unit; // a zero record is no date
    {
        QvTest::CapturingLog log;
        unit.SetTime(3600);
        EXPECT_EQ(log.Texts(), std::vector<std::string>{"LastError SystemTimeToFileTime in CMyTimeUnit::SetTime  87"});
    }
    EXPECT_EQ(GetFirstInt64(unit), 0u);
    // Without a logger nothing is written and nothing fails.
    unit.SetTime(7200);
    EXPECT_EQ(GetFirstInt64(unit), 0u);
}

TEST(TimeUtils, HighResolutionTimerScalesTheCounterWithoutOverflow)
{
    ManualClock clock;
    ScopedClock scope(clock);
    HighResolutionTimer timer;
    EXPECT_EQ(timer.GetMicroseconds(), 0) << "before Init";
    timer.Init();

    struct Case {
        ULONGLONG nanoseconds;
        LONGLONG microseconds;
        LONGLONG milliseconds;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1'234'567'800, 1'234'567, 1'234},
        // 200 days of uptime: counter × 1,000,000 is far beyond 63 bits.
        {200ULL * 86'400 * 1'000'000'000ULL + 999'999'900, 200LL * 86'400 * 1'000'000 + 999'999,
         200LL * 86'400 * 1'000 + 999},
        // About 290 years, the largest counter the nanosecond clock reaches.
        {9'223'372'036'854'775'800ULL, 9'223'372'036'854'775LL, 9'223'372'036'854LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nanoseconds);
        clock.SetMonotonicNanoseconds(c.nanoseconds);
        EXPECT_EQ(timer.GetMicroseconds(), c.microseconds);
        EXPECT_EQ(timer.GetMilliseconds(), c.milliseconds);
    }
}
