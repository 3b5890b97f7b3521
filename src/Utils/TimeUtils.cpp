/*
 * Converts between 64-bit file times (100 ns ticks since 1601, UTC or local), SYSTEMTIME records
 * and Unix time, formats them as text, parses several date forms, and names weekdays, day masks
 * and time kinds. There are two kinds of parser. The lenient ones (ParseDateTimeText,
 * ParseRfc822DateTime, GetIso8601ZoneOffset) take what they find. ParseWholeIso8601DateTime and
 * ParseWholeRfc822DateTime instead run a TextCursor over the trimmed text, accept it only when
 * every character is consumed, and build the result through WholeDateTime. The value 0 is the "no
 * time" result of every parser here. CMyTimeUnit keeps a file time and its SYSTEMTIME form side by
 * side, and HighResolutionTimer scales the performance counter by the frequency Init stores.
 */
#include "Utils/TimeUtils.h"

#include "Platform/Time/Time.h"
#include "Platform/Time/TimeZone.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"
#include "Utils/TimeZoneRules.h"

#include <algorithm>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace QvUtils {
namespace {

// A file-time tick is 100 ns, so a second has 10,000,000 ticks.
constexpr LONGLONG kTicksPerSecond = 10000000;
// 864,000,000,000 ticks per day.
constexpr LONGLONG kTicksPerDay = 86400 * kTicksPerSecond;

char* Emit(char* buffer, std::size_t size, const std::string& text)
{
    // The buffer on success; null when CopyToBuffer fails.
    return QvPlatform::fmt::CopyToBuffer(buffer, size, text) ? buffer : nullptr;
}

// The decimal number at the start of text. Zone offsets have four digits at
// most; a longer run is capped, so that no text can overflow what follows.
template <class Ch> LONGLONG LeadingNumber(std::basic_string_view<Ch> text)
{
    constexpr LONGLONG kCap = 999999999;
    LONGLONG value = 0;
    for (Ch c : text) {
        if (c < Ch('0') || c > Ch('9')) break;
        // "0530xyz" gives 530.
        value = std::min(kCap, value * 10 + (c - Ch('0')));
    }
    return value;
}

template <class Ch> LONGLONG Iso8601ZoneOffset(const Ch* text)
{
    if (!text) return 0;
    const std::basic_string_view<Ch> s(text);
    // The zone is sought only after the 'T', so the date's '-' signs are not taken for it; a text
    // without 'T' or without a sign after it gives 0.
    const std::size_t t = s.find(Ch('T'));
    if (t == std::basic_string_view<Ch>::npos) return 0;
    // The trailing zero ends the set, which find_first_of reads as a terminated string.
    const Ch signs[] = {Ch('+'), Ch('-'), Ch(0)};
    const std::size_t sign = s.find_first_of(signs, t);
    if (sign == std::basic_string_view<Ch>::npos) return 0;
    std::basic_string<Ch> cleaned;
    // Colons are dropped, so "05:30" and "0530" read alike.
    for (Ch c : s.substr(sign + 1))
        if (c != Ch(':')) cleaned += c;
    const LONGLONG number = LeadingNumber(std::basic_string_view<Ch>(cleaned));
    // Exactly two characters are hours alone: "+05" gives 18000. Otherwise the last two digits are
    // minutes: 530 gives 30 × 60 + 5 × 3600 = 19800.
    const LONGLONG seconds = cleaned.size() == 2 ? number * 3600 : (number % 100) * 60 + (number / 100) * 3600;
    // The sign is turned into the seconds to add to reach UTC: "+05:30" gives -19800.
    return s[sign] == Ch('+') ? -seconds : seconds;
}

struct ZoneName {
    const wchar_t* name;
    // Hours from UTC, negative to the west.
    int hours;
};

// North American zone names and the military letters that RFC 822 allows.
constexpr ZoneName kRfc822Zones[] = {
    {L"EST", -5}, {L"EDT", -4}, {L"CST", -6}, {L"CDT", -5}, {L"MST", -7}, {L"MDT", -6}, {L"PST", -8}, {L"PDT", -7},
    {L"GMT", 0},  {L"UT", 0},   {L"Z", 0},    {L"A", -1},   {L"M", -12},  {L"N", 1},    {L"Y", 12},
};

// Reads a text from left to right; every Take fails without moving when the
// text does not go on as asked.
class TextCursor {
public:
    explicit TextCursor(std::wstring_view text) : m_text(text) {}

    bool AtEnd() const { return m_text.empty(); }
    bool Take(wchar_t c)
    {
        if (m_text.empty() || m_text.front() != c) return false;
        m_text.remove_prefix(1);
        return true;
    }
    // Exactly count digits, or from min to max of them.
    std::optional<int> Digits(std::size_t min, std::size_t max)
    {
        std::size_t n = 0;
        int value = 0;
        // Reads up to max digits; with fewer than min nothing is consumed. Digits(1, 2) reads 7
        // from "7 Jan" and 12 from "123", leaving "3".
        while (n < max && n < m_text.size() && m_text[n] >= L'0' && m_text[n] <= L'9')
            value = value * 10 + (m_text[n++] - L'0');
        if (n < min) return std::nullopt;
        m_text.remove_prefix(n);
        return value;
    }
    std::optional<int> Digits(std::size_t count) { return Digits(count, count); }
    // One or more blanks.
    bool Blanks()
    {
        // find_first_not_of gives npos for an all-blank rest; the min turns that into the rest's
        // length.
        const std::size_t n = std::min(m_text.find_first_not_of(L" \t"), m_text.size());
        m_text.remove_prefix(n);
        return n > 0;
    }
    // The run of ASCII letters here, as written.
    std::wstring_view Letters()
    {
        std::size_t n = 0;
        // The 0x80 bound keeps iswalpha from taking non-ASCII letters under any locale.
        while (n < m_text.size() && m_text[n] < 0x80 && std::iswalpha(static_cast<wint_t>(m_text[n])))
            ++n;
        const std::wstring_view letters = m_text.substr(0, n);
        m_text.remove_prefix(n);
        return letters;
    }
    // The index of the name the letters here spell (ignoring case), of the
    // names given.
    template <std::size_t N> std::optional<int> Name(const wchar_t* const (&names)[N])
    {
        // The letters are consumed even when no name matches; every caller then fails the whole
        // parse.
        const std::wstring_view letters = Letters();
        for (std::size_t i = 0; i < N; ++i)
            if (SameLetters(letters, names[i])) return static_cast<int>(i);
        return std::nullopt;
    }

    static bool SameLetters(std::wstring_view a, std::wstring_view b)
    {
        // Lengths must be equal, so "Tues" does not match "Tue".
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
                   return std::towupper(static_cast<wint_t>(x)) == std::towupper(static_cast<wint_t>(y));
               });
    }

private:
    std::wstring_view m_text;
};

std::wstring_view TrimmedBlanks(const wchar_t* text)
{
    std::wstring_view s(text ? text : L"");
    const std::size_t first = s.find_first_not_of(L" \t\r\n");
    // A null or all-white text gives an empty view; blanks, tabs, CR and LF are trimmed at both
    // ends.
    if (first == std::wstring_view::npos) return {};
    return s.substr(first, s.find_last_not_of(L" \t\r\n") - first + 1);
}

// "+hh", "+hhmm", "+hh:mm" (or '-', the colon only when allowed) as the
// seconds to add to reach UTC.
std::optional<LONGLONG> NumericZone(TextCursor& in, bool colonAllowed, bool hoursAlone)
{
    const bool east = in.Take(L'+');
    if (!east && !in.Take(L'-')) return std::nullopt;
    const std::optional<int> hours = in.Digits(2);
    // Hours are exactly two digits from 00 to 23.
    if (!hours || *hours > 23) return std::nullopt;
    std::optional<int> minutes = 0;
    const bool colon = colonAllowed && in.Take(L':');
    // Minutes are read after a colon, when hours alone are not allowed, or when more text follows.
    // With hoursAlone, "+05" at the end is five hours, but "+05x" then fails for want of two
    // digits.
    if (colon || !hoursAlone || !in.AtEnd()) minutes = in.Digits(2);
    if (!minutes || *minutes > 59) return std::nullopt;
    const LONGLONG seconds = *hours * 3600LL + *minutes * 60LL;
    // Sign turned as in Iso8601ZoneOffset: "+0530" gives -19800.
    return east ? -seconds : seconds;
}

struct ClockFields {
    int hour = 0, minute = 0, second = 0;
    bool withSeconds = false;
};

// "hh:mm", optionally ":ss".
std::optional<ClockFields> ReadClock(TextCursor& in)
{
    ClockFields clock;
    // Hours and minutes are exactly two digits each; their ranges are checked in WholeDateTime.
    const std::optional<int> hour = in.Digits(2);
    if (!hour || !in.Take(L':')) return std::nullopt;
    const std::optional<int> minute = in.Digits(2);
    if (!minute) return std::nullopt;
    clock.hour = *hour;
    clock.minute = *minute;
    // After a second colon two digits are required, so "10:30:" fails.
    if (in.Take(L':')) {
        const std::optional<int> second = in.Digits(2);
        if (!second) return std::nullopt;
        clock.second = *second;
        clock.withSeconds = true;
    }
    return clock;
}

// The fields as UTC, moved by the zone; 0 when they give no valid time.
ULONGLONG WholeDateTime(int year, int month, int day, const ClockFields& clock, LONGLONG zoneSeconds)
{
    // The clock is checked here; the date is left to SystemTimeToFileTime64Checked, which rejects
    // values such as month 13.
    if (clock.hour > 23 || clock.minute > 59 || clock.second > 59) return 0;
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(clock.hour);
    time.wMinute = static_cast<WORD>(clock.minute);
    time.wSecond = static_cast<WORD>(clock.second);
    ULONGLONG value = 0;
    if (!SystemTimeToFileTime64Checked(time, value)) return 0;
    const LONGLONG ticks = zoneSeconds * kTicksPerSecond;
    // A westward shift reaching back to or past 1601 would wrap the unsigned value, so it gives 0.
    if (ticks < 0 && static_cast<ULONGLONG>(-ticks) >= value) return 0;
    // A negative ticks value wraps in the unsigned sum, which subtracts its size.
    return value + static_cast<ULONGLONG>(ticks);
}

} // namespace

// ---- conversions --------------------------------------------------------------

ULONGLONG GetCurrentFileTime()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return QvPlatform::ToUInt64(now);
}

ULONGLONG GetCurrentFileTime(ULONGLONG& value) { return value = GetCurrentFileTime(); }

ULONGLONG GetCurrentFileTime(FILETIME& value)
{
    const ULONGLONG now = GetCurrentFileTime();
    value = QvPlatform::ToFileTime(now);
    return now;
}

// A record that is not a valid date gives 0, the value that the formatting
// functions show as no time (of the valid dates only 1601-01-01 00:00 has it).
ULONGLONG SystemTimeToFileTime64(const SYSTEMTIME& time)
{
    ULONGLONG value = 0;
    return SystemTimeToFileTime64Checked(time, value) ? value : 0;
}

bool SystemTimeToFileTime64Checked(const SYSTEMTIME& time, ULONGLONG& value)
{
    FILETIME ft{};
    if (!SystemTimeToFileTime(&time, &ft)) return false;
    value = QvPlatform::ToUInt64(ft);
    return true;
}

LONGLONG FileTimeToUnixTime(ULONGLONG value, DWORD* microseconds)
{
    // The sub-second rest in ticks divided by ten: a rest of 1,234,567 ticks gives 123,456
    // microseconds.
    if (microseconds) *microseconds = static_cast<DWORD>((value - (value / 10000000) * 10000000) / 10);
    // The difference is taken unsigned and read as signed, so that no value
    // overflows on the way.
    return static_cast<LONGLONG>(value - QvPlatform::kUnixEpochAsFileTime) / 10000000;
}

// Every step is tested: a value without a local form (such as "never", whose
// year no SYSTEMTIME conversion accepts back) would otherwise leave the
// output undefined.
bool UtcToLocalFileTime(const FILETIME& utc, FILETIME& local)
{
    SYSTEMTIME utcTime{}, localTime{};
    FILETIME result{};
    if (FileTimeToSystemTime(&utc, &utcTime) && SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &localTime) &&
        SystemTimeToFileTime(&localTime, &result)) {
        local = result;
        return true;
    }
    // On failure the UTC value is handed back unchanged, with false.
    local = utc;
    return false;
}

bool UtcFileTimeToLocal(ULONGLONG utc, ULONGLONG& local)
{
    FILETIME result{};
    const bool converted = UtcToLocalFileTime(QvPlatform::ToFileTime(utc), result);
    local = QvPlatform::ToUInt64(result);
    return converted;
}

bool LocalToUtcFileTime(const FILETIME& local, FILETIME& utc)
{
    SYSTEMTIME localTime{}, utcTime{};
    FILETIME result{};
    // On failure utc is left as it was.
    if (!FileTimeToSystemTime(&local, &localTime) ||
        !TzSpecificLocalTimeToSystemTimeCompat(nullptr, &localTime, &utcTime) ||
        !SystemTimeToFileTime(&utcTime, &result))
        return false;
    utc = result;
    return true;
}

bool LocalFileTimeToUtc(ULONGLONG local, ULONGLONG& utc)
{
    FILETIME result{};
    // On failure utc is left as it was.
    if (!LocalToUtcFileTime(QvPlatform::ToFileTime(local), result)) return false;
    utc = QvPlatform::ToUInt64(result);
    return true;
}

// Inputs from -86400 upward land in 0 to 86399: -1 gives 86399, 86400 gives 0.
int NormalizeSecondOfDay(int seconds) { return (seconds + 86400) % 86400; }

// True when a is neither b nor the second after it, wrapping at midnight: a = 0, b = 86399 gives
// false.
bool IsOtherSecondOfDay(int a, int b) { return a != b && a != NormalizeSecondOfDay(b + 1); }

// ---- texts ------------------------------------------------------------------

char* FormatSystemTime(char* buffer, std::size_t size, const SYSTEMTIME& time)
{
    // The fields are printed as they are, without any check.
    return Emit(buffer, size,
                QvPlatform::fmt::Narrow("%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                                        time.wMinute, time.wSecond));
}

char* FormatFileTime(char* buffer, std::size_t size, const FILETIME& time)
{
    return FormatFileTime(buffer, size, QvPlatform::ToUInt64(time));
}

char* FormatFileTime(char* buffer, std::size_t size, ULONGLONG value)
{
    if (value == 0) return Emit(buffer, size, std::string());
    // A value beyond the FILETIME range has no calendar form; it shows as
    // the zero record rather than as whatever the record held before.
    SYSTEMTIME time{};
    const FILETIME ft = QvPlatform::ToFileTime(value);
    FileTimeToSystemTime(&ft, &time);
    return FormatSystemTime(buffer, size, time);
}

char* FormatFileTimeOrNever(char* buffer, std::size_t size, ULONGLONG value)
{
    // The quotes are part of the text.
    if (value == kFileTimeNever) return Emit(buffer, size, "\"Never\"");
    return FormatFileTime(buffer, size, value);
}

char* FormatUtcFileTimeAsLocal(char* buffer, std::size_t size, const FILETIME& utc)
{
    // A zero time gives the empty text, not the local form of 1601.
    if (QvPlatform::ToUInt64(utc) == 0) return Emit(buffer, size, std::string());
    FILETIME local{};
    // If conversion fails, local holds the UTC value, which is then shown unconverted.
    UtcToLocalFileTime(utc, local);
    return FormatFileTime(buffer, size, local);
}

char* FormatUtcFileTimeAsLocal(char* buffer, std::size_t size, ULONGLONG utc)
{
    return FormatUtcFileTimeAsLocal(buffer, size, QvPlatform::ToFileTime(utc));
}

char* FormatSecondsHms(char* buffer, std::size_t size, DWORD seconds)
{
    // Hours do not wrap at 24: 90061 seconds give "25:01:01".
    return Emit(buffer, size,
                QvPlatform::fmt::Narrow("%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60));
}

// ---- parsers ----------------------------------------------------------------

DWORD ParseHmsToSeconds(const wchar_t* text)
{
    unsigned hours = 0, minutes = 0, seconds = 0;
    // All three fields must be read, else 0; each holds at most two digits, and no range is
    // checked.
    if (!text || std::swscanf(text, L"%2u:%2u:%2u", &hours, &minutes, &seconds) != 3) return 0;
    return hours * 3600 + minutes * 60 + seconds;
}

ULONGLONG ParseDateTimeToFileTimeW(const wchar_t* text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six fields are required; a 'T' in place of the blank stops the scan and gives 0.
    if (!text || std::swscanf(text, L"%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return 0;
    // Out-of-range fields (negative ones included) fail the validation.
    const auto field = [](int v) { return static_cast<WORD>(v < 0 || v > 0xFFFF ? 0xFFFF : v); };
    // The weekday is left 0; SYSTEMTIME conversion ignores it.
    const SYSTEMTIME time{field(year), field(month), 0, field(day), field(hour), field(minute), field(second), 0};
    return SystemTimeToFileTime64(time);
}

void ParseDateTimeText(SYSTEMTIME& time, const char* text, const char* format)
{
    // If get_time reads nothing, tm_mday stays 0, and the day 0 record is rejected later, so
    // ParseDateTimeToFileTime gives 0.
    std::tm fields{};
    std::istringstream in(text ? text : "");
    // The date forms of feeds and channel files are English by definition,
    // whatever locale the configuration gives the process or a thread.
    in.imbue(std::locale::classic());
    in >> std::get_time(&fields, format ? format : "");
    // tm counts years from 1900 and months from 0.
    time.wYear = static_cast<WORD>(fields.tm_year + 1900);
    time.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    time.wDay = static_cast<WORD>(fields.tm_mday);
    time.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    time.wHour = static_cast<WORD>(fields.tm_hour);
    time.wMinute = static_cast<WORD>(fields.tm_min);
    time.wSecond = static_cast<WORD>(fields.tm_sec);
    time.wMilliseconds = 0;
}

ULONGLONG ParseDateTimeToFileTime(const char* text, const char* format)
{
    SYSTEMTIME time{};
    ParseDateTimeText(time, text, format);
    return SystemTimeToFileTime64(time);
}

ULONGLONG ParseRfc822DateTime(const wchar_t* text)
{
    if (!text) return 0;
    const std::wstring_view s(text);
    // Only the leading date and clock are read through this format; the zone is found separately
    // below.
    const ULONGLONG base = ParseDateTimeToFileTime(QvPlatform::WideToUtf8(s).c_str(), "%a, %d %b %Y %H:%M:%S");
    if (base == 0) return 0;

    LONGLONG offset = 0;
    // The first '+' or '-' in the text starts an hhmm offset: "+0530" gives 330 minutes, an offset
    // of -19800 seconds.
    const std::size_t sign = s.find_first_of(L"+-");
    if (sign != std::wstring_view::npos) {
        const LONGLONG number = LeadingNumber(s.substr(sign + 1));
        const LONGLONG minutes = number % 100 + (number / 100) * 60;
        offset = s[sign] == L'-' ? minutes * 60 : -minutes * 60;
    }
    // The last blank-separated token is searched for each zone name it contains. The longest wins,
    // and ties go to the name that compares lower: "GMT" contains both "M" and "GMT", and "GMT"
    // wins.
    const std::size_t blank = s.rfind(L' ');
    if (blank != std::wstring_view::npos) {
        const std::wstring_view token = s.substr(blank + 1);
        const ZoneName* best = nullptr;
        for (const ZoneName& zone : kRfc822Zones) {
            if (token.find(zone.name) == std::wstring_view::npos) continue;
            const std::wstring_view name(zone.name), bestName(best ? best->name : L"");
            if (!best || name.size() > bestName.size() || (name.size() == bestName.size() && name < bestName))
                best = &zone;
        }
        // A zone name found here replaces any numeric offset.
        if (best) offset = -static_cast<LONGLONG>(best->hours) * 3600;
    }
    return base + static_cast<ULONGLONG>(offset * kTicksPerSecond);
}

LONGLONG GetIso8601ZoneOffset(const wchar_t* text) { return Iso8601ZoneOffset(text); }

LONGLONG GetIso8601ZoneOffset(const char* text) { return Iso8601ZoneOffset(text); }

ULONGLONG ParseWholeIso8601DateTime(const wchar_t* text)
{
    TextCursor in(TrimmedBlanks(text));
    const std::optional<int> year = in.Digits(4);
    if (!year || !in.Take(L'-')) return 0;
    const std::optional<int> month = in.Digits(2);
    if (!month || !in.Take(L'-')) return 0;
    const std::optional<int> day = in.Digits(2);
    if (!day || !in.Take(L'T')) return 0;
    const std::optional<ClockFields> clock = ReadClock(in);
    if (!clock) return 0;
    // A fraction is allowed only after seconds; its digits are read but dropped, and "10:30:00."
    // fails for want of one.
    if (clock->withSeconds && (in.Take(L'.') || in.Take(L',')) && !in.Digits(1, std::wstring_view::npos)) return 0;
    std::optional<LONGLONG> zone = 0;
    // Without a zone the time is read as UTC; "Z" means UTC too.
    if (!in.AtEnd() && !in.Take(L'Z')) zone = NumericZone(in, true, true);
    if (!zone || !in.AtEnd()) return 0;
    return WholeDateTime(*year, *month, *day, *clock, *zone);
}

ULONGLONG ParseWholeRfc822DateTime(const wchar_t* text)
{
    static constexpr const wchar_t* kWeekdays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    static constexpr const wchar_t* kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                                 L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    TextCursor in(TrimmedBlanks(text));
    // The weekday must be a known name but is not compared with the date.
    if (!in.Name(kWeekdays) || !in.Take(L',')) return 0;
    // The blanks after the comma are optional; all later separators require at least one.
    in.Blanks();
    const std::optional<int> day = in.Digits(1, 2);
    if (!day || !in.Blanks()) return 0;
    const std::optional<int> month = in.Name(kMonths);
    if (!month || !in.Blanks()) return 0;
    const std::optional<int> year = in.Digits(4);
    if (!year || !in.Blanks()) return 0;
    const std::optional<ClockFields> clock = ReadClock(in);
    if (!clock) return 0;
    std::optional<LONGLONG> zone = 0;
    // The zone is optional; trailing blanks were trimmed, so a blank here is always followed by
    // text.
    if (in.Blanks() && !in.AtEnd()) {
        // The numeric form is tried on a copy, so a miss leaves the cursor at the zone for the
        // name attempt.
        TextCursor numeric = in;
        // No colon is allowed and minutes are required, as in "+0530".
        zone = NumericZone(numeric, false, false);
        if (zone) {
            in = numeric;
        } else {
            // An unknown name leaves zone empty from the failed numeric attempt, and the parse
            // fails.
            const std::wstring_view name = in.Letters();
            if (TextCursor::SameLetters(name, L"UTC")) zone = 0;
            for (const ZoneName& known : kRfc822Zones)
                if (TextCursor::SameLetters(name, known.name)) zone = -static_cast<LONGLONG>(known.hours) * 3600;
        }
    }
    if (!zone || !in.AtEnd()) return 0;
    // Name gives months from 0.
    return WholeDateTime(*year, *month + 1, *day, *clock, *zone);
}

// ---- names ------------------------------------------------------------------

const wchar_t* GetWeekdayName(int day)
{
    static constexpr const wchar_t* kNames[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                                L"Thursday", L"Friday", L"Saturday"};
    return day >= 0 && day < 7 ? kNames[day] : L"??";
}

namespace {

struct DayMaskName {
    int mask;
    const wchar_t* name;
    bool parsed; // the masks of several days are written but never read back
};

// GetDayName returns the first entry with an equal mask. ParseDayMask compares names exactly with
// case, so "AllWeekend" and "AllWorkingDays" parse to 0.
constexpr DayMaskName kDayMaskNames[] = {
    {kDayMaskSunday, L"Sunday", true},
    {kDayMaskSaturday, L"Saturday", true},
    {kDayMaskAllWeekend, L"AllWeekend", false},
    {kDayMaskFriday, L"Friday", true},
    {kDayMaskThursday, L"Thursday", true},
    {kDayMaskWednesday, L"Wednesday", true},
    {kDayMaskTuesday, L"Tuesday", true},
    {kDayMaskMonday, L"Monday", true},
    {kDayMaskAllWorkingDays, L"AllWorkingDays", false},
    {kDayMaskAllDays, L"AllDays", true},
};

} // namespace

const wchar_t* GetDayName(int mask)
{
    for (const DayMaskName& day : kDayMaskNames)
        if (day.mask == mask) return day.name;
    return L"??";
}

int ParseDayMask(const wchar_t* name)
{
    if (!name) return 0;
    for (const DayMaskName& day : kDayMaskNames)
        if (day.parsed && std::wcscmp(name, day.name) == 0) return day.mask;
    return 0;
}

const wchar_t* GetTimeKindName(int kind)
{
    return kind == kTimeKindUtc ? L"UTC" : (kind == kTimeKindLocal ? L"Local" : L"?");
}

int ParseTimeKind(const wchar_t* text)
{
    // Anything but exactly "UTC", null included, is local.
    return text && std::wcscmp(text, L"UTC") == 0 ? kTimeKindUtc : kTimeKindLocal;
}

// ---- records ----------------------------------------------------------------

void CMyTimeUnit::SetFileTime(ULONGLONG value)
{
    m_fileTime = value;
    const FILETIME ft = QvPlatform::ToFileTime(value);
    FileTimeToSystemTime(&ft, &m_systemTime);
}

void CMyTimeUnit::GetSystemTime(SYSTEMTIME& time) const { time = m_systemTime; }

void CMyTimeUnit::SetTime(DWORD seconds)
{
    // Only the clock fields change and the date is kept; seconds wrap at a day, so 90000 gives
    // 01:00:00.
    const DWORD secondOfDay = seconds % 86400;
    m_systemTime.wHour = static_cast<WORD>(secondOfDay / 3600);
    m_systemTime.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    m_systemTime.wSecond = static_cast<WORD>(secondOfDay % 60);
    m_systemTime.wMilliseconds = 0;
    FILETIME ft{};
    if (!SystemTimeToFileTime(&m_systemTime, &ft)) {
        // The failure is logged and m_fileTime keeps its earlier value.
        if (g_pLog) g_pLog->LogLastError("SystemTimeToFileTime in CMyTimeUnit::SetTime", nullptr);
        return;
    }
    m_fileTime = QvPlatform::ToUInt64(ft);
}

CMyTimeUnit& CMyTimeUnit::AddDays(CMyTimeUnit& result, int days) const
{
    // Whole days are added as ticks, a negative count subtracting through the unsigned wrap; the
    // clock is then set to midnight.
    result.SetFileTime(m_fileTime + static_cast<ULONGLONG>(static_cast<LONGLONG>(days) * kTicksPerDay));
    result.SetTime(0);
    return result;
}

ULONGLONG GetFirstInt64(const CMyTimeUnit& unit) { return unit.m_fileTime; }

void HighResolutionTimer::Init()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    // Counts per second of the performance counter.
    m_frequency = frequency.QuadPart;
}

LONGLONG HighResolutionTimer::GetMicroseconds() const { return Read(1000000); }

LONGLONG HighResolutionTimer::GetMilliseconds() const { return Read(1000); }

// Whole seconds and the rest are scaled apart: counter × units would leave
// 63 bits after about ten days of uptime at a 10 MHz counter.
LONGLONG HighResolutionTimer::Read(LONGLONG unitsPerSecond) const
{
    // Without a positive frequency every reading is 0.
    if (m_frequency <= 0) return 0;
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const LONGLONG seconds = counter.QuadPart / m_frequency;
    const LONGLONG rest = counter.QuadPart % m_frequency;
    // At 10,000,000 counts per second, a counter of 25,000,001 gives 2 seconds and a rest of 1,
    // read as 2000 milliseconds.
    return seconds * unitsPerSecond + rest * unitsPerSecond / m_frequency;
}

} // namespace QvUtils
