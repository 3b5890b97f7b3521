// The local time of the current zone, in both directions and as the offset
// in force now, against glibc's localtime_r for zones of the system's
// time-zone database, among them zones whose files list changes that no
// single rule describes.
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/TimeUtils.h"
#include "Utils/TimeZoneRules.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

using QvPlatform::kTicksPerSecond;
using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using QvPlatform::TicksFromCivil;
using QvTest::ScopedEnv;

namespace {

constexpr ULONGLONG kHalfHour = 1800 * kTicksPerSecond;
constexpr ULONGLONG kDay = 86400 * kTicksPerSecond;

// What glibc says for a UTC instant under the TZ in force (after tzset).
struct CLibraryTime {
    long long offset; // seconds east of UTC
    std::string name;
};

CLibraryTime CLibraryAt(ULONGLONG utc)
{
    const auto t = static_cast<time_t>((utc - QvPlatform::kUnixEpochAsFileTime) / kTicksPerSecond);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_gmtoff, tm.tm_zone};
}

ULONGLONG Shift(ULONGLONG ticks, long long seconds)
{
    return ticks + static_cast<ULONGLONG>(seconds * static_cast<long long>(kTicksPerSecond));
}

std::string Text(ULONGLONG ticks)
{
    char buffer[32];
    return QvUtils::FormatFileTime(buffer, sizeof buffer, ticks);
}

// The UTC instant that a local time stands for, by glibc's offsets. No zone
// changes its offset twice within two days, so the offsets a day before and
// a day after bound the instants the local time can mean. A local time that
// occurs twice, because the clock was put back, is the earlier instant; one
// that does not occur, because the clock was put forward, is read with the
// offset after the change. That is the rule the conversion has always
// followed for a zone's daylight-saving rule (a change counts from the
// moment the clock as it ran before the change reaches it).
struct LocalMeaning {
    ULONGLONG utc;
    enum class Kind { Once, Twice, Never } kind;
};

LocalMeaning MeaningOf(ULONGLONG local)
{
    const long long before = CLibraryAt(local - kDay).offset;
    const long long after = CLibraryAt(local + kDay).offset;
    const ULONGLONG withBefore = Shift(local, -before);
    const ULONGLONG withAfter = Shift(local, -after);
    const bool beforeFits = CLibraryAt(withBefore).offset == before;
    const bool afterFits = CLibraryAt(withAfter).offset == after;
    if (before == after || beforeFits != afterFits)
        return {beforeFits ? withBefore : withAfter, LocalMeaning::Kind::Once};
    if (beforeFits) return {std::min(withBefore, withAfter), LocalMeaning::Kind::Twice};
    return {withAfter, LocalMeaning::Kind::Never};
}

} // namespace

TEST(LocalTime, ConversionsAgreeWithTheCLibraryAtEveryHalfHourOfTwoYears)
{
    // Africa/Casablanca (+00 for about a month around Ramadan) and Asia/Gaza
    // (changes on Saturdays after the fourth Thursday) list changes their
    // closing rule does not give; the others have rules of every kind:
    // southern, half-hour and 45-minute offsets, a half-hour change, a
    // change at 24:00, none at all.
    const char* zones[] = {"Africa/Casablanca", "Asia/Gaza",           "Europe/Berlin",
                           "America/New_York",  "Australia/Sydney",    "Australia/Lord_Howe",
                           "Pacific/Chatham",   "America/Santiago",    "Asia/Kolkata"};
    const ScopedEnv tzdir("TZDIR", std::nullopt);
    if (!std::filesystem::exists("/usr/share/zoneinfo/Africa/Casablanca"))
        GTEST_SKIP() << "no time-zone database in /usr/share/zoneinfo";
    const ULONGLONG from = TicksFromCivil(2026, 1, 1);
    const ULONGLONG to = TicksFromCivil(2028, 1, 1);
    ManualClock clock;
    ScopedClock scope(clock);

    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        const ScopedEnv tz("TZ", zone);
        tzset();
        int mismatches = 0;
        const auto report = [&](const std::string& what) {
            ADD_FAILURE() << what;
            ++mismatches;
        };

        // UTC to local time, and what is in force when that instant is now.
        for (ULONGLONG utc = from; utc < to && mismatches < 5; utc += kHalfHour) {
            const CLibraryTime expected = CLibraryAt(utc);
            const ULONGLONG local = Shift(utc, expected.offset);
            ULONGLONG converted = 0;
            QvUtils::UtcFileTimeToLocal(utc, converted);
            clock.SetUtcNow(utc);
            SYSTEMTIME now{};
            GetLocalTime(&now);
            const FILETIME utcFt = QvPlatform::ToFileTime(utc);
            FILETIME shifted{};
            FileTimeToLocalFileTime(&utcFt, &shifted);
            wchar_t name[32] = L"";
            const LONG offset = QvUtils::GetTimeZoneOffsetSeconds(name, 32);
            ULONGLONG nowTicks = 0;
            QvPlatform::TicksFromSystemTime(now, nowTicks);
            if (converted != local || nowTicks != local || QvPlatform::ToUInt64(shifted) != local ||
                offset != -expected.offset || QvPlatform::WideToUtf8(name) != expected.name)
                report(Text(utc) + " UTC: glibc " + Text(local) + " " + expected.name + ", converted " +
                       Text(converted) + ", now " + Text(nowTicks) + ", shifted " +
                       Text(QvPlatform::ToUInt64(shifted)) + ", offset " + std::to_string(offset) + " " +
                       QvPlatform::WideToUtf8(name));
        }

        // Local time to UTC, at every half hour of the local clock.
        int twice = 0, never = 0;
        for (ULONGLONG local = from; local < to && mismatches < 5; local += kHalfHour) {
            const LocalMeaning expected = MeaningOf(local);
            twice += expected.kind == LocalMeaning::Kind::Twice;
            never += expected.kind == LocalMeaning::Kind::Never;
            ULONGLONG utc = 0, back = 0;
            const bool converted = QvUtils::LocalFileTimeToUtc(local, utc);
            QvUtils::UtcFileTimeToLocal(utc, back);
            if (!converted || utc != expected.utc || (expected.kind == LocalMeaning::Kind::Once && back != local))
                report(Text(local) + " local: expected " + Text(expected.utc) + " UTC, converted " + Text(utc) +
                       ", back " + Text(back));
        }
        // Every zone but Kolkata changes its clock in these years; the sweep
        // met both kinds of change.
        if (std::string(zone) != "Asia/Kolkata") {
            EXPECT_GT(twice, 0);
            EXPECT_GT(never, 0);
        }
    }
    tzset();
}
