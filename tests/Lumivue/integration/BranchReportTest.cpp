/*
 * Drives BranchManager::ReportBranch against a local HTTP server started for each test, then reads
 * the server's journal to see what really arrived. SetUp gives the globals a player id and one
 * channel-parameter bit, so the parameter string is known in advance. Each test reports URLs and
 * compares the result with the POSTed paths, the bytes the server sent, or what a proxy saw.
 */
#include "Lumivue/BranchManager.h"

#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class BranchReport : public ::testing::Test {
protected:
    QvTest::TempDir root;
    QvUtils::CGlobals globals;
    QvCommon::BranchManager manager;
    std::unique_ptr<QvTest::LocalServer> server;

    void SetUp() override
    {
        QvTest::WriteFile(root / "hit", "ok");
        server = std::make_unique<QvTest::LocalServer>("http_server.py",
                                                       std::vector<std::string>{"--root", root.path().string()});
        // Every URL the tests build uses this port, so the test stops here if the server reports
        // 0.
        ASSERT_NE(server->Port(), 0);
        globals.CreateManagers();
        auto& general = globals.GetSettingsManager()->GetGeneralSettingsManager();
        auto local = general.GetLocal();
        local.UniquePlayerId = L"ID 1";
        // Bit 0x1 makes UniquePlayerId the only channel parameter, which the first test checks as
        // "?UniquePlayerId=ID%201", with the space encoded.
        local.BitfieldParametersToAddToChannel = 0x1;
        general.SetLocal(local);
        // The parameter string is rebuilt after SetLocal, before the manager is handed the
        // globals.
        globals.UpdateChannelParameters();
        manager.SetServices(&globals);
    }

    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
    }

    bool Report(const std::string& url, bool addParameters)
    {
        // Each char is widened one by one, which keeps the URL intact only because all the URLs
        // here are ASCII.
        return manager.ReportBranch(CStringW(std::wstring(url.begin(), url.end()).c_str()), addParameters);
    }

    std::vector<std::string> PostedPaths() const
    {
        std::vector<std::string> paths;
        for (const std::string& line : server->JournalWhere("method", "POST"))
            paths.push_back(QvTest::JournalField(line, "path"));
        return paths;
    }
};

TEST_F(BranchReport, PostsToTheTargetWithTheChannelParametersJoinedToItsQuery)
{
    // With addParameters false the path goes as given. With true, the leading "?" starts the query
    // on a bare path, and becomes "&" when the path already holds "?seen=1".
    ASSERT_EQ(globals.GetChannelParameterString(), "?UniquePlayerId=ID%201");
    EXPECT_TRUE(Report(Url("/hit"), false));
    EXPECT_TRUE(Report(Url("/hit"), true));
    EXPECT_TRUE(Report(Url("/hit?seen=1"), true));
    EXPECT_EQ(PostedPaths(), (std::vector<std::string>{"/hit", "/hit?UniquePlayerId=ID%201",
                                                       "/hit?seen=1&UniquePlayerId=ID%201"}));
}

TEST_F(BranchReport, OnlyA2xxAnswerCountsAsSent)
{
    EXPECT_FALSE(Report(Url("/status-500/hit"), false));
    EXPECT_FALSE(Report(Url("/missing"), false));
    EXPECT_FALSE(Report(Url("/drop/hit"), false));
    EXPECT_FALSE(Report("", false));
    EXPECT_FALSE(Report("not a url", false));
    // The server answers 500, a missing file and a dropped connection, and all three count as
    // failures; the empty and malformed strings fail without any request.
    EXPECT_EQ(PostedPaths().size(), 3u) << "only web addresses are asked";
}

// A server may answer a notification without end: the answer is neither
// kept nor read, so the sender leaves after the status and the server stops
// well short of what it announced.
TEST_F(BranchReport, AnEndlessAnswerIsNotReadAfterItsStatus)
{
    QvTest::WriteFile(root / "chunk", std::string(64 * 1024, 'a'));
    EXPECT_TRUE(Report(Url("/flood/chunk"), false));
    // The server journals what it sent once the connection has gone.
    std::vector<std::string> sent;
    // Polls at 10 ms for at most 2000 rounds, about 20 seconds.
    for (int polls = 0; polls < 2000 && (sent = server->JournalWhere("method", "SENT")).empty(); ++polls)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(sent.size(), 1u) << "the server did not end its answer";
    // 64ull << 20 is 64 MiB, so the sent count must stay far below what the server could have
    // sent.
    EXPECT_LT(std::stoull(QvTest::JournalField(sent.front(), "bytes")), 64ull << 20);
}

TEST_F(BranchReport, TheNotificationGoesThroughTheConfiguredProxy)
{
    QvTest::LocalServer proxy("http_server.py",
                              std::vector<std::string>{"--root", root.path().string(), "--proxy-user", "px:pw"});
    ASSERT_NE(proxy.Port(), 0);
    // Only the proxy knows the way to this host.
    globals.Proxy = L"px:pw@127.0.0.1:" + std::to_wstring(proxy.Port());
    // SetServices runs again after Proxy changed, so the manager is handed the globals with the
    // proxy set.
    manager.SetServices(&globals);

    // A .invalid host never resolves, so success can only come through the proxy.
    EXPECT_TRUE(Report("http://branch.invalid/hit", false));
    // The first ask may go without the credentials the proxy then asks for.
    const auto posted = proxy.JournalWhere("method", "POST");
    ASSERT_FALSE(posted.empty());
    for (const std::string& line : posted)
        EXPECT_EQ(QvTest::JournalField(line, "path"), "http://branch.invalid/hit");
}

} // namespace
