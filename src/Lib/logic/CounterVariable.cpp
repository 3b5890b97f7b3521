#include "Lib/logic/CounterVariable.h"

#include "Lib/logic/ChannelWriting.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Utils/TimeUtils.h"

#include <algorithm>
#include <optional>

namespace QvLib {

namespace {

constexpr long long kTicksPerDay = 864000000000LL;
constexpr long long kTicksPerWeek = 6048000000000LL;
constexpr unsigned long long kTicksPerSecond = 10000000ULL;

// The local date and time as a file time. A day that the month does not have
// (the 31st in a month of 30 days, the 29th of February in a common year)
// becomes the month's last day, so that a monthly target falls on the last
// day of a short month; any other impossible record has no time.
std::optional<long long> LocalTicks(SYSTEMTIME time)
{
    const int lastDay = QvPlatform::DaysInMonth(time.wYear, time.wMonth);
    if (lastDay > 0 && time.wDay > lastDay) time.wDay = static_cast<WORD>(lastDay);
    ULONGLONG ticks = 0;
    if (!QvUtils::SystemTimeToFileTime64Checked(time, ticks)) return std::nullopt;
    return static_cast<long long>(ticks);
}

SYSTEMTIME Parse(const std::string& text, const char* format)
{
    SYSTEMTIME time{};
    QvUtils::ParseDateTimeText(time, text.c_str(), format);
    return time;
}

void TakeDate(SYSTEMTIME& time, const SYSTEMTIME& today)
{
    time.wYear = today.wYear;
    time.wMonth = today.wMonth;
    time.wDay = today.wDay;
}

void StepMonth(SYSTEMTIME& time, int step)
{
    int month = time.wMonth + step;
    int year = time.wYear;
    if (month > 12) {
        month = 1;
        ++year;
    } else if (month < 1) {
        month = 12;
        --year;
    }
    time.wMonth = static_cast<WORD>(month);
    time.wYear = static_cast<WORD>(year);
}

// 1 counts down; every other value counts up and is kept as 0, so that the
// counter is written "up" and reads back counting the same way.
std::int32_t NormalDirection(std::int32_t direction) { return direction == 1 ? 1 : 0; }

CStringW Decimal(const wchar_t* format, unsigned long long value)
{
    return CStringW(QvPlatform::fmt::Wide(format, value));
}

} // namespace

CounterVariable::CounterVariable(CStringW name, CStringW target, CStringW format, std::int32_t direction)
    : m_name(std::move(name)), m_target(std::move(target)), m_format(std::move(format)),
      m_direction(NormalDirection(direction))
{
}

void CounterVariable::Write(std::wostream& stream, int level) const
{
    WriteIndentation(stream, level);
    // Braces also without a target: "COUNTER $name" alone declares nothing
    // when read back.
    stream << L"COUNTER $" << m_name.GetString() << L" {" << m_target.GetString() << L';' << m_format.GetString()
           << L';' << (m_direction != 0 ? L"down" : L"up") << L'}';
    EndLine(stream);
}

void CounterVariable::Set(const CStringW& target, const CStringW& format, std::int32_t direction)
{
    m_target = target;
    m_format = format;
    m_direction = NormalDirection(direction);
}

ULONGLONG CounterVariable::GetTargetTime() const
{
    SYSTEMTIME today{};
    GetLocalTime(&today);
    return TargetTimeAt(today);
}

ULONGLONG CounterVariable::TargetTimeAt(const SYSTEMTIME& today) const
{
    const std::optional<long long> nowTicks = LocalTicks(today);
    const long long now = nowTicks.value_or(0);
    const bool down = CountsDown();
    const std::string text = QvPlatform::WideToUtf8(m_target.View());
    const auto slashes = std::count(text.begin(), text.end(), '/');

    // Moves the target by one period to its next (down) or last (up)
    // occurrence when it lies on the wrong side of now.
    const auto isPast = [&](long long target) { return down ? target < now : target > now; };

    std::optional<long long> target;
    if (m_target.Find(L' ') < 0) {
        // A time of day, today.
        SYSTEMTIME time = Parse(text, "%H:%M:%S");
        TakeDate(time, today);
        target = LocalTicks(time);
        if (target && isPast(*target)) *target += down ? kTicksPerDay : -kTicksPerDay;
    } else if (m_target.Find(L',') > 0) {
        // A weekday and a time of day, this week.
        SYSTEMTIME time = Parse(text, "%a, %H:%M:%S");
        const int weekday = time.wDayOfWeek;
        TakeDate(time, today);
        target = LocalTicks(time);
        if (target) {
            *target += (weekday - static_cast<int>(today.wDayOfWeek)) * kTicksPerDay;
            if (isPast(*target)) *target += down ? kTicksPerWeek : -kTicksPerWeek;
        }
    } else if (slashes == 0) {
        // A day of the month and a time of day, this month.
        SYSTEMTIME time = Parse(text, "%d %H:%M:%S");
        time.wYear = today.wYear;
        time.wMonth = today.wMonth;
        target = LocalTicks(time);
        if (target && isPast(*target)) {
            StepMonth(time, down ? 1 : -1);
            target = LocalTicks(time);
        }
    } else if (slashes == 1) {
        // Day, month and time of day, this year.
        SYSTEMTIME time = Parse(text, "%d/%m %H:%M:%S");
        time.wYear = today.wYear;
        target = LocalTicks(time);
        if (target && isPast(*target)) {
            time.wYear = static_cast<WORD>(time.wYear + (down ? 1 : -1));
            target = LocalTicks(time);
        }
    } else if (slashes == 2) {
        target = LocalTicks(Parse(text, "%d/%m/%Y %H:%M:%S"));
    }
    // Three or more slashes, or a date that does not exist: the start of the
    // file-time scale.
    return target && *target > 0 ? static_cast<ULONGLONG>(*target) : 0;
}

CStringW CounterVariable::GetDisplayText(const CStringW& pattern) const
{
    SYSTEMTIME today{};
    GetLocalTime(&today);
    const auto now = static_cast<ULONGLONG>(LocalTicks(today).value_or(0));
    const ULONGLONG target = TargetTimeAt(today);

    ULONGLONG span = 0;
    if (CountsDown())
        span = target > now ? target - now : 0;
    else
        span = now > target ? now - target : 0;

    unsigned long long seconds = span / kTicksPerSecond;
    unsigned long long days = 0;
    unsigned long long hours = 0;
    unsigned long long minutes = 0;
    if (m_format.Find(L"DD") >= 0) {
        days = seconds / 86400;
        seconds %= 86400;
    }
    if (m_format.Find(L"HH") >= 0) {
        hours = seconds / 3600;
        seconds %= 3600;
    }
    if (m_format.Find(L"MM") >= 0) {
        minutes = seconds / 60;
        seconds %= 60;
    }

    CStringW text = pattern;
    text.Replace(L"DD", Decimal(L"%llu", days));
    text.Replace(L"HH", Decimal(L"%02llu", hours));
    text.Replace(L"MM", Decimal(L"%02llu", minutes));
    text.Replace(L"SS", Decimal(L"%02llu", seconds));
    return text;
}

} // namespace QvLib
