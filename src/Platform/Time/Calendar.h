// Proleptic Gregorian calendar arithmetic, the base of every FILETIME and
// SYSTEMTIME conversion. Days are counted from 1970-01-01 (day 0), so that
// negative counts reach back to 1601 without special cases.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvPlatform {

constexpr ULONGLONG kTicksPerMillisecond = 10000ULL;
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG kTicksPerMinute = 60 * kTicksPerSecond;
constexpr ULONGLONG kTicksPerDay = 86400 * kTicksPerSecond;

constexpr bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// 28 to 31 for months 1 to 12, 0 for any other month.
constexpr int DaysInMonth(int year, int month)
{
    constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

// Days from 1970-01-01 to the given date (negative before it). Works for any
// year; the month and day must be valid.
constexpr long long DaysFromCivil(int year, int month, int day)
{
    // Count years from March, so that the leap day ends the counted year.
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long monthFromMarch = month > 2 ? month - 3 : month + 9;
    const long long dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
    int year;
    int month; // 1 to 12
    int day;   // 1 to 31
};

constexpr CivilDate CivilFromDays(long long days)
{
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return CivilDate{static_cast<int>(year), month, day};
}

// 0 Sunday to 6 Saturday (1970-01-01 was a Thursday).
constexpr int DayOfWeekFromDays(long long days)
{
    const long long w = (days + 4) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

// Day 0 of the FILETIME scale, 1601-01-01, in days from 1970.
constexpr long long kFileTimeEpochDays = DaysFromCivil(1601, 1, 1);

// FILETIME ticks of a calendar date and time from 1601 on; the fields must be
// valid (see TicksFromSystemTime for a checked conversion).
constexpr ULONGLONG TicksFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                                   int millisecond = 0)
{
    return static_cast<ULONGLONG>(DaysFromCivil(year, month, day) - kFileTimeEpochDays) * kTicksPerDay +
           static_cast<ULONGLONG>(hour) * 3600 * kTicksPerSecond + static_cast<ULONGLONG>(minute) * kTicksPerMinute +
           static_cast<ULONGLONG>(second) * kTicksPerSecond +
           static_cast<ULONGLONG>(millisecond) * kTicksPerMillisecond;
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(TicksFromCivil(2024, 1, 1) == 133485408000000000ULL);
static_assert(kFileTimeEpochDays * -86400LL * static_cast<long long>(kTicksPerSecond) == 116444736000000000LL);
static_assert(DayOfWeekFromDays(kFileTimeEpochDays) == 1); // 1601-01-01 was a Monday

} // namespace QvPlatform
