#include "Platform/Time/TimeZone.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

void CopyName(WCHAR (&target)[32], std::wstring_view name)
{
    const std::size_t n = std::min<std::size_t>(name.size(), 31);
    std::copy_n(name.begin(), n, target);
    std::fill(target + n, target + 32, L'\0');
}

void CopyName(WCHAR (&target)[32], std::string_view name) { CopyName(target, Utf8ToWide(name)); }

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

// ---- zone descriptions ----------------------------------------------------

// A local time type of a zone file.
struct LocalTimeType {
    long long bias;    // seconds, UTC = local time + bias
    std::wstring name; // "CEST", "+00"
};

// A change of local time that a zone file lists.
struct Transition {
    long long at;     // seconds since 1970, UTC
    long long wallAt; // the same moment on the local clock as it ran before the change
    std::size_t type; // the local time type from then on
};

// A zone as its source describes it. A zone file lists its local times up to
// some year (often decades ahead, where governments have announced changes
// that no single rule describes) and closes with a rule for the time after
// its last transition; a POSIX rule in $TZ lists nothing.
struct ZoneDescription {
    std::vector<LocalTimeType> types; // type 0 also applies before the first transition
    std::vector<Transition> transitions;
    std::optional<PosixZone> rule;
    TIME_ZONE_INFORMATION fixed{}; // the zone after the last transition when there is no rule

    TIME_ZONE_INFORMATION Record(int year) const { return rule ? ZoneFromPosix(*rule, year) : fixed; }

    // The type the list gives for an instant in whole seconds since 1970, in
    // UTC or in local time; null from the last transition on, where the rule
    // applies. A local time counts as after a change once the clock as it ran
    // before the change reaches it: a time repeated when the clock is put
    // back is the earlier instant, one skipped when it is put forward is read
    // with the offset after the change.
    const LocalTimeType* Listed(long long seconds, bool isLocal) const
    {
        const auto key = [isLocal](const Transition& t) { return isLocal ? t.wallAt : t.at; };
        if (transitions.empty() || seconds >= key(transitions.back())) return nullptr;
        const auto next = std::upper_bound(transitions.begin(), transitions.end(), seconds,
                                           [&](long long value, const Transition& t) { return value < key(t); });
        return &types[next == transitions.begin() ? 0 : std::prev(next)->type];
    }
};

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

std::uint64_t ReadBigEndian(std::string_view data, std::size_t at, std::size_t bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[at + i]);
    return value;
}

std::uint32_t ReadBigEndian32(std::string_view data, std::size_t at)
{
    return static_cast<std::uint32_t>(ReadBigEndian(data, at, 4));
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

// The types and transitions of a data block with times of timeSize bytes;
// false for types or transitions the file does not hold in order. Without a
// POSIX footer (version 1 files, or a footer left empty) the zone is taken as
// fixed at the type in force after the last transition.
bool ReadTzifBlock(std::string_view data, std::uint64_t block, const TzifHeader& h, std::uint64_t timeSize,
                   ZoneDescription& zone)
{
    if (h.typecnt == 0) return false;
    const std::uint64_t indices = block + h.timecnt * timeSize;
    const std::uint64_t types = indices + h.timecnt;
    const std::uint64_t chars = types + h.typecnt * 6;
    for (std::uint64_t i = 0; i < h.typecnt; ++i) {
        const std::uint64_t type = types + i * 6;
        const auto offset = static_cast<std::int32_t>(ReadBigEndian32(data, type));
        const std::uint64_t nameAt = static_cast<unsigned char>(data[type + 5]);
        if (nameAt >= h.charcnt) return false;
        const std::string_view pool = data.substr(chars + nameAt, h.charcnt - nameAt);
        zone.types.push_back({-static_cast<long long>(offset), Utf8ToWide(pool.substr(0, pool.find('\0')))});
    }
    for (std::uint64_t i = 0; i < h.timecnt; ++i) {
        const std::uint64_t raw = ReadBigEndian(data, block + i * timeSize, timeSize);
        const long long at = timeSize == 4 ? static_cast<std::int32_t>(raw) : static_cast<std::int64_t>(raw);
        const std::size_t type = static_cast<unsigned char>(data[indices + i]);
        const Transition* previous = zone.transitions.empty() ? nullptr : &zone.transitions.back();
        long long wallAt = 0;
        if (type >= h.typecnt || (previous && at <= previous->at) ||
            __builtin_sub_overflow(at, zone.types[previous ? previous->type : 0].bias, &wallAt))
            return false;
        // A change that came before the previous one is reached on the local
        // clock (no zone has one) keeps the list in order by local time.
        zone.transitions.push_back({at, previous ? std::max(wallAt, previous->wallAt) : wallAt, type});
    }
    const LocalTimeType& last = zone.types[zone.transitions.empty() ? 0 : zone.transitions.back().type];
    zone.fixed.Bias = MinutesFromSeconds(last.bias);
    CopyName(zone.fixed.StandardName, last.name);
    CopyName(zone.fixed.DaylightName, last.name);
    return true;
}

std::optional<ZoneDescription> DescriptionFromTzif(std::string_view data)
{
    const auto v1 = ReadTzifHeader(data, 0);
    if (!v1) return std::nullopt;
    const std::uint64_t v1End = kTzifHeaderSize + v1->BlockSize(4);
    if (v1End > data.size()) return std::nullopt;
    ZoneDescription zone;
    if (v1->version < '2') {
        if (!ReadTzifBlock(data, kTzifHeaderSize, *v1, 4, zone)) return std::nullopt;
        return zone;
    }
    const auto v2 = ReadTzifHeader(data, v1End);
    if (!v2) return std::nullopt;
    const std::uint64_t block = v1End + kTzifHeaderSize;
    const std::uint64_t footer = block + v2->BlockSize(8);
    if (footer > data.size() || !ReadTzifBlock(data, block, *v2, 8, zone)) return std::nullopt;
    if (footer < data.size() && data[footer] == '\n') {
        const std::size_t end = data.find('\n', footer + 1);
        if (end != std::string_view::npos && end > footer + 1)
            zone.rule = PosixRuleParser(data.substr(footer + 1, end - footer - 1)).Parse();
    }
    return zone;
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

std::optional<ZoneDescription> DescriptionFromName(std::string_view name)
{
    const auto path = ZoneFilePath(name);
    const auto data = path ? ReadZoneFile(*path) : std::nullopt;
    return data ? DescriptionFromTzif(*data) : std::nullopt;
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

ZoneDescription LoadCurrentZone()
{
    const char* tz = std::getenv("TZ");
    std::optional<ZoneDescription> zone;
    if (!tz) {
        zone = DescriptionFromName(kLocalTimeFile);
    } else if (*tz) {
        // As the C library does: a zone file of that name first, then the rule.
        zone = DescriptionFromName(tz);
        if (!zone && *tz != ':') {
            if (auto rule = PosixRuleParser(tz).Parse()) {
                zone.emplace();
                zone->rule = std::move(rule);
            }
        }
    }
    if (zone) return std::move(*zone);
    ZoneDescription utc;
    utc.fixed = UtcZone();
    return utc;
}

// The current zone: its description, read once per change of the zone, and
// its record, fitted to the clock's year.
struct CurrentZoneRules {
    std::shared_ptr<const ZoneDescription> description;
    TIME_ZONE_INFORMATION record;
};

CurrentZoneRules TheCurrentZone()
{
    struct Cache {
        std::mutex mutex;
        std::string key;
        std::shared_ptr<const ZoneDescription> description;
        int year = 0;
        TIME_ZONE_INFORMATION record{};
    };
    static Cache cache;

    std::string key = CurrentZoneKey();
    const int year = CurrentYear();
    std::lock_guard lock(cache.mutex);
    if (!cache.description || cache.key != key) {
        cache.description = std::make_shared<const ZoneDescription>(LoadCurrentZone());
        cache.key = std::move(key);
        cache.year = 0;
    }
    if (cache.year != year) {
        cache.record = cache.description->Record(year);
        cache.year = year;
    }
    return {cache.description, cache.record};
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

// The state of a record's rules at an instant given in UTC or in local time,
// and the bias then (not written for rules that cannot be applied).
DWORD RuleStateAt(const TIME_ZONE_INFORMATION& zone, ULONGLONG ticks, bool isLocal, LONG* bias)
{
    if (zone.DaylightDate.wMonth == 0) {
        if (bias) *bias = zone.Bias;
        return TIME_ZONE_ID_UNKNOWN;
    }
    if (!IsValidRule(zone.DaylightDate) || !IsValidRule(zone.StandardDate)) return TIME_ZONE_ID_INVALID;

    // Milliseconds keep every instant of the FILETIME range and of its
    // neighbouring years far from overflow; rule instants are whole milliseconds.
    const long long instant = static_cast<long long>(ticks / kTicksPerMillisecond) + kFileTimeEpochMilliseconds;
    // Each rule is written in the local time in force before its transition:
    // a local time is compared with it as it stands, a UTC instant with the
    // rule moved to UTC.
    const long long standardBias =
        isLocal ? 0 : (static_cast<long long>(zone.Bias) + zone.StandardBias) * kMillisecondsPerMinute;
    const long long daylightBias =
        isLocal ? 0 : (static_cast<long long>(zone.Bias) + zone.DaylightBias) * kMillisecondsPerMinute;
    // The transitions of the year in which the instant falls in local standard time.
    const int year = YearOfDays(FloorDiv(instant - standardBias, kMillisecondsPerDay));
    const long long daylightStart = RuleInstant(zone.DaylightDate, year) + standardBias;
    const long long standardStart = RuleInstant(zone.StandardDate, year) + daylightBias;
    const bool daylight = daylightStart < standardStart ? instant >= daylightStart && instant < standardStart
                                                        : instant >= daylightStart || instant < standardStart;
    if (bias) *bias = zone.Bias + (daylight ? zone.DaylightBias : zone.StandardBias);
    return daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

// What is in force in the current zone at an instant given in UTC or in
// local time: what its zone file lists up to the last listed transition, the
// record's rule from then on. The name lies in the zone given.
struct InForce {
    long long bias; // seconds
    std::wstring_view name;
};

InForce InForceAt(const CurrentZoneRules& zone, ULONGLONG ticks, bool isLocal)
{
    const long long seconds =
        static_cast<long long>(ticks / kTicksPerSecond) - static_cast<long long>(kUnixEpochAsFileTime / kTicksPerSecond);
    if (const LocalTimeType* type = zone.description->Listed(seconds, isLocal)) return {type->bias, type->name};
    // The record of the current zone always holds rules that apply.
    LONG bias = zone.record.Bias;
    const bool daylight = RuleStateAt(zone.record, ticks, isLocal, &bias) == TIME_ZONE_ID_DAYLIGHT;
    const WCHAR* name = daylight ? zone.record.DaylightName : zone.record.StandardName;
    return {bias * 60LL, std::wstring_view(name, wcsnlen(name, 32))};
}

// The bias of the current zone at an instant given in UTC or in local time.
long long CurrentBiasAt(ULONGLONG ticks, bool isLocal) { return InForceAt(TheCurrentZone(), ticks, isLocal).bias; }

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
    const auto description = DescriptionFromName(name);
    if (!description) return false;
    zone = description->Record(referenceYear ? referenceYear : CurrentYear());
    return true;
}

TIME_ZONE_INFORMATION CurrentTimeZone() { return TheCurrentZone().record; }

DWORD TimeZoneIdAt(const TIME_ZONE_INFORMATION& zone, ULONGLONG utcTicks, LONG* bias)
{
    return RuleStateAt(zone, utcTicks, false, bias);
}

bool LocalTicksFromUtc(const TIME_ZONE_INFORMATION& zone, ULONGLONG utcTicks, ULONGLONG& localTicks)
{
    LONG bias = 0;
    return TimeZoneIdAt(zone, utcTicks, &bias) != TIME_ZONE_ID_INVALID &&
           ShiftTicks(utcTicks, -60LL * bias, localTicks);
}

ZoneOffset CurrentZoneOffset(ULONGLONG utcTicks)
{
    const CurrentZoneRules zone = TheCurrentZone();
    const InForce now = InForceAt(zone, utcTicks, false);
    return {now.bias, std::wstring(now.name)};
}

bool LocalTicksFromUtc(ULONGLONG utcTicks, ULONGLONG& localTicks)
{
    return ShiftTicks(utcTicks, -CurrentBiasAt(utcTicks, false), localTicks);
}

bool UtcTicksFromLocal(ULONGLONG localTicks, ULONGLONG& utcTicks)
{
    return ShiftTicks(localTicks, CurrentBiasAt(localTicks, true), utcTicks);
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
        !(zone ? QvPlatform::LocalTicksFromUtc(*zone, utc, local) : QvPlatform::LocalTicksFromUtc(utc, local)) ||
        !QvPlatform::SystemTimeFromTicks(local, *localTime)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
