// Schedules decide when a slide is shown: a weekly grid of half hours (TIME
// lines of a channel) and extended schedules made of a period, an optional
// daily window and a set of weekdays (SCHEDULE_START blocks), kept either in
// the local time of the system where they were entered or in UTC. A slide
// keeps its schedules in a container and is active when any of them is.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace QvLib {

class ISchedule {
public:
    virtual std::unique_ptr<ISchedule> Clone() const = 0;
    // The week as kWeekTextLength characters, 'X' for an allowed half hour
    // and a blank otherwise; see CSchedule::ToText.
    virtual std::wstring ToText(const ISchedule* other) const = 0;
    virtual bool IsActiveNow() const = 0;
    // The schedule in channel-file form.
    virtual void Write(std::wostream& stream) const = 0;
    virtual void WriteInfo(std::wostream& stream) const = 0;
    virtual ~ISchedule() = default;
};

// The second interface of the extended schedules.
class ISchedule2 {
public:
    // Whether the schedule allows the moment (FILETIME ticks, on the
    // schedule's own clock: local for the local form, UTC for the UTC form).
    virtual bool IsScheduled(ULONGLONG time) const = 0;
    // The next moment after from at which the schedule turns off (when it
    // allows from) or on (otherwise), on the same clock; false, and at 0,
    // when there is none.
    virtual bool GetNextScheduleEvent(ULONGLONG from, bool& turningOff, ULONGLONG& at) const = 0;
    virtual ~ISchedule2() = default;
};

// Seven days of 48 half hours.
constexpr std::size_t kWeekTextLength = 7 * 48;

// The week grid: word h is the hour h (0 to 23) of the local clock; in it,
// bit 2d is the first and bit 2d + 1 the second half hour of weekday d
// (0 Sunday to 6 Saturday). Bits 14 and 15 carry nothing.
class CSchedule final : public ISchedule {
public:
    using WeekGrid = std::array<WORD, 24>;

    explicit CSchedule(const WeekGrid& grid) : m_grid(grid) {}

    std::unique_ptr<ISchedule> Clone() const override;
    // Character 48d + 2h + k stands for half k of hour h of day d. With
    // another week grid, only the half hours both allow are marked.
    std::wstring ToText(const ISchedule* other) const override;
    bool IsActiveNow() const override;
    // " TIME " and the 24 words in lower-case hexadecimal, each followed by
    // a blank.
    void Write(std::wostream& stream) const override;
    void WriteInfo(std::wostream& stream) const override;

    // Whether the grid allows a local clock time (FILETIME ticks).
    bool IsActiveAt(ULONGLONG localTime) const;

private:
    WeekGrid m_grid;
};

// The values of an extended schedule. Daily times are seconds of the day;
// the day mask is an OR of QvUtils::kDayMask*.
struct ScheduleValues {
    ULONGLONG periodStart = 0;
    ULONGLONG periodStop = 0;
    int dailyStart = 0;
    int dailyStop = 0;
    int dayMask = 0;

    // False when the daily times span the whole day (start equal to the
    // stop or to the second after it).
    bool HasDailyWindow() const;
    // Whether the values allow a moment of their clock, with the reasons
    // for a refusal in the log. A daily window whose start is later than its
    // stop passes midnight; its early part belongs to the day it began.
    bool Allow(ULONGLONG time) const;
    // The next change after from; see ISchedule2::GetNextScheduleEvent.
    bool NextEvent(ULONGLONG from, bool& turningOff, ULONGLONG& at) const;

private:
    std::optional<ULONGLONG> NextOff(ULONGLONG from) const;
    std::optional<ULONGLONG> NextOn(ULONGLONG from) const;
    // Midnight of the first day after date (1 to 7 days on) whose mask bit
    // is set (allowed) or clear (not allowed).
    std::optional<ULONGLONG> NextDay(ULONGLONG date, bool allowed) const;
};

// An extended schedule in the local time of the system where it was
// entered; it is tested against the local clock wherever it plays.
class CScheduleExtLocalOnSystemWhereMessageWasEntered final : public ISchedule, public ISchedule2 {
public:
    // Normalises the daily times into 0 to 86399 and logs the settings.
    explicit CScheduleExtLocalOnSystemWhereMessageWasEntered(const ScheduleValues& values);

    std::unique_ptr<ISchedule> Clone() const override;
    // "NOT IMPLEMENTED": an extended schedule has no week grid.
    std::wstring ToText(const ISchedule* other) const override;
    bool IsActiveNow() const override;
    void Write(std::wostream& stream) const override;
    void WriteInfo(std::wostream& stream) const override;
    bool IsScheduled(ULONGLONG localTime) const override;
    bool GetNextScheduleEvent(ULONGLONG from, bool& turningOff, ULONGLONG& at) const override;

private:
    ScheduleValues m_values;
};

// An extended schedule given in UTC. It keeps its UTC values and is tested
// against the UTC clock, so its weekdays and its window stay right across
// midnight and through daylight-saving changes. Channel files carry it in its
// local form: the period converted to local time and the daily times shifted
// by the zone's offset now.
class CScheduleExtUTC final : public ISchedule, public ISchedule2 {
public:
    // Normalises the daily times into 0 to 86399 and logs the local form.
    explicit CScheduleExtUTC(const ScheduleValues& utc);

    std::unique_ptr<ISchedule> Clone() const override;
    std::wstring ToText(const ISchedule* other) const override;
    bool IsActiveNow() const override;
    void Write(std::wostream& stream) const override;
    void WriteInfo(std::wostream& stream) const override;
    bool IsScheduled(ULONGLONG utcTime) const override;
    bool GetNextScheduleEvent(ULONGLONG from, bool& turningOff, ULONGLONG& at) const override;

private:
    ScheduleValues LocalValues() const;

    ScheduleValues m_utc;
};

// A local schedule with the values as given, else a UTC one.
std::unique_ptr<ISchedule> CreateExtendedSchedule(bool local, ULONGLONG periodStart, ULONGLONG periodStop,
                                                  int dailyStart, int dailyStop, int dayMask);

// The week text of a slide without a schedule: every half hour allowed.
std::wstring AllowedWeekText();
// The head of a slide's line in the slide list: its number in three digits
// and its name cut or padded to 20 characters, each followed by a blank.
std::wstring FormatScheduleListLine(int number, const wchar_t* name);

} // namespace QvLib

namespace QvCommon {

class IScheduleContainer {
public:
    // Appends the schedule.
    virtual void Add(std::unique_ptr<QvLib::ISchedule> schedule) = 0;
    // True without schedules, else whether any schedule is active now.
    virtual bool IsActive() const = 0;
    // The schedules themselves, in the order added; the container keeps them.
    virtual std::vector<const QvLib::ISchedule*> CopyList() const = 0;
    virtual ~IScheduleContainer() = default;
};

class CIScheduleContainer final : public IScheduleContainer {
public:
    CIScheduleContainer() = default;
    // Holds a clone of each of the source's schedules.
    CIScheduleContainer(const IScheduleContainer& source);
    CIScheduleContainer(const CIScheduleContainer& source)
        : CIScheduleContainer(static_cast<const IScheduleContainer&>(source))
    {
    }
    CIScheduleContainer& operator=(const CIScheduleContainer& source);

    void Add(std::unique_ptr<QvLib::ISchedule> schedule) override;
    bool IsActive() const override;
    std::vector<const QvLib::ISchedule*> CopyList() const override;

private:
    std::vector<std::unique_ptr<QvLib::ISchedule>> m_schedules;
};

} // namespace QvCommon
