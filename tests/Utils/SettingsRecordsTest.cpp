/*
 * Checks the plain settings records without reading any file. Nullable keeps a value and a
 * separate set flag. GeneralSettings starts with fixed initial values, and the block records start
 * with every checked field unset, empty or false. The Set accessors mark values as set.
 * LayeredValue and LayeredText take an override record's field first, then the base record's, then
 * a default.
 */
#include "Utils/SettingsRecords.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace QvUtils;

namespace {

// Catches only std::logic_error and returns its message, so the unset message can be compared as a
// plain string. If GetValue does not throw, the marker text comes back and makes the comparison
// fail.
std::string NullableError(const auto& nullable)
{
    try {
        (void)nullable.GetValue();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(SettingsRecords, NullableKeepsValueAndFlag)
{
    Nullable<int> value;
    EXPECT_FALSE(value.HasValue());
    EXPECT_EQ(NullableError(value), "Value of Nullable is not set.");
    // ValueOr gives the fallback only while unset; once 0 is set, the same call returns 0 and not
    // 30.
    EXPECT_EQ(value.ValueOr(30), 30);

    value = 0; // a set zero is still set
    EXPECT_TRUE(value.HasValue());
    EXPECT_EQ(value.GetValue(), 0);
    EXPECT_EQ(value.ValueOr(30), 0);

    // Reset clears the flag, so GetValue throws again with the same message as a new Nullable.
    value.Reset();
    EXPECT_FALSE(value.HasValue());
    EXPECT_EQ(NullableError(value), "Value of Nullable is not set.");

    // Equal when both are unset, or both set to the same value.
    EXPECT_EQ(Nullable<bool>(), Nullable<bool>());
    EXPECT_EQ(Nullable<bool>(false), Nullable<bool>(false));
    // A set false differs from unset, so equality compares the flag as well as the stored value.
    EXPECT_NE(Nullable<bool>(false), Nullable<bool>());
    EXPECT_NE(Nullable<bool>(true), Nullable<bool>(false));
}

TEST(SettingsRecords, NewGeneralRecordHasItsInitialValues)
{
    // A default-constructed record. The numbers below are its initial values, which the
    // settings.xml reader also leaves alone for elements a file lacks.
    const GeneralSettings s;
    EXPECT_TRUE(s.ChangeUserAgentString);
    EXPECT_TRUE(s.WebServerScriptExpansion);
    EXPECT_TRUE(s.PassiveFtp);
    EXPECT_FALSE(s.EnableWinHttpSwitching);
    EXPECT_FALSE(s.UseCentralConfigLocation);
    EXPECT_FALSE(s.FallBackOnOriginalFileNames);
    EXPECT_EQ(s.AdRun, 0);
    EXPECT_EQ(s.Priority, 5);
    EXPECT_EQ(s.GlobalObjectTimeToLive, 60);
    EXPECT_EQ(s.AspectRatioWidth, 4);
    EXPECT_EQ(s.AspectRatioHeight, 3);
    // Every Schedule slot starts at 0.
    for (const SHORT slot : s.Schedule)
        EXPECT_EQ(slot, 0);
    EXPECT_EQ(s.SchedulingPriority, 32);
    EXPECT_EQ(s.InhibitScreensaver, 4u);
    EXPECT_EQ(s.BitfieldParametersToAddToChannel, 0u);
    EXPECT_EQ(s.locale, "English");
    EXPECT_EQ(s.UserAgentString, L"Quorvanta");
    EXPECT_TRUE(s.EncryptUserXml);
    EXPECT_EQ(s.DurationUserXml, 720);
    EXPECT_EQ(s.PlayerKind, PLAYER_KIND_PC);
    // Progress bar height and the player flag go through accessors, not fields; the next test sets
    // both.
    EXPECT_EQ(s.GetProgressBarHeight(), 20);
    EXPECT_FALSE(s.IsOrvexPlayer());
    EXPECT_FALSE(s.UseRD_Path);
    // A list of pointers lets one loop check many fields of the same type; each listed text starts
    // empty.
    for (const std::wstring* text :
         {&s.Path, &s.InstallationId, &s.UniquePlayerId, &s.ConfigQuorvanIniLocation, &s.WebSocketUrl,
          &s.AlertTemplateUrl, &s.Channel, &s.DomainGuid, &s.ServerUrl, &s.RD_Path})
        EXPECT_TRUE(text->empty());
    EXPECT_TRUE(s.RestartTimes.empty());
    for (const Nullable<bool>* flag :
         {&s.UseEdgeChromium, &s.BrowserIsInteractive, &s.TriggerSelfHealing, &s.EnableWinHttp})
        EXPECT_FALSE(flag->HasValue());
    EXPECT_FALSE(s.VideoImplementation.HasValue());
    EXPECT_FALSE(s.AdPropTabs.HasValue());
    // The replication caching period is reached only through its getter and starts unset.
    EXPECT_FALSE(s.GetReplicationCachingPeriod().HasValue());
}

TEST(SettingsRecords, RecordAccessorsMarkValuesSet)
{
    GeneralSettings s;
    // 0 is set on purpose: the getter must report a set 0, equal to Nullable<int>(0), and not an
    // unset value.
    s.SetReplicationCachingPeriod(0);
    EXPECT_EQ(s.GetReplicationCachingPeriod(), Nullable<int>(0));
    s.SetOrvexPlayer(true);
    EXPECT_TRUE(s.IsOrvexPlayer());
    s.SetProgressBarHeight(8);
    EXPECT_EQ(s.GetProgressBarHeight(), 8);
}

TEST(SettingsRecords, NewBlockRecordsAreEmpty)
{
    // Each Nullable field checked in the installer record starts unset.
    const InstallerRecord installer;
    for (const Nullable<bool>* flag :
         {&installer.ChangeScreenSaverIsSecure, &installer.ScreenSaverIsSecure, &installer.ChangeScreenSaverTimeOut})
        EXPECT_FALSE(flag->HasValue());
    EXPECT_FALSE(installer.ScreenSaveTimeOut.HasValue());

    const PowerRecord power;
    // One combined check: any set field makes the whole expression true and fails it, though the
    // message cannot say which field.
    EXPECT_FALSE(power.ControlPowerManagement.HasValue() || power.PowerManagementMethod.HasValue() ||
                 power.SecsPowerdownNotAllowedStartTime.HasValue() ||
                 power.SecsPowerdownNotAllowedStopTime.HasValue() || power.DenyMonitorPowerdownRequest.HasValue() ||
                 power.DenySuspendRequest.HasValue() || power.DenyHibernateRequest.HasValue());

    const ScreenSaverRecord screenSaver;
    EXPECT_FALSE(screenSaver.SecsUpdateInterval.HasValue() || screenSaver.ScreensaverDisplayMode.HasValue() ||
                 screenSaver.SetMouseCursorOffscreen.HasValue() || screenSaver.InteractiveScreensaver.HasValue() ||
                 screenSaver.EnableScreensaverAlerting.HasValue() || screenSaver.EnableScreensaverMessaging.HasValue());
    EXPECT_TRUE(screenSaver.LocalPath.empty());
    EXPECT_FALSE(screenSaver.RD_DisableLockedDesktop || screenSaver.LaunchFullScreen ||
                 screenSaver.MinimizeOpenWindowsOnBranch);

    const PlayerSectionRecord player;
    EXPECT_FALSE(player.Popup.HasValue() || player.Style.HasValue() || player.MenuOptions.HasValue() ||
                 player.X.HasValue() || player.Y.HasValue() || player.W.HasValue() || player.H.HasValue());
    for (const Nullable<bool>* flag :
         {&player.PlayerMayExit, &player.OnSelectivePopupOnlyShowHighPrioritySlides,
          &player.RetractPopupWhenAlertHasGone, &player.PopupShouldBeFullScreen, &player.ShowToolbar,
          &player.DisableTransitions, &player.EnableDesktopBackgroundImages, &player.EnableLockedScreenImages,
          &player.EnablePlayerMessaging, &player.EnablePlayerAlerting, &player.ShowTrayIcon,
          &player.ShowOptionStartScreensaver, &player.ShowOptionDisableScreensaver})
        EXPECT_FALSE(flag->HasValue());
    EXPECT_FALSE(player.ShowDisablePopupUntilNextLogon || player.AlwaysOnTop || player.ConfirmExit || player.SoundOff ||
                 player.NoPreview);
    EXPECT_TRUE(player.LockedScreenImagesLocation.empty() && player.DesktopBackgroundImagesLocation.empty());

    // MakeAlertLevel returns a shared level whose four edges are checked through their sum.
    const std::shared_ptr<QvCommon::AlertLevel> level = MakeAlertLevel();
    EXPECT_EQ(level->Left + level->Top + level->Right + level->Bottom, 0);
    // MakePredefinedChannel keeps the display name and the path as given.
    const std::shared_ptr<PredefinedChannel> channel = MakePredefinedChannel(L"News", L"news.chn");
    EXPECT_EQ(channel->Display, L"News");
    EXPECT_EQ(channel->Path, L"news.chn");
}

TEST(SettingsRecords, LayeringPrefersOverrideThenBaseThenDefault)
{
    // One row per combination of override value, whether an override record exists at all, and
    // base value; 9 is the default given to LayeredValue.
    struct Case {
        Nullable<int> override;
        bool hasOverrideRecord;
        Nullable<int> base;
        int expected;
    };
    // For example, the row {unset, true, 2, 2} has an override record with an unset field, so
    // LayeredValue falls through to the base's 2. When both are unset, the default 9 comes back.
    const Case cases[] = {
        {Nullable<int>(1), true, Nullable<int>(2), 1}, {Nullable<int>(1), true, Nullable<int>(), 1},
        {Nullable<int>(), true, Nullable<int>(2), 2},  {Nullable<int>(), true, Nullable<int>(), 9},
        {Nullable<int>(), false, Nullable<int>(2), 2}, {Nullable<int>(), false, Nullable<int>(), 9},
    };
    for (const Case& c : cases) {
        PowerRecord override;
        override.PowerManagementMethod = c.override;
        PowerRecord base;
        base.PowerManagementMethod = c.base;
        // A nullptr stands for no override record; the member pointer picks the field read from
        // each record.
        EXPECT_EQ(LayeredValue(c.hasOverrideRecord ? &override : nullptr, base, &PowerRecord::PowerManagementMethod, 9),
                  c.expected);
    }

    // LayeredText counts an empty override text as unset, so the base text shows through until the
    // override holds text.
    ScreenSaverRecord override;
    ScreenSaverRecord base;
    base.LocalPath = L"base";
    EXPECT_EQ(LayeredText(&override, base, &ScreenSaverRecord::LocalPath), L"base"); // an empty text hides nothing
    override.LocalPath = L"xml";
    EXPECT_EQ(LayeredText(&override, base, &ScreenSaverRecord::LocalPath), L"xml");
    // The record type is named explicitly because the override argument is a bare nullptr.
    EXPECT_EQ(LayeredText<ScreenSaverRecord>(nullptr, base, &ScreenSaverRecord::LocalPath), L"base");
}

} // namespace
