#include "Platform/Time/TimeZone.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QvPlatform {
namespace {

constexpr long long kSecondsPerDay = 86400;

constexpr long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int YearOfDays(long long daysSince1970) { return CivilFromDays(daysSince1970).year; }

// Seconds to whole minutes, rounded to the nearest (offsets with seconds exist
// only in historic local mean times).
LONG MinutesFromSeconds(long long seconds)
{
    return static_cast<LONG>(seconds >= 0 ? (seconds + 30) / 60 : -((-seconds + 30) / 60));
}

void CopyName(WCHAR (&target)[32], std::string_view name)
{
    const std::wstring wide = Utf8ToWide(name);
    const std::size_t n = std::min<std::size_t>(wide.size(), 31);
    std::copy_n(wide.begin(), n, target);
    std::fill(target + n, target + 32, L'\0');
}

// ---- POSIX TZ rules -----------------------------------------------------

struct PosixDate {
    enum class Kind { MonthWeekDay, JulianNoLeap, ZeroBasedDay };
    Kind kind = Kind::MonthWeekDay;
    int month = 0, week = 0, weekday = 0; // Mm.w.d
    int day = 0;                          // Jn (1 to 365, never counting 29 February) or n (0 to 365)
    long long time = 2 * 3600;            // seconds after local midnight, -167 h to 167 h
};

struct PosixZone {
    std::string standardName, daylightName;
    long long standardOffset = 0; // seconds west of UTC, the POSIX sign (the sign of a Windows bias)
    long long daylightOffset = 0;
    bool hasDaylight = false;
    PosixDate start, end;
};

// std offset [dst [offset] [,start[/time],end[/time]]]
class PosixRuleParser {
public:
    explicit PosixRuleParser(std::string_view text) : m_s(text) {}

    std::optional<PosixZone> Parse()
    {
        PosixZone zone;
        if (!Name(zone.standardName) || !Offset(zone.standardOffset, 24)) return std::nullopt;
        if (AtEnd()) return zone;
        if (!Name(zone.daylightName)) return std::nullopt;
        zone.hasDaylight = true;
        zone.daylightOffset = zone.standardOffset - 3600;
        if (!AtEnd() && Peek() != ',' && !Offset(zone.daylightOffset, 24)) return std::nullopt;
        if (AtEnd()) {
            // No rule given: the rule POSIX systems have long assumed (United States since 2007).
            zone.start = PosixDate{PosixDate::Kind::MonthWeekDay, 3, 2, 0, 0, 2 * 3600};
            zone.end = PosixDate{PosixDate::Kind::MonthWeekDay, 11, 1, 0, 0, 2 * 3600};
            return zone;
        }
        if (!Accept(',') || !Date(zone.start) || !Accept(',') || !Date(zone.end) || !AtEnd()) return std::nullopt;
        return zone;
    }

private:
    bool AtEnd() const { return m_pos >= m_s.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_s[m_pos]; }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    bool Accept(char c)
    {
        if (Peek() != c) return false;
        ++m_pos;
        return true;
    }

    // An alphabetic name of at least three letters, or any "<...>" name of
    // letters, digits and signs ("<+0530>").
    bool Name(std::string& name)
    {
        const std::size_t begin = m_pos;
        if (Accept('<')) {
            while (!AtEnd() && (IsAlpha(Peek()) || IsDigit(Peek()) || Peek() == '+' || Peek() == '-'))
                ++m_pos;
            if (m_pos == begin + 1 || !Accept('>')) return false;
            name.assign(m_s.substr(begin + 1, m_pos - begin - 2));
            return true;
        }
        while (!AtEnd() && IsAlpha(Peek()))
            ++m_pos;
        if (m_pos - begin < 3) return false;
        name.assign(m_s.substr(begin, m_pos - begin));
        return true;
    }

    bool Number(long long& value, long long max)
    {
        if (!IsDigit(Peek())) return false;
        value = 0;
        while (IsDigit(Peek())) {
            value = value * 10 + (m_s[m_pos++] - '0');
            if (value > max) return false;
        }
        return true;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    bool Offset(long long& seconds, long long maxHours)
    {
        const bool negative = Peek() == '-';
        if (Peek() == '+' || Peek() == '-') ++m_pos;
        long long hours = 0, minutes = 0, secs = 0;
        if (!Number(hours, maxHours)) return false;
        if (Accept(':')) {
            if (!Number(minutes, 59)) return false;
            if (Accept(':') && !Number(secs, 59)) return false;
        }
        seconds = hours * 3600 + minutes * 60 + secs;
        if (negative) seconds = -seconds;
        return true;
    }

    bool Date(PosixDate& date)
    {
        long long a = 0, b = 0, c = 0;
        if (Accept('J')) {
            if (!Number(a, 365) || a < 1) return false;
            date = PosixDate{PosixDate::Kind::JulianNoLeap, 0, 0, 0, static_cast<int>(a), 2 * 3600};
        } else if (Accept('M')) {
            if (!Number(a, 12) || a < 1 || !Accept('.') || !Number(b, 5) || b < 1 || !Accept('.') || !Number(c, 6))
                return false;
            date = PosixDate{PosixDate::Kind::MonthWeekDay,
                             static_cast<int>(a),
                             static_cast<int>(b),
                             static_cast<int>(c),
                             0,
                             2 * 3600};
        } else {
            if (!Number(a, 365)) return false;
            date = PosixDate{PosixDate::Kind::ZeroBasedDay, 0, 0, 0, static_cast<int>(a), 2 * 3600};
        }
        return !Accept('/') || Offset(date.time, 167);
    }

    std::string_view m_s;
    std::size_t m_pos = 0;
};

// Days since 1970 of the day a POSIX date names in a year.
long long ResolvePosixDay(const PosixDate& date, int year)
{
    const long long newYear = DaysFromCivil(year, 1, 1);
    switch (date.kind) {
    case PosixDate::Kind::JulianNoLeap:
        return newYear + date.day - 1 + (IsLeapYear(year) && date.day >= 60 ? 1 : 0);
    case PosixDate::Kind::ZeroBasedDay:
        return newYear + date.day;
    case PosixDate::Kind::MonthWeekDay:
        break;
    }
    const long long first = DaysFromCivil(year, date.month, 1);
    int day = 1 + (date.weekday - DayOfWeekFromDays(first) + 7) % 7 + 7 * (date.week - 1);
    while (day > DaysInMonth(year, date.month))
        day -= 7;
    return first + day - 1;
}

void SetTimeOfDay(SYSTEMTIME& rule, long long seconds)
{
    rule.wHour = static_cast<WORD>(seconds / 3600);
    rule.wMinute = static_cast<WORD>(seconds / 60 % 60);
    rule.wSecond = static_cast<WORD>(seconds % 60);
}

// The Windows rule of a POSIX date. A Windows rule holds a time of day of 0 to
// 23:59:59.999 and either a weekday rule or a fixed day of the month, so:
//   - "Mm.w.d" with a time from 0 to 24 h is exact; 24:00 becomes 23:59:59.999
//     of the same day (1 ms early, but the weekday rule stays exact every year;
//     rule comparisons that count whole minutes meet it at 23:59).
//   - "Mm.w.d" with another time (e.g. "M3.4.4/50", Thursday + 50 h, or
//     "M3.5.0/-1") is resolved to the actual instant in the reference year and
//     written as that weekday's occurrence in its month (week 5 when it is the
//     last one): exact in the reference year, and in other years exact unless
//     the shifted day falls in another week of the month.
//   - "Jn" and "n" become fixed dates of the reference year with the time
//     shifted into 0 to 24 h; "Jn" is then exact every year except for a
//     shift across 29 February, "n" moves by a day with the leap day.
SYSTEMTIME WindowsRule(const PosixDate& date, int referenceYear)
{
    SYSTEMTIME rule{};
    if (date.kind == PosixDate::Kind::MonthWeekDay && date.time >= 0 && date.time <= kSecondsPerDay) {
        rule.wMonth = static_cast<WORD>(date.month);
        rule.wDay = static_cast<WORD>(date.week);
        rule.wDayOfWeek = static_cast<WORD>(date.weekday);
        if (date.time == kSecondsPerDay) {
            SetTimeOfDay(rule, kSecondsPerDay - 1);
            rule.wMilliseconds = 999;
        } else {
            SetTimeOfDay(rule, date.time);
        }
        return rule;
    }
    const long long seconds = ResolvePosixDay(date, referenceYear) * kSecondsPerDay + date.time;
    const long long days = FloorDiv(seconds, kSecondsPerDay);
    const CivilDate day = CivilFromDays(days);
    rule.wMonth = static_cast<WORD>(day.month);
    SetTimeOfDay(rule, seconds - days * kSecondsPerDay);
    if (date.kind == PosixDate::Kind::MonthWeekDay) {
        rule.wDayOfWeek = static_cast<WORD>(DayOfWeekFromDays(days));
        rule.wDay = static_cast<WORD>(day.day + 7 > DaysInMonth(day.year, day.month) ? 5 : (day.day - 1) / 7 + 1);
    } else {
        rule.wDayOfWeek = kAbsoluteDateRule;
        rule.wDay = static_cast<WORD>(day.day);
    }
    return rule;
}

// Daylight time all year: the start lies at or before the year's first
// instant and the end (in standard time) at or after its last, as in the
// "XXX3EDT4,0/0,J365/25" form.
bool IsPermanentDaylight(const PosixZone& zone, int year)
{
    const long long yearStart = DaysFromCivil(year, 1, 1) * kSecondsPerDay;
    const long long yearEnd = DaysFromCivil(year + 1, 1, 1) * kSecondsPerDay;
    const long long start = ResolvePosixDay(zone.start, year) * kSecondsPerDay + zone.start.time;
    const long long end =
        ResolvePosixDay(zone.end, year) * kSecondsPerDay + zone.end.time - (zone.standardOffset - zone.daylightOffset);
    return start <= yearStart && end >= yearEnd;
}

TIME_ZONE_INFORMATION ZoneFromPosix(const PosixZone& posix, int referenceYear)
{
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = MinutesFromSeconds(posix.standardOffset);
    CopyName(zone.StandardName, posix.standardName);
    CopyName(zone.DaylightName, posix.standardName);
    if (!posix.hasDaylight) return zone;
    if (IsPermanentDaylight(posix, referenceYear)) {
        zone.Bias = MinutesFromSeconds(posix.daylightOffset);
        CopyName(zone.StandardName, posix.daylightName);
        CopyName(zone.DaylightName, posix.daylightName);
        return zone;
    }
    CopyName(zone.DaylightName, posix.daylightName);
    zone.DaylightBias = MinutesFromSeconds(posix.daylightOffset) - zone.Bias;
    zone.DaylightDate = WindowsRule(posix.start, referenceYear);
    zone.StandardDate = WindowsRule(posix.end, referenceYear);
    return zone;
}

TIME_ZONE_INFORMATION UtcZone()
{
    TIME_ZONE_INFORMATION zone{};
    CopyName(zone.StandardName, "UTC");
    CopyName(zone.DaylightName, "UTC");
    return zone;
}

int CurrentYear()
{
    return YearOfDays(static_cast<long long>(CurrentClock().UtcNow() / kTicksPerDay) + kFileTimeEpochDays);
}

// ---- TZif files ---------------------------------------------------------

constexpr std::size_t kTzifHeaderSize = 44;
constexpr off_t kMaxZoneFileSize = 1 << 20;

struct TzifHeader {
    char version = 0;
    std::uint64_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;

    // The size of the data block that follows the header, with times of timeSize bytes.
    std::uint64_t BlockSize(std::uint64_t timeSize) const
    {
        return timecnt * timeSize + timecnt + typecnt * 6 + charcnt + leapcnt * (timeSize + 4) + isstdcnt + isutcnt;
    }
};

std::uint32_t ReadBigEndian32(std::string_view data, std::size_t at)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

std::optional<TzifHeader> ReadTzifHeader(std::string_view data, std::uint64_t at)
{
    if (at + kTzifHeaderSize > data.size() || data.substr(at, 4) != "TZif") return std::nullopt;
    TzifHeader h;
    h.version = data[at + 4];
    std::uint64_t* counts[] = {&h.isutcnt, &h.isstdcnt, &h.leapcnt, &h.timecnt, &h.typecnt, &h.charcnt};
    for (std::size_t i = 0; i < 6; ++i)
        *counts[i] = ReadBigEndian32(data, at + 20 + 4 * i);
    return h;
}

// Without a POSIX footer (version 1 files, or a footer left empty) the zone is
// taken as fixed at the local time type in force after the last transition.
bool FixedZoneFromTzifBlock(std::string_view data, std::uint64_t block, const TzifHeader& h, std::uint64_t timeSize,
                            TIME_ZONE_INFORMATION& zone)
{
    if (h.typecnt == 0) return false;
    const std::uint64_t indices = block + h.timecnt * timeSize;
    const std::uint64_t types = indices + h.timecnt;
    const std::uint64_t chars = types + h.typecnt * 6;
    const std::uint64_t type = h.timecnt ? static_cast<unsigned char>(data[indices + h.timecnt - 1]) : 0;
    if (type >= h.typecnt) return false;
    const auto offset = static_cast<std::int32_t>(ReadBigEndian32(data, types + type * 6));
    const std::uint64_t nameAt = static_cast<unsigned char>(data[types + type * 6 + 5]);
    if (nameAt >= h.charcnt) return false;
    const std::string_view pool = data.substr(chars + nameAt, h.charcnt - nameAt);
    const std::string_view name = pool.substr(0, pool.find('\0'));
    zone = TIME_ZONE_INFORMATION{};
    zone.Bias = MinutesFromSeconds(-static_cast<long long>(offset));
    CopyName(zone.StandardName, name);
    CopyName(zone.DaylightName, name);
    return true;
}

bool ZoneFromTzif(std::string_view data, TIME_ZONE_INFORMATION& zone, int referenceYear)
{
    const auto v1 = ReadTzifHeader(data, 0);
    if (!v1) return false;
    const std::uint64_t v1End = kTzifHeaderSize + v1->BlockSize(4);
    if (v1End > data.size()) return false;
    if (v1->version < '2') return FixedZoneFromTzifBlock(data, kTzifHeaderSize, *v1, 4, zone);

    const auto v2 = ReadTzifHeader(data, v1End);
    if (!v2) return false;
    const std::uint64_t block = v1End + kTzifHeaderSize;
    const std::uint64_t footer = block + v2->BlockSize(8);
    if (footer > data.size()) return false;
    if (footer < data.size() && data[footer] == '\n') {
        const std::size_t end = data.find('\n', footer + 1);
        if (end != std::string_view::npos && end > footer + 1) {
            if (const auto posix = PosixRuleParser(data.substr(footer + 1, end - footer - 1)).Parse()) {
                zone = ZoneFromPosix(*posix, referenceYear);
                return true;
            }
        }
    }
    return FixedZoneFromTzifBlock(data, block, *v2, 8, zone);
}

std::optional<std::string> ReadZoneFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxZoneFileSize) {
        std::string data(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done == data.size()) result = std::move(data);
    }
    ::close(fd);
    return result;
}

std::optional<std::string> ZoneFilePath(std::string_view name)
{
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    if (name.front() == '/') return std::string(name);
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t slash = std::min(name.find('/', at), name.size());
        if (name.substr(at, slash - at) == "..") return std::nullopt;
        at = slash + 1;
    }
    const char* dir = std::getenv("TZDIR");
    std::string path = dir && *dir ? dir : "/usr/share/zoneinfo";
    path += '/';
    path += name;
    return path;
}

bool ZoneFromFile(const std::string& path, TIME_ZONE_INFORMATION& zone, int referenceYear)
{
    const auto data = ReadZoneFile(path);
    return data && ZoneFromTzif(*data, zone, referenceYear);
}

// ---- the current zone ---------------------------------------------------

constexpr const char* kLocalTimeFile = "/etc/localtime";

// What identifies the zone source now: the TZ value with the folder its
// names are looked up in, or the identity of the /etc/localtime file (a
// changed link or a rewritten file changes it).
std::string CurrentZoneKey()
{
    if (const char* tz = std::getenv("TZ")) {
        const char* dir = std::getenv("TZDIR");
        return std::string("TZ=") + tz + "\nTZDIR=" + (dir ? dir : "");
    }
    // Every log line asks for the local time: look at the zone file at most
    // once a second, so a changed system zone is still seen promptly.
    static std::mutex mutex;
    static std::string key;
    static std::chrono::steady_clock::time_point checked;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    if (key.empty() || now - checked >= std::chrono::seconds(1)) {
        struct stat st {};
        key = ::stat(kLocalTimeFile, &st) != 0
                  ? std::string("localtime:none")
                  : "localtime:" + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
                        std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
                        std::to_string(st.st_mtim.tv_nsec);
        checked = now;
    }
    return key;
}

TIME_ZONE_INFORMATION LoadCurrentZone(int year)
{
    TIME_ZONE_INFORMATION zone = UtcZone();
    const char* tz = std::getenv("TZ");
    if (!tz) {
        ZoneFromFile(kLocalTimeFile, zone, year);
    } else if (*tz == ':') {
        TimeZoneFromName(tz, zone, year);
    } else if (*tz) {
        // As the C library does: a zone file of that name first, then the rule.
        if (!TimeZoneFromName(tz, zone, year)) TimeZoneFromPosixRule(tz, zone, year);
    }
    return zone;
}

// ---- applying the rules -----------------------------------------------------

bool IsValidRule(const SYSTEMTIME& rule)
{
    if (rule.wMonth < 1 || rule.wMonth > 12 || rule.wHour >= 24 || rule.wMinute >= 60 || rule.wSecond >= 60 ||
        rule.wMilliseconds >= 1000)
        return false;
    if (rule.wDayOfWeek > 6) return rule.wDay >= 1 && rule.wDay <= 31;
    return rule.wDay >= 1 && rule.wDay <= 5;
}

constexpr long long kMillisecondsPerDay = kSecondsPerDay * 1000;
constexpr long long kMillisecondsPerMinute = 60000;

// The local instant of a rule in a year, in milliseconds since 1970.
long long RuleInstant(const SYSTEMTIME& rule, int year)
{
    const int length = DaysInMonth(year, rule.wMonth);
    int day = 0;
    if (rule.wDayOfWeek > 6) {
        day = std::min<int>(rule.wDay, length);
    } else {
        day = 1 + (rule.wDayOfWeek - DayOfWeekFromDays(DaysFromCivil(year, rule.wMonth, 1)) + 7) % 7 +
              7 * (rule.wDay - 1);
        while (day > length)
            day -= 7;
    }
    return DaysFromCivil(year, rule.wMonth, day) * kMillisecondsPerDay + rule.wHour * 3600000LL +
           rule.wMinute * kMillisecondsPerMinute + rule.wSecond * 1000LL + rule.wMilliseconds;
}

constexpr long long kFileTimeEpochMilliseconds = kFileTimeEpochDays * kMillisecondsPerDay;

} // namespace

bool TimeZoneFromPosixRule(std::string_view rule, TIME_ZONE_INFORMATION& zone, int referenceYear)
{
    const auto posix = PosixRuleParser(rule).Parse();
    if (!posix) return false;
    zone = ZoneFromPosix(*posix, referenceYear ? referenceYear : CurrentYear());
    return true;
}

bool TimeZoneFromName(std::string_view name, TIME_ZONE_INFORMATION& zone, int referenceYear)
{
    const auto path = ZoneFilePath(name);
    return path && ZoneFromFile(*path, zone, referenceYear ? referenceYear : CurrentYear());
}

TIME_ZONE_INFORMATION CurrentTimeZone()
{
    struct Cache {
        std::mutex mutex;
        bool valid = false;
        std::string key;
        int year = 0;
        TIME_ZONE_INFORMATION zone{};
    };
    static Cache cache;

    std::string key = CurrentZoneKey();
    const int year = CurrentYear();
    std::lock_guard lock(cache.mutex);
    if (!cache.valid || cache.key != key || cache.year != year) {
        cache.zone = LoadCurrentZone(year);
        cache.key = std::move(key);
        cache.year = year;
        cache.valid = true;
    }
    return cache.zone;
}

DWORD TimeZoneIdAt(const TIME_ZONE_INFORMATION& zone, ULONGLONG utcTicks, LONG* bias)
{
    if (zone.DaylightDate.wMonth == 0) {
        if (bias) *bias = zone.Bias;
        return TIME_ZONE_ID_UNKNOWN;
    }
    if (!IsValidRule(zone.DaylightDate) || !IsValidRule(zone.StandardDate)) return TIME_ZONE_ID_INVALID;

    // Milliseconds keep every instant of the FILETIME range and of its
    // neighbouring years far from overflow; rule instants are whole milliseconds.
    const long long utc = static_cast<long long>(utcTicks / kTicksPerMillisecond) + kFileTimeEpochMilliseconds;
    const long long standardBias = (static_cast<long long>(zone.Bias) + zone.StandardBias) * kMillisecondsPerMinute;
    const long long daylightBias = (static_cast<long long>(zone.Bias) + zone.DaylightBias) * kMillisecondsPerMinute;
    // The transitions of the year in which the instant falls in local standard time.
    const int year = YearOfDays(FloorDiv(utc - standardBias, kMillisecondsPerDay));
    // Each rule is written in the local time in force before its transition.
    const long long daylightStart = RuleInstant(zone.DaylightDate, year) + standardBias;
    const long long standardStart = RuleInstant(zone.StandardDate, year) + daylightBias;
    const bool daylight = daylightStart < standardStart ? utc >= daylightStart && utc < standardStart
                                                        : utc >= daylightStart || utc < standardStart;
    if (bias) *bias = zone.Bias + (daylight ? zone.DaylightBias : zone.StandardBias);
    return daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

bool LocalTicksFromUtc(const TIME_ZONE_INFORMATION& zone, ULONGLONG utcTicks, ULONGLONG& localTicks)
{
    LONG bias = 0;
    if (utcTicks > static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()) ||
        TimeZoneIdAt(zone, utcTicks, &bias) == TIME_ZONE_ID_INVALID)
        return false;
    LONGLONG local = 0;
    if (__builtin_sub_overflow(static_cast<LONGLONG>(utcTicks),
                               static_cast<LONGLONG>(bias) * static_cast<LONGLONG>(kTicksPerMinute), &local) ||
        local < 0)
        return false;
    localTicks = static_cast<ULONGLONG>(local);
    return true;
}

LONG CurrentBias()
{
    const TIME_ZONE_INFORMATION zone = CurrentTimeZone();
    LONG bias = zone.Bias;
    TimeZoneIdAt(zone, CurrentClock().UtcNow(), &bias);
    return bias;
}

} // namespace QvPlatform

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION zone)
{
    if (!zone) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    *zone = QvPlatform::CurrentTimeZone();
    return QvPlatform::TimeZoneIdAt(*zone, QvPlatform::CurrentClock().UtcNow());
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universalTime,
                                     LPSYSTEMTIME localTime)
{
    ULONGLONG utc = 0, local = 0;
    if (!universalTime || !localTime || !QvPlatform::TicksFromSystemTime(*universalTime, utc) ||
        !QvPlatform::LocalTicksFromUtc(zone ? *zone : QvPlatform::CurrentTimeZone(), utc, local) ||
        !QvPlatform::SystemTimeFromTicks(local, *localTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
