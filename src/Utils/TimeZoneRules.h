// Local time to UTC by the transition rules of a Windows time-zone record,
// and the current zone's offset and name as clocks and schedules show them.
// Rules: a SYSTEMTIME with month 1 to 12 (month 0 in DaylightDate: no
// daylight saving), a day of week 0 to 6 with the day as the occurrence of
// that weekday (1 to 5, 5 = the last), or a day of week above 6 with the day
// as a day of the month; hour and minute in the local time in force before
// the transition. Biases are minutes with UTC = local time + bias.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstddef>

namespace QvUtils {

// Daylight states (the numbers of the Windows zone ids).
constexpr int kZoneStateInvalid = -1;
constexpr int kZoneStateNoTransitions = 0;
constexpr int kZoneStateStandard = 1;
constexpr int kZoneStateDaylight = 2;

// TzSpecificLocalTimeToSystemTime: the system's function when it offers one,
// else the same conversion from the rules of zone, or for null in the current
// zone as its zone file lists it (QvPlatform::UtcTicksFromLocal). A local
// time in the repeated hour after the change to standard time is taken as
// daylight time; one in the skipped hour as daylight time as well.
bool TzSpecificLocalTimeToSystemTimeCompat(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* localTime,
                                           SYSTEMTIME* universalTime);

// The daylight state of a FILETIME value (local or UTC); -1 with
// ERROR_INVALID_PARAMETER for rules that cannot be applied.
int GetTimeZoneIdForTime(const TIME_ZONE_INFORMATION& zone, ULONGLONG time, bool isLocal);

// -1, 0 or 1 as date lies before, at or after the transition of rule in the
// date's own month and year (the rule's seconds do not count).
int CompareTransitionDate(const SYSTEMTIME& date, const SYSTEMTIME& rule);

// The bias in force at a FILETIME value; false for rules that cannot be applied.
bool GetTimeZoneBiasForTime(const TIME_ZONE_INFORMATION& zone, ULONGLONG time, bool isLocal, LONG& bias);

// The offset in force now in the current zone, in seconds (positive west of
// UTC), and, when a buffer is given, the local time's name ("CEST").
LONG GetTimeZoneOffsetSeconds(wchar_t* name = nullptr, std::size_t size = 0);

// The offset and name of a zone in the given state (a Windows zone id).
LONG GetTimeZoneOffsetFromInformation(const TIME_ZONE_INFORMATION& zone, DWORD zoneId, wchar_t* name, std::size_t size);

} // namespace QvUtils
