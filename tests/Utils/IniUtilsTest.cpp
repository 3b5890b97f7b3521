/*
 * Checks the profile helpers that read booleans and 64-bit numbers from an INI file and write
 * flags and numbers to it, in narrow and wide forms, on a file in a fresh temporary folder for
 * each test.
 */
#include "Utils/IniUtils.h"

#include "Platform/Profile/PrivateProfile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QvUtils;

namespace {

class IniUtils : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    std::string path = (dir / "Quorvan.ini").string();
    // Widened one char per wide character, so it names the same file as long as the folder path is
    // ASCII.
    std::wstring wpath = std::wstring(path.begin(), path.end());
};

TEST_F(IniUtils, ReadsBooleansAndLargeNumbers)
{
    QvTest::WriteFile(path, "[S]\r\ntwo=2\r\nzero=0\r\nword=abc\r\nempty=\r\nbig=8589934592\r\nneg=-12 units\r\n"
                            "huge=99999999999999999999\r\n");
    struct BoolCase {
        const char* key;
        bool def;
        bool expected;
    };
    for (const BoolCase c :
         {BoolCase{"two", false, true}, BoolCase{"zero", true, false}, BoolCase{"word", true, false},
          BoolCase{"empty", true, true}, BoolCase{"missing", true, true}, BoolCase{"missing", false, false}}) {
        // A nonzero number reads as true, and 0 or text reads as false whatever the default; only
        // an empty or missing value gives the default. The wide call asks for section "s", so
        // section names match regardless of case.
        EXPECT_EQ(GetProfileBoolA("S", c.key, c.def, path.c_str()), c.expected) << c.key;
        const std::wstring wkey(c.key, c.key + std::strlen(c.key));
        EXPECT_EQ(GetProfileBoolW(L"s", wkey.c_str(), c.def, wpath.c_str()), c.expected) << c.key;
    }

    struct IntCase {
        const char* key;
        INT64 expected;
    };
    // The leading number is taken ("-12 units" gives -12), text gives 0, an empty or missing value
    // gives the default 77, and a value beyond the range clamps to INT64_MAX.
    for (const IntCase c : {IntCase{"big", 8589934592LL}, IntCase{"neg", -12}, IntCase{"word", 0}, IntCase{"empty", 77},
                            IntCase{"missing", 77}, IntCase{"huge", INT64_MAX}})
        EXPECT_EQ(GetProfileInt64A("S", c.key, 77, path.c_str()), c.expected) << c.key;
}

TEST_F(IniUtils, WritesFlagsAndNumbersInDecimal)
{
    WriteProfileBoolA("Player", "ShowToolbar", true, path.c_str());
    WriteProfileBoolW(L"Player", L"SoundOff", false, wpath.c_str());
    EXPECT_TRUE(WriteProfileIntA("Player", "X", -20, path.c_str()));
    WriteProfileIntW(L"Player", L"Y", 1080, wpath.c_str());
    EXPECT_TRUE(WriteProfileInt64A("Popup", "TimeStamp", 133497504000000000LL, path.c_str()));
    EXPECT_EQ(QvTest::ReadFile(path), "[Player]\r\nShowToolbar=1\r\nSoundOff=0\r\nX=-20\r\nY=1080\r\n"
                                      "[Popup]\r\nTimeStamp=133497504000000000\r\n");
    EXPECT_EQ(GetProfileInt64A("Popup", "TimeStamp", 0, path.c_str()), 133497504000000000LL);

    // No file can be created in a folder that does not exist, and both integer writers report that
    // with false.
    const std::string nowhere = (dir / "missing/Quorvan.ini").string();
    EXPECT_FALSE(WriteProfileIntA("S", "k", 1, nowhere.c_str()));
    EXPECT_FALSE(WriteProfileInt64A("S", "k", 1, nowhere.c_str()));
}

} // namespace
