/*
 * Checks how GeneralSettingsManager combines a local settings record with an optional override
 * record. Layered getters answer from a set override value first, then from a set local value,
 * then from a default. Other getters read only the local record. The page addresses are built by
 * joining the server address with a page name and the domain. The remaining tests cover the
 * setters that also write the ini, the registry and ini readers, and the folder paths. The
 * ServerPages fixture swaps the global g_pLog for a log in a temporary folder and restores the
 * previous one when it is destroyed.
 */
#include "Utils/GeneralSettingsManager.h"

#include "Platform/Profile/Registry.h"
#include "Platform/System/Environment.h"
#include "Utils/Log.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace QvUtils;

namespace {

// One getter of the layering rule: how to set a distinct value in the
// override and in the local record, and what the getter answers for each
// source.
struct LayerCase {
    std::string name;
    std::function<void(GeneralSettings&)> setOverride;
    std::function<void(GeneralSettings&)> setLocal;
    std::function<std::string(const GeneralSettingsManager&)> get;
    // Expected getter answers for each source, in gtest's printed form, so that WORD, bool,
    // wstring and vector results all compare as plain strings.
    std::string fromOverride;
    std::string fromLocal;
    std::string fromDefault;
};

// Uses gtest's PrintToString, so the expected and actual values of any printable type reduce to
// one string comparison.
template <class T> std::string Show(const T& value) { return ::testing::PrintToString(value); }

// Builds a case for a Nullable<T> member. The two setters assign through the pointer-to-member,
// and the getter calls through the pointer-to-member-function. The lambdas capture by value, so
// the case outlives the arguments.
template <class T, class G>
LayerCase NullableCase(std::string name, Nullable<T> GeneralSettings::*member, G getter, T overrideValue, T localValue,
                       T defaultValue)
{
    return {name,
            [=](GeneralSettings& s) { s.*member = overrideValue; },
            [=](GeneralSettings& s) { s.*member = localValue; },
            [=](const GeneralSettingsManager& m) { return Show((m.*getter)()); },
            Show(overrideValue),
            Show(localValue),
            Show(defaultValue)};
}

// Builds a case for a wstring member: the override gets "from xml" and the local record gets "from
// ini". Unless a default is given, neither source set is expected to give an empty string, so for
// these getters an empty string in a record counts as unset.
template <class G>
LayerCase TextCase(std::string name, std::wstring GeneralSettings::*member, G getter, std::wstring defaultValue = L"")
{
    return {name,
            [=](GeneralSettings& s) { s.*member = L"from xml"; },
            [=](GeneralSettings& s) { s.*member = L"from ini"; },
            [=](const GeneralSettingsManager& m) { return Show((m.*getter)()); },
            Show(std::wstring(L"from xml")),
            Show(std::wstring(L"from ini")),
            Show(defaultValue)};
}

// One entry per layered getter, each with an override value, a local value and a default that all
// differ.
std::vector<LayerCase> LayerCases()
{
    using M = GeneralSettingsManager;
    using S = GeneralSettings;
    // "AdPropTabs zero" puts 0, the default, in the override and still expects 0 over the local
    // 0x10, so a set zero must win. Each bool getter appears twice with the values swapped, so
    // neither source can pass by matching the default.
    std::vector<LayerCase> cases = {
        NullableCase("AdPropTabs", &S::AdPropTabs, &M::GetAdPropTabs, WORD{0x82}, WORD{0x10}, WORD{0}),
        NullableCase("AdPropTabs zero", &S::AdPropTabs, &M::GetAdPropTabs, WORD{0}, WORD{0x10}, WORD{0}),
        NullableCase("EnableWinHttp", &S::EnableWinHttp, &M::GetEnableWinHttp, true, false, false),
        NullableCase("EnableWinHttp'", &S::EnableWinHttp, &M::GetEnableWinHttp, false, true, false),
        NullableCase("TriggerSelfHealing", &S::TriggerSelfHealing, &M::GetTriggerSelfHealing, true, false, false),
        NullableCase("TriggerSelfHealing'", &S::TriggerSelfHealing, &M::GetTriggerSelfHealing, false, true, false),
        NullableCase("UseEdgeChromium", &S::UseEdgeChromium, &M::GetUseEdgeChromium, true, false, false),
        NullableCase("UseEdgeChromium'", &S::UseEdgeChromium, &M::GetUseEdgeChromium, false, true, false),
        NullableCase("VideoImplementation", &S::VideoImplementation, &M::GetVideoImplementation, 1, 3, 2),
        TextCase("ServerUrl", &S::ServerUrl, &M::GetServerUrl),
        TextCase("DomainGuid", &S::DomainGuid, &M::GetDomainGuid),
        TextCase("WebSocketUrl", &S::WebSocketUrl, &M::GetWebSocketUrl),
        TextCase("InstallationId", &S::InstallationId, &M::GetInstallationId),
        // Without a server address the pages have no default address.
        TextCase("Channel", &S::Channel, &M::GetChannelUnexpanded),
        TextCase("ConfigQuorvanIniLocation", &S::ConfigQuorvanIniLocation, &M::GetConfigQuorvanIniLocation),
        TextCase("AlertTemplateUrl", &S::AlertTemplateUrl, &M::GetAlertTemplateUrl),
    };
    // This getter has no plain Nullable member and is set through SetReplicationCachingPeriod. Its
    // expected default is 30.
    cases.push_back({"ReplicationCachingPeriod", [](S& s) { s.SetReplicationCachingPeriod(5); },
                     [](S& s) { s.SetReplicationCachingPeriod(60); },
                     [](const M& m) { return Show(m.GetReplicationCachingPeriod()); }, "5", "60", "30"});
    // Two restart times against one, so the printed vectors also differ in length.
    const std::vector<RestartTime> xmlTimes{{6, 0}, {18, 30}};
    const std::vector<RestartTime> iniTimes{{3, 15}};
    cases.push_back({"RestartTimes", [=](S& s) { s.RestartTimes = xmlTimes; }, [=](S& s) { s.RestartTimes = iniTimes; },
                     [](const M& m) { return Show(m.GetRestartTimes()); }, Show(xmlTimes), Show(iniTimes),
                     Show(std::vector<RestartTime>{})});
    return cases;
}

// Runs every case through 8 combinations of override record present, override value set and local
// value set. The 2 impossible ones are skipped, leaving 6 per case.
TEST(GeneralSettingsManager, EveryLayeredGetterPrefersOverrideThenLocalThenDefault)
{
    for (const LayerCase& c : LayerCases()) {
        for (const bool overrideRecord : {false, true})
            for (const bool overrideSet : {false, true})
                for (const bool localSet : {false, true}) {
                    // An override value can only be set when an override record exists.
                    if (overrideSet && !overrideRecord) continue;
                    GeneralSettingsManager manager;
                    GeneralSettings local;
                    if (localSet) c.setLocal(local);
                    // SetLocal is called even with an untouched record, so the "local unset"
                    // combinations still pass through the setter.
                    manager.SetLocal(local);
                    if (overrideRecord) {
                        auto override = std::make_unique<GeneralSettings>();
                        if (overrideSet) c.setOverride(*override);
                        // The manager takes ownership of the override through the unique_ptr.
                        manager.SetOverride(std::move(override));
                    }
                    // A set override wins, then a set local value, then the default. An override
                    // record with nothing set falls through to the local value.
                    const std::string& expected = overrideSet ? c.fromOverride : localSet ? c.fromLocal : c.fromDefault;
                    EXPECT_EQ(c.get(manager), expected) << c.name << " override record " << overrideRecord
                                                        << " override set " << overrideSet << " local set " << localSet;
                }
    }
}

// Each of these getters must answer from the local record only, even when an override record
// holding other values is installed.
TEST(GeneralSettingsManager, LocalOnlyGettersIgnoreTheOverride)
{
    // Every value differs between the two records and from the initial one,
    // so a getter that reads the override, or another member, shows.
    const auto fill = [](GeneralSettings& s, int n) {
        // The local record gets n = 1 and the override gets n = 2. For example, AdRun becomes 11
        // locally and 12 in the override.
        s.AdRun = 10 + n;
        s.Path = L"path" + std::to_wstring(n);
        // The bools differ by n, so the two records always hold opposite values.
        s.BrowserIsInteractive = n == 1;
        s.PlayerKind = n == 1 ? PLAYER_KIND_TVP : PLAYER_KIND_TV;
        s.DurationUserXml = 20 + n;
        s.EnableWinHttpSwitching = n == 1;
        s.EncryptUserXml = n != 1;
        s.BitfieldParametersToAddToChannel = static_cast<DWORD>(30 + n);
        s.GlobalObjectTimeToLive = 40 + n;
        s.InhibitScreensaver = static_cast<DWORD>(50 + n);
        s.locale = "locale" + std::to_string(n);
        s.PassiveFtp = n != 1;
        s.Priority = 60 + n;
        s.AspectRatioWidth = 70 + n;
        s.AspectRatioHeight = 80 + n;
        // Fills every hourly slot. The check later reads only the last slot, index 23.
        s.Schedule.fill(static_cast<SHORT>(90 + n));
        s.SchedulingPriority = 100 + n;
        s.UniquePlayerId = L"id" + std::to_wstring(n);
        s.UseCentralConfigLocation = n == 1;
        s.UserAgentString = L"agent" + std::to_wstring(n);
        s.WebServerScriptExpansion = n != 1;
    };
    GeneralSettingsManager manager;
    GeneralSettings local;
    fill(local, 1);
    manager.SetLocal(local);
    auto override = std::make_unique<GeneralSettings>();
    fill(*override, 2);
    manager.SetOverride(std::move(override));

    // 10 + 1 from the local record. The override would give 12.
    EXPECT_EQ(manager.GetAdRun(), 11);
    EXPECT_EQ(manager.GetPath(), L"path1");
    EXPECT_TRUE(manager.GetBrowserIsInteractive());
    EXPECT_EQ(manager.GetPlayerKind(), PLAYER_KIND_TVP);
    EXPECT_EQ(manager.GetDurationUserXml(), 21);
    EXPECT_TRUE(manager.GetEnableWinHttpSwitching());
    EXPECT_FALSE(manager.GetEncryptUserXml());
    EXPECT_EQ(manager.GetBitfieldParametersToAddToChannel(), 31u);
    EXPECT_EQ(manager.GetGlobalObjectTimeToLive(), 41);
    EXPECT_EQ(manager.GetInhibitScreensaver(), 51u);
    EXPECT_EQ(manager.GetLocale(), "locale1");
    EXPECT_FALSE(manager.GetPassiveFtp());
    EXPECT_EQ(manager.GetPriority(), 61);
    EXPECT_EQ(manager.GetAspectRatioWidth(), 71);
    EXPECT_EQ(manager.GetAspectRatioHeight(), 81);
    EXPECT_EQ(manager.GetSchedule()[23], 91);
    EXPECT_EQ(manager.GetSchedulingPriority(), 101);
    EXPECT_EQ(manager.GetUniquePlayerId(), L"id1");
    EXPECT_TRUE(manager.GetUseCentralConfigLocation());
    EXPECT_EQ(manager.GetUserAgentString(), L"agent1");
    EXPECT_FALSE(manager.GetWebServerScriptExpansion());
    // A manager that never received a local record answers false.
    EXPECT_FALSE(GeneralSettingsManager().GetBrowserIsInteractive()); // unset
}

// Member order matters here. dir is built before the log is created in it. The destructor body
// deletes that log and restores the previous one before dir is destroyed.
class ServerPages : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    // Swaps in a log writing to QvPlay.log in the temporary folder and keeps the old pointer for
    // the destructor.
    ILog* m_previous = std::exchange(g_pLog, CreateLog((dir / "QvPlay.log").c_str(), false, 0));
    ~ServerPages() override { delete std::exchange(g_pLog, m_previous); }
    std::string LogText() const { return QvTest::ReadFile(dir / "QvPlay.log"); }

    GeneralSettingsManager manager;
    // Installs a local record holding only a server address and a domain.
    void SetLocal(const wchar_t* serverUrl, const wchar_t* domain)
    {
        GeneralSettings local;
        local.ServerUrl = serverUrl;
        local.DomainGuid = domain;
        manager.SetLocal(local);
    }
};

TEST_F(ServerPages, BuildTheClassicServerPagesFromServerUrlAndDomain)
{
    // With a trailing slash the page name is appended to the server path, and "?domainId=" plus
    // the domain follows.
    SetLocal(L"http://server.example/qv/", L"0C5D-11");
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"http://server.example/qv/control.php?domainId=0C5D-11");
    EXPECT_EQ(manager.GetConfigQuorvanIniLocation(), L"http://server.example/qv/PlayerSettings.php?domainId=0C5D-11");
    EXPECT_EQ(manager.GetAlertTemplateUrl(), L"http://server.example/qv/getRealTimeTemplate.php?domainId=0C5D-11");

    // The override's server and domain take part in the default address.
    auto override = std::make_unique<GeneralSettings>();
    override->ServerUrl = L"https://other.example/a/b/";
    override->DomainGuid = L"XML";
    manager.SetOverride(std::move(override));
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"https://other.example/a/b/control.php?domainId=XML");

    // A server address without its final slash loses its last segment, as a URL join does.
    auto bare = std::make_unique<GeneralSettings>();
    bare->ServerUrl = L"http://server.example/qv";
    manager.SetOverride(std::move(bare));
    // This override sets no domain, so the local 0C5D-11 is used. "qv" after the last slash is
    // replaced by the page name.
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"http://server.example/control.php?domainId=0C5D-11");
}

TEST_F(ServerPages, NoServerAddressGivesNoAddressAndNoLogLine)
{
    // An empty server address, with the domain still set.
    SetLocal(L"", L"0C5D-11");
    const std::string before = LogText();
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"");
    EXPECT_EQ(manager.GetConfigQuorvanIniLocation(), L"");
    EXPECT_EQ(manager.GetAlertTemplateUrl(), L"");
    // The log text is unchanged, so the empty server case returns early without reaching the join.
    EXPECT_EQ(LogText(), before);
}

TEST_F(ServerPages, AFailedJoinIsLoggedAndGivesNoAddress)
{
    // Without a scheme the join fails. Each getter then returns an empty string and logs a line
    // naming itself and the error code.
    SetLocal(L"server.example/qv/", L"G"); // no scheme: nothing to join onto
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"");
    EXPECT_EQ(manager.GetAlertTemplateUrl(), L"");
    const std::string log = LogText();
    EXPECT_NE(log.find("GeneralSettingsManager::GetChannelUnexpanded: UrlCombineW Failed Error: 80070057"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("GeneralSettingsManager::GetAlertTemplateUrl: UrlCombineW Failed Error: "), std::string::npos);
}

// The channel falls back from a non-empty override channel to the local one. Clearing the override
// restores the local answer.
TEST(GeneralSettingsManager, ChannelOverrideRules)
{
    GeneralSettingsManager manager;
    GeneralSettings local;
    local.Channel = L"ini.chn";
    local.ServerUrl = L"http://h/";
    manager.SetLocal(local);
    auto override = std::make_unique<GeneralSettings>();
    // This installs a separate empty record. The override built above is only installed at the
    // SetOverride after it.
    manager.SetOverride(std::make_unique<GeneralSettings>()); // an empty channel element hides nothing
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"ini.chn");
    override->Channel = L"xml.chn";
    manager.SetOverride(std::move(override));
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"xml.chn");
    manager.ClearOverride();
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"ini.chn");
    // After ClearOverride no override record is held.
    EXPECT_EQ(manager.GetOverride(), nullptr);
}

// GetOverride hands out shared ownership of a const record. The reader keeps it alive after the
// manager drops it by replacing and then clearing the override.
TEST(GeneralSettingsManager, AnOverrideHeldByAReaderOutlivesItsReplacement)
{
    GeneralSettingsManager manager;
    auto first = std::make_unique<GeneralSettings>();
    first->ServerUrl = L"http://first/";
    manager.SetOverride(std::move(first));
    const std::shared_ptr<const GeneralSettings> held = manager.GetOverride();
    manager.SetOverride(std::make_unique<GeneralSettings>());
    manager.ClearOverride();
    EXPECT_EQ(held->ServerUrl, L"http://first/");
    // The manager holds no further reference, so the reader is the only owner.
    EXPECT_EQ(held.use_count(), 1);
}

// SetEnableWinHttp changes nothing while the local value is unset. It writes [General]
// EnableWinHttp to the given ini only when UseCentralConfigLocation is on and the value actually
// changes.
TEST(GeneralSettingsManager, SetEnableWinHttp)
{
    QvTest::TempDir dir;
    const std::wstring ini = (dir / "Quorvan.ini").wstring();
    struct Case {
        Nullable<bool> local;
        bool central;
        bool value;
        bool expected;
        // The expected ini text, with CR LF line endings.
        const char* file; // nullptr: no file written
    };
    const Case cases[] = {
        {Nullable<bool>(), true, true, false, nullptr},       // never configured: nothing changes
        {Nullable<bool>(true), true, true, true, nullptr},    // same value
        {Nullable<bool>(true), false, false, false, nullptr}, // changed, not written
        {Nullable<bool>(true), true, false, false, "[General]\r\nEnableWinHttp=0\r\n"},
        {Nullable<bool>(false), true, true, true, "[General]\r\nEnableWinHttp=1\r\n"},
    };
    for (const Case& c : cases) {
        // Removing the file before each case keeps one case's write from being read by the next.
        std::filesystem::remove(dir / "Quorvan.ini");
        GeneralSettingsManager manager;
        GeneralSettings local;
        local.EnableWinHttp = c.local;
        local.UseCentralConfigLocation = c.central;
        manager.SetLocal(local);
        manager.SetEnableWinHttp(c.value, ini.c_str());
        EXPECT_EQ(manager.GetEnableWinHttp(), c.expected);
        // The setter never turns an unset local value into a set one, and never clears a set one.
        EXPECT_EQ(manager.GetLocal().EnableWinHttp.HasValue(), c.local.HasValue());
        if (c.file)
            EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"), c.file);
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "Quorvan.ini"));
    }
}

// Outside the cloud edition the stored id stays. In the cloud edition a stored id that already
// includes the given text ("player-3f2a-x" for "3f2a") stays, and a different or empty id is
// replaced.
TEST(GeneralSettingsManager, SetUniquePlayerIdOnlyInTheCloudEdition)
{
    struct Case {
        bool cloud;
        const wchar_t* stored;
        const wchar_t* given;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {false, L"OLD", L"3f2a", L"OLD"},
        {true, L"player-3f2a-x", L"3f2a", L"player-3f2a-x"},
        {true, L"OLD", L"3f2a", L"3f2a"},
        {true, L"", L"3f2a", L"3f2a"},
    };
    for (const Case& c : cases) {
        GeneralSettingsManager manager;
        GeneralSettings local;
        local.SetOrvexPlayer(c.cloud);
        local.UniquePlayerId = c.stored;
        manager.SetLocal(local);
        manager.SetUniquePlayerId(c.given);
        EXPECT_EQ(manager.GetUniquePlayerId(), c.expected) << c.stored;
    }
}

// The cases show that a zero or negative width or height gives no aspect ratio. Any two positive
// parts, even 1:1, give one.
TEST(GeneralSettingsManager, AspectRatioNeedsBothParts)
{
    const std::tuple<int, int, bool> cases[] = {
        {4, 3, true}, {16, 0, false}, {0, 9, false}, {-1, 3, false}, {1, 1, true}};
    for (const auto& [w, h, expected] : cases) {
        GeneralSettingsManager manager;
        GeneralSettings local;
        local.AspectRatioWidth = w;
        local.AspectRatioHeight = h;
        manager.SetLocal(local);
        EXPECT_EQ(manager.HasAspectRatio(), expected) << w << ":" << h;
    }
}

// Both folders default to the unexpanded program data path. Only GetProgramDataFolder expands it.
// The settings.xml path stays empty until ReadIni, even for a missing ini.
TEST(GeneralSettingsManager, FoldersAndTheSettingsXmlPath)
{
    QvTest::TempDir dir;
    GeneralSettingsManager manager;
    EXPECT_EQ(manager.GetProgramDataFolderUnexpanded(), L"%programdata%\\quorvanta\\player");
    EXPECT_EQ(manager.GetDataFolder(), L"%programdata%\\quorvanta\\player");
    EXPECT_EQ(manager.GetProgramDataFolder(),
              QvPlatform::ExpandEnvironment(std::wstring_view(L"%programdata%")) + L"\\quorvanta\\player");
    EXPECT_EQ(manager.GetSettingsXmlPath(), L"");

    manager.ReadIni((dir / "missing.ini").wstring().c_str());
    EXPECT_EQ(manager.GetSettingsXmlPath(), manager.GetProgramDataFolder() + L"\\settings.xml");
    // The settings.xml path is built from the expanded folder, so no environment variable remains
    // in it.
    EXPECT_EQ(manager.GetSettingsXmlPath().find(L'%'), std::wstring::npos);

    // New folders take effect for settings.xml only at the next ReadIni. The data folder is kept
    // unexpanded.
    manager.SetProgramDataFolder(L"%TEMP%/elsewhere");
    manager.SetDataFolder(L"%TEMP%/data");
    manager.ReadIni((dir / "missing.ini").wstring().c_str());
    EXPECT_EQ(manager.GetSettingsXmlPath(),
              QvPlatform::ExpandEnvironment(std::wstring_view(L"%TEMP%")) + L"/elsewhere/settings.xml");
    EXPECT_EQ(manager.GetDataFolder(), L"%TEMP%/data");
}

// ReadRegistry reports ERROR_FILE_NOT_FOUND when the key is absent and leaves the local values as
// they were.
TEST(GeneralSettingsManager, ReadsTheRegistryBeforeTheIni)
{
    QvTest::TempDir dir;
    GeneralSettingsManager manager;
    GeneralSettings local;
    local.Path = L"kept";
    manager.SetLocal(local);
    EXPECT_EQ(manager.ReadRegistry(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(manager.GetPath(), L"kept");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring id = L"REG-ID";
    const std::wstring path = L"/opt/qv";
    const DWORD one = 1;
    // REG_SZ sizes are in bytes and include the terminating null. For example, "REG-ID" gives (6 +
    // 1) * 2 = 14.
    RegSetValueExW(key, L"UniquePlayerId", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                   static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegSetValueExW(key, L"IsOrvexPlayer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);

    EXPECT_EQ(manager.ReadRegistry(), ERROR_SUCCESS);
    EXPECT_EQ(manager.GetUniquePlayerId(), L"REG-ID");
    EXPECT_EQ(manager.GetPath(), L"/opt/qv");
    EXPECT_TRUE(manager.IsOrvexPlayer());

    // [General] is read over the registry's values: an absent Path keeps it,
    // an absent UniquePlayerId empties it.
    QvTest::WriteFile(dir / "Quorvan.ini", "[General]\nPriority=2\n");
    manager.ReadIni((dir / "Quorvan.ini").wstring().c_str());
    EXPECT_EQ(manager.GetPath(), L"/opt/qv");
    EXPECT_EQ(manager.GetUniquePlayerId(), L"");
    EXPECT_EQ(manager.GetPriority(), 2);

    // A value of another type, or another number, counts as absent.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const DWORD two = 2;
    RegSetValueExW(key, L"IsOrvexPlayer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
    RegSetValueExW(key, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), sizeof two);
    RegCloseKey(key);
    // Reading again: IsOrvexPlayer = 2 is not taken as the cloud edition, and a DWORD Path is read
    // as empty.
    manager.ReadRegistry();
    EXPECT_FALSE(manager.IsOrvexPlayer());
    EXPECT_EQ(manager.GetPath(), L"");
    // Removes the key so later tests see no registry values.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player");
}

// The setters change the in-memory values. The two write calls then add only the channel and the
// changed [General] keys to the file.
TEST(GeneralSettingsManager, SettersAndWriteBack)
{
    QvTest::TempDir dir;
    const std::wstring ini = (dir / "Quorvan.ini").wstring();
    GeneralSettingsManager manager;
    manager.SetChannel(L"http://h/c.chn");
    manager.SetAdPropTabs(0x10);
    manager.SetPriority(3);
    manager.SetTriggerSelfHealing(true);
    manager.SetUseCentralConfigLocation(true);
    HourlySchedule schedule;
    // -1 in a SHORT slot is written as its unsigned 16-bit value, 65535. The loop below expects 23
    // of these before the "1" in slot 23.
    schedule.fill(-1);
    schedule[23] = 1;
    manager.SetSchedule(schedule);
    EXPECT_EQ(manager.GetAdPropTabs(), 0x10);
    EXPECT_TRUE(manager.GetTriggerSelfHealing());
    EXPECT_TRUE(manager.GetUseCentralConfigLocation());
    EXPECT_EQ(manager.GetSchedule(), schedule);

    EXPECT_TRUE(manager.WriteChannelToIni(ini.c_str()));
    manager.WriteGeneralToIni(ini.c_str());
    std::string slots;
    for (int i = 0; i < 23; ++i)
        slots += "65535 ";
    // AdPropTabs and UseCentralConfigLocation were set above but do not appear among the written
    // keys.
    EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"),
              "[Screen Saver]\r\nChannel=http://h/c.chn\r\n[General]\r\nSchedule=" + slots +
                  "1\r\nPriority=3\r\nTriggerSelfHealing=1\r\n");

    manager.SetChannel(L"other");
    // Reading the channel back replaces the in-memory "other" with the value stored in the ini.
    manager.ReadChannelFromIni(ini.c_str());
    EXPECT_EQ(manager.GetChannelUnexpanded(), L"http://h/c.chn");
}

} // namespace
