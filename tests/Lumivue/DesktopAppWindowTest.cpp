// The desktop under the application object, where it meets other processes:
// whether a screensaver runs.
#include "Lumivue/AppWindow.h"

#include "Lumivue/MainWindow.h"
#include "support/IpcWindows.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace QvLumivue {
namespace {

using QvPlatform::Ipc::Desktop;

TEST(DesktopAppWindow, AScreenSaverRunsWhileItsWindowIsFoundOnEitherDesktop)
{
    // The desktop app window is made with QV_HOME pointing at a fresh temporary directory.
    QvTest::TempDir home;
    QvTest::ScopedEnv env("QV_HOME", home.path().string());
    const auto desktop = MakeDesktopAppWindow();
    EXPECT_FALSE(desktop->IsScreenSaverRunning());
    const HWND window = QvTest::CreateReceiverWindow();
    // For each desktop in kDesktops, publishing the receiver window under the screensaver class
    // makes the check true, and resetting the endpoint makes it false again.
    for (const Desktop where : QvPlatform::Ipc::kDesktops) {
        auto endpoint = QvTest::Publish(window, where, kScreenSaverClassName);
        EXPECT_TRUE(desktop->IsScreenSaverRunning()) << QvPlatform::Ipc::DesktopName(where);
        endpoint.reset();
        EXPECT_FALSE(desktop->IsScreenSaverRunning()) << QvPlatform::Ipc::DesktopName(where);
    }
    // The same window published under the player class name must not count as a running
    // screensaver.
    const auto player = QvTest::Publish(window, Desktop::Default, kPlayerClassName);
    EXPECT_FALSE(desktop->IsScreenSaverRunning()) << "a player is no screensaver";
    DestroyWindow(window);
}

} // namespace
} // namespace QvLumivue
