// The Windows clock and calendar functions, over the current clock
// (Platform/Time/Clock.h). Local time follows the zone of $TZ or
// /etc/localtime (Platform/Time/TimeZone.h).
#pragma once

#include "Platform/Win/WinTypes.h"

void GetSystemTimeAsFileTime(LPFILETIME fileTime);
void GetSystemTime(LPSYSTEMTIME systemTime);
// Now in the current zone, by the zone's rules at this instant.
void GetLocalTime(LPSYSTEMTIME systemTime);

// Any value up to 0x7FFFFFFFFFFFFFFF (year 30828); the day of week is
// computed. Larger values fail with ERROR_INVALID_PARAMETER.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// Accepts years 1601 to 30827, months 1 to 12, days that exist in the month,
// hours below 24, minutes and seconds below 60 and milliseconds below 1000;
// the day of week is ignored. Anything else fails with ERROR_INVALID_PARAMETER.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);

// As on Windows, both apply the bias in force now (not the one in force at the
// converted time), here to the second; failure (a result before 1601 or beyond the FILETIME range)
// sets ERROR_INVALID_PARAMETER.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);

// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// A 10 MHz counter, as on current Windows, from the clock's monotonic time.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Milliseconds of the clock's monotonic time; the 32-bit count wraps after
// about 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Waits on the current clock.
void Sleep(DWORD milliseconds);

namespace QvPlatform {

// The conversions without the last-error side effects, on FILETIME ticks.
bool SystemTimeFromTicks(ULONGLONG ticks, SYSTEMTIME& systemTime);
bool TicksFromSystemTime(const SYSTEMTIME& systemTime, ULONGLONG& ticks);

// ticks moved by seconds; false (shifted untouched) when ticks or the result
// lies outside the FILETIME range, 0 to 0x7FFFFFFFFFFFFFFF.
bool ShiftTicks(ULONGLONG ticks, long long seconds, ULONGLONG& shifted);

} // namespace QvPlatform
