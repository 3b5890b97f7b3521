// The push connection against a real Pusher-speaking server and the mock
// REST service: every connection is authorised through the service and
// subscribed with the signature it gave, application events of the
// subscribed channel reach the listener and protocol events and events of
// other channels do not, pings follow the server's activity time-out on the
// (manual) clock whatever arrives, a lost connection (also one whose server
// stopped reading) is taken up again after a back-off, a flood of messages
// leaves a few log lines and a count, and a stop ends the thread in every
// state. No signature or token ever reaches the log.
#include "Common/cloud/PusherManager.h"

#include "../MessageRecorder.h"
#include "MockCloud.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/LineLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

using Orvex::PusherManager;
using QvTest::JournalField;
using QvTest::LocalServer;

const std::string kSubscribe =
    R"({"event":"pusher:subscribe","data":{"auth":"key:signature","channel":"private-player.P-1"}})";

class RecordingListener : public QvCommon::IPusherListener, public QvTest::MessageRecorder<QvCommon::PusherMessage> {
public:
    void OnMessage(const QvCommon::PusherMessage& message) override { Add(message); }
};

// Waits (bounded) until the condition holds.
template <class Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class PusherManagerTest : public ::testing::Test {
protected:
    PusherManagerTest()
    {
        cloudSettings.Credentials().SetTenantId(L"acme");
        cloudSettings.Credentials().SetJwtToken(QvPlatform::Utf8ToWide(token));
        cloudSettings.SetGeneral([](QvUtils::GeneralSettings& g) { g.UniquePlayerId = L"P-1"; });
    }
    void TearDown() override
    {
        QvTest::ExpectNoSecretsLogged(log);
        for (const std::string& text : log.Texts()) EXPECT_EQ(text.find("key:signature"), std::string::npos) << text;
    }

    // The push server with these connection scripts; pusher_url points at it.
    void StartPush(const std::string& connections, bool slash = false)
    {
        control = folder / "push-control.json";
        WriteControl(connections);
        push = std::make_unique<LocalServer>("push_server.py", std::vector<std::string>{"--control", control.string()});
        ASSERT_NE(push->Port(), 0);
        cloudSettings.settings.GetOrvexSettings().SetPusherUrl(
            L"ws://127.0.0.1:" + std::to_wstring(push->Port()) + L"/app" + (slash ? L"/" : L""));
    }
    void WriteControl(const std::string& connections)
    {
        std::ofstream(control, std::ios::trunc)
            << R"({"connections": )" << connections << R"(, "commands": [)" << commands << "]}";
    }
    static std::string Pusher(const std::string& extra = {})
    {
        return R"({"pusher": {"socket_id": "123.456", "signature": "key:signature")" + extra + "}}";
    }

    void Start()
    {
        manager.Init(&cloudSettings.settings, &listener);
        manager.Start();
    }

    std::vector<std::string> Frames(const std::string& direction, const std::string& event) const
    {
        std::vector<std::string> texts;
        for (const std::string& line : push->JournalWhere("event", "frame")) {
            const std::string text = JournalField(line, "text");
            if (JournalField(line, "dir") == direction && text.find("\"" + event + "\"") != std::string::npos)
                texts.push_back(text);
        }
        return texts;
    }
    std::size_t Subscribes() const { return Frames("in", "pusher:subscribe").size(); }
    std::size_t ClientPings() const { return Frames("in", "pusher:ping").size(); }

    // The server pings twice in turn and waits for both pongs: whatever the
    // client did in the pass that answered the first is on the wire before
    // the second pong.
    void RoundTrips(const std::string& connections)
    {
        for (int i = 0; i < 2; ++i) {
            const std::size_t pongs = Frames("in", "pusher:pong").size();
            commands += std::string(commands.empty() ? "" : ", ") + R"({"id": )" + std::to_string(++commandId) +
                        R"(, "frames": [{"event": "pusher:ping", "data": "{}"}]})";
            WriteControl(connections);
            ASSERT_TRUE(Eventually([&] { return Frames("in", "pusher:pong").size() == pongs + 1; }));
        }
    }

    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/{TenantID}/", false};
    const std::string token = cloud.LoginToken();
    QvTest::TempDir folder;
    std::filesystem::path control;
    std::string commands;
    int commandId = 0;
    std::unique_ptr<LocalServer> push;
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scopedClock{clock};
    RecordingListener listener;
    PusherManager manager; // last: its thread ends before the rest goes
};

TEST(PusherAddress, TheSameWithAndWithoutAFinalSlash)
{
    const std::wstring expected = L"wss://push.example/app/vun-tor?client=Quorvanta&version=1.0&protocol=7";
    EXPECT_EQ(PusherManager::ConnectionAddress(L"wss://push.example/app"), expected);
    EXPECT_EQ(PusherManager::ConnectionAddress(L"wss://push.example/app/"), expected);
}

TEST(PusherJson, ObjectKeysInOrderAndValuesEscaped)
{
    EXPECT_EQ(PusherManager::WriteJsonObject({{L"channel", L"c\"1\\"}, {L"auth", L"k:s\n"}}),
              LR"({"auth":"k:s\n","channel":"c\"1\\"})");
    EXPECT_EQ(PusherManager::WriteJsonObject({}), L"{}");
}

TEST_F(PusherManagerTest, ConnectsAuthorisesSubscribesAndHandsOverApplicationEvents)
{
    for (bool slash : {false, true}) {
        SCOPED_TRACE(slash);
        // Only the player's own channel asks for anything.
        const std::string events = R"(, "after_subscribe": [
            {"event": "pusher:foo", "channel": "private-player.P-1", "data": "{}"},
            {"event": "slide.updated", "channel": "private-player.P-2", "data": "{}"},
            {"event": "slide.updated", "data": "{}"},
            {"event": "slide.updated", "channel": "private-player.P-1x", "data": "{}"},
            {"event": "slide.updated", "channel": "private-player.P-1", "data": "{\"id\":7}"},
            {"event": "my-pusher-thing", "channel": "private-player.P-1", "data": "{}"},
            {"event": "slide.updated", "channel": "presence-player.P-1", "data": "{}"},
            {"event": "other.event", "channel": "private-player.P-1", "data": "x"}])";
        StartPush("[" + Pusher(events) + "]", slash);
        cloud.api->ClearJournal();
        RecordingListener events2;
        PusherManager pusher;
        pusher.Init(&cloudSettings.settings, &events2);
        pusher.Start();
        const auto messages = events2.Await(2);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].channel, L"private-player.P-1");
        EXPECT_EQ(messages[0].event, L"slide.updated");
        EXPECT_EQ(messages[0].data, L"{\"id\":7}");
        EXPECT_EQ(messages[1].event, L"other.event");
        EXPECT_EQ(messages[1].channel, L"private-player.P-1");
        // other.event came last: every frame before it has been dispatched.
        EXPECT_EQ(events2.Await(0).size(), 2u);
        pusher.StopThread(true);

        const auto handshakes = push->JournalWhere("event", "handshake");
        ASSERT_EQ(handshakes.size(), 1u);
        EXPECT_EQ(JournalField(handshakes[0], "path"), "/app/vun-tor?client=Quorvanta&version=1.0&protocol=7");
        const auto auth = cloud.api->JournalWhere("method", "POST");
        ASSERT_EQ(auth.size(), 1u);
        EXPECT_EQ(JournalField(auth[0], "path"), "/acme/broadcasting/auth");
        EXPECT_EQ(JournalField(auth[0], "authorization"), "Bearer " + token);
        EXPECT_EQ(JournalField(auth[0], "accept"), "application/json");
        EXPECT_EQ(JournalField(auth[0], "content_type"), "application/json");
        EXPECT_EQ(JournalField(auth[0], "user_agent"), "QvPlayer");
        EXPECT_EQ(JournalField(auth[0], "body"), R"({"channel_name":"private-player.P-1","socket_id":"123.456"})");
        EXPECT_EQ(Frames("in", "pusher:subscribe"), std::vector<std::string>{kSubscribe});
        // The stop closed the connection.
        const auto closes = push->JournalWhere("opcode", "8");
        ASSERT_FALSE(closes.empty());
        EXPECT_EQ(JournalField(closes[0], "dir"), "in");
    }
}

// Without a subscription no channel is the player's: even an event named
// for it reaches nobody.
TEST_F(PusherManagerTest, ARefusedAuthorisationSubscribesNothingAndHandsOverNothing)
{
    const std::string connections = "[" + Pusher() + "]";
    StartPush(connections);
    cloud.SetBehaviour("/acme/broadcasting/auth", "status-403");
    Start();
    ASSERT_TRUE(Eventually([&] { return !cloud.api->JournalWhere("method", "POST").empty(); }));
    commands = R"({"id": 100, "frames": [{"event": "slide.updated", "channel": "private-player.P-1", "data": "{}"}]})";
    commandId = 100;
    RoundTrips(connections);
    EXPECT_EQ(Subscribes(), 0u);
    EXPECT_TRUE(listener.Await(0).empty());
}

TEST_F(PusherManagerTest, NoAuthorizationLineWithoutAToken)
{
    const std::string connections = "[" + Pusher() + "]";
    StartPush(connections);
    cloudSettings.Credentials().SetJwtToken(L"");
    cloud.api->ClearJournal();
    Start();
    ASSERT_TRUE(Eventually([&] { return !cloud.api->JournalWhere("method", "POST").empty(); }));
    EXPECT_EQ(JournalField(cloud.api->JournalWhere("method", "POST")[0], "authorization"), "null");
    RoundTrips(connections);
    EXPECT_EQ(Subscribes(), 0u); // the service refused it
}

TEST_F(PusherManagerTest, PingsFollowTheActivityTimeOutWhateverArrives)
{
    const std::string connections = "[" + Pusher(R"(, "activity_timeout": 120)") + "]";
    StartPush(connections);
    Start();
    ASSERT_TRUE(Eventually([&] { return Subscribes() == 1; }));
    RoundTrips(connections);
    clock.Advance(std::chrono::seconds(120)); // not more than the time-out yet
    RoundTrips(connections);
    EXPECT_EQ(ClientPings(), 0u);
    clock.Advance(std::chrono::milliseconds(1));
    RoundTrips(connections);
    EXPECT_EQ(ClientPings(), 1u);
    // Messages in between do not move the time of the next ping.
    clock.Advance(std::chrono::seconds(60));
    RoundTrips(connections);
    clock.Advance(std::chrono::seconds(60));
    RoundTrips(connections);
    EXPECT_EQ(ClientPings(), 1u);
    clock.Advance(std::chrono::milliseconds(1));
    RoundTrips(connections);
    EXPECT_EQ(ClientPings(), 2u);
    EXPECT_EQ(Frames("in", "pusher:ping")[0], R"({"event":"pusher:ping","data":{}})");
    EXPECT_EQ(Frames("in", "pusher:pong")[0], R"({"event":"pusher:pong","data":{}})");
}

TEST_F(PusherManagerTest, NoPingsWithoutAnActivityTimeOut)
{
    const std::string connections = "[" + Pusher() + "]";
    StartPush(connections);
    Start();
    ASSERT_TRUE(Eventually([&] { return Subscribes() == 1; }));
    clock.Advance(std::chrono::hours(10));
    RoundTrips(connections);
    EXPECT_EQ(ClientPings(), 0u);
}

TEST_F(PusherManagerTest, ALostConnectionIsTakenUpAgainAfterABackOff)
{
    StartPush("[" + Pusher(R"(, "after_subscribe": [{"close": 1000}])") + ", " + Pusher() + "]");
    Start();
    ASSERT_TRUE(Eventually([&] { return !push->JournalWhere("event", "end").empty(); }));
    // The thread waits out its back-off rather than trying again at once.
    ASSERT_TRUE(clock.AwaitWaiters(1));
    EXPECT_EQ(push->JournalWhere("event", "handshake").size(), 1u);
    clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(Eventually([&] { return Subscribes() == 2; }));
    EXPECT_EQ(push->JournalWhere("event", "handshake").size(), 2u);
    EXPECT_EQ(cloud.api->JournalWhere("method", "POST").size(), 2u);
}

// A server that floods pings and reads nothing would have the pongs pile up
// without bound: the client drops the connection at its queue's cap and
// connects again after its back-off. The flood leaves a few log lines.
TEST_F(PusherManagerTest, AServerThatPingsWithoutReadingIsLeftAndTakenUpAgainAfterABackOff)
{
    StartPush(R"([{"pusher": {"socket_id": "1.1", "signature": "key:signature"},
                   "flood": {"event": "pusher:ping", "data": "{}"}}, )" +
              Pusher() + "]");
    Start();
    ASSERT_TRUE(Eventually([&] { return !push->JournalWhere("event", "flood").empty(); }));
    ASSERT_TRUE(clock.AwaitWaiters(1)); // the back-off, not a new attempt at once
    EXPECT_EQ(push->JournalWhere("event", "handshake").size(), 1u);
    clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(Eventually([&] { return Subscribes() == 1; })); // the second connection's
    EXPECT_EQ(push->JournalWhere("event", "handshake").size(), 2u);

    std::size_t dropped = 0, received = 0, sent = 0;
    for (const std::string& text : log.Texts()) {
        dropped += text == "PusherManager: the server takes none of what is sent to it; the connection is dropped";
        received += text.rfind("PusherManager::WS_Dispatch: <- ", 0) == 0;
        sent += text.rfind("send: ", 0) == 0;
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_LE(received, QvPlatform::LineLimit::kLinesPerInterval);
    EXPECT_LE(sent, QvPlatform::LineLimit::kLinesPerInterval);
    const auto flood = push->JournalWhere("event", "flood");
    EXPECT_GT(std::stoul(JournalField(flood[0], "frames")), 1000u) << "the pings the client took";
}

// Every message still counts; only the lines are limited: a few a minute,
// and the number held back before the next line that passes.
TEST_F(PusherManagerTest, ReceivedMessagesAreLoggedAFewTimesAMinuteThenCounted)
{
    std::string events;
    for (int i = 0; i < 20; ++i)
        events += std::string(i ? ", " : "") + R"({"event": "slide.updated", "channel": "private-player.P-1", "data": "{}"})";
    const std::string connections = "[" + Pusher(R"(, "after_subscribe": [)" + events + "]") + "]";
    StartPush(connections);
    Start();
    EXPECT_EQ(listener.Await(20).size(), 20u);
    auto receivedLines = [&] {
        std::vector<std::string> lines;
        for (const std::string& text : log.Texts())
            if (text.rfind("PusherManager::WS_Dispatch: ", 0) == 0 || text.rfind("PusherManager: ", 0) == 0)
                lines.push_back(text);
        return lines;
    };
    ASSERT_EQ(receivedLines().size(), QvPlatform::LineLimit::kLinesPerInterval);
    EXPECT_EQ(receivedLines()[0].rfind("PusherManager::WS_Dispatch: <- {\"event\": \"pusher:connection_established\"", 0), 0u)
        << receivedLines()[0];

    // A minute later the next message is logged again, after the count of
    // those held back (connection_established, subscription_succeeded and
    // the 20 events: 22, of which 5 were logged).
    clock.Advance(std::chrono::minutes(1));
    commands = R"({"id": 1, "frames": [{"event": "slide.updated", "channel": "private-player.P-1", "data": "{}"}]})";
    WriteControl(connections);
    EXPECT_EQ(listener.Await(21).size(), 21u);
    ASSERT_TRUE(Eventually([&] { return receivedLines().size() == QvPlatform::LineLimit::kLinesPerInterval + 2; }));
    EXPECT_EQ(receivedLines()[5], "PusherManager: 17 more received messages were not logged");
    EXPECT_EQ(receivedLines()[6].rfind("PusherManager::WS_Dispatch: <- {\"event\": \"slide.updated\"", 0), 0u)
        << receivedLines()[6];
}

TEST_F(PusherManagerTest, AttemptsWaitWhileNoServerAnswersAndAStopEndsTheWait)
{
    StartPush("[" + Pusher() + "]");
    push.reset(); // the address now leads nowhere
    Start();
    // Each failed attempt is followed by a wait (no attempt comes while the
    // clock stands still) of 1 s, then 2 s, then 4 s at most.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(clock.AwaitWaiters(1)) << attempt;
        clock.Advance(std::chrono::milliseconds(1000 << (attempt - 1)));
    }
    ASSERT_TRUE(clock.AwaitWaiters(1));
    manager.StopThread(true); // returns: the wait ended with the stop
    std::size_t attempts = 0;
    for (const std::string& text : log.Texts()) attempts += text.find("Attempting to connect!") != std::string::npos;
    EXPECT_EQ(attempts, 4u);
}

// The service trickles its answer to the authorisation (minutes for the
// whole): a stop ends the request and the thread at once.
TEST_F(PusherManagerTest, AStopAbortsAnAuthorisationThatTrickles)
{
    StartPush("[" + Pusher() + "]");
    cloud.SetBehaviour("/acme/broadcasting/auth", "trickle");
    Start();
    ASSERT_TRUE(Eventually([&] { return !cloud.api->JournalWhere("method", "POST").empty(); }));
    auto stopped = std::async(std::launch::async, [&] { manager.StopThread(true); });
    const bool prompt = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    if (!prompt) cloud.Stop(); // ends the transfer, so that the test ends
    stopped.wait();
    ASSERT_TRUE(prompt) << "the stop waited for the authorisation";
    std::vector<std::string> trickled;
    ASSERT_TRUE(Eventually([&] { return !(trickled = cloud.api->JournalWhere("event", "trickle")).empty(); }));
    EXPECT_LT(std::stoul(JournalField(trickled[0], "sent")), std::stoul(JournalField(trickled[0], "of")))
        << trickled[0];
    EXPECT_EQ(Subscribes(), 0u);
}

TEST_F(PusherManagerTest, AStopWhileConnectedClosesAndEnds)
{
    StartPush("[" + Pusher() + "]");
    Start();
    ASSERT_TRUE(Eventually([&] { return Subscribes() == 1; }));
    manager.StopThread(true);
    ASSERT_TRUE(Eventually([&] { return !push->JournalWhere("event", "end").empty(); }));
    bool closed = false;
    for (const std::string& line : push->JournalWhere("opcode", "8"))
        closed = closed || (JournalField(line, "dir") == "in" && JournalField(line, "code") == "1000");
    EXPECT_TRUE(closed);
    EXPECT_EQ(push->JournalWhere("event", "handshake").size(), 1u); // no new attempt after the stop
}

} // namespace
