// Counters against the port layer's clock: target forms, roll-over and the
// display of the span; and text placeholders that show a counter.
#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"

#include "LogicTestSupport.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

using namespace QvLib;
using namespace std::chrono_literals;

namespace {

// File-time ticks of a date and time (the tests run with TZ=UTC, so local
// and UTC agree).
ULONGLONG At(int year, int month, int day, int hour, int minute, int second)
{
    // The struct is zero-initialised, so the milliseconds and weekday fields stay zero. A failed
    // conversion is only recorded through EXPECT_TRUE, because ASSERT cannot be used in a function
    // that returns a value; the test then goes on with whatever is in ticks.
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    ULONGLONG ticks = 0;
    EXPECT_TRUE(QvPlatform::TicksFromSystemTime(time, ticks));
    return ticks;
}

// Monday, 2024-01-01 10:00:00.
const ULONGLONG kMonday = At(2024, 1, 1, 10, 0, 0);

// Only direction 1 counts down. The cases below show that 0, 2, 7 and the int32 extremes all count
// up.
constexpr int kDown = 1;
constexpr int kUp = 0;

// now is the ManualClock reading in file-time ticks. target, format and direction go to the
// CounterVariable constructor, and pattern is the argument to GetDisplayText. label only names the
// case in failure output.
struct DisplayCase {
    const char* label;
    ULONGLONG now;
    const wchar_t* target;
    const wchar_t* format;
    int direction;
    const wchar_t* pattern;
    const wchar_t* expected;
};

} // namespace

// Each case builds a counter at a fixed clock reading and compares GetDisplayText with the
// expected string. The cases show how a target that omits the date or year moves: counting down it
// goes to the next occurrence, and counting up to the last one. A span that has already run out,
// in either direction, shows as zero.
TEST(CounterVariable, TargetFormsRollOverToTheirNextOrLastOccurrence)
{
    // Worked numbers at Monday 10:00: a target of 09:00:00 counting down is tomorrow, 23 hours
    // away. Day 31 in April becomes 30 April 12:00, 25 days 2 hours from 5 April 10:00. 25/12 is
    // 359 days after 1 January in the leap year 2024, less 10 hours, which gives 358 14:00:00.
    // With format SS the whole 59:59 span goes into seconds (3599), and HH and MM show 00.
    const std::vector<DisplayCase> cases = {
        {"time of day ahead", kMonday, L"10:59:59", L"HH:MM:SS", kDown, L"HH:MM:SS", L"00:59:59"},
        {"seconds only", kMonday, L"10:59:59", L"SS", kDown, L"HH:MM:SS", L"00:00:3599"},
        {"time of day passed moves to tomorrow", kMonday, L"09:00:00", L"HH:MM:SS", kDown, L"HH:MM:SS", L"23:00:00"},
        {"counting up from later today counts from yesterday", kMonday, L"11:00:00", L"HH:MM:SS", kUp, L"HH:MM:SS",
         L"23:00:00"},
        {"counting up from earlier today", kMonday, L"09:30:00", L"HH:MM:SS", kUp, L"HH:MM:SS", L"00:30:00"},
        {"time of day equal to now is not moved", kMonday, L"10:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS",
         L"0 00:00:00"},
        {"full date ahead", kMonday, L"02/01/2024 12:30:15", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS", L"1 02:30:15"},
        {"counting up to a future full date", kMonday, L"31/12/2024 00:00:00", L"DD HH:MM:SS", kUp, L"DD HH:MM:SS",
         L"0 00:00:00"},
        {"counting down from a past full date", kMonday, L"31/12/2023 00:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS",
         L"0 00:00:00"},
        {"weekday earlier today lies a week ahead", kMonday, L"Mon, 09:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS",
         L"6 23:00:00"},
        {"weekday later this week", kMonday, L"Wed, 10:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS", L"2 00:00:00"},
        {"counting up from a weekday still to come", kMonday, L"Sat, 10:00:00", L"DD HH:MM:SS", kUp, L"DD HH:MM:SS",
         L"2 00:00:00"},
        {"day of the month ahead", kMonday, L"15 10:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS", L"14 00:00:00"},
        {"day of the month passed moves to next month", kMonday, L"1 09:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS",
         L"30 23:00:00"},
        {"counting up from a day to come uses last month", kMonday, L"15 10:00:00", L"DD HH:MM:SS", kUp, L"DD HH:MM:SS",
         L"17 00:00:00"},
        {"next month after December", At(2024, 12, 20, 10, 0, 0), L"5 00:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS",
         L"15 14:00:00"},
        {"day missing from the month is its last day", At(2024, 4, 5, 10, 0, 0), L"31 12:00:00", L"DD HH:MM:SS", kDown,
         L"DD HH:MM:SS", L"25 02:00:00"},
        {"day and month ahead", kMonday, L"25/12 00:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS", L"358 14:00:00"},
        {"counting up from day and month to come uses last year", kMonday, L"25/12 00:00:00", L"DD HH:MM:SS", kUp,
         L"DD HH:MM:SS", L"7 10:00:00"},
        {"29 February in a common year", At(2023, 2, 1, 0, 0, 0), L"29/02 00:00:00", L"DD HH:MM:SS", kDown,
         L"DD HH:MM:SS", L"27 00:00:00"},
        {"three slashes counting down", kMonday, L"1/1/1/2024 00:00:00", L"DD HH:MM:SS", kDown, L"DD HH:MM:SS",
         L"0 00:00:00"},
        {"hours without days count every hour", kMonday, L"03/01/2024 11:30:00", L"HH:MM", kDown, L"HH:MM:SS",
         L"49:30:00"},
        {"days without hours keep the rest in minutes", kMonday, L"03/01/2024 11:30:00", L"DD MM", kDown,
         L"DD HH MM SS", L"2 00 90 00"},
        {"markers are replaced whatever the format", kMonday, L"10:00:30", L"", kDown, L"DD|HH|MM|SS", L"0|00|00|30"},
        {"every marker is replaced", kMonday, L"10:01:00", L"MM", kDown, L"MM:SS MM", L"01:00 01"},
        {"pattern without markers", kMonday, L"10:59:59", L"HH:MM:SS", kDown, L"Sale ends soon", L"Sale ends soon"},
        {"lower-case markers stay", kMonday, L"10:59:59", L"HH:MM:SS", kDown, L"dd hh mm ss", L"dd hh mm ss"},
        {"any direction but 1 counts up", kMonday, L"09:00:00", L"HH:MM:SS", 2, L"HH:MM:SS", L"01:00:00"},
    };
    // Each case installs its own ManualClock through ScopedClock for that iteration. Locals are
    // destroyed in reverse order, so the override ends before the clock it was given goes away.
    for (const auto& c : cases) {
        QvPlatform::ManualClock clock(c.now);
        QvPlatform::ScopedClock scoped(clock);
        const CounterVariable counter(L"c", c.target, c.format, c.direction);
        EXPECT_EQ(counter.GetDisplayText(c.pattern), c.expected) << c.label;
    }
}

// A three-slash date resolves to tick 0, the start of the file-time scale. Counting up from there,
// SS shows the whole span since tick 0 in seconds; file-time ticks are 100 ns units, hence the
// division by 10^7.
TEST(CounterVariable, ThreeSlashesCountFromTheStartOfTheFileTimeScale)
{
    QvPlatform::ManualClock clock(kMonday);
    QvPlatform::ScopedClock scoped(clock);
    const CounterVariable counter(L"c", L"1/1/1/2024 00:00:00", L"", kUp);
    EXPECT_EQ(counter.GetTargetTime(), 0U);
    EXPECT_EQ(counter.GetDisplayText(L"SS"), CStringW(std::to_wstring(kMonday / 10000000ULL)));
}

// The counter stores no resolved target, so moving the clock changes both the target and the
// display.
TEST(CounterVariable, TargetTimeIsComputedAfreshAtEveryRead)
{
    QvPlatform::ManualClock clock(kMonday);
    QvPlatform::ScopedClock scoped(clock);
    const CounterVariable counter(L"c", L"10:00:05", L"HH:MM:SS", kDown);
    EXPECT_EQ(counter.GetTargetTime(), At(2024, 1, 1, 10, 0, 5));
    EXPECT_EQ(counter.GetDisplayText(L"SS"), L"05");
    clock.Advance(2s);
    EXPECT_EQ(counter.GetDisplayText(L"SS"), L"03");
    // Past the target, the time of day rolls over to tomorrow.
    clock.Advance(6s);
    // The clock is now 10:00:08, past 10:00:05, so the target rolls to the next day. The remaining
    // span is 24 hours less 3 seconds, which is 23:59:57.
    EXPECT_EQ(counter.GetTargetTime(), At(2024, 1, 2, 10, 0, 5));
    EXPECT_EQ(counter.GetDisplayText(L"HH:MM:SS"), L"23:59:57");
}

// Written renders the counter line at an indent level of two spaces per level. Direction 1 is
// written as "down", and any other value, including 7, as "up". An empty target leaves the first
// field blank.
TEST(CounterVariable, WriterAndSet)
{
    struct Case {
        const char* label;
        CounterVariable counter;
        int level;
        const wchar_t* expected;
    };
    const std::vector<Case> cases = {
        {"down", CounterVariable(L"Sale", L"31/12/2024 23:59:59", L"DD HH:MM:SS", 1), 1,
         L"  COUNTER $Sale {31/12/2024 23:59:59;DD HH:MM:SS;down}\n"},
        {"up", CounterVariable(L"c", L"08:00:00", L"HH", 0), 0, L"COUNTER $c {08:00:00;HH;up}\n"},
        {"other direction counts and writes up", CounterVariable(L"c", L"08:00:00", L"HH", 7), 0,
         L"COUNTER $c {08:00:00;HH;up}\n"},
        {"empty target", CounterVariable(L"c", L"", L"HH", 1), 2, L"    COUNTER $c {;HH;down}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QvLogicTest::Written(c.counter, c.level), c.expected) << c.label;

    // With an empty target the counter reports empty. Set fills the target, format and direction,
    // and leaves the name as it was.
    CounterVariable counter(L"c", L"", L"", 0);
    EXPECT_TRUE(counter.IsEmpty());
    counter.Set(L"12:00:00", L"MM", 1);
    EXPECT_FALSE(counter.IsEmpty());
    EXPECT_EQ(counter.GetTarget(), L"12:00:00");
    EXPECT_EQ(counter.GetFormat(), L"MM");
    EXPECT_EQ(counter.GetDirection(), 1);
    EXPECT_EQ(counter.GetName(), L"c");
}

TEST(CounterVariable, WrittenDirectionReadsBackCountingTheSameWay)
{
    // At 10:00 a counter of 09:00:00 shows 01:00:00 counting up and
    // 23:00:00 counting down.
    QvPlatform::ManualClock clock(kMonday);
    QvPlatform::ScopedClock scoped(clock);
    // The loop covers the int32 extremes as well as small values, both through the constructor and
    // through Set. For each counter it checks that the direction word written out reads back to
    // the same counting behaviour. It also checks that GetDirection normalises every value to
    // kDown (1) or kUp (0).
    for (const std::int32_t direction :
         {std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 2, 7, std::numeric_limits<std::int32_t>::max()}) {
        const CounterVariable made(L"c", L"09:00:00", L"HH:MM:SS", direction);
        CounterVariable set(L"c", L"", L"", 1);
        set.Set(L"09:00:00", L"HH:MM:SS", direction);
        const CounterVariable* counters[] = {&made, &set};
        for (const CounterVariable* counter : counters) {
            const std::wstring line = QvLogicTest::Written(*counter);
            // The channel reader's rule: the word "up" counts up, any other
            // word down.
            const bool writtenUp = line.ends_with(L";up}\n");
            const CounterVariable readBack(L"c", L"09:00:00", L"HH:MM:SS", writtenUp ? kUp : kDown);
            EXPECT_EQ(counter->GetDisplayText(L"HH:MM:SS"), readBack.GetDisplayText(L"HH:MM:SS"))
                << direction << ": " << QvPlatform::WideToUtf8(line);
            EXPECT_EQ(counter->GetDirection(), direction == kDown ? kDown : kUp) << direction;
        }
    }
}

// The placeholder "SALE" binds to the counter "sale" even though a text variable "Sale" also
// exists. A counter with an empty target does not bind, so the text variable of the same name
// answers.
TEST(CounterVariable, PlaceholderShowsTheCounterRefreshedAtEveryRead)
{
    QvPlatform::ManualClock clock(kMonday);
    QvPlatform::ScopedClock scoped(clock);
    VariableManager manager;
    manager.AddText(std::make_shared<TextVariable>(L"Sale", std::make_shared<Text>(L"plain text")));
    manager.AddCounter(std::make_shared<CounterVariable>(L"sale", L"10:59:59", L"HH:MM:SS", kDown));
    manager.AddCounter(std::make_shared<CounterVariable>(L"idle", L"", L"HH:MM:SS", kDown));
    manager.AddText(std::make_shared<TextVariable>(L"idle", std::make_shared<Text>(L"no target")));
    const auto placeholder = std::make_shared<TextPlaceholder>(L"SALE", L"HH:MM:SS left");
    const auto idle = std::make_shared<TextPlaceholder>(L"idle", L"HH");
    manager.AddTextPlaceholder(placeholder);
    manager.AddTextPlaceholder(idle);
    QvLogicTest::FakeSelector selector(&manager);
    manager.ResolvePlaceholders(selector);

    // Being bound to a counter makes the placeholder report not valid, yet GetText still returns
    // the counter's display with the pattern applied.
    EXPECT_FALSE(placeholder->IsValid());
    ASSERT_NE(placeholder->GetBoundCounter(), nullptr);
    EXPECT_EQ(placeholder->GetText(), L"00:59:59 left");
    clock.Advance(10min);
    // After 10 minutes the 59:59 span shrinks to 49:59. The written form keeps the name and the
    // display pattern, not the computed text.
    EXPECT_EQ(placeholder->GetText(), L"00:49:59 left");
    EXPECT_EQ(QvLogicTest::Written(*placeholder), L"$SALE(HH:MM:SS left)");

    // A counter without a target is empty: the text variable answers.
    EXPECT_TRUE(idle->IsValid());
    EXPECT_EQ(idle->GetBoundCounter(), nullptr);
    EXPECT_EQ(idle->GetText(), L"no target");

    // A clone keeps the pattern but is bound to no counter.
    const auto clone = std::dynamic_pointer_cast<TextPlaceholder>(placeholder->Clone());
    ASSERT_NE(clone, nullptr);
    // The clone's GetText stays at the text shown when it was cloned (00:49:59) after the clock
    // moves on. Only the original placeholder, which is still bound, is refreshed.
    EXPECT_EQ(clone->GetDisplayPattern(), L"HH:MM:SS left");
    EXPECT_EQ(clone->GetBoundCounter(), nullptr);
    clock.Advance(1min);
    EXPECT_EQ(clone->GetText(), L"00:49:59 left");
    EXPECT_EQ(placeholder->GetText(), L"00:48:59 left");
}
