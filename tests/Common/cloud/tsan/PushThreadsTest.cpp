// The push channels' threads meet their owners only where the design says:
// the configuration handed over under a lock, the stop flags, the back-off's
// wake-up and the listener calls. Each ends promptly when its owner goes, in
// every state: waiting for its settings, waiting to reconnect, connected.
#include "Common/cloud/PusherManager.h"
#include "Common/cloud/WebSocketManager.h"

#include "../MessageRecorder.h"
#include "Platform/Time/Clock.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using QvCommon::WebSocketManager;

class CountingListener : public QvCommon::IWebSocketListener, public QvTest::MessageRecorder<std::wstring> {
public:
    void OnMessage(const std::wstring& message) override { Add(message); }
};

TEST(PushThreadsTest, AWebSocketManagerEndsWhileItWaitsForItsSettings)
{
    WebSocketManager manager;
    manager.StartThread();
    EXPECT_TRUE(manager.IsRunning());
} // the destructor joins: the test ends

TEST(PushThreadsTest, SettingsHandedOverFromAnotherThreadReachTheConnection)
{
    QvTest::TempDir folder;
    std::ofstream(folder / "control.json")
        << R"({"connections": [{"frames": [{"opcode": 1, "text": "one"}, {"opcode": 1, "text": "twö"}]}]})";
    QvTest::LocalServer server("push_server.py", {"--control", (folder / "control.json").string()});
    ASSERT_NE(server.Port(), 0);
    CountingListener listener;
    {
        WebSocketManager manager;
        manager.AddListener(&listener);
        manager.StartThread();
        std::thread owner([&] {
            WebSocketManager::Config config;
            config.webSocketUrl = L"ws://127.0.0.1:" + std::to_wstring(server.Port());
            config.uniquePlayerId = L"p";
            manager.Configure(config);
        });
        owner.join();
        EXPECT_EQ(listener.Await(2), (std::vector<std::wstring>{L"one", L"twö"}));
    } // connected: the destructor closes and joins
    // The server saw the close before it answered it, so it is journalled by now.
    const auto closes = server.JournalWhere("opcode", "8");
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(QvTest::JournalField(closes[0], "dir"), "in");
    EXPECT_EQ(QvTest::JournalField(closes[0], "code"), "1000");
}

TEST(PushThreadsTest, StopsEndTheBackOffWaitsOfBothChannels)
{
    // A port nobody listens on: both threads fail and wait before the next attempt.
    int port = 0;
    {
        QvTest::LocalServer server("push_server.py", {});
        port = server.Port();
    }
    // On a clock that stands still a wait ends only through its stop.
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    WebSocketManager::Config config;
    config.webSocketUrl = L"ws://127.0.0.1:" + std::to_wstring(port);
    auto manager = std::make_unique<WebSocketManager>();
    manager->StartThread();
    manager->Configure(config);
    Orvex::PusherManager pusher;
    pusher.StartThread(); // no settings: an address that cannot be used, then the back-off
    ASSERT_TRUE(clock.AwaitWaiters(2)); // both wait, neither spins
    std::thread stopper([&] {
        pusher.StopThread(true);
        manager.reset();
    });
    stopper.join();
    EXPECT_TRUE(clock.Sleeps().empty()); // they waited on the clock, they did not sleep
}

} // namespace
