// The engine of each build as start-up makes it, and its end with the run.
#include "Lumivue/StartUp.h"

#include "AppFixture.h"
#include "Common/update/MediaCacheManager.h"
#include "Utils/PlayerEngine.h"
#include "Lumivue/ClassicPlayer.h"
#include "Lumivue/CloudPlayer.h"
#include "Lumivue/MainWindow.h"
#include "Platform/Profile/Registry.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Utils/GlobalsTestSupport.h"

#include <gtest/gtest.h>

#include <string>


namespace QvLumivue {
namespace {

namespace fs = std::filesystem;

// An installation whose ini names the cache folder.
struct CacheInstallation {
    CacheInstallation() { QvTest::WriteFile(installation.IniFile(), "[Screen Saver]\nLocalPath=" + store.string() + "\n"); }

    QvTest::Installation installation;
    fs::path store = installation.Home() / "store";
};

TEST(EngineHandOver, EachBuildGetsItsEngineAndOnlyThePlayerBuildAPlayerInterface)
{
    for (const bool screensaver : {false, true}) {
        SCOPED_TRACE(screensaver ? "screensaver build" : "player build");
        CacheInstallation home;
        QvCommon::InstallMediaCacheManager();
        g_Globals.CreateManagers();
        g_Globals.IsScreenSaver = screensaver;
        CreatePlayerEngine("/srv/channels/lobby.chn");

        QvCommon::IPlayerEngine* engine = Process().engine;
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(QvCommon::GetPlayerEngine(), engine);
        EXPECT_EQ(dynamic_cast<QvPlay::CPlayer*>(engine) != nullptr, !screensaver);
        EXPECT_EQ(PlayerInterface() != nullptr, !screensaver);
        // The configuration handed the engine its channel and cache folder.
        EXPECT_EQ(std::string(engine->GetChannel()), "/srv/channels/lobby.chn");
        EXPECT_EQ(std::string(engine->GetCacheDirectory()), home.store.string());

        DeletePlayerEngine();
        EXPECT_EQ(Process().engine, nullptr);
        EXPECT_EQ(QvCommon::GetPlayerEngine(), nullptr);
        EXPECT_EQ(PlayerInterface(), nullptr);
        g_Globals.IsScreenSaver = false;
    }
}

TEST(EngineHandOver, TheCloudEditionGetsTheCloudEngines)
{
    CacheInstallation home;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExW(key, L"IsOrvexPlayer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    // The cloud configuration keeps the ini from being written; later tests write it.
    const bool iniWritable = g_Globals.IniWritable;
    g_Globals.CreateManagers();
    g_Globals.Initialize();
    ASSERT_TRUE(g_Globals.GetSettingsManager()->GetGeneralSettingsManager().IsOrvexPlayer());
    for (const bool screensaver : {false, true}) {
        g_Globals.IsScreenSaver = screensaver;
        CreatePlayerEngine(nullptr);
        QvCommon::IPlayerEngine* engine = Process().engine;
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(QvCommon::GetPlayerEngine(), engine);
        EXPECT_NE(dynamic_cast<Orvex::OrvexPlayerEngine*>(engine), nullptr);
        // The player build's engine has the player's part; the screensaver's has none.
        EXPECT_EQ(dynamic_cast<QvPlay::PlayerOrvex*>(engine) != nullptr, !screensaver);
        EXPECT_EQ(PlayerInterface() != nullptr, !screensaver);
        DeletePlayerEngine();
        EXPECT_EQ(Process().engine, nullptr);
    }
    g_Globals.IsScreenSaver = false;
    g_Globals.IniWritable = iniWritable;
}

// The whole program on windows without a display: the engine's monitor
// thread runs from the window's creation and the shut-down ends it with the
// engine, also when the run ends early.
TEST(EngineHandOver, TheRunEndsWithTheEngineAndItsMonitorThread)
{
    CacheInstallation home;
    QvTest::WriteFile(home.installation.IniFile(),
                      QvTest::ReadFile(home.installation.IniFile()) + "[Logging]\nLOGFLAG_REPLICATOR=1\n");
    const char* argv[] = {"Lumivue", "/srv/channels/lobby.chn"};
    {
        QvLumivueTest::TerminatedRun terminated;
        EXPECT_EQ(LumivueMain(2, argv), 0);
    }

    EXPECT_EQ(Process().engine, nullptr);
    EXPECT_EQ(QvCommon::GetPlayerEngine(), nullptr);
    const std::string log = QvTest::ReadFile(home.store / "QvPlay.log");
    const auto stopping = log.find("WinMain::Stopping application");
    const auto stopped = log.find("PlayerEngineOrvex::StopMonitorThread: MonitorThread stopped gracefully");
    ASSERT_NE(stopping, std::string::npos);
    ASSERT_NE(stopped, std::string::npos);
    EXPECT_LT(stopping, stopped);

    // Without a window factory the run ends before its loop.
    EXPECT_EQ(LumivueMain(2, argv), kExitFailed);
    EXPECT_EQ(Process().engine, nullptr);
    EXPECT_EQ(QvCommon::GetPlayerEngine(), nullptr);
}

} // namespace
} // namespace QvLumivue
