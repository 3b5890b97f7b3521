// The WebSocket client against a real server on 127.0.0.1 that can misbehave
// on command: an open connection is only ever one whose handshake was right
// and whose certificate was trusted for its host; every frame the client
// sends is masked with a key of its own; every frame a server may not send
// ends the connection with the close code RFC 6455 gives for it, and nothing
// of such a message reaches the caller.
#include "Platform/Net/WebSocket.h"

#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

using namespace QvPlatform::Net;
using QvTest::JournalField;
using QvTest::LocalServer;

// Polls until the condition holds or the connection has closed; false when
// neither happened within a bound that only keeps a faulty build from hanging.
template <class Condition>
bool PollUntil(WebSocket& socket, Condition condition)
{
    // Each of the 400 rounds checks the condition and then polls with 50 ms. Once the socket is
    // CLOSED the condition is checked one last time, because the final state may be the one being
    // waited for.
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        if (socket.GetReadyState() == WebSocket::CLOSED) return condition();
        socket.Poll(50);
    }
    return condition();
}

class WebSocketTest : public ::testing::Test {
protected:
    // The control JSON tells push_server.py how to behave on each connection. Certificates are
    // made only once per fixture, in the same folder whose ca.pem Options() names.
    void Start(const std::string& control, bool secure = false, const std::string& certificate = "server")
    {
        std::ofstream(folder / "control.json") << control;
        std::vector<std::string> arguments{"--control", (folder / "control.json").string()};
        if (secure) {
            if (!certificatesMade) {
                certificatesMade = QvTest::MakeTestCertificates(folder.path());
                ASSERT_TRUE(certificatesMade);
            }
            arguments.insert(arguments.end(), {"--cert", (folder / (certificate + ".pem")).string(), "--key",
                                               (folder / (certificate + ".key")).string()});
        }
        // Replacing the unique_ptr stops the previous server, so the loops below can call Start
        // again for each case.
        server = std::make_unique<LocalServer>("push_server.py", arguments);
        ASSERT_NE(server->Port(), 0);
        scheme = secure ? "wss" : "ws";
    }

    std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const
    {
        return scheme + "://" + host + ":" + std::to_string(server->Port()) + path;
    }

    // The frame cap of 1000 and the message cap of 2500 are the limits the cap cases below are
    // built around. caFile is set even for ws, where it goes unused.
    WebSocketOptions Options() const
    {
        WebSocketOptions options;
        options.caFile = (folder / "ca.pem").string();
        options.maxFrameBytes = 1000;
        options.maxMessageBytes = 2500;
        return options;
    }

    // {} passes an empty origin, which sends no Origin header.
    std::unique_ptr<WebSocket> Open(const std::string& path = "/") { return WebSocket::FromUrl(Url(path), {}, Options()); }

    // The journal's frame lines of a direction, once the server has seen the
    // connection end (so that nothing more is on its way).
    std::vector<std::string> FramesAfterEnd(const std::string& direction)
    {
        // This waits up to 1000 rounds of 10 ms for the server's "end" event, then keeps only the
        // frame lines going in the given direction ("in" means from the client).
        for (int i = 0; i < 1000 && server->JournalWhere("event", "end").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> frames;
        for (const std::string& line : server->JournalWhere("event", "frame"))
            if (JournalField(line, "dir") == direction) frames.push_back(line);
        return frames;
    }

    QvTest::TempDir folder;
    bool certificatesMade = false;
    std::unique_ptr<LocalServer> server;
    std::string scheme;
};

// The bool parameter picks the scheme through Start: false for ws, true for wss.
class WebSocketBothSchemesTest : public WebSocketTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WebSocketBothSchemesTest, TextRoundTripsWithAFreshMaskPerFrame)
{
    Start(R"({"connections": [{"echo": true}]})", GetParam());
    auto socket = WebSocket::FromUrl(Url("/push?uniqueplayerid=p1"), "http://origin.example", Options());
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->GetReadyState(), WebSocket::OPEN);
    // The 300-byte text is longer than 125, so RFC 6455 sends it with an extended length. The
    // empty text checks that a zero-length payload makes the round trip.
    const std::vector<std::string> sent{"héllo", std::string(300, 'x'), "", "three"};
    for (const auto& text : sent)
        socket->Send(text);
    std::vector<std::string> received;
    ASSERT_TRUE(PollUntil(*socket, [&] {
        socket->Dispatch([&](const std::string& m) { received.push_back(m); });
        return received.size() == sent.size();
    }));
    EXPECT_EQ(received, sent);
    socket->Close();
    ASSERT_TRUE(PollUntil(*socket, [&] { return socket->GetReadyState() == WebSocket::CLOSED; }));

    const auto handshake = server->JournalWhere("event", "handshake");
    ASSERT_EQ(handshake.size(), 1u);
    EXPECT_EQ(JournalField(handshake[0], "path"), "/push?uniqueplayerid=p1");
    EXPECT_NE(handshake[0].find(R"("sec-websocket-version": "13")"), std::string::npos);
    EXPECT_NE(handshake[0].find(R"("origin": "http://origin.example")"), std::string::npos);
    std::set<std::string> masks;
    const auto in = FramesAfterEnd("in");
    // Four data frames plus the client's close make five frames going in.
    ASSERT_EQ(in.size(), sent.size() + 1); // and the close
    for (const auto& line : in) {
        EXPECT_EQ(JournalField(line, "masked"), "true") << line;
        masks.insert(JournalField(line, "mask"));
    }
    EXPECT_EQ(masks.size(), in.size()); // four random bytes each: equal keys mean a reused key
    // The client's own Close sends code 1000.
    EXPECT_EQ(JournalField(in.back(), "code"), "1000");
}

INSTANTIATE_TEST_SUITE_P(WsAndWss, WebSocketBothSchemesTest, ::testing::Bool());

TEST_F(WebSocketTest, NoOriginHeaderWithAnEmptyOrigin)
{
    Start(R"({"connections": [{"echo": true}]})");
    ASSERT_TRUE(Open());
    const auto handshake = server->JournalWhere("event", "handshake");
    ASSERT_EQ(handshake.size(), 1u);
    EXPECT_EQ(handshake[0].find("\"origin\""), std::string::npos);
}

TEST_F(WebSocketTest, AHandshakeThatIsNotRightOpensNothing)
{
    struct Case {
        const char* mode;
        bool secure;
    } cases[] = {
        {"wrong-accept", false}, {"status-200", false}, {"no-upgrade-header", false},
        {"silent", false},       {"wrong-accept", true}, {"silent", true},
    };
    for (const auto& c : cases) {
        // Each case starts a fresh server. A single handshake line shows the request reached the
        // server, so the failure comes from the client rejecting the answer.
        Start(std::string(R"({"connections": [{"handshake": ")") + c.mode + R"("}]})", c.secure);
        WebSocketOptions options = Options();
        options.connectTimeoutMs = 300; // the silent server never answers
        EXPECT_FALSE(WebSocket::FromUrl(Url(), {}, options)) << c.mode << " " << c.secure;
        EXPECT_EQ(server->JournalWhere("event", "handshake").size(), 1u) << c.mode; // it did get that far
    }
}

TEST_F(WebSocketTest, CertificatesMustChainToTheConfiguredCaAndNameTheHost)
{
    struct Case {
        const char* certificate;
        const char* host;
        bool withCa;
        bool opens;
    } cases[] = {
        {"server", "127.0.0.1", true, true},   {"server", "localhost", true, true},
        {"self", "127.0.0.1", true, false},    {"other", "127.0.0.1", true, false},
        {"server", "127.0.0.1", false, false}, // the system store does not know the test CA
    };
    for (const auto& c : cases) {
        Start(R"({"connections": [{"echo": true}]})", true, c.certificate);
        WebSocketOptions options = Options();
        if (!c.withCa) options.caFile.clear();
        EXPECT_EQ(WebSocket::FromUrl(Url("/", c.host), {}, options) != nullptr, c.opens)
            << c.certificate << " " << c.host << " " << c.withCa;
    }
}

TEST_F(WebSocketTest, AddressesThatCannotBeUsedOpenNothing)
{
    Start(R"({"connections": [{"echo": true}]})");
    const std::string port = std::to_string(server->Port());
    // The list covers a wrong scheme, credentials in the URL, a port out of range, an empty host,
    // nothing after the scheme, an empty string, a space in the path and an unclosed IPv6 bracket.
    // No handshake line means that none of them reached the server.
    for (const std::string& url : std::vector<std::string>{"http://127.0.0.1:" + port + "/", "ws://user:secret@127.0.0.1:" + port + "/",
                                  "ws://127.0.0.1:99999/", "ws://:" + port + "/", "ws://", "",
                                  "ws://127.0.0.1:" + port + "/a b", "ws://[::1/"})
        EXPECT_FALSE(WebSocket::FromUrl(url, {}, Options())) << url;
    EXPECT_TRUE(server->JournalWhere("event", "handshake").empty());

    server.reset(); // nobody listens there now
    // Once the server is reset, a well-formed URL still opens nothing, because the connection
    // itself fails.
    EXPECT_FALSE(WebSocket::FromUrl("ws://127.0.0.1:" + port + "/", {}, Options()));
}

TEST_F(WebSocketTest, FragmentsAreJoinedAndPingsBetweenThemAnswered)
{
    // A two-byte character split across fragments is whole in the message.
    Start(R"({"connections": [{"frames": [
        {"opcode": 1, "text": "Hel", "fin": false},
        {"opcode": 9, "text": "p1"},
        {"opcode": 0, "text": "lo w", "fin": false},
        {"opcode": 10, "text": "unasked pong"},
        {"opcode": 9, "text": "p2"},
        {"opcode": 0, "raw_hex": "c3", "fin": false},
        {"opcode": 0, "raw_hex": "b6726c64"},
        {"opcode": 2, "text": "binary, not handed over"},
        {"opcode": 1, "text": "next"}]}]})");
    auto socket = Open();
    ASSERT_TRUE(socket);
    std::vector<std::string> received;
    ASSERT_TRUE(PollUntil(*socket, [&] {
        socket->Dispatch([&](const std::string& m) { received.push_back(m); });
        // Three pong lines are expected: the unasked pong the server sent, plus the client's
        // answers to the two pings. Only the answers are marked "in".
        return received.size() == 2 && server->JournalWhere("opcode", "10").size() == 3;
    }));
    // The binary message is not passed on, and the text message that follows it still is.
    EXPECT_EQ(received, (std::vector<std::string>{"Hello wörld", "next"}));
    std::vector<std::string> pongs;
    for (const auto& line : server->JournalWhere("opcode", "10"))
        if (JournalField(line, "dir") == "in") pongs.push_back(JournalField(line, "text"));
    // Each pong carries its ping's payload, in the order the pings came.
    EXPECT_EQ(pongs, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(socket->GetReadyState(), WebSocket::OPEN);
}

TEST_F(WebSocketTest, FramesAServerMayNotSendFailTheConnection)
{
    // The codes follow RFC 6455: 1002 for a protocol error, 1007 for data that is not valid UTF-8,
    // and 1009 for a message that is too big. The long ping carries 126 bytes, one more than a
    // control frame may hold. The frame cases exceed the 1000-byte frame cap by one. The message
    // case totals 1000 + 1000 + 501 = 2501, one byte over the 2500 cap.
    struct Case {
        const char* name;
        const char* frames;
        int code;
    } cases[] = {
        {"reserved bit", R"({"opcode": 1, "text": "x", "rsv": 4})", 1002},
        {"unknown opcode", R"({"opcode": 3, "text": "x"})", 1002},
        {"unknown control opcode", R"({"opcode": 11, "text": "x"})", 1002},
        {"masked frame", R"({"opcode": 1, "text": "x", "mask": true})", 1002},
        {"fragmented ping", R"({"opcode": 9, "text": "x", "fin": false})", 1002},
        {"long ping", R"({"opcode": 9, "text": "x", "repeat": 126})", 1002},
        {"continuation first", R"({"opcode": 0, "text": "x"})", 1002},
        {"text inside a message", R"({"opcode": 1, "text": "a", "fin": false}, {"opcode": 1, "text": "b"})", 1002},
        {"close of one byte", R"({"opcode": 8, "raw_hex": "03"})", 1002},
        {"close code 999", R"({"opcode": 8, "raw_hex": "03e7"})", 1002},
        {"close code 1005", R"({"opcode": 8, "raw_hex": "03ed"})", 1002},
        {"invalid UTF-8", R"({"opcode": 1, "raw_hex": "c328"})", 1007},
        {"surrogate in UTF-8", R"({"opcode": 1, "raw_hex": "eda080"})", 1007},
        {"cut UTF-8 at the end", R"({"opcode": 1, "raw_hex": "61c3", "fin": false}, {"opcode": 0, "text": ""})", 1007},
        {"close reason not UTF-8", R"({"opcode": 8, "raw_hex": "03e8ff"})", 1007},
        {"frame over the cap, announced only", R"({"opcode": 1, "text": "x", "declared": 1001})", 1009},
        {"frame over the cap", R"({"opcode": 1, "text": "x", "repeat": 1001})", 1009},
        {"message over the cap", R"({"opcode": 1, "text": "x", "repeat": 1000, "fin": false},
            {"opcode": 0, "text": "x", "repeat": 1000, "fin": false}, {"opcode": 0, "text": "x", "repeat": 501})",
         1009},
    };
    for (const auto& c : cases) {
        // A good message first: it still arrives; nothing of the bad one does.
        Start(std::string(R"({"connections": [{"frames": [{"opcode": 1, "text": "before"}, )") + c.frames + "]}]}");
        auto socket = Open();
        ASSERT_TRUE(socket) << c.name;
        // The condition is always false, so this polls until the connection closes or the bound
        // runs out; the state check that follows tells which.
        PollUntil(*socket, [] { return false; });
        EXPECT_EQ(socket->GetReadyState(), WebSocket::CLOSED) << c.name;
        EXPECT_EQ(socket->SentCloseCode(), c.code) << c.name;
        std::vector<std::string> received;
        socket->Dispatch([&](const std::string& m) { received.push_back(m); });
        // Dispatch still delivers the good message after the close, and nothing of the bad one.
        EXPECT_EQ(received, std::vector<std::string>{"before"}) << c.name;
        const auto in = FramesAfterEnd("in");
        ASSERT_EQ(in.size(), 1u) << c.name;
        // The only frame the client sends is its close, carrying the same code it reports through
        // SentCloseCode.
        EXPECT_EQ(JournalField(in[0], "code"), std::to_string(c.code)) << c.name;
    }
}

TEST_F(WebSocketTest, CapsAtTheLimitPass)
{
    // Every frame is at most 1000 bytes, and 1000 + 1000 + 500 = 2500 is exactly the message cap,
    // so the message passes and the connection stays open.
    Start(R"({"connections": [{"frames": [{"opcode": 1, "text": "x", "repeat": 1000, "fin": false},
        {"opcode": 0, "text": "y", "repeat": 1000, "fin": false}, {"opcode": 0, "text": "z", "repeat": 500}]}]})");
    auto socket = Open();
    ASSERT_TRUE(socket);
    std::vector<std::string> received;
    ASSERT_TRUE(PollUntil(*socket, [&] {
        socket->Dispatch([&](const std::string& m) { received.push_back(m); });
        return !received.empty();
    }));
    EXPECT_EQ(received, std::vector<std::string>{std::string(1000, 'x') + std::string(1000, 'y') + std::string(500, 'z')});
    EXPECT_EQ(socket->GetReadyState(), WebSocket::OPEN);
}

TEST_F(WebSocketTest, TheClosingHandshakeBothWays)
{
    // The server closes: the client answers with the same code and is closed.
    for (const char* code : {"1000", "4001"}) {
        Start(std::string(R"({"connections": [{"frames": [{"opcode": 1, "text": "bye"}, {"close": )") + code + "}]}]}");
        auto socket = Open();
        ASSERT_TRUE(socket);
        ASSERT_TRUE(PollUntil(*socket, [&] { return socket->GetReadyState() == WebSocket::CLOSED; }));
        // ReceivedCloseCode gives the server's code, which includes 4001 from the range RFC 6455
        // leaves to applications.
        EXPECT_EQ(std::to_string(socket->ReceivedCloseCode()), code);
        std::vector<std::string> received;
        socket->Dispatch([&](const std::string& m) { received.push_back(m); });
        EXPECT_EQ(received, std::vector<std::string>{"bye"});
        const auto in = FramesAfterEnd("in");
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(JournalField(in[0], "opcode"), "8");
        // The client's single frame is a close that echoes the server's code.
        EXPECT_EQ(JournalField(in[0], "code"), code);
    }
    // The client closes: closing until the server's answer, then closed.
    Start(R"({"connections": [{"echo": true}]})");
    auto socket = Open();
    ASSERT_TRUE(socket);
    socket->Close();
    // Close moves the socket to CLOSING at once, before any answer has come back.
    EXPECT_EQ(socket->GetReadyState(), WebSocket::CLOSING);
    socket->Send("after close"); // dropped
    ASSERT_TRUE(PollUntil(*socket, [&] { return socket->GetReadyState() == WebSocket::CLOSED; }));
    EXPECT_EQ(socket->ReceivedCloseCode(), 1000);
    const auto in = FramesAfterEnd("in");
    ASSERT_EQ(in.size(), 1u);
    // The only frame the server receives is the close, which shows that the Send made during
    // CLOSING went out on the wire as nothing.
    EXPECT_EQ(JournalField(in[0], "code"), "1000");
}

TEST_F(WebSocketTest, AStreamThatEndsWithoutACloseIsClosed)
{
    Start(R"({"connections": [{"frames": [{"opcode": 1, "text": "last"}, {"drop": true}]}]})");
    auto socket = Open();
    ASSERT_TRUE(socket);
    ASSERT_TRUE(PollUntil(*socket, [&] { return socket->GetReadyState() == WebSocket::CLOSED; }));
    // A code of 0 means no close frame arrived, yet the message sent before the drop is still
    // delivered.
    EXPECT_EQ(socket->ReceivedCloseCode(), 0);
    std::vector<std::string> received;
    socket->Dispatch([&](const std::string& m) { received.push_back(m); });
    EXPECT_EQ(received, std::vector<std::string>{"last"});
}

// A server that pings without reading would have the answers pile up
// without bound: past the queue's cap the connection is dropped instead.
TEST_F(WebSocketTest, AServerThatPingsWithoutReadingIsDroppedAtTheQueueCap)
{
    struct Case {
        const char* name;
        const char* flood;
    } cases[] = {
        {"empty pings", R"({"opcode": 9, "text": ""})"},
        {"pings with a payload", R"({"opcode": 9, "text": "x", "repeat": 125})"},
    };
    for (const auto& c : cases) {
        Start(std::string(R"({"connections": [{"flood": )") + c.flood + "}]}");
        WebSocketOptions options = Options();
        // The queue cap is 64 KiB here, and the poll stops at four times that, 256 KiB, so a build
        // without the cap fails the checks instead of hanging.
        options.maxQueuedBytes = 64 * 1024;
        auto socket = WebSocket::FromUrl(Url(), {}, options);
        ASSERT_TRUE(socket) << c.name;
        std::size_t mostQueued = 0;
        // Without the cap the queue only grows: stop looking well past it.
        PollUntil(*socket, [&] {
            // QueuedBytes is sampled on every round, so mostQueued is the highest value seen. It
            // must never pass the cap, and the queue is empty after the drop.
            mostQueued = std::max(mostQueued, socket->QueuedBytes());
            return socket->GetReadyState() == WebSocket::CLOSED || mostQueued > 4 * options.maxQueuedBytes;
        });
        EXPECT_EQ(socket->GetReadyState(), WebSocket::CLOSED) << c.name;
        EXPECT_TRUE(socket->DroppedForFullQueue()) << c.name;
        EXPECT_LE(mostQueued, options.maxQueuedBytes) << c.name;
        EXPECT_EQ(socket->QueuedBytes(), 0u) << c.name;
        // The server's sending failed: the connection was gone.
        FramesAfterEnd("in");
        EXPECT_EQ(server->JournalWhere("event", "flood").size(), 1u) << c.name;
    }
    // A connection whose server reads is not dropped, however much it sends.
    Start(R"({"connections": [{"echo": true}]})");
    auto socket = Open();
    ASSERT_TRUE(socket);
    // 200 frames of 500 bytes, 100,000 bytes in all, are queued before any polling, and all 200
    // must come back.
    for (int i = 0; i < 200; ++i)
        socket->Send(std::string(500, 'y'));
    std::size_t echoed = 0;
    ASSERT_TRUE(PollUntil(*socket, [&] {
        socket->Dispatch([&](const std::string&) { ++echoed; });
        return echoed == 200;
    }));
    EXPECT_FALSE(socket->DroppedForFullQueue());
}

TEST_F(WebSocketTest, APingIsSentMasked)
{
    Start(R"({"connections": [{"echo": true}]})");
    auto socket = Open();
    ASSERT_TRUE(socket);
    socket->SendPing();
    // This waits for the server's pong before reading the journal, so the ping line is already
    // present and shows the client masked it.
    ASSERT_TRUE(PollUntil(*socket, [&] { return server->JournalWhere("opcode", "10").size() == 1; }));
    const auto pings = server->JournalWhere("opcode", "9");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(JournalField(pings[0], "masked"), "true");
}

} // namespace
