// The player reaches the X server's screensaver through the desktop
// functions it installs at its start: the screensaver run's display request
// (power rules that keep the monitor on) holds the X screensaver off while
// the run lasts, and the player's per-tick methods of keeping it away
// (inhibit methods 0x2, 0x1, 0x40) each restart the server's idle count.
// The suite has an X server of its own: the screensaver's settings and the
// idle count are the whole server's.
#include "Lumivue/AppWindow.h"
#include "Platform/Desktop/DesktopScreenSaver.h"
#include "PlayerProgram.h"
#include "ServerScreenSaver.h"
#include "support/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace {

class ScreenSaverControl : public QvTest::OnPrivateXServer {};

TEST_F(ScreenSaverControl, TheScreensaverRunsDisplayRequestHoldsTheXScreensaverOffWhileItRuns)
{
    QvTest::ServerScreenSaver saver;
    QvTest::PlayerHome home{{{"Red", 0xFF0000, 600}}};
    // Monitor power is controlled at all times and kept on: the run asks
    // for the display as long as it lasts.
    home.WriteIni("[Screen Saver]\nChannel=" + home.Channel().string() +
                  "\nNrOfSecsToShowMouse=600\n"
                  "[OptimizeScreenSaverEffectiveness]\nControlPowerManagement=1\nPowerManagementMethod=0\n"
                  "DenyMonitorPowerdownRequest=1\n");
    saver.SetTimeout(1);
    QvTest::PlayerRun run(home, true, {"/s"});
    ASSERT_TRUE(QvTest::WaitUntil([&] {
        return home.LogHas("SetThreadExecutionState(\" ES_DISPLAY_REQUIRED |  ES_CONTINUOUS\")", "QvSs.log");
    })) << home.LogText("QvSs.log");
    saver.Reset();
    EXPECT_TRUE(saver.IdleReachesWithoutStart(3000)) << "the X screensaver came over the run";

    // The run ends on a key; its request ends with it.
    const QvTest::Screen screen;
    ASSERT_TRUE(QvTest::WaitUntil([&] { return screen.KeyboardHeld(); }));
    screen.Tap(XK_a);
    ASSERT_EQ(run.WaitForExit(), 0);
    EXPECT_TRUE(saver.AwaitStart());
}

TEST_F(ScreenSaverControl, EachPerTickMethodRestartsTheIdleCount)
{
    ASSERT_TRUE(QvPlatform::RegisterDesktopExports());
    QvTest::ServerScreenSaver saver;
    saver.SetTimeout(600);
    const std::unique_ptr<QvLumivue::IAppWindow> desktop = QvLumivue::MakeDesktopAppWindow();
    EXPECT_TRUE(desktop->IsScreenSaverEnabled());
    for (const DWORD method : {0x2u, 0x1u, 0x40u}) {
        saver.Reset();
        ASSERT_TRUE(saver.IdleReachesWithoutStart(1000));
        desktop->KeepScreenSaverAway(method);
        EXPECT_LT(saver.IdleMilliseconds(), 1000u) << method;
    }
    EXPECT_EQ(saver.Timeout(), 600) << "the time-out written back is the one there was";

    // Switched off by method 4 it is the server's time-out 0, and on again
    // the time-out it had.
    desktop->SetScreenSaverEnabled(0x4, false);
    EXPECT_EQ(saver.Timeout(), 0);
    EXPECT_FALSE(desktop->IsScreenSaverEnabled());
    desktop->SetScreenSaverEnabled(0x4, true);
    EXPECT_EQ(saver.Timeout(), 600);
    EXPECT_TRUE(desktop->IsScreenSaverEnabled());
}

} // namespace
