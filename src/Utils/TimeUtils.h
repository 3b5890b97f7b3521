// Time and date helpers of both programs: FILETIME values held as one 64-bit
// count of 100 ns since 1601-01-01 (UTC, or local time where a function says
// so), their SYSTEMTIME and Unix forms, UTC and local time, the fixed text
// forms of times, the parsers of the date forms of channel files, feeds and
// widget data, the names of weekdays and schedule day masks, a calendar-day
// record for schedules and a high-resolution interval timer.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstddef>

namespace QvUtils {

// The largest FILETIME value, which means "never".
constexpr ULONGLONG kFileTimeNever = 0x7FFFFFFFFFFFFFFFULL;

// ---- conversions --------------------------------------------------------------

// Now, in UTC; the forms with an argument also store it there.
ULONGLONG GetCurrentFileTime();
ULONGLONG GetCurrentFileTime(ULONGLONG& value);
ULONGLONG GetCurrentFileTime(FILETIME& value);

// The FILETIME value of a record; 0 for a record that is not a valid date and
// time (see SystemTimeToFileTime for the rules).
ULONGLONG SystemTimeToFileTime64(const SYSTEMTIME& time);
// The same, reporting success; value is written only on success.
bool SystemTimeToFileTime64Checked(const SYSTEMTIME& time, ULONGLONG& value);

// Seconds since 1970 (signed, rounded toward zero) and, when asked, the
// sub-second part of the value in microseconds.
LONGLONG FileTimeToUnixTime(ULONGLONG value, DWORD* microseconds = nullptr);

// UTC to local time of the current zone, by the zone's rules at that time.
// A value that has no local form (beyond year 30827, or before 1601 after the
// shift) gives false and is passed through unchanged.
bool UtcToLocalFileTime(const FILETIME& utc, FILETIME& local);
bool UtcFileTimeToLocal(ULONGLONG utc, ULONGLONG& local);
// Local time of the current zone to UTC, by the zone's rules at that time
// (see QvPlatform::UtcTicksFromLocal for times that occur twice or not at
// all); false, and the output untouched, when the value cannot be converted.
bool LocalToUtcFileTime(const FILETIME& local, FILETIME& utc);
bool LocalFileTimeToUtc(ULONGLONG local, ULONGLONG& utc);

// A second of the day from -86400 upward, brought into 0 to 86399.
int NormalizeSecondOfDay(int seconds);
// True when a is neither b nor the second after b.
bool IsOtherSecondOfDay(int a, int b);

// ---- texts ------------------------------------------------------------------
// Each writes into buffer (size characters with the terminator) and returns
// it, or returns null, with nothing written past the buffer, when the text
// does not fit.

// "YYYY-MM-DD hh:mm:ss".
char* FormatSystemTime(char* buffer, std::size_t size, const SYSTEMTIME& time);
// Empty for 0, else the value in FormatSystemTime form (no zone conversion).
char* FormatFileTime(char* buffer, std::size_t size, const FILETIME& time);
char* FormatFileTime(char* buffer, std::size_t size, ULONGLONG value);
// "\"Never\"" (with the double quotes) for kFileTimeNever, else FormatFileTime.
char* FormatFileTimeOrNever(char* buffer, std::size_t size, ULONGLONG value);
// Empty for 0, else the UTC value as local time in FormatFileTime form.
char* FormatUtcFileTimeAsLocal(char* buffer, std::size_t size, const FILETIME& utc);
char* FormatUtcFileTimeAsLocal(char* buffer, std::size_t size, ULONGLONG utc);
// "hh:mm:ss"; the hours may take more than two digits.
char* FormatSecondsHms(char* buffer, std::size_t size, DWORD seconds);

// ---- parsers ----------------------------------------------------------------

// "h:m:s" with up to two digits each; 0 unless all three fields are read.
DWORD ParseHmsToSeconds(const wchar_t* text);
// "YYYY-MM-DD hh:mm:ss" as a FILETIME value (no zone conversion); 0 when a
// field is missing or the date is not valid.
ULONGLONG ParseDateTimeToFileTimeW(const wchar_t* text);
// Reads text by a strftime-style format (%a, %b, %d, %m, %Y, %H, %M, %S ...;
// a blank matches any run of white space) in the classic locale: English
// names of days and months, whatever the locale of the process or thread.
// Fields after a mismatch are not read and stay 0 (year 1900, month 1, day
// 0); a mismatch is not reported.
void ParseDateTimeText(SYSTEMTIME& time, const char* text, const char* format);
// ParseDateTimeText followed by SystemTimeToFileTime64 (the fields taken as
// they stand, no zone applied); 0 when they do not give a valid date.
ULONGLONG ParseDateTimeToFileTime(const char* text, const char* format);
// An RFC 822 date of a feed ("Fri, 01 Dec 2023 11:30:47 GMT", also with a
// numeric zone such as -0500, a North American zone name or a military
// letter) as a UTC FILETIME value; 0 when the fields read give no valid
// date (as for a text without the weekday name). A text that stops matching
// after the day keeps what ParseDateTimeText read (a day of January 1900).
ULONGLONG ParseRfc822DateTime(const wchar_t* text);
// The seconds to add to the time of an ISO 8601 date-time text to reach UTC:
// 3600 for "...-01:00", -19800 for "...+0530", 0 for "Z" or no zone.
LONGLONG GetIso8601ZoneOffset(const wchar_t* text);
LONGLONG GetIso8601ZoneOffset(const char* text);

// The two date forms of feed values read whole: each gives the UTC FILETIME
// value only when every character of the text (blanks around it aside)
// belongs to its form and every field lies in its range, else 0; a text
// that reads only in part gives no time rather than a wrong one.
// ISO 8601: "YYYY-MM-DDThh:mm", optionally ":ss" and a fraction of a second
// (not kept), then optionally "Z" or an offset "+hh", "+hhmm" or "+hh:mm"
// (or '-'), hours of the offset 00 to 23 and minutes 00 to 59.
ULONGLONG ParseWholeIso8601DateTime(const wchar_t* text);
// RFC 822: "Fri, 01 Dec 2023 11:30:47 GMT": an English weekday and month
// (any case), a day of one or two digits, a four-digit year, "hh:mm" with
// optional ":ss", and optionally a zone: a name of ParseRfc822DateTime's
// table, "UTC", or "+hhmm" / "-hhmm" (hours 00 to 23, minutes 00 to 59);
// without a zone the time is UTC.
ULONGLONG ParseWholeRfc822DateTime(const wchar_t* text);

// ---- names ------------------------------------------------------------------

// Day masks of schedules.
constexpr int kDayMaskSunday = 1;
constexpr int kDayMaskSaturday = 2;
constexpr int kDayMaskFriday = 4;
constexpr int kDayMaskThursday = 8;
constexpr int kDayMaskWednesday = 16;
constexpr int kDayMaskTuesday = 32;
constexpr int kDayMaskMonday = 64;
constexpr int kDayMaskAllWeekend = 3;
constexpr int kDayMaskAllWorkingDays = 124;
constexpr int kDayMaskAllDays = 127;

// Time kinds of schedules.
constexpr int kTimeKindUtc = 0;
constexpr int kTimeKindLocal = 1;

// "Sunday" to "Saturday" for 0 to 6, else "??".
const wchar_t* GetWeekdayName(int day);
// The name of a single day or of the masks 3, 124 and 127, else "??".
const wchar_t* GetDayName(int mask);
// The mask of "AllDays" or a single day's name (exact case); 0 for anything
// else, "AllWeekend" and "AllWorkingDays" included, and for null.
int ParseDayMask(const wchar_t* name);
// "UTC", "Local", else "?".
const wchar_t* GetTimeKindName(int kind);
// 0 for exactly "UTC", else (also for null) 1.
int ParseTimeKind(const wchar_t* text);

// ---- records ----------------------------------------------------------------

// A calendar moment of a schedule: a FILETIME value and the same moment as a
// SYSTEMTIME, always set together.
struct CMyTimeUnit {
    ULONGLONG m_fileTime = 0;
    SYSTEMTIME m_systemTime{};

    void SetFileTime(ULONGLONG value);
    void GetSystemTime(SYSTEMTIME& time) const;
    // Sets the time of day to (seconds mod 86400), milliseconds 0. When the
    // record is not a valid date the error is logged and the FILETIME value
    // keeps its value.
    void SetTime(DWORD seconds);
    // result = this moment plus days, at midnight.
    CMyTimeUnit& AddDays(CMyTimeUnit& result, int days) const;
};

// The FILETIME value of a record.
ULONGLONG GetFirstInt64(const CMyTimeUnit& unit);

// Points on a monotonic scale, meaningful only as differences, read from the
// performance counter without any other system call.
class HighResolutionTimer {
public:
    // Reads the counter frequency; the readings are 0 until it has been read.
    void Init();
    LONGLONG GetMicroseconds() const;
    LONGLONG GetMilliseconds() const;

private:
    LONGLONG Read(LONGLONG unitsPerSecond) const;

    LONGLONG m_frequency = 0;
};

} // namespace QvUtils
