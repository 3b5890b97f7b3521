/*
 * Tests PlayerSettingsManager's layered settings. A getter answers from the settings.xml override
 * record when that field is set, else from the base record read from the ini or config.json, else
 * from a built-in default. FakeFiles stands in for the file readers, so tests choose what
 * settings.xml and config.json yield and can check which paths were read or written. A table of
 * LayerCase entries, built from Block descriptors and member pointers, drives one test over every
 * layered getter and every valid mix of sources. The remaining tests cover both editions'
 * start-up, reloads, observers, the recent-channel list, the writers and overrides replaced while
 * other threads read.
 */
#include "Utils/PlayerSettingsManager.h"

#include "Platform/Profile/Registry.h"
#include "Platform/System/Environment.h"
#include "Utils/IniSettings.h"
#include "Utils/Log.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>

using namespace QvUtils;

namespace {

// settings.xml and config.json as a test hands them in.
class FakeFiles : public ISettingsFiles {
public:
    // The default yields an XmlOverrides with no blocks, as a settings.xml with nothing in it
    // would. Tests reassign this between reloads to decide what the next read returns.
    std::function<XmlOverrides()> xml = [] { return XmlOverrides{}; };
    // Receives the base records that the manager hands to the config.json reader, so a test can
    // fill them as the file would. The default leaves them untouched.
    std::function<void(const CloudBaseRecords&)> config = [](const CloudBaseRecords&) {};
    // Every path given to a reader is appended here, so a test can check both how often and from
    // where each file was read.
    std::vector<std::wstring> xmlPaths;
    std::vector<std::wstring> configPaths;
    // Each player-window write is kept with its path and the record it carried. Nothing reaches
    // disk.
    std::vector<std::pair<std::wstring, PlayerSectionRecord>> playerWrites;

    XmlOverrides ReadSettingsXml(const std::wstring& path) override
    {
        xmlPaths.push_back(path);
        return xml();
    }
    void ReadConfigJson(const std::wstring& path, const CloudBaseRecords& records) override
    {
        configPaths.push_back(path);
        config(records);
    }
    // Always reports success. A false from SavePlayerWindowToConfigJson in a test that uses this
    // fake therefore comes from the manager choosing not to write.
    bool UpdatePlayerObjectInConfigJson(const std::wstring& path, const PlayerSectionRecord& record) override
    {
        playerWrites.emplace_back(path, record);
        return true;
    }
};

// Marks the installation as the cloud edition for the scope.
class CloudEdition {
public:
    // Creates the machine-wide key and stores the DWORD flag as 1. The results of these calls are
    // not checked, so the cloud tests depend on the process being able to write under
    // HKEY_LOCAL_MACHINE.
    CloudEdition()
    {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
        const DWORD one = 1;
        RegSetValueExW(key, L"IsOrvexPlayer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(key);
    }
    // Removes the key when the scope ends, so later tests start from the classic edition.
    // RegDeleteKeyW only deletes a key that has no subkeys, and this one is given none.
    ~CloudEdition() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player"); }
};

// Expected paths in the tests go through the same environment expansion as the manager's, so they
// match on any machine and account.
std::wstring Expanded(const wchar_t* text) { return QvPlatform::ExpandEnvironment(std::wstring_view(text)); }

// ---- the layering rule, for every getter ---------------------------------------------------------------

struct LayerCase {
    // One layered getter, reduced to strings. setOverride builds the override record, setBase
    // writes the field into the manager's base record, get reads the getter back, and the three
    // strings give the value expected when each source wins.
    std::string name;
    // The bool separates a record that exists but leaves the field unset from one that sets it.
    // Only a set field may win, so the test needs both.
    std::function<void(XmlOverrides&, bool setValue)> setOverride;
    std::function<void(PlayerSettingsManager&)> setBase;
    std::function<std::string(PlayerSettingsManager&)> get;
    // Values are compared as printed strings. That way one table can hold bool, int, DWORD, enum
    // and wide-string getters side by side.
    std::string fromOverride, fromBase, fromDefault;
};

// Uses googletest's printer, so enums and wide strings print the same way in the values and in
// failure messages.
template <class T> std::string Show(const T& value) { return ::testing::PrintToString(value); }

// Where a block lives: its slot in the overrides and its base record.
template <class Record> struct Block {
    // Member pointer to the unique_ptr in XmlOverrides that holds this block. Case uses it to
    // create the record in place.
    std::unique_ptr<Record> XmlOverrides::*slot;
    // Base records travel by value. getBase hands out a copy, and the edited copy goes back
    // through setBase.
    std::function<Record(PlayerSettingsManager&)> getBase;
    std::function<void(PlayerSettingsManager&, const Record&)> setBase;
};

const Block<InstallerRecord> kInstaller{&XmlOverrides::Installer, [](auto& m) { return m.GetBaseInstaller(); },
                                        [](auto& m, const auto& r) { m.SetBaseInstaller(r); }};
const Block<PowerRecord> kPower{&XmlOverrides::Power, [](auto& m) { return m.GetBasePower(); },
                                [](auto& m, const auto& r) { m.SetBasePower(r); }};
const Block<ScreenSaverRecord> kScreenSaver{&XmlOverrides::ScreenSaver, [](auto& m) { return m.GetBaseScreenSaver(); },
                                            [](auto& m, const auto& r) { m.SetBaseScreenSaver(r); }};
// The player block belongs to the PlayerSectionSettings object, so both of its accessors reach
// through GetPlayerSectionSettings rather than calling the manager directly.
const Block<PlayerSectionRecord> kPlayer{&XmlOverrides::Player,
                                         [](auto& m) { return m.GetPlayerSectionSettings().GetBase(); },
                                         [](auto& m, const auto& r) { m.GetPlayerSectionSettings().SetBase(r); }};

// Binds a block and one field into a LayerCase, capturing by value so the case outlives its
// arguments. For example, ScreenSaveTimeOut built with 11, 22 and 900 expects "11", "22" or "900",
// depending on which source is set.
template <class Record, class Member, class T>
LayerCase Case(std::string name, const Block<Record>& block, Member Record::*member,
               std::function<T(PlayerSettingsManager&)> get, T fromOverride, T fromBase, T fromDefault)
{
    return {name,
            [=](XmlOverrides& o, bool setValue) {
                // The record is created only if it is absent. A second call on the same overrides
                // therefore keeps fields an earlier call has set.
                if (!(o.*block.slot)) o.*block.slot = std::make_unique<Record>();
                // When setValue is false, the record exists but the field keeps its unset state.
                // The getter must then fall through to the base.
                if (setValue) (o.*block.slot).get()->*member = fromOverride;
            },
            [=](PlayerSettingsManager& m) {
                // A read-modify-write, so that only the tested field of the base record changes
                // and the others keep their values.
                Record r = block.getBase(m);
                r.*member = fromBase;
                block.setBase(m, r);
            },
            [=](PlayerSettingsManager& m) { return Show(get(m)); },
            Show(fromOverride),
            Show(fromBase),
            Show(fromDefault)};
}

// Two cases for a flag, so that each source is told apart from the default.
template <class Record>
void AddFlag(std::vector<LayerCase>& cases, const std::string& name, const Block<Record>& block,
             Nullable<bool> Record::*member, std::function<bool(PlayerSettingsManager&)> get, bool fallback)
{
    // With fallback false, this case tells the override (true) apart from the default, but not the
    // base (false). The primed case swaps the two values, so between them both sources are
    // distinguished. A true fallback works the other way round.
    cases.push_back(Case<Record, Nullable<bool>, bool>(name, block, member, get, true, false, fallback));
    // The trailing apostrophe marks the swapped case in failure messages.
    cases.push_back(Case<Record, Nullable<bool>, bool>(name + "'", block, member, get, false, true, fallback));
}

// Builds one or two cases per layered getter. Each entry's last argument is the default the getter
// must return when neither source sets the field. Flags get two cases. Ints use 11 for the
// override and 22 for the base. Every other type picks three distinct values of its own.
std::vector<LayerCase> LayerCases()
{
    using M = PlayerSettingsManager;
    using I = InstallerRecord;
    using P = PowerRecord;
    using S = ScreenSaverRecord;
    using R = PlayerSectionRecord;
    std::vector<LayerCase> cases;
    // The record type is deduced from the return type of the block's getBase, so an int case needs
    // no explicit template arguments.
    const auto intCase = [&](std::string name, const auto& block, auto member, std::function<int(M&)> get, int def) {
        cases.push_back(Case<std::remove_cvref_t<decltype(block.getBase(std::declval<M&>()))>, Nullable<int>, int>(
            name, block, member, get, 11, 22, def));
    };
    AddFlag<I>(
        cases, "ChangeScreenSaverIsSecure", kInstaller, &I::ChangeScreenSaverIsSecure,
        [](M& m) { return m.GetChangeScreenSaverIsSecure(); }, false);
    AddFlag<I>(
        cases, "ScreenSaverIsSecure", kInstaller, &I::ScreenSaverIsSecure,
        [](M& m) { return m.GetScreenSaverIsSecure(); }, false);
    AddFlag<I>(
        cases, "ChangeScreenSaverTimeOut", kInstaller, &I::ChangeScreenSaverTimeOut,
        [](M& m) { return m.GetChangeScreenSaverTimeOut(); }, false);
    intCase(
        "ScreenSaveTimeOut", kInstaller, &I::ScreenSaveTimeOut, [](M& m) { return m.GetScreenSaveTimeOut(); }, 900);
    AddFlag<P>(
        cases, "ControlPowerManagement", kPower, &P::ControlPowerManagement,
        [](M& m) { return m.GetControlPowerManagement(); }, false);
    intCase(
        "PowerManagementMethod", kPower, &P::PowerManagementMethod, [](M& m) { return m.GetPowerManagementMethod(); },
        0);
    intCase(
        "SecsPowerdownNotAllowedStartTime", kPower, &P::SecsPowerdownNotAllowedStartTime,
        [](M& m) { return m.GetSecsPowerdownNotAllowedStartTime(); }, 0);
    intCase(
        "SecsPowerdownNotAllowedStopTime", kPower, &P::SecsPowerdownNotAllowedStopTime,
        [](M& m) { return m.GetSecsPowerdownNotAllowedStopTime(); }, 0);
    AddFlag<P>(
        cases, "DenyMonitorPowerdownRequest", kPower, &P::DenyMonitorPowerdownRequest,
        [](M& m) { return m.GetDenyMonitorPowerdownRequest(); }, false);
    AddFlag<P>(
        cases, "DenySuspendRequest", kPower, &P::DenySuspendRequest, [](M& m) { return m.GetDenySuspendRequest(); },
        false);
    AddFlag<P>(
        cases, "DenyHibernateRequest", kPower, &P::DenyHibernateRequest,
        [](M& m) { return m.GetDenyHibernateRequest(); }, false);
    intCase(
        "SecsUpdateInterval", kScreenSaver, &S::SecsUpdateInterval, [](M& m) { return m.GetSecsUpdateInterval(); }, 30);
    AddFlag<S>(
        cases, "ScreensaverDisplayMode", kScreenSaver, &S::ScreensaverDisplayMode,
        [](M& m) { return m.GetScreensaverDisplayMode(); }, false);
    AddFlag<S>(
        cases, "SetMouseCursorOffscreen", kScreenSaver, &S::SetMouseCursorOffscreen,
        [](M& m) { return m.GetSetMouseCursorOffscreen(); }, false);
    AddFlag<S>(
        cases, "InteractiveScreensaver", kScreenSaver, &S::InteractiveScreensaver,
        [](M& m) { return m.GetInteractiveScreensaver(); }, true);
    AddFlag<S>(
        cases, "EnableScreensaverAlerting", kScreenSaver, &S::EnableScreensaverAlerting,
        [](M& m) { return m.GetEnableScreensaverAlerting(); }, false);
    AddFlag<S>(
        cases, "EnableScreensaverMessaging", kScreenSaver, &S::EnableScreensaverMessaging,
        [](M& m) { return m.GetEnableScreensaverMessaging(); }, false);
    // Plain wstring fields are not Nullable. These cases therefore expect an empty string in an
    // override record to count as unset and fall through to the base, while the non-empty "xml"
    // and "ini" values always count as set.
    cases.push_back(Case<S, std::wstring, std::wstring>(
        "LocalPath", kScreenSaver, &S::LocalPath, [](M& m) { return m.GetLocalPath(); }, L"xml", L"ini", L""));

    // Adapts a getter on PlayerSectionSettings to the manager-taking signature that Case and
    // AddFlag expect.
    const auto section = [](auto get) { return [get](M& m) { return get(m.GetPlayerSectionSettings()); }; };
    AddFlag<R>(cases, "DisableTransitions", kPlayer, &R::DisableTransitions,
               section([](auto& s) { return s.GetDisableTransitions(); }), false);
    AddFlag<R>(cases, "EnableDesktopBackgroundImages", kPlayer, &R::EnableDesktopBackgroundImages,
               section([](auto& s) { return s.GetEnableDesktopBackgroundImages(); }), false);
    AddFlag<R>(cases, "EnableLockedScreenImages", kPlayer, &R::EnableLockedScreenImages,
               section([](auto& s) { return s.GetEnableLockedScreenImages(); }), false);
    AddFlag<R>(cases, "EnablePlayerAlerting", kPlayer, &R::EnablePlayerAlerting,
               section([](auto& s) { return s.GetEnablePlayerAlerting(); }), true);
    AddFlag<R>(cases, "EnablePlayerMessaging", kPlayer, &R::EnablePlayerMessaging,
               section([](auto& s) { return s.GetEnablePlayerMessaging(); }), true);
    // A DWORD mask gets three distinct values: 6 from the override, 2 from the base and 0 by
    // default.
    cases.push_back(Case<R, Nullable<DWORD>, DWORD>("MenuOptions", kPlayer, &R::MenuOptions,
                                                    section([](auto& s) { return s.GetMenuOptions(); }), 6, 2, 0));
    AddFlag<R>(cases, "OnSelectivePopupOnlyShowHighPrioritySlides", kPlayer,
               &R::OnSelectivePopupOnlyShowHighPrioritySlides,
               section([](auto& s) { return s.GetOnSelectivePopupOnlyShowHighPrioritySlides(); }), false);
    AddFlag<R>(cases, "PlayerMayExit", kPlayer, &R::PlayerMayExit,
               section([](auto& s) { return s.GetPlayerMayExit(); }), true);
    // Enum fields use three different enumerators, so the printed value names the winning source.
    cases.push_back(Case<R, Nullable<PlayerWindowStyle>, PlayerWindowStyle>(
        "Style", kPlayer, &R::Style, section([](auto& s) { return s.GetStyle(); }), NS_FULLSCREEN, NS_INPLACE,
        NS_FLOATING));
    cases.push_back(Case<R, Nullable<PopupMode>, PopupMode>("Popup", kPlayer, &R::Popup,
                                                            section([](auto& s) { return s.GetPopup(); }),
                                                            enEveryUpdate, enSelective, enNever));
    AddFlag<R>(cases, "PopupShouldBeFullScreen", kPlayer, &R::PopupShouldBeFullScreen,
               section([](auto& s) { return s.GetPopupShouldBeFullScreen(); }), false);
    AddFlag<R>(cases, "RetractPopupWhenAlertHasGone", kPlayer, &R::RetractPopupWhenAlertHasGone,
               section([](auto& s) { return s.GetRetractPopupWhenAlertHasGone(); }), false);
    AddFlag<R>(cases, "ShowOptionDisableScreensaver", kPlayer, &R::ShowOptionDisableScreensaver,
               section([](auto& s) { return s.GetShowOptionDisableScreensaver(); }), false);
    AddFlag<R>(cases, "ShowOptionStartScreensaver", kPlayer, &R::ShowOptionStartScreensaver,
               section([](auto& s) { return s.GetShowOptionStartScreensaver(); }), false);
    AddFlag<R>(cases, "ShowToolbar", kPlayer, &R::ShowToolbar, section([](auto& s) { return s.GetShowToolbar(); }),
               false);
    AddFlag<R>(cases, "ShowTrayIcon", kPlayer, &R::ShowTrayIcon, section([](auto& s) { return s.GetShowTrayIcon(); }),
               true);
    cases.push_back(Case<R, std::wstring, std::wstring>(
        "DesktopBackgroundImagesLocation", kPlayer, &R::DesktopBackgroundImagesLocation,
        section([](auto& s) { return s.GetDesktopBackgroundImagesLocation(); }), L"xml", L"ini", L""));
    cases.push_back(Case<R, std::wstring, std::wstring>(
        "LockedScreenImagesLocation", kPlayer, &R::LockedScreenImagesLocation,
        section([](auto& s) { return s.GetLockedScreenImagesLocation(); }), L"xml", L"ini", L""));
    return cases;
}

// Each case runs through six combinations. A field cannot be set in an override record that does
// not exist, so the two combinations that would need this are skipped.
TEST(PlayerSettingsManager, EveryLayeredGetterPrefersOverrideThenBaseThenDefault)
{
    for (const LayerCase& c : LayerCases()) {
        for (const bool overrideRecord : {false, true})
            for (const bool overrideSet : {false, true})
                for (const bool baseSet : {false, true}) {
                    if (overrideSet && !overrideRecord) continue;
                    // A fresh manager for each combination, never initialized, so only the
                    // built-in defaults apply and no earlier case leaks into the next.
                    PlayerSettingsManager manager(L"Quorvan.ini");
                    if (baseSet) c.setBase(manager);
                    XmlOverrides overrides;
                    if (overrideRecord) c.setOverride(overrides, overrideSet);
                    // Applied even when empty. An XmlOverrides with no blocks must leave every
                    // getter on its base value or its default.
                    manager.ApplyXmlOverrides(std::move(overrides));
                    // A set override field wins, then a set base field, then the default. An
                    // override record whose field is unset does not count.
                    const std::string& expected = overrideSet ? c.fromOverride : baseSet ? c.fromBase : c.fromDefault;
                    EXPECT_EQ(c.get(manager), expected) << c.name << " override record " << overrideRecord
                                                        << " override set " << overrideSet << " base set " << baseSet;
                }
    }
}

TEST(PlayerSettingsManager, WindowRectFillsOnlyWhatARecordSets)
{
    // GetWindowRect writes only the coordinates that some record sets, and leaves the caller's
    // values alone otherwise.
    PlayerSettingsManager manager(L"Quorvan.ini");
    int x = -1, y = -1, w = -1, h = -1;
    // With no record setting anything, all four -1 sentinels survive.
    manager.GetPlayerSectionSettings().GetWindowRect(x, y, w, h);
    EXPECT_EQ(std::tie(x, y, w, h), std::make_tuple(-1, -1, -1, -1));

    PlayerSectionRecord base;
    base.X = 10;
    base.Y = 20;
    base.W = 800;
    manager.GetPlayerSectionSettings().SetBase(base);
    XmlOverrides overrides;
    overrides.Player = std::make_unique<PlayerSectionRecord>();
    overrides.Player->X = 99;
    manager.ApplyXmlOverrides(std::move(overrides));
    manager.GetPlayerSectionSettings().GetWindowRect(x, y, w, h);
    // The override's X of 99 replaces the base's 10, Y and W still come from the base, and H keeps
    // the caller's -1. The rectangle is merged field by field.
    EXPECT_EQ(std::tie(x, y, w, h), std::make_tuple(99, 20, 800, -1));
}

TEST(PlayerSettingsManager, ShowTrayIconLogsItsSource)
{
    QvTest::TempDir dir;
    // Installs a log writing into the temporary folder and keeps the previous global log so it can
    // be restored. The temporary log is deleted before its file is read.
    ILog* previous = std::exchange(g_pLog, CreateLog((dir / "QvPlay.log").c_str(), false, 0));
    PlayerSettingsManager manager(L"Quorvan.ini");
    // The first call finds neither source set and answers from the default, which is logged as the
    // bare value.
    EXPECT_TRUE(manager.GetPlayerSectionSettings().GetShowTrayIcon());
    PlayerSectionRecord base;
    base.ShowTrayIcon = true;
    manager.GetPlayerSectionSettings().SetBase(base);
    EXPECT_TRUE(manager.GetPlayerSectionSettings().GetShowTrayIcon());
    XmlOverrides overrides;
    overrides.Player = std::make_unique<PlayerSectionRecord>();
    overrides.Player->ShowTrayIcon = false;
    manager.ApplyXmlOverrides(std::move(overrides));
    EXPECT_FALSE(manager.GetPlayerSectionSettings().GetShowTrayIcon());
    delete std::exchange(g_pLog, previous);

    const std::string log = QvTest::ReadFile(dir / "QvPlay.log");
    // Each line is searched with its CRLF ending included. The order of the three positions then
    // shows the default, ini and xml answers were logged in call order.
    const std::size_t first = log.find("PlayerSettingsManager::GetShowTrayIcon:true\r\n");
    const std::size_t second = log.find("PlayerSettingsManager::GetShowTrayIcon:Ini file:ShowTrayIcon is true\r\n");
    const std::size_t third = log.find("PlayerSettingsManager::GetShowTrayIcon:Xml file:ShowTrayIcon is false\r\n");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    ASSERT_NE(third, std::string::npos) << log;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST(PlayerSettingsManager, LogFlagsOfSettingsXmlReplaceTheIniMask)
{
    QvTest::TempDir dir;
    // The ini sets only the timing flag, which becomes both the base mask and the value that is
    // read back.
    QvTest::WriteFile(dir / "Quorvan.ini", "[Logging]\nLOGFLAG_TIMING=1\n");
    auto files = std::make_shared<FakeFiles>();
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring(), files);
    manager.Initialize();
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_TIMING);

    files->xml = [] {
        XmlOverrides o;
        o.LogFlags = LOGFLAG_KEEP;
        return o;
    };
    // A reload asks the fake again, so the functor assigned just above decides the new overrides.
    // The xml mask replaces the ini mask instead of being OR-ed into it.
    manager.ReloadXmlSettings();
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_KEEP);

    files->xml = [] { return XmlOverrides{}; }; // a later file without a logging block
    manager.ReloadXmlSettings();
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_TIMING);
    // The base mask is untouched by any override, so it still holds the ini value after all the
    // reloads.
    EXPECT_EQ(manager.GetBaseLogFlags(), LOGFLAG_TIMING);
}

TEST(PlayerSettingsManager, AlertLevelsOfTheIniComeFirst)
{
    const auto level = [](int left) {
        auto l = MakeAlertLevel();
        l->Left = left;
        return l;
    };
    QvTest::TempDir dir;
    // Two ini levels, "Default" and "2". The test reads the first bracketed number of each back as
    // Left.
    QvTest::WriteFile(dir / "Quorvan.ini", "[AlertLevels]\nALERTLEVEL_Default=[1 0 0 0]\nALERTLEVEL_2=[2 0 0 0]\n");
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
    manager.Initialize();
    XmlOverrides overrides;
    overrides.AlertLevels = std::make_unique<AlertLevelMap>();
    (*overrides.AlertLevels)[L"7"] = level(70);
    (*overrides.AlertLevels)[L"2"] = level(20);
    manager.ApplyXmlOverrides(std::move(overrides));

    // "2" is found among the ini levels (Left 2), ahead of the xml's own "2" with Left 20.
    EXPECT_EQ(manager.GetAlertLevel(L"2")->Left, 2);
    EXPECT_EQ(manager.GetAlertLevel(L"7")->Left, 1); // the ini's "default" before the xml's "7"
    // An empty name finds nothing, even though the ini has a default level.
    EXPECT_EQ(manager.GetAlertLevel(L""), nullptr);

    // Without ini levels the settings.xml levels answer, "default" last.
    PlayerSettingsManager bare(L"Quorvan.ini");
    // With no ini levels and no overrides there are no levels at all, so even an unknown name
    // yields null.
    EXPECT_EQ(bare.GetAlertLevel(L"7"), nullptr);
    XmlOverrides xmlOnly;
    xmlOnly.AlertLevels = std::make_unique<AlertLevelMap>();
    (*xmlOnly.AlertLevels)[L"7"] = level(70);
    (*xmlOnly.AlertLevels)[L"default"] = level(5);
    bare.ApplyXmlOverrides(std::move(xmlOnly));
    EXPECT_EQ(bare.GetAlertLevel(L"7")->Left, 70);
    // No level named "9" exists, so the xml's "default" (Left 5) answers. The xml's default is
    // used only when no ini levels exist.
    EXPECT_EQ(bare.GetAlertLevel(L"9")->Left, 5);
}

TEST(PlayerSettingsManager, ClassicStartReadsEverySection)
{
    auto files = std::make_shared<FakeFiles>();
    // A checked-in classic ini with the fake readers. Initialize reads every ini section and asks
    // for settings.xml, which the fake answers with no overrides, so every value below comes from
    // the ini.
    PlayerSettingsManager manager(QvTest::DataPath("config/classic.ini").wstring(), files);
    manager.Initialize();
    const GeneralSettingsManager& general = manager.GetGeneralSettingsManager();
    EXPECT_FALSE(general.IsOrvexPlayer());
    EXPECT_EQ(general.GetChannelUnexpanded(), L"http://server.example/qv/lobby.chn");
    EXPECT_EQ(general.GetAdPropTabs(), 0x82);
    EXPECT_EQ(general.GetPriority(), 7);
    EXPECT_EQ(manager.GetScreenSaverIsSecure(), true);
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 300);
    EXPECT_EQ(manager.GetSecsUpdateInterval(), 600);
    EXPECT_EQ(manager.GetLocalPath(), L"%LOCALAPPDATA%\\cache");
    EXPECT_FALSE(manager.GetInteractiveScreensaver());
    EXPECT_EQ(manager.GetPowerManagementMethod(), 0);
    EXPECT_EQ(manager.GetSecsPowerdownNotAllowedStopTime(), 7200);
    EXPECT_EQ(manager.GetPlayerSectionSettings().GetStyle(), NS_FULLSCREEN);
    EXPECT_FALSE(manager.GetPlayerSectionSettings().GetPlayerMayExit());
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_TIMING | LOGFLAG_KEEP);
    EXPECT_EQ(manager.GetAlertLevel(L"3")->Right, 90);
    EXPECT_EQ(manager.GetAlertLevel(L"5")->Right, 100); // "default"
    EXPECT_EQ(manager.GetPredefinedChannelText(1), L"http://server.example/qv/news2.chn");
    // An index with no entry yields an empty string rather than failing.
    EXPECT_EQ(manager.GetPredefinedChannelText(7), L"");
    EXPECT_EQ(manager.GetPredefinedChannels().size(), 2u);
    EXPECT_TRUE(manager.GetBaseScreenSaver().RD_DisableLockedDesktop);

    // settings.xml is read once, from the program-data folder.
    ASSERT_EQ(files->xmlPaths.size(), 1u);
    EXPECT_EQ(files->xmlPaths[0], general.GetProgramDataFolder() + L"\\settings.xml");
    EXPECT_TRUE(files->configPaths.empty());

    // The recent channels are read on request, without the configured channel.
    EXPECT_TRUE(manager.GetRecentChannels().empty());
    // The list stays empty until it is explicitly read. The configured channel of the ini does not
    // appear in it.
    manager.ReadRecentChannels();
    EXPECT_EQ(manager.GetRecentChannels(),
              (std::vector<std::wstring>{L"http://server.example/qv/a.chn", L"http://server.example/qv/b.chn"}));
}

TEST(PlayerSettingsManager, DefaultsWithoutAConfigurationFile)
{
    QvTest::TempDir dir;
    // An uninitialized manager answers from the getters' built-in fallbacks, such as 900 and 30.
    PlayerSettingsManager fresh(L"Quorvan.ini");
    EXPECT_EQ(fresh.GetScreenSaveTimeOut(), 900);
    EXPECT_EQ(fresh.GetSecsUpdateInterval(), 30);
    EXPECT_EQ(fresh.GetLogFlags(), 0u);

    // Initialize with a file that does not exist fills the base records with the ini readers' own
    // defaults. These can differ from the getters' fallbacks: SecsUpdateInterval becomes 3600, not
    // 30.
    PlayerSettingsManager manager((dir / "missing.ini").wstring());
    manager.Initialize();
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 900);
    EXPECT_FALSE(manager.GetChangeScreenSaverTimeOut());
    EXPECT_EQ(manager.GetSecsUpdateInterval(), 3600);
    EXPECT_EQ(manager.GetLocalPath(), kDefaultLocalPath);
    EXPECT_TRUE(manager.GetInteractiveScreensaver());
    EXPECT_TRUE(manager.GetEnableScreensaverAlerting());
    EXPECT_TRUE(manager.GetEnableScreensaverMessaging());
    EXPECT_EQ(manager.GetPowerManagementMethod(), 1);
    EXPECT_EQ(manager.GetSecsPowerdownNotAllowedStartTime(), 28800);
    EXPECT_EQ(manager.GetSecsPowerdownNotAllowedStopTime(), 64800);
    EXPECT_TRUE(manager.GetDenyMonitorPowerdownRequest());
    EXPECT_EQ(manager.GetLogFlags(), 0u);
    EXPECT_EQ(manager.GetAlertLevel(L"default"), nullptr);
    EXPECT_TRUE(manager.GetPredefinedChannels().empty());
    const PlayerSectionSettings& player = manager.GetPlayerSectionSettings();
    EXPECT_TRUE(player.GetShowToolbar());
    EXPECT_EQ(player.GetPopup(), enNever);
    EXPECT_TRUE(player.GetPlayerMayExit());
    EXPECT_TRUE(player.GetRetractPopupWhenAlertHasGone());
    const GeneralSettingsManager& general = manager.GetGeneralSettingsManager();
    EXPECT_EQ(general.GetAdPropTabs(), 0xFFFF);
    EXPECT_TRUE(general.GetEnableWinHttp());
    EXPECT_EQ(general.GetVideoImplementation(), 2);
    EXPECT_EQ(general.GetReplicationCachingPeriod(), 30);
    EXPECT_EQ(general.GetChannelUnexpanded(), L"");
    // With no location configured, the folder is derived under program data and returned expanded.
    EXPECT_EQ(manager.GetDesktopBackgroundImagesFolder(),
              Expanded(L"%programdata%\\quorvanta\\player\\DesktopBackgroundImages"));
}

TEST(PlayerSettingsManager, ReloadReplacesEveryOverride)
{
    auto files = std::make_shared<FakeFiles>();
    PlayerSettingsManager manager(L"Quorvan.ini", files);
    // The first settings.xml carries every block, including a general override and log flags.
    files->xml = [] {
        XmlOverrides o;
        o.General = std::make_unique<GeneralSettings>();
        o.General->Channel = L"xml.chn";
        o.Installer = std::make_unique<InstallerRecord>();
        o.Installer->ScreenSaveTimeOut = 60;
        o.ScreenSaver = std::make_unique<ScreenSaverRecord>();
        o.Power = std::make_unique<PowerRecord>();
        o.Player = std::make_unique<PlayerSectionRecord>();
        o.AlertLevels = std::make_unique<AlertLevelMap>();
        o.LogFlags = LOGFLAG_KEEP;
        return o;
    };
    manager.GetGeneralSettingsManager().ReadIni(L"missing.ini"); // sets the settings.xml path
    manager.ReloadXmlSettings();
    // The installer block's 60 wins over the default 900 once the reload has run.
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 60);
    EXPECT_NE(manager.GetGeneralSettingsManager().GetOverride(), nullptr);

    files->xml = [] {
        XmlOverrides o;
        o.Player = std::make_unique<PlayerSectionRecord>();
        o.Player->ShowToolbar = true;
        return o;
    };
    // The second file carries only a player block. Each block it lacks must drop back to base or
    // default rather than keep the previous reload's value.
    manager.ReloadXmlSettings();
    EXPECT_TRUE(manager.GetPlayerSectionSettings().GetShowToolbar());
    EXPECT_NE(manager.GetPlayerSectionSettings().GetOverride(), nullptr);
    EXPECT_EQ(manager.GetGeneralSettingsManager().GetOverride(), nullptr);
    EXPECT_EQ(manager.GetGeneralSettingsManager().GetChannelUnexpanded(), L"");
    // Back to the default 900, since the first file's installer override was dropped.
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 900);
    EXPECT_EQ(manager.GetLogFlags(), 0u);

    // Without readers settings.xml counts as absent: every override goes.
    PlayerSettingsManager noFiles(L"Quorvan.ini");
    XmlOverrides o;
    o.Player = std::make_unique<PlayerSectionRecord>();
    noFiles.ApplyXmlOverrides(std::move(o));
    noFiles.ReloadXmlSettings();
    EXPECT_EQ(noFiles.GetPlayerSectionSettings().GetOverride(), nullptr);
}

TEST(PlayerSettingsManager, ObserversAreToldInOrderWithoutTheLock)
{
    struct Observer : ISettingsObserver {
        // The callback reads the manager while being notified, which would deadlock if listeners
        // were called under the manager's lock.
        PlayerSettingsManager* manager = nullptr;
        std::vector<std::string>* calls = nullptr;
        std::string name;
        void OnSettingsChanged() override
        {
            // Asking the manager from the callback must not deadlock.
            calls->push_back(name + ":" + std::to_string(manager->GetLogFlags()));
        }
    };
    PlayerSettingsManager manager(L"Quorvan.ini");
    std::vector<std::string> calls;
    Observer first, second;
    first.manager = second.manager = &manager;
    first.calls = second.calls = &calls;
    first.name = "first";
    second.name = "second";
    manager.AddListener(&first);
    // A null listener is accepted and skipped. The expected calls show no entry for it.
    manager.AddListener(nullptr);
    manager.AddListener(&second);
    XmlOverrides o;
    o.LogFlags = 5;
    // Applying notifies each listener once, in registration order, with flags 5 already visible.
    manager.ApplyXmlOverrides(std::move(o));
    // The reload has no readers, so every override goes. Flags fall back to 0 and the listeners
    // are told a second time.
    manager.ReloadXmlSettings();
    EXPECT_EQ(calls, (std::vector<std::string>{"first:5", "second:5", "first:0", "second:0"}));
}

TEST(PlayerSettingsManager, RecentChannelList)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Quorvan.ini",
                      "[Screen Saver]\nChannel_00=a\nChannel_01=b\nChannel_02=c\nChannel_03=d\nChannel_04=e\n");
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
    manager.ReadRecentChannels();
    // UpdateRecentChannels(old, new) removes every entry exactly equal to old, puts new in front
    // and keeps at most five entries. Here nothing matches "none", "f" goes in front and "e" is
    // dropped.
    manager.UpdateRecentChannels(L"none", L"f");
    EXPECT_EQ(manager.GetRecentChannels(), (std::vector<std::wstring>{L"f", L"a", L"b", L"c", L"d"}));
    // Traced: "f" is removed and "b" put in front, giving b a b c d. The next call removes both
    // "b" and prepends "x", giving x a c d.
    manager.UpdateRecentChannels(L"f", L"b");
    manager.UpdateRecentChannels(L"b", L"x");
    EXPECT_EQ(manager.GetRecentChannels(), (std::vector<std::wstring>{L"x", L"a", L"c", L"d"}));
    manager.UpdateRecentChannels(L"A", L"a"); // exact comparison: "a" stays and comes again
    // No entry equals "A", so nothing is removed and a second "a" is prepended: a x a c d.
    EXPECT_EQ(manager.GetRecentChannels(), (std::vector<std::wstring>{L"a", L"x", L"a", L"c", L"d"}));
    manager.UpdateRecentChannels(L"a", L"y");
    // Both copies of "a" are removed before "y" is prepended, leaving y x c d.
    EXPECT_EQ(manager.GetRecentChannels(), (std::vector<std::wstring>{L"y", L"x", L"c", L"d"}));
    EXPECT_EQ(manager.GetRecentChannel(0), L"y");
    EXPECT_EQ(manager.GetRecentChannel(3), L"d");
    EXPECT_EQ(manager.GetRecentChannel(7), L"");
    // An index beyond either end yields an empty string.
    EXPECT_EQ(manager.GetRecentChannel(-1), L"");
}

TEST(PlayerSettingsManager, AStartWithAChannelKeepsTheStoredRecentChannels)
{
    QvTest::TempDir dir;
    const std::string stored = "[Screen Saver]\r\nChannel=lobby.chn\r\nChannel_00=a.chn\r\nChannel_01=b.chn\r\n";
    QvTest::WriteFile(dir / "Quorvan.ini", stored);
    {
        // The channel from the command line replaces the configured one and the
        // list is never read; the shut-down write keeps the stored entries.
        PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
        manager.Initialize();
        manager.GetGeneralSettingsManager().SetChannel(L"cmdline.chn");
        // The write reports success yet leaves the file byte for byte as stored, because the list
        // was never read.
        EXPECT_TRUE(manager.WriteRecentChannels());
        EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"), stored);
    }
    {
        // A channel chosen during such a run is added in front of them.
        PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
        manager.Initialize();
        manager.GetGeneralSettingsManager().SetChannel(L"cmdline.chn");
        // The old channel is the configured one and is not in the unread list. Only the new
        // channel is added, in front of the stored a.chn and b.chn.
        manager.UpdateRecentChannels(L"lobby.chn", L"new.chn");
        manager.WriteRecentChannels();
        EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"),
                  "[Screen Saver]\r\nChannel=lobby.chn\r\nChannel_00=new.chn\r\nChannel_01=a.chn\r\n"
                  "Channel_02=b.chn\r\n");
    }
    {
        // A list that was read and emptied on purpose is written empty.
        PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
        manager.Initialize();
        // The file is rewritten under the manager so that the read finds no entries. The stored
        // entries are then put back, and the write must still remove them because the list was
        // read.
        QvTest::WriteFile(dir / "Quorvan.ini", "[Screen Saver]\r\nChannel=lobby.chn\r\n");
        manager.ReadRecentChannels();
        QvTest::WriteFile(dir / "Quorvan.ini", stored);
        manager.WriteRecentChannels();
        EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"), "[Screen Saver]\r\nChannel=lobby.chn\r\n");
    }
}

TEST(PlayerSettingsManager, ImageFolders)
{
    PlayerSettingsManager manager(L"Quorvan.ini");
    PlayerSectionRecord base;
    base.DesktopBackgroundImagesLocation = L"%USERPROFILE%\\backgrounds";
    manager.GetPlayerSectionSettings().SetBase(base);
    // A configured location is returned exactly as configured, without expanding its variable.
    EXPECT_EQ(manager.GetDesktopBackgroundImagesFolder(), L"%USERPROFILE%\\backgrounds"); // as configured
    // An unset location is derived from the data folder, by default under program data, and the
    // derived path is expanded.
    EXPECT_EQ(manager.GetLockedScreenImagesFolder(), Expanded(L"%programdata%\\quorvanta\\player\\LockedScreenImages"));
    manager.GetGeneralSettingsManager().SetDataFolder(L"%TEMP%/data");
    // After SetDataFolder, the derived folder follows the new data folder, keeping its forward
    // slash.
    EXPECT_EQ(manager.GetLockedScreenImagesFolder(), Expanded(L"%TEMP%/data/LockedScreenImages"));
}

TEST(PlayerSettingsManager, SettersAndWritersOfTheClassicEdition)
{
    QvTest::TempDir dir;
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
    // The setters change the base values in memory only. Nothing is written until one of the
    // writers runs.
    manager.SetLocalPath(L"/srv/store");
    manager.SetSecsUpdateInterval(0);
    manager.SetSetMouseCursorOffscreen(true);
    manager.SetScreensaverDisplayMode(true);
    EXPECT_EQ(manager.GetLocalPath(), L"/srv/store");
    EXPECT_EQ(manager.GetSecsUpdateInterval(), 0); // set, so not the default 30
    EXPECT_TRUE(manager.GetSetMouseCursorOffscreen());

    // With false, the writer reports success but creates no file.
    EXPECT_TRUE(manager.WriteScreenSaverSettings(false));
    EXPECT_FALSE(std::filesystem::exists(dir / "Quorvan.ini"));
    manager.WriteScreenSaverSettings(true);
    // Booleans are written as 0 or 1, and keys never set in the base do not appear in the section
    // except the two written as 0.
    EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"),
              "[Screen Saver]\r\nLocalPath=/srv/store\r\nSecsUpdateInterval=0\r\nScreensaverDisplayMode=1\r\n"
              "LaunchFullScreen=0\r\nMinimizeOpenWindowsOnBranch=0\r\n");

    // The popup writer keeps the folded menu mask in the base record.
    std::filesystem::remove(dir / "Quorvan.ini");
    PlayerSectionRecord player;
    player.MenuOptions = 0x10;
    player.ShowOptionStartScreensaver = true;
    player.ShowOptionDisableScreensaver = false;
    player.Style = NS_INPLACE;
    manager.GetPlayerSectionSettings().SetBase(player);
    EXPECT_TRUE(manager.WritePopupSettings());
    // The mask 0x10 becomes 0x14 with the start option on and the disable option off, and the new
    // mask is stored back in the base record.
    EXPECT_EQ(manager.GetPlayerSectionSettings().GetMenuOptions(), 0x14u);
    EXPECT_TRUE(manager.WritePlayerStyle());
    EXPECT_TRUE(manager.WritePlayOptions());
    // The three writers fill one [Player] section in call order, and the mask of 0x14 is written
    // as decimal 20.
    EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini"), "[Player]\r\nMenuOptions=20\r\nStyle=1\r\nPlayOptions=512\r\n");

    // Installer and power: what the power settings do when they save.
    std::filesystem::remove(dir / "Quorvan.ini");
    // Reading from the absent file fills the installer base with defaults. The edited copy
    // therefore keeps the other fields' default values.
    manager.ReadInstallerSettings();
    InstallerRecord installer = manager.GetBaseInstaller();
    installer.ScreenSaveTimeOut = 600;
    installer.ChangeScreenSaverTimeOut = true;
    manager.SetBaseInstaller(installer);
    EXPECT_TRUE(manager.WriteInstallerSettings());
    manager.ReadPowerSettings();
    EXPECT_TRUE(manager.WritePowerSettings());
    const std::string bytes = QvTest::ReadFile(dir / "Quorvan.ini");
    // Only the installer section is compared exactly. The power section is checked just for its
    // heading and first key.
    EXPECT_EQ(bytes.substr(0, bytes.find("[Optimize")),
              "[Installer]\r\nScreenSaveTimeOut=600\r\nChangeScreenSaverIsSecure=0\r\nChangeScreenSaverTimeOut=1\r\n");
    EXPECT_NE(bytes.find("[OptimizeScreenSaverEffectiveness]\r\nControlPowerManagement=0\r\n"), std::string::npos);
    EXPECT_FALSE(manager.SavePlayerWindowToConfigJson()); // classic edition
}

TEST(PlayerSettingsManager, CloudStartReadsConfigJsonAndTheCredentials)
{
    // Once in machine mode and once in user mode. The data folder follows the mode, while
    // config.json is read from program data in both.
    for (const bool userMode : {false, true}) {
        QvTest::TempDir dir;
        QvTest::WriteFile(dir / "Quorvan.ini", "[General]\nCredentialKey=0123456789abcdef\nPriority=9\n"
                                               "[Logging]\nLOGFLAG_MCI=1\n");
        // The registry flag is set anew in each iteration and removed at its end, so each pass
        // starts the cloud edition on its own.
        CloudEdition cloud;
        auto files = std::make_shared<FakeFiles>();
        // The fake writes into the records that the manager passes to the config.json reader, as
        // the file's contents would.
        files->config = [userMode](const CloudBaseRecords& r) {
            r.Orvex.SetIsUserMode(userMode);
            r.General.InstallationId = L"cloud-id";
            r.ScreenSaver.SecsUpdateInterval = 120;
            r.Player.Style = NS_FULLSCREEN;
            r.LogFlags = LOGFLAG_TIMING;
            r.AlertLevels[L"urgent"] = MakeAlertLevel();
        };
        PlayerSettingsManager manager((dir / "Quorvan.ini").wstring(), files);
        manager.Initialize();

        const std::wstring programData = Expanded(L"%ProgramData%") + L"/Orvex Slides";
        const std::wstring dataFolder = userMode ? Expanded(L"%LOCALAPPDATA%") + L"/Orvex Slides" : programData;
        const GeneralSettingsManager& general = manager.GetGeneralSettingsManager();
        EXPECT_TRUE(general.IsOrvexPlayer());
        EXPECT_EQ(files->configPaths, (std::vector<std::wstring>{programData + L"/config.json"}));
        EXPECT_EQ(general.GetProgramDataFolder(), programData);
        EXPECT_EQ(general.GetDataFolder(), dataFolder);
        EXPECT_EQ(manager.GetLocalPath(), dataFolder + L"/Store");
        EXPECT_EQ(manager.GetOrvexSettings().GetCredentialFile(), dataFolder + L"/Store/data.json");
        // The ini's credential key counts as configured even though the ini's other General values
        // are ignored.
        EXPECT_TRUE(manager.GetOrvexSettings().HasConfiguredCredentialKey());
        EXPECT_EQ(general.GetInstallationId(), L"cloud-id");
        EXPECT_EQ(manager.GetSecsUpdateInterval(), 120);
        EXPECT_EQ(manager.GetPlayerSectionSettings().GetStyle(), NS_FULLSCREEN);
        EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_TIMING);
        EXPECT_NE(manager.GetAlertLevel(L"urgent"), nullptr);
        // Neither the ini sections nor settings.xml are read in the cloud edition.
        EXPECT_EQ(general.GetPriority(), 5);
        EXPECT_TRUE(files->xmlPaths.empty());
        EXPECT_EQ(general.GetSettingsXmlPath(), L"");

        // The player section is not written to the ini; the window goes to config.json.
        EXPECT_TRUE(manager.WritePlayOptions());
        EXPECT_TRUE(manager.WritePopupSettings());
        EXPECT_TRUE(manager.WritePlayerStyle());
        // The player writers report success but put no [Player] section into the ini.
        EXPECT_EQ(QvTest::ReadFile(dir / "Quorvan.ini").find("[Player]"), std::string::npos);
        EXPECT_TRUE(manager.SavePlayerWindowToConfigJson());
        ASSERT_EQ(files->playerWrites.size(), 1u);
        EXPECT_EQ(files->playerWrites[0].first, programData + L"/config.json");
        // One write goes to program data's config.json, carrying the style that the config.json
        // reader set.
        EXPECT_EQ(files->playerWrites[0].second.Style, Nullable<PlayerWindowStyle>(NS_FULLSCREEN));
    }
}

TEST(PlayerSettingsManager, CloudStartWithoutAnyCredentialKeySetting)
{
    QvTest::TempDir dir;
    CloudEdition cloud;
    // No ini file and no readers. The cloud edition still starts in machine mode with the store
    // under program data.
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring());
    manager.Initialize();
    EXPECT_FALSE(manager.GetOrvexSettings().HasConfiguredCredentialKey());
    EXPECT_FALSE(manager.GetOrvexSettings().GetIsUserMode());
    EXPECT_EQ(manager.GetLocalPath(), Expanded(L"%ProgramData%") + L"/Orvex Slides/Store");
    EXPECT_FALSE(manager.SavePlayerWindowToConfigJson()); // nothing to write through
}

// Overrides replaced on one thread while others read: every answer belongs
// to one published set, and no reader touches a freed record (AddressSanitizer
// watches the latter). The writes begin only once every reader has read, so
// that they do run while the readers read, however the threads are scheduled.
TEST(PlayerSettingsManager, OverridesReplacedWhileOtherThreadsRead)
{
    // The base timeout of 300 is what readers see whenever an empty override set is published.
    PlayerSettingsManager manager(L"Quorvan.ini");
    InstallerRecord base;
    base.ScreenSaveTimeOut = 300;
    manager.SetBaseInstaller(base);
    // Each generation n is internally consistent: timeout n*100, log flags n, alert Left n, a
    // 200-character guid and a 100-character location built from one letter. A read that mixes
    // sets or touches freed memory shows up as a value outside generations 1 and 2.
    const auto make = [](int n) {
        XmlOverrides o;
        o.Installer = std::make_unique<InstallerRecord>();
        o.Installer->ScreenSaveTimeOut = n * 100;
        o.General = std::make_unique<GeneralSettings>();
        o.General->ServerUrl = L"http://server-" + std::to_wstring(n) + L".example/qv/";
        o.General->DomainGuid = std::wstring(200, static_cast<wchar_t>(L'a' + n));
        o.Player = std::make_unique<PlayerSectionRecord>();
        o.Player->DesktopBackgroundImagesLocation = std::wstring(100, static_cast<wchar_t>(L'a' + n));
        o.AlertLevels = std::make_unique<AlertLevelMap>();
        (*o.AlertLevels)[L"1"] = MakeAlertLevel();
        (*o.AlertLevels)[L"1"]->Left = n;
        o.LogFlags = static_cast<DWORD>(n);
        return o;
    };

    constexpr int kReaders = 3;
    std::latch everyReaderRead(kReaders);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<long> reads{0};
    const auto reader = [&] {
        for (bool first = true; !done.load(); first = false) {
            const int timeOut = manager.GetScreenSaveTimeOut();
            // 100 and 200 come from the two generations, and 300 from the base.
            if (timeOut != 100 && timeOut != 200 && timeOut != 300) ++wrong;
            const std::wstring channel = manager.GetGeneralSettingsManager().GetChannelUnexpanded();
            // Any non-empty channel must contain the query string the readers check for. An empty
            // one is allowed while no general override is published.
            if (!channel.empty() && channel.find(L"/control.php?domainId=") == std::wstring::npos) ++wrong;
            const std::wstring location = manager.GetPlayerSectionSettings().GetDesktopBackgroundImagesLocation();
            // The letters 'b' and 'c' are 'a' plus 1 and 'a' plus 2, the only generations
            // published.
            if (!location.empty() && location != std::wstring(100, L'b') && location != std::wstring(100, L'c'))
                ++wrong;
            if (const auto level = manager.GetAlertLevel(L"1"); level && level->Left != 1 && level->Left != 2) ++wrong;
            // Flags are 0, 1 or 2, since the empty set falls back to the mask of 0.
            if (const DWORD flags = manager.GetLogFlags(); flags > 2) ++wrong;
            // A general override returned from the manager must still show its full 200-character
            // guid while it is being inspected.
            if (const auto held = manager.GetGeneralSettingsManager().GetOverride())
                if (held->DomainGuid.size() != 200) ++wrong;
            ++reads;
            // Each reader counts down only after its first complete read, so the latch opens once
            // all three have read at least once.
            if (first) everyReaderRead.count_down();
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back(reader);
    // Waited for with a bound in real time, so that a reader that never
    // reads fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polled with try_wait rather than a blocking wait, so the deadline can end the wait.
    bool started = everyReaderRead.try_wait();
    while (!started && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        started = everyReaderRead.try_wait();
    }
    if (started)
        for (int i = 0; i < 3000; ++i)
            manager.ApplyXmlOverrides(i % 3 == 2 ? XmlOverrides{} : make(1 + i % 2));
    // Set even when the readers never started, so every thread leaves its loop and the joins below
    // return.
    done = true;
    for (std::thread& t : readers)
        t.join();
    // Asserted only after the joins, so a failure never leaves threads running.
    ASSERT_TRUE(started) << "not every reader read within 30 s";
    EXPECT_EQ(wrong.load(), 0);
    // Each reader has read at least once, or the writes would not have run.
    EXPECT_GE(reads.load(), kReaders);
}

} // namespace
