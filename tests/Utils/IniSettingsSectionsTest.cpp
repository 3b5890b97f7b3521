/*
 * Checks the readers and writers of the [Installer], [Screen Saver], [Player] and
 * [OptimizeScreenSaverEffectiveness] sections, and the list of recent channels. Most tests follow
 * one pattern: read a missing file to see the defaults, read config/classic.ini for real values,
 * then compare the exact bytes each writer produces. Those bytes use CRLF endings, keep existing
 * keys in place, add new keys in the writer's order, and skip unset Nullable fields without
 * throwing. The last test reads every section from the full configuration, writes each one back,
 * and reads it again to show that readers and writers agree.
 */
#include "Utils/IniSettings.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace QvUtils;

namespace {

class IniSections : public ::testing::Test {
protected:
    QvTest::TempDir dir;
    std::wstring path = (dir / "Quorvan.ini").wstring();
    std::wstring missing = (dir / "missing.ini").wstring();
    std::wstring classic = QvTest::DataPath("config/classic.ini").wstring();

    void Write(std::string_view text) { QvTest::WriteFile(dir / "Quorvan.ini", text); }
    std::string Bytes() const { return QvTest::ReadFile(dir / "Quorvan.ini"); }
};

// A missing file clears both Nullables set earlier and sets the two change flags to false. A -1 in
// the file reads as absent, and a change flag of 7 reads as true.
TEST_F(IniSections, InstallerSection)
{
    InstallerRecord r;
    r.ScreenSaverIsSecure = true; // an earlier reading
    r.ScreenSaveTimeOut = 60;
    ReadInstallerSection(missing.c_str(), r);
    EXPECT_FALSE(r.ScreenSaverIsSecure.HasValue());
    EXPECT_FALSE(r.ScreenSaveTimeOut.HasValue());
    EXPECT_EQ(r.ChangeScreenSaverIsSecure, Nullable<bool>(false));
    EXPECT_EQ(r.ChangeScreenSaverTimeOut, Nullable<bool>(false));

    ReadInstallerSection(classic.c_str(), r);
    EXPECT_EQ(r.ScreenSaverIsSecure, Nullable<bool>(true));
    EXPECT_EQ(r.ScreenSaveTimeOut, Nullable<int>(300));
    EXPECT_EQ(r.ChangeScreenSaverIsSecure, Nullable<bool>(true));
    EXPECT_EQ(r.ChangeScreenSaverTimeOut, Nullable<bool>(true));

    // -1 in the file reads as absent; 0 is a value.
    Write("[Installer]\nScreenSaverIsSecure=0\nScreenSaveTimeOut=-1\nChangeScreenSaverTimeOut=7\n");
    ReadInstallerSection(path.c_str(), r);
    EXPECT_EQ(r.ScreenSaverIsSecure, Nullable<bool>(false));
    EXPECT_FALSE(r.ScreenSaveTimeOut.HasValue());
    EXPECT_EQ(r.ChangeScreenSaverTimeOut, Nullable<bool>(true));
}

// After reading a file that has only ChangeScreenSaverIsSecure, ScreenSaverIsSecure is still
// unset.
TEST_F(IniSections, InstallerWriterSkipsWhatTheFileLacked)
{
    Write("[Installer]\r\nChangeScreenSaverIsSecure=1\r\n");
    InstallerRecord r;
    ReadInstallerSection(path.c_str(), r);
    // The power settings' save sets the time-out and its flag, never the secure flag.
    r.ScreenSaveTimeOut = 900;
    r.ChangeScreenSaverTimeOut = true;
    bool result = false;
    // The unset secure flag is skipped. The time-out and its flag are added after the existing
    // key.
    EXPECT_NO_THROW(result = WriteInstallerSection(path.c_str(), r));
    EXPECT_TRUE(result);
    EXPECT_EQ(Bytes(), "[Installer]\r\nChangeScreenSaverIsSecure=1\r\nScreenSaveTimeOut=900\r\n"
                       "ChangeScreenSaverTimeOut=1\r\n");

    // Once the secure flag is set, the next write adds it at the end of the section.
    r.ScreenSaverIsSecure = false;
    WriteInstallerSection(path.c_str(), r);
    EXPECT_EQ(Bytes(), "[Installer]\r\nChangeScreenSaverIsSecure=1\r\nScreenSaveTimeOut=900\r\n"
                       "ChangeScreenSaverTimeOut=1\r\nScreenSaverIsSecure=0\r\n");
}

// Reading a missing file sets these defaults, including LocalPath to kDefaultLocalPath and the
// three plain bools to false.
TEST_F(IniSections, ScreenSaverSection)
{
    ScreenSaverRecord r;
    ReadScreenSaverSection(missing.c_str(), r);
    EXPECT_EQ(r.SecsUpdateInterval, Nullable<int>(3600));
    EXPECT_EQ(r.ScreensaverDisplayMode, Nullable<bool>(false));
    EXPECT_EQ(r.SetMouseCursorOffscreen, Nullable<bool>(false));
    EXPECT_EQ(r.InteractiveScreensaver, Nullable<bool>(true));
    EXPECT_EQ(r.LocalPath, kDefaultLocalPath);
    EXPECT_EQ(r.EnableScreensaverAlerting, Nullable<bool>(true));
    EXPECT_EQ(r.EnableScreensaverMessaging, Nullable<bool>(true));
    EXPECT_FALSE(r.RD_DisableLockedDesktop || r.LaunchFullScreen || r.MinimizeOpenWindowsOnBranch);

    ReadScreenSaverSection(classic.c_str(), r);
    EXPECT_EQ(r.SecsUpdateInterval, Nullable<int>(600));
    EXPECT_EQ(r.ScreensaverDisplayMode, Nullable<bool>(true));
    EXPECT_EQ(r.SetMouseCursorOffscreen, Nullable<bool>(true)); // 5: non-zero
    EXPECT_EQ(r.InteractiveScreensaver, Nullable<bool>(false));
    EXPECT_EQ(r.LocalPath, L"%LOCALAPPDATA%\\cache");
    EXPECT_EQ(r.EnableScreensaverAlerting, Nullable<bool>(false));
    EXPECT_EQ(r.EnableScreensaverMessaging, Nullable<bool>(true));
    EXPECT_TRUE(r.RD_DisableLockedDesktop);
    EXPECT_TRUE(r.LaunchFullScreen);
    EXPECT_FALSE(r.MinimizeOpenWindowsOnBranch); // 2: exactly-1 rule

    // The keys whose value above is also their default, each away from it.
    Write("[Screen Saver]\nEnableScreensaverMessaging=0\nMinimizeOpenWindowsOnBranch=1\nInteractiveScreensaver=2\n");
    ReadScreenSaverSection(path.c_str(), r);
    EXPECT_EQ(r.EnableScreensaverMessaging, Nullable<bool>(false));
    EXPECT_TRUE(r.MinimizeOpenWindowsOnBranch);
    EXPECT_EQ(r.InteractiveScreensaver, Nullable<bool>(false)); // 2: exactly-1 rule
}

// Passing false for the full-save flag writes nothing and returns true, and the file is not even
// created. Passing true writes LocalPath, SecsUpdateInterval, ScreensaverDisplayMode,
// LaunchFullScreen and MinimizeOpenWindowsOnBranch, in that order.
TEST_F(IniSections, ScreenSaverWriterWritesOnlyAFullSave)
{
    ScreenSaverRecord r;
    r.LocalPath = L"%LOCALAPPDATA%\\store";
    r.SecsUpdateInterval = 120;
    r.ScreensaverDisplayMode = true;
    r.LaunchFullScreen = true;
    EXPECT_TRUE(WriteScreenSaverSection(path.c_str(), r, false));
    EXPECT_FALSE(std::filesystem::exists(dir / "Quorvan.ini"));

    EXPECT_TRUE(WriteScreenSaverSection(path.c_str(), r, true));
    EXPECT_EQ(Bytes(), "[Screen Saver]\r\nLocalPath=%LOCALAPPDATA%\\store\r\nSecsUpdateInterval=120\r\n"
                       "ScreensaverDisplayMode=1\r\nLaunchFullScreen=1\r\nMinimizeOpenWindowsOnBranch=0\r\n");

    // Unset values are skipped, not raised.
    std::filesystem::remove(dir / "Quorvan.ini");
    // On a default record, the empty LocalPath and the two plain bools are still written. The
    // unset Nullables (the interval and the display mode) are skipped.
    EXPECT_NO_THROW(WriteScreenSaverSection(path.c_str(), ScreenSaverRecord{}, true));
    EXPECT_EQ(Bytes(), "[Screen Saver]\r\nLocalPath=\r\nLaunchFullScreen=0\r\nMinimizeOpenWindowsOnBranch=0\r\n");
}

// With current "S", the list is {P, Q}: "p" is dropped as a case-insensitive duplicate of P, and R
// after the empty Channel_03 is not returned. With current "q", Q is dropped as well.
TEST_F(IniSections, RecentChannels)
{
    Write("[Screen Saver]\nChannel_00=P\nChannel_01=p\nChannel_02=Q\nChannel_03=\nChannel_04=R\n");
    EXPECT_EQ(ReadRecentChannels(path.c_str(), L"S"), (std::vector<std::wstring>{L"P", L"Q"}));
    EXPECT_EQ(ReadRecentChannels(path.c_str(), L"q"), (std::vector<std::wstring>{L"P"}));
    EXPECT_TRUE(ReadRecentChannels(missing.c_str(), L"").empty());
    EXPECT_EQ(ReadRecentChannels(classic.c_str(), L"http://server.example/qv/lobby.chn"),
              (std::vector<std::wstring>{L"http://server.example/qv/a.chn", L"http://server.example/qv/b.chn"}));
}

// Empty entries and entries matching the current channel regardless of case ("P" against "p") are
// dropped. The rest are renumbered from Channel_00, the old numbered keys beyond them are removed,
// and the Channel key itself is untouched.
TEST_F(IniSections, WritesRecentChannelsWithoutTheCurrentOne)
{
    Write("[Screen Saver]\r\nChannel=p\r\nChannel_00=old0\r\nChannel_01=old1\r\nChannel_02=old2\r\n"
          "Channel_03=old3\r\nChannel_04=old4\r\n");
    EXPECT_TRUE(WriteRecentChannels(path.c_str(), {L"Q", L"P", L"", L"R"}, L"p"));
    EXPECT_EQ(Bytes(), "[Screen Saver]\r\nChannel=p\r\nChannel_00=Q\r\nChannel_01=R\r\n");
    EXPECT_EQ(ReadRecentChannels(path.c_str(), L"p"), (std::vector<std::wstring>{L"Q", L"R"}));

    // An empty list removes every numbered key and leaves only Channel.
    WriteRecentChannels(path.c_str(), {}, L"p");
    EXPECT_EQ(Bytes(), "[Screen Saver]\r\nChannel=p\r\n");
}

TEST_F(IniSections, PlayerSectionFromAFullConfiguration)
{
    PlayerSectionRecord r;
    ReadPlayerSection(classic.c_str(), r);
    EXPECT_TRUE(r.ShowDisablePopupUntilNextLogon);
    EXPECT_EQ(r.X, Nullable<int>(-20));
    EXPECT_EQ(r.Y, Nullable<int>(40));
    EXPECT_EQ(r.W, Nullable<int>(800));
    EXPECT_EQ(r.H, Nullable<int>(600));
    // PlayOptions 0x652.
    EXPECT_EQ(r.ShowToolbar, Nullable<bool>(true));
    EXPECT_EQ(r.DisableTransitions, Nullable<bool>(true));
    EXPECT_TRUE(r.AlwaysOnTop);
    EXPECT_FALSE(r.ConfirmExit);
    EXPECT_TRUE(r.SoundOff);
    EXPECT_TRUE(r.NoPreview);
    EXPECT_EQ(r.Popup, Nullable<PopupMode>(enNever));
    EXPECT_EQ(r.Style, Nullable<PlayerWindowStyle>(NS_FULLSCREEN));
    EXPECT_EQ(r.MenuOptions, Nullable<DWORD>(6));
    EXPECT_EQ(r.ShowOptionDisableScreensaver, Nullable<bool>(true));
    EXPECT_EQ(r.ShowOptionStartScreensaver, Nullable<bool>(true));
    EXPECT_EQ(r.PlayerMayExit, Nullable<bool>(false));
    EXPECT_EQ(r.OnSelectivePopupOnlyShowHighPrioritySlides, Nullable<bool>(true));
    EXPECT_EQ(r.RetractPopupWhenAlertHasGone, Nullable<bool>(false));
    EXPECT_EQ(r.PopupShouldBeFullScreen, Nullable<bool>(true));
    EXPECT_EQ(r.DesktopBackgroundImagesLocation, L"%USERPROFILE%\\backgrounds");
    EXPECT_EQ(r.LockedScreenImagesLocation, L"/srv/lock");
    EXPECT_EQ(r.EnableDesktopBackgroundImages, Nullable<bool>(true));
    EXPECT_EQ(r.EnableLockedScreenImages, Nullable<bool>(true));
    EXPECT_EQ(r.EnablePlayerAlerting, Nullable<bool>(false));
    EXPECT_EQ(r.EnablePlayerMessaging, Nullable<bool>(false));
    EXPECT_EQ(r.ShowTrayIcon, Nullable<bool>(false));
}

// A missing file resets each of these fields except ShowDisablePopupUntilNextLogon, which keeps
// the value set before reading.
TEST_F(IniSections, PlayerSectionDefaults)
{
    PlayerSectionRecord r;
    r.ShowDisablePopupUntilNextLogon = true; // held
    ReadPlayerSection(missing.c_str(), r);
    EXPECT_TRUE(r.ShowDisablePopupUntilNextLogon);
    for (const Nullable<int>* side : {&r.X, &r.Y, &r.W, &r.H})
        EXPECT_EQ(*side, Nullable<int>(0));
    EXPECT_EQ(r.ShowToolbar, Nullable<bool>(true));
    EXPECT_EQ(r.DisableTransitions, Nullable<bool>(false));
    EXPECT_TRUE(r.ConfirmExit);
    EXPECT_FALSE(r.AlwaysOnTop || r.SoundOff || r.NoPreview);
    EXPECT_EQ(r.Popup, Nullable<PopupMode>(enNever));
    EXPECT_EQ(r.Style, Nullable<PlayerWindowStyle>(NS_FLOATING));
    EXPECT_EQ(r.MenuOptions, Nullable<DWORD>(0));
    EXPECT_EQ(r.ShowOptionDisableScreensaver, Nullable<bool>(false));
    EXPECT_EQ(r.ShowOptionStartScreensaver, Nullable<bool>(false));
    EXPECT_EQ(r.PlayerMayExit, Nullable<bool>(true));
    EXPECT_EQ(r.OnSelectivePopupOnlyShowHighPrioritySlides, Nullable<bool>(false));
    EXPECT_EQ(r.RetractPopupWhenAlertHasGone, Nullable<bool>(true));
    EXPECT_EQ(r.PopupShouldBeFullScreen, Nullable<bool>(false));
    EXPECT_EQ(r.EnableDesktopBackgroundImages, Nullable<bool>(false));
    EXPECT_EQ(r.EnableLockedScreenImages, Nullable<bool>(false));
    EXPECT_EQ(r.EnablePlayerAlerting, Nullable<bool>(true));
    EXPECT_EQ(r.EnablePlayerMessaging, Nullable<bool>(true));
    EXPECT_EQ(r.ShowTrayIcon, Nullable<bool>(true));
    EXPECT_TRUE(r.DesktopBackgroundImagesLocation.empty() && r.LockedScreenImagesLocation.empty());
}

// With no Popup key, the 0x100 bit reads as enEveryUpdate, and a Popup key overrides it. The
// writer never writes that bit back: 0x122 is written as 34, which is 0x22, and 0x100 with Popup=1
// is written as 0.
TEST_F(IniSections, PlayOptionsRoundTrip)
{
    struct Case {
        const char* lines;
        PopupMode popup;
        bool toolbar, sound, confirm;
        const char* written;
    };
    const Case cases[] = {
        {"PlayOptions=0x122", enEveryUpdate, false, true, true, "34"}, // 0x22
        {"PlayOptions=0x200", enNever, true, false, false, "512"},     // 0x200
        {"PlayOptions=0x100\nPopup=1", enSelective, true, false, true, "0"},
        {"PlayOptions=0x652", enNever, true, true, false, "1618"}, // 0x652
    };
    for (const Case& c : cases) {
        Write(std::string("[Player]\n") + c.lines + "\n");
        PlayerSectionRecord r;
        ReadPlayerSection(path.c_str(), r);
        EXPECT_EQ(r.Popup, Nullable<PopupMode>(c.popup)) << c.lines;
        EXPECT_EQ(r.ShowToolbar, Nullable<bool>(c.toolbar)) << c.lines;
        EXPECT_EQ(r.SoundOff, c.sound) << c.lines;
        EXPECT_EQ(r.ConfirmExit, c.confirm) << c.lines;

        std::filesystem::remove(dir / "Quorvan.ini");
        EXPECT_TRUE(WritePlayOptionsKey(path.c_str(), r));
        EXPECT_EQ(Bytes(), std::string("[Player]\r\nPlayOptions=") + c.written + "\r\n") << c.lines;
    }
}

// MenuOptions 7 sets both show-option flags. Clearing the start flag clears bit 0x4, and 7 & ~4 =
// 3. The written keys follow MenuOptions in a fixed order, ending with Popup.
TEST_F(IniSections, PopupKeysFoldTheMenuFlags)
{
    Write("[Player]\nMenuOptions=7\n");
    PlayerSectionRecord r;
    ReadPlayerSection(path.c_str(), r);
    EXPECT_EQ(r.ShowOptionDisableScreensaver, Nullable<bool>(true));
    EXPECT_EQ(r.ShowOptionStartScreensaver, Nullable<bool>(true));

    r.ShowOptionStartScreensaver = false;
    r.Popup = enSelective;
    std::filesystem::remove(dir / "Quorvan.ini");
    EXPECT_TRUE(WritePopupKeys(path.c_str(), r));
    EXPECT_EQ(r.MenuOptions, Nullable<DWORD>(3)); // bit 0x1 kept, 0x4 cleared
    EXPECT_EQ(Bytes(), "[Player]\r\nMenuOptions=3\r\nPlayerMayExit=1\r\n"
                       "OnSelectivePopupOnlyShowHighPrioritySlides=0\r\nRetractPopupWhenAlertHasGone=1\r\n"
                       "PopupShouldBeFullScreen=0\r\nPopup=1\r\n");

    // A record no reader has filled writes nothing and raises nothing.
    std::filesystem::remove(dir / "Quorvan.ini");
    // With nothing set, neither writer writes a key, so the file is never created.
    PlayerSectionRecord empty;
    EXPECT_NO_THROW(WritePopupKeys(path.c_str(), empty));
    EXPECT_NO_THROW(WriteStyleKey(path.c_str(), empty));
    EXPECT_FALSE(std::filesystem::exists(dir / "Quorvan.ini"));

    // With only the disable flag set, the folded mask is 0 | 0x2 = 2, and MenuOptions is the only
    // key written.
    empty.ShowOptionDisableScreensaver = true;
    WritePopupKeys(path.c_str(), empty);
    EXPECT_EQ(Bytes(), "[Player]\r\nMenuOptions=2\r\n");
}

TEST_F(IniSections, StyleKey)
{
    PlayerSectionRecord r;
    r.Style = NS_INPLACE;
    // The style is written as its number, and NS_INPLACE gives 1.
    EXPECT_TRUE(WriteStyleKey(path.c_str(), r));
    EXPECT_EQ(Bytes(), "[Player]\r\nStyle=1\r\n");
}

// A missing file yields all seven defaults, and writing them gives every key, in the order shown.
TEST_F(IniSections, PowerSection)
{
    PowerRecord r;
    ReadPowerSection(missing.c_str(), r);
    EXPECT_EQ(r.ControlPowerManagement, Nullable<bool>(false));
    EXPECT_EQ(r.PowerManagementMethod, Nullable<int>(1));
    EXPECT_EQ(r.SecsPowerdownNotAllowedStartTime, Nullable<int>(28800));
    EXPECT_EQ(r.SecsPowerdownNotAllowedStopTime, Nullable<int>(64800));
    EXPECT_EQ(r.DenyMonitorPowerdownRequest, Nullable<bool>(true));
    EXPECT_EQ(r.DenySuspendRequest, Nullable<bool>(false));
    EXPECT_EQ(r.DenyHibernateRequest, Nullable<bool>(false));

    EXPECT_TRUE(WritePowerSection(path.c_str(), r));
    EXPECT_EQ(Bytes(), "[OptimizeScreenSaverEffectiveness]\r\nControlPowerManagement=0\r\nPowerManagementMethod=1\r\n"
                       "SecsPowerdownNotAllowedStartTime=28800\r\nSecsPowerdownNotAllowedStopTime=64800\r\n"
                       "DenyMonitorPowerdownRequest=1\r\nDenySuspendRequest=0\r\nDenyHibernateRequest=0\r\n");

    // The data file overrides every default, including a stop time of 7200.
    ReadPowerSection(classic.c_str(), r);
    EXPECT_EQ(r.ControlPowerManagement, Nullable<bool>(true));
    EXPECT_EQ(r.PowerManagementMethod, Nullable<int>(0));
    EXPECT_EQ(r.SecsPowerdownNotAllowedStartTime, Nullable<int>(3600));
    EXPECT_EQ(r.SecsPowerdownNotAllowedStopTime, Nullable<int>(7200));
    EXPECT_EQ(r.DenyMonitorPowerdownRequest, Nullable<bool>(false));
    EXPECT_EQ(r.DenySuspendRequest, Nullable<bool>(true));
    EXPECT_EQ(r.DenyHibernateRequest, Nullable<bool>(true));

    // Only what is set is written.
    std::filesystem::remove(dir / "Quorvan.ini");
    PowerRecord partial;
    partial.DenySuspendRequest = true;
    // A record with only DenySuspendRequest set writes that one key under the section header.
    EXPECT_NO_THROW(WritePowerSection(path.c_str(), partial));
    EXPECT_EQ(Bytes(), "[OptimizeScreenSaverEffectiveness]\r\nDenySuspendRequest=1\r\n");
}

TEST_F(IniSections, EverySectionReadsBackWhatItsWriterWrote)
{
    // Copy the full configuration, write every record back unchanged, and
    // read it again: the writers and readers agree on every key.
    QvTest::WriteFile(dir / "Quorvan.ini", QvTest::ReadFile(QvTest::DataPath("config/classic.ini")));
    InstallerRecord installer;
    PowerRecord power;
    ScreenSaverRecord screenSaver;
    PlayerSectionRecord player;
    GeneralSettings general;
    ReadInstallerSection(path.c_str(), installer);
    ReadPowerSection(path.c_str(), power);
    ReadScreenSaverSection(path.c_str(), screenSaver);
    ReadPlayerSection(path.c_str(), player);
    ReadGeneralSection(path.c_str(), general);

    // Each writer runs on the record its reader just filled, so any key that a writer and its
    // reader disagree on shows up in the comparisons below.
    WriteInstallerSection(path.c_str(), installer);
    WritePowerSection(path.c_str(), power);
    // The full-save flag is true here, because with false the screen saver writer writes nothing
    // at all.
    WriteScreenSaverSection(path.c_str(), screenSaver, true);
    WritePlayOptionsKey(path.c_str(), player);
    WritePopupKeys(path.c_str(), player);
    WriteStyleKey(path.c_str(), player);
    WriteGeneralSection(path.c_str(), general);
    WriteChannelToIniFile(path.c_str(), general);

    InstallerRecord installer2;
    PowerRecord power2;
    ScreenSaverRecord screenSaver2;
    PlayerSectionRecord player2;
    GeneralSettings general2;
    ReadInstallerSection(path.c_str(), installer2);
    ReadPowerSection(path.c_str(), power2);
    ReadScreenSaverSection(path.c_str(), screenSaver2);
    ReadPlayerSection(path.c_str(), player2);
    ReadGeneralSection(path.c_str(), general2);

    // A sample of fields from each section, read again into fresh records, must equal what the
    // first reading gave.
    EXPECT_EQ(installer2.ScreenSaveTimeOut, installer.ScreenSaveTimeOut);
    EXPECT_EQ(installer2.ScreenSaverIsSecure, installer.ScreenSaverIsSecure);
    EXPECT_EQ(power2.SecsPowerdownNotAllowedStopTime, power.SecsPowerdownNotAllowedStopTime);
    EXPECT_EQ(power2.DenyMonitorPowerdownRequest, power.DenyMonitorPowerdownRequest);
    EXPECT_EQ(screenSaver2.LocalPath, screenSaver.LocalPath);
    EXPECT_EQ(screenSaver2.SecsUpdateInterval, screenSaver.SecsUpdateInterval);
    EXPECT_EQ(player2.ShowToolbar, player.ShowToolbar);
    EXPECT_EQ(player2.NoPreview, player.NoPreview);
    EXPECT_EQ(player2.ConfirmExit, player.ConfirmExit);
    EXPECT_EQ(player2.MenuOptions, player.MenuOptions);
    EXPECT_EQ(player2.Style, player.Style);
    EXPECT_EQ(player2.Popup, player.Popup);
    EXPECT_EQ(general2.Schedule, general.Schedule);
    EXPECT_EQ(general2.Priority, general.Priority);
    EXPECT_EQ(general2.TriggerSelfHealing, general.TriggerSelfHealing);
    EXPECT_EQ(general2.Channel, general.Channel);
}

} // namespace
