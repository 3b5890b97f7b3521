#include "Utils/TimeZoneRules.h"

#include "Platform/System/Module.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Time/TimeZone.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"

#include <cwchar>
#include <mutex>
#include <string_view>

namespace QvUtils {
namespace {

constexpr LONGLONG kTicksPerMinute = 600000000;
constexpr LONGLONG kFileTimeMax = 0x7FFFFFFFFFFFFFFFLL;

using TzSpecificLocalTimeToSystemTimeProc = BOOL (*)(const TIME_ZONE_INFORMATION*, const SYSTEMTIME*, LPSYSTEMTIME);

// The system's own conversion, looked up once per process: a module that
// loaded is never asked again, so a missing export stays missing.
TzSpecificLocalTimeToSystemTimeProc SystemConversion()
{
    static std::mutex mutex;
    static HMODULE module = nullptr;
    static TzSpecificLocalTimeToSystemTimeProc proc = nullptr;
    std::lock_guard lock(mutex);
    if (!module) {
        module = LoadLibraryA("kernel32.dll");
        if (module)
            proc = reinterpret_cast<TzSpecificLocalTimeToSystemTimeProc>(
                GetProcAddress(module, "TzSpecificLocalTimeToSystemTime"));
    }
    return proc;
}

// A weekday rule names the 1st to 5th occurrence; a day-of-month rule any day
// a month can have.
bool IsValidRuleDay(const SYSTEMTIME& rule)
{
    return rule.wDayOfWeek > 6 ? rule.wDay >= 1 && rule.wDay <= 31 : rule.wDay >= 1 && rule.wDay <= 5;
}

// ticks + minutes of bias as a SYSTEMTIME; false (ERROR_INVALID_PARAMETER)
// when the sum leaves the FILETIME range.
bool ShiftedSystemTime(LONGLONG ticks, LONGLONG minutes, SYSTEMTIME& time)
{
    LONGLONG shifted = 0;
    if (__builtin_add_overflow(ticks, minutes * kTicksPerMinute, &shifted) || shifted < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const FILETIME ft = QvPlatform::ToFileTime(static_cast<ULONGLONG>(shifted));
    return FileTimeToSystemTime(&ft, &time);
}

} // namespace

bool TzSpecificLocalTimeToSystemTimeCompat(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* localTime,
                                           SYSTEMTIME* universalTime)
{
    if (const auto proc = SystemConversion()) return proc(zone, localTime, universalTime) != FALSE;
    if (!localTime || !universalTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    FILETIME local{};
    if (!SystemTimeToFileTime(localTime, &local)) return false;
    if (!zone) {
        // The current zone as its zone file lists it, which one record's rule
        // cannot always describe.
        ULONGLONG utc = 0;
        if (!QvPlatform::UtcTicksFromLocal(QvPlatform::ToUInt64(local), utc)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        const FILETIME result = QvPlatform::ToFileTime(utc);
        return FileTimeToSystemTime(&result, universalTime);
    }
    LONG bias = 0;
    if (!GetTimeZoneBiasForTime(*zone, QvPlatform::ToUInt64(local), true, bias)) return false;
    return ShiftedSystemTime(static_cast<LONGLONG>(QvPlatform::ToUInt64(local)), bias, *universalTime);
}

int GetTimeZoneIdForTime(const TIME_ZONE_INFORMATION& zone, ULONGLONG time, bool isLocal)
{
    if (zone.DaylightDate.wMonth == 0) return kZoneStateNoTransitions;
    if (zone.StandardDate.wMonth == 0 || !IsValidRuleDay(zone.StandardDate) || !IsValidRuleDay(zone.DaylightDate)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kZoneStateInvalid;
    }
    // A UTC time is compared with the standard rule in daylight time and with
    // the daylight rule in standard time, the local times each rule is
    // written in.
    if (time > static_cast<ULONGLONG>(kFileTimeMax)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kZoneStateInvalid;
    }
    const LONGLONG toDaylight = isLocal ? 0 : -(static_cast<LONGLONG>(zone.Bias) + zone.DaylightBias);
    const LONGLONG toStandard = isLocal ? 0 : -(static_cast<LONGLONG>(zone.Bias) + zone.StandardBias);
    SYSTEMTIME date{};
    if (!ShiftedSystemTime(static_cast<LONGLONG>(time), toDaylight, date)) return kZoneStateInvalid;
    const bool beforeStandard = CompareTransitionDate(date, zone.StandardDate) < 0;
    if (!ShiftedSystemTime(static_cast<LONGLONG>(time), toStandard, date)) return kZoneStateInvalid;
    const bool afterDaylight = CompareTransitionDate(date, zone.DaylightDate) >= 0;

    const bool daylight = zone.DaylightDate.wMonth < zone.StandardDate.wMonth ? beforeStandard && afterDaylight
                                                                              : beforeStandard || afterDaylight;
    return daylight ? kZoneStateDaylight : kZoneStateStandard;
}

int CompareTransitionDate(const SYSTEMTIME& date, const SYSTEMTIME& rule)
{
    if (date.wMonth != rule.wMonth) return date.wMonth < rule.wMonth ? -1 : 1;
    int limit = rule.wDay;
    if (rule.wDayOfWeek <= 6) {
        // The day of the month of the first such weekday, from the date's own weekday.
        const int first = (rule.wDayOfWeek + date.wDay - date.wDayOfWeek + 6) % 7 + 1;
        limit = first + 7 * (rule.wDay - 1);
        if (limit > QvPlatform::DaysInMonth(date.wYear, date.wMonth)) limit -= 7;
    }
    const LONGLONG at = date.wDay * 86400LL + date.wHour * 3600LL + date.wMinute * 60LL + date.wSecond;
    const LONGLONG transition = limit * 86400LL + rule.wHour * 3600LL + rule.wMinute * 60LL;
    return at < transition ? -1 : (at > transition ? 1 : 0);
}

bool GetTimeZoneBiasForTime(const TIME_ZONE_INFORMATION& zone, ULONGLONG time, bool isLocal, LONG& bias)
{
    const int state = GetTimeZoneIdForTime(zone, time, isLocal);
    if (state == kZoneStateInvalid) return false;
    bias = zone.Bias;
    if (state == kZoneStateDaylight) bias += zone.DaylightBias;
    if (state == kZoneStateStandard) bias += zone.StandardBias;
    return true;
}

LONG GetTimeZoneOffsetSeconds(wchar_t* name, std::size_t size)
{
    // What is in force now, also where the zone file lists offsets that the
    // one rule of GetTimeZoneInformation's record does not give.
    const QvPlatform::ZoneOffset now = QvPlatform::CurrentZoneOffset(QvPlatform::CurrentClock().UtcNow());
    if (name) QvPlatform::fmt::CopyToBuffer(name, size, now.name);
    return static_cast<LONG>(now.bias);
}

LONG GetTimeZoneOffsetFromInformation(const TIME_ZONE_INFORMATION& zone, DWORD zoneId, wchar_t* name, std::size_t size)
{
    const bool daylight = zoneId == TIME_ZONE_ID_DAYLIGHT;
    switch (zoneId) {
    case TIME_ZONE_ID_INVALID:
        if (g_pLog) g_pLog->Write("Invalid time");
        break;
    case TIME_ZONE_ID_UNKNOWN:
    case TIME_ZONE_ID_STANDARD:
    case TIME_ZONE_ID_DAYLIGHT:
        break;
    default:
        return 0;
    }
    if (name) {
        const WCHAR* text = daylight ? zone.DaylightName : zone.StandardName;
        QvPlatform::fmt::CopyToBuffer(name, size, std::wstring_view(text, wcsnlen(text, 32)));
    }
    return (zone.Bias + (daylight ? zone.DaylightBias : zone.StandardBias)) * 60;
}

} // namespace QvUtils
