// The week grid, the local and UTC extended schedules and the schedule
// container: which moments they allow under fixed zones, and their channel
// texts, read back by the channel grammar's rules.
#include "Lib/logic/Schedule.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Utils/CapturingLog.h"
#include "Utils/TimeUtils.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <sstream>
#include <string>

using QvLib::CreateExtendedSchedule;
using QvLib::CSchedule;
using QvLib::ISchedule;
using QvLib::ISchedule2;
using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using QvPlatform::TicksFromCivil;
using QvTest::ScopedEnv;

namespace {

// POSIX TZ form: one hour east of UTC, with summer time from the last Sunday of March to the last
// Sunday of October at 03:00.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
// POSIX TZ form: five hours west of UTC, with daylight time from the second Sunday of March to the
// first Sunday of November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr ULONGLONG kDefaultStart = 864000000000ULL;      // the reader's default period start
constexpr ULONGLONG kDefaultStop = 0x7FFFFF36D5963FFFULL; // the reader's default period stop
constexpr int kMonday = QvUtils::kDayMaskMonday;

// 2024-01-01 was a Monday.
ULONGLONG At(int day, int hour, int minute = 0) { return TicksFromCivil(2024, 1, day, hour, minute); }

// The channel text a schedule writes, captured so it can be compared or read back.
std::wstring Written(const ISchedule& schedule)
{
    std::wostringstream stream;
    schedule.Write(stream);
    return stream.str();
}

// The quoted text after a keyword of a schedule block, if the block has it.
std::optional<std::wstring> QuotedAfter(const std::wstring& text, const std::wstring& keyword)
{
    // The keyword must be followed by a space. The value is the text between the next two quotes,
    // so an empty pair gives an empty string.
    const auto at = text.find(keyword + L' ');
    if (at == std::wstring::npos) return std::nullopt;
    const auto open = text.find(L'"', at);
    return text.substr(open + 1, text.find(L'"', open + 1) - open - 1);
}

// A SCHEDULE_START block read by the channel grammar's rules: each value in
// its fixed form, the reader's default for a missing one, the days ORed.
std::unique_ptr<ISchedule> ReadScheduleBlock(const std::wstring& text)
{
    // This reader knows no time-format keyword, so a written block must not carry one.
    EXPECT_EQ(text.find(L"SCH_TIMEFORMAT"), std::wstring::npos);
    // A missing keyword gives the fallback. A present one is parsed as a date and time.
    const auto time = [&](const wchar_t* keyword, ULONGLONG fallback) {
        const auto value = QuotedAfter(text, keyword);
        return value ? QvUtils::ParseDateTimeToFileTimeW(value->c_str()) : fallback;
    };
    const auto seconds = [&](const wchar_t* keyword, int fallback) {
        const auto value = QuotedAfter(text, keyword);
        return value ? static_cast<int>(QvUtils::ParseHmsToSeconds(value->c_str())) : fallback;
    };
    // Each quoted day name between SCH_DAYS_START and SCH_DAYS_END is parsed and ORed into the
    // mask. A block listing "Monday" and "Sunday" gives the Monday bit ORed with the Sunday bit.
    int mask = 0;
    const auto days = text.find(L"SCH_DAYS_START");
    const auto end = text.find(L"SCH_DAYS_END");
    // Each step jumps past the closing quote to the next opening quote. The loop stops once an
    // opening quote lies at or beyond SCH_DAYS_END.
    for (auto open = text.find(L'"', days); open < end; open = text.find(L'"', text.find(L'"', open + 1) + 1))
        mask |= QvUtils::ParseDayMask(text.substr(open + 1, text.find(L'"', open + 1) - open - 1).c_str());
    // With no daily keywords the window is 0 to 86399 seconds, the whole day.
    return CreateExtendedSchedule(true, time(L"SCH_PERIODSTART", kDefaultStart), time(L"SCH_PERIODSTOP", kDefaultStop),
                                  seconds(L"SCH_DAILYSTART", 0), seconds(L"SCH_DAILYSTOP", 86399), mask);
}

// A TIME line read as the grammar reads it: 24 hexadecimal words.
CSchedule ReadTimeLine(const std::wstring& text)
{
    // The first token must be TIME. Then each of the 24 words is read as base-16 into the
    // zero-filled grid.
    std::wistringstream in(text);
    std::wstring keyword;
    in >> keyword;
    EXPECT_EQ(keyword, L"TIME");
    CSchedule::WeekGrid grid{};
    for (WORD& word : grid) {
        std::wstring hex;
        in >> hex;
        word = static_cast<WORD>(std::wcstoul(hex.c_str(), nullptr, 16));
    }
    return CSchedule(grid);
}

// IsScheduled belongs to ISchedule2. The reference cast throws std::bad_cast for a schedule
// without it, and gtest reports that as a failure.
bool Scheduled(const ISchedule& schedule, ULONGLONG time)
{
    return dynamic_cast<const ISchedule2&>(schedule).IsScheduled(time);
}

// Each test gets a captured log and a manual clock installed for its whole run. The clock is
// declared before scopedClock, so it is built first and destroyed last.
class ScheduleTest : public ::testing::Test {
protected:
    QvTest::CapturingLog log;
    ManualClock clock;
    ScopedClock scopedClock{clock};
};

// ---- the week grid --------------------------------------------------------------

TEST_F(ScheduleTest, WeekTextMarksTheHalfHoursOfTheGrid)
{
    // Word i holds hour i. Bits 2*day and 2*day+1 hold that hour's two halves, and its character
    // is day*48 + hour*2 + half. Bits 0 and 1 of word 0 are therefore the first two characters.
    CSchedule::WeekGrid grid{};
    grid[0] = 0x0003;
    const std::wstring text = CSchedule(grid).ToText(nullptr);
    ASSERT_EQ(text.size(), QvLib::kWeekTextLength);
    EXPECT_EQ(text.substr(0, 2), L"XX");
    EXPECT_EQ(text.find_first_not_of(L' ', 2), std::wstring::npos);

    // Day 6, hour 23, second half: bit 13 of word 23, the last character.
    grid = {};
    grid[23] = 1 << 13;
    // Day 2, hour 10, half 0 gives character 2*48 + 10*2 = 116, the first X. Bit 13 of word 23
    // gives 6*48 + 23*2 + 1, the last.
    grid[10] = 1 << 4; // day 2, hour 10, first half
    const std::wstring last = CSchedule(grid).ToText(nullptr);
    EXPECT_EQ(last.find(L'X'), 48u * 2 + 20);
    EXPECT_EQ(last.rfind(L'X'), QvLib::kWeekTextLength - 1);
}

TEST_F(ScheduleTest, WeekTextWithAnotherGridShowsOnlyTheCommonHalfHours)
{
    CSchedule::WeekGrid mine{}, theirs{};
    // Bit 1 is day 0 (Sunday), second half, so character 0*48 + 5*2 + 1 = 11. Bit 2 is day 1 first
    // half, character 48 + 10.
    mine[5] = 0x0006;   // Sunday 05:30 and Monday 05:00
    theirs[5] = 0x0003; // Sunday 05:00 and 05:30
    const CSchedule other(theirs);
    const std::wstring text = CSchedule(mine).ToText(&other);
    // Only bit 1 is set in both grids, so character 11 is the single X.
    EXPECT_EQ(text.find(L'X'), 11u);
    EXPECT_EQ(text.rfind(L'X'), 11u);

    // An extended schedule is no grid: the own grid stands.
    const auto extended = CreateExtendedSchedule(true, 0, kDefaultStop, 0, 0, 127);
    const std::wstring own = CSchedule(mine).ToText(extended.get());
    EXPECT_EQ(own.find(L'X'), 11u);
    EXPECT_EQ(own.rfind(L'X'), 48u + 10);
    // An extended schedule has no grid text even when given a grid to intersect with.
    EXPECT_EQ(extended->ToText(&other), L"NOT IMPLEMENTED");
}

TEST_F(ScheduleTest, WeekGridIsReadOnTheLocalClock)
{
    // Monday 00:00 to 00:30 only (day 1, hour 0, first half).
    CSchedule::WeekGrid grid{};
    // Bit 2 of word 0: day 1, hour 0, first half.
    grid[0] = 1 << 2;
    const CSchedule schedule(grid);
    struct Case {
        const char* zone;
        ULONGLONG utc;
        bool active;
    } cases[] = {
        {"UTC0", At(1, 0, 15), true},
        {"UTC0", At(1, 0, 30), false},
        {"UTC0", At(7, 0, 15), false},                              // a Sunday
        {kCentralEurope, At(7, 23, 15), true},                      // Monday 00:15 in Berlin
        {kCentralEurope, At(1, 0, 15), false},                      // Monday 01:15 in Berlin
        {kNewYork, At(1, 5, 15), true},                             // Monday 00:15 in New York
        {kNewYork, TicksFromCivil(2024, 7, 1, 4, 15), true},        // daylight saving: UTC-4
        {kCentralEurope, TicksFromCivil(2024, 7, 7, 22, 15), true}, // Monday 00:15 CEST
    };
    // Each case sets TZ and the UTC clock, and the grid is checked on the resulting local time.
    // For example, Sunday 23:15 UTC is Monday 00:15 in Berlin in winter.
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.zone);
        clock.SetUtcNow(c.utc);
        EXPECT_EQ(schedule.IsActiveNow(), c.active) << c.zone << " " << c.utc;
    }
}

TEST_F(ScheduleTest, TimeLineIsLowerCaseHexAndReadsBack)
{
    CSchedule::WeekGrid grid{};
    grid[0] = 0x3fff;
    grid[1] = 0x00ab;
    grid[23] = 0x1000;
    const CSchedule schedule(grid);
    std::wostringstream stream;
    schedule.Write(stream);
    // The 255 written after the schedule shows that the line ends with a space and a newline.
    stream << 255;
    EXPECT_EQ(stream.str(), L" TIME 3fff ab 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1000 \n255");
    // The words are lowercase hex without padding or prefix, and reading them back gives the same
    // week text.
    EXPECT_EQ(ReadTimeLine(Written(schedule)).ToText(nullptr), schedule.ToText(nullptr));

    std::wostringstream info;
    schedule.WriteInfo(info);
    // A grid schedule writes no info at all.
    EXPECT_EQ(info.str(), L"");
}

// ---- extended schedules ---------------------------------------------------------

TEST_F(ScheduleTest, PeriodIncludesItsStartAndExcludesItsStop)
{
    // With the daily start equal to the daily stop and all seven mask bits, only the period bounds
    // decide here.
    const auto schedule = CreateExtendedSchedule(true, At(1, 0), At(2, 0), 0, 0, 127);
    // The start tick is inside and the stop tick is outside, so the last inside moment is one tick
    // before the stop.
    EXPECT_FALSE(Scheduled(*schedule, At(1, 0) - 1));
    EXPECT_TRUE(Scheduled(*schedule, At(1, 0)));
    EXPECT_TRUE(Scheduled(*schedule, At(2, 0) - 1));
    EXPECT_FALSE(Scheduled(*schedule, At(2, 0)));
}

TEST_F(ScheduleTest, DailyWindowsAndDayMasks)
{
    struct Case {
        int start, stop, mask;
        ULONGLONG time;
        bool scheduled;
    } cases[] = {
        // 22:00 to 06:00 on Mondays: the early hours belong to the day the
        // window began, so Monday's early hours are Sunday's and not shown.
        {22 * 3600, 6 * 3600, kMonday, At(1, 23), true},
        {22 * 3600, 6 * 3600, kMonday, At(1, 5), false},
        {22 * 3600, 6 * 3600, kMonday, At(2, 5), true},
        {22 * 3600, 6 * 3600, kMonday, At(2, 7), false},
        {22 * 3600, 6 * 3600, kMonday, At(3, 5), false},
        {22 * 3600, 6 * 3600, kMonday, At(2, 6), false},
        {22 * 3600, 6 * 3600, kMonday, At(1, 22), true},
        // 22:00 to 02:00 on Mondays plays four hours a week: Monday 22:00 to
        // Tuesday 02:00, and nothing of Monday before 02:00.
        {22 * 3600, 2 * 3600, kMonday, At(1, 0), false},
        {22 * 3600, 2 * 3600, kMonday, At(1, 1), false},
        {22 * 3600, 2 * 3600, kMonday, At(1, 21, 59), false},
        {22 * 3600, 2 * 3600, kMonday, At(1, 22), true},
        {22 * 3600, 2 * 3600, kMonday, At(2, 0), true},
        {22 * 3600, 2 * 3600, kMonday, At(2, 1, 59), true},
        {22 * 3600, 2 * 3600, kMonday, At(2, 2), false},
        {22 * 3600, 2 * 3600, kMonday, At(2, 22), false},
        // On Sundays and Mondays the window of each day runs into the next.
        {22 * 3600, 2 * 3600, kMonday | QvUtils::kDayMaskSunday, At(1, 1), true},
        {22 * 3600, 2 * 3600, kMonday | QvUtils::kDayMaskSunday, At(2, 1), true},
        {22 * 3600, 2 * 3600, kMonday | QvUtils::kDayMaskSunday, At(3, 1), false},
        // 09:00 to 17:00 on weekdays.
        {9 * 3600, 17 * 3600, QvUtils::kDayMaskAllWorkingDays, At(5, 9), true},
        {9 * 3600, 17 * 3600, QvUtils::kDayMaskAllWorkingDays, At(5, 17), false},
        {9 * 3600, 17 * 3600, QvUtils::kDayMaskAllWorkingDays, At(5, 8, 59), false},
        {9 * 3600, 17 * 3600, QvUtils::kDayMaskAllWorkingDays, At(6, 10), false}, // Saturday
        // 00:00:00 to 23:59:59 is no window: the whole day counts.
        {0, 86399, QvUtils::kDayMaskSunday, At(7, 23, 59) + 59 * QvPlatform::kTicksPerSecond + 1, true},
        {0, 86399, QvUtils::kDayMaskSunday, At(8, 0), false},
        // Daily times outside the day are brought into it: -3600 is 23:00.
        {-3600, 86400 - 1800, 127, At(3, 23, 15), true},
        {-3600, 86400 - 1800, 127, At(3, 23, 45), false},
        // No day allowed.
        {0, 0, 0, At(3, 12), false},
    };
    // Every case uses the reader's default period, so only the daily window and the day mask
    // decide.
    for (const Case& c : cases) {
        const auto schedule = CreateExtendedSchedule(true, kDefaultStart, kDefaultStop, c.start, c.stop, c.mask);
        EXPECT_EQ(Scheduled(*schedule, c.time), c.scheduled)
            << c.start << "-" << c.stop << " mask " << c.mask << " at " << c.time;
    }
}

TEST_F(ScheduleTest, RefusalsAreLoggedWithTheirReason)
{
    // The schedule is built before the log is cleared, because construction logs its settings (see
    // ConstructionLogsTheLocalSettings).
    const auto schedule = CreateExtendedSchedule(true, At(1, 0), At(8, 0), 22 * 3600, 6 * 3600, kMonday);
    log.Clear();
    // Wednesday 05:00 lies in the early hours of the overnight window, so the day checked is
    // Tuesday, and the Monday-only mask refuses it.
    EXPECT_FALSE(Scheduled(*schedule, At(3, 5)));
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"IsScheduled('2024-01-03 05:00:00')", "  DayOfWeek: 'Wednesday'",
                                        "AllowedToRun_DayOfWeek(Tuesday)", " ==> NO (never on a Tuesday)"}));
    log.Clear();
    // Noon lies between the 06:00 stop and the 22:00 start, so it is refused before any day is
    // checked.
    EXPECT_FALSE(Scheduled(*schedule, At(3, 12)));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"IsScheduled('2024-01-03 12:00:00')",
                                                     " ==> NO ((SecondsSinceDayStarted >= DailyStopTime) && "
                                                     "(SecondsSinceDayStarted < SecsDailyStartTime))"}));
}

TEST_F(ScheduleTest, LocalScheduleIsTestedAgainstTheLocalClock)
{
    // 09:00 to 17:00 local time on Mondays, in zones east and west of UTC.
    const auto schedule = CreateExtendedSchedule(true, kDefaultStart, kDefaultStop, 9 * 3600, 17 * 3600, kMonday);
    struct Case {
        const char* zone;
        ULONGLONG utc;
        bool active;
    } cases[] = {
        {kCentralEurope, At(1, 8, 30), true},                 // 09:30
        {kCentralEurope, At(1, 15, 30), true},                // 16:30
        {kCentralEurope, At(1, 16, 30), false},               // 17:30
        {kCentralEurope, At(1, 7, 30), false},                // 08:30
        {kNewYork, At(1, 21, 30), true},                      // 16:30
        {kNewYork, At(1, 13, 30), false},                     // 08:30
        {kNewYork, At(1, 22, 30), false},                     // 17:30
        {kNewYork, At(2, 4, 30), false},                      // 23:30
        {kNewYork, TicksFromCivil(2024, 7, 1, 20, 30), true}, // 16:30 EDT
    };
    // The one schedule object answers differently as TZ changes, so local time is worked out at
    // each question, not at construction.
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.zone);
        clock.SetUtcNow(c.utc);
        EXPECT_EQ(schedule->IsActiveNow(), c.active) << c.zone << " " << c.utc;
    }
}

TEST_F(ScheduleTest, UtcScheduleIsTestedAgainstTheUtcClock)
{
    struct Case {
        const char* zone;
        int start, stop, mask;
        ULONGLONG utc;
        bool active;
    } cases[] = {
        // Monday 23:00 to 23:30 UTC is Tuesday after midnight in Berlin;
        // the Monday of the mask is the UTC Monday.
        {kCentralEurope, 23 * 3600, 23 * 3600 + 1800, kMonday, At(1, 23, 15), true},
        {kCentralEurope, 23 * 3600, 23 * 3600 + 1800, kMonday, At(2, 23, 15), false},
        // Tuesday 02:00 to 03:00 UTC is Monday evening in New York.
        {kNewYork, 2 * 3600, 3 * 3600, QvUtils::kDayMaskTuesday, At(2, 2, 30), true},
        {kNewYork, 2 * 3600, 3 * 3600, QvUtils::kDayMaskTuesday, At(1, 2, 30), false},
        // 22:00 to 02:00 UTC on Mondays: the early hours of the UTC Tuesday
        // are Monday's, those of the UTC Monday are not.
        {kCentralEurope, 22 * 3600, 2 * 3600, kMonday, At(1, 1), false},
        {kCentralEurope, 22 * 3600, 2 * 3600, kMonday, At(1, 23), true},
        {kCentralEurope, 22 * 3600, 2 * 3600, kMonday, At(2, 1), true},
        {kCentralEurope, 22 * 3600, 2 * 3600, kMonday, At(2, 2), false},
        {kNewYork, 22 * 3600, 2 * 3600, kMonday, At(1, 1), false},
        {kNewYork, 22 * 3600, 2 * 3600, kMonday, At(2, 1), true},
        // 10:00 to 11:00 UTC every day, in winter and in summer time.
        {kCentralEurope, 10 * 3600, 11 * 3600, 127, At(10, 10, 30), true},
        {kCentralEurope, 10 * 3600, 11 * 3600, 127, TicksFromCivil(2024, 7, 10, 10, 30), true},
        {kCentralEurope, 10 * 3600, 11 * 3600, 127, TicksFromCivil(2024, 7, 10, 11, 30), false},
        // The day daylight saving begins (02:00 CET becomes 03:00 CEST).
        {kCentralEurope, 1 * 3600, 2 * 3600, QvUtils::kDayMaskSunday, TicksFromCivil(2024, 3, 31, 1, 30), true},
        {kCentralEurope, 1 * 3600, 2 * 3600, QvUtils::kDayMaskSunday, TicksFromCivil(2024, 3, 31, 2, 30), false},
    };
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.zone);
        // The schedule is always created while the clock reads a winter moment. The July cases
        // show its UTC window stays at 10:00 to 11:00 UTC.
        clock.SetUtcNow(At(1, 12)); // made in winter
        // False gives the UTC form, as opposed to the local form that the other tests build with
        // true.
        const auto schedule = CreateExtendedSchedule(false, At(1, 0), kDefaultStop, c.start, c.stop, c.mask);
        clock.SetUtcNow(c.utc);
        EXPECT_EQ(schedule->IsActiveNow(), c.active) << c.zone << " " << c.utc;
        // IsActiveNow at the clock's moment and IsScheduled at the same tick must agree.
        EXPECT_EQ(Scheduled(*schedule, c.utc), c.active);
    }
}

TEST_F(ScheduleTest, UtcPeriodBoundsAreUtcMoments)
{
    ScopedEnv tz("TZ", kNewYork);
    // In New York the bounds still fall on the UTC ticks given, not five hours later.
    const auto schedule = CreateExtendedSchedule(false, At(1, 0), At(2, 0), 0, 0, 127);
    EXPECT_FALSE(Scheduled(*schedule, At(1, 0) - 1));
    EXPECT_TRUE(Scheduled(*schedule, At(1, 0)));
    EXPECT_FALSE(Scheduled(*schedule, At(2, 0)));
}

TEST_F(ScheduleTest, NextScheduleEvent)
{
    constexpr int kWorkingDays = QvUtils::kDayMaskAllWorkingDays;
    constexpr std::optional<ULONGLONG> kNone;
    struct Case {
        ULONGLONG start, stop;
        int dailyStart, dailyStop, mask;
        ULONGLONG from;
        bool turningOff;
        std::optional<ULONGLONG> at;
    } cases[] = {
        // 09:00 to 17:00 on working days from Monday 1 to Saturday 20.
        {At(1, 0), At(20, 0), 9 * 3600, 17 * 3600, kWorkingDays, At(1, 10), true, At(1, 17)},
        {At(1, 0), At(20, 0), 9 * 3600, 17 * 3600, kWorkingDays, At(1, 8), false, At(1, 9)},
        {At(1, 0), At(20, 0), 9 * 3600, 17 * 3600, kWorkingDays, At(1, 18), false, At(2, 9)},
        {At(1, 0), At(20, 0), 9 * 3600, 17 * 3600, kWorkingDays, At(5, 18), false, At(8, 9)},
        {At(1, 0), At(20, 0), 9 * 3600, 17 * 3600, kWorkingDays, At(25, 0), false, kNone},
        {At(1, 0), At(20, 0), 9 * 3600, 17 * 3600, kWorkingDays, At(1, 0) - 3600 * QvPlatform::kTicksPerSecond, false,
         At(1, 9)},
        // The period ends before the day's stop.
        {At(1, 0), At(1, 12), 9 * 3600, 17 * 3600, kWorkingDays, At(1, 10), true, At(1, 12)},
        // Whole Mondays: off at the next day that is not allowed, on at the next Monday.
        {At(1, 0), At(31, 0), 0, 0, kMonday, At(1, 12), true, At(2, 0)},
        {At(1, 0), At(31, 0), 0, 0, kMonday, At(2, 0), false, At(8, 0)},
        // A period that begins on a day not allowed: the first allowed day after it.
        {At(7, 12), At(31, 0), 0, 0, kMonday, At(1, 0), false, At(8, 0)},
        // A window that passes midnight ends the next morning.
        {At(1, 0), At(31, 0), 22 * 3600, 6 * 3600, kMonday, At(1, 23), true, At(2, 6)},
        {At(1, 0), At(31, 0), 22 * 3600, 6 * 3600, kMonday, At(2, 5), true, At(2, 6)},
        // Monday's early hours are Sunday's: the Monday window turns on at 22:00.
        {At(1, 0), At(31, 0), 22 * 3600, 6 * 3600, kMonday, At(1, 5), false, At(1, 22)},
    };
    for (const Case& c : cases) {
        const auto schedule = CreateExtendedSchedule(true, c.start, c.stop, c.dailyStart, c.dailyStop, c.mask);
        // Both outputs start at values the expected result cannot have. This shows that the call
        // writes the direction and writes at as 0 when it finds nothing.
        bool turningOff = !c.turningOff;
        ULONGLONG at = 1;
        EXPECT_EQ(dynamic_cast<const ISchedule2&>(*schedule).GetNextScheduleEvent(c.from, turningOff, at),
                  c.at.has_value());
        EXPECT_EQ(turningOff, c.turningOff) << c.from;
        EXPECT_EQ(at, c.at.value_or(0)) << c.from;
    }
}

TEST_F(ScheduleTest, NextEventOfAUtcScheduleIsInUtc)
{
    ScopedEnv tz("TZ", kCentralEurope);
    const auto schedule = CreateExtendedSchedule(false, At(1, 0), At(31, 0), 23 * 3600, 23 * 3600 + 1800, kMonday);
    bool turningOff = true;
    ULONGLONG at = 0;
    // 22:00 UTC is 23:00 in Berlin, but the next start is reported at 23:00 UTC, not 22:00 UTC.
    EXPECT_TRUE(dynamic_cast<const ISchedule2&>(*schedule).GetNextScheduleEvent(At(1, 22), turningOff, at));
    EXPECT_FALSE(turningOff);
    EXPECT_EQ(at, At(1, 23));
    EXPECT_TRUE(dynamic_cast<const ISchedule2&>(*schedule).GetNextScheduleEvent(At(1, 23, 10), turningOff, at));
    EXPECT_TRUE(turningOff);
    EXPECT_EQ(at, At(1, 23, 30));
}

// ---- the channel form -----------------------------------------------------------

TEST_F(ScheduleTest, ExtendedScheduleWriterText)
{
    // The days are written in a fixed order, Monday before Sunday here. Times are written as
    // "YYYY-MM-DD hh:mm:ss" and "hh:mm:ss".
    const auto schedule = CreateExtendedSchedule(true, At(1, 0), TicksFromCivil(2024, 12, 31, 23, 59, 59), 22 * 3600,
                                                 6 * 3600, QvUtils::kDayMaskMonday | QvUtils::kDayMaskSunday);
    EXPECT_EQ(Written(*schedule), L"% SCHEDULE \n"
                                  L" SCHEDULE_START\n"
                                  L"   SCH_PERIODSTART \"2024-01-01 00:00:00\"\n"
                                  L"   SCH_PERIODSTOP  \"2024-12-31 23:59:59\"\n"
                                  L"   SCH_DAILYSTART  \"22:00:00\"\n"
                                  L"   SCH_DAILYSTOP   \"06:00:00\"\n"
                                  L"   SCH_DAYS_START\n"
                                  L"     \"Monday\"\n"
                                  L"     \"Sunday\"\n"
                                  L"   SCH_DAYS_END\n"
                                  L" SCHEDULE_END\n"
                                  L"\n");
    std::wostringstream info;
    schedule->WriteInfo(info);
    // The info of an extended schedule is an empty Schedule element.
    EXPECT_EQ(info.str(), L"<Schedule>\n</Schedule>\n");

    // A period start of 0 is written as an empty quoted value, and all seven mask bits as the
    // single name "AllDays".
    const auto all = CreateExtendedSchedule(true, 0, At(2, 0), 0, 86399, 127);
    const std::wstring text = Written(*all);
    EXPECT_NE(text.find(L"   SCH_PERIODSTART \"\"\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"   SCH_DAYS_START\n     \"AllDays\"\n   SCH_DAYS_END\n"), std::wstring::npos);
}

TEST_F(ScheduleTest, WrittenScheduleReadsBackToTheSameMoments)
{
    // The probes sit at the period start, inside and outside the overnight window, and far in the
    // future.
    const ULONGLONG probes[] = {At(1, 0) - 1,
                                At(1, 0),
                                At(1, 5),
                                At(2, 5),
                                At(2, 7),
                                At(3, 5),
                                At(1, 23),
                                TicksFromCivil(2031, 6, 2, 23),
                                TicksFromCivil(9000, 1, 1)};
    const struct {
        ULONGLONG start, stop;
        int dailyStart, dailyStop, mask;
    } cases[] = {
        {At(1, 0), At(20, 0), 22 * 3600, 6 * 3600, kMonday},
        {kDefaultStart, kDefaultStop, 0, 86399, 127},    // the reader's defaults
        {At(1, 0), QvUtils::kFileTimeNever, 0, 0, 0x41}, // a period without end
        {0, At(3, 0), 3600, 7200, 0},
    };
    for (const auto& c : cases) {
        const auto schedule = CreateExtendedSchedule(true, c.start, c.stop, c.dailyStart, c.dailyStop, c.mask);
        // The text is read back by the grammar's rules, not by the schedule's own code.
        const auto read = ReadScheduleBlock(Written(*schedule));
        // The read-back schedule must write the same text and answer every probe the same.
        EXPECT_EQ(Written(*read), Written(*schedule));
        for (const ULONGLONG probe : probes)
            EXPECT_EQ(Scheduled(*read, probe), Scheduled(*schedule, probe)) << c.stop << " at " << probe;
    }
}

TEST_F(ScheduleTest, UtcScheduleWritesItsLocalForm)
{
    ScopedEnv tz("TZ", kCentralEurope);
    // In Berlin in winter, UTC 00:00 on 1 January is written 01:00. The July stop is written 02:00
    // CEST, and the daily 23:00 and 22:00 UTC become 00:00 and 23:00 local. The day list still
    // reads Friday.
    const auto schedule = CreateExtendedSchedule(false, At(1, 0), TicksFromCivil(2024, 7, 1), 23 * 3600, 22 * 3600,
                                                 QvUtils::kDayMaskFriday);
    EXPECT_EQ(Written(*schedule), L"% SCHEDULE \n"
                                  L" SCHEDULE_START\n"
                                  L"   SCH_PERIODSTART \"2024-01-01 01:00:00\"\n"
                                  L"   SCH_PERIODSTOP  \"2024-07-01 02:00:00\"\n"
                                  L"   SCH_DAILYSTART  \"00:00:00\"\n"
                                  L"   SCH_DAILYSTOP   \"23:00:00\"\n"
                                  L"   SCH_DAYS_START\n"
                                  L"     \"Friday\"\n"
                                  L"   SCH_DAYS_END\n"
                                  L" SCHEDULE_END\n"
                                  L"\n");
    // A clone of a UTC schedule still has no grid text, and it writes the same local form.
    EXPECT_EQ(schedule->Clone()->ToText(nullptr), L"NOT IMPLEMENTED");
    EXPECT_EQ(Written(*schedule->Clone()), Written(*schedule));
}

TEST_F(ScheduleTest, ConstructionLogsTheLocalSettings)
{
    ScopedEnv tz("TZ", kCentralEurope);
    // The daily 01:00 and 02:00 UTC are logged as 02:00 and 03:00 CET, and a period without end is
    // logged as a quoted "Never".
    CreateExtendedSchedule(false, At(1, 0), QvUtils::kFileTimeNever, 3600, 7200, 127);
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{
                  "In server local timezone ('CET', UTC+1.00):", "  StartPeriod    = '2024-01-01 01:00:00'",
                  "  StopPeriod     = '\"Never\"'", "  DailyStartTime = '02:00:00'", "  DailyStopTime  = '03:00:00'"}));
}

// ---- the container ---------------------------------------------------------------

// Counts the questions and answers as told.
class FixedSchedule final : public ISchedule {
public:
    // Copies share the counter pointer, so clones count into the same integer.
    FixedSchedule(bool active, int* asked) : m_active(active), m_asked(asked) {}
    std::unique_ptr<ISchedule> Clone() const override { return std::make_unique<FixedSchedule>(*this); }
    std::wstring ToText(const ISchedule*) const override { return m_active ? L"on" : L"off"; }
    bool IsActiveNow() const override
    {
        ++*m_asked;
        return m_active;
    }
    void Write(std::wostream&) const override {}
    void WriteInfo(std::wostream&) const override {}

private:
    bool m_active;
    int* m_asked;
};

TEST_F(ScheduleTest, ContainerIsActiveWhenEmptyOrWhenAnyScheduleIs)
{
    // A container holding no schedule counts as active.
    QvCommon::CIScheduleContainer container;
    EXPECT_TRUE(container.IsActive());

    int asked = 0;
    container.Add(std::make_unique<FixedSchedule>(false, &asked));
    EXPECT_FALSE(container.IsActive());
    container.Add(std::make_unique<FixedSchedule>(true, &asked));
    container.Add(std::make_unique<FixedSchedule>(true, &asked));
    // With off, on, on, the first two are asked and the scan stops at the second.
    asked = 0;
    EXPECT_TRUE(container.IsActive());
    EXPECT_EQ(asked, 2); // stops at the first active one
}

TEST_F(ScheduleTest, CopiedContainerHoldsClones)
{
    int asked = 0;
    QvCommon::CIScheduleContainer container;
    container.Add(std::make_unique<FixedSchedule>(false, &asked));
    container.Add(std::make_unique<FixedSchedule>(true, &asked));
    // Copy construction clones each schedule: the entries are distinct objects with the same
    // texts.
    const QvCommon::CIScheduleContainer copy(container);
    const auto original = container.CopyList();
    const auto cloned = copy.CopyList();
    ASSERT_EQ(cloned.size(), 2u);
    for (std::size_t i = 0; i < cloned.size(); ++i) {
        EXPECT_NE(cloned[i], original[i]);
        EXPECT_EQ(cloned[i]->ToText(nullptr), original[i]->ToText(nullptr));
    }
    QvCommon::CIScheduleContainer assigned;
    // Assignment clones again, so the assigned container's entries differ from the copy's.
    assigned = copy;
    EXPECT_EQ(assigned.CopyList().size(), 2u);
    EXPECT_NE(assigned.CopyList()[0], cloned[0]);
}

TEST_F(ScheduleTest, SlideListTexts)
{
    // The fully allowed week text is all X, one per half hour.
    EXPECT_EQ(QvLib::AllowedWeekText(), std::wstring(QvLib::kWeekTextLength, L'X'));
    // The number is zero-padded to at least three digits. The name is cut or padded to 20
    // characters and then followed by one space.
    EXPECT_EQ(QvLib::FormatScheduleListLine(7, L"Menu"), L"007 Menu                 ");
    // A four-digit number stays whole. "A name of more than " is the first 20 characters, and the
    // trailing space makes two.
    EXPECT_EQ(QvLib::FormatScheduleListLine(1234, L"A name of more than twenty \u00e9"), L"1234 A name of more than  ");
    // The accented character counts as one character when padding.
    EXPECT_EQ(QvLib::FormatScheduleListLine(5, L"Caf\u00e9"), L"005 Caf\u00e9                 ");
}

} // namespace
