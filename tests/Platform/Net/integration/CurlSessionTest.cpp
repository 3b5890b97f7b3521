#include "Platform/Net/CurlSession.h"

#include "Platform/Time/Clock.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace QvPlatform::Net;
using QvTest::LocalServer;

// Begin records each fromOffset in order, so an empty list means the body never started, {false}
// means it started from byte zero and {true} means it resumed at an offset. Both methods return
// true, so the sink never refuses data.
class StringSink final : public IBodySink {
public:
    bool Begin(bool fromOffset) override
    {
        begins.push_back(fromOffset);
        return true;
    }
    bool Write(const char* data, std::size_t size) override
    {
        text.append(data, size);
        return true;
    }
    std::vector<bool> begins;
    std::string text;
};

// The verb defaults to GET, and every other Request field keeps its default.
Request MakeRequest(std::string url, Verb verb = Verb::Get)
{
    Request request;
    request.url = std::move(url);
    request.verb = verb;
    return request;
}

// The three values are in milliseconds, and the other TransferOptions keep their defaults; an
// empty caFile means no CA file is configured.
TransferOptions Options(DWORD connectMs, DWORD stallMs, std::string caFile)
{
    TransferOptions options;
    options.connectTimeoutMs = connectMs;
    options.stallTimeoutMs = stallMs;
    options.caFile = std::move(caFile);
    return options;
}

// The content is 36 bytes: 10 digits followed by 26 letters. The cut case expects the first 18 of
// them, and the ranged cases expect substr(10), which is 26 bytes.
const std::string kContent = "0123456789abcdefghijklmnopqrstuvwxyz";

class CurlSessionTest : public ::testing::Test {
protected:
    // Every test writes file.txt into a fresh temporary root, which the fixture's server then
    // serves.
    CurlSessionTest() { QvTest::WriteFile(root / "file.txt", kContent); }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->Port()) + path; }

    QvTest::TempDir root;
    // root is declared before server, so it is built first and root.path() is already valid when
    // the server starts.
    std::unique_ptr<LocalServer> server =
        std::make_unique<LocalServer>("http_server.py", std::vector<std::string>{"--root", root.path().string()});
};

TEST_F(CurlSessionTest, AWholeBodyIsCompleteWithItsHeaders)
{
    ASSERT_NE(server->Port(), 0);
    Session session;
    StringSink sink;
    const Response response = session.Perform(MakeRequest(Url("/file.txt")), &sink);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.Complete());
    EXPECT_EQ(sink.text, kContent);
    // A single Begin(false) shows that the body was delivered from the start in one piece.
    EXPECT_EQ(sink.begins, std::vector<bool>{false});
    EXPECT_TRUE(response.lastModified);
    EXPECT_TRUE(response.date);
    // Both header dates were parsed, and the announced length equals the 36 bytes written.
    EXPECT_EQ(response.contentLength, kContent.size());
}

TEST_F(CurlSessionTest, ACutBodyIsNotComplete)
{
    Session session;
    StringSink sink;
    // The /cut/ server sends status 200 with a full length but stops halfway, so the status alone
    // does not mark the body as whole.
    const Response response = session.Perform(MakeRequest(Url("/cut/file.txt")), &sink);
    EXPECT_EQ(response.status, 200);
    EXPECT_FALSE(response.Complete());
    EXPECT_EQ(sink.text, kContent.substr(0, kContent.size() / 2));
}

TEST_F(CurlSessionTest, ARangeContinuesOnlyWhileTheValidatorMatches)
{
    Session session;
    StringSink first;
    // A HEAD request only fetches the validator; the sink receives no bytes.
    const Response head = session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), &first);
    ASSERT_TRUE(head.lastModified);
    EXPECT_TRUE(first.text.empty());

    StringSink part;
    Request ranged = MakeRequest(Url("/file.txt"));
    ranged.rangeFrom = 10;
    // If-Range carries the file's own Last-Modified date, so the server may answer with just the
    // rest of the file from offset 10.
    ranged.ifRange = FormatHttpDate(*head.lastModified);
    Response response = session.Perform(ranged, &part);
    EXPECT_EQ(response.status, 206);
    EXPECT_TRUE(response.Complete());
    // Begin(true) tells the sink to append at the offset instead of starting over.
    EXPECT_EQ(part.begins, std::vector<bool>{true});
    EXPECT_EQ(part.text, kContent.substr(10));
    EXPECT_EQ(QvTest::JournalField(server->Journal().back(), "range"), "bytes=10-");

    // The file changed since: the server answers with all of it.
    StringSink whole;
    // A date earlier than the file's Last-Modified no longer matches, so the server ignores the
    // range and sends status 200 with the whole file; Begin(false) then tells the sink to start
    // over.
    ranged.ifRange = FormatHttpDate(*head.lastModified - 864000000000ULL);
    response = session.Perform(ranged, &whole);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(whole.begins, std::vector<bool>{false});
    EXPECT_EQ(whole.text, kContent);
}

// A resumed body continues the file only when its Content-Range runs from
// the asked offset to the end of the file it names; anything else is refused
// before a byte reaches the sink.
TEST_F(CurlSessionTest, ARangeIsTakenOnlyWhenItIsTheRestOfTheFile)
{
    Session session;
    StringSink first;
    const Response head = session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), &first);
    ASSERT_TRUE(head.lastModified);
    const std::uint64_t size = kContent.size();
    // Only /file.txt answers with bytes 10-35/36, which runs from the asked offset to byte 35, the
    // last of 36. Each other case is off in exactly one field: its end, its total, an unknown
    // total, or its start.
    struct Case {
        const char* path;
        bool taken;
    } const cases[] = {
        {"/file.txt", true},
        {"/range-short/file.txt", false}, // bytes 10-34/36
        {"/range-total/file.txt", false}, // bytes 10-35/72
        {"/range-star/file.txt", false},  // bytes 10-35/*
        {"/range-start/file.txt", false}, // bytes 0-35/36
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Request ranged = MakeRequest(Url(c.path));
        ranged.rangeFrom = 10;
        ranged.ifRange = FormatHttpDate(*head.lastModified);
        StringSink part;
        const Response response = session.Perform(ranged, &part);
        // Every case answers with status 206, so a refusal shows only in badRange and
        // PartialUseless. An empty begins list proves the sink was never opened.
        EXPECT_EQ(response.status, 206);
        EXPECT_EQ(response.Complete(), c.taken);
        EXPECT_EQ(response.badRange, !c.taken);
        EXPECT_EQ(response.PartialUseless(), !c.taken);
        EXPECT_EQ(part.begins.empty(), !c.taken);
        EXPECT_EQ(part.text, c.taken ? kContent.substr(10) : "");
        if (c.taken) {
            // rangeTotal is the total taken from Content-Range, which is 36 here.
            EXPECT_EQ(response.rangeTotal, size);
        }
    }
}

// A body longer than the cap ends the exchange, announced or not; a
// transfer that takes longer than its size allows ends too.
TEST_F(CurlSessionTest, CapsOfSizeAndTimeEndAnExchange)
{
    TransferOptions options;
    // The loop checks that both paths set tooLarge and that at most 30 bytes reach the sink,
    // whether or not the length was announced.
    options.maxBodyBytes = 30; // file.txt has 36 bytes
    Session session(options);
    for (const char* path : {"/file.txt", "/endless/file.txt"}) {
        SCOPED_TRACE(path);
        StringSink sink;
        const Response response = session.Perform(MakeRequest(Url(path)), &sink);
        EXPECT_TRUE(response.tooLarge);
        EXPECT_FALSE(response.Complete());
        EXPECT_TRUE(response.PartialUseless());
        EXPECT_LE(sink.text.size(), 30u);
    }
    StringSink small;
    // A Session with default options completes the same 36-byte file, so the cap above is what
    // ended the earlier exchanges.
    EXPECT_TRUE(Session().Perform(MakeRequest(Url("/file.txt")), &small).Complete());

    // One byte every 200 ms: the stall time-out never ends it. The time it
    // may take is one megabyte's worth at 60 s per megabyte, on the test's
    // clock, which moves on once the request has arrived.
    server->ClearJournal();
    QvPlatform::ManualClock clock;
    // The ScopedClock puts the ManualClock in place, and the session measures its time limit on it
    // for as long as `scoped` lives.
    QvPlatform::ScopedClock scoped(clock);
    // The thread waits until the journal shows the request before it jumps 61 s ahead, past the 60
    // s limit, so the jump cannot land before the exchange has started.
    std::thread late([&] {
        while (server->Journal().empty())
            std::this_thread::yield();
        clock.Advance(std::chrono::seconds(61));
    });
    StringSink sink;
    Session patient;
    const Response response = patient.Perform(MakeRequest(Url("/trickle/file.txt")), &sink);
    // The thread is joined before the checks, so the clock has already moved when they run.
    late.join();
    EXPECT_TRUE(response.timedOut);
    // timedOut without aborted shows that the time cap, not Abort, ended the exchange.
    EXPECT_FALSE(response.aborted);
    EXPECT_FALSE(response.Complete());
    EXPECT_TRUE(response.PartialUseless());
    EXPECT_LT(sink.text.size(), kContent.size());
}

TEST_F(CurlSessionTest, TheBodyOfAnErrorAnswerNeverReachesTheSink)
{
    Session session;
    // Each path answers with a status other than 200, and neither Begin nor Write is ever called
    // on the sink.
    for (const char* path : {"/status-404/file.txt", "/status-500/file.txt", "/missing.txt"}) {
        StringSink sink;
        const Response response = session.Perform(MakeRequest(Url(path)), &sink);
        EXPECT_NE(response.status, 200) << path;
        EXPECT_TRUE(sink.begins.empty()) << path;
        EXPECT_TRUE(sink.text.empty()) << path;
    }
}

TEST_F(CurlSessionTest, AGetWithoutSinkEndsAfterItsHeaders)
{
    Session session;
    // A null sink makes a GET stop once its headers arrive, and it still counts as complete with
    // its validator read.
    const Response response = session.Perform(MakeRequest(Url("/file.txt")), nullptr);
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.headersOnly);
    EXPECT_TRUE(response.Complete());
    EXPECT_TRUE(response.lastModified);
}

TEST_F(CurlSessionTest, AStalledTransferEndsAfterTheStallTimeOut)
{
    // Connect and stall time-outs are both 1 s, and no CA file is set. The /slow/ server stalls
    // longer than that, so curl reports an operation time-out.
    Session session(Options(1000, 1000, ""));
    StringSink sink;
    const Response response = session.Perform(MakeRequest(Url("/slow/file.txt")), &sink);
    EXPECT_EQ(response.curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(response.Complete());
}

TEST_F(CurlSessionTest, AbortFromAnotherThreadEndsTheTransfer)
{
    Session session; // a 30 s stall time-out: only Abort can end this soon
    StringSink sink;
    std::thread aborter([&] {
        // Abort once the server holds the request.
        while (server->Journal().empty())
            std::this_thread::yield();
        // Abort is called from a second thread while Perform blocks on the stalled body.
        session.Abort();
    });
    const Response response = session.Perform(MakeRequest(Url("/slow/file.txt")), &sink);
    aborter.join();
    EXPECT_TRUE(response.aborted);
    EXPECT_FALSE(response.Complete());
}

TEST_F(CurlSessionTest, AnAbortBetweenExchangesEndsTheNextOneUntilClose)
{
    Session session;
    // An Abort made before any exchange persists: the next two exchanges, even a HEAD request,
    // come back aborted until Close clears it.
    session.Abort();
    EXPECT_TRUE(session.Perform(MakeRequest(Url("/slow/file.txt")), nullptr).aborted);
    EXPECT_TRUE(session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), nullptr).aborted);
    session.Close();
    EXPECT_TRUE(session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), nullptr).Complete());
}

TEST_F(CurlSessionTest, ConnectionsAreReusedUntilClose)
{
    Session session;
    session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), nullptr);
    session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), nullptr);
    session.Close();
    session.Perform(MakeRequest(Url("/file.txt"), Verb::Head), nullptr);
    const auto journal = server->Journal();
    ASSERT_EQ(journal.size(), 3u);
    // The same client port on the first two requests means the connection was reused. A new port
    // after Close means Close dropped it.
    EXPECT_EQ(QvTest::JournalField(journal[0], "client_port"), QvTest::JournalField(journal[1], "client_port"));
    EXPECT_NE(QvTest::JournalField(journal[1], "client_port"), QvTest::JournalField(journal[2], "client_port"));
}

TEST_F(CurlSessionTest, RedirectsAreFollowedTenTimesBetweenHttpAndHttpsOnly)
{
    Session session;
    StringSink ten;
    // Ten redirects are followed to the end. An eleventh fails with CURLE_TOO_MANY_REDIRECTS
    // before any byte is written, and a redirect to ftp is refused as an unsupported protocol.
    Response response = session.Perform(MakeRequest(Url("/redirect-10/file.txt")), &ten);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(ten.text, kContent);

    StringSink eleven;
    response = session.Perform(MakeRequest(Url("/redirect-11/file.txt")), &eleven);
    EXPECT_EQ(response.curlCode, CURLE_TOO_MANY_REDIRECTS);
    EXPECT_TRUE(eleven.text.empty());

    StringSink toFtp;
    response = session.Perform(MakeRequest(Url("/redirect-ftp/file.txt")), &toFtp);
    EXPECT_EQ(response.curlCode, CURLE_UNSUPPORTED_PROTOCOL);
}

TEST_F(CurlSessionTest, OtherSchemesThanTheTransportsAreRefused)
{
    Session session;
    QvTest::TempDir local;
    QvTest::WriteFile(local / "x.txt", "local");
    StringSink sink;
    const Response response = session.Perform(MakeRequest("file://" + (local / "x.txt").string()), &sink);
    EXPECT_EQ(response.curlCode, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(sink.text.empty());
}

// https: a CA made for the test, trusted only through the configuration.
class CurlSessionTlsTest : public ::testing::Test {
protected:
    // One set of certificates for the suite: making RSA keys takes a while.
    static void SetUpTestSuite()
    {
        // s_certs is a raw pointer, freed in TearDownTestSuite. SetUp asserts s_made, so if making
        // the certificates fails, each test fails cleanly instead of using files that are not
        // there.
        s_certs = new QvTest::TempDir;
        s_made = QvTest::MakeTestCertificates(s_certs->path());
    }
    static void TearDownTestSuite() { delete s_certs; }
    void SetUp() override { ASSERT_TRUE(s_made); }

    std::unique_ptr<LocalServer> Serve(const std::string& name)
    {
        QvTest::WriteFile(root / "file.txt", kContent);
        return std::make_unique<LocalServer>(
            "http_server.py", std::vector<std::string>{"--root", root.path().string(), "--cert",
                                                       (certs / (name + ".pem")).string(), "--key",
                                                       (certs / (name + ".key")).string()});
    }
    Response Get(const LocalServer& server, const std::string& caFile)
    {
        // Each Get uses a fresh Session with a 60 s connect limit, a 30 s stall limit and the
        // given CA file.
        Session session(Options(60000, 30000, caFile));
        StringSink sink;
        return session.Perform(MakeRequest("https://127.0.0.1:" + std::to_string(server.Port()) + "/file.txt"), &sink);
    }

    static inline QvTest::TempDir* s_certs = nullptr;
    static inline bool s_made = false;
    // The reference binds when the fixture is constructed; SetUpTestSuite has already set s_certs
    // by then.
    const QvTest::TempDir& certs = *s_certs;
    QvTest::TempDir root;
};

TEST_F(CurlSessionTlsTest, TheConfiguredCaIsTrusted)
{
    const auto server = Serve("server");
    const Response response = Get(*server, (certs / "ca.pem").string());
    EXPECT_EQ(response.curlCode, CURLE_OK) << response.error;
    EXPECT_EQ(response.status, 200);
}

TEST_F(CurlSessionTlsTest, UntrustedOrMisnamedCertificatesAreRefused)
{
    const std::string ca = (certs / "ca.pem").string();
    {
        const auto server = Serve("self");
        // The "self" certificate does not chain to the configured CA.
        EXPECT_EQ(Get(*server, ca).curlCode, CURLE_PEER_FAILED_VERIFICATION);
    }
    {
        const auto server = Serve("other"); // signed by the CA, for another host name
        EXPECT_EQ(Get(*server, ca).curlCode, CURLE_PEER_FAILED_VERIFICATION);
    }
}

// https is never followed down to plain http; the plain server's bytes would
// pass for the secure file.
TEST_F(CurlSessionTlsTest, ARedirectFromHttpsToHttpIsNotFollowed)
{
    const auto secure = Serve("server");
    QvTest::TempDir plainRoot;
    QvTest::WriteFile(plainRoot / "file.txt", "plain bytes");
    LocalServer plain("http_server.py", {"--root", plainRoot.path().string()});
    Session session(Options(60000, 30000, (certs / "ca.pem").string()));
    StringSink sink;
    const Response response = session.Perform(
        MakeRequest("https://127.0.0.1:" + std::to_string(secure->Port()) + "/redirect-http-" +
                    std::to_string(plain.Port()) + "/file.txt"),
        &sink);
    // The https server's redirect to the plain server is refused as an unsupported protocol, and
    // the empty journal shows the plain server was never contacted.
    EXPECT_EQ(response.curlCode, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(sink.text.empty());
    EXPECT_TRUE(plain.Journal().empty());
}

TEST_F(CurlSessionTlsTest, ACaNamedByTheEnvironmentIsNotTrusted)
{
    const auto server = Serve("server");
    const std::string ca = (certs / "ca.pem").string();
    QvTest::ScopedEnv curlBundle("CURL_CA_BUNDLE", ca);
    QvTest::ScopedEnv sslFile("SSL_CERT_FILE", ca);
    QvTest::ScopedEnv sslDir("SSL_CERT_DIR", certs.path().string());
    // All three variables name the test CA, yet the request passes no caFile and fails
    // verification with status 0, so the environment did not add trust.
    const Response response = Get(*server, "");
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.curlCode, CURLE_PEER_FAILED_VERIFICATION);
}

} // namespace
