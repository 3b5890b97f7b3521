/*
 * Implements the Windows clock and calendar functions on top of the current clock, whose UTC time
 * is in FILETIME ticks and whose monotonic time is in nanoseconds. The QvPlatform helpers convert
 * between ticks and SYSTEMTIME fields through the civil-day calendar and shift ticks within the
 * FILETIME range. The exported functions wrap them with null checks and ERROR_INVALID_PARAMETER.
 * Local time comes from the current zone's bias in TimeZone.
 */
#include "Platform/Time/Time.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/TimeZone.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include <limits>

namespace QvPlatform {

bool SystemTimeFromTicks(ULONGLONG ticks, SYSTEMTIME& systemTime)
{
    // Limiting ticks to the LONGLONG range keeps results within FILETIME and keeps the conversion
    // to a signed day count from overflowing.
    if (ticks > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max())) return false;
    // kFileTimeEpochDays moves the count into the day numbering that CivilFromDays uses; ticks 0
    // gives 1 January 1601.
    const long long days = static_cast<long long>(ticks / kTicksPerDay) + kFileTimeEpochDays;
    const ULONGLONG timeOfDay = ticks % kTicksPerDay;
    const CivilDate date = CivilFromDays(days);
    systemTime.wYear = static_cast<WORD>(date.year);
    systemTime.wMonth = static_cast<WORD>(date.month);
    systemTime.wDay = static_cast<WORD>(date.day);
    systemTime.wDayOfWeek = static_cast<WORD>(DayOfWeekFromDays(days));
    // timeOfDay is below one day's ticks, so the hour is always 0 to 23.
    systemTime.wHour = static_cast<WORD>(timeOfDay / (3600 * kTicksPerSecond));
    systemTime.wMinute = static_cast<WORD>(timeOfDay / kTicksPerMinute % 60);
    systemTime.wSecond = static_cast<WORD>(timeOfDay / kTicksPerSecond % 60);
    systemTime.wMilliseconds = static_cast<WORD>(timeOfDay / kTicksPerMillisecond % 1000);
    return true;
}

bool TicksFromSystemTime(const SYSTEMTIME& st, ULONGLONG& ticks)
{
    // DaysInMonth rejects 29 February outside leap years; wDayOfWeek is never checked, since
    // TicksFromCivil does not read it.
    if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour >= 24 || st.wMinute >= 60 || st.wSecond >= 60 ||
        st.wMilliseconds >= 1000)
        return false;
    ticks = TicksFromCivil(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return true;
}

bool ShiftTicks(ULONGLONG ticks, long long seconds, ULONGLONG& shifted)
{
    LONGLONG result = 0;
    // The multiply can overflow for large seconds, and the sum must not go negative: ticks 0
    // shifted by -1 second gives -10,000,000 and fails, leaving shifted unchanged.
    if (ticks > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()) ||
        __builtin_mul_overflow(seconds, static_cast<LONGLONG>(kTicksPerSecond), &result) ||
        __builtin_add_overflow(result, static_cast<LONGLONG>(ticks), &result) || result < 0)
        return false;
    shifted = static_cast<ULONGLONG>(result);
    return true;
}

} // namespace QvPlatform

namespace {

// Shifts a FILETIME by seconds; false when the result leaves the FILETIME range.
bool ShiftBySeconds(const FILETIME* in, long long seconds, LPFILETIME out)
{
    ULONGLONG shifted = 0;
    // A null pointer and an out-of-range result both report ERROR_INVALID_PARAMETER.
    if (!in || !out || !QvPlatform::ShiftTicks(QvPlatform::ToUInt64(*in), seconds, shifted)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *out = QvPlatform::ToFileTime(shifted);
    return true;
}

// The bias of the current zone in force now, in seconds.
long long BiasNow() { return QvPlatform::CurrentZoneOffset(QvPlatform::CurrentClock().UtcNow()).bias; }

} // namespace

void GetSystemTimeAsFileTime(LPFILETIME fileTime)
{
    if (fileTime) *fileTime = QvPlatform::ToFileTime(QvPlatform::CurrentClock().UtcNow());
}

void GetSystemTime(LPSYSTEMTIME systemTime)
{
    if (systemTime) QvPlatform::SystemTimeFromTicks(QvPlatform::CurrentClock().UtcNow(), *systemTime);
}

void GetLocalTime(LPSYSTEMTIME systemTime)
{
    if (!systemTime) return;
    const ULONGLONG utc = QvPlatform::CurrentClock().UtcNow();
    // Starting from utc means a failed zone conversion still yields the UTC time rather than
    // leaving fields unset.
    ULONGLONG local = utc;
    QvPlatform::LocalTicksFromUtc(utc, local);
    QvPlatform::SystemTimeFromTicks(local, *systemTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime || !QvPlatform::SystemTimeFromTicks(QvPlatform::ToUInt64(*fileTime), *systemTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime)
{
    ULONGLONG ticks = 0;
    if (!systemTime || !fileTime || !QvPlatform::TicksFromSystemTime(*systemTime, ticks)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fileTime = QvPlatform::ToFileTime(ticks);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    // Bias follows UTC = local + bias, so local = UTC - bias: a bias of -3600 seconds (one hour
    // east) adds an hour.
    return ShiftBySeconds(fileTime, -BiasNow(), localFileTime) ? TRUE : FALSE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime)
{
    return ShiftBySeconds(localFileTime, BiasNow(), fileTime) ? TRUE : FALSE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    // Neither pointer is checked; callers must pass valid FILETIMEs.
    const ULONGLONG x = QvPlatform::ToUInt64(*a);
    const ULONGLONG y = QvPlatform::ToUInt64(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count) return FALSE;
    // Nanoseconds divided by 100 give 100 ns units, matching the 10,000,000 per second frequency
    // reported below.
    count->QuadPart = static_cast<LONGLONG>(QvPlatform::CurrentClock().MonotonicNanoseconds() / 100);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency) return FALSE;
    frequency->QuadPart = static_cast<LONGLONG>(QvPlatform::kTicksPerSecond);
    return TRUE;
}

// The cast keeps the low 32 bits, so the count wraps to 0 every 2^32 milliseconds.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return QvPlatform::CurrentClock().MonotonicNanoseconds() / 1000000; }

void Sleep(DWORD milliseconds) { QvPlatform::CurrentClock().Sleep(milliseconds); }
