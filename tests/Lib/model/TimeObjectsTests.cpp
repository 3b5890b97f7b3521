/*
 * Tests two time parts. CObjClock shows the current time at a location, and TimeDisplayObject
 * shows a time read from an input text. A location names an XML document whose time_zone/utcOffset
 * node gives decimal hours, and the offset is kept in minutes and reloaded at most hourly. "Now"
 * is pinned with a ManualClock inside a ScopedClock, and TZ and the default locale are set for the
 * process, so every shown text is fixed. The tests also check how each part writes its values as
 * channel lines and what a copy keeps.
 */
#include "Lib/model/TimeObjects.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/TextContent.h"
#include "Lib/reader/ChannelEscape.h"
#include "Lib/reader/PathRelocator.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "TimeTestSupport.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace QvLib {
namespace {

using namespace std::chrono_literals;
using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using QvPlatform::TicksFromCivil;
using QvTest::Afternoon;
using QvTest::Txt;
using QvTest::Written;
using QvTest::WriteFile;

// Ticks per second of the platform clock. The tick counts built below, including those from Unix
// seconds, use it.
constexpr ULONGLONG kTicksPerSecond = QvPlatform::kTicksPerSecond;

// A part's location is a text value, so paths are turned into CStringW before going through Txt.
CStringW PathText(const std::filesystem::path& path) { return CStringW(path.wstring()); }

// The offset text is put into the node unchanged. This lets cases feed it spaces, signs, commas
// and garbage.
std::string ZoneDocument(const std::string& offset)
{
    return "<?xml version=\"1.0\"?><data><time_zone><utcOffset>" + offset + "</utcOffset></time_zone></data>";
}

// The text a time part shows: its plain document's text, or none.
std::wstring Shown(TextObject& part)
{
    // A part with no document yet shows nothing, which compares as an empty string.
    const TextDocument* document = part.GetDocument(0, false);
    return document ? document->GetPlainText().Str() : std::wstring();
}

// Only the six whole words match, in any case. A prefix such as "User" or "UserTime", a longer
// word such as "UserLocations", and a picture are all rejected.
TEST(TimeBaseObject, UserWordsIgnoreCase)
{
    for (const wchar_t* word : {L"UserDateShort", L"userdatelong", L"USERTIMESHORT", L"UserTimeLong", L"UserLanguage",
                                L"userLocation"})
        EXPECT_TRUE(IsUserTimeWord(CStringW(word))) << word;
    for (const wchar_t* word : {L"", L"User", L"Relative", L"UserTime", L"UserLocations", L"HH:mm"})
        EXPECT_FALSE(IsUserTimeWord(CStringW(word))) << word;
}

// Empty text and the user words, in any case, need no document. A path such as "Zones\\Mumbai.xml"
// does.
TEST(TimeBaseObject, OnlyANamedLocationHasADocument)
{
    CObjClock clock;
    EXPECT_FALSE(clock.HasLocationDocument());
    for (const wchar_t* location : {L"", L"UserLocation", L"USERLOCATION", L"UserLanguage"}) {
        clock.SetClockLocation(Txt(location));
        EXPECT_FALSE(clock.HasLocationDocument()) << location;
    }
    clock.SetClockLocation(Txt(L"Zones\\Mumbai.xml"));
    EXPECT_TRUE(clock.HasLocationDocument());
}

// Decimal hours in the C form, whatever the process locale: a comma locale
// would read "5.5" as 5, and hours and hundredths apart would make 303
// minutes of it.
void ExpectUtcOffsetsRead()
{
    const QvTest::TempDir folder;
    const struct {
        std::string text;
        int minutes;
    } cases[] = {
        {"5.5", 330}, {"-3.5", -210}, {"5.500", 330}, {"5.75", 345}, {"2", 120},  {"-0.5", -30},
        {" +1 ", 60}, {"0", 0},       {"abc", 0},     {"5,5", 0},    {"30", 0},   {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One file is rewritten for each case, and a new clock reads it, so no state is carried
        // from the case before.
        WriteFile(folder / "zone.xml", ZoneDocument(c.text));
        CObjClock clock;
        clock.SetClockLocation(Txt(PathText(folder / "zone.xml").GetString()));
        // GetTimeZone loads the document at this call. IsOffsetKnown is only meaningful after it.
        clock.GetTimeZone();
        EXPECT_TRUE(clock.IsOffsetKnown());
        EXPECT_EQ(clock.GetUtcOffsetMinutes(), c.minutes);
    }
}

TEST(TimeBaseObject, UtcOffsetsAreDecimalHours) { ExpectUtcOffsetsRead(); }

TEST(TimeBaseObject, UtcOffsetsAreDecimalHoursUnderADecimalCommaLocale)
{
    // The same cases must hold under a decimal-comma process locale. The skip covers machines
    // where no such locale can be built.
    const QvTest::ScopedCommaLocale comma;
    if (!comma.IsActive()) GTEST_SKIP() << "no locale with a decimal comma can be built here";
    ExpectUtcOffsetsRead();
}

TEST(TimeBaseObject, ADocumentThatCannotBeLoadedLeavesTheOffsetUnknown)
{
    const QvTest::TempDir folder;
    CObjClock clock;
    // The location is set before the file exists. Loading happens only at GetTimeZone, so writing
    // the file afterwards is enough.
    clock.SetClockLocation(Txt(PathText(folder / "zone.xml").GetString()));
    WriteFile(folder / "zone.xml", ZoneDocument("2"));
    clock.GetTimeZone();
    ASSERT_EQ(clock.GetUtcOffsetMinutes(), 120);

    // A truncated document must not keep the old 120 minutes. The offset becomes unknown and reads
    // as 0.
    WriteFile(folder / "zone.xml", "<data><time_zone><utcOffset>2</utcOff");
    clock.GetTimeZone();
    EXPECT_FALSE(clock.IsOffsetKnown());
    EXPECT_EQ(clock.GetUtcOffsetMinutes(), 0);

    // A document that loads but has no offset node is different from one that fails: its offset is
    // known and is UTC.
    WriteFile(folder / "other.xml", "<data/>"); // no node: UTC
    clock.SetClockLocation(Txt(PathText(folder / "other.xml").GetString()));
    clock.GetTimeZone();
    EXPECT_TRUE(clock.IsOffsetKnown());
    EXPECT_EQ(clock.GetUtcOffsetMinutes(), 0);
}

TEST(TimeBaseObject, TheDocumentIsReadAgainAtMostOnceAnHour)
{
    const QvTest::TempDir folder;
    ManualClock now(TicksFromCivil(2024, 1, 1, 10, 0));
    const ScopedClock scoped(now);
    WriteFile(folder / "zone.xml", ZoneDocument("5.5"));
    CObjClock clock;
    clock.SetClockLocation(Txt(PathText(folder / "zone.xml").GetString()));
    // The first refresh loads at once, whatever the time.
    clock.RefreshTimeZone(); // a new part loads at once
    ASSERT_EQ(clock.GetUtcOffsetMinutes(), 330);

    WriteFile(folder / "zone.xml", ZoneDocument("1"));
    // The file now says 1 hour, but 59 minutes after the load the refresh keeps 330 minutes. At
    // exactly 60 minutes the refresh reads the file again and gives 60.
    now.Advance(59min);
    clock.RefreshTimeZone();
    EXPECT_EQ(clock.GetUtcOffsetMinutes(), 330);
    now.Advance(1min);
    clock.RefreshTimeZone();
    EXPECT_EQ(clock.GetUtcOffsetMinutes(), 60);
}

TEST(TimeBaseObject, UserLocationKeepsTheMachinesZoneAndFetchesNothing)
{
    // TZ EST5 puts the machine five hours behind UTC. At 12:00 UTC, UserLocation must show 07:00
    // and load no offset.
    const QvTest::ScopedEnv tz("TZ", "EST5");
    ManualClock now(TicksFromCivil(2024, 1, 1, 12, 0));
    const ScopedClock scoped(now);
    CObjClock clock;
    clock.SetClockLocation(Txt(L"UserLocation"));
    clock.SetClockFormat(Txt(L"HH:mm"));
    clock.UpdateTime();
    EXPECT_FALSE(clock.IsOffsetKnown());
    EXPECT_EQ(Shown(clock), L"07:00");
}

TEST(TimeBaseObject, ToLocationTimeMovesByTheOffset)
{
    const QvTest::TempDir folder;
    WriteFile(folder / "zone.xml", ZoneDocument("-3.5"));
    CObjClock clock;
    clock.SetClockLocation(Txt(PathText(folder / "zone.xml").GetString()));
    clock.GetTimeZone();
    SYSTEMTIME utc{};
    utc.wYear = 2024;
    utc.wMonth = 1;
    utc.wDay = 1;
    utc.wHour = 1;
    // -3.5 hours from 01:00 UTC on 1 January 2024 crosses the year boundary backwards, to 21:30 on
    // 31 December 2023.
    const SYSTEMTIME there = clock.ToLocationTime(utc);
    EXPECT_EQ(there.wYear, 2023);
    EXPECT_EQ(there.wMonth, 12);
    EXPECT_EQ(there.wDay, 31);
    EXPECT_EQ(there.wHour, 21);
    EXPECT_EQ(there.wMinute, 30);
}

TEST(TimeBaseObject, FormatWordsAndPictures)
{
    // The user's locale is German. An explicit en-US language gives US forms, while
    // "UserLanguage", an empty language and no language all give the German 14:07.
    const QvTest::ScopedDefaultLocale user("de_DE");
    const struct {
        const wchar_t* format;
        const wchar_t* language;
        const wchar_t* text;
    } cases[] = {
        {L"UserTimeShort", L"en-US", L"2:07 PM"},
        {L"usertimelong", L"en-US", L"2:07:09 PM"},
        {L"UserDateShort", L"en-US", L"3/5/2024"},
        {L"UserDateLong", L"en-US", L"Tuesday, March 5, 2024"},
        {L"UserTimeShort", L"UserLanguage", L"14:07"}, // the user's locale
        {L"UserTimeShort", L"", L"14:07"},
        {L"UserTimeShort", nullptr, L"14:07"},
        // No picture of its own: the short date.
        {L"", L"en-US", L"3/5/2024"},
        {L"UserLocation", L"en-US", L"3/5/2024"},
        // A picture with time and date codes, and one whose AM/PM holds an M.
        {L"HH:mm, d.M.yyyy", L"en-US", L"14:07, 5.3.2024"},
        {L"hh:mm tt MMM", L"en-US", L"02:07 PM Mar"},
        {L"dddd, MMMM d", L"de-DE", L"Dienstag, März 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.format)));
        CObjClock clock;
        clock.SetClockFormat(Txt(c.format));
        if (c.language) clock.SetClockLanguage(Txt(c.language));
        EXPECT_EQ(clock.FormatSystemTime(Afternoon()), c.text);
    }
    // A clock with no format set gives empty text, not the short date that an empty format gives.
    CObjClock none;
    EXPECT_EQ(none.FormatSystemTime(Afternoon()), L"") << "no format value, no text";
}

TEST(CObjClock, ReportsAChangeOnlyWhenItsTextChanges)
{
    const QvTest::TempDir folder;
    // An offset of 5.5 hours at midnight UTC gives 05:30.
    WriteFile(folder / "zone.xml", ZoneDocument("5.5"));
    ManualClock now(TicksFromCivil(2024, 1, 1, 0, 0, 0));
    const ScopedClock scoped(now);
    CObjClock clock;
    clock.SetClockLocation(Txt(PathText(folder / "zone.xml").GetString()));
    clock.SetClockFormat(Txt(L"HH:mm"));

    clock.UpdateTime();
    EXPECT_EQ(clock.GetLastText(), L"05:30");
    EXPECT_EQ(Shown(clock), L"05:30");
    // Refresh reports a change only when the shown text differs. Both 0 and 59 seconds later the
    // text is still 05:30, and at 60 seconds it becomes 05:31.
    EXPECT_FALSE(clock.Refresh());
    now.Advance(59s);
    EXPECT_FALSE(clock.Refresh());
    now.Advance(1s);
    EXPECT_TRUE(clock.Refresh());
    EXPECT_EQ(Shown(clock), L"05:31");
    // The shown text sits in the content as external text with exactly one item.
    ASSERT_TRUE(clock.GetContent());
    EXPECT_TRUE(clock.GetContent()->IsExternalText());
    EXPECT_EQ(clock.GetContent()->GetItems().size(), 1u);
}

TEST(CObjClock, WithoutAKnownOffsetShowsTheMachinesLocalTime)
{
    // The TZ rule puts 1 July in summer time, two hours ahead of UTC. So 10:00 UTC shows 12:00,
    // and the first Update reports a change.
    const QvTest::ScopedEnv tz("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    ManualClock now(TicksFromCivil(2024, 7, 1, 10, 0));
    const ScopedClock scoped(now);
    CObjClock clock;
    clock.SetClockFormat(Txt(L"HH:mm"));
    EXPECT_TRUE(clock.Update());
    EXPECT_EQ(Shown(clock), L"12:00");
}

// Adds the seconds between 1601 and 1970 to Unix seconds, then scales to ticks. This gives the
// value ParseTimeInput returns for a Unix-seconds input.
ULONGLONG UnixTicks(LONGLONG seconds)
{
    return static_cast<ULONGLONG>(seconds + 11644473600LL) * kTicksPerSecond;
}

// ParseTimeInput reads mail-style dates, ISO 8601 dates and Unix seconds, and returns UTC ticks.
// It returns 0 for anything that does not read whole.
TEST(TimeDisplayObject, TimeInputForms)
{
    const struct {
        const wchar_t* input;
        ULONGLONG time;
    } cases[] = {
        {L"Fri, 01 Dec 2023 11:30:47 GMT", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 -0500", TicksFromCivil(2023, 12, 1, 16, 30, 47)},
        {L"2023-12-01T11:30:47+01:00", TicksFromCivil(2023, 12, 1, 10, 30, 47)},
        {L"2023-12-01T11:30:47Z", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"2023-12-01T11:30:47", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"2023-12-01T11:30:47-0530", TicksFromCivil(2023, 12, 1, 17, 0, 47)},
        {L"2023-12-01T11:30:47+02", TicksFromCivil(2023, 12, 1, 9, 30, 47)},
        {L"2023-12-01T11:30:47.125Z", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"2023-12-01T11:30Z", TicksFromCivil(2023, 12, 1, 11, 30)},
        {L"\n  2023-12-01T11:30:47Z\n", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"2024-02-29T23:59:59+23:59", TicksFromCivil(2024, 2, 29, 0, 0, 59)},
        {L"Fri, 1 Dec 2023 11:30 EST", TicksFromCivil(2023, 12, 1, 16, 30)},
        {L"fri, 01 dec 2023 11:30:47 +0530", TicksFromCivil(2023, 12, 1, 6, 0, 47)},
        {L"Fri, 01 Dec 2023 11:30:47 UTC", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"Fri, 01 Dec 2023 11:30:47", TicksFromCivil(2023, 12, 1, 11, 30, 47)},
        {L"1701430247", UnixTicks(1701430247)},
        {L" 1701430247 ", UnixTicks(1701430247)},
        {L"+1701430247", UnixTicks(1701430247)},
        {L"-86400", UnixTicks(-86400)},
        {L"0000", UnixTicks(0)},
        // Nothing of these reads as its form: no time, so nothing is shown.
        {L"", 0},
        {L"123", 0}, // too short
        {L"abcd", 0},
        {L"12abc", 0},
        {L"1701430247.5", 0},
        {L"Tomorrow", 0},
        {L"Thursday", 0},
        {L"2023-13-01T11:30:47-05:00", 0},
        {L"xxxx-xx-xxTxx:xx:xx+01:00", 0},
        {L"Mon, garbage", 0},
        {L"99999999999999999999", 0},
        {L"-11644473601", 0}, // before 1601
        {L"922337203685", 0}, // beyond the FILETIME range
        // Texts that read only in part show nothing, not a time made of the
        // part that read: a bad hour, a bad minute, a tail of garbage, a zone
        // of days, a date that does not exist.
        {L"2026-12-15T25:00:00Z", 0},
        {L"2026-12-15Tgarbage", 0},
        {L"2026-12-15T10:xx", 0},
        {L"2026-12-15T10:xx:00Z", 0},
        {L"2026-12-15T10:00:00+99:99", 0},
        {L"2026-12-15T10:00:00+01:60", 0},
        {L"2026-12-15T10:00:00+1", 0},
        {L"2026-12-15T10:00:00+01:", 0},
        {L"2026-12-15T10:00:60Z", 0},
        {L"2026-12-15T10:00:00.Z", 0},
        {L"2026-12-15T10:00:00Z tomorrow", 0},
        {L"2026-12-15T10", 0},
        {L"2026-02-29T10:00:00Z", 0},
        {L"26-12-15T10:00:00Z", 0},
        {L"2026-12-5T10:00:00Z", 0},
        {L"2026-12-15 T10:00:00Z", 0},
        {L"1601-01-01T00:00:00+01:00", 0}, // before the first FILETIME
        {L"Fri, 01 Dec 2023 25:30:47 GMT", 0},
        {L"Fri, 01 Dec 2023 10:xx GMT", 0},
        {L"Fri, 01 Dec 2023 11:30:47 +9999", 0},
        {L"Fri, 01 Dec 2023 11:30:47 GMT+1", 0},
        {L"Fri, 01 Dec 2023 11:30:47 CET", 0},
        {L"Fri, 01 Foo 2023 11:30:47 GMT", 0},
        {L"Fri, 01 Dec 23 11:30:47 GMT", 0},
        {L"Fri, 31 Nov 2023 11:30:47 GMT", 0},
        {L"Fry, 01 Dec 2023 11:30:47 GMT", 0},
    };
    // Each input is printed with a failure, so the broken case among the many can be found.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.input)));
        EXPECT_EQ(ParseTimeInput(CStringW(c.input)), c.time);
    }
}

// Through a whole display, an unreadable input leaves the time 0 and shows nothing, even with a
// format set.
TEST(TimeDisplayObject, AnInputThatDoesNotReadShowsNothing)
{
    for (const wchar_t* input : {L"abcd", L"xxxx-xx-xxTxx:xx:xx-05:00", L"Tomorrow", L"2026-12-15T25:00:00Z",
                                 L"2026-12-15Tgarbage", L"2026-12-15T10:xx", L"2026-12-15T10:00:00+99:99"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(input)));
        TimeDisplayObject display;
        display.SetClockFormat(Txt(L"yyyy-MM-dd HH:mm"));
        display.SetInput(Txt(input));
        display.UpdateTime();
        EXPECT_EQ(display.GetTime(), 0u);
        EXPECT_EQ(Shown(display), L"");
    }
}

TEST(TimeDisplayObject, RelativeTimes)
{
    // Relative text is cut by age, with a future time shown as "0s": seconds under a minute,
    // minutes under an hour, hours under a day, and days under a week. From seven days the text is
    // day and month, with the year added for a time in 2023 when now is in 2024.
    const QvTest::ScopedDefaultLocale user("en_US");
    const ULONGLONG now = TicksFromCivil(2024, 3, 20, 12, 0, 0);
    const ULONGLONG second = kTicksPerSecond;
    const ULONGLONG hour = 3600 * second;
    const struct {
        ULONGLONG time;
        const wchar_t* text;
    } cases[] = {
        {now + second, L"0s"}, // in the future
        {now, L"0s"},
        {now - 59 * second, L"59s"},
        {now - 90 * second, L"1m"},
        {now - 3599 * second, L"59m"},
        {now - hour, L"1h"},
        {now - 23 * hour - 3599 * second, L"23h"},
        {now - 30 * hour, L"1d"},
        {now - 167 * hour, L"6d"},
        {now - 168 * hour, L"13 Mar"},
        {now - 10 * 24 * hour, L"10 Mar"},
        {TicksFromCivil(2023, 12, 31, 23, 0), L"31 Dec 2023"},
    };
    ManualClock clock(now);
    const ScopedClock scoped(clock);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        TimeDisplayObject display;
        display.SetClockFormat(Txt(L"Relative"));
        display.SetTime(c.time);
        display.FormatTime();
        EXPECT_EQ(Shown(display), c.text);
    }
}

TEST(TimeDisplayObject, UnixSecondsShownRelativeAndFormatted)
{
    const QvTest::ScopedDefaultLocale user("en_US");
    const LONGLONG input = 1701430247; // 2023-12-01 11:30:47 UTC
    // Now is 90 seconds after the input, so the text is "1m". Thirty hours later it is "1d", and
    // after nine more days, over a week, it is "1 Dec".
    ManualClock clock(UnixTicks(input + 90));
    const ScopedClock scoped(clock);
    TimeDisplayObject display;
    display.SetInput(Txt(L"1701430247"));
    display.SetClockFormat(Txt(L"Relative"));
    display.UpdateTime();
    EXPECT_EQ(Shown(display), L"1m");
    clock.Advance(30h);
    display.FormatTime();
    EXPECT_EQ(Shown(display), L"1d");
    clock.Advance(9 * 24h);
    display.FormatTime();
    EXPECT_EQ(Shown(display), L"1 Dec");

    const QvTest::TempDir folder;
    // The -5 hour location moves 11:30:47 UTC to 06:30:47 in the formatted output.
    WriteFile(folder / "zone.xml", ZoneDocument("-5"));
    display.SetClockLocation(Txt(PathText(folder / "zone.xml").GetString()));
    display.SetClockFormat(Txt(L"yyyy-MM-dd HH:mm:ss"));
    display.UpdateTime();
    EXPECT_EQ(Shown(display), L"2023-12-01 06:30:47");
}

TEST(TimeDisplayObject, ShowsNothingWithoutAFormatOrATime)
{
    TimeDisplayObject display;
    // The input is read, so the time is set, but with no format nothing is shown.
    display.SetInput(Txt(L"1701430247"));
    display.UpdateTime();
    EXPECT_NE(display.GetTime(), 0u);
    EXPECT_EQ(Shown(display), L"");

    // A format with time 0 also shows nothing.
    display.SetClockFormat(Txt(L"HH:mm"));
    display.SetTime(0);
    display.FormatTime();
    EXPECT_EQ(Shown(display), L"");
    EXPECT_EQ(display.GetOwnScaleToFit(), 1);
}

// ---- writers and copies ---------------------------------------------------------------------

// The text between the first and the last double quote of a written line,
// with the escapes undone, as the channel reader gives it back.
std::wstring ReadBackQuoted(const std::wstring& line)
{
    // The first and last quotes bound the value. Quotes escaped inside it sit between them, so
    // they stay part of the value.
    const std::size_t open = line.find(L'"');
    const std::size_t close = line.rfind(L'"');
    return UnescapeChannelString(CStringW(line.substr(open + 1, close - open - 1))).Str();
}

// Splits at each newline. Text after the last newline is dropped, and every written line ends with
// one.
std::vector<std::wstring> Lines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(CObjClock, WritesTheValuesThatAreSet)
{
    CObjClock clock;
    // A clock with no values set writes nothing at all.
    EXPECT_EQ(Written([&](std::wostream& out) { clock.Write(out, 1); }), L"");

    clock.SetClockLocation(Txt(L"Zones\\Mumbai.xml"));
    clock.SetClockFormat(Txt(L"HH:mm 'Uhr' \"^\""));
    clock.SetClockLanguage(std::make_shared<TextPlaceholder>(CStringW(L"language")));
    // Level 2 indents by four spaces, and level 1 by two. A quote is written as ^" and a caret as
    // ^^. A placeholder is written unquoted as $ and its name.
    const std::wstring text = Written([&](std::wostream& out) { clock.Write(out, 2); });
    EXPECT_EQ(text, L"    CLOCK_FORMAT \"HH:mm 'Uhr' ^\"^^^\"\"\n"
                    L"    CLOCK_LANGUAGE $language\n"
                    L"    CLOCK_LOCATION \"Zones\\Mumbai.xml\"\n");
    // Reading the escaped line back must give the exact format text, carets and quotes included.
    EXPECT_EQ(ReadBackQuoted(Lines(text)[0]), L"HH:mm 'Uhr' \"^\"");
}

TEST(TimeDisplayObject, WritesTheValuesThatAreSet)
{
    TimeDisplayObject display;
    EXPECT_EQ(Written([&](std::wostream& out) { display.Write(out, 1); }), L"");

    display.SetClockFormat(Txt(L"Relative"));
    display.SetClockLocation(Txt(L"UserLocation"));
    display.SetClockLanguage(Txt(L"de-DE"));
    display.SetInput(std::make_shared<TextPlaceholder>(CStringW(L"published")));
    EXPECT_EQ(Written([&](std::wostream& out) { display.Write(out, 1); }), L"  TIME_INPUT $published\n"
                                                                           L"  TIME_LANGUAGE \"de-DE\"\n"
                                                                           L"  TIME_LOCATION \"UserLocation\"\n"
                                                                           L"  TIME_OUTPUT_FORMAT \"Relative\"\n");

    // A format set to empty text is still written, as "". At level 0 there is no indent.
    TimeDisplayObject empty;
    empty.SetInput(Txt(L"Fri, 01 Dec 2023 \"noon\""));
    empty.SetClockFormat(Txt(L""));
    const std::wstring text = Written([&](std::wostream& out) { empty.Write(out, 0); });
    EXPECT_EQ(text, L"TIME_INPUT \"Fri, 01 Dec 2023 ^\"noon^\"\"\nTIME_OUTPUT_FORMAT \"\"\n");
    EXPECT_EQ(ReadBackQuoted(Lines(text)[0]), L"Fri, 01 Dec 2023 \"noon\"");
}

TEST(TimeDisplayObject, ACopyHoldsItsOwnValuesAndStartsEmpty)
{
    auto format = Txt(L"HH:mm");
    auto input = Txt(L"1701430247");
    TimeDisplayObject display;
    display.SetClockFormat(format);
    display.SetClockLanguage(Txt(L"en-US"));
    display.SetInput(input);
    display.UpdateTime();
    ASSERT_NE(Shown(display), L"");

    // The copy holds its own values, so later edits to the original's text objects do not reach
    // it. Its shown time and content start empty, in a content object of its own.
    const TimeDisplayObject copy(display);
    format->SetText(L"yyyy");
    input->SetText(L"0");
    EXPECT_EQ(copy.GetClockFormat()->GetText(), L"HH:mm");
    EXPECT_EQ(copy.GetClockLanguage()->GetText(), L"en-US");
    EXPECT_EQ(copy.GetInput()->GetText(), L"1701430247");
    EXPECT_EQ(copy.GetTime(), 0u);
    ASSERT_TRUE(copy.GetContent());
    EXPECT_NE(copy.GetContent(), display.GetContent());
    EXPECT_TRUE(copy.GetContent()->IsExternalText());
    EXPECT_TRUE(copy.GetContent()->GetItems().empty());

    CObjClock clock;
    clock.SetClockFormat(Txt(L"HH"));
    ASSERT_TRUE(clock.Update());
    // A copy of an updated clock keeps the format but starts with no last text.
    const CObjClock clockCopy(clock);
    EXPECT_EQ(clockCopy.GetLastText(), L"");
    EXPECT_EQ(clockCopy.GetClockFormat()->GetText(), L"HH");
}

} // namespace
} // namespace QvLib
