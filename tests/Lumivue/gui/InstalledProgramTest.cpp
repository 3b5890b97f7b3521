// The programs as a user installs them: the install rules run into a staging
// folder (DESTDIR, prefix /usr) and put every file where the desktop finds
// it, all listed in the install manifest; the installed player, run with the
// build tree out of its reach, shows the pictures of its own data folder on
// the status slide and in the notification area, and plays the demo channel;
// the installed agent starts the installed screensaver when the session is
// idle.
#include "ChannelCorpus.h"
#include "ServerScreenSaver.h"

#include "Platform/Profile/Registry.h"
#include "servers/LocalServer.h"
#include "support/PeerProcess.h"
#include "support/PrivateXServer.h"
#include "support/RegistryValues.h"
#include "support/TestEnvironment.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

// The installed tree below the staging folder, and the manifest's lines.
struct Installation {
    QvTest::TempDir stage;
    bool installed = false;
    std::vector<std::string> manifest;

    fs::path Root() const { return stage.path(); }
    fs::path Program(const char* name) const { return Root() / "usr/bin" / name; }
};

// One install serves every test of the program. The debug information names
// the folders the objects were compiled in, which is no part of what the
// programs read: the install strips it, as a package does.
const Installation& Installed()
{
    static const std::unique_ptr<Installation> installation = [] {
        auto staged = std::make_unique<Installation>();
        const QvTest::ScopedEnv destDir("DESTDIR", staged->stage.path().string());
        staged->installed =
            QvTest::RunProgram({QV_CMAKE_COMMAND, "--install", QV_BINARY_DIR, "--prefix", "/usr", "--strip"});
        std::ifstream manifest(fs::path(QV_BINARY_DIR) / "install_manifest.txt");
        for (std::string line; std::getline(manifest, line);)
            if (!line.empty()) staged->manifest.push_back(line);
        return staged;
    }();
    return *installation;
}

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Installed().installed) << "cmake --install failed"; }
};

// The value of a key of a desktop entry's group, or empty.
std::string EntryValue(const std::string& text, const std::string& group, const std::string& key)
{
    std::istringstream lines(text);
    bool inGroup = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.front() == '[') inGroup = line == "[" + group + "]";
        else if (inGroup && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

TEST_F(InstalledProgram, PutsEveryFileWhereTheDesktopFindsItAndListsItInTheManifest)
{
    const fs::path root = Installed().Root();
    // What the stage holds is what the manifest lists, so an uninstall by
    // the manifest leaves nothing behind.
    std::set<std::string> staged;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory() || entry.is_symlink()) staged.insert("/" + entry.path().lexically_relative(root).string());
    const std::set<std::string> listed(Installed().manifest.begin(), Installed().manifest.end());
    EXPECT_EQ(staged, listed);

    const std::string autostart = fs::path(QV_AUTOSTART_DIR).relative_path().string();
    const std::vector<std::string> files{
         "usr/bin/Lumivue", "usr/bin/Veyrand", "usr/share/quorvanta/Resources/quorvanta.ico",
          "usr/share/quorvanta/Resources/Default.ico", "usr/share/quorvanta/Resources/Error.ico",
          "usr/share/quorvanta/Resources/New_content.ico", "usr/share/quorvanta/Resources/download_1.ico",
          "usr/share/quorvanta/Resources/logo_small.png", "usr/share/quorvanta/Resources/wait.png",
          "usr/share/quorvanta/Resources/error.png", "usr/share/quorvanta/Resources/no_presentation.png",
          "usr/share/quorvanta/Resources/toast_logo.png", "usr/share/applications/Lumivue.desktop",
          "usr/share/icons/hicolor/scalable/apps/quorvanta.svg", "usr/share/icons/hicolor/48x48/apps/quorvanta.png",
          autostart + "/Veyrand.desktop"};
    for (const std::string& file : files) EXPECT_TRUE(fs::is_regular_file(root / file)) << file;
    // The screensaver build is the player started through its link.
    ASSERT_TRUE(fs::is_symlink(Installed().Program("Quorvanta.scr")));
    EXPECT_EQ(fs::read_symlink(Installed().Program("Quorvanta.scr")), "Lumivue");

    // Both entries are valid; they name programs of the install through
    // PATH, the player's its icon in the hicolor theme and its configure
    // action.
    const fs::path player = root / "usr/share/applications/Lumivue.desktop";
    const fs::path agent = root / autostart / "Veyrand.desktop";
    EXPECT_TRUE(QvTest::RunProgram({"/usr/bin/desktop-file-validate", player.string(), agent.string()}));
    const std::string playerText = QvTest::ReadFile(player), agentText = QvTest::ReadFile(agent);
    EXPECT_EQ(EntryValue(playerText, "Desktop Entry", "Exec"), "Lumivue");
    EXPECT_EQ(EntryValue(playerText, "Desktop Action configure", "Exec"), "Lumivue /c");
    EXPECT_TRUE(fs::exists(root / "usr/share/icons/hicolor/48x48/apps" /
                           (EntryValue(playerText, "Desktop Entry", "Icon") + ".png")));
    EXPECT_EQ(EntryValue(agentText, "Desktop Entry", "Exec"), "Veyrand");
    EXPECT_EQ(EntryValue(agentText, "Desktop Entry", "NoDisplay"), "true");
}

TEST_F(InstalledProgram, NamesNoFolderOfTheBuildTree)
{
    for (const char* name : {"Lumivue", "Veyrand"}) {
        const std::string bytes = QvTest::ReadFile(Installed().Program(name));
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes.find(QV_BINARY_DIR), std::string::npos) << name;
    }
}

TEST_F(InstalledProgram, FindsItsPicturesBesideItselfAndPlaysTheDemoChannel)
{
    // The demo channel from a server that first fails every request.
    const QvTest::TempDir serverFolder;
    const fs::path mode = serverFolder / "mode";
    QvTest::WriteFile(mode, "status-503");
    const QvTest::LocalServer server("http_server.py",
                                     {"--root", QV_DEMO_FOLDER, "--mode-file", mode.string()});
    ASSERT_GT(server.Port(), 0);

    constexpr int kTraySide = 48;
    QvTest::TrayHost tray(8, 8, kTraySide);
    ASSERT_TRUE(tray.Owned()) << "another notification area holds the display";
    const Screen screen;
    const PlayerHome home({});
    // The build tree is hidden behind an empty folder of a mount namespace
    // of the run's own, and the run starts in the root folder.
    const std::string channel = "http://127.0.0.1:" + std::to_string(server.Port()) + "/demo.chn";
    PlayerRun player(home, {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                            "mount -t tmpfs tmpfs \"$0\" && cd / && exec \"$@\"", QV_BINARY_DIR,
                            Installed().Program("Lumivue").string(), channel});

    // The download error's status slide: the logo in its header bar (the
    // amber screen of the logo) and the red error icon below.
    constexpr unsigned long kAmber = 0xFFB400, kRed = 0xD32F2F;
    constexpr int kToolbar = 44;
    // The pictures are drawn scaled: their edges blend into the ground.
    constexpr int kScaled = 24;
    const auto statusSlide = [&] {
        const auto area = screen.WindowOf(player.Pid());
        if (!area) return false;
        const Screen::Picture picture = screen.Grab();
        const QvTest::Box header{area->x, area->y + kToolbar, area->width / 2, (area->height - kToolbar) / 8};
        const QvTest::Box lower{area->x, area->y + area->height / 2, area->width / 4, area->height / 2};
        return CountNear(picture, header, kAmber, kScaled) >= 8 && CountNear(picture, lower, kRed, kScaled) >= 40;
    };
    EXPECT_TRUE(WaitUntil(statusSlide)) << player.Output() << "\n" << home.LogText();

    // The tray's picture after a failed update, Error.ico: the program's
    // icon (its amber screen) with a red badge.
    const QvTest::Box trayArea{8, 8, kTraySide, kTraySide};
    EXPECT_TRUE(WaitUntil([&] {
        if (!tray.Docked()) return false;
        const Screen::Picture picture = screen.Grab();
        return CountNear(picture, trayArea, kAmber, kScaled) >= 20 && CountNear(picture, trayArea, kRed, kScaled) >= 20;
    })) << "docked: " << tray.Docked();

    // The server answers again; F5 updates, and the demo's first slide
    // shows on its dark blue ground.
    QvTest::WriteFile(mode, "");
    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);
    screen.MovePointer(area->x + area->width / 2, area->y + area->height / 2);
    screen.Tap(XK_F5);
    constexpr unsigned long kWelcomeGround = 0x14285A;
    const auto ground = [&] {
        return screen.Pixel(area->x + area->width / 10, area->y + kToolbar + (area->height - kToolbar) / 2);
    };
    EXPECT_TRUE(WaitUntil([&] { return ground() == kWelcomeGround; })) << std::hex << ground() << "\n" << home.LogText();
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

// The installed agent, started as its autostart entry starts it at login,
// starts the installed screensaver through its link once the X server has
// seen no input for the registered time-out, and a key ends the run. The
// suite has an X server of its own: the screensaver's time-out and the idle
// count are the whole server's.
class InstalledScreenSaver : public QvTest::OnPrivateXServer {
protected:
    void SetUp() override
    {
        QvTest::OnPrivateXServer::SetUp();
        ASSERT_TRUE(Installed().installed) << "cmake --install failed";
    }
};

TEST_F(InstalledScreenSaver, TheAgentStartsTheScreensaverWhenTheSessionIsIdle)
{
    constexpr unsigned long kRed = 0xFF0000;
    const PlayerHome home({{"Red", kRed, 600}});
    const QvTest::ScopedEnv qvHome("QV_HOME", home.Path().string());
    home.WriteIni("LOGFLAG_VEYRAND=1\n[Screen Saver]\nChannel=" + home.Channel().string() + "\n");
    const fs::path screenSaver = Installed().Program("Quorvanta.scr");
    const std::string key = "Control Panel\\Desktop";
    QvTest::WriteRegistryText(HKEY_CURRENT_USER, key, "SCRNSAVE.EXE", screenSaver.string());
    QvTest::WriteRegistryText(HKEY_CURRENT_USER, key, "ScreenSaveActive", "1");
    QvTest::WriteRegistryText(HKEY_CURRENT_USER, key, "ScreenSaveTimeOut", "2");
    const QvTest::ServerScreenSaver saver;
    saver.SetTimeout(0); // the desktop's own setting; the agent brings the registration's

    const std::string agentProgram = Installed().Program("Veyrand").string();
    QvTest::PeerProcess agent(agentProgram.c_str(), std::vector<std::string>{});
    const Screen screen;
    const auto agentLog = [&] { return home.LogText("Veyrand.log"); };
    const auto shown = [&] { return screen.Pixel(screen.Width() / 2, screen.Height() / 2) == kRed; };
    EXPECT_TRUE(WaitUntil(shown)) << agentLog();
    EXPECT_EQ(saver.Timeout(), 2);
    EXPECT_NE(agentLog().find("Screensaver: starting " + screenSaver.string() + " /s"), std::string::npos)
        << agentLog();

    ASSERT_TRUE(WaitUntil([&] { return screen.KeyboardHeld(); }));
    screen.Tap(XK_a);
    EXPECT_TRUE(WaitUntil([&] { return !shown(); }));
    agent.Kill(SIGTERM);
    EXPECT_EQ(agent.Wait(), 0) << agentLog();
}

} // namespace
