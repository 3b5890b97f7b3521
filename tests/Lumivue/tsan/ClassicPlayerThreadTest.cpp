// The player build's engine with its real monitor thread: the thread's
// reports (state flags, status codes, update results) meet the GUI thread's
// calls (screensaver announcements, tray refreshes, the update's finish).
#include "Lumivue/ClassicPlayer.h"

#include "Common/update/NotifyWindow.h"
#include "Common/update/ScriptedReplicator.h"
#include "support/IpcWindows.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

TEST(ClassicPlayerThreads, EveryUpdateReachesThePlayerWhileTheScreensaverComesAndGoes)
{
    QvTest::ReplicatorJournal journal;
    // Each update the replicator runs reports FilesInChannelChanged, so the wParam check below
    // holds in every round.
    journal.result = QvCommon::enUpdateAction_FilesInChannelChanged;
    const HWND window = QvTest::CreateNotifyWindow();
    const HWND screensaver = QvTest::CreateNotifyWindow();
    {
        // The taskbar factory returns an empty pointer, so the player runs without a taskbar.
        QvPlay::CPlayer player(journal.Factory(), [](HWND, UINT) { return std::unique_ptr<QvUtils::ITaskbar>(); });
        player.Initialize(nullptr, window, QvUtils::QV_READSLIDES, QvUtils::QV_NOTIFYICON);
        player.CreateReplicator();
        player.StartMonitorThread();
        constexpr int kRounds = 20;
        int screensaverReReads = 0;
        const auto note = [&](const MSG& message) {
            if (message.hwnd == screensaver && message.message == QvUtils::QV_READSLIDES) ++screensaverReReads;
        };
        for (int round = 0; round < kRounds; ++round) {
            player.DownloadChannel(0);
            // Every other update finishes while a screensaver is driven.
            player.InitializeIpcPlayerToScreensaver(round % 2 ? screensaver : nullptr);
            player.UpdateTrayIcon();
            std::optional<MSG> message;
            // Drains the queue until the player window's QV_READSLIDES arrives, counting
            // screensaver messages on the way; an empty queue ends the round in failure.
            while ((message = QvTest::NextMessage()) &&
                   !(message->hwnd == window && message->message == QvUtils::QV_READSLIDES))
                note(*message);
            ASSERT_TRUE(message) << "round " << round;
            EXPECT_EQ(message->wParam, static_cast<WPARAM>(QvCommon::enUpdateAction_FilesInChannelChanged));
            // Finishing before the next DownloadChannel keeps one update in flight per round.
            player.FinishUpdate();
        }
        MSG rest;
        // Messages still queued after the last round are counted too, before the total is checked
        // against kRounds / 2.
        while (PeekMessageW(&rest, nullptr, 0, 0, PM_REMOVE))
            note(rest);
        EXPECT_EQ(screensaverReReads, kRounds / 2);
        // FinishUpdate must be journaled all 20 times.
        EXPECT_TRUE(journal.Await("FinishUpdate", kRounds));
        EXPECT_EQ(player.GetInfoCode(), 3);
    }
    // The windows are destroyed only after the player's scope has ended.
    DestroyWindow(window);
    DestroyWindow(screensaver);
}

} // namespace
