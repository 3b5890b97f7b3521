// Start-ups of a classic and of a cloud installation through the settings
// manager with the program's own readers of settings.xml and config.json.
#include "Utils/SettingsFiles.h"

#include "Platform/Crypto/Aes.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/Environment.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include "CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace QvUtils;
using QvTest::CapturingLog;

namespace {

std::filesystem::path Expanded(const char* text) { return QvPlatform::ExpandEnvironment(std::string_view(text)); }

// The edition the registry names for the scope: the cloud edition, or the
// classic one when the value says 0.
class Edition {
public:
    explicit Edition(DWORD isOrvexPlayer)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"IsOrvexPlayer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&isOrvexPlayer),
                       sizeof isOrvexPlayer);
        RegCloseKey(key);
    }
    ~Edition() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Quorvanta\\Player"); }
    Edition(const Edition&) = delete;
    Edition& operator=(const Edition&) = delete;
};

// A file placed for one test and removed again.
class PlacedFile {
public:
    PlacedFile(std::filesystem::path path, std::string_view bytes) : m_path(std::move(path))
    {
        std::filesystem::create_directories(m_path.parent_path());
        QvTest::WriteFile(m_path, bytes);
    }
    ~PlacedFile() { std::filesystem::remove(m_path); }
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::vector<int> Rect(const std::shared_ptr<QvCommon::AlertLevel>& level)
{
    if (!level) return {};
    return {level->Left, level->Top, level->Right, level->Bottom};
}

std::vector<int> WindowRect(const PlayerSectionSettings& player)
{
    int x = 0, y = 0, w = 0, h = 0;
    player.GetWindowRect(x, y, w, h);
    return {x, y, w, h};
}

// Values the ini gives in both editions, for the cloud start-up to ignore.
constexpr const char* kCloudIni = "[General]\nPriority=9\nCredentialKey=ffffffffffffffff\nVideoImplementation=1\n"
                                  "[Installer]\nScreenSaveTimeOut=111\n[Screen Saver]\nSecsUpdateInterval=999\n"
                                  "[Player]\nStyle=0\n[Logging]\nLOGFLAG_MCI=1\n";

TEST(SettingsFiles, CloudStartUpAnswersFromConfigJson)
{
    CapturingLog log;
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Quorvan.ini", kCloudIni);
    const std::filesystem::path programData = Expanded("%ProgramData%") / "Orvex Slides";
    const PlacedFile config(programData / "config.json", QvTest::ReadFile(QvTest::DataPath("config/config.json")));
    // The classic edition's overrides are never read in the cloud edition.
    const PlacedFile xml(Expanded("%ProgramData%") / "quorvanta" / "player" / "settings.xml",
                         QvTest::ReadFile(QvTest::DataPath("config/settings.xml")));
    Edition cloud(1);

    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring(), std::make_shared<SettingsFiles>());
    manager.Initialize();

    // config.json where it has the value, else the built-in default; never the ini.
    EXPECT_FALSE(manager.GetChangeScreenSaverIsSecure());
    EXPECT_FALSE(manager.GetScreenSaverIsSecure());
    EXPECT_FALSE(manager.GetChangeScreenSaverTimeOut());
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 900);
    EXPECT_FALSE(manager.GetControlPowerManagement());
    EXPECT_EQ(manager.GetPowerManagementMethod(), 0);
    EXPECT_EQ(manager.GetSecsPowerdownNotAllowedStartTime(), 0);
    EXPECT_EQ(manager.GetSecsPowerdownNotAllowedStopTime(), 0);
    EXPECT_FALSE(manager.GetDenyMonitorPowerdownRequest());
    EXPECT_FALSE(manager.GetDenySuspendRequest());
    EXPECT_FALSE(manager.GetDenyHibernateRequest());
    EXPECT_EQ(manager.GetSecsUpdateInterval(), 300);
    EXPECT_FALSE(manager.GetScreensaverDisplayMode());
    EXPECT_FALSE(manager.GetSetMouseCursorOffscreen());
    EXPECT_FALSE(manager.GetInteractiveScreensaver());
    EXPECT_FALSE(manager.GetEnableScreensaverAlerting());
    EXPECT_FALSE(manager.GetEnableScreensaverMessaging());
    EXPECT_EQ(manager.GetLocalPath(), (programData / "Store").wstring());
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_KEEP | LOGFLAG_TIMING);
    EXPECT_EQ(Rect(manager.GetAlertLevel(L"urgent")), (std::vector<int>{10, 20, 0, 90}));
    EXPECT_EQ(Rect(manager.GetAlertLevel(L"3")), (std::vector<int>{0, 0, 100, 100})); // "default"
    EXPECT_TRUE(manager.GetPredefinedChannels().empty());

    const PlayerSectionSettings& player = manager.GetPlayerSectionSettings();
    EXPECT_FALSE(player.GetDisableTransitions());
    EXPECT_TRUE(player.GetEnableDesktopBackgroundImages());
    EXPECT_FALSE(player.GetEnableLockedScreenImages());
    EXPECT_TRUE(player.GetEnablePlayerAlerting());
    EXPECT_TRUE(player.GetEnablePlayerMessaging());
    EXPECT_EQ(player.GetMenuOptions(), 0u);
    EXPECT_TRUE(player.GetOnSelectivePopupOnlyShowHighPrioritySlides());
    EXPECT_FALSE(player.GetPlayerMayExit());
    EXPECT_EQ(player.GetStyle(), NS_FULLSCREEN);
    EXPECT_EQ(player.GetPopup(), enNever);
    EXPECT_FALSE(player.GetPopupShouldBeFullScreen());
    EXPECT_TRUE(player.GetRetractPopupWhenAlertHasGone());
    EXPECT_TRUE(player.GetShowOptionDisableScreensaver());
    EXPECT_FALSE(player.GetShowOptionStartScreensaver());
    EXPECT_TRUE(player.GetShowToolbar());
    EXPECT_TRUE(player.GetShowTrayIcon());
    EXPECT_EQ(player.GetDesktopBackgroundImagesLocation(), L"");
    EXPECT_EQ(WindowRect(player), (std::vector<int>{-8, 24, 1280, 720}));
    EXPECT_TRUE(player.GetBase().ConfirmExit);

    const GeneralSettingsManager& general = manager.GetGeneralSettingsManager();
    EXPECT_EQ(general.GetInstallationId(), L"tv-Hall-Ü1");
    EXPECT_EQ(general.GetPlayerKind(), PLAYER_KIND_TV);
    EXPECT_TRUE(general.GetUseEdgeChromium());
    EXPECT_FALSE(general.GetBrowserIsInteractive());
    EXPECT_EQ(general.GetUserAgentString(), L"OrvexPlayer/3.1 (Linux)");
    EXPECT_EQ(general.GetRestartTimes(), (std::vector<RestartTime>{{4, 15}, {23, 59}}));
    EXPECT_EQ(general.GetAspectRatioWidth(), 16);
    EXPECT_EQ(general.GetAspectRatioHeight(), 10);
    EXPECT_EQ(general.GetReplicationCachingPeriod(), 12);
    EXPECT_EQ(general.GetProgressBarHeight(), 8);
    EXPECT_EQ(general.GetGlobalObjectTimeToLive(), 90);
    EXPECT_EQ(general.GetVideoImplementation(), 2);
    EXPECT_EQ(general.GetPriority(), 5);
    EXPECT_EQ(general.GetChannelUnexpanded(), L"");

    const OrvexSettings& orvex = manager.GetOrvexSettings();
    EXPECT_EQ(orvex.GetApiUrl(), L"https://{TenantId}.api.orvex.example/v2");
    EXPECT_EQ(orvex.GetPusherUrl(), L"wss://push.orvex.example/app");
    EXPECT_EQ(orvex.GetUpdateIntervalInfo(), 15u);
    EXPECT_TRUE(orvex.GetUseUserAuthentication());
    // config.json's credential key comes before the ini's.
    QvPlatform::AesKey128 expected{};
    ASSERT_TRUE(QvPlatform::AesKeyFromText("Kx9!qR2#vT7$mP4w", expected));
    EXPECT_EQ(orvex.GetCipherKey(), expected);
    EXPECT_EQ(orvex.GetCredentialFile(), (programData / "Store" / "data.json").wstring());

    for (const auto& line : log.lines)
        EXPECT_EQ(line.text.find("Kx9!qR2#vT7$mP4w"), std::string::npos) << line.text;
}

TEST(SettingsFiles, CloudShutDownWritesTheWindowBackOnlyWhenItChanged)
{
    QvTest::TempDir dir;
    const std::filesystem::path programData = Expanded("%ProgramData%") / "Orvex Slides";
    const std::string original = QvTest::ReadFile(QvTest::DataPath("config/config.json"));
    const PlacedFile config(programData / "config.json", original);
    ::chmod(config.path().c_str(), 0600);
    Edition cloud(1);
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring(), std::make_shared<SettingsFiles>());
    manager.Initialize();

    struct stat before {};
    ASSERT_EQ(::stat(config.path().c_str(), &before), 0);
    EXPECT_TRUE(manager.SavePlayerWindowToConfigJson());
    struct stat unchanged {};
    ASSERT_EQ(::stat(config.path().c_str(), &unchanged), 0);
    EXPECT_EQ(QvTest::ReadFile(config.path()), original);
    EXPECT_EQ(unchanged.st_ino, before.st_ino);
    EXPECT_EQ(unchanged.st_ctim.tv_nsec, before.st_ctim.tv_nsec);

    // The window moved and left full-screen mode.
    PlayerSectionRecord window = manager.GetPlayerSectionSettings().GetBase();
    window.X = 100;
    window.Y = 50;
    window.W = 640;
    window.H = 480;
    window.Style = NS_FLOATING;
    window.ShowToolbar = false;
    manager.GetPlayerSectionSettings().SetBase(window);
    EXPECT_TRUE(manager.SavePlayerWindowToConfigJson());

    const std::string written = QvTest::ReadFile(config.path());
    EXPECT_EQ(written.find('\n'), std::string::npos); // compact
    EXPECT_NE(written.find(R"("position":{"x":100,"y":50,"width":640,"height":480,"monitor":2})"), std::string::npos);
    EXPECT_NE(written.find(R"("show_toolbar":false,"window_style":"floating")"), std::string::npos);
    struct stat after {};
    ASSERT_EQ(::stat(config.path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);

    // Read again, everything else is as it was.
    PlayerSettingsManager next((dir / "Quorvan.ini").wstring(), std::make_shared<SettingsFiles>());
    next.Initialize();
    EXPECT_EQ(WindowRect(next.GetPlayerSectionSettings()), (std::vector<int>{100, 50, 640, 480}));
    EXPECT_EQ(next.GetPlayerSectionSettings().GetStyle(), NS_FLOATING);
    EXPECT_FALSE(next.GetPlayerSectionSettings().GetShowToolbar());
    EXPECT_EQ(next.GetGeneralSettingsManager().GetInstallationId(), L"tv-Hall-Ü1");
    EXPECT_EQ(next.GetLogFlags(), LOGFLAG_KEEP | LOGFLAG_TIMING);
    EXPECT_EQ(next.GetOrvexSettings().GetApiUrl(), L"https://{TenantId}.api.orvex.example/v2");
    EXPECT_EQ(Rect(next.GetAlertLevel(L"urgent")), (std::vector<int>{10, 20, 0, 90}));
}

TEST(SettingsFiles, CloudStartUpWithoutConfigJsonKeepsTheDefaults)
{
    QvTest::CapturingLog log;
    QvTest::TempDir dir;
    Edition cloud(1);
    PlayerSettingsManager manager((dir / "Quorvan.ini").wstring(), std::make_shared<SettingsFiles>());
    manager.Initialize();
    const std::string path = (Expanded("%ProgramData%") / "Orvex Slides" / "config.json").string();
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Can't open config file " + path});
    EXPECT_EQ(manager.GetSecsUpdateInterval(), 30);
    EXPECT_TRUE(manager.GetInteractiveScreensaver());
    EXPECT_EQ(manager.GetLogFlags(), 0u);
    EXPECT_EQ(manager.GetPlayerSectionSettings().GetStyle(), NS_FLOATING);
    EXPECT_FALSE(manager.GetPlayerSectionSettings().GetBase().ConfirmExit);
    EXPECT_FALSE(manager.SavePlayerWindowToConfigJson()); // nothing to update, and nothing created
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SettingsFiles, ClassicStartUpLayersSettingsXmlOverTheIni)
{
    Edition classic(0);
    const std::filesystem::path xmlPath = Expanded("%ProgramData%") / "quorvanta" / "player" / "settings.xml";
    const PlacedFile xml(xmlPath, QvTest::ReadFile(QvTest::DataPath("config/settings.xml")));
    PlayerSettingsManager manager(QvTest::DataPath("config/classic.ini").wstring(), std::make_shared<SettingsFiles>());
    manager.Initialize();

    // The configured path is written with backslashes; it names the same file.
    const GeneralSettingsManager& general = manager.GetGeneralSettingsManager();
    EXPECT_NE(general.GetSettingsXmlPath().find(L"\\settings.xml"), std::wstring::npos);

    // settings.xml where it has a value (ini value in the comment).
    EXPECT_FALSE(manager.GetScreenSaverIsSecure());                  // 1
    EXPECT_FALSE(manager.GetChangeScreenSaverTimeOut());             // 1
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 600);                  // 300
    EXPECT_FALSE(manager.GetControlPowerManagement());               // 1
    EXPECT_EQ(manager.GetPowerManagementMethod(), 1);                // 0
    EXPECT_EQ(manager.GetSecsPowerdownNotAllowedStartTime(), 28800); // 3600
    EXPECT_TRUE(manager.GetDenyMonitorPowerdownRequest());           // 0
    EXPECT_FALSE(manager.GetDenySuspendRequest());                   // 1
    EXPECT_EQ(manager.GetSecsUpdateInterval(), 16);                  // 600
    EXPECT_TRUE(manager.GetSetMouseCursorOffscreen());
    EXPECT_EQ(manager.GetLocalPath(), L"%LOCALAPPDATA%\\xmlstore");
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_KEEP); // replaces the ini's mask entirely
    const PlayerSectionSettings& player = manager.GetPlayerSectionSettings();
    EXPECT_EQ(WindowRect(player), (std::vector<int>{-5, 7, 1024, 768}));
    EXPECT_EQ(player.GetStyle(), NS_INPLACE);
    EXPECT_EQ(player.GetPopup(), enEveryUpdate);
    EXPECT_TRUE(player.GetPlayerMayExit());
    EXPECT_TRUE(player.GetShowTrayIcon());
    EXPECT_TRUE(player.GetEnablePlayerAlerting());
    EXPECT_FALSE(player.GetEnableDesktopBackgroundImages());
    EXPECT_EQ(player.GetDesktopBackgroundImagesLocation(), L"/srv/backgrounds");
    EXPECT_EQ(general.GetChannelUnexpanded(), L"http://xml.example/qv/hall.chn");
    EXPECT_EQ(general.GetAdPropTabs(), 0x44);
    EXPECT_EQ(general.GetInstallationId(), L"tv-lobby-3");
    EXPECT_EQ(general.GetServerUrl(), L"http://xml.example/qv/");
    EXPECT_EQ(general.GetRestartTimes(), (std::vector<RestartTime>{{6, 0}, {18, 30}}));
    EXPECT_EQ(general.GetReplicationCachingPeriod(), 60);
    EXPECT_EQ(general.GetVideoImplementation(), 2);
    EXPECT_TRUE(general.GetEnableWinHttp());
    EXPECT_FALSE(general.GetUseEdgeChromium());

    // The ini where settings.xml has no element or an empty text.
    EXPECT_EQ(player.GetLockedScreenImagesLocation(), L"/srv/lock");
    EXPECT_EQ(player.GetMenuOptions(), 6u);
    EXPECT_EQ(general.GetPriority(), 7);
    EXPECT_EQ(general.GetPlayerKind(), PLAYER_KIND_TVP);
    // Alert levels: the ini's levels, its "default" included, come first.
    EXPECT_EQ(Rect(manager.GetAlertLevel(L"3")), (std::vector<int>{10, 20, 90, 80}));
    EXPECT_EQ(Rect(manager.GetAlertLevel(L"7")), (std::vector<int>{0, 0, 100, 100}));

    // A new file from the server: empty texts do not hide the ini's, and the
    // blocks it lacks are gone.
    QvTest::WriteFile(xmlPath, "<S><General><Channel/><ServerUrl></ServerUrl></General>"
                               "<ScreenSaver><LocalPath/></ScreenSaver></S>");
    manager.ReloadXmlSettings();
    EXPECT_EQ(general.GetChannelUnexpanded(), L"http://server.example/qv/lobby.chn");
    EXPECT_EQ(general.GetServerUrl(), L"http://server.example/qv/");
    EXPECT_EQ(manager.GetLocalPath(), L"%LOCALAPPDATA%\\cache");
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 300);
    EXPECT_EQ(manager.GetLogFlags(), LOGFLAG_TIMING | LOGFLAG_KEEP);
    EXPECT_EQ(player.GetStyle(), NS_FULLSCREEN);

    // A damaged or missing file removes every override.
    QvTest::WriteFile(xmlPath, "<S><Installer><ScreenSaveTimeOut>5</ScreenSaveTimeOut></Installer>");
    manager.ReloadXmlSettings();
    EXPECT_EQ(manager.GetScreenSaveTimeOut(), 300);
    EXPECT_EQ(general.GetOverride(), nullptr);
    std::filesystem::remove(xmlPath);
    QvTest::WriteFile(xmlPath.parent_path() / "other.xml", "<S/>");
    manager.ReloadXmlSettings();
    EXPECT_EQ(player.GetOverride(), nullptr);
}

} // namespace
