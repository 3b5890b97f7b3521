/*
 * Checks CPowerSettings: the defaults it starts with, and Dump's fifteen aligned lines, written
 * through the logger without a category. It also checks Serialize, which reads the Installer and
 * OptimizeScreenSaverEffectiveness sections of an ini file (second argument false) or writes them
 * (true) through a PlayerSettingsManager given beforehand with SetSettingsManager. The fixture
 * gives each test a fresh folder holding the ini file and a manager bound to it. Saved values are
 * checked by reading them back through a new manager and a new settings object.
 */
#include "Utils/PowerSettings.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/PlayerSettingsManager.h"

#include "CapturingLog.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

// Dumps through a capturing log, checks that no line carries a category mask, and returns the
// texts alone.
std::vector<std::string> DumpLines(const CPowerSettings& settings)
{
    CapturingLog log;
    settings.Dump();
    for (const CapturingLog::Line& line : log.lines)
        EXPECT_FALSE(line.mask.has_value()) << "written without a category: " << line.text;
    return log.Texts();
}

// Quorvan.ini in a fresh folder, and a settings manager reading it.
class PowerSettingsFile : public ::testing::Test {
protected:
    void Write(const std::string& text) { QvTest::WriteFile(m_ini, text); }
    std::string Read() const { return QvTest::ReadFile(m_ini); }
    PlayerSettingsManager& Settings() { return m_settings; }
    // The path as a narrow string, the form Serialize takes; the manager is given the wide form.
    const std::string& IniPath() const { return m_iniText; }

    // Values unlike the defaults, to be saved through this file's manager.
    void SetValuesToSave(CPowerSettings& power)
    {
        // Each value differs from the defaults, including the wrapped window 22:00-06:00 and the
        // always method, so a read-back proves it was saved.
        power.SetSettingsManager(&Settings());
        power.bForceScreensaverTimeout = true;
        power.uiSecsUsersDefaultTimeout = 300;
        power.bControlPowerManagement = true;
        power.nPowerManagementMethod = enPowerManagementMethodAlways;
        power.m_uiSecsStartTimeQuorvantaControlsPowerManagement = 79200;
        power.m_uiSecsStopTimeQuorvantaControlsPowerManagement = 21600;
        power.bBlockMonitorPowerdownRequest = false;
        power.bBlockSuspendRequest = true;
        power.bBlockHibernateRequest = true;
    }
    // What SetValuesToSave gave, but the time-out, which the caller checks.
    static void ExpectSavedValues(const CPowerSettings& loaded)
    {
        EXPECT_TRUE(loaded.bForceScreensaverTimeout);
        EXPECT_TRUE(loaded.bControlPowerManagement);
        EXPECT_EQ(loaded.nPowerManagementMethod, enPowerManagementMethodAlways);
        EXPECT_EQ(loaded.m_uiSecsStartTimeQuorvantaControlsPowerManagement, 79200u);
        EXPECT_EQ(loaded.m_uiSecsStopTimeQuorvantaControlsPowerManagement, 21600u);
        EXPECT_FALSE(loaded.bBlockMonitorPowerdownRequest);
        EXPECT_TRUE(loaded.bBlockSuspendRequest);
        EXPECT_TRUE(loaded.bBlockHibernateRequest);
    }

private:
    QvTest::TempDir m_dir;
    // Members initialise in declaration order: the folder, then the file path, its text, and
    // finally the manager built from that text. Reordering them would build the manager from an
    // empty path.
    fs::path m_ini = m_dir / "Quorvan.ini";
    std::string m_iniText = m_ini.string();
    PlayerSettingsManager m_settings{QvPlatform::Utf8ToWide(m_iniText)};
};

} // namespace

// The window defaults to 28800-64800 s, which is 08:00-18:00. Only monitor power-down is blocked,
// and both event times start at zero.
TEST(CPowerSettings, StartsWithThePowerDefaults)
{
    const CPowerSettings settings;
    EXPECT_FALSE(settings.bControlPowerManagement);
    EXPECT_FALSE(settings.bForceScreensaverTimeout);
    EXPECT_EQ(settings.uiSecsUsersDefaultTimeout, 600u);
    EXPECT_EQ(settings.nPowerManagementMethod, enPowerManagementMethodBetween);
    EXPECT_EQ(settings.m_uiSecsStartTimeQuorvantaControlsPowerManagement, 28800u);
    EXPECT_EQ(settings.m_uiSecsStopTimeQuorvantaControlsPowerManagement, 64800u);
    EXPECT_TRUE(settings.bBlockMonitorPowerdownRequest);
    EXPECT_FALSE(settings.bBlockSuspendRequest);
    EXPECT_FALSE(settings.bBlockHibernateRequest);
    EXPECT_FALSE(settings.bShutdownScreensaverUponMonitorPowerdown);
    EXPECT_FALSE(settings.bCurrentlyBlockingMonitorPowerdownRequests);
    EXPECT_EQ(settings.i64LastTimeEventMonitorPowerOnSent, 0);
    EXPECT_EQ(settings.i64LastTimeEventMonitorPowerOffReceived, 0);
}

TEST(CPowerSettings, DumpsOneAlignedLinePerField)
{
    // Names are padded so every = lines up. A time of zero is shown as empty quoted text.
    const std::vector<std::string> expected = {
        "  <PowerSettings>",
        "    bForceScreensaverTimeout                      = 0",
        "    uiSecsUsersDefaultTimeout                     = 600",
        "    bControlPowerManagement                       = 0",
        "    nPowerManagementMethod                        = \"enPowerManagementMethodBetween\"",
        "    SecsStrtTimeQuorvantaControlsPwrMngmnt        = 28800",
        "    SecsStopTimeQuorvantaControlsPwrMngmnt        = 64800",
        "    bBlockMonitorPowerdownRequest                 = 1",
        "    bBlockSuspendRequest                          = 0",
        "    bBlockHibernateRequest                        = 0",
        "    bCurrentlyBlockingMonitorPowerdownRequests    = 0",
        "    bShutdownScreensaverUponMonitorPowerdown      = 0",
        "    i64LastTimeEventMonitorPowerOnSent            = \"\"",
        "    i64LastTimeEventMonitorPowerOffReceived       = \"\"",
        "  </PowerSettings>",
    };
    EXPECT_EQ(DumpLines(CPowerSettings()), expected);
}

TEST(CPowerSettings, DumpsTimesAsLocalTimeAndNamesTheMethod)
{
    // TZ in POSIX form: one hour east of UTC, with summer time from the last Sunday of March to
    // the last Sunday of October. January is winter time, so one hour is added.
    QvTest::ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    CPowerSettings settings;
    settings.nPowerManagementMethod = enPowerManagementMethodAlways;
    settings.bCurrentlyBlockingMonitorPowerdownRequests = true;
    // 2024-01-15 11:30:05 UTC, which is 12:30:05 in the zone.
    settings.i64LastTimeEventMonitorPowerOffReceived = static_cast<LONGLONG>(QvPlatform::FileTimeFromUnix(1705318205));
    const std::vector<std::string> lines = DumpLines(settings);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[4], "    nPowerManagementMethod                        = \"enPowerManagementMethodAlways\"");
    EXPECT_EQ(lines[10], "    bCurrentlyBlockingMonitorPowerdownRequests    = 1");
    EXPECT_EQ(lines[12], "    i64LastTimeEventMonitorPowerOnSent            = \"\"");
    EXPECT_EQ(lines[13], "    i64LastTimeEventMonitorPowerOffReceived       = \"2024-01-15 12:30:05\"");

    settings.nPowerManagementMethod = static_cast<PowerManagementMethod>(5);
    EXPECT_EQ(DumpLines(settings)[4], "    nPowerManagementMethod                        = \"??\"");
}

// With no logger, Dump writes to neither stdout nor stderr, installs no logger of its own, and
// holds back no lines.
TEST(CPowerSettings, DumpWritesNothingWithoutALogger)
{
    CPowerSettings settings;
    settings.bControlPowerManagement = true;
    ILog* previous = std::exchange(g_pLog, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    settings.Dump();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Swapping back returns whatever was installed during the call, which must still be null.
    ILog* const installed = std::exchange(g_pLog, previous);
    EXPECT_EQ(installed, nullptr) << "Dump installed a logger of its own";
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, ""); // no fall-back to the debug output either

    // Nor was anything kept back for a logger to come: the next dump writes
    // its own lines only.
    const std::vector<std::string> lines = DumpLines(settings);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines.front(), "  <PowerSettings>");
    EXPECT_EQ(lines[3], "    bControlPowerManagement                       = 1");
    EXPECT_EQ(lines.back(), "  </PowerSettings>");
}

TEST(GetPowerManagementMethodName, NamesBothMethods)
{
    EXPECT_STREQ(GetPowerManagementMethodName(0), "enPowerManagementMethodAlways");
    EXPECT_STREQ(GetPowerManagementMethodName(1), "enPowerManagementMethodBetween");
    EXPECT_STREQ(GetPowerManagementMethodName(2), "??");
    EXPECT_STREQ(GetPowerManagementMethodName(-1), "??");
}

// Each key feeds one field: ChangeScreenSaverTimeOut the forced time-out, ScreenSaveTimeOut its
// seconds, the two SecsPowerdownNotAllowed keys the window start and stop, and the Deny keys the
// three block flags.
TEST_F(PowerSettingsFile, LoadsTheValuesFromTheIniFile)
{
    Write("[Installer]\r\n"
          "ChangeScreenSaverTimeOut=1\r\n"
          "ScreenSaveTimeOut=1200\r\n"
          "[OptimizeScreenSaverEffectiveness]\r\n"
          "ControlPowerManagement=1\r\n"
          "PowerManagementMethod=0\r\n"
          "SecsPowerdownNotAllowedStartTime=3600\r\n"
          "SecsPowerdownNotAllowedStopTime=7200\r\n"
          "DenyMonitorPowerdownRequest=0\r\n"
          "DenySuspendRequest=1\r\n"
          "DenyHibernateRequest=1\r\n");
    CPowerSettings power;
    power.SetSettingsManager(&Settings());
    EXPECT_TRUE(power.Serialize(IniPath().c_str(), false));
    EXPECT_TRUE(power.bForceScreensaverTimeout);
    EXPECT_EQ(power.uiSecsUsersDefaultTimeout, 1200u);
    EXPECT_TRUE(power.bControlPowerManagement);
    EXPECT_EQ(power.nPowerManagementMethod, enPowerManagementMethodAlways);
    EXPECT_EQ(power.m_uiSecsStartTimeQuorvantaControlsPowerManagement, 3600u);
    EXPECT_EQ(power.m_uiSecsStopTimeQuorvantaControlsPowerManagement, 7200u);
    EXPECT_FALSE(power.bBlockMonitorPowerdownRequest);
    EXPECT_TRUE(power.bBlockSuspendRequest);
    EXPECT_TRUE(power.bBlockHibernateRequest);
}

// With no keys each field takes the reader's default, which can differ from the constructor's: the
// time-out becomes 900, not 600. A field set beforehand is overwritten.
TEST_F(PowerSettingsFile, AnEmptyFileGivesTheReadersDefaults)
{
    Write("");
    CPowerSettings power;
    power.SetSettingsManager(&Settings());
    power.bControlPowerManagement = true; // replaced by what the file says
    EXPECT_TRUE(power.Serialize(IniPath().c_str(), false));
    EXPECT_FALSE(power.bForceScreensaverTimeout);
    EXPECT_EQ(power.uiSecsUsersDefaultTimeout, 900u); // the getter's default for an absent time-out
    EXPECT_FALSE(power.bControlPowerManagement);
    EXPECT_EQ(power.nPowerManagementMethod, enPowerManagementMethodBetween);
    EXPECT_EQ(power.m_uiSecsStartTimeQuorvantaControlsPowerManagement, 28800u);
    EXPECT_EQ(power.m_uiSecsStopTimeQuorvantaControlsPowerManagement, 64800u);
    EXPECT_TRUE(power.bBlockMonitorPowerdownRequest);
    EXPECT_FALSE(power.bBlockSuspendRequest);
    EXPECT_FALSE(power.bBlockHibernateRequest);
}

// Writing keeps the secure flags already in the Installer section. A fresh manager reads the file
// anew, so the checks see what was written, not what was cached.
TEST_F(PowerSettingsFile, SavesBothSectionsAndReadsThemBack)
{
    Write("[Installer]\r\nScreenSaverIsSecure=1\r\nChangeScreenSaverIsSecure=1\r\n");
    CPowerSettings power;
    SetValuesToSave(power);
    EXPECT_TRUE(power.Serialize(IniPath().c_str(), true));

    PlayerSettingsManager fresh(QvPlatform::Utf8ToWide(IniPath()));
    CPowerSettings loaded;
    loaded.SetSettingsManager(&fresh);
    loaded.Serialize(IniPath().c_str(), false);
    EXPECT_EQ(loaded.uiSecsUsersDefaultTimeout, 300u);
    ExpectSavedValues(loaded);
    // The secure flags the file had were kept.
    EXPECT_TRUE(fresh.GetScreenSaverIsSecure());
    EXPECT_TRUE(fresh.GetChangeScreenSaverIsSecure());
}

// For a soft screensaver run, control follows RD_DisableLockedDesktop in the Screen Saver section
// rather than ControlPowerManagement. With it at 1, control is on with the always method and
// monitor power-down and suspend blocked, although the file says 0.
TEST_F(PowerSettingsFile, ASoftScreenSaverControlsPowerAsItsSettingSays)
{
    Write("[OptimizeScreenSaverEffectiveness]\r\nControlPowerManagement=0\r\nDenySuspendRequest=0\r\n"
          "[Screen Saver]\r\nRD_DisableLockedDesktop=1\r\n");
    // Read again after each rewrite so the manager holds the current Screen Saver values.
    Settings().ReadScreenSaverSettings();
    CPowerSettings power;
    power.SetSettingsManager(&Settings());
    power.SetSoftScreenSaverRun(true);
    power.Serialize(IniPath().c_str(), false);
    EXPECT_TRUE(power.bControlPowerManagement);
    EXPECT_EQ(power.nPowerManagementMethod, enPowerManagementMethodAlways);
    EXPECT_TRUE(power.bBlockMonitorPowerdownRequest);
    EXPECT_TRUE(power.bBlockSuspendRequest);

    Write("[OptimizeScreenSaverEffectiveness]\r\nControlPowerManagement=1\r\n"
          "[Screen Saver]\r\nRD_DisableLockedDesktop=0\r\n");
    Settings().ReadScreenSaverSettings();
    power.Serialize(IniPath().c_str(), false);
    // RD_DisableLockedDesktop=0 turns control off despite ControlPowerManagement=1.
    EXPECT_FALSE(power.bControlPowerManagement);

    // Not a soft screensaver: the file decides.
    power.SetSoftScreenSaverRun(false);
    power.Serialize(IniPath().c_str(), false);
    EXPECT_TRUE(power.bControlPowerManagement);
}

// Without a manager both directions fail and the field keeps 42.
TEST(CPowerSettings, SerializeWithoutASettingsManagerChangesNothing)
{
    CPowerSettings power;
    power.uiSecsUsersDefaultTimeout = 42;
    EXPECT_FALSE(power.Serialize("Quorvan.ini", false));
    EXPECT_FALSE(power.Serialize("Quorvan.ini", true));
    EXPECT_EQ(power.uiSecsUsersDefaultTimeout, 42u);
}

// A file with no secure flag at all does not stop the save: the time-out, its change flag and the
// window stop are all written.
TEST_F(PowerSettingsFile, SavingWhereTheSecureFlagIsUnsetWritesTheRest)
{
    Write("");
    CPowerSettings power;
    power.SetSettingsManager(&Settings());
    power.bForceScreensaverTimeout = true;
    power.uiSecsUsersDefaultTimeout = 450;
    EXPECT_TRUE(power.Serialize(IniPath().c_str(), true));
    const std::string text = Read();
    EXPECT_NE(text.find("ScreenSaveTimeOut=450"), std::string::npos) << text;
    EXPECT_NE(text.find("ChangeScreenSaverTimeOut=1"), std::string::npos) << text;
    EXPECT_NE(text.find("SecsPowerdownNotAllowedStopTime=64800"), std::string::npos) << text;
}

// The saved values match the old ones in length except the time-out, which is 300 against 60.
// Serialize returns false, yet the read-back shows the power section and the other installer
// values written, with the time-out still 60.
TEST_F(PowerSettingsFile, ASaveWhoseInstallerWriteFailsStillWritesThePowerSectionAndAnswersFalse)
{
    // Every value keeps its length but the time-out's: with the file not
    // allowed to grow, only that write fails.
    Write("[Installer]\r\nScreenSaveTimeOut=60\r\nChangeScreenSaverIsSecure=0\r\nChangeScreenSaverTimeOut=0\r\n"
          "[OptimizeScreenSaverEffectiveness]\r\nControlPowerManagement=0\r\nPowerManagementMethod=1\r\n"
          "SecsPowerdownNotAllowedStartTime=28800\r\nSecsPowerdownNotAllowedStopTime=64800\r\n"
          "DenyMonitorPowerdownRequest=1\r\nDenySuspendRequest=0\r\nDenyHibernateRequest=0\r\n");
    CPowerSettings power;
    SetValuesToSave(power);
    bool saved = true;
    {
        // Caps the file at its current size while in scope; leaving the block lifts the cap before
        // the file is read back.
        const QvTest::FileSizeLimit limit(Read().size());
        saved = power.Serialize(IniPath().c_str(), true);
    }
    EXPECT_FALSE(saved);

    PlayerSettingsManager fresh(QvPlatform::Utf8ToWide(IniPath()));
    CPowerSettings loaded;
    loaded.SetSettingsManager(&fresh);
    loaded.Serialize(IniPath().c_str(), false);
    EXPECT_EQ(loaded.uiSecsUsersDefaultTimeout, 60u);
    ExpectSavedValues(loaded);
}
