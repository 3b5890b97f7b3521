// Time zones as Windows describes them (TIME_ZONE_INFORMATION), built from
// the POSIX TZ rule of the zone:
//   - $TZ: a zone name, ":name" or an absolute path of a TZif file (version 2
//     or later, whose footer carries the POSIX rule; names are looked up in
//     $TZDIR, else /usr/share/zoneinfo), or a POSIX rule such as
//     "CET-1CEST,M3.5.0,M10.5.0/3";
//   - without $TZ, the TZif file /etc/localtime;
//   - UTC when none of these can be read.
// Biases are minutes with UTC = local time + bias. Daylight rules "Mm.w.d"
// become the Windows day-of-week rules (week 5 = the last one); day-of-year
// rules ("Jn", "n") become absolute dates, marked by a day of week above 6.
//
// A record holds one rule, which is all a zone file says about the years
// after its last listed transition. Before it the file lists the local times
// themselves, among them changes no single rule describes (a month of
// Ramadan time, moving dates); the conversions of the current zone below
// take those from the list.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>

// The current zone and its state now (TIME_ZONE_ID_UNKNOWN for a zone without
// daylight saving, else TIME_ZONE_ID_STANDARD or TIME_ZONE_ID_DAYLIGHT);
// TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER for a null record.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone);

// UTC to local time by the rules of the given zone, from the transition
// instants of the year in question, or for null in the current zone as its
// zone file lists it (LocalTicksFromUtc below). Fails with
// ERROR_INVALID_PARAMETER for an invalid time or rules that cannot be applied.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universalTime,
                                     LPSYSTEMTIME localTime);

namespace QvPlatform {

// The day of week that marks a transition rule whose day is a day of the month.
constexpr WORD kAbsoluteDateRule = 7;

// A zone from a POSIX TZ rule; false (zone untouched) when the rule cannot be
// parsed. Rules that a Windows record cannot hold exactly (transition times
// outside 0 to 24 h, "n" days that move with the leap day) are fitted to the
// reference year (0: this year, from the current clock); see TimeZone.cpp.
bool TimeZoneFromPosixRule(std::string_view rule, TIME_ZONE_INFORMATION& zone, int referenceYear = 0);

// A zone from a TZif file: a zone name ("Europe/Berlin"), ":name" or an
// absolute path. False (zone untouched) when no valid file is found; names
// that climb out of the zone folder ("..") are refused.
bool TimeZoneFromName(std::string_view name, TIME_ZONE_INFORMATION& zone, int referenceYear = 0);

// The current zone as GetTimeZoneInformation reports it. The zone's source
// is read once per value of $TZ (and per change of /etc/localtime); the
// record is fitted to the clock's year.
TIME_ZONE_INFORMATION CurrentTimeZone();

// The state of a zone at a UTC instant (FILETIME ticks) and, when asked, the
// bias in force then: Bias alone for TIME_ZONE_ID_UNKNOWN, Bias + StandardBias
// or Bias + DaylightBias otherwise. TIME_ZONE_ID_INVALID for rules that
// cannot be applied (the bias is then not written).
DWORD TimeZoneIdAt(const TIME_ZONE_INFORMATION& zone, ULONGLONG utcTicks, LONG* bias = nullptr);

// Local FILETIME ticks of a UTC instant in a zone; false when the rules are
// invalid or the result leaves the FILETIME range (local is then untouched).
bool LocalTicksFromUtc(const TIME_ZONE_INFORMATION& zone, ULONGLONG utcTicks, ULONGLONG& localTicks);

// ---- the current zone at any instant ----------------------------------------
// Up to the last transition its zone file lists, what the list says; from
// then on, and for a POSIX rule in $TZ, the rule of CurrentTimeZone.

// What is in force in the current zone at an instant.
struct ZoneOffset {
    long long bias;    // seconds, UTC = local time + bias
    std::wstring name; // the local time's abbreviation ("CEST", "+00")
};
ZoneOffset CurrentZoneOffset(ULONGLONG utcTicks);

// Local FILETIME ticks of a UTC instant in the current zone; false when the
// result leaves the FILETIME range (local is then untouched).
bool LocalTicksFromUtc(ULONGLONG utcTicks, ULONGLONG& localTicks);
// UTC FILETIME ticks of a local time of the current zone; false as above. A
// local time counts as after a change once the clock as it ran before the
// change reaches it: a time that the clock shows twice when it is put back
// is the earlier instant, and one it skips when put forward is read with the
// offset after the change (02:30 in a gap from 02:00 to 03:00 is 01:30 of
// the time before).
bool UtcTicksFromLocal(ULONGLONG localTicks, ULONGLONG& utcTicks);

} // namespace QvPlatform
