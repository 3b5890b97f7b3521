/*
 * Checks how CGlobals reads, applies, logs and saves the player configuration, using Installation
 * fixtures that lay out a classic or cloud installation with its ini. Start-up creates the
 * managers and then reads the configuration. Reading takes a command-line channel over the
 * branch's preferred channel, keeps held values when keys vanish, and sets size caps and the
 * locale. It then hands the settings, channel, store path, proxy and update settings to the player
 * engine in a fixed order. Saving writes by replacing the ini, skips all writes unless allowed or
 * forced, and reports values the ini engine refuses while still writing the rest. Process-wide
 * state such as the locale, the size caps, the player engine and the message box provider is
 * swapped by scoped helpers and restored.
 */
#include "Utils/Globals.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Win/Encoding.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/QvInfoStore.h"

#include "CapturingLog.h"
#include "GlobalsTestSupport.h"
#include "support/DataFileCap.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace QvUtils;
using QvTest::Installation;
using ::testing::_;
using ::testing::StrEq;

namespace {

namespace fs = std::filesystem;

// The configured channel as the general settings hold it, before any expansion.
std::wstring ChannelOf(const CGlobals& globals)
{
    return globals.GetSettingsManager()->GetGeneralSettingsManager().GetChannelUnexpanded();
}

// A value of the installation's ini, or "<absent>".
std::string IniValue(const Installation& installation, const char* section, const char* key)
{
    // A key missing from the ini gives "<absent>", so callers can tell a missing key from an empty
    // one. Values are limited by the 256-byte buffer.
    char value[256] = "";
    GetPrivateProfileStringA(section, key, "<absent>", value, sizeof value, installation.IniFile().c_str());
    return value;
}

// [Screen Saver] Channel and Channel_00 to Channel_02.
std::vector<std::string> ChannelKeys(const Installation& installation)
{
    std::vector<std::string> values;
    // The current channel followed by the three recent-channel slots.
    for (const char* key : {"Channel", "Channel_00", "Channel_01", "Channel_02"})
        values.push_back(IniValue(installation, "Screen Saver", key));
    return values;
}

// The text with every line ending in CR LF, as the ini engine writes lines.
std::string WithCrLf(const std::string& text)
{
    // Inserts a CR before each LF and copies every other character unchanged.
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A file rewritten by replacement gets a new inode, so comparing inodes shows whether the ini was
// replaced. A failed stat gives 0.
ino_t InodeOf(const fs::path& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Restores the C library's locale after a test that changes it.
class LocaleGuard {
public:
    // The name is copied into a string because the pointer returned by setlocale may be
    // overwritten by the next setlocale call.
    LocaleGuard() : m_saved(std::setlocale(LC_ALL, nullptr)) {}
    ~LocaleGuard() { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

// ---- reading the configuration ----------------------------------------------------------------------

TEST(GlobalsReadConfiguration, TheCommandLineChannelReplacesTheConfiguredOneAndSkipsThePreferred)
{
    // Without a command-line channel the preferred one replaces the configured lobby.chn.
    const std::wstring predefined = L"http://server.example/qv/fixed.chn"; // [Ch_3], the stored preferred one
    // channel is the configured channel expected after reading. listRead is whether the branch's
    // choice stays set and the two recent channels are read.
    struct Case {
        const char* commandLine;
        std::wstring channel;
        bool listRead;
    } const cases[] = {
        {"", predefined, true},
        {nullptr, predefined, true},
        {"   \t", predefined, true},
        {"/s", predefined, true},
        {"/p 1234", predefined, true},
        {"\"\"", predefined, true}, // only quotes: no channel
        {"\"http://cmd.example/c d.chn\"", L"http://cmd.example/c d.chn", false},
        {"\"http://cmd.example/open.chn", L"http://cmd.example/open.chn", false},
        {"local.chn", L"local.chn", false},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE needs a printable string, so a null command line is shown as "(null)".
        SCOPED_TRACE(c.commandLine ? c.commandLine : "(null)");
        LocaleGuard locale;
        // A fresh installation for each case keeps one case's writes out of the next.
        Installation installation("classic");
        fs::create_directories(installation.Data() / "classic/store");
        CGlobals globals;
        globals.CreateManagers();
        // The branch's preferred channel is stored after the managers exist and before the
        // configuration is read, so reading decides between it and the command line.
        WritePreferredPredefinedChannelFromBranch(3);

        globals.ReadConfiguration(c.commandLine);
        EXPECT_EQ(ChannelOf(globals), c.channel);
        // A channel given on the command line clears the branch's choice.
        EXPECT_EQ(ReadChannelSetFromBranch(), c.listRead);
        // The recent channels are read only when no channel came from the command line: 2 entries
        // or none.
        EXPECT_EQ(globals.GetSettingsManager()->GetRecentChannels().size(), c.listRead ? 2u : 0u);
    }
}

// A second ReadConfiguration keeps the previous value of a key deleted from the ini and updates a
// key that was changed.
TEST(GlobalsReadConfiguration, AReadingKeepsTheHeldValueOfAKeyRemovedMeanwhile)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals);
    ASSERT_EQ(globals.Updates, 2);
    ASSERT_EQ(globals.Proxy, L"proxy.example:8080");

    // Passing a null value to WritePrivateProfileStringA deletes the key.
    WritePrivateProfileStringA("Screen Saver", "Updates", nullptr, "Quorvan.ini");
    WritePrivateProfileStringA("Source", "Proxy", nullptr, "Quorvan.ini");
    WritePrivateProfileStringA("Screen Saver", "NrOfSecsToShowMouse", "4", "Quorvan.ini");
    globals.ReadConfiguration("");
    EXPECT_EQ(globals.Updates, 2);
    EXPECT_EQ(globals.Proxy, L"proxy.example:8080");
    EXPECT_EQ(globals.NrOfSecsToShowMouse, 4);
}

TEST(GlobalsReadConfiguration, ApplyingSetsLocaleIniWritableAndAZeroUpdateInterval)
{
    LocaleGuard locale;
    Installation installation;
    QvTest::WriteFile(installation.IniFile(),
                      "[General]\r\nAdPropTabs=none\r\n[Screen Saver]\r\nSecsUpdateInterval=0\r\n");
    CGlobals globals;
    QvTest::StartUp(globals);
    // SecsUpdateInterval=0 in the ini gives an update interval of 60 seconds, not 0.
    EXPECT_EQ(globals.GetSettingsManager()->GetSecsUpdateInterval(), 60);
    // AdPropTabs=none leaves the ini marked as not writable.
    EXPECT_FALSE(globals.IniWritable);
    // "English", which the C library does not know, is its UTF-8 C locale.
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
}

// One [General] body and the size cap in bytes expected after start-up.
struct CapCase {
    const char* lines; // of the [General] section
    std::uint64_t cap;
};

// Each [General] section read and applied at start-up: the size cap (a
// QvTest::ScopedSizeCap) that the configuration sets.
template <class Cap> void ExpectAppliedCaps(std::initializer_list<CapCase> cases)
{
    // Saves the cap in effect before the test. The scoped object puts it back when the loop ends,
    // so other tests keep their cap.
    const Cap restored(Cap::Current());
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.lines);
        LocaleGuard locale;
        Installation installation;
        QvTest::WriteFile(installation.IniFile(), std::string("[General]\r\n") + c.lines);
        // Setting the cap to 1 before each start-up means an expected default can only come from
        // start-up itself, not from a previous case.
        Cap::Change(1);
        CGlobals globals;
        QvTest::StartUp(globals);
        EXPECT_EQ(Cap::Current(), c.cap);
    }
}

TEST(GlobalsReadConfiguration, MaxFeedMBCapsTheDataFiles)
{
    // Megabytes are turned into bytes by a 20-bit shift, so MaxFeedMB=3 gives 3 << 20 = 3145728.
    // Zero, negative or absent values give the default cap.
    ExpectAppliedCaps<QvTest::DataFileCap>({
        {"", QvPlatform::kDefaultMaxDataFileSize},
        {"MaxFeedMB=3\r\n", std::uint64_t{3} << 20},
        {"MaxFeedMB=4096\r\n", std::uint64_t{4096} << 20},
        {"MaxFeedMB=0\r\n", QvPlatform::kDefaultMaxDataFileSize},
        {"MaxFeedMB=-1\r\n", QvPlatform::kDefaultMaxDataFileSize},
    });
}

TEST(GlobalsReadConfiguration, MaxChannelFileMBCapsTheChannelFiles)
{
    // Same rule for channel files. The last case shows MaxFeedMB leaves the channel file cap at
    // its default.
    ExpectAppliedCaps<QvTest::ChannelFileCap>({
        {"", QvUtils::kDefaultMaxChannelFileSize},
        {"MaxChannelFileMB=3\r\n", std::uint64_t{3} << 20},
        {"MaxChannelFileMB=4096\r\n", std::uint64_t{4096} << 20},
        {"MaxChannelFileMB=0\r\n", QvUtils::kDefaultMaxChannelFileSize},
        {"MaxChannelFileMB=-1\r\n", QvUtils::kDefaultMaxChannelFileSize},
        {"MaxFeedMB=3\r\n", QvUtils::kDefaultMaxChannelFileSize},
    });
}

// The strict mock fails on any call not expected. InSequence also requires the settings manager,
// then Set, then the update settings, in that order.
TEST(GlobalsReadConfiguration, TheEngineGetsTheSettingsChannelStoreProxyAndUpdateSettings)
{
    LocaleGuard locale;
    Installation installation("classic");
    QvTest::CapturingLog log;
    CGlobals globals;
    globals.CreateManagers();

    ::testing::StrictMock<QvTest::MockPlayerEngine> engine;
    QvTest::ScopedPlayerEngine scoped(&engine);
    // The store path is the data folder joined with classic\store.
    const std::string store = installation.Data().string() + "\\classic\\store";
    {
        ::testing::InSequence order;
        EXPECT_CALL(engine, SetSettingsManager(globals.GetSettingsManager()));
        EXPECT_CALL(engine, Set(StrEq(L"proxy.example:8080"), StrEq("http://server.example/qv/lobby.chn"),
                                StrEq(store.c_str())));
        EXPECT_CALL(engine, SetUpdateSettings(0, 1, 900.0));
    }
    // Reading the configuration hands everything to the engine.
    globals.ReadConfiguration("");
    ::testing::Mock::VerifyAndClearExpectations(&engine);

    // Without an engine only the line is written.
    QvTest::ScopedPlayerEngine none(nullptr);
    log.Clear();
    globals.UpdatePlayerEngineFromLegacyStructure();
    EXPECT_THAT(log.Texts(), ::testing::ElementsAre("UpdatePlayerEngineFromLegacyStructure"));
}

// ---- the configuration block of the log -------------------------------------------------------------

TEST(GlobalsLogConfiguration, WritesTheBlockWithoutCategory)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals);
    // An identity the test knows.
    GeneralSettingsManager& general = globals.GetSettingsManager()->GetGeneralSettingsManager();
    GeneralSettings local = general.GetLocal();
    // 0x21 selects the two parameters shown in the golden ChannelParameterString line.
    local.BitfieldParametersToAddToChannel = 0x21;
    general.SetLocal(local);
    globals.UpdateChannelParameters();

    QvTest::CapturingLog log;
    globals.LogConfiguration();
    // The whole block, line by line, including the padded name column and the nested power
    // settings section.
    const std::vector<std::string> golden = {
        "<Configuration>",
        "  dwInhibitScreenSaverFlags                       = 00000045",
        "   OPTION_INHIBITSCREENSAVER_METHOD_SIMULATEMOUSEMOVES",
        "   OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE",
        "   OPTION_INHIBITSCREENSAVER_METHOD_CALL_THREADEXECUTIONSTATE_EVERY_SEC",
        "  bScreenSaverShouldCloseAllRunningApplications   = 1",
        "  bPlayerMayExit                                  = 0",
        "  bEnableMinimumSize                              = 0",
        "  enPopup                                         = 'enSelective'",
        "  bOnSelectivePopupOnlyShowHighPrioritySlides     = 0",
        "  bAcknowledgePopupAllowed                        = 0",
        "  bTriggerSelfHealing                             = 1",
        "  bEnableWinHttp                                  = 1",
        "  bEnableWinHttpSwitching                         = 1",
        "  nPlayerWindowStyle                              = 'NS_FULLSCREEN'",
        "  uiSecsUpdateInterval                            = 900",
        "  uiSecsMinTimeToDisplayPopup                     = 25",
        "  VideoImplementation                             = 1",
        "  ChannelParameterString                          = '?UniquePlayerId=PLAYER%207%268&InstallationId=PC-42'",
        "  <PowerSettings>",
        "    bForceScreensaverTimeout                      = 1",
        "    uiSecsUsersDefaultTimeout                     = 1200",
        "    bControlPowerManagement                       = 1",
        "    nPowerManagementMethod                        = \"enPowerManagementMethodAlways\"",
        "    SecsStrtTimeQuorvantaControlsPwrMngmnt        = 3600",
        "    SecsStopTimeQuorvantaControlsPwrMngmnt        = 7200",
        "    bBlockMonitorPowerdownRequest                 = 1",
        "    bBlockSuspendRequest                          = 0",
        "    bBlockHibernateRequest                        = 0",
        "    bCurrentlyBlockingMonitorPowerdownRequests    = 0",
        "    bShutdownScreensaverUponMonitorPowerdown      = 0",
        "    i64LastTimeEventMonitorPowerOnSent            = \"\"",
        "    i64LastTimeEventMonitorPowerOffReceived       = \"\"",
        "  </PowerSettings>",
        "</Configuration>",
        "<WindowsConfiguration>",
        "  Current locale       = 'C.UTF-8'",
        "</WindowsConfiguration>",
    };
    // The whole block must match exactly, in order.
    EXPECT_EQ(log.Texts(), golden);
    // No line of the block is written with a category mask.
    for (const auto& line : log.lines)
        EXPECT_FALSE(line.mask.has_value()) << line.text;
}

// The default installation adds no channel parameters, so its block has no ChannelParameterString
// line.
TEST(GlobalsLogConfiguration, AnEmptyParameterStringHasNoLine)
{
    LocaleGuard locale;
    Installation installation;
    CGlobals globals;
    QvTest::StartUp(globals);
    QvTest::CapturingLog log;
    globals.LogConfiguration();
    const auto texts = log.Texts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("ChannelParameterString") != std::string::npos; }),
              0);
    // The flags line follows <Configuration> directly, so index 1 relies on the block's order.
    EXPECT_EQ(texts.at(1), "  dwInhibitScreenSaverFlags                       = 00000004");
    EXPECT_EQ(texts.at(2), "   OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE");
}

// ---- save operations ------------------------------------------------------------------------------

TEST(GlobalsSave, ShutDownRewritesChannelRecentChannelsAndLastDownloadOnly)
{
    LocaleGuard locale;
    Installation installation("classic");
    const std::string before = installation.Ini();
    CGlobals globals;
    QvTest::StartUp(globals);
    globals.LastDownload = 1700003600;
    // Taken before the writes, to show afterwards that the file was replaced.
    const ino_t inode = InodeOf(installation.IniFile());

    EXPECT_TRUE(globals.WriteIniFile(false, false));
    globals.SaveLastDownload();
    // Rewritten by replacing the file, never in place.
    EXPECT_NE(InodeOf(installation.IniFile()), inode);

    std::string expected = before;
    // 23 is the length of "LastDownload=1700000000": 13 characters of key and equals sign plus 10
    // digits.
    expected.replace(expected.find("LastDownload=1700000000"), 23, "LastDownload=1700003600");
    // The fixture text uses LF while the ini engine writes CR LF, so the expected text is
    // converted before comparing.
    EXPECT_EQ(installation.Ini(), WithCrLf(expected));
}

// A channel from the command line is written as Channel. The stored recent channels a and b are
// kept, and the third slot stays absent.
TEST(GlobalsSave, AStartWithACommandLineChannelKeepsTheRecentChannels)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals, "\"http://cmd.example/c.chn\"");
    EXPECT_TRUE(globals.WriteIniFile(false, false));
    EXPECT_EQ(ChannelKeys(installation),
              (std::vector<std::string>{"http://cmd.example/c.chn", "http://server.example/qv/a.chn",
                                        "http://server.example/qv/b.chn", "<absent>"}));
}

// With IniWritable off, every save returns false or writes nothing, and the file stays
// byte-for-byte the same.
TEST(GlobalsSave, NothingIsWrittenUnlessAllowedOrForced)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals);
    globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(L"http://new.example/n.chn");
    // Makes lobby.chn the head of the recent channels, ahead of a and b.
    globals.GetSettingsManager()->UpdateRecentChannels(L"http://server.example/qv/lobby.chn",
                                                       L"http://server.example/qv/lobby.chn");
    globals.IniWritable = false;
    const std::string before = installation.Ini();

    EXPECT_FALSE(globals.WriteIniFile(false, false));
    EXPECT_FALSE(globals.WriteIniFile(true, false));
    globals.SaveLastDownload();
    globals.SaveChannelToIniFile();
    globals.SaveChannel2IniFile("http://other.example/o.chn");
    globals.SavePlayerWindowRect(RECT{1, 2, 3, 4});
    EXPECT_EQ(installation.Ini(), before);

    // Forced: the channel and the recent channels.
    EXPECT_TRUE(globals.WriteIniFile(false, true));
    EXPECT_EQ(ChannelKeys(installation),
              (std::vector<std::string>{"http://new.example/n.chn", "http://server.example/qv/lobby.chn",
                                        "http://server.example/qv/a.chn", "http://server.example/qv/b.chn"}));
    // The fixture's value of a key the forced write does not cover is left as it was.
    EXPECT_EQ(IniValue(installation, "Screen Saver", "NrOfSecsToShowMouse"), "9");
}

// A full write stores every changed member in its section. A key missing from the fixture's ini is
// left out rather than added, and the write still succeeds.
TEST(GlobalsSave, AFullWriteWritesEveryKeyAndSkipsWhatTheFileNeverHad)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals);
    globals.NrOfSecsToShowMouse = 12;
    globals.Updates = 1;
    globals.Proxy = L"proxy2.example:3128";
    globals.ScreenSaverShouldCloseAllRunningApplications = false;
    globals.ConfigureChannelSwitcher = true;
    globals.ConfigureChannelSwitcherPredefinedChannels = false;
    globals.DoNotBranchWhenNotLoggedIn = false;
    globals.AcknowledgePopupAllowed = true;
    globals.GetPowerSettings().uiSecsUsersDefaultTimeout = 480;

    // The full write must neither throw nor report failure.
    ASSERT_NO_THROW(EXPECT_TRUE(globals.WriteIniFile(true, false)));
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } expected[] = {
        {"Screen Saver", "NrOfSecsToShowMouse", "12"},
        {"Screen Saver", "Updates", "1"},
        {"Screen Saver", "ScreenSaverShouldCloseAllRunningApplications", "0"},
        {"Screen Saver", "SecsUpdateInterval", "600"}, // the ini's own value, not settings.xml's
        {"Source", "Proxy", "proxy2.example:3128"},
        {"Player", "ConfigureChannelSwitcher", "1"},
        {"Player", "ConfigureChannelSwitcherPredefinedChannels", "0"},
        {"Player", "DoNotBranchWhenNotLoggedIn", "0"},
        {"Player", "AcknowledgePopupAllowed", "1"},
        {"Player", "PlayOptions", "546"}, // 0x222
        {"Player", "Style", "1"},
        {"Player", "Popup", "1"},
        {"Installer", "ScreenSaveTimeOut", "480"},
        {"Installer", "ChangeScreenSaverTimeOut", "1"},
        // The ini never had it, so the write leaves it out instead of failing.
        {"Installer", "ScreenSaverIsSecure", "<absent>"},
        {"OptimizeScreenSaverEffectiveness", "PowerManagementMethod", "0"},
        {"General", "Priority", "7"},
        {"General", "TriggerSelfHealing", "1"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(IniValue(installation, e.section, e.key), e.value) << e.section << " " << e.key;
}

// The largest 32-bit signed value round-trips through the ini as plain decimal text.
TEST(GlobalsSave, LastDownloadIsWrittenInDecimalAndReadBack)
{
    Installation installation;
    CGlobals globals;
    globals.CreateManagers();
    globals.LastDownload = 2147483647;
    globals.SaveLastDownload();
    EXPECT_EQ(IniValue(installation, "Screen Saver", "LastDownload"), "2147483647");
    globals.LastDownload = 0;
    // LastDownload is cleared first, so only reading the ini can restore it.
    globals.ReadIniFile(globals.GetIniPath().c_str(), false);
    EXPECT_EQ(globals.LastDownload, 2147483647);
}

// The classic edition stores the window as X, Y, W and H in [Player], with W = 810 - 10 = 800 and
// H = 620 - 20 = 600. The cloud edition keeps the same numbers in its player section record.
TEST(GlobalsSave, ThePlayerWindowGoesToTheIniOrToTheCloudRecord)
{
    {
        Installation installation("classic");
        CGlobals globals;
        globals.CreateManagers();
        globals.SavePlayerWindowRect(RECT{10, 20, 810, 620});
        EXPECT_EQ(IniValue(installation, "Player", "X"), "10");
        EXPECT_EQ(IniValue(installation, "Player", "Y"), "20");
        EXPECT_EQ(IniValue(installation, "Player", "W"), "800");
        EXPECT_EQ(IniValue(installation, "Player", "H"), "600");
    }
    Installation installation("cloud");
    const std::string ini = installation.Ini();
    const std::string json = QvTest::ReadFile(installation.Data() / "Orvex Slides/config.json");
    CGlobals globals;
    globals.CreateManagers();
    globals.SavePlayerWindowRect(RECT{10, 20, 810, 620});
    // ValueOr(-1) makes an unset field show as -1 instead of matching.
    const PlayerSectionRecord record = globals.GetSettingsManager()->GetPlayerSectionSettings().GetBase();
    EXPECT_EQ(record.X.ValueOr(-1), 10);
    EXPECT_EQ(record.Y.ValueOr(-1), 20);
    EXPECT_EQ(record.W.ValueOr(-1), 800);
    EXPECT_EQ(record.H.ValueOr(-1), 600);
    // The cloud edition writes no ini and leaves config.json to the shut-down write.
    EXPECT_TRUE(globals.WriteIniFile(true, true));
    EXPECT_TRUE(globals.WritePlayOptions());
    EXPECT_TRUE(globals.WritePlayerStyle());
    globals.SaveLastDownload();
    EXPECT_EQ(installation.Ini(), ini);
    EXPECT_EQ(QvTest::ReadFile(installation.Data() / "Orvex Slides/config.json"), json);
}

TEST(GlobalsSave, ChannelsAreSavedAndTheConfiguredOneRestored)
{
    LocaleGuard locale;
    Installation installation("classic");
    fs::create_directories(installation.Data() / "classic/store");
    QvTest::CapturingLog log;
    CGlobals globals;
    globals.CreateManagers();

    // Saving a second channel logs the call, replaces the configured channel in memory and writes
    // it to [Screen Saver] Channel.
    globals.SaveChannel2IniFile("http://second.example/s.chn");
    EXPECT_THAT(log.Texts(), ::testing::Contains("SaveChannel2IniFile(\"http://second.example/s.chn\")"));
    EXPECT_EQ(ChannelOf(globals), L"http://second.example/s.chn");
    EXPECT_EQ(IniValue(installation, "Screen Saver", "Channel"), "http://second.example/s.chn");

    ::testing::StrictMock<QvTest::MockPlayerEngine> engine;
    QvTest::ScopedPlayerEngine scoped(&engine);
    // A channel chosen by the branch is stored first, so the restore has something to clear.
    WritePredefinedChannelFromBranch("http://branch.example/b.chn");
    globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(L"http://menu.example/m.chn");
    EXPECT_CALL(engine, SetChannel(StrEq("http://menu.example/m.chn")));
    // Restoring hands the configured channel to the engine, clears the branch's choice and writes
    // that channel back to the ini.
    globals.RestoreConfiguredChannel();
    EXPECT_FALSE(ReadChannelSetFromBranch());
    EXPECT_EQ(IniValue(installation, "Screen Saver", "Channel"), "http://menu.example/m.chn");
}

// The ini engine refuses a line break in a value: each of these writes fails
// while the writes after it succeed.

TEST(GlobalsSave, AShutDownWriteReportsARefusedChannelAndStillWritesTheRecentChannels)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals);
    // The line break makes the ini engine refuse the channel.
    globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(L"http://new.example/a\nb.chn");
    // An empty first argument still puts c.chn at the head of the recent channels.
    globals.GetSettingsManager()->UpdateRecentChannels(L"", L"http://server.example/qv/c.chn");
    QvTest::CapturingLog log;

    // The shut-down write reports failure and logs that not every value could be written.
    EXPECT_FALSE(globals.WriteIniFile(false, false));
    EXPECT_THAT(log.Texts(), ::testing::Contains(::testing::HasSubstr("not every value could be written to")));

    CGlobals reread;
    QvTest::StartUp(reread);
    // Reading the ini again shows the old channel kept and the recent channels written, with c
    // first.
    EXPECT_EQ(ChannelOf(reread), L"http://server.example/qv/lobby.chn");
    EXPECT_EQ(reread.GetSettingsManager()->GetRecentChannels(),
              (std::vector<std::wstring>{L"http://server.example/qv/c.chn", L"http://server.example/qv/a.chn",
                                         L"http://server.example/qv/b.chn"}));
}

TEST(GlobalsSave, AFullWriteReportsARefusedProxyAndStillWritesTheLaterValues)
{
    LocaleGuard locale;
    Installation installation("classic");
    CGlobals globals;
    QvTest::StartUp(globals);
    // The trailing line break makes the proxy write fail.
    globals.Proxy = L"proxy2.example:3128\n";
    globals.AcknowledgePopupAllowed = true;
    globals.GetPowerSettings().bBlockSuspendRequest = true;
    QvTest::CapturingLog log;

    EXPECT_FALSE(globals.WriteIniFile(true, false));
    EXPECT_THAT(log.Texts(), ::testing::Contains(::testing::HasSubstr("not every value could be written to")));

    // A second start-up shows the old proxy kept and the two later values written.
    CGlobals reread;
    QvTest::StartUp(reread);
    EXPECT_EQ(reread.Proxy, L"proxy.example:8080");
    EXPECT_TRUE(reread.AcknowledgePopupAllowed);
    EXPECT_TRUE(reread.GetPowerSettings().bBlockSuspendRequest);
}

// ---- the properties dialog ---------------------------------------------------------------------------

class FakePropertySheet : public IPropertySheet {
public:
    bool answer = true;
    std::vector<HWND> shown, foreground;
    bool Show(HINSTANCE, HWND parent) override
    {
        shown.push_back(parent);
        return answer;
    }
    void BringToForeground(HWND window) override { foreground.push_back(window); }
};

// With AdPropTabs=none the sheet is not shown: one stop message appears and the result is false.
// Otherwise the sheet runs and its answer becomes the result.
TEST(GlobalsProperties, HiddenPagesShowTheMessageOtherwiseTheSheetRuns)
{
    QvPlatform::ScriptedMessageBoxes boxes;
    // The scripted provider records each message box. The previous provider is restored at the end
    // of the test.
    QvPlatform::IMessageBoxProvider* previous = QvPlatform::SetMessageBoxProvider(&boxes);
    FakePropertySheet sheet;
    int context = 0;
    {
        Installation installation;
        QvTest::WriteFile(installation.IniFile(), "[General]\r\nAdPropTabs=none\r\n");
        CGlobals globals;
        globals.SetPropertySheet(&sheet);
        globals.CreateManagers();
        bool result = true;
        globals.OpenPropertiesIfAllowed(nullptr, &result, &context);
        EXPECT_FALSE(result);
        // The context pointer is stored even when the sheet is refused.
        EXPECT_EQ(globals.GetPropertySheetContext(), &context);
        EXPECT_TRUE(sheet.shown.empty());
        const auto questions = boxes.Questions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, "The Quorvanta Slide Player properties dialog is\nnot available on your system. "
                                     "Contact\nyour system administrator or\nQuorvanta for more information.");
        EXPECT_EQ(questions[0].caption, "Quorvanta");
        EXPECT_EQ(questions[0].type & MB_ICONMASK, MB_ICONSTOP);
    }
    {
        Installation installation("classic");
        CGlobals globals;
        globals.SetPropertySheet(&sheet);
        globals.CreateManagers();
        const HWND parent = reinterpret_cast<HWND>(0x1234);
        bool result = false;
        // The parent is passed to the sheet and brought forward. The sheet's answer, true here,
        // becomes the result.
        globals.OpenPropertiesIfAllowed(parent, &result, nullptr);
        EXPECT_TRUE(result);
        sheet.answer = false;
        // Null result and context pointers are accepted, and the sheet still runs.
        globals.OpenPropertiesIfAllowed(parent, nullptr, nullptr);
        EXPECT_EQ(sheet.shown, (std::vector<HWND>{parent, parent}));
        EXPECT_EQ(sheet.foreground, (std::vector<HWND>{parent, parent}));
        // Only the first block's message was shown, so opening the sheet adds no message box.
        EXPECT_EQ(boxes.Questions().size(), 1u);
    }
    QvPlatform::SetMessageBoxProvider(previous);
}

} // namespace
