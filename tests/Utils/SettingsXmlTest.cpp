/*
 * Tests the settings.xml reader. ReadSettingsXmlFile and XmlSettingsParser turn a file into
 * XmlOverrides, whose optional blocks (General, Installer, ScreenSaver, Player, Power,
 * AlertLevels) and LogFlags appear only for sections the file contains. Most tests write a small
 * document into a temporary directory through ReadBody and read it whole. The fixture test parses
 * a shared data file, checks every block and compares the log lines caught by CapturingLog. Other
 * cases cover value text forms, repeated sections, alert level names, failing files, path
 * matching, encodings and entity references.
 */
#include "Utils/SettingsXml.h"

#include "Utils/Log.h"

#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

// Path of the shared settings fixture under the test data folder, as the wide string the parser
// takes.
std::wstring Fixture() { return QvTest::DataPath("config/settings.xml").wstring(); }

// A settings.xml with the given body inside its root element, read whole.
XmlOverrides ReadBody(const std::string& body)
{
    // Each call writes a new file in its own temporary directory, so cases never see each other's
    // files.
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "settings.xml", "<?xml version=\"1.0\"?>\n<Settings>" + body + "</Settings>\n");
    return ReadSettingsXmlFile((dir / "settings.xml").wstring());
}

template <class T> std::string Show(const Nullable<T>& value)
{
    // A set value is printed as a number through long long, so bools, enums and ints all compare
    // as decimal text ("1" for true). An unset value prints as "unset".
    return value.HasValue() ? std::to_string(static_cast<long long>(value.GetValue())) : "unset";
}

bool NoBlock(const XmlOverrides& o)
{
    // True only when no block was created and LogFlags is unset, so nothing at all came from the
    // file.
    return !o.General && !o.Installer && !o.ScreenSaver && !o.Player && !o.Power && !o.AlertLevels &&
           !o.LogFlags.HasValue();
}

TEST(SettingsXml, FixtureFillsEveryBlock)
{
    CapturingLog log;
    // CapturingLog collects the log lines written while it lives, so the invalid alert level
    // messages can be compared at the end.
    XmlSettingsParser parser(Fixture());
    // Stops here if parsing fails, since every block below is read from the parser's result.
    ASSERT_TRUE(parser.Parse());
    const XmlOverrides& o = parser.GetOverrides();

    ASSERT_TRUE(o.Installer);
    EXPECT_EQ(o.Installer->ChangeScreenSaverIsSecure, Nullable<bool>(true));
    EXPECT_EQ(o.Installer->ChangeScreenSaverTimeOut, Nullable<bool>(false));
    EXPECT_EQ(o.Installer->ScreenSaverIsSecure, Nullable<bool>(false));
    EXPECT_EQ(o.Installer->ScreenSaveTimeOut, Nullable<int>(600));

    ASSERT_TRUE(o.General);
    const GeneralSettings& g = *o.General;
    EXPECT_EQ(g.EnableWinHttp, Nullable<bool>(true));
    EXPECT_EQ(g.TriggerSelfHealing, Nullable<bool>(true));
    EXPECT_EQ(g.UseEdgeChromium, Nullable<bool>(false));
    EXPECT_EQ(g.AdPropTabs, Nullable<WORD>(0x44));
    EXPECT_EQ(g.InstallationId, L"tv-lobby-3"); // unchanged, and no player kind from it
    EXPECT_EQ(g.PlayerKind, PLAYER_KIND_PC);
    EXPECT_EQ(g.VideoImplementation, Nullable<int>(2));
    // The caching period goes through its getter, as in the records test.
    EXPECT_EQ(g.GetReplicationCachingPeriod(), Nullable<int>(60));
    EXPECT_EQ(g.Channel, L"http://xml.example/qv/hall.chn");
    EXPECT_EQ(g.AlertTemplateUrl, L"http://xml.example/alerts");
    EXPECT_EQ(g.ConfigQuorvanIniLocation, L"http://xml.example/settings.php?id=1&x=2");
    EXPECT_EQ(g.WebSocketUrl, L"ws://xml.example/push?a=1&b=2"); // CDATA
    EXPECT_EQ(g.DomainGuid, L"AB-12");
    EXPECT_EQ(g.ServerUrl, L"http://xml.example/qv/");
    // Restart times become hour and minute pairs in file order.
    EXPECT_EQ(g.RestartTimes, (std::vector<RestartTime>{{6, 0}, {18, 30}}));
    EXPECT_EQ(g.Priority, 5); // no such element: the record's own value

    ASSERT_TRUE(o.ScreenSaver);
    const ScreenSaverRecord& s = *o.ScreenSaver;
    EXPECT_EQ(s.SecsUpdateInterval, Nullable<int>(16));
    EXPECT_EQ(s.LocalPath, L"%LOCALAPPDATA%\\xmlstore");
    EXPECT_EQ(s.ScreensaverDisplayMode, Nullable<bool>(true));
    EXPECT_EQ(s.SetMouseCursorOffscreen, Nullable<bool>(true));
    EXPECT_EQ(s.InteractiveScreensaver, Nullable<bool>(false));
    EXPECT_EQ(s.EnableScreensaverAlerting, Nullable<bool>(false)); // empty element: set, false
    EXPECT_EQ(s.EnableScreensaverMessaging, Nullable<bool>(true));

    // "player" and the Player inside "Unknown" do not count: names match exactly, one level deep.
    ASSERT_TRUE(o.Player);
    const PlayerSectionRecord& p = *o.Player;
    EXPECT_EQ(p.X, Nullable<int>(-5));
    EXPECT_EQ(p.Y, Nullable<int>(7));
    EXPECT_EQ(p.W, Nullable<int>(1024));
    EXPECT_EQ(p.H, Nullable<int>(768));
    // Style and Popup hold enum values; the fixture's texts map to NS_INPLACE and enEveryUpdate.
    EXPECT_EQ(p.Style, Nullable<PlayerWindowStyle>(NS_INPLACE));
    EXPECT_EQ(p.Popup, Nullable<PopupMode>(enEveryUpdate));
    EXPECT_EQ(p.OnSelectivePopupOnlyShowHighPrioritySlides, Nullable<bool>(false));
    EXPECT_EQ(p.ShowToolbar, Nullable<bool>(true));
    EXPECT_EQ(p.DisableTransitions, Nullable<bool>(true));
    EXPECT_EQ(p.PopupShouldBeFullScreen, Nullable<bool>(false));
    EXPECT_EQ(p.RetractPopupWhenAlertHasGone, Nullable<bool>(true));
    EXPECT_EQ(p.PlayerMayExit, Nullable<bool>(true));
    EXPECT_EQ(p.EnableDesktopBackgroundImages, Nullable<bool>(false));
    EXPECT_EQ(p.EnableLockedScreenImages, Nullable<bool>(false));
    EXPECT_EQ(p.EnablePlayerAlerting, Nullable<bool>(true));
    EXPECT_EQ(p.EnablePlayerMessaging, Nullable<bool>(true));
    EXPECT_EQ(p.ShowTrayIcon, Nullable<bool>(true));
    EXPECT_EQ(p.DesktopBackgroundImagesLocation, L"/srv/backgrounds");
    // The text field has no unset state, so an empty element simply leaves empty text.
    EXPECT_EQ(p.LockedScreenImagesLocation, L"");
    EXPECT_FALSE(p.MenuOptions.HasValue()); // the ini knows it, settings.xml does not
    EXPECT_FALSE(p.ShowOptionStartScreensaver.HasValue());

    ASSERT_TRUE(o.Power);
    const PowerRecord& w = *o.Power;
    EXPECT_EQ(w.DenyHibernateRequest, Nullable<bool>(false));
    EXPECT_EQ(w.DenyMonitorPowerdownRequest, Nullable<bool>(true));
    EXPECT_EQ(w.DenySuspendRequest, Nullable<bool>(false));
    EXPECT_EQ(w.ControlPowerManagement, Nullable<bool>(false));
    EXPECT_EQ(w.PowerManagementMethod, Nullable<int>(1));
    EXPECT_EQ(w.SecsPowerdownNotAllowedStartTime, Nullable<int>(28800));
    EXPECT_EQ(w.SecsPowerdownNotAllowedStopTime, Nullable<int>(64800));

    // Only the keep flag reaches the mask; LoggingSetsTheMaskOnlyForTheKeepFlag below checks the
    // other cases.
    EXPECT_EQ(o.LogFlags, Nullable<DWORD>(LOGFLAG_KEEP));

    ASSERT_TRUE(o.AlertLevels);
    std::vector<std::wstring> names;
    // The names are expected in exactly this order: L"3", L"7", then L"default".
    for (const auto& [name, level] : *o.AlertLevels)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"3", L"7", L"default"}));
    const QvCommon::AlertLevel& three = *o.AlertLevels->at(L"3");
    EXPECT_EQ((std::vector<int>{three.Left, three.Top, three.Right, three.Bottom}), (std::vector<int>{10, 20, 90, 80}));
    EXPECT_EQ(o.AlertLevels->at(L"default")->Right, 95);
    EXPECT_EQ(o.AlertLevels->at(L"7")->Left, 7); // a later Index wins over an invalid one
    // Each rejected index is logged once, in lowercase. "abc" appears twice, so two fixture levels
    // carry that index.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"XmlSettingsParser::ReadAlertLevel:Invalid level: 11",
                                                     "XmlSettingsParser::ReadAlertLevel:Invalid level: abc",
                                                     "XmlSettingsParser::ReadAlertLevel:Invalid level: abc"}));
}

TEST(SettingsXml, ValueForms)
{
    // Each case names one element, a getter that renders its parsed value as text, and input texts
    // paired with the expected result.
    struct Case {
        std::string element; // inside <Player> or <Installer>
        std::function<std::string(const XmlOverrides&)> get;
        std::vector<std::pair<std::string, std::string>> textToValue; // "<none>": an empty element
    };
    // One renderer per field type. The location gets a "|" appended, so leading or trailing spaces
    // and an empty text stay visible in the comparison.
    const auto toolbar = [](const XmlOverrides& o) { return Show(o.Player->ShowToolbar); };
    const auto x = [](const XmlOverrides& o) { return Show(o.Player->X); };
    const auto popup = [](const XmlOverrides& o) { return Show(o.Player->Popup); };
    const auto location = [](const XmlOverrides& o) {
        return QvPlatform::WideToUtf8(o.Player->DesktopBackgroundImagesLocation) + "|";
    };
    const std::string yes = "1", no = "0";
    const auto n = [](int v) { return std::to_string(v); };
    // For bools, "yes", "true", "T" and "1" give true, while " 1" with a leading space and an
    // empty element give a set false. For ints, 0x/0X hex, leading spaces and a sign are accepted,
    // "12abc" stops at 12, no digits give 0, and overflow clamps to INT_MAX or INT_MIN. For Popup,
    // 4294967297 is 2^32 + 1, whose low 32 bits give 1. Location text keeps its spaces and has its
    // entity decoded.
    const std::vector<Case> cases = {
        {"ShowToolbar",
         toolbar,
         {{"yes", yes},
          {"Yes", yes},
          {"1", yes},
          {"true", yes},
          {"T", yes},
          {"no", no},
          {"0", no},
          {"none", no},
          {"false", no},
          {" 1", no},
          {"<none>", no}}},
        {"X",
         x,
         {{"0x10", n(16)},
          {"0X1f", n(31)},
          {"  -42", n(-42)},
          {"+7", n(7)},
          {"12abc", n(12)},
          {"abc", n(0)},
          {"99999999999", n(INT_MAX)},
          {"-99999999999", n(INT_MIN)},
          {"<none>", n(0)}}},
        {"Popup", popup, {{"2", "2"}, {"4294967297", "1"}, {"-1", "-1"}, {"<none>", "0"}}},
        {"DesktopBackgroundImagesLocation",
         location,
         {{" /srv/a b ", " /srv/a b |"}, {"D\xC3\xBC&amp;r", "D\xC3\xBC&r|"}, {"<none>", "|"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [text, expected] : c.textToValue) {
            const std::string element =
                text == "<none>" ? "<" + c.element + "/>" : "<" + c.element + ">" + text + "</" + c.element + ">";
            const XmlOverrides o = ReadBody("<Player>" + element + "</Player>");
            // Each getter dereferences Player, so a missing block stops the test here and names
            // the element.
            ASSERT_TRUE(o.Player) << element;
            EXPECT_EQ(c.get(o), expected) << element;
        }
    }

    // uint: a negative text is out of range and gives 0.
    EXPECT_EQ(ReadBody("<OptimizeScreenSaverEffectiveness><SecsPowerdownNotAllowedStopTime>-5"
                       "</SecsPowerdownNotAllowedStopTime></OptimizeScreenSaverEffectiveness>")
                  .Power->SecsPowerdownNotAllowedStopTime,
              Nullable<int>(0));
    // int64 cut to its low 32 bits.
    EXPECT_EQ(
        ReadBody("<Installer><ScreenSaveTimeOut>600</ScreenSaveTimeOut></Installer>").Installer->ScreenSaveTimeOut,
        Nullable<int>(600));
    // AdPropTabs: an empty text allows every page, a text without page names none.
    EXPECT_EQ(ReadBody("<General><AdPropTabs/></General>").General->AdPropTabs, Nullable<WORD>(0xFFFF));
    // The same field, two results: no text means every page, and text that names no page means
    // none.
    EXPECT_EQ(ReadBody("<General><AdPropTabs>channel</AdPropTabs></General>").General->AdPropTabs, Nullable<WORD>(0));
    // ServerUrl: a slash only where one is missing.
    EXPECT_EQ(ReadBody("<General><ServerUrl>http://s/q\\</ServerUrl></General>").General->ServerUrl, L"http://s/q\\");
    // A URL that already ends in a backslash keeps it as its separator. An empty URL stays empty
    // and does not become a lone slash.
    EXPECT_EQ(ReadBody("<General><ServerUrl/></General>").General->ServerUrl, L"");
}

TEST(SettingsXml, OnlyTheSectionsPresentGiveBlocks)
{
    // Only <Player> is present, so only that block exists and only ShowToolbar is set inside it.
    const XmlOverrides o = ReadBody("<Player><ShowToolbar>yes</ShowToolbar></Player>");
    ASSERT_TRUE(o.Player);
    EXPECT_EQ(o.Player->ShowToolbar, Nullable<bool>(true));
    EXPECT_FALSE(o.Player->X.HasValue());
    EXPECT_FALSE(o.General || o.Installer || o.ScreenSaver || o.Power || o.AlertLevels);
    EXPECT_FALSE(o.LogFlags.HasValue());

    // An empty section still gives a block, with nothing set.
    const XmlOverrides empty = ReadBody("<General/><AlertLevels/>");
    // A self-closing <General/> still creates the block, with its nullables unset and its lists
    // empty.
    ASSERT_TRUE(empty.General);
    EXPECT_FALSE(empty.General->EnableWinHttp.HasValue());
    EXPECT_TRUE(empty.General->RestartTimes.empty());
    ASSERT_TRUE(empty.AlertLevels);
    EXPECT_TRUE(empty.AlertLevels->empty());
}

TEST(SettingsXml, ALaterSectionElementReplacesTheEarlierOne)
{
    // The second Installer element replaces the first as a whole, so ScreenSaverIsSecure from the
    // first is lost. Inside one element, a repeated child keeps its last value, here 180.
    const XmlOverrides o = ReadBody("<Installer><ScreenSaverIsSecure>1</ScreenSaverIsSecure>"
                                    "<ScreenSaveTimeOut>60</ScreenSaveTimeOut></Installer>"
                                    "<Installer><ScreenSaveTimeOut>120</ScreenSaveTimeOut>"
                                    "<ScreenSaveTimeOut>180</ScreenSaveTimeOut></Installer>"
                                    "<General><RestartTimes><RestartTime>1:00</RestartTime></RestartTimes></General>"
                                    "<General><RestartTimes><RestartTime>2:00</RestartTime></RestartTimes>"
                                    "<RestartTimes><RestartTime>3</RestartTime></RestartTimes></General>"
                                    "<AlertLevels><AlertLevel><Index>1</Index></AlertLevel></AlertLevels>"
                                    "<AlertLevels><AlertLevel><Index>2</Index><Left>1</Left></AlertLevel>"
                                    "<AlertLevel><Index>2</Index><Left>2</Left></AlertLevel></AlertLevels>");
    ASSERT_TRUE(o.Installer);
    EXPECT_FALSE(o.Installer->ScreenSaverIsSecure.HasValue());
    EXPECT_EQ(o.Installer->ScreenSaveTimeOut, Nullable<int>(180));
    // The earlier General's 1:00 is dropped. Two RestartTimes lists inside one General add up, and
    // "3" with no minutes reads as {3, 0}.
    EXPECT_EQ(o.General->RestartTimes, (std::vector<RestartTime>{{2, 0}, {3, 0}}));
    // The first AlertLevels block is replaced. Two levels with Index 2 in the second block
    // collapse to one entry, and the later Left of 2 wins.
    ASSERT_EQ(o.AlertLevels->size(), 1u);
    EXPECT_EQ(o.AlertLevels->at(L"2")->Left, 2);
}

TEST(SettingsXml, LoggingSetsTheMaskOnlyForTheKeepFlag)
{
    // A mask is set only when LOGFLAG_KEEP reads as 1, also written 0x1. The value 2 or another
    // flag leaves LogFlags unset, and within one block the last repeat decides.
    const std::vector<std::pair<std::string, Nullable<DWORD>>> cases = {
        {"<Logging><LOGFLAG_TIMING>1</LOGFLAG_TIMING></Logging>", {}},
        {"<Logging><LOGFLAG_KEEP>1</LOGFLAG_KEEP></Logging>", LOGFLAG_KEEP},
        {"<Logging><LOGFLAG_KEEP>2</LOGFLAG_KEEP></Logging>", {}},
        {"<Logging><LOGFLAG_KEEP>0x1</LOGFLAG_KEEP></Logging>", LOGFLAG_KEEP},
        {"<Logging><LOGFLAG_KEEP>0</LOGFLAG_KEEP><LOGFLAG_KEEP>1</LOGFLAG_KEEP></Logging>", LOGFLAG_KEEP},
        {"<Logging/>", {}},
        // A block that switches nothing on keeps what an earlier one set.
        {"<Logging><LOGFLAG_KEEP>1</LOGFLAG_KEEP></Logging><Logging/>", LOGFLAG_KEEP},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(ReadBody(body).LogFlags, expected) << body;
}

TEST(SettingsXml, AlertLevelIndexes)
{
    // "default" in any case becomes L"default", and hex or leading spaces still give the decimal
    // name. 0, 11, -1, empty text, non-numbers and a trailing space are rejected and logged.
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"DEFAULT", L"default"},
        {"Default", L"default"},
        {"3", L"3"},
        {"10", L"10"},
        {"0x2", L"2"},
        {" 4", L"4"},
        {"11", L""},
        {"0", L""},
        {"abc", L""},
        {"", L""},
        {"default ", L""},
        {"-1", L""},
    };
    for (const auto& [index, name] : cases) {
        CapturingLog log;
        const XmlOverrides o = ReadBody("<AlertLevels><AlertLevel><Left>1</Left><Index>" + index +
                                        "</Index><Bottom>4</Bottom></AlertLevel></AlertLevels>");
        ASSERT_TRUE(o.AlertLevels);
        // An empty expected name marks a rejected index: nothing is stored and exactly one line is
        // logged.
        if (name.empty()) {
            EXPECT_TRUE(o.AlertLevels->empty()) << index;
            // The log line carries the index in lowercase. The cast to unsigned char keeps
            // std::tolower defined for bytes above 127.
            std::string lower = index;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(log.Texts(),
                      std::vector<std::string>{"XmlSettingsParser::ReadAlertLevel:Invalid level: " + lower})
                << index;
        } else {
            ASSERT_EQ(o.AlertLevels->size(), 1u) << index;
            // Left comes before Index and Bottom after it, yet both are read, so a child's
            // position relative to Index does not matter.
            const QvCommon::AlertLevel& level = *o.AlertLevels->at(name);
            EXPECT_EQ(level.Left, 1);
            EXPECT_EQ(level.Bottom, 4);
            EXPECT_TRUE(log.Texts().empty());
        }
    }
    // Without an Index there is no name: nothing is stored and nothing logged.
    CapturingLog log;
    // A level without an Index is dropped without a log line, unlike one whose Index is invalid.
    EXPECT_TRUE(ReadBody("<AlertLevels><AlertLevel><Left>1</Left></AlertLevel></AlertLevels>").AlertLevels->empty());
    EXPECT_TRUE(log.Texts().empty());
}

TEST(SettingsXml, MissingUnreadableOrMalformedFilesGiveNoOverrides)
{
    QvTest::TempDir dir;
    // None of these has a well-formed root element. Each must fail and leave no block, not even
    // the Player that the unclosed file begins.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"unclosed.xml", "<Settings><Player><ShowToolbar>1</ShowToolbar></Player>"},
        {"mismatched.xml", "<Settings><Player><ShowToolbar>1</Player></Settings>"},
        {"empty.xml", ""},
        {"comment-only.xml", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"text.xml", "ShowToolbar=1"},
    };
    for (const auto& [name, content] : files) {
        QvTest::WriteFile(dir / name, content);
        XmlSettingsParser parser((dir / name).wstring());
        EXPECT_FALSE(parser.Parse()) << name;
        EXPECT_TRUE(NoBlock(parser.GetOverrides())) << name;
    }
    CapturingLog log;
    // A missing file, a directory path and an empty path also fail. TakeOverrides and
    // ReadSettingsXmlFile return no block either.
    XmlSettingsParser missing((dir / "missing.xml").wstring());
    EXPECT_FALSE(missing.Parse());
    EXPECT_TRUE(NoBlock(missing.TakeOverrides()));
    XmlSettingsParser folder(dir.path().wstring());
    EXPECT_FALSE(folder.Parse());
    EXPECT_TRUE(NoBlock(ReadSettingsXmlFile(L"")));
    EXPECT_TRUE(log.lines.empty()); // no error is reported for any of them
}

TEST(SettingsXml, PathsWithBackslashesAndOtherEncodings)
{
    QvTest::TempDir dir;
    // The folders and the file are created with different casing from the configured path, which
    // also joins its parts with backslashes. The test expects the read to succeed anyway.
    std::filesystem::create_directories(dir / "Program Data" / "player");
    // UTF-16 little endian with a byte-order mark, the way Windows tools save it.
    const std::u16string text = u"<S><ScreenSaver><LocalPath>C:\\Daten\\Bühne ✓</LocalPath></ScreenSaver></S>";
    // A byte-order mark, then each UTF-16 unit written low byte first. The root is named S, so the
    // reader finds ScreenSaver without checking the root's name.
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    QvTest::WriteFile(dir / "Program Data" / "player" / "Settings.XML", bytes);

    const std::wstring configured = dir.path().wstring() + L"\\program data\\Player\\settings.xml";
    const XmlOverrides o = ReadSettingsXmlFile(configured);
    ASSERT_TRUE(o.ScreenSaver);
    // Backslashes and non-ASCII characters in the text survive the decoding unchanged.
    EXPECT_EQ(o.ScreenSaver->LocalPath, L"C:\\Daten\\Bühne ✓");
}

TEST(SettingsXml, NoEntityOfADocumentTypeIsExpandedOrFetched)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "secret.txt", "SECRET");
    const std::string external = "file://" + (dir / "secret.txt").string();
    // The DOCTYPE declares an external entity naming a local file, and an internal entity that
    // expands into many copies of another. The test expects neither to be expanded.
    QvTest::WriteFile(dir / "settings.xml",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE Settings [\n"
                      "  <!ENTITY ext SYSTEM \"" +
                          external +
                          "\">\n"
                          "  <!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n"
                          "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                          "]>\n"
                          "<Settings><General><Channel>&ext;</Channel><DomainGuid>&b;</DomainGuid>"
                          "<WebSocketUrl>&lt;&#x41;&#66;&gt;</WebSocketUrl></General></Settings>\n");
    const XmlOverrides read = ReadSettingsXmlFile((dir / "settings.xml").wstring());
    ASSERT_TRUE(read.General);
    // Both references come back as literal text, entity name included, so neither the file
    // contents nor the repeated text appear.
    EXPECT_EQ(read.General->Channel, L"&ext;");
    EXPECT_EQ(read.General->DomainGuid, L"&b;");
    EXPECT_EQ(read.General->WebSocketUrl, L"<AB>"); // predefined entities and character references only
}

} // namespace
