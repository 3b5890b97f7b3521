/*
 * Decides when a channel item may run and writes that rule into the channel form. A week grid
 * keeps one bit per weekday and half hour. The two extended schedules share ScheduleValues, which
 * answer whether a time is allowed (Allow) and when that answer next changes (NextEvent through
 * NextOn, NextOff and NextDay), logging each step when a log exists. The local kind compares its
 * values with the local clock; the UTC kind compares with UTC but writes and logs its values
 * converted to local time. The container owns its schedules, deep-copies them through Clone and
 * counts as active when it is empty or when any member is active now.
 */
#include "Lib/logic/Schedule.h"

#include "Lib/logic/ChannelWriting.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"
#include "Utils/TimeUtils.h"
#include "Utils/TimeZoneRules.h"

#include <algorithm>

namespace QvLib {

namespace {

using QvPlatform::kTicksPerDay;
using QvPlatform::kTicksPerSecond;

// The days in the order the channel form lists them.
constexpr int kWrittenDayOrder[] = {QvUtils::kDayMaskMonday,   QvUtils::kDayMaskTuesday, QvUtils::kDayMaskWednesday,
                                    QvUtils::kDayMaskThursday, QvUtils::kDayMaskFriday,  QvUtils::kDayMaskSaturday,
                                    QvUtils::kDayMaskSunday};

// The mask bit of weekday d (0 Sunday): Sunday 1, Saturday 2 ... Monday 64.
int DayMaskBit(int day) { return day == 0 ? QvUtils::kDayMaskSunday : 1 << (7 - day); }

// 0 Sunday to 6 Saturday.
int WeekdayOf(ULONGLONG time)
{
    // Whole days since the tick epoch, shifted by the epoch's own day number, give a day count
    // that the calendar routine turns into a weekday.
    return QvPlatform::DayOfWeekFromDays(static_cast<long long>(time / kTicksPerDay) + QvPlatform::kFileTimeEpochDays);
}

// Ticks past midnight, in whole seconds only: 10:30:15.7 gives 37815.
int SecondOfDay(ULONGLONG time) { return static_cast<int>(time % kTicksPerDay / kTicksPerSecond); }

// Midnight of the day of time.
ULONGLONG DateOf(ULONGLONG time) { return time - time % kTicksPerDay; }

ULONGLONG SecondsToTicks(int seconds) { return static_cast<ULONGLONG>(seconds) * kTicksPerSecond; }

ULONGLONG LocalNow()
{
    // Stays 0 if the conversion leaves it untouched, as it does for a time without a local form.
    ULONGLONG local = 0;
    QvUtils::UtcFileTimeToLocal(QvUtils::GetCurrentFileTime(), local);
    return local;
}

// An empty string stands for a time the formatter rejects, so logs and the written form show an
// empty quote instead of failing.
std::string FileTimeText(ULONGLONG time)
{
    char text[32];
    return QvUtils::FormatFileTime(text, sizeof text, time) ? text : "";
}

// Widens byte by byte, so only ASCII text keeps its meaning.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string SecondsText(int seconds)
{
    char text[16];
    return QvUtils::FormatSecondsHms(text, sizeof text, static_cast<DWORD>(seconds)) ? text : "";
}

// Every call does nothing when no global log exists, so the decisions below run the same with or
// without logging.
template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

bool AllowedToRunDayOfWeek(int dayMask, int day)
{
    Log("AllowedToRun_DayOfWeek(%ls)", QvUtils::GetWeekdayName(day));
    // A day outside 0 to 6 is let through, not refused. Example: Monday is day 1, whose bit is 1
    // << 6 = 64, so a mask holding 64 allows it.
    if (day < 0 || day > 6 || (dayMask & DayMaskBit(day))) return true;
    Log(" ==> NO (never on a %ls)", QvUtils::GetWeekdayName(day));
    return false;
}

ScheduleValues Normalized(ScheduleValues values)
{
    // Applied once in each constructor, so every later check sees daily times that are already
    // normalized.
    values.dailyStart = QvUtils::NormalizeSecondOfDay(values.dailyStart);
    values.dailyStop = QvUtils::NormalizeSecondOfDay(values.dailyStop);
    return values;
}

void LogSettings(const ScheduleValues& values)
{
    wchar_t zone[64] = L"";
    const LONG offset = QvUtils::GetTimeZoneOffsetSeconds(zone, std::size(zone));
    char time[32];
    // The offset is UTC minus local time, so its negation has the zone's usual sign: an offset of
    // -3600 logs as UTC+1.00.
    Log("In server local timezone ('%ls', UTC%+04.2f):", zone, -offset / 3600.0);
    Log("  StartPeriod    = '%s'", QvUtils::FormatFileTimeOrNever(time, sizeof time, values.periodStart));
    Log("  StopPeriod     = '%s'", QvUtils::FormatFileTimeOrNever(time, sizeof time, values.periodStop));
    // Daily times are logged only when they form a window.
    if (!values.HasDailyWindow()) return;
    Log("  DailyStartTime = '%s'", SecondsText(values.dailyStart).c_str());
    Log("  DailyStopTime  = '%s'", SecondsText(values.dailyStop).c_str());
}

// The last moment the channel form's four-digit year can hold.
constexpr ULONGLONG kLastWritableTime = QvPlatform::TicksFromCivil(9999, 12, 31, 23, 59, 59);

// Every line ends with EndLine and every value is quoted. The daily times are always written, even
// when they form no window.
void WriteExtendedSchedule(std::wostream& stream, const ScheduleValues& values)
{
    const auto quoted = [](const std::string& text) { return L'"' + Wide(text) + L'"'; };
    stream << L"% SCHEDULE ";
    EndLine(stream);
    stream << L" SCHEDULE_START";
    EndLine(stream);
    stream << L"   SCH_PERIODSTART " << quoted(FileTimeText(values.periodStart));
    EndLine(stream);
    // A stop beyond the year 9999 has no four-digit form and would read
    // back as 0, a period that never begins; without the line the reader
    // takes its default, a period without end.
    if (values.periodStop <= kLastWritableTime) {
        stream << L"   SCH_PERIODSTOP  " << quoted(FileTimeText(values.periodStop));
        EndLine(stream);
    }
    stream << L"   SCH_DAILYSTART  " << quoted(SecondsText(values.dailyStart));
    EndLine(stream);
    stream << L"   SCH_DAILYSTOP   " << quoted(SecondsText(values.dailyStop));
    EndLine(stream);
    stream << L"   SCH_DAYS_START";
    EndLine(stream);
    const auto writeDay = [&](int mask) {
        stream << L"     \"" << QvUtils::GetDayName(mask) << L'"';
        EndLine(stream);
    };
    // A mask with all seven bits writes the single all-days name instead of seven lines; any other
    // mask lists its days Monday first.
    if ((values.dayMask & QvUtils::kDayMaskAllDays) == QvUtils::kDayMaskAllDays)
        writeDay(QvUtils::kDayMaskAllDays);
    else
        for (const int day : kWrittenDayOrder)
            if (values.dayMask & day) writeDay(day);
    stream << L"   SCH_DAYS_END";
    EndLine(stream);
    stream << L" SCHEDULE_END";
    EndLine(stream);
    // A blank line closes the block.
    EndLine(stream);
}

// The extended schedules add only an empty Schedule element to the info.
void WriteExtendedInfo(std::wostream& stream)
{
    stream << L"<Schedule>";
    EndLine(stream);
    stream << L"</Schedule>";
    EndLine(stream);
}

// The text the extended schedules give in place of a week grid.
constexpr const wchar_t* kNoWeekText = L"NOT IMPLEMENTED";

} // namespace

// ---- the week grid ------------------------------------------------------------

std::unique_ptr<ISchedule> CSchedule::Clone() const { return std::make_unique<CSchedule>(*this); }

std::wstring CSchedule::ToText(const ISchedule* other) const
{
    // Another week-grid schedule narrows the copy to the half hours both allow; any other kind, or
    // none, leaves the copy as it is. Cell (d, h, k), for weekday d from Sunday, hour h and half
    // k, is bit 2d + k of grid[h] and text position 48d + 2h + k, so Monday 09:30 is bit 3 of
    // grid[9] and position 67.
    WeekGrid grid = m_grid;
    if (const auto* week = dynamic_cast<const CSchedule*>(other))
        for (std::size_t h = 0; h < grid.size(); ++h)
            grid[h] &= week->m_grid[h];
    std::wstring text(kWeekTextLength, L' ');
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            for (int k = 0; k < 2; ++k)
                if (grid[h] & (1u << (2 * d + k))) text[48 * d + 2 * h + k] = L'X';
    return text;
}

bool CSchedule::IsActiveNow() const { return IsActiveAt(LocalNow()); }

void CSchedule::Write(std::wostream& stream) const
{
    // Writes each hour word in hexadecimal, then restores decimal so later output on the stream is
    // not changed.
    stream << L" TIME " << std::hex;
    for (const WORD word : m_grid)
        stream << word << L' ';
    stream << std::dec;
    EndLine(stream);
}

// The week grid adds nothing to the info.
void CSchedule::WriteInfo(std::wostream&) const {}

bool CSchedule::IsActiveAt(ULONGLONG localTime) const
{
    // The hour picks the word, and the weekday and half hour pick the bit. Example: Tuesday 14:45
    // is second 53100, which is 2700 s into hour 14, so half 1 and bit 2*2+1 = 5 of grid[14].
    const int second = SecondOfDay(localTime);
    const int bit = 2 * WeekdayOf(localTime) + (second % 3600 >= 1800 ? 1 : 0);
    return (m_grid[second / 3600] >> bit) & 1;
}

// Every position is marked, as a grid with all bits set would show.
std::wstring AllowedWeekText() { return std::wstring(kWeekTextLength, L'X'); }

std::wstring FormatScheduleListLine(int number, const wchar_t* name)
{
    // A zero-padded three-digit number and the name cut or padded to exactly 20 characters, each
    // followed by a space.
    return QvPlatform::fmt::Wide(L"%03d %-20.20ls ", number, name);
}

// ---- extended schedules -------------------------------------------------------

bool ScheduleValues::HasDailyWindow() const { return QvUtils::IsOtherSecondOfDay(dailyStart, dailyStop); }

bool ScheduleValues::Allow(ULONGLONG time) const
{
    Log("IsScheduled('%s')", FileTimeText(time).c_str());
    // The period is half open: its start is allowed and its stop is not.
    if (time < periodStart) {
        Log(" ==> NO (Time < StartPeriod)");
        return false;
    }
    if (time >= periodStop) {
        Log(" ==> NO (Time >= StopPeriod)");
        return false;
    }
    const bool window = HasDailyWindow();
    // When start is at or after stop, the window runs across midnight, and only the gap from stop
    // up to start is refused.
    const bool passesMidnight = dailyStart >= dailyStop;
    const int second = SecondOfDay(time);
    if (window && !passesMidnight) {
        if (second < dailyStart) {
            Log(" ==> NO (SecondsSinceDayStarted < DailyStartTime)");
            return false;
        }
        if (second >= dailyStop) {
            Log(" ==> NO (SecondsSinceDayStarted >= DailyStopTime)");
            return false;
        }
    } else if (window && second >= dailyStop && second < dailyStart) {
        Log(" ==> NO ((SecondsSinceDayStarted >= DailyStopTime) && (SecondsSinceDayStarted < SecsDailyStartTime))");
        return false;
    }
    // Example: window 22:00 to 06:00 with only Monday in the mask. Tuesday 03:00 is allowed as
    // Monday's tail, while Monday 03:00 is refused because Sunday decides it.
    const int day = WeekdayOf(time);
    Log("  DayOfWeek: '%ls'", QvUtils::GetWeekdayName(day));
    // The early hours of a window that passes midnight are the tail of the
    // window that began the day before: that day decides, not this one.
    if (window && passesMidnight && second < dailyStop) return AllowedToRunDayOfWeek(dayMask, (day + 6) % 7);
    if (!AllowedToRunDayOfWeek(dayMask, day)) return false;
    Log(" ==> YES");
    return true;
}

bool ScheduleValues::NextEvent(ULONGLONG from, bool& turningOff, ULONGLONG& at) const
{
    // An allowed moment looks for the next turn off and a refused one for the next turn on; 0 in
    // at means neither exists, which the result also reports.
    turningOff = Allow(from);
    const std::optional<ULONGLONG> next = turningOff ? NextOff(from) : NextOn(from);
    at = next.value_or(0);
    if (at != 0)
        Log("  Turning %s at '%s'", turningOff ? "off" : "on", FileTimeText(at).c_str());
    else
        Log("  No event scheduled");
    return at != 0;
}

std::optional<ULONGLONG> ScheduleValues::NextOff(ULONGLONG from) const
{
    // Once from is past the period's stop, nothing more can turn off.
    if (from > periodStop) return std::nullopt;
    ULONGLONG candidate = periodStop;
    if (HasDailyWindow()) {
        const ULONGLONG stop = DateOf(from) + SecondsToTicks(dailyStop);
        // A stop earlier today belongs to a window that ends tomorrow.
        if (stop < from) return std::min(stop + kTicksPerDay, periodStop);
        // Example: from Monday 10:00, stop 18:00, Tuesday missing from the mask: Monday 18:00
        // comes before Tuesday's midnight and is the answer.
        candidate = std::min(stop, periodStop);
    }
    // The midnight of the next refused day ends the run sooner when it comes first; the early
    // return above skips this check.
    if (const auto disallowed = NextDay(DateOf(from), false); disallowed && *disallowed < candidate)
        candidate = *disallowed;
    // A candidate of 0 can only come from a zero period stop, and it is reported as no event.
    if (candidate == 0) return std::nullopt;
    return candidate;
}

std::optional<ULONGLONG> ScheduleValues::NextOn(ULONGLONG from) const
{
    Log("GetNextScheduleOn");
    if (from > periodStop) {
        Log("  Time > StopPeriod");
        return std::nullopt;
    }
    const bool window = HasDailyWindow();
    const auto atDailyStart = [&](ULONGLONG date) { return window ? date + SecondsToTicks(dailyStart) : date; };
    const auto withinPeriod = [&](ULONGLONG time) { return time >= periodStart && time <= periodStop; };
    // Inside the period the answer is today's daily start if it is still ahead and today is
    // allowed, else the next allowed day.
    if (from >= periodStart) {
        const ULONGLONG today = DateOf(from) + SecondsToTicks(dailyStart);
        // Example: daily start 08:00 and Wednesday allowed: from Wednesday 06:00 this gives
        // Wednesday 08:00, but from 09:00 it moves on to the next allowed day.
        if (window && today > from && AllowedToRunDayOfWeek(dayMask, WeekdayOf(from))) return today;
        const auto day = NextDay(DateOf(from), true);
        // The period test is made on that day's midnight, and the returned time adds the daily
        // start to it.
        if (!day || !withinPeriod(*day)) return std::nullopt;
        return atDailyStart(*day);
    }
    const ULONGLONG startDate = DateOf(periodStart);
    // A refused first day jumps to the next allowed day without a period check.
    if (!AllowedToRunDayOfWeek(dayMask, WeekdayOf(periodStart))) {
        const auto day = NextDay(startDate, true);
        if (!day) return std::nullopt;
        return atDailyStart(*day);
    }
    // Without a window, the period start itself is the first allowed moment.
    if (!window) return periodStart;
    const ULONGLONG first = atDailyStart(startDate);
    // The daily start on the first day counts only if it lies inside the period, for example not
    // when the period begins later that day.
    if (withinPeriod(first)) return first;
    const auto day = NextDay(startDate, true);
    if (!day || !withinPeriod(atDailyStart(*day))) return std::nullopt;
    return atDailyStart(*day);
}

std::optional<ULONGLONG> ScheduleValues::NextDay(ULONGLONG date, bool allowed) const
{
    const char* const name = allowed ? "Allowed" : "Disallowed";
    Log("  GetNextDay%s('%s')", name, FileTimeText(date).c_str());
    const int weekday = WeekdayOf(date);
    // Looks at the seven days after date, never at date itself, for the first whose mask bit
    // matches allowed; the seventh is the same weekday a week later. No match, such as a search
    // for a refused day on an all-days mask, gives no value.
    for (int days = 1; days <= 7; ++days)
        if (((dayMask & DayMaskBit((weekday + days) % 7)) != 0) == allowed) {
            const ULONGLONG day = date + days * kTicksPerDay;
            Log("    NextDay%s: '%s' (LocalTime)", name, FileTimeText(day).c_str());
            return day;
        }
    return std::nullopt;
}

CScheduleExtLocalOnSystemWhereMessageWasEntered::CScheduleExtLocalOnSystemWhereMessageWasEntered(
    const ScheduleValues& values)
    : m_values(Normalized(values))
{
    // The values are logged as given, since they are already local.
    LogSettings(m_values);
}

std::unique_ptr<ISchedule> CScheduleExtLocalOnSystemWhereMessageWasEntered::Clone() const
{
    return std::make_unique<CScheduleExtLocalOnSystemWhereMessageWasEntered>(*this);
}

// There is no week grid, so the other schedule is ignored.
std::wstring CScheduleExtLocalOnSystemWhereMessageWasEntered::ToText(const ISchedule*) const { return kNoWeekText; }

// The values are local clock times, so they are compared with the local
// clock, not with the UTC time the system clock gives.
bool CScheduleExtLocalOnSystemWhereMessageWasEntered::IsActiveNow() const { return IsScheduled(LocalNow()); }

void CScheduleExtLocalOnSystemWhereMessageWasEntered::Write(std::wostream& stream) const
{
    WriteExtendedSchedule(stream, m_values);
}

void CScheduleExtLocalOnSystemWhereMessageWasEntered::WriteInfo(std::wostream& stream) const
{
    WriteExtendedInfo(stream);
}

bool CScheduleExtLocalOnSystemWhereMessageWasEntered::IsScheduled(ULONGLONG localTime) const
{
    return m_values.Allow(localTime);
}

bool CScheduleExtLocalOnSystemWhereMessageWasEntered::GetNextScheduleEvent(ULONGLONG from, bool& turningOff,
                                                                           ULONGLONG& at) const
{
    Log("GetNextScheduleEvent(From='%s')", FileTimeText(from).c_str());
    // The answer is computed from the local values as they stand, and the log notes that they give
    // no single moment for players in every zone.
    Log("  ScheduleInfo is local, cannot possibly determine one time for all players in all timezones");
    return m_values.NextEvent(from, turningOff, at);
}

// The values stay in UTC for checks and are logged converted to local time.
CScheduleExtUTC::CScheduleExtUTC(const ScheduleValues& utc) : m_utc(Normalized(utc)) { LogSettings(LocalValues()); }

std::unique_ptr<ISchedule> CScheduleExtUTC::Clone() const { return std::make_unique<CScheduleExtUTC>(*this); }

std::wstring CScheduleExtUTC::ToText(const ISchedule*) const { return kNoWeekText; }

// Compared with UTC now, to match the stored values.
bool CScheduleExtUTC::IsActiveNow() const { return IsScheduled(QvUtils::GetCurrentFileTime()); }

// The channel form carries local clock values, so the UTC values are converted before they are
// written.
void CScheduleExtUTC::Write(std::wostream& stream) const { WriteExtendedSchedule(stream, LocalValues()); }

void CScheduleExtUTC::WriteInfo(std::wostream& stream) const { WriteExtendedInfo(stream); }

bool CScheduleExtUTC::IsScheduled(ULONGLONG utcTime) const { return m_utc.Allow(utcTime); }

bool CScheduleExtUTC::GetNextScheduleEvent(ULONGLONG from, bool& turningOff, ULONGLONG& at) const
{
    Log("GetNextScheduleEvent(From='%s')", FileTimeText(from).c_str());
    return m_utc.NextEvent(from, turningOff, at);
}

ScheduleValues CScheduleExtUTC::LocalValues() const
{
    ScheduleValues local = m_utc;
    // A time without a local form stays as it is.
    QvUtils::UtcFileTimeToLocal(m_utc.periodStart, local.periodStart);
    QvUtils::UtcFileTimeToLocal(m_utc.periodStop, local.periodStop);
    const LONG offset = QvUtils::GetTimeZoneOffsetSeconds(); // UTC = local time + offset
    // Example: offset -3600 (one hour ahead of UTC) turns a daily start of 08:00 UTC, 28800, into
    // 28800 + 3600 = 32400, which is 09:00 local.
    local.dailyStart = QvUtils::NormalizeSecondOfDay(m_utc.dailyStart - offset);
    local.dailyStop = QvUtils::NormalizeSecondOfDay(m_utc.dailyStop - offset);
    return local;
}

std::unique_ptr<ISchedule> CreateExtendedSchedule(bool local, ULONGLONG periodStart, ULONGLONG periodStop,
                                                  int dailyStart, int dailyStop, int dayMask)
{
    const ScheduleValues values{periodStart, periodStop, dailyStart, dailyStop, dayMask};
    // The flag picks the class: local values are checked against the local clock, all others as
    // UTC.
    if (local) return std::make_unique<CScheduleExtLocalOnSystemWhereMessageWasEntered>(values);
    return std::make_unique<CScheduleExtUTC>(values);
}

} // namespace QvLib

namespace QvCommon {

CIScheduleContainer::CIScheduleContainer(const IScheduleContainer& source)
{
    // Each schedule is cloned, so the copy owns its own members.
    for (const QvLib::ISchedule* schedule : source.CopyList())
        Add(schedule->Clone());
}

CIScheduleContainer& CIScheduleContainer::operator=(const CIScheduleContainer& source)
{
    // Builds the full copy first and only then takes its list, so a clone that throws leaves this
    // container as it was; self-assignment is skipped.
    if (this != &source) m_schedules = std::move(CIScheduleContainer(source).m_schedules);
    return *this;
}

void CIScheduleContainer::Add(std::unique_ptr<QvLib::ISchedule> schedule)
{
    m_schedules.push_back(std::move(schedule));
}

bool CIScheduleContainer::IsActive() const
{
    // An empty container never blocks and counts as active; otherwise one active member is enough.
    return m_schedules.empty() ||
           std::any_of(m_schedules.begin(), m_schedules.end(), [](const auto& s) { return s->IsActiveNow(); });
}

std::vector<const QvLib::ISchedule*> CIScheduleContainer::CopyList() const
{
    // The pointers are not owned and stay valid only while the container keeps its schedules.
    std::vector<const QvLib::ISchedule*> list;
    for (const auto& schedule : m_schedules)
        list.push_back(schedule.get());
    return list;
}

} // namespace QvCommon
