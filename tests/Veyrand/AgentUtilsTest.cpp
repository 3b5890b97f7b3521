// The agent's own helpers: colour names for exact bytes only, time
// comparisons over all 64 bits, numbers read in any locale, and an ini write
// that leaves the file's time as it was.
#include "Veyrand/AgentUtils.h"

#include "Platform/Files/ShellFileOperation.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Folders.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/PathUtils.h"
#include "Utils/TimeUtils.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Utils/CapturingLog.h"
#include "Veyrand/placement/WindowPlacement.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Packs the channels into a COLORREF, with red in the low byte, green in the next and blue in the
// third, the same layout as the Windows RGB macro.
COLORREF Rgb(int red, int green, int blue)
{
    return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

// GetColorName names only the exact channel values listed here. A channel off by one, such as 128
// against 127 or 126 against 127, falls back to the RGB(r, g, b) text.
TEST(AgentUtils, ColourNamesStandForTheirExactBytes)
{
    struct Case {
        COLORREF colour;
        const char* name;
    };
    const Case cases[] = {
        {Rgb(0, 0, 0), "COL_BLACK"},         {Rgb(127, 0, 0), "COL_DRED"},       {Rgb(255, 0, 0), "COL_RED"},
        {Rgb(127, 63, 0), "COL_ORANGE"},     {Rgb(0, 127, 0), "COL_DGREEN"},     {Rgb(127, 127, 0), "COL_DYELLOW"},
        {Rgb(0, 255, 0), "COL_LGREEN"},      {Rgb(255, 255, 0), "COL_YELLOW"},   {Rgb(63, 63, 63), "COL_DGRAY"},
        {Rgb(0, 0, 127), "COL_DBLUE"},       {Rgb(127, 0, 127), "COL_DMAGENTA"}, {Rgb(0, 127, 127), "COL_DCYAN"},
        {Rgb(127, 127, 127), "COL_LGRAY"},   {Rgb(0, 0, 255), "COL_BLUE"},       {Rgb(255, 0, 255), "COL_MAGENTA"},
        {Rgb(0, 255, 255), "COL_CYAN"},      {Rgb(255, 255, 255), "COL_WHITE"},  {Rgb(128, 0, 0), "RGB(128, 0, 0)"},
        {Rgb(1, 2, 3), "RGB(1, 2, 3)"},      {Rgb(0, 0, 126), "RGB(0, 0, 126)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvVeyrand::GetColorName(c.colour), c.name) << std::hex << c.colour;
}

TEST(AgentUtils, TimesThatDifferOnlyAboveBit31CompareAsDifferent)
{
    // A FILETIME is {low, high}, so these two differ by one in the high 32 bits only.
    const FILETIME earlier{0x12345678, 0x01D00000};
    const FILETIME later{0x12345678, 0x01D00001}; // the same low 32 bits
    EXPECT_LT(QvVeyrand::CompareFileTimes(earlier, later), 0);
    EXPECT_GT(QvVeyrand::CompareFileTimes(later, earlier), 0);
    EXPECT_EQ(QvVeyrand::CompareFileTimes(later, later), 0);
    // The result is the signed 64-bit difference itself, not just its sign: one step in the high
    // word is 0x100000000 ticks.
    EXPECT_EQ(QvVeyrand::CompareFileTimes(later, earlier), 0x100000000LL);

    // 2^32 ticks of 100 ns are about 429.5 seconds, so the two instants stay apart after
    // conversion to SYSTEMTIME's millisecond precision.
    SYSTEMTIME a{}, b{};
    FileTimeToSystemTime(&earlier, &a);
    FileTimeToSystemTime(&later, &b);
    EXPECT_LT(QvVeyrand::CompareSystemTimes(a, b), 0);
    EXPECT_GT(QvVeyrand::CompareFileTimeToSystemTime(later, a), 0);
}

// Seconds since 1970 go to a FILETIME and back through SYSTEMTIME unchanged. 4102444800 is
// 2100-01-01, beyond the signed 32-bit range.
TEST(AgentUtils, SecondsSince1970AndFileTimesConvertBothWays)
{
    for (const LONGLONG seconds : {0LL, 1LL, 1700000000LL, 4102444800LL}) {
        const FILETIME file = QvVeyrand::Time64ToFileTime(seconds);
        SYSTEMTIME system{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &system));
        EXPECT_EQ(QvVeyrand::SystemTimeToTime64(system), seconds);
    }
    // 1970-01-02 03:04:05 UTC: the seconds are dropped.
    EXPECT_EQ(QvVeyrand::FileTimeSecondsOfDay(QvVeyrand::Time64ToFileTime(86400 + 3 * 3600 + 4 * 60 + 5)),
              3 * 3600 + 4 * 60);
}

// JoinUrl adds a slash only where the base does not already end in one. StripTrailingSeparator
// removes one separator of either kind, while StripTrailingChar removes every repeat of its
// character. EncodeNumericCharRefs writes every character, ASCII included, as a decimal reference.
// MoveHalfTowardZero moves a value half a unit toward zero: 2.0 becomes 1.5 and -2.0 becomes -1.5.
TEST(AgentUtils, TextHelpers)
{
    EXPECT_EQ(QvVeyrand::JoinUrl("http://a/b", "c"), "http://a/b/c");
    EXPECT_EQ(QvVeyrand::JoinUrl("http://a/b/", "c"), "http://a/b/c");
    EXPECT_EQ(QvVeyrand::QuoteText("a b"), "\"a b\"");
    EXPECT_EQ(QvVeyrand::StripTrailingSeparator("a\\"), "a");
    EXPECT_EQ(QvVeyrand::StripTrailingSeparator("a//"), "a/");
    EXPECT_EQ(QvVeyrand::StripTrailingChar("a;;;", ';'), "a");
    EXPECT_EQ(QvVeyrand::EncodeNumericCharRefs(L"A\u00e9"), L"&#65;&#233;");
    EXPECT_EQ(QvVeyrand::MoveHalfTowardZero(2.0), 1.5);
    EXPECT_EQ(QvVeyrand::MoveHalfTowardZero(-2.0), -1.5);
    // Four bytes: room for three characters and the terminator.
    char out[4] = {};
    // The delimiter ends the copy: ab is written and 3 is returned.
    EXPECT_EQ(QvVeyrand::CopyUntilDelimiter(out, "ab;cd", sizeof out, ';'), 3u);
    EXPECT_STREQ(out, "ab");
    // With no delimiter inside the buffer, three characters and the terminator are written and 4
    // is returned.
    EXPECT_EQ(QvVeyrand::CopyUntilDelimiter(out, "abcdef", sizeof out, ';'), 4u);
    EXPECT_STREQ(out, "abc");
    // A null source returns 0.
    EXPECT_EQ(QvVeyrand::CopyUntilDelimiter(out, nullptr, sizeof out, ';'), 0u);
    // Only the last extension counts, and its case is ignored. mpg, avi, wmv, mov, dat and mpeg
    // qualify; mp4 does not, and neither does a bare mpg without a dot.
    for (const char* media : {"a.MPG", "b.avi", "c.Wmv", "d.mov", "e.dat", "f.mpeg"})
        EXPECT_TRUE(QvVeyrand::IsMediaFileName(media)) << media;
    for (const char* other : {"a.mp4", "mpg", "a.mpg.txt"})
        EXPECT_FALSE(QvVeyrand::IsMediaFileName(other)) << other;
}

// GetProfileDouble must read 1.25 even where the locale's decimal mark is a comma, and must return
// the default for a missing key. These checks run only when such a locale can be set.
TEST(AgentUtils, IniNumbersReadInAnyLocaleAndAKeptTimeStaysKept)
{
    QvTest::TempDir folder;
    const std::string ini = (folder / "Quorvan.ini").string();
    ASSERT_TRUE(WritePrivateProfileStringA("Veyrand", "Ratio", "1.25", ini.c_str()));
    QvTest::ScopedCommaLocale comma;
    if (comma.IsActive()) {
        EXPECT_EQ(QvVeyrand::GetProfileDouble("Veyrand", "Ratio", 0.5, ini.c_str()), 1.25);
        EXPECT_EQ(QvVeyrand::GetProfileDouble("Veyrand", "Missing", 0.5, ini.c_str()), 0.5);
    }

    // Whole seconds, which a file time (100 ns units) keeps exactly.
    const std::filesystem::file_time_type old = std::chrono::floor<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    // Set 48 hours back, so a kept time cannot be mistaken for the write's own time.
    std::filesystem::last_write_time(ini, old);
    EXPECT_TRUE(QvVeyrand::WriteProfileStringKeepTime("Veyrand", "Url", "http://x/", ini.c_str()));
    char url[32] = {};
    GetPrivateProfileStringA("Veyrand", "Url", "", url, sizeof url, ini.c_str());
    EXPECT_STREQ(url, "http://x/");
    // WriteProfileStringKeepTime changed the content but put the earlier write time back.
    EXPECT_EQ(std::filesystem::last_write_time(ini), old);
}

// The module is the test binary itself. GetModuleFolderOrNull ends in a separator, since the ini
// path is the folder and the file name joined directly.
TEST(AgentUtils, ModuleAndFolderPaths)
{
    EXPECT_EQ(QvVeyrand::GetModuleBaseName(), "Veyrand_unit_tests");
    const std::optional<std::string> folder = QvVeyrand::GetModuleFolderOrNull();
    ASSERT_TRUE(folder);
    EXPECT_EQ(QvVeyrand::GetModulePathWithExtension("ini"), *folder + "Veyrand_unit_tests.ini");
    QvTest::TempDir root;
    // b is created before a, yet ListSubFolders returns full paths with a first, and it leaves out
    // the plain file.
    std::filesystem::create_directories(root / "b");
    std::filesystem::create_directories(root / "a");
    QvTest::WriteFile(root / "file", "12345");
    EXPECT_EQ(QvVeyrand::ListSubFolders(root.path().string()),
              (std::vector<std::string>{(root / "a").string(), (root / "b").string()}));
    EXPECT_EQ(QvVeyrand::GetFileSize64((root / "file").string()), 5u);
    EXPECT_FALSE(QvVeyrand::GetFileSize64((root / "none").string()));
}

namespace fs = std::filesystem;

// An existing folder "dst" holding "kept.txt".
void MakeTargetFolder(const QvTest::TempDir& root)
{
    fs::create_directories(root / "dst");
    QvTest::WriteFile(root / "dst/kept.txt", "k");
}

// A source folder "src" with a file, a sub-folder with a file, a hidden file
// and a link to a folder outside it that holds "secret".
void MakeSourceTree(const QvTest::TempDir& root)
{
    fs::create_directories(root / "src/sub");
    fs::create_directories(root / "outside");
    QvTest::WriteFile(root / "src/a.txt", "a");
    QvTest::WriteFile(root / "src/sub/b.txt", "b");
    QvTest::WriteFile(root / "src/.hidden", "h");
    QvTest::WriteFile(root / "outside/secret", "s");
    // A directory link pointing outside src, so a copy that followed links would also bring secret
    // along.
    fs::create_directory_symlink(root / "outside", root / "src/link");
}

// CopyDirRecursive returns 0 on success. A missing target becomes a copy of src. An existing
// target gets src's contents beside what it already holds, never a nested dst/src. Hidden files
// are copied, the link is recreated as a link, and the first log line names the call with both
// paths quoted.
TEST(AgentUtils, CopyDirRecursiveCopiesTheTreeAndKeepsLinksAsLinks)
{
    struct Case {
        const char* what;
        bool targetExists;
    };
    for (const Case& c : {Case{"a new target takes the folder's place", false},
                          Case{"an existing target receives the contents", true}}) {
        SCOPED_TRACE(c.what);
        QvTest::TempDir root;
        MakeSourceTree(root);
        if (c.targetExists) MakeTargetFolder(root);
        QvTest::CapturingLog log;
        EXPECT_EQ(QvVeyrand::CopyDirRecursive((root / "src").string(), (root / "dst").string()), 0);
        EXPECT_EQ(QvTest::ReadFile(root / "dst/a.txt"), "a");
        EXPECT_EQ(QvTest::ReadFile(root / "dst/sub/b.txt"), "b");
        EXPECT_EQ(QvTest::ReadFile(root / "dst/.hidden"), "h");
        EXPECT_EQ(fs::exists(root / "dst/kept.txt"), c.targetExists);
        EXPECT_FALSE(fs::exists(root / "dst/src")); // never one level too deep
        // The link stays a link to the same place: nothing outside is copied.
        ASSERT_TRUE(fs::is_symlink(root / "dst/link"));
        EXPECT_EQ(fs::read_symlink(root / "dst/link"), root / "outside");
        // The copy leaves the source in place.
        EXPECT_EQ(QvTest::ReadFile(root / "src/a.txt"), "a");
        EXPECT_EQ(log.Texts().front(), "CopyDirRecursive(\"" + (root / "src").string() + "\", \"" +
                                           (root / "dst").string() + "\")");
    }
}

// A missing source is not an error: the call returns 0 and creates no target.
TEST(AgentUtils, CopyDirRecursiveOfAMissingSourceDoesNothingAndAFailureIsLogged)
{
    QvTest::TempDir root;
    EXPECT_EQ(QvVeyrand::CopyDirRecursive((root / "none").string(), (root / "dst").string()), 0);
    EXPECT_FALSE(fs::exists(root / "dst"));

    // Into itself: refused by the shell operation, and logged.
    MakeSourceTree(root);
    QvTest::CapturingLog log;
    // A target inside the source is refused, and the shell's DE_DESTSUBTREE code is returned
    // unchanged.
    EXPECT_EQ(QvVeyrand::CopyDirRecursive((root / "src").string(), (root / "src/sub/deeper").string()),
              DE_DESTSUBTREE);
    // The last log line carries the code after two spaces.
    EXPECT_EQ(log.Texts().back(), "LastError SHFileOperation  " + std::to_string(DE_DESTSUBTREE));
}

// RenameDir moves src to dst when the name is free and returns 0. If dst exists it returns
// ERROR_ALREADY_EXISTS; src then keeps its files and dst keeps kept.txt.
TEST(AgentUtils, RenameDirMovesButNeverReplaces)
{
    struct Case {
        const char* what;
        bool targetExists;
        int result;
    };
    for (const Case& c : {Case{"a free name", false, 0},
                          Case{"an existing target", true, static_cast<int>(ERROR_ALREADY_EXISTS)}}) {
        SCOPED_TRACE(c.what);
        QvTest::TempDir root;
        MakeSourceTree(root);
        if (c.targetExists) MakeTargetFolder(root);
        QvTest::CapturingLog log;
        EXPECT_EQ(QvVeyrand::RenameDir((root / "src").string(), (root / "dst").string()), c.result);
        EXPECT_EQ(fs::exists(root / "src/a.txt"), c.targetExists);
        EXPECT_EQ(fs::exists(root / "dst/a.txt"), !c.targetExists);
        EXPECT_EQ(fs::exists(root / "dst/kept.txt"), c.targetExists);
        EXPECT_EQ(log.Texts().front(),
                  "RenameDir(\"" + (root / "src").string() + "\", \"" + (root / "dst").string() + "\")");
    }
}

// Stopwatch measures elapsed time by the installed clock and logs one Duration line when it is
// destroyed, without trailing zeros, as in 2.5 and 5400. A stopwatch with a null log adds nothing
// to the capturing log.
TEST(AgentUtils, StopwatchMeasuresOnTheClockAndLogsItsDuration)
{
    struct Case {
        std::chrono::milliseconds advance;
        double seconds;
        const char* logged;
    };
    for (const Case& c : {Case{std::chrono::milliseconds(0), 0.0, "Duration \"load\" = 0 seconds"},
                          Case{std::chrono::milliseconds(2500), 2.5, "Duration \"load\" = 2.5 seconds"},
                          Case{std::chrono::minutes(90), 5400.0, "Duration \"load\" = 5400 seconds"}}) {
        QvPlatform::ManualClock clock;
        QvPlatform::ScopedClock scope(clock);
        QvTest::CapturingLog log;
        {
            // Created before the jump: the hour that SetUtcNow adds below (36,000,000,000 ticks)
            // must not be counted.
            QvVeyrand::Stopwatch watch("load", &log);
            // A jump of the wall clock is no time spent.
            clock.SetUtcNow(QvPlatform::ManualClock::kDefaultStart + 36'000'000'000ULL);
            // Only this advance counts: 2500 ms gives 2.5 seconds, and 90 minutes gives 5400.
            clock.Advance(c.advance);
            EXPECT_EQ(watch.ElapsedSeconds(), c.seconds);
            // Nothing is logged while the stopwatch is alive.
            EXPECT_TRUE(log.lines.empty());
        }
        EXPECT_EQ(log.Texts(), std::vector<std::string>{c.logged});
    }
    QvTest::CapturingLog log;
    { QvVeyrand::Stopwatch quiet("quiet", nullptr); }
    // A stopwatch given no log writes nothing to the capturing log either.
    EXPECT_TRUE(log.lines.empty());
}

// LogSeconds writes two lines. The first holds the label padded to a fixed column, the whole days
// and the remaining seconds; the second shows the remainder as hh:mm:ss. 86399 stays at 0 days,
// 86400 becomes 1 day and 0 seconds, and 3 days plus 3661 seconds shows 3661 = 01:01:01.
TEST(AgentUtils, LogSecondsSplitsWholeDaysFromTheRest)
{
    struct Case {
        DWORD seconds;
        const char* days;
        const char* rest;
    };
    const Case cases[] = {
        {0, "Uptime                         = 0 days + 0 seconds", "  (0 seconds = 00:00:00)"},
        {86399, "Uptime                         = 0 days + 86399 seconds", "  (86399 seconds = 23:59:59)"},
        {86400, "Uptime                         = 1 days + 0 seconds", "  (0 seconds = 00:00:00)"},
        {3 * 86400 + 3661, "Uptime                         = 3 days + 3661 seconds", "  (3661 seconds = 01:01:01)"},
    };
    for (const Case& c : cases) {
        QvTest::CapturingLog log;
        QvVeyrand::LogSeconds("Uptime", c.seconds);
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{c.days, c.rest})) << c.seconds;
    }
}

TEST(AgentUtils, UserObjectNamesAreTheDesktopNames)
{
    EXPECT_EQ(QvVeyrand::GetUserObjectName(QvPlatform::Ipc::Desktop::ScreenSaver), "screen-saver");
    EXPECT_EQ(QvVeyrand::GetUserObjectName(QvPlatform::Ipc::Desktop::Default), "default");
}

TEST(AgentUtils, DayNamedTimeTexts)
{
    struct Case {
        WORD dayOfWeek;
        const char* text;
    };
    for (const Case& c : {Case{0, "Su 2023-11-14 22:13:20"}, Case{2, "Tu 2023-11-14 22:13:20"},
                          Case{6, "Sa 2023-11-14 22:13:20"}, Case{7, "?? 2023-11-14 22:13:20"}}) {
        SYSTEMTIME time{2023, 11, c.dayOfWeek, 14, 22, 13, 20, 0};
        EXPECT_EQ(QvVeyrand::FormatSystemTimeWithDay(time), c.text);
    }
}

// Sets the locale's time category for a scope.
class ScopedTimeLocale {
public:
    // The current LC_TIME name is copied into a string first, because the pointer that setlocale
    // returns may be overwritten by the next call.
    explicit ScopedTimeLocale(const char* name) : m_saved(std::setlocale(LC_TIME, nullptr))
    {
        std::setlocale(LC_TIME, name);
    }
    // Puts the saved locale back when the scope ends.
    ~ScopedTimeLocale() { std::setlocale(LC_TIME, m_saved.c_str()); }

private:
    std::string m_saved;
};

// Uses a zone set through TZ and a clock set to the case's time. JST is nine hours east, so
// 22:13:20 UTC becomes 07:13:20 the next day. New York shows 17:13:20 in November standard time
// and 18:13:20 in July daylight time. Dates use the C locale's mm/dd/yy form.
TEST(AgentUtils, LocalTimesFollowTheZone)
{
    // 2023-11-14 22:13:20 UTC; 2023-07-14 22:13:20 UTC, in New York's summer time.
    const LONGLONG november = 1700000000;
    const LONGLONG july = november - 123 * 86400;
    struct Case {
        const char* zone;
        LONGLONG now;
        const char* localNow; // GetLocalFileTimeNow
        int oneOClockUtc;     // LocalSecondsOfDayFromUtc(3600)
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"JST-9", november, "2023-11-15 07:13:20", 10 * 3600, "11/15/23", "07:13:20"},
        {"EST5EDT,M3.2.0,M11.1.0", november, "2023-11-14 17:13:20", 20 * 3600, "11/14/23", "17:13:20"},
        {"EST5EDT,M3.2.0,M11.1.0", july, "2023-07-14 18:13:20", 21 * 3600, "07/14/23", "18:13:20"},
    };
    const ScopedTimeLocale classic("C");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.now));
        const QvTest::ScopedEnv zone("TZ", c.zone);
        QvPlatform::ManualClock clock(QvPlatform::FileTimeFromUnix(c.now));
        QvPlatform::ScopedClock scope(clock);
        char text[32] = {};
        EXPECT_STREQ(QvUtils::FormatFileTime(text, sizeof text, QvVeyrand::GetLocalFileTimeNow()), c.localNow);
        // 01:00 UTC as local seconds of the day: 10:00 in JST, and for New York 20:00 in November
        // and 21:00 in July. The July case shows that the daylight state comes from the clock's
        // current time, not from the instant passed in.
        EXPECT_EQ(QvVeyrand::LocalSecondsOfDayFromUtc(3600), c.oneOClockUtc);
        // A day later gives the same value, because only the time of day counts.
        EXPECT_EQ(QvVeyrand::LocalSecondsOfDayFromUtc(3600 + 86400), c.oneOClockUtc);
        EXPECT_EQ(QvVeyrand::FormatTime64LocalDate(c.now), c.date);
        EXPECT_EQ(QvVeyrand::FormatTime64LocalTime(c.now), c.time);
    }
    // One second before 1601-01-01, the first FILETIME instant, has no date text.
    EXPECT_EQ(QvVeyrand::FormatTime64LocalDate(-11644473601LL), "");
}

// A German-form locale writes the date as dd.mm.yyyy, and 1700000000 seconds falls on 15 November
// in JST.
TEST(AgentUtils, LocalDatesTakeTheLocalesForm)
{
    const QvTest::ScopedEnv zone("TZ", "JST-9");
    QvTest::ScopedCommaLocale german;
    if (!german.IsActive()) GTEST_SKIP() << "no German locale on this system";
    EXPECT_EQ(QvVeyrand::FormatTime64LocalDate(1700000000), "15.11.2023");
}

// Time64ToSystemTime converts seconds since 1970 from 1601-01-01 onward and refuses the values
// below that and the large values listed. Time64SecondsOfDay drops the seconds, so 22:13:20 gives
// 22*3600 + 13*60, and it gives 0 where the conversion fails.
TEST(AgentUtils, Time64InSystemTimeAndTimeOfDay)
{
    struct Case {
        LONGLONG seconds;
        bool converts;
        WORD year, month, day;
        int secondsOfDay; // the seconds dropped
    };
    const Case cases[] = {
        {0, true, 1970, 1, 1, 0},
        {1700000000, true, 2023, 11, 14, 22 * 3600 + 13 * 60},
        {-11644473600LL, true, 1601, 1, 1, 0},
        {-11644473601LL, false, 0, 0, 0, 0},
        {910692730086LL, false, 0, 0, 0, 0},
        {9000000000000000000LL, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::optional<SYSTEMTIME> time = QvVeyrand::Time64ToSystemTime(c.seconds);
        ASSERT_EQ(time.has_value(), c.converts);
        if (time) {
            EXPECT_EQ(std::vector<WORD>({time->wYear, time->wMonth, time->wDay}),
                      std::vector<WORD>({c.year, c.month, c.day}));
        }
        EXPECT_EQ(QvVeyrand::Time64SecondsOfDay(c.seconds), c.secondsOfDay);
    }
}

// Each legacy call logs one line with its old name, so three calls give three lines.
// kFileTimeNever prints as the quoted word Never.
TEST(AgentUtils, LegacyFileTimeTextsLogTheirOldName)
{
    const ULONGLONG value = QvPlatform::FileTimeFromUnix(1700000000);
    QvTest::CapturingLog log;
    EXPECT_EQ(QvVeyrand::FormatFileTimeLegacy(value), "2023-11-14 22:13:20");
    EXPECT_EQ(QvVeyrand::FormatFileTimeOrNeverLegacy(QvUtils::kFileTimeNever), "\"Never\"");
    EXPECT_EQ(QvVeyrand::FormatFileTimeOrNeverLegacy(value), "2023-11-14 22:13:20");
    EXPECT_EQ(log.Texts(), std::vector<std::string>(3, "Depricated function name Locali64Time2a"));
}

// GetProfileStringExpanded expands %VAR% references both in the stored text and in the default.
TEST(AgentUtils, IniTextsExpandAndKeptTimesStayForFlagsToo)
{
    QvTest::TempDir folder;
    const std::string ini = (folder / "Quorvan.ini").string();
    // The test uses a variable of its own, so the expected text does not depend on the machine's
    // environment.
    const QvTest::ScopedEnv home("QV_AGENT_TEST_HOME", "/srv/home");
    ASSERT_TRUE(WritePrivateProfileStringA("Veyrand", "Folder", "%QV_AGENT_TEST_HOME%/media", ini.c_str()));
    EXPECT_EQ(QvVeyrand::GetProfileStringExpanded("Veyrand", "Folder", "", ini.c_str()), "/srv/home/media");
    EXPECT_EQ(QvVeyrand::GetProfileStringExpanded("Veyrand", "Missing", "%QV_AGENT_TEST_HOME%", ini.c_str()),
              "/srv/home");

    const std::filesystem::file_time_type old = std::chrono::floor<std::chrono::seconds>(
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    // Each pass sets the old time again before writing, so both values show that the time was
    // kept. true is written as 1 and false as 0.
    for (const bool flag : {true, false}) {
        std::filesystem::last_write_time(ini, old);
        QvVeyrand::WriteProfileBoolKeepTime("Veyrand", "Flag", flag, ini.c_str());
        char text[8] = {};
        GetPrivateProfileStringA("Veyrand", "Flag", "", text, sizeof text, ini.c_str());
        EXPECT_STREQ(text, flag ? "1" : "0");
        EXPECT_EQ(std::filesystem::last_write_time(ini), old);
    }
}

// GetModuleIniPath replaces the extension with .ini, or adds .ini where there is no extension.
// ReplaceFileName keeps the folder, accepts a name with its own sub-folder, and fails for a name
// of 2100 characters.
TEST(AgentUtils, PathsBesideOthers)
{
    EXPECT_EQ(QvVeyrand::GetModuleIniPath("/opt/qv/bin/Veyrand"), "/opt/qv/bin/Veyrand.ini");
    EXPECT_EQ(QvVeyrand::GetModuleIniPath("/opt/qv/bin/Lumivue.scr"), "/opt/qv/bin/Lumivue.ini");
    EXPECT_EQ(QvVeyrand::ReplaceFileName("/srv/channel/index.xml", "logo.png"), "/srv/channel/logo.png");
    EXPECT_EQ(QvVeyrand::ReplaceFileName("/srv/channel/index.xml", "img/logo.png"), "/srv/channel/img/logo.png");
    EXPECT_FALSE(QvVeyrand::ReplaceFileName("/srv/channel/index.xml", std::string(2100, 'a')));
}

// CreateUniqueTempFolder makes a new folder on each call under a parent of the given name. The
// folder's name starts with the prefix, and its permissions are for the owner only.
TEST(AgentUtils, UniqueTempFoldersAreNewAndPrivate)
{
    const std::optional<std::string> first = QvVeyrand::CreateUniqueTempFolder("AgentUtilsTest", "qv");
    const std::optional<std::string> second = QvVeyrand::CreateUniqueTempFolder("AgentUtilsTest", "qv");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const std::string& folder : {*first, *second}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_EQ(std::filesystem::path(folder).parent_path().filename(), "AgentUtilsTest");
        // rfind at position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("qv", 0), 0u);
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        std::filesystem::remove(folder);
    }

    // A file where the sub-folder belongs: no folder, and the failure logged.
    QvTest::TempDir root;
    // A plain file sits where the parent folder must be, so creation fails and a line is logged.
    QvTest::WriteFile(root / "taken", "x");
    QvTest::CapturingLog log;
    EXPECT_FALSE(QvVeyrand::CreateUniqueTempFolder((root / "taken").string(), "qv"));
    EXPECT_FALSE(log.lines.empty());
}

// Values read back as written. A string's size counts its terminator (7 for abcdef). A DWORD reads
// raw as its four little-endian bytes, and ReadRegistryDwordA gives nothing for a string value.
// The wide reader returns strings only. A missing key is silent in the narrow reader but is logged
// with ERROR_FILE_NOT_FOUND by the wide one.
TEST(AgentUtils, RegistryValuesReadAsWritten)
{
    const char* key = "Software\\QvAgentUtilsTest\\Values";
    ASSERT_TRUE(QvVeyrand::WriteRegistryStringA(HKEY_CURRENT_USER, key, "Text", "abcdef"));
    ASSERT_TRUE(QvVeyrand::WriteRegistryDwordA(HKEY_CURRENT_USER, key, "Number", 0x12345678));
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::optional<DWORD> size;
        std::optional<DWORD> number;
    };
    const Case cases[] = {
        {"Text", std::string("abcdef"), 7, std::nullopt},
        {"Number", std::string("\x78\x56\x34\x12", 4), 4, 0x12345678},
        {"Missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QvVeyrand::ReadRegistryValueA(HKEY_CURRENT_USER, key, c.name), c.value);
        EXPECT_EQ(QvVeyrand::ReadRegistryValueSizeA(HKEY_CURRENT_USER, key, c.name), c.size);
        EXPECT_EQ(QvVeyrand::ReadRegistryDwordA(HKEY_CURRENT_USER, key, c.name), c.number);
    }
    EXPECT_EQ(QvVeyrand::ReadRegistryValueW(HKEY_CURRENT_USER, L"Software\\QvAgentUtilsTest\\Values", L"Text"),
              L"abcdef");
    EXPECT_FALSE(QvVeyrand::ReadRegistryValueW(HKEY_CURRENT_USER, L"Software\\QvAgentUtilsTest\\Values", L"Number"));

    QvTest::CapturingLog log;
    EXPECT_FALSE(QvVeyrand::ReadRegistryValueA(HKEY_CURRENT_USER, "Software\\QvAgentUtilsTest\\None", "Text"));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(QvVeyrand::ReadRegistryValueW(HKEY_CURRENT_USER, L"Software\\QvAgentUtilsTest\\None", L"Text"));
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"LastError RegOpenKeyEx(Software\\QvAgentUtilsTest\\None, Text)  " +
                                                    std::to_string(ERROR_FILE_NOT_FOUND)});
}

// CopyScreenSaverValuesToDefaultUser returns true only when it writes something to the log-on
// screen's key. It returns false when there are no values to read, leaving .DEFAULT as it was, and
// false again when the copied values are already there.
TEST(AgentUtils, ScreenSaverValuesCopyToTheLogOnScreenOnlyWhenRead)
{
    const char* desktop = "Control Panel\\Desktop";
    const char* defaultDesktop = ".DEFAULT\\Control Panel\\Desktop";
    // Deleted first, so values left by an earlier run cannot change the outcome.
    RegDeleteKeyA(HKEY_CURRENT_USER, desktop);
    RegDeleteKeyA(HKEY_USERS, defaultDesktop);

    // Nothing to read: the log-on screen keeps what it has.
    ASSERT_TRUE(QvVeyrand::WriteRegistryStringA(HKEY_USERS, defaultDesktop, "SCRNSAVE.EXE", "/usr/bin/other.scr"));
    EXPECT_FALSE(QvVeyrand::CopyScreenSaverValuesToDefaultUser());
    EXPECT_EQ(QvVeyrand::ReadRegistryValueA(HKEY_USERS, defaultDesktop, "SCRNSAVE.EXE"), "/usr/bin/other.scr");

    ASSERT_TRUE(QvVeyrand::WriteRegistryStringA(HKEY_CURRENT_USER, desktop, "SCRNSAVE.EXE", "/opt/qv/Quorvanta.scr"));
    ASSERT_TRUE(QvVeyrand::WriteRegistryStringA(HKEY_CURRENT_USER, desktop, "ScreenSaveActive", "1"));
    ASSERT_TRUE(QvVeyrand::WriteRegistryStringA(HKEY_CURRENT_USER, desktop, "ScreenSaverIsSecure", "1"));
    ASSERT_TRUE(QvVeyrand::WriteRegistryStringA(HKEY_CURRENT_USER, desktop, "ScreenSaveTimeOut", "600"));
    EXPECT_TRUE(QvVeyrand::CopyScreenSaverValuesToDefaultUser());
    struct Case {
        const char* name;
        const char* value;
    };
    for (const Case& c : {Case{"SCRNSAVE.EXE", "/opt/qv/Quorvanta.scr"}, Case{"ScreenSaveActive", "1"},
                          Case{"ScreenSaverIsSecure", "1"}, Case{"ScreenSaveTimeOut", "600"}})
        EXPECT_EQ(QvVeyrand::ReadRegistryValueA(HKEY_USERS, defaultDesktop, c.name), c.value) << c.name;
    EXPECT_FALSE(QvVeyrand::CopyScreenSaverValuesToDefaultUser()); // the same values: nothing to write

    RegDeleteKeyA(HKEY_CURRENT_USER, desktop);
    RegDeleteKeyA(HKEY_USERS, defaultDesktop);
}

// Both the full path and the short path become the screen-saver file in the Windows folder.
TEST(AgentUtils, ScreenSaverPathInTheWindowsFolder)
{
    QvUtils::ScreenSaverRegistryValues values;
    ASSERT_TRUE(QvVeyrand::SetScreenSaverPathInWindowsFolder(values));
    const std::string expected = (std::filesystem::path(QvPlatform::WindowsFolder()) / "Quorvanta.scr").string();
    EXPECT_STREQ(values.screenSaverPath, expected.c_str());
    EXPECT_STREQ(values.shortPath, expected.c_str());
}

// DuplicateWide copies text as it is and gives empty text for null. The decoding variant resolves
// named and numeric entities such as &amp;, &lt; and &#233;.
TEST(AgentUtils, WideCopiesAndEntities)
{
    struct Case {
        const wchar_t* text;
        std::wstring copy;
        std::wstring decoded;
    };
    for (const Case& c : {Case{nullptr, L"", L""}, Case{L"plain", L"plain", L"plain"},
                          Case{L"a &amp; b &#233;&lt;", L"a &amp; b &#233;&lt;", L"a & b \u00e9<"}}) {
        EXPECT_EQ(QvVeyrand::DuplicateWide(c.text), c.copy);
        EXPECT_EQ(QvVeyrand::DuplicateWideDecodingEntities(c.text), c.decoded);
    }
    // The narrow text is read as UTF-8, so the bytes c3 a9 become é, and the entities are then
    // decoded.
    EXPECT_EQ(QvVeyrand::AnsiToWideWithEntities("caf\xc3\xa9 &amp; &#65;"), L"caf\u00e9 & A");
    EXPECT_EQ(QvVeyrand::AnsiToWideWithEntities(nullptr), L"");

    EXPECT_EQ(QvVeyrand::AnsiCharToWide('A'), L'A');
    QvTest::CapturingLog log;
    EXPECT_FALSE(QvVeyrand::AnsiCharToWide('\xc3')); // the first byte of a sequence alone
    // The failure is logged with ERROR_NO_UNICODE_TRANSLATION.
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{"LastError MultiByteToWideChar  " + std::to_string(ERROR_NO_UNICODE_TRANSLATION)});
}

// A window of the window layer that only keeps its state, at rect (screen
// coordinates), destroyed again with the scope.
class HeadlessWindow {
public:
    // Registers the recording window class, switches the window layer to headless windows and
    // creates a popup at rect, then passes an empty factory to SetWindowFactory.
    explicit HeadlessWindow(RECT rect)
    {
        QvTest::MessageRecorder::Register();
        QvPlatform::UseHeadlessWindows();
        m_window = QvTest::CreateRecordingWindow(rect, WS_POPUP);
        QvPlatform::SetWindowFactory({});
    }
    // Copying is deleted, so only one owner destroys each window.
    ~HeadlessWindow() { DestroyWindow(m_window); }
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;
    HWND Get() const { return m_window; }

private:
    HWND m_window = nullptr;
};

// The rect stays all zero if GetWindowRect fails.
RECT RectOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// CenterWindowInRect keeps the size and adds half the spare room to the area's top-left, dropping
// any half pixel. 320 by 240 in 1280 by 1024 gives (480, 392). 101 by 51 in an area starting at x
// 1920 gives 1920 + 589 = 2509 and 486. A window larger than the area gets negative offsets, -160
// and -88.
TEST(AgentUtils, CenteringMovesAWindowWithoutSizingIt)
{
    struct Case {
        RECT window;
        RECT area;
        RECT centred;
    };
    const Case cases[] = {
        {{10, 20, 330, 260}, {0, 0, 1280, 1024}, {480, 392, 800, 632}},
        {{0, 0, 101, 51}, {1920, 0, 3200, 1024}, {2509, 486, 2610, 537}}, // a primary monitor right of another
        {{0, 0, 1600, 1200}, {0, 0, 1280, 1024}, {-160, -88, 1440, 1112}}, // larger than the area
    };
    for (const Case& c : cases) {
        HeadlessWindow window(c.window);
        ASSERT_TRUE(window.Get());
        EXPECT_TRUE(QvVeyrand::CenterWindowInRect(window.Get(), c.area));
        const RECT moved = RectOf(window.Get());
        EXPECT_EQ(moved.left, c.centred.left);
        EXPECT_EQ(moved.top, c.centred.top);
        EXPECT_EQ(moved.right, c.centred.right);
        EXPECT_EQ(moved.bottom, c.centred.bottom);
    }
    HWND gone = nullptr;
    {
        HeadlessWindow window({0, 0, 10, 10});
        gone = window.Get();
    }
    // A destroyed window's handle makes both centring calls fail.
    EXPECT_FALSE(QvVeyrand::CenterWindowInRect(gone, {0, 0, 100, 100}));
    EXPECT_FALSE(QvVeyrand::CenterWindowOnScreen(gone));
}

// The cases show that the client origin is the window's top-left, (100, 50): client (10, 20, 30,
// 60) maps to screen (110, 70, 130, 110), and negative client coordinates map above and to the
// left of it. ScreenRectToClient undoes the step, and ClientToScreenXYWH moves the origin while
// keeping the width and height.
TEST(AgentUtils, ClientRectanglesConvertToTheScreenAndBack)
{
    HeadlessWindow window({100, 50, 500, 350});
    ASSERT_TRUE(window.Get());
    struct Case {
        RECT client;
        RECT screen;
    };
    for (const Case& c : {Case{{0, 0, 400, 300}, {100, 50, 500, 350}}, Case{{10, 20, 30, 60}, {110, 70, 130, 110}},
                          Case{{-5, -5, 0, 0}, {95, 45, 100, 50}}}) {
        RECT rect = c.client;
        ASSERT_TRUE(QvVeyrand::ClientRectToScreen(window.Get(), rect));
        EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<LONG>({c.screen.left, c.screen.top, c.screen.right, c.screen.bottom}));
        ASSERT_TRUE(QvVeyrand::ScreenRectToClient(window.Get(), rect));
        EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
                  std::vector<LONG>({c.client.left, c.client.top, c.client.right, c.client.bottom}));

        int x = c.client.left, y = c.client.top;
        int width = c.client.right - c.client.left, height = c.client.bottom - c.client.top;
        ASSERT_TRUE(QvVeyrand::ClientToScreenXYWH(window.Get(), x, y, width, height));
        EXPECT_EQ(std::vector<int>({x, y, width, height}),
                  std::vector<int>({c.screen.left, c.screen.top, c.screen.right - c.screen.left,
                                    c.screen.bottom - c.screen.top}));
    }

    HWND gone = window.Get();
    // The window is destroyed early, and the conversions then fail and leave their arguments
    // unchanged.
    DestroyWindow(gone);
    RECT rect{1, 2, 3, 4};
    EXPECT_FALSE(QvVeyrand::ClientRectToScreen(gone, rect));
    EXPECT_FALSE(QvVeyrand::ScreenRectToClient(gone, rect));
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}), std::vector<LONG>({1, 2, 3, 4}));
    int x = 1, y = 2, width = 3, height = 4;
    EXPECT_FALSE(QvVeyrand::ClientToScreenXYWH(gone, x, y, width, height));
    EXPECT_EQ(std::vector<int>({x, y, width, height}), std::vector<int>({1, 2, 3, 4}));
}

} // namespace
