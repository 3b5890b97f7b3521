/*
 * Exercises CGlobals, the player's global configuration: where its ini file is found, and how
 * CreateManagers, ReadIniFile and Uninitialize create, rebind and release the settings, timer and
 * media-cache managers. It also checks how start-up of a classic and of a cloud installation
 * layers registry, ini, settings.xml or config.json and defaults, and how the store-path, update
 * and flag queries answer. Most tests build an Installation, which points QV_HOME at a copied
 * fixture tree, then call CreateManagers and, through StartUp, ReadConfiguration, in that order.
 * Some tests change process-wide state: the media cache maker, the SIGPIPE disposition, g_Globals'
 * player state and the clock.
 */
#include "Utils/Globals.h"

#include "Platform/Win/Encoding.h"
#include "Utils/MediaCache.h"
#include "Utils/QvInfoStore.h"
#include "Utils/TimeUtils.h"

#include "CapturingLog.h"
#include "GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>

using namespace QvUtils;
using QvTest::Installation;

namespace {

namespace fs = std::filesystem;

// Converts wide text to UTF-8 so it can be compared with std::string paths and log text.
std::string Narrow(const std::wstring& text) { return QvPlatform::WideToUtf8(text); }

// ---- where the ini file is -----------------------------------------------------------------------

TEST(GlobalsIniPath, BesideTheProgramWhenThereElseTheBareName)
{
    // The fresh folder has no Quorvan.ini yet, so both a real folder and a null folder fall back
    // to the bare name.
    QvTest::TempDir program;
    const std::string folder = program.path().string() + "/";
    EXPECT_EQ(IniPathForProgramFolder(folder.c_str()), "Quorvan.ini");
    EXPECT_EQ(IniPathForProgramFolder(nullptr), "Quorvan.ini");

    // Once the file exists beside the program, the full folder-prefixed path is returned instead.
    QvTest::WriteFile(program / "Quorvan.ini", "[General]\r\n");
    EXPECT_EQ(IniPathForProgramFolder(folder.c_str()), folder + "Quorvan.ini");

    // The test program has no Quorvan.ini beside it.
    CGlobals globals;
    EXPECT_EQ(globals.GetIniPath(), "Quorvan.ini");
}

// ---- life cycle --------------------------------------------------------------------------------------

// A media cache as the program's own hands itself in: the configuration
// below knows only the interface.
class HandedInCache final : public QvCommon::IMediaCacheManager {
public:
    // Every member does nothing and each lookup returns nullptr; the test only checks that the
    // maker's product reaches GetMediaCacheManager.
    void AddMedia(const CStringW&, std::shared_ptr<QvCommon::CachedMedia>) override {}
    std::shared_ptr<QvCommon::CachedMedia> GetMedia(const CStringW&) override { return nullptr; }
    void SetSharedMedia(const CStringW&, std::shared_ptr<QvCommon::CachedMedia>) override {}
    std::shared_ptr<QvCommon::CachedMedia> GetSharedMedia(const CStringW&) override { return nullptr; }
    void ResetUsedFlags() override {}
    void RemoveUnusedMedia() override {}
    void ClearCache() override {}
};

TEST(GlobalsLifeCycle, WithoutAHandedInMediaCacheTheManagersHaveNone)
{
    Installation installation;
    // The maker is process-wide, so it is cleared explicitly rather than relying on whatever an
    // earlier test installed.
    QvCommon::SetMediaCacheMaker(nullptr);
    CGlobals globals;
    globals.CreateManagers();
    ASSERT_NE(globals.GetSettingsManager(), nullptr);
    EXPECT_EQ(globals.GetMediaCacheManager(), nullptr);
}

TEST(GlobalsLifeCycle, CreateManagersReplacesThemAndUninitializeReleasesEachOnce)
{
    Installation installation;
    // Nothing in this test resets the maker afterwards, so it stays installed for later tests in
    // the process.
    QvCommon::SetMediaCacheMaker([]() -> std::unique_ptr<QvCommon::IMediaCacheManager> {
        return std::make_unique<HandedInCache>();
    });
    CGlobals globals;
    EXPECT_EQ(globals.GetSettingsManager(), nullptr);
    EXPECT_EQ(globals.GetTimer(), nullptr);
    EXPECT_EQ(globals.GetMediaCacheManager(), nullptr);

    // All five flags are set beforehand so the test can see which ones CreateManagers resets.
    globals.AppFlags = {true, true, true, true, true};
    globals.CreateManagers();
    // CreateManagers keeps the first two flags and clears the last three, while AppFlag3 reads
    // true afterwards.
    EXPECT_EQ(globals.AppFlags, (std::array<bool, 5>{true, true, false, false, false}));
    EXPECT_TRUE(globals.AppFlag3);
    ASSERT_NE(globals.GetSettingsManager(), nullptr);
    ASSERT_NE(globals.GetTimer(), nullptr);
    ASSERT_NE(globals.GetMediaCacheManager(), nullptr);
    // The new timer must already report a non-negative elapsed time.
    EXPECT_GE(globals.GetTimer()->GetMicroseconds(), 0);

    // A second creation replaces every manager; the power settings no longer
    // point at the old one until the ini is read again.
    globals.ReadIniFile(globals.GetIniPath().c_str(), false);
    // Serialize answers true only while the power settings are bound to a live settings manager;
    // ReadIniFile makes that binding.
    EXPECT_TRUE(globals.GetPowerSettings().Serialize(nullptr, false));
    globals.CreateManagers();
    ASSERT_NE(globals.GetSettingsManager(), nullptr);
    // The second CreateManagers dropped the binding, so Serialize fails until ReadIniFile runs
    // again.
    EXPECT_FALSE(globals.GetPowerSettings().Serialize(nullptr, false));
    globals.ReadIniFile(globals.GetIniPath().c_str(), false);
    EXPECT_TRUE(globals.GetPowerSettings().Serialize(nullptr, false));

    globals.Uninitialize();
    EXPECT_EQ(globals.GetSettingsManager(), nullptr);
    EXPECT_EQ(globals.GetTimer(), nullptr);
    EXPECT_EQ(globals.GetMediaCacheManager(), nullptr);
    // Nothing keeps pointing at the manager that is gone.
    EXPECT_FALSE(globals.GetPowerSettings().Serialize(nullptr, false));
    // Uninitialize must tolerate being called when everything is already released, since the
    // destructor calls it again.
    globals.Uninitialize(); // the destructor runs it once more
}

TEST(GlobalsLifeCycle, InitializeLetsWritesToClosedPipesFail)
{
    CGlobals globals;
    // Initialize sets SIGPIPE to SIG_IGN, so writing to a pipe with no reader returns -1 with
    // EPIPE instead of ending the process.
    globals.Initialize();
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Closing the read end leaves the write end without a reader, which is what triggers EPIPE.
    close(fds[0]);
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
}

TEST(GlobalsPlayerState, ChangesGoThroughTheProgramsInstance)
{
    QvTest::CapturingLog log;
    // The state is saved and restored because g_Globals lives for the whole process and other
    // tests read it.
    const PlayerState before = g_Globals.CurrentState;
    SetPlayerState(STATE_UPDATE, 42);
    EXPECT_EQ(g_Globals.CurrentState, STATE_UPDATE);
    SetPlayerState(before, 43);
    EXPECT_EQ(g_Globals.CurrentState, before);
    // Each SetPlayerState writes exactly one log line under LOGFLAG_STATE_TRANSITIONS; names are
    // padded to 15 characters and the number to three digits, so 42 appears as 042.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0].mask, LOGFLAG_STATE_TRANSITIONS);
    EXPECT_EQ(log.lines[0].text,
              QvPlatform::fmt::Narrow("%-15s -> %-15s (%03d)", PlayerStateName(before), "STATE_UPDATE", 42));
}

TEST(GlobalsLifeCycle, TheInstanceHostsThePopupStoreWhileItHasManagers)
{
    Installation installation("classic");
    // The entry point creates the store folder before anything uses it.
    fs::create_directories(installation.Data() / "classic/store");
    {
        CGlobals globals;
        globals.CreateManagers();
        // WriteLastMainChannel and ReadLastMainChannel are free functions that reach the store
        // through the instance that currently has managers.
        WriteLastMainChannel("http://server.example/qv/last.chn");
        char channel[64] = "";
        EXPECT_TRUE(ReadLastMainChannel(channel, sizeof channel));
        EXPECT_STREQ(channel, "http://server.example/qv/last.chn");
        EXPECT_TRUE(fs::exists(installation.Data() / "classic/store/QvInfo.ini"));

        // After Uninitialize the read fails even though QvInfo.ini is still on disk, because no
        // instance hosts the store any more.
        globals.Uninitialize();
        char after[64] = "";
        EXPECT_FALSE(ReadLastMainChannel(after, sizeof after));
    }
    // A later instance locates the store anew.
    CGlobals globals;
    // A new instance with managers finds the file written by the earlier one.
    globals.CreateManagers();
    char channel[64] = "";
    EXPECT_TRUE(ReadLastMainChannel(channel, sizeof channel));
}

// ---- start-up of the two installations ---------------------------------------------------------------

class GlobalsStartUp : public ::testing::Test {
protected:
    // Shared with CGlobals, so the fixture can still read the journal after the configuration has
    // used it.
    std::shared_ptr<QvTest::RecordingSettingsFiles> files = std::make_shared<QvTest::RecordingSettingsFiles>();
    QvTest::CapturingLog log;

    // What the ini gave the settings manager when a settings file was read.
    void ProbeIniValues(CGlobals& globals)
    {
        // The probe captures globals by reference and dereferences the settings manager unchecked,
        // so it must run only after CreateManagers and while globals lives.
        files->probe = [&globals] {
            const PlayerSettingsManager* settings = globals.GetSettingsManager();
            const ScreenSaverRecord screenSaver = settings->GetBaseScreenSaver();
            return " (ini SecsUpdateInterval " + std::to_string(screenSaver.SecsUpdateInterval.ValueOr(-1)) +
                   ", UniquePlayerId " + Narrow(settings->GetGeneralSettingsManager().GetUniquePlayerId()) + ")";
        };
    }

    // The index of the first log line that begins with the text.
    std::ptrdiff_t LineIndex(const std::string& start) const
    {
        // Scans the captured lines in order and returns the first match, or -1 when none starts
        // with the text.
        const auto texts = log.Texts();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].starts_with(start)) return static_cast<std::ptrdiff_t>(i);
        return -1;
    }
};

TEST_F(GlobalsStartUp, ClassicReadsRegistryThenIniThenSettingsXmlThenItsOwnKeys)
{
    Installation installation("classic");
    CGlobals globals(files);
    ProbeIniValues(globals);
    QvTest::StartUp(globals);

    // settings.xml once, from the program-data folder, after the registry
    // and the ini (the ini's id has replaced the registry's); config.json never.
    const std::string xml = installation.Data().string() + "\\quorvanta\\player\\settings.xml";
    // Exactly one entry: the probe shows the ini already applied when settings.xml is read, with
    // interval 600 and the ini's player id.
    EXPECT_THAT(files->journal, ::testing::ElementsAre("settings.xml " + xml +
                                                       " (ini SecsUpdateInterval 600, UniquePlayerId PLAYER 7&8)"));
    // The global configuration's own reading comes after the managers' start-up.
    EXPECT_GE(LineIndex("ReadIniFile(\"Quorvan.ini\", bCorporate=0)"), 0);
    // The presence check just above matters, because a missing line gives -1, which would pass
    // this comparison.
    EXPECT_LT(LineIndex("ReadIniFile("), LineIndex("UpdatePlayerEngineFromLegacyStructure"));
}

TEST_F(GlobalsStartUp, ClassicAnswersSettingsXmlOverIniOverDefault)
{
    Installation installation("classic");
    CGlobals globals(files);
    QvTest::StartUp(globals);
    const PlayerSettingsManager& settings = *globals.GetSettingsManager();
    const GeneralSettingsManager& general = settings.GetGeneralSettingsManager();
    const PlayerSectionSettings& player = settings.GetPlayerSectionSettings();
    const CPowerSettings& power = globals.GetPowerSettings();

    // settings.xml over the ini.
    EXPECT_EQ(settings.GetSecsUpdateInterval(), 900);
    EXPECT_EQ(general.GetVideoImplementation(), 1);
    EXPECT_EQ(player.GetStyle(), NS_FULLSCREEN);
    // settings.xml turns the toolbar back on, overriding the ini's PlayOptions bit.
    EXPECT_TRUE(globals.IsToolbarVisible()); // the ini hides it (PlayOptions 0x20)
    EXPECT_EQ(settings.GetLogFlags(), LOGFLAG_KEEP);
    EXPECT_EQ(power.uiSecsUsersDefaultTimeout, 1200u);
    EXPECT_EQ(power.nPowerManagementMethod, enPowerManagementMethodAlways);

    // The ini where settings.xml says nothing.
    EXPECT_EQ(player.GetPopup(), enSelective);
    EXPECT_FALSE(player.GetPlayerMayExit());
    EXPECT_TRUE(globals.IsSoundOff());
    EXPECT_TRUE(globals.HasAspectRatio());
    EXPECT_TRUE(power.bForceScreensaverTimeout);
    EXPECT_TRUE(power.bControlPowerManagement);
    EXPECT_EQ(power.m_uiSecsStartTimeQuorvantaControlsPowerManagement, 3600u);
    EXPECT_EQ(general.GetUniquePlayerId(), L"PLAYER 7&8"); // the ini's, not the registry's, not the machine id
    EXPECT_EQ(general.GetInstallationId(), L"PC-42");
    EXPECT_EQ(general.GetPath(), L"/opt/quorvanta");    // the registry's, which the ini does not name
    EXPECT_TRUE(general.GetUseCentralConfigLocation()); // EnableWinHttpSwitching
    EXPECT_EQ(Narrow(globals.GetLocalStoreFolder()), installation.Data().string() + "\\classic\\store");
    EXPECT_EQ(settings.GetRecentChannels(),
              (std::vector<std::wstring>{L"http://server.example/qv/a.chn", L"http://server.example/qv/b.chn"}));

    // The global configuration's own keys.
    EXPECT_EQ(globals.LastDownload, 1700000000);
    EXPECT_EQ(globals.Updates, 2);
    EXPECT_TRUE(globals.ScreenSaverShouldCloseAllRunningApplications);
    EXPECT_EQ(globals.NrOfSecsToShowMouse, 9);
    EXPECT_EQ(globals.ActionAfterClosing, 2);
    EXPECT_TRUE(globals.ForceFocus);
    EXPECT_TRUE(globals.QuitOnWM_CLOSE);
    EXPECT_EQ(globals.SecsMinTimeToDisplayPopup, 25u);
    EXPECT_FALSE(globals.AcknowledgePopupAllowed);
    EXPECT_FALSE(globals.EnableMinimumSize);
    EXPECT_TRUE(globals.DoNotBranchWhenNotLoggedIn);
    EXPECT_FALSE(globals.ConfigureChannelSwitcher);
    EXPECT_TRUE(globals.ConfigureChannelSwitcherPredefinedChannels);
    EXPECT_EQ(globals.Proxy, L"proxy.example:8080");
    EXPECT_TRUE(globals.IniWritable);

    // Defaults where neither file says anything.
    EXPECT_TRUE(player.GetShowTrayIcon());
    EXPECT_TRUE(settings.GetInteractiveScreensaver());
    EXPECT_TRUE(power.bBlockMonitorPowerdownRequest);
    EXPECT_EQ(general.GetReplicationCachingPeriod(), 30);

    // The identity the ini asks for, in the configured order.
    const PlayerInfoManager& info = globals.GetPlayerInfo();
    // Parameter values are percent-encoded in the configured order; PLAYER 7&8 becomes
    // PLAYER%207%268, with the space as %20 and & as %26.
    EXPECT_EQ(globals.GetChannelParameterString(),
              "?UniquePlayerId=PLAYER%207%268&HostName=" + PercentEncodeQueryValue(Narrow(info.GetHostName())) +
                  "&InstallationId=PC-42&Version=" + PercentEncodeQueryValue(Narrow(info.GetVersion())));

    // In screen-saver mode the toolbar is hidden whatever the settings say.
    globals.IsScreenSaver = true;
    EXPECT_FALSE(globals.IsToolbarVisible());
}

TEST_F(GlobalsStartUp, CloudTakesConfigJsonAndOnlyItsOwnKeysAndPowerFromTheIni)
{
    Installation installation("cloud");
    CGlobals globals(files);
    ProbeIniValues(globals);
    QvTest::StartUp(globals);
    const PlayerSettingsManager& settings = *globals.GetSettingsManager();
    const GeneralSettingsManager& general = settings.GetGeneralSettingsManager();
    const PlayerSectionSettings& player = settings.GetPlayerSectionSettings();

    // config.json once, from the cloud data folder; settings.xml never. The
    // ini's [Screen Saver] values were not read.
    const std::string cloud = (installation.Data() / "Orvex Slides").string();
    // The probe reports -1 because the [Screen Saver] interval was never set; the id at that
    // moment is still OLD-ID, which the machine id replaces later.
    EXPECT_THAT(files->journal, ::testing::ElementsAre("config.json " + cloud +
                                                       "/config.json (ini SecsUpdateInterval -1, "
                                                       "UniquePlayerId OLD-ID)"));
    ASSERT_TRUE(general.IsOrvexPlayer());

    // config.json's values; its update interval 0 becomes 60.
    EXPECT_EQ(settings.GetSecsUpdateInterval(), 60);
    EXPECT_TRUE(globals.IsToolbarVisible());
    EXPECT_EQ(player.GetStyle(), NS_FULLSCREEN);
    EXPECT_TRUE(globals.HasAspectRatio());
    EXPECT_EQ(general.GetInstallationId(), L"tv-9");
    EXPECT_EQ(settings.GetLogFlags(), LOGFLAG_KEEP);
    EXPECT_EQ(Narrow(globals.GetLocalStoreFolder()), cloud + "/Store");
    // The ini's [General] is not read: its Priority and parameter bits are not taken.
    EXPECT_EQ(general.GetPriority(), 5);
    // Nothing requests channel parameters, so the string is empty rather than a lone question
    // mark.
    EXPECT_EQ(globals.GetChannelParameterString(), "");
    // The machine id becomes the player id.
    EXPECT_EQ(general.GetUniquePlayerId(),
              QvUtils::MachineGuidFromMachineId(QvTest::ReadFile(installation.Home() / "etc/machine-id")));

    // The global configuration's keys and the power sections still come from the ini.
    EXPECT_EQ(globals.NrOfSecsToShowMouse, 7);
    EXPECT_FALSE(globals.AcknowledgePopupAllowed);
    EXPECT_FALSE(globals.ConfigureChannelSwitcher);
    EXPECT_EQ(globals.Proxy, L"cloudproxy.example:3128");
    EXPECT_EQ(globals.LastDownload, 1700000000);
    // Power settings still come from the ini's power sections, here 450 seconds.
    EXPECT_EQ(globals.GetPowerSettings().uiSecsUsersDefaultTimeout, 450u);
    EXPECT_TRUE(globals.GetPowerSettings().bControlPowerManagement);
    // No property pages are configured for the cloud edition.
    EXPECT_FALSE(globals.IniWritable);
}

// ---- queries ----------------------------------------------------------------------------------------

TEST(GlobalsQueries, PopupStoreAndLaunchRequestLieInTheLocalStoreFolder)
{
    Installation installation("classic");
    CGlobals globals;
    globals.CreateManagers();
    const std::string store = installation.Data().string() + "/classic/store";

    // The sentinel text shows whether a call wrote to the buffer.
    char path[MAX_PATH] = "untouched";
    ASSERT_TRUE(globals.GetPopupStorePath(path, sizeof path));
    EXPECT_EQ(std::string(path), store + "/QvInfo.ini");

    // The launch request's own folder is made when it is missing (one level).
    fs::create_directories(installation.Data() / "classic");
    char request[MAX_PATH] = "";
    // On success the call returns the caller's own buffer.
    EXPECT_EQ(globals.GetLaunchRequestPath(request, sizeof request), request);
    EXPECT_EQ(std::string(request), store + "/LaunchRequest");
    EXPECT_TRUE(fs::is_directory(store));

    // A path that does not fit is refused, never cut to another file's name.
    char small[16] = "untouched";
    // Sixteen bytes cannot hold the store path, so the popup query fails and leaves the buffer
    // untouched.
    EXPECT_FALSE(globals.GetPopupStorePath(small, sizeof small));
    EXPECT_STREQ(small, "untouched");
    // The launch-request query instead reports failure by returning an empty string.
    EXPECT_STREQ(globals.GetLaunchRequestPath(small, sizeof small), "");
}

TEST(GlobalsQueries, AStoreFolderThatExpandsToNothingHasNoPopupStore)
{
    Installation installation;
    // LocalPath names only an environment variable, which is then set to empty, so the store
    // folder expands to nothing.
    QvTest::WriteFile(installation.IniFile(), "[Screen Saver]\r\nLocalPath=%QV_TEST_NOTHING%\r\n");
    QvTest::ScopedEnv nothing("QV_TEST_NOTHING", "");
    CGlobals globals;
    globals.CreateManagers();
    EXPECT_EQ(globals.GetLocalStoreFolder(), L"");
    char path[MAX_PATH] = "untouched";
    EXPECT_FALSE(globals.GetPopupStorePath(path, sizeof path));
    EXPECT_STREQ(path, "untouched");
    // Nothing reaches the store then.
    EXPECT_FALSE(ReadChannelSetFromBranch());
}

TEST(GlobalsQueries, TheRemoteDesktopStoreIsThePerUserFolderBelowRdPath)
{
    Installation installation;
    // UseRD_Path=1 makes RD_Path take precedence, so the LocalPath given here is ignored.
    QvTest::WriteFile(installation.IniFile(), "[General]\r\nUseRD_Path=1\r\nRD_Path=%USERPROFILE%\\stores\r\n"
                                              "[Screen Saver]\r\nLocalPath=/not/this\r\n");
    CGlobals globals;
    // The per-user folder is named domain, underscore, user, with the dot in the user name
    // replaced: CORP and ann.lee give CORP_ann_lee.
    globals.GetPlayerInfo().SetUserName(L"ann.lee");
    globals.GetPlayerInfo().SetDomainName(L"CORP");
    QvTest::StartUp(globals);
    // The expectation assumes %USERPROFILE% expands to the installation's home folder.
    const std::string expected = (installation.Home() / "home").string() + "\\stores\\CORP_ann_lee";
    EXPECT_EQ(Narrow(globals.GetLocalStoreFolder()), expected);
    char path[MAX_PATH] = "";
    ASSERT_TRUE(globals.GetPopupStorePath(path, sizeof path));
    EXPECT_EQ(fs::path(path), installation.Home() / "home/stores/CORP_ann_lee/QvInfo.ini");
}

TEST(GlobalsQueries, UpdateIsDueOnlyStrictlyAfterTheIntervalAndWithPolling)
{
    Installation installation; // no ini: the interval is the reader's 3600
    CGlobals globals;
    globals.CreateManagers();
    ASSERT_EQ(globals.GetSettingsManager()->GetSecsUpdateInterval(), 3600);
    constexpr LONGLONG T = 1700000000;
    globals.LastDownload = T;

    // An update is due only when Updates is 2 or 3 and now is strictly past LastDownload plus the
    // interval: T+3600 is not due and T+3601 is; Updates 1 or 0, or a time before T, is never due.
    struct Case {
        int updates;
        LONGLONG now;
        bool due;
    } const cases[] = {
        {3, T + 3600, false},  {3, T + 3601, true}, {2, T + 3601, true},   {1, T + 3601, false},
        {0, T + 99999, false}, {3, T - 10, false},  {3, T + 100000, true},
    };
    for (const Case& c : cases) {
        // The manual clock is set to the FILETIME ticks of the case's Unix time, and ScopedClock
        // installs it only for this iteration.
        QvPlatform::ManualClock clock(QvTest::TicksOfUnixTime(c.now));
        QvPlatform::ScopedClock scoped(clock);
        globals.Updates = c.updates;
        EXPECT_EQ(globals.IsUpdateDue(), c.due) << "Updates " << c.updates << ", now T" << std::showpos << c.now - T;
    }

    // An interval beyond 2^31 seconds is added as the unsigned value it is.
    globals.GetSettingsManager()->SetSecsUpdateInterval(-1);
    QvPlatform::ManualClock clock(QvTest::TicksOfUnixTime(T + 100000));
    QvPlatform::ScopedClock scoped(clock);
    globals.Updates = 3;
    EXPECT_FALSE(globals.IsUpdateDue());
}

TEST(GlobalsQueries, WithoutManagersNothingIsConfigured)
{
    // No CreateManagers call is made, so every query must report nothing configured instead of
    // dereferencing a missing manager.
    CGlobals globals;
    EXPECT_EQ(globals.GetLocalStoreFolder(), L"");
    char path[MAX_PATH] = "untouched";
    EXPECT_FALSE(globals.GetPopupStorePath(path, sizeof path));
    EXPECT_FALSE(globals.IsUpdateDue());
    EXPECT_FALSE(globals.IsToolbarVisible());
    EXPECT_FALSE(globals.HasAspectRatio());
    EXPECT_FALSE(globals.IsSoundOff());
    // Writing the ini also fails when there is no settings manager.
    EXPECT_FALSE(globals.WriteIniFile(true, true));
}

TEST(GlobalsQueries, ExpandEnvironmentStringsTextAnswersTheExpansionsCount)
{
    QvTest::ScopedEnv value("QV_TEST_VALUE", "abc");
    char buffer[32] = "";
    // The count includes the terminating null: "xabcy" has five characters, so the call returns 6.
    EXPECT_EQ(ExpandEnvironmentStringsText(buffer, sizeof buffer, "x%QV_TEST_VALUE%y"), 6u);
    EXPECT_STREQ(buffer, "xabcy");
}

} // namespace
