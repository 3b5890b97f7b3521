/*
 * Checks the logging side of the settings: the table of log category names, the mask read from
 * [Logging], the rectangles read from [AlertLevels], and the predefined channels read from
 * sections named after a channel number. Each test writes its own Quorvan.ini into a fresh
 * temporary directory and also reads the full config/classic.ini data file. The readers are
 * checked for which names and values they accept or pass over, and a missing file gives an empty
 * result rather than an error.
 */
#include "Utils/IniSettings.h"

#include "Utils/Log.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace QvUtils;

namespace {

class IniLogging : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    std::wstring path = (dir / "Quorvan.ini").wstring();
    std::wstring classic = QvTest::DataPath("config/classic.ini").wstring();

    void Write(std::string_view text) { QvTest::WriteFile(dir / "Quorvan.ini", text); }
};

// Checks that the table has 18 entries, starts with LOGFLAG_KEEP and ends with
// LOGFLAG_WALLPAPER_LOCK_SCREEN, and that no two entries share a bit or a name.
TEST_F(IniLogging, CategoryTableHoldsEighteenDistinctBits)
{
    const std::span<const LogCategoryName> names = LogCategoryNames();
    ASSERT_EQ(names.size(), 18u);
    EXPECT_STREQ(names.front().Name, "LOGFLAG_KEEP");
    EXPECT_EQ(names.front().Bit, LOGFLAG_KEEP);
    EXPECT_STREQ(names.back().Name, "LOGFLAG_WALLPAPER_LOCK_SCREEN");
    std::set<DWORD> bits;
    std::set<std::string> texts;
    for (const LogCategoryName& n : names) {
        bits.insert(n.Bit);
        texts.insert(n.Name);
        // Clearing the lowest set bit leaves zero only when at most one bit is set. For example,
        // 0x400000 & 0x3FFFFF is 0.
        EXPECT_EQ(n.Bit & (n.Bit - 1), 0u) << n.Name; // one bit each
    }
    EXPECT_EQ(bits.size(), 18u);
    EXPECT_EQ(texts.size(), 18u);
}

// Key names match regardless of case, and any non-zero value sets the bit, including 2 and -1.
// Names outside the table, and LOGFLAG_ALWAYS, add nothing. The first case pins the timing bit as
// a literal.
TEST_F(IniLogging, LogMask)
{
    struct Case {
        const char* lines;
        DWORD mask;
    };
    const Case cases[] = {
        {"LOGFLAG_TIMING=2\nLOGFLAG_MCI=0", 0x400000},
        {"logflag_keep=1\nLOGFLAG_REPLICATOR=-1", LOGFLAG_KEEP | LOGFLAG_REPLICATOR},
        {"LOGFLAG_WALLPAPER_LOCK_SCREEN=1\nLOGFLAG_UNKNOWN=1\nLOGFLAG_ALWAYS=1", LOGFLAG_WALLPAPER_LOCK_SCREEN},
        {"", 0},
    };
    for (const Case& c : cases) {
        Write(std::string("[Logging]\n") + c.lines + "\n");
        EXPECT_EQ(ReadLogFlagsFromIni(path.c_str()), c.mask) << c.lines;
    }
    // A missing file gives an empty mask, not an error.
    EXPECT_EQ(ReadLogFlagsFromIni((dir / "missing.ini").wstring().c_str()), 0u);
    EXPECT_EQ(ReadLogFlagsFromIni(classic.c_str()), LOGFLAG_TIMING | LOGFLAG_KEEP);
}

// The level name is the text after ALERTLEVEL_, stored in lower case. The value must hold exactly
// four integers, with runs of blanks allowed and brackets allowed at the ends, doubled ones
// included. A non-number reads as 0, so "x" gives Bottom 0. Five numbers, or none, make the level
// invalid.
TEST_F(IniLogging, AlertLevels)
{
    AlertLevelMap levels;
    EXPECT_TRUE(ReadAlertLevelsFromIni(classic.c_str(), levels));
    ASSERT_EQ(levels.size(), 2u); // "default" and "3"; [10 20 30], ALERTLEVEL_0 and ALERTLEVEL_11 give nothing
    const QvCommon::AlertLevel& whole = *levels.at(L"default");
    EXPECT_EQ(std::tie(whole.Left, whole.Top, whole.Right, whole.Bottom), std::make_tuple(0, 0, 100, 100));
    const QvCommon::AlertLevel& three = *levels.at(L"3");
    EXPECT_EQ(std::tie(three.Left, three.Top, three.Right, three.Bottom), std::make_tuple(10, 20, 90, 80));

    struct Case {
        const char* value;
        bool valid;
        int left, bottom;
    };
    const Case cases[] = {
        {"[[5 6 7 8]]", true, 5, 8},  {"5   6 7 8", true, 5, 8},
        {"[-5 0 50 x]", true, -5, 0}, {"[1 2 3 4 5]", false, 0, 0},
        {"[]", false, 0, 0},          {"[1 2] [3 4]", true, 1, 4} // brackets go only at the ends,
    };
    for (const Case& c : cases) {
        Write(std::string("[AlertLevels]\nALERTLEVEL_10=") + c.value + "\n");
        AlertLevelMap map;
        ReadAlertLevelsFromIni(path.c_str(), map);
        ASSERT_EQ(map.count(L"10"), c.valid ? 1u : 0u) << c.value;
        if (c.valid) {
            EXPECT_EQ(map.at(L"10")->Left, c.left) << c.value;
            EXPECT_EQ(map.at(L"10")->Bottom, c.bottom) << c.value;
        }
    }

    // Reading into a map replaces levels of the same name and keeps the others.
    AlertLevelMap map;
    map[L"default"] = MakeAlertLevel();
    map[L"custom"] = MakeAlertLevel();
    Write("[AlertLevels]\nALERTLEVEL_Default=[1 2 3 4]\n");
    ReadAlertLevelsFromIni(path.c_str(), map);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(L"default")->Right, 3);
}

// Only sections named Ch_ followed by a non-negative index are used, and an entry needs a Path. A
// later section with the same index wins. A non-numeric index such as Ch_x reads as 0.
TEST_F(IniLogging, PredefinedChannels)
{
    const PredefinedChannelMap channels = ReadPredefinedChannels(classic.c_str());
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels.at(1)->Display, L"News (late)"); // Ch_01 comes after Ch_1
    EXPECT_EQ(channels.at(1)->Path, L"http://server.example/qv/news2.chn");
    EXPECT_EQ(channels.at(0)->Path, L"zero.chn"); // Ch_x
    EXPECT_EQ(channels.count(7), 0u);             // no Path
    EXPECT_EQ(channels.count(2), 0u);             // MyCh_2
    EXPECT_EQ(channels.count(-3), 0u);            // negative

    // "ch_4" is passed over because of its lower case, while "Ch_5 extra" still counts as index 5.
    Write("[ch_4]\nDisplay=lower case\nPath=p\n[Ch_5 extra]\nDisplay=Five\nPath=five.chn\n");
    const PredefinedChannelMap more = ReadPredefinedChannels(path.c_str());
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more.at(5)->Display, L"Five");
    EXPECT_TRUE(ReadPredefinedChannels((dir / "missing.ini").wstring().c_str()).empty());
}

} // namespace
