/*
 * Checks the [General] section reader and writer and their parsing helpers, both on small ini
 * files written into a fresh temporary directory and on the full config/classic.ini data file. The
 * fixture's Read helper wraps the given lines in a [General] header, rewrites the file, and reads
 * it into a default-constructed GeneralSettings. A field absent from the lines therefore shows
 * either the reader's default or the default-constructed value. Other tests call the helpers for
 * schedules, restart times and property page names directly. The writer tests compare the exact
 * bytes written, with CRLF line endings and keys in the writer's order. Several tests separate the
 * fields the reader resets when their key is absent from those it leaves holding their earlier
 * value.
 */
#include "Utils/IniSettings.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Utils/TextUtils.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace QvUtils;

namespace {

class IniGeneral : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    // The wide path the ini functions take. Write and Bytes go to the same file through the
    // filesystem path.
    std::wstring path = (dir / "Quorvan.ini").wstring();

    void Write(std::string_view text) { QvTest::WriteFile(dir / "Quorvan.ini", text); }
    std::string Bytes() const { return QvTest::ReadFile(dir / "Quorvan.ini"); }
    // Each call replaces the whole file and reads into new settings, so results from earlier calls
    // in a loop never carry over.
    GeneralSettings Read(std::string_view generalLines)
    {
        Write("[General]\n" + std::string(generalLines) + "\n");
        GeneralSettings settings;
        ReadGeneralSection(path.c_str(), settings);
        return settings;
    }
};

// A missing file still gives true. Some fields take fixed defaults (for example EnableWinHttp
// true, VideoImplementation 2). Some keep what was there before (AspectRatioHeight, Path,
// RestartTimes). UniquePlayerId is overwritten with the empty text.
TEST_F(IniGeneral, MissingFileSetsTheAbsentValuesAndKeepsTheOthers)
{
    GeneralSettings s;
    s.Path = L"from registry";
    s.UniquePlayerId = L"from registry";
    s.AspectRatioHeight = 9;
    s.RestartTimes = {{1, 2}};
    EXPECT_TRUE(ReadGeneralSection((dir / "missing.ini").wstring().c_str(), s));

    EXPECT_EQ(s.EnableWinHttp, Nullable<bool>(true));
    EXPECT_EQ(s.VideoImplementation, Nullable<int>(2));
    EXPECT_EQ(s.GetReplicationCachingPeriod(), Nullable<int>(30));
    EXPECT_EQ(s.GetProgressBarHeight(), 20);
    EXPECT_EQ(s.AdPropTabs, Nullable<WORD>(0xFFFF));
    EXPECT_EQ(s.TriggerSelfHealing, Nullable<bool>(false));
    EXPECT_EQ(s.UseEdgeChromium, Nullable<bool>(false));
    EXPECT_EQ(s.BrowserIsInteractive, Nullable<bool>(false));
    EXPECT_EQ(s.AspectRatioWidth, 0);
    EXPECT_EQ(s.AspectRatioHeight, 9); // held
    // With no Schedule key, every slot of the array is set to -1.
    for (const SHORT slot : s.Schedule)
        EXPECT_EQ(slot, -1);
    EXPECT_EQ(s.UniquePlayerId, L""); // the empty text replaces the registry's
    EXPECT_EQ(s.Path, L"from registry");
    EXPECT_EQ(s.RestartTimes, (std::vector<RestartTime>{{1, 2}}));

    // Compared against a default-constructed record, to show the reader leaves these fields as
    // they were when their keys are absent.
    const GeneralSettings initial;
    EXPECT_EQ(s.locale, initial.locale);
    EXPECT_EQ(s.Priority, initial.Priority);
    EXPECT_EQ(s.InhibitScreensaver, initial.InhibitScreensaver);
    EXPECT_EQ(s.UserAgentString, initial.UserAgentString);
    EXPECT_EQ(s.PlayerKind, initial.PlayerKind);
    EXPECT_EQ(s.EncryptUserXml, initial.EncryptUserXml);
    EXPECT_EQ(s.DurationUserXml, initial.DurationUserXml);
    EXPECT_EQ(s.SchedulingPriority, initial.SchedulingPriority);
    EXPECT_TRUE(s.Channel.empty() && s.ServerUrl.empty() && s.InstallationId.empty());
}

TEST_F(IniGeneral, ReadsEveryKeyOfAFullConfiguration)
{
    GeneralSettings s;
    ReadGeneralSection(QvTest::DataPath("config/classic.ini").wstring().c_str(), s);
    EXPECT_EQ(s.locale, "German");
    EXPECT_FALSE(s.WebServerScriptExpansion);
    EXPECT_TRUE(s.PassiveFtp); // 2: non-zero rule
    EXPECT_EQ(s.EnableWinHttp, Nullable<bool>(false));
    EXPECT_TRUE(s.EnableWinHttpSwitching);
    EXPECT_EQ(s.Priority, 7);
    EXPECT_EQ(s.InhibitScreensaver, 12u);
    EXPECT_EQ(s.AdRun, 3);
    EXPECT_TRUE(s.UseCentralConfigLocation);
    EXPECT_TRUE(s.FallBackOnOriginalFileNames);
    EXPECT_EQ(s.TriggerSelfHealing, Nullable<bool>(true));
    EXPECT_EQ(s.BitfieldParametersToAddToChannel, 65u);
    EXPECT_EQ(s.VideoImplementation, Nullable<int>(1));
    EXPECT_EQ(s.GlobalObjectTimeToLive, 15);
    EXPECT_FALSE(s.EncryptUserXml); // 2: exactly-1 rule
    EXPECT_EQ(s.DurationUserXml, 48);
    EXPECT_EQ(s.Schedule[0], 1);
    EXPECT_EQ(s.Schedule[2], 3);
    EXPECT_EQ(s.Schedule[3], -1);
    EXPECT_EQ(s.InstallationId, L"TVP-12");
    EXPECT_EQ(s.PlayerKind, PLAYER_KIND_TVP);
    EXPECT_EQ(s.UniquePlayerId, L"PLAYER-7");
    EXPECT_EQ(s.AdPropTabs, Nullable<WORD>(0x82));
    EXPECT_EQ(s.Path, L"/opt/quorvanta");
    EXPECT_EQ(s.ConfigQuorvanIniLocation, L"http://config.example/settings.php");
    EXPECT_EQ(s.AlertTemplateUrl, L"http://alerts.example/template");
    EXPECT_EQ(s.WebSocketUrl, L"ws://push.example:8080/socket");
    EXPECT_EQ(s.ServerUrl, L"http://server.example/qv/");
    EXPECT_EQ(s.DomainGuid, L"0C5D-11");
    EXPECT_EQ(s.AspectRatioWidth, 16);
    EXPECT_EQ(s.AspectRatioHeight, 9);
    EXPECT_EQ(s.SchedulingPriority, 128);
    EXPECT_EQ(s.UseEdgeChromium, Nullable<bool>(true));
    EXPECT_EQ(s.BrowserIsInteractive, Nullable<bool>(true));
    EXPECT_EQ(s.UserAgentString, L"QuorvantaPlayer/2.0 (Linux)");
    EXPECT_EQ(s.RestartTimes, (std::vector<RestartTime>{{3, 30}, {12, 0}, {15, 0}, {7, 0}}));
    EXPECT_EQ(s.Channel, L"http://server.example/qv/lobby.chn");
    EXPECT_TRUE(s.UseRD_Path);
    EXPECT_EQ(s.RD_Path, L"%USERPROFILE%\\store");
    EXPECT_EQ(s.GetReplicationCachingPeriod(), Nullable<int>(45));
    EXPECT_EQ(s.GetProgressBarHeight(), 12);
}

// Three boolean rules on the same value. PassiveFtp is true for any non-zero integer, so -1
// counts. EncryptUserXml is true only for exactly 1. EnableWinHttp also needs exactly 1, but an
// absent key counts as 1. The empty case has all three keys absent and gives true for all three.
TEST_F(IniGeneral, BooleanRules)
{
    struct Case {
        const char* line;
        bool passiveFtp;     // non-zero rule
        bool encryptUserXml; // exactly-1 rule
        bool enableWinHttp;  // exactly-1, absent counts as 1
    };
    const Case cases[] = {
        {"PassiveFtp=2\nEncryptUserXml=2\nEnableWinHttp=2", true, false, false},
        {"PassiveFtp=0\nEncryptUserXml=1\nEnableWinHttp=1", false, true, true},
        {"PassiveFtp=-1\nEncryptUserXml=0\nEnableWinHttp=0", true, false, false},
        {"PassiveFtp=yes\nEncryptUserXml=yes\nEnableWinHttp=yes", false, false, false}, // no digits: 0
        {"", true, true, true},
    };
    for (const Case& c : cases) {
        const GeneralSettings s = Read(c.line);
        EXPECT_EQ(s.PassiveFtp, c.passiveFtp) << c.line;
        EXPECT_EQ(s.EncryptUserXml, c.encryptUserXml) << c.line;
        EXPECT_EQ(s.EnableWinHttp, Nullable<bool>(c.enableWinHttp)) << c.line;
    }
}

TEST_F(IniGeneral, ServerUrlEndsWithASeparator)
{
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"http://h/qv", L"http://h/qv/"},
        {"http://h/qv/", L"http://h/qv/"},
        {"\\\\server\\share\\", L"\\\\server\\share\\"},
        {"", L""},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Read(std::string("ServerUrl=") + value).ServerUrl, expected) << value;
}

// The stored id is upper-cased. The kind is not a plain test for "TV": "TV-PC" gives
// PLAYER_KIND_PC while "LOBBY-TV" gives PLAYER_KIND_TV, and an id that matches neither falls back
// to PC.
TEST_F(IniGeneral, InstallationIdIsUpperCasedAndGivesThePlayerKind)
{
    struct Case {
        const char* value;
        const wchar_t* stored;
        int kind;
    };
    const Case cases[] = {
        {"tvp-12", L"TVP-12", PLAYER_KIND_TVP},
        {"TV-PC", L"TV-PC", PLAYER_KIND_PC},
        {"lobby-tv", L"LOBBY-TV", PLAYER_KIND_TV},
        {"kiosk", L"KIOSK", PLAYER_KIND_PC},
        {"", L"", PLAYER_KIND_PC},
    };
    for (const Case& c : cases) {
        const GeneralSettings s = Read(std::string("InstallationId=") + c.value);
        EXPECT_EQ(s.InstallationId, c.stored) << c.value;
        EXPECT_EQ(s.PlayerKind, c.kind) << c.value;
    }
    // The id is a text of 80 characters: 79 are kept.
    EXPECT_EQ(Read("InstallationId=" + std::string(100, 'a')).InstallationId, std::wstring(79, L'A'));
}

// The value is split on '|' and empty tokens are dropped. In each token a leading colon is
// skipped, seconds are ignored and non-digits read as 0. Tracing the first case: "03:30" gives
// {3,30}, the empty token is dropped, "12:00" gives {12,0}, ":15" gives {15,0}, and "7" gives
// {7,0}.
TEST_F(IniGeneral, RestartTimes)
{
    struct Case {
        const char* value;
        std::vector<RestartTime> expected;
    };
    const Case cases[] = {
        {"03:30||12:00|:15|7", {{3, 30}, {12, 0}, {15, 0}, {7, 0}}},
        {"06:00|::|18:30:59", {{6, 0}, {18, 30}}},
        {"", {}},
        {"x:y", {{0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(std::string("RestartTime=") + c.value).RestartTimes, c.expected) << c.value;

    // A token of colons alone yields no time, which is why "::" added nothing in the second case.
    EXPECT_FALSE(ParseRestartTimeToken(L":::").has_value());
    EXPECT_EQ(ParseRestartTimeToken(L"23:59"), (RestartTime{23, 59}));
}

// Each case gives the expected leading slots, and every later slot must equal rest. A value of
// 65535 lands in a 16-bit SHORT as -1.
TEST_F(IniGeneral, HourlySchedule)
{
    struct Case {
        const char* value;
        std::vector<SHORT> first; // the leading slots; the rest as "rest"
        SHORT rest;
    };
    const Case cases[] = {
        {"1 2 3", {1, 2, 3}, -1},
        {"1,2", {1}, 0},             // the comma is never passed
        {"5   6 x7", {5, 6, 0}, -1}, // runs of blanks are passed; "x7" holds no number
        {"65535 7", {-1, 7}, -1},    // written -1 reads back as -1
        {"-1 4", {-1}, -1},          // the minus sign is never passed either
        {"", {}, -1},
    };
    for (const Case& c : cases) {
        Write(std::string("[General]\nSchedule=") + c.value + "\n");
        // Left unfilled, so the check across all 24 slots also shows the reader sets every one of
        // them.
        SHORT slots[24];
        ReadHourlySchedule(L"General", L"Schedule", slots, 24, path.c_str());
        for (std::size_t i = 0; i < 24; ++i)
            EXPECT_EQ(slots[i], i < c.first.size() ? c.first[i] : c.rest) << c.value << " slot " << i;
    }
}

// A schedule where every slot is -1 is written as an empty value. Once any slot is set, all 24 are
// written as unsigned 16-bit numbers: -1 becomes 65535 and 0x7FFF becomes 32767.
TEST_F(IniGeneral, WritesTheScheduleAsUnsignedNumbers)
{
    SHORT slots[24];
    std::fill(std::begin(slots), std::end(slots), SHORT{-1});
    WriteHourlySchedule(L"General", L"Schedule", slots, 24, path.c_str());
    EXPECT_EQ(Bytes(), "[General]\r\nSchedule=\r\n");

    slots[0] = 3;
    slots[23] = 0x7FFF;
    WriteHourlySchedule(L"General", L"Schedule", slots, 24, path.c_str());
    std::string expected = "3";
    for (int i = 1; i < 23; ++i)
        expected += " 65535";
    expected += " 32767";
    EXPECT_EQ(Bytes(), "[General]\r\nSchedule=" + expected + "\r\n");

    SHORT back[24];
    ReadHourlySchedule(L"General", L"Schedule", back, 24, path.c_str());
    // Reading the written text back gives the same SHORTs, because 65535 wraps back to -1.
    EXPECT_TRUE(std::equal(std::begin(slots), std::end(slots), std::begin(back)));
}

// Names are separated by spaces or commas and matched with case, so "channel" gives 0. Unknown
// names add nothing, and an empty text returns the fallback passed in, here 0x1234.
TEST_F(IniGeneral, PropertyPageNames)
{
    const std::pair<const wchar_t*, WORD> cases[] = {
        {L"Channel About", 0x82},
        {L"channel", 0},
        {L"Channel,Schedule,Options,Players,Advanced,About,Screensaver", 0x1DE},
        {L"NoneOfThem", 0},
        {L"", 0x1234},
    };
    for (const auto& [text, mask] : cases)
        EXPECT_EQ(ParsePropertyPageNames(text, 0x1234), mask);

    EXPECT_EQ(Read("AdPropTabs=Channel About").AdPropTabs, Nullable<WORD>(0x82));
    // Through the section reader, an empty AdPropTabs value gives 0xFFFF, the same as the
    // missing-file default.
    EXPECT_EQ(Read("AdPropTabs=").AdPropTabs, Nullable<WORD>(0xFFFF));
    EXPECT_EQ(Read("AdPropTabs=nothing").AdPropTabs, Nullable<WORD>(0));
}

// Read from the RATIO key as width:height, with blanks allowed around the numbers and non-numbers
// reading as 0. A value that names no height leaves the height at 3. With three parts, "4:3:10"
// takes the last as the height, giving 4 by 10.
TEST_F(IniGeneral, AspectRatio)
{
    struct Case {
        const char* value;
        int width, height;
    };
    const Case cases[] = {{"16:9", 16, 9}, {"16", 16, 3},     {" 21 : 9", 21, 9},
                          {"a:b", 0, 0},   {"4:3:10", 4, 10}, {"", 0, 3}};
    for (const Case& c : cases) {
        const GeneralSettings s = Read(std::string("RATIO=") + c.value);
        EXPECT_EQ(s.AspectRatioWidth, c.width) << c.value;
        EXPECT_EQ(s.AspectRatioHeight, c.height) << c.value;
    }
}

// The file bytes are decoded as UTF-8. An absent ChangeUserAgentString counts as 1, and 0 gives
// the default agent whatever the file says. With 1 but no UserAgentString key, the text the record
// already held is kept.
TEST_F(IniGeneral, UserAgentFollowsChangeUserAgentString)
{
    EXPECT_EQ(Read("ChangeUserAgentString=1\nUserAgentString=Signage/3 (ünïcode)").UserAgentString,
              L"Signage/3 (\u00fcn\u00efcode)");
    EXPECT_EQ(Read("UserAgentString=Signage/3").UserAgentString, L"Signage/3"); // true unless configured
    EXPECT_EQ(Read("ChangeUserAgentString=0\nUserAgentString=Signage/3").UserAgentString, GetDefaultUserAgent());
    EXPECT_EQ(Read("ChangeUserAgentString=1").UserAgentString, L"Quorvanta"); // held
}

// An empty [General] section leaves these held values alone, while UseRD_Path and the progress bar
// height are reset to their defaults.
TEST_F(IniGeneral, HeldValuesSurviveAbsentKeys)
{
    Write("[General]\n");
    GeneralSettings s;
    s.locale = "French";
    s.Priority = 9;
    s.InhibitScreensaver = 0x40;
    s.GlobalObjectTimeToLive = 5;
    s.EncryptUserXml = false;
    s.RD_Path = L"/srv/users";
    s.UseRD_Path = true;
    s.SetProgressBarHeight(3);
    ReadGeneralSection(path.c_str(), s);
    EXPECT_EQ(s.locale, "French");
    EXPECT_EQ(s.Priority, 9);
    EXPECT_EQ(s.InhibitScreensaver, 0x40u);
    EXPECT_EQ(s.GlobalObjectTimeToLive, 5);
    EXPECT_FALSE(s.EncryptUserXml);
    EXPECT_EQ(s.RD_Path, L"/srv/users");
    // These two have fixed defaults, not held ones.
    EXPECT_FALSE(s.UseRD_Path);
    EXPECT_EQ(s.GetProgressBarHeight(), 20);
}

// Writing into a missing file creates [General] and adds Schedule, Priority and TriggerSelfHealing
// in that order. Slot 0 is -1, so the schedule begins with 65535.
TEST_F(IniGeneral, WritesScheduleThenPriorityThenTriggerSelfHealing)
{
    GeneralSettings s;
    s.Schedule.fill(-1);
    s.Schedule[1] = 2;
    s.Priority = 8;
    s.TriggerSelfHealing = true;
    EXPECT_TRUE(WriteGeneralSection(path.c_str(), s));
    std::string schedule = "65535 2";
    for (int i = 2; i < 24; ++i)
        schedule += " 65535";
    EXPECT_EQ(Bytes(), "[General]\r\nSchedule=" + schedule + "\r\nPriority=8\r\nTriggerSelfHealing=1\r\n");
}

// The existing Priority key is rewritten in place and Schedule is appended after it, with an empty
// value because all slots are -1. TriggerSelfHealing is left unset, so no key is written and
// nothing is thrown.
TEST_F(IniGeneral, WriterSkipsAnUnsetTriggerSelfHealing)
{
    Write("[General]\r\nPriority=1\r\n");
    GeneralSettings s;
    s.Schedule.fill(-1);
    EXPECT_NO_THROW(WriteGeneralSection(path.c_str(), s));
    EXPECT_EQ(Bytes(), "[General]\r\nPriority=5\r\nSchedule=\r\n");
}

// The channel goes into [Screen Saver], after the keys already there, encoded as UTF-8. For
// example, U+00E9 becomes the two bytes C3 A9.
TEST_F(IniGeneral, ChannelRoundTrip)
{
    Write("[Screen Saver]\r\nLocalPath=x\r\n");
    GeneralSettings s;
    s.Channel = L"http://server.example/qv/\u00e9t\u00e9.chn";
    EXPECT_TRUE(WriteChannelToIniFile(path.c_str(), s));
    EXPECT_EQ(Bytes(), "[Screen Saver]\r\nLocalPath=x\r\nChannel=http://server.example/qv/\xc3\xa9t\xc3\xa9.chn\r\n");
    GeneralSettings back;
    ReadChannelFromIniFile(path.c_str(), back);
    EXPECT_EQ(back.Channel, s.Channel);

    // A value longer than a web address (a handed-over channel) comes back
    // whole, not cut to a buffer's size.
    for (const std::size_t length : {2083u, 2084u, 4095u, 4096u, 20000u}) {
        s.Channel = L"http://h/" + std::wstring(length - 9, L'c');
        EXPECT_TRUE(WriteChannelToIniFile(path.c_str(), s));
        ReadChannelFromIniFile(path.c_str(), back);
        EXPECT_EQ(back.Channel, s.Channel) << length;
    }

    // A path that cannot exist here fails the write.
    EXPECT_FALSE(WriteChannelToIniFile(L"Q:\\nowhere\\Quorvan.ini", s));
}

} // namespace
