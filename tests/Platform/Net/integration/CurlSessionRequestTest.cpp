// What a request of the REST kind asks of the core: its own header lines, a
// body sent as given (POST, PATCH), the body of any status, a redirect rule
// of its own, a total time limit and the refusal of link-local hosts. Served by the cloud mock, whose journal
// shows what arrived.
#include "Platform/Net/CurlSession.h"

#include "servers/LocalServer.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace QvPlatform::Net;
using QvTest::JournalField;
using QvTest::LocalServer;

class CurlSessionRequestTest : public ::testing::Test {
protected:
    CurlSessionRequestTest()
    {
        std::filesystem::create_directories(root / "files");
        // The other origin has no behaviours of its own.
        other = Start({"--control", (root / "other-control").string()});
        api = Start({"--other-origin", Origin(*other)});
    }
    std::unique_ptr<LocalServer> Start(std::vector<std::string> extra)
    {
        std::vector<std::string> arguments{"--root", root.path().string(), "--control", (root / "control").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<LocalServer>("cloud_mock.py", arguments);
    }
    static std::string Origin(const LocalServer& server) { return "http://127.0.0.1:" + std::to_string(server.Port()); }
    void Behave(const std::string& path, const std::string& behaviour)
    {
        std::ofstream(root / "control", std::ios::trunc) << R"({"paths": {")" << path << R"(": ")" << behaviour << R"("}})";
    }
    Request Make(const std::string& path, Verb verb)
    {
        Request request;
        request.url = Origin(*api) + path;
        request.verb = verb;
        return request;
    }

    QvTest::TempDir root;
    std::unique_ptr<LocalServer> other;
    std::unique_ptr<LocalServer> api;
};

TEST_F(CurlSessionRequestTest, HeaderLinesAndABodyArriveAsGiven)
{
    for (const Verb verb : {Verb::Post, Verb::Patch}) {
        api->ClearJournal();
        Request request = Make("/v1/api/anything", verb);
        request.headers = {"X-First: one", "Content-Type: application/vnd.api+json"};
        request.body = "{\"k\":\"v\"}";
        Session session;
        session.Perform(request, nullptr);
        const std::vector<std::string> journal = api->Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(JournalField(journal[0], "method"), verb == Verb::Post ? "POST" : "PATCH");
        EXPECT_EQ(JournalField(journal[0], "body"), "{\"k\":\"v\"}");
        EXPECT_EQ(JournalField(journal[0], "content_type"), "application/vnd.api+json");
        EXPECT_NE(journal[0].find(R"(["X-First", "one"])"), std::string::npos) << journal[0];
        EXPECT_EQ(journal[0].find("Expect"), std::string::npos) << journal[0];
    }
}

TEST_F(CurlSessionRequestTest, TheBodyOfAnyStatusReachesTheSinkOnlyWhenAsked)
{
    Behave("/v1/api/thing", "status-403");
    for (const bool any : {false, true}) {
        Request request = Make("/v1/api/thing", Verb::Get);
        request.bodyOfAnyStatus = any;
        TextSink sink;
        Session session;
        const Response response = session.Perform(request, &sink);
        EXPECT_EQ(response.status, 403);
        EXPECT_TRUE(response.Complete());
        EXPECT_EQ(sink.text, any ? R"({"errors":[{"status":"403","title":"refused by the test"}]})" : "");
    }
}

TEST_F(CurlSessionRequestTest, ARedirectRuleDecidesWhereTheRequestGoes)
{
    Behave("/v1/api/thing", "redirect-other");
    Request request = Make("/v1/api/thing", Verb::Get);
    request.headers = {"Authorization: Bearer secret"};
    std::vector<std::string> asked;
    request.mayRedirectTo = [&](const std::string& url) {
        asked.push_back(url);
        return false;
    };
    Session session;
    const Response refused = session.Perform(request, nullptr);
    EXPECT_EQ(refused.status, 302);
    EXPECT_EQ(asked, std::vector<std::string>{Origin(*other) + "/v1/api/thing"});
    EXPECT_TRUE(other->Journal().empty());

    // Allowed, the redirect is followed with the request's own lines.
    request.mayRedirectTo = [](const std::string&) { return true; };
    TextSink sink;
    const Response followed = session.Perform(request, &sink);
    EXPECT_EQ(followed.status, 401); // the other instance knows no such token
    EXPECT_EQ(followed.effectiveUrl, Origin(*other) + "/v1/api/thing");
    ASSERT_EQ(other->Journal().size(), 1u);
    EXPECT_EQ(JournalField(other->Journal()[0], "authorization"), "Bearer secret");
}

TEST_F(CurlSessionRequestTest, ATotalTimeLimitEndsASlowAnswer)
{
    api.reset();
    api = Start({"--stall", "30"});
    Behave("/v1/api/thing", "slow");
    TransferOptions options;
    options.totalTimeoutMs = 500;
    Session session(options);
    TextSink sink;
    const Response response = session.Perform(Make("/v1/api/thing", Verb::Get), &sink);
    EXPECT_TRUE(response.timedOut);
    EXPECT_FALSE(response.Complete());
    EXPECT_EQ(response.error, "the transfer took longer than its time limit");
}

Response PerformRefusingLinkLocal(const std::string& url)
{
    Request request;
    request.url = url;
    request.refuseLinkLocal = true;
    return Session().Perform(request, nullptr);
}

TEST_F(CurlSessionRequestTest, ALinkLocalHostIsRefusedByNumberAndAfterARedirect)
{
    for (const char* url : {"http://169.254.169.254/latest/meta-data/", "http://0xA9FEA9FE/", "http://2852039166/x",
                            "http://[fe80::1]/", "http://[fe80::1%25eth0]:8080/", "http://[::ffff:169.254.1.1]/"}) {
        SCOPED_TRACE(url);
        const Response response = PerformRefusingLinkLocal(url);
        EXPECT_TRUE(response.linkLocal);
        EXPECT_NE(response.curlCode, 0);
        EXPECT_EQ(response.status, 0);
        EXPECT_NE(response.error.find("a link-local address"), std::string::npos) << response.error;
    }
    // Other hosts are reached as before.
    EXPECT_EQ(PerformRefusingLinkLocal(Origin(*api) + "/files/none").status, 404);

    // A redirect to one is not followed.
    const std::unique_ptr<LocalServer> redirecting = Start({"--other-origin", "http://169.254.169.254"});
    Behave("/v1/api/moved", "redirect-other");
    const Response moved = PerformRefusingLinkLocal(Origin(*redirecting) + "/v1/api/moved");
    EXPECT_TRUE(moved.linkLocal);
    EXPECT_NE(moved.error.find("169.254.169.254"), std::string::npos) << moved.error;
    EXPECT_EQ(redirecting->Journal().size(), 1u);
}

// Becomes root of a user and mount namespace of its own in which the hosts
// file stands for /etc/hosts; what failed, empty when nothing did. Only a
// process with a single thread may enter a user namespace.
std::string SeeHostsFile(const std::filesystem::path& hosts)
{
    const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("no user and mount namespace here: ") + std::strerror(errno) + "\n";
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        return std::string("the hosts file cannot stand for /etc/hosts: ") + std::strerror(errno) + "\n";
    return {};
}

// A name that resolves to a link-local address is refused where the session
// connects (the names come from a hosts file of the test's own).
TEST(CurlSessionLinkLocal, ANameThatResolvesToALinkLocalAddressIsRefused)
{
    QvTest::TempDir dir;
    std::ofstream(dir / "hosts") << "169.254.169.254 metadata.test\nfe80::1 metadata6.test\n";
    QvTest::InChild([&] {
        std::string failures = SeeHostsFile(dir / "hosts");
        if (!failures.empty()) return failures;
        for (const auto& [url, address] : {std::pair{"http://metadata.test/latest/", "169.254.169.254"},
                                           std::pair{"http://metadata6.test:8080/", "fe80::1"}}) {
            const Response response = PerformRefusingLinkLocal(url);
            failures += QvTest::Expect(response.linkLocal && response.error.find(address) != std::string::npos,
                                       std::string(url) + ": " + response.error);
        }
        return failures;
    });
}

} // namespace
