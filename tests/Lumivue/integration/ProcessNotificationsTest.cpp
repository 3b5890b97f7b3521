// Each notification sent by another process (tests/Lumivue/peer/NotifyPeer.cpp)
// as the windows of this process receive it.
#include "Lumivue/ProcessNotifications.h"

#include "Platform/Ipc/Endpoint.h"
#include "support/IpcWindows.h"
#include "support/PeerProcess.h"
#include "Utils/PlayerState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

using namespace QvLumivue;
using namespace QvPlatform::Ipc;
using QvTest::PeerProcess;

namespace {

// The handle's value as decimal text, the form in which the peer's command line takes a window.
std::string Number(HWND handle) { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }

// The three windows of the system, each published on its desktop by this
// process.
class ProcessNotifications : public ::testing::Test {
protected:
    // Player and agent are published on the default desktop, the screensaver window on the
    // screensaver desktop. Their endpoints stay in m_endpoints for the length of the test.
    void SetUp() override
    {
        m_player = Publish(Desktop::Default, kPlayerWindowClass);
        m_agent = Publish(Desktop::Default, kAgentWindowClass);
        m_saver = Publish(Desktop::ScreenSaver, kScreenSaverWindowClass);
    }
    void TearDown() override
    {
        // The endpoints go first, while their windows still exist. Then the windows are destroyed,
        // and the loop drains every waiting message so the next test starts with an empty queue.
        m_endpoints.clear();
        for (HWND w : {m_player, m_agent, m_saver})
            DestroyWindow(w);
        while (QvTest::WaitingMessage()) {
        }
    }

    // The fixture owns the endpoint; the caller gets only the window.
    HWND Publish(Desktop desktop, const char* className)
    {
        const HWND window = QvTest::CreateReceiverWindow();
        m_endpoints.push_back(QvTest::Publish(window, desktop, className));
        return window;
    }
    // The peer is handed this endpoint handle rather than the local window, and the message is
    // still expected at the local window.
    HWND HandleOf(HWND window) const { return EndpointHandleOf(window); }

    HWND m_player = nullptr;
    HWND m_agent = nullptr;
    HWND m_saver = nullptr;
    std::vector<std::unique_ptr<Endpoint>> m_endpoints;
};

struct Row {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Takes exactly the next message and then requires the queue to be empty, so a sender that posts
// twice fails here.
void ExpectReceived(const Row& expected, const std::string& sender)
{
    const auto m = QvTest::NextMessage();
    ASSERT_TRUE(m) << sender << ": nothing arrived";
    EXPECT_EQ(m->hwnd, expected.window) << sender;
    EXPECT_EQ(m->message, expected.message) << sender;
    EXPECT_EQ(m->wParam, expected.wParam) << sender;
    EXPECT_EQ(m->lParam, expected.lParam) << sender;
    EXPECT_FALSE(QvTest::WaitingMessage()) << sender << ": one message only";
}

} // namespace

TEST_F(ProcessNotifications, EachSenderReachesItsWindowWithItsParameters)
{
    // A to-saver command whose window is "0" still reaches the published screensaver window, with
    // its last argument as wParam.
    const struct {
        std::vector<std::string> command;
        Row row;
    } cases[] = {
        {{"restart", "1"}, {m_agent, QvUtils::QV_PLAYER_NOTIFICATION, 1, 0}},
        {{"restart", "0"}, {m_agent, QvUtils::QV_PLAYER_NOTIFICATION, 0, 0}},
        {{"new-channel", "http://example.test/a.chn"},
         {m_player, QvUtils::QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL, 0, 0}},
        {{"predefined", "3"}, {m_player, QvUtils::QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL, 0, 0}},
        {{"to-saver", Number(HandleOf(m_saver)), "1043", "5"}, {m_saver, QvUtils::QV_PAUSE, 5, 0}},
        {{"to-saver", "0", "1054", "2"}, {m_saver, QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE, 2, 0}},
        {{"hand-over", Number(HandleOf(m_player)), "demo.chn"}, {m_player, QvUtils::QV_RECONFIGURE, 0, 0}},
    };
    for (const auto& c : cases) {
        PeerProcess peer(QV_NOTIFY_PEER, c.command);
        // Only restart prints a result line. "result 1" means the agent took the request.
        if (c.command[0] == "restart") {
            EXPECT_EQ(peer.ReadLine(), "result 1") << "the request reached the agent";
        }
        EXPECT_EQ(peer.Wait(), 0) << c.command[0];
        // Checked after the peer has exited, so its message must already be queued.
        ExpectReceived(c.row, c.command[0]);
    }
}

TEST_F(ProcessNotifications, TheScreenSaverSendsItsOwnWindowAcross)
{
    const struct {
        std::vector<std::string> command;
        HWND window;
        LPARAM lParam;
    } cases[] = {
        {{"saver-to-agent", "1"}, m_agent, 1},
        {{"saver-to-agent", "0"}, m_agent, 0},
        {{"saver-to-player", "2"}, m_player, 2},
        {{"saver-to-player", "0"}, m_player, 0},
    };
    for (const auto& c : cases) {
        PeerProcess peer(QV_NOTIFY_PEER, c.command);
        // The peer announces the handle of its own screensaver window. The message's wParam must
        // carry it, and it must be an endpoint handle.
        const HWND saver = QvTest::HandleLine(peer, "handle");
        EXPECT_EQ(peer.Wait(), 0);
        ExpectReceived(Row{c.window, QvUtils::QV_SCREENSAVER_NOTIFICATION, reinterpret_cast<WPARAM>(saver), c.lParam},
                       c.command[0]);
        EXPECT_TRUE(IsEndpointHandle(saver));
    }
}

TEST_F(ProcessNotifications, AStaleScreenSaverWindowFallsBackToTheClass)
{
    // The endpoint is dropped and its window destroyed, which leaves a handle that nothing
    // answers.
    const HWND window = QvTest::CreateReceiverWindow();
    auto gone = QvTest::Publish(window, Desktop::ScreenSaver, kScreenSaverWindowClass);
    ASSERT_TRUE(gone);
    const HWND stale = gone->Handle();
    gone.reset();
    DestroyWindow(window);

    PeerProcess peer(QV_NOTIFY_PEER, {"to-saver", Number(stale), "1047", "0"});
    EXPECT_EQ(peer.Wait(), 0);
    // Addressed to the stale handle, the message reaches the screensaver window that is still
    // published.
    ExpectReceived(Row{m_saver, QvUtils::QV_READSLIDES, 0, 0}, "to-saver");
}

TEST_F(ProcessNotifications, ABranchChoiceMarksTheScreenSaverProcess)
{
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"new-channel", "other.chn"}, std::vector<std::string>{"predefined", "2"}}) {
        PeerProcess peer(QV_NOTIFY_PEER, command);
        // Both a new channel and a predefined choice make the peer report the flag as set.
        EXPECT_EQ(peer.ReadLine(), "flag 1") << command[0];
        EXPECT_EQ(peer.Wait(), 0);
        // Each command's message is taken from the queue, so it stays empty for the next command
        // and for TearDown.
        ASSERT_TRUE(QvTest::NextMessage());
    }
}

TEST(ProcessNotificationsWithoutReceivers, ChangeNothing)
{
    // Every entry under each desktop's folder. The error code turns a missing folder into no
    // entries instead of an exception.
    const auto snapshot = [] {
        std::set<std::string> names;
        for (const Desktop desktop : kDesktops) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(DesktopFolder(desktop), ignored))
                names.insert(entry.path().string());
        }
        return names;
    };
    const auto before = snapshot();
    // With nothing published, each command must still exit with 0. Restart must report "result 0".
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"restart", "1"}, std::vector<std::string>{"saver-to-player", "1"},
          std::vector<std::string>{"saver-to-agent", "1"}, std::vector<std::string>{"new-channel", "x.chn"},
          std::vector<std::string>{"to-saver", "0", "1042", "0"}}) {
        PeerProcess peer(QV_NOTIFY_PEER, command);
        if (command[0] == "restart") {
            EXPECT_EQ(peer.ReadLine(), "result 0") << "no agent received the request";
        }
        EXPECT_EQ(peer.Wait(), 0) << command[0];
    }
    // No file may appear or vanish in the desktop folders, and no message may arrive.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(QvTest::WaitingMessage());
}
