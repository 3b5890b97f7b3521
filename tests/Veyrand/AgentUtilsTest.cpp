// The agent's own helpers: colour names for exact bytes only, time
// comparisons over all 64 bits, numbers read in any locale, and an ini write
// that leaves the file's time as it was.
#include "Veyrand/AgentUtils.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Time/Time.h"
#include "Utils/PathUtils.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

COLORREF Rgb(int red, int green, int blue)
{
    return static_cast<COLORREF>(red | (green << 8) | (blue << 16));
}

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
    const FILETIME earlier{0x12345678, 0x01D00000};
    const FILETIME later{0x12345678, 0x01D00001}; // the same low 32 bits
    EXPECT_LT(QvVeyrand::CompareFileTimes(earlier, later), 0);
    EXPECT_GT(QvVeyrand::CompareFileTimes(later, earlier), 0);
    EXPECT_EQ(QvVeyrand::CompareFileTimes(later, later), 0);
    EXPECT_EQ(QvVeyrand::CompareFileTimes(later, earlier), 0x100000000LL);

    SYSTEMTIME a{}, b{};
    FileTimeToSystemTime(&earlier, &a);
    FileTimeToSystemTime(&later, &b);
    EXPECT_LT(QvVeyrand::CompareSystemTimes(a, b), 0);
    EXPECT_GT(QvVeyrand::CompareFileTimeToSystemTime(later, a), 0);
}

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
    char out[4] = {};
    EXPECT_EQ(QvVeyrand::CopyUntilDelimiter(out, "ab;cd", sizeof out, ';'), 3u);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(QvVeyrand::CopyUntilDelimiter(out, "abcdef", sizeof out, ';'), 4u);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(QvVeyrand::CopyUntilDelimiter(out, nullptr, sizeof out, ';'), 0u);
    for (const char* media : {"a.MPG", "b.avi", "c.Wmv", "d.mov", "e.dat", "f.mpeg"})
        EXPECT_TRUE(QvVeyrand::IsMediaFileName(media)) << media;
    for (const char* other : {"a.mp4", "mpg", "a.mpg.txt"})
        EXPECT_FALSE(QvVeyrand::IsMediaFileName(other)) << other;
}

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
    std::filesystem::last_write_time(ini, old);
    EXPECT_TRUE(QvVeyrand::WriteProfileStringKeepTime("Veyrand", "Url", "http://x/", ini.c_str()));
    char url[32] = {};
    GetPrivateProfileStringA("Veyrand", "Url", "", url, sizeof url, ini.c_str());
    EXPECT_STREQ(url, "http://x/");
    EXPECT_EQ(std::filesystem::last_write_time(ini), old);
}

TEST(AgentUtils, ModuleAndFolderPaths)
{
    EXPECT_EQ(QvVeyrand::GetModuleBaseName(), "Veyrand_unit_tests");
    const std::optional<std::string> folder = QvVeyrand::GetModuleFolderOrNull();
    ASSERT_TRUE(folder);
    EXPECT_EQ(QvVeyrand::GetModulePathWithExtension("ini"), *folder + "Veyrand_unit_tests.ini");
    QvTest::TempDir root;
    std::filesystem::create_directories(root / "b");
    std::filesystem::create_directories(root / "a");
    QvTest::WriteFile(root / "file", "12345");
    EXPECT_EQ(QvVeyrand::ListSubFolders(root.path().string()),
              (std::vector<std::string>{(root / "a").string(), (root / "b").string()}));
    EXPECT_EQ(QvVeyrand::GetFileSize64((root / "file").string()), 5u);
    EXPECT_FALSE(QvVeyrand::GetFileSize64((root / "none").string()));
}

} // namespace
