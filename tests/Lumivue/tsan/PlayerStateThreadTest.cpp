// The engine's monitor thread raises and drops the tray-state flags while
// the GUI thread's tray timer turns them into the icon's picture.
#include "Lumivue/PlayerState.h"

#include "Common/update/PlayerEngineOrvex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace QvCommon;

TEST(PlayerStateThreads, FlagsChangedByTheMonitorThreadMeetTheTrayTimerIntact)
{
    QvPlay::CPlayerState state;
    std::atomic<bool> done{false};
    std::thread monitor([&] {
        for (int round = 0; round < 500; ++round) {
            state.SetStateFlag(enPlayerStateDownloading);
            state.SetStateFlag(enPlayerStateError);
            state.ResetStateFlag(enPlayerStateDownloading);
            state.ResetStateFlag(enPlayerStateError);
        }
        state.SetStateFlag(enPlayerStateDownloading);
        done = true;
    });
    state.SetStateFlag(enPlayerStateUnseenChannel);
    while (!done)
        state.UpdateTrayIcon();
    monitor.join();
    EXPECT_EQ(state.GetFlags(), enPlayerStateDownloading | enPlayerStateUnseenChannel);
}

} // namespace
