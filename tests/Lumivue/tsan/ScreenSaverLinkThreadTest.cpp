// The driven screensaver is set on the GUI thread while the engine's monitor
// thread changes the info code and posts it.
#include "Lumivue/ProcessNotifications.h"

#include "Platform/Ipc/Endpoint.h"
#include "support/IpcWindows.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <thread>

using namespace QvLumivue;
using namespace QvPlatform::Ipc;

// Each of the 20 rounds races a monitor thread stepping the info code through 0, 1, 2, 0 against
// Drive and Post on this thread, then expects the window's last notification to carry the final
// code 0.
TEST(ScreenSaverLinkThreads, TheScreenSaverEndsOnTheLastCodeWhateverTheInterleaving)
{
    const HWND window = QvTest::CreateReceiverWindow();
    auto endpoint = QvTest::Publish(window, Desktop::ScreenSaver, kScreenSaverWindowClass);
    ASSERT_TRUE(endpoint);
    constexpr UINT kGuard = WM_USER + 99;
    for (int round = 0; round < 20; ++round) {
        ScreenSaverLink link;
        std::thread monitor([&] {
            for (int code : {0, 1, 2, 0})
                link.ChangeInfoCode(code);
        });
        link.Drive(endpoint->Handle());
        link.Post(QvUtils::QV_PAUSE, 0);
        monitor.join();
        link.Drive(nullptr);
        // The guard is posted only after the link stops driving, so it marks the end of what this
        // round sent, and the drain loop leaves nothing behind for the next round.
        ASSERT_TRUE(PostToWindow(endpoint->Handle(), kGuard, 0, 0));
        // 99 is none of the codes sent, so a round in which no notification arrived fails the
        // check below.
        WPARAM lastCode = 99;
        while (const auto m = QvTest::NextMessage()) {
            if (m->message == kGuard) break;
            if (m->message == QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE) lastCode = m->wParam;
        }
        EXPECT_EQ(lastCode, 0u) << "round " << round;
        EXPECT_EQ(link.InfoCode(), 0);
    }
    endpoint.reset();
    DestroyWindow(window);
}
