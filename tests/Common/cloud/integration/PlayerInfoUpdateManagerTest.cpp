// The player report against the mock service: a full first report, repeated
// in full after a failure, then nothing while nothing changed; one report at
// a time on its worker.
#include "Common/cloud/PlayerInfoUpdateManager.h"

#include "MockCloud.h"

#include <gtest/gtest.h>

namespace {

using Orvex::PlayerInfoUpdateManager;
using QvTest::JournalField;

class PlayerInfoUpdateManagerTest : public ::testing::TestWithParam<bool> {
protected:
    PlayerInfoUpdateManagerTest()
    {
        cloudSettings.Credentials().SetTenantId(L"acme");
        cloudSettings.Credentials().SetJwtToken(Token());
    }
    // Runs after each test, so every case, failures included, is checked for logged secrets.
    void TearDown() override { QvTest::ExpectNoSecretsLogged(log); }
    // A token the mock accepts: one of its player logins.
    std::wstring Token() { return QvPlatform::Utf8ToWide(cloud.LoginToken()); }
    // Only PATCH entries count as reports; any other request the manager makes is left out of
    // these counts.
    std::vector<std::string> Reports() const { return cloud.api->JournalWhere("method", "PATCH"); }
    void Run(PlayerInfoUpdateManager& report)
    {
        // A failed ASSERT here returns from Run only, so a refused Update also skips Wait.
        ASSERT_TRUE(report.Update());
        report.Wait();
    }

    QvTest::CapturingLog log;
    // Members are built in declaration order, so cloud exists before cloudSettings takes it;
    // reordering these lines would break that.
    QvTest::MockCloud cloud{GetParam()};
    QvTest::CloudSettings cloudSettings{cloud, L"/{tenantid}", GetParam()};
};

TEST_P(PlayerInfoUpdateManagerTest, TheFirstReportIsFullAndLaterOnesOnlyOnChange)
{
    PlayerInfoUpdateManager report(&cloudSettings.settings);
    Run(report);
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(JournalField(reports[0], "path"), "/acme/v1/api/players/me");
    EXPECT_EQ(JournalField(reports[0], "user_agent"), "QvPlayer");
    EXPECT_EQ(JournalField(reports[0], "authorization"),
              "Bearer " + QvPlatform::WideToUtf8(cloudSettings.Credentials().GetJwtToken()));
    const std::string body = JournalField(reports[0], "body");
    const std::string id = QvPlatform::WideToUtf8(cloudSettings.settings.GetGeneralSettingsManager().GetUniquePlayerId());
    EXPECT_EQ(id, QvPlatform::WideToUtf8(report.GetMachineId()));
    // rfind with position 0 returning 0 is a prefix test, so the body must open with the player
    // id.
    EXPECT_EQ(body.rfind(R"({"data":{"type":"player","id":")" + id + "\"", 0), 0u) << body;
    EXPECT_NE(body.find(R"("attributes":{"installation_id":"INSTALL-42","hostname":")"), std::string::npos);
    EXPECT_EQ(body.find("operating_system"), std::string::npos);
    // The body must close with an array inside three nested objects.
    EXPECT_EQ(body.substr(body.size() - 4), "]}}}");
    ASSERT_FALSE(log.Texts().empty());
    // The first logged line is expected to be the whole body, so log order matters here.
    EXPECT_EQ(log.Texts().front(), "PlayerInfoUpdateManager::Update::Body: " + body);

    // Nothing changed: nothing is sent.
    Run(report);
    // Update still succeeds but sends nothing: the count stays at 1.
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_P(PlayerInfoUpdateManagerTest, AFailedFirstReportIsRepeatedInFull)
{
    // Trace: two failing runs give 2 PATCHes, the first good run gives the 3rd, in full, and the
    // last run sends nothing, so 3 in all.
    cloud.SetBehaviour("/acme/v1/api/players/me", "status-500");
    PlayerInfoUpdateManager report(&cloudSettings.settings);
    Run(report);
    Run(report);
    cloud.SetBehaviour("/acme/v1/api/players/me", "");
    Run(report);
    Run(report);
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(JournalField(reports[0], "body"), JournalField(reports[2], "body"));
}

TEST_P(PlayerInfoUpdateManagerTest, AnExpiredTokenIsRefusedAndTheReportRepeated)
{
    // A negative lifetime yields a token that has already expired, so the mock answers 401.
    cloud.SetTokenLifetime(-10);
    cloudSettings.Credentials().SetJwtToken(Token());
    PlayerInfoUpdateManager report(&cloudSettings.settings);
    Run(report);
    ASSERT_EQ(Reports().size(), 1u);
    // The logged URL keeps the "{tenantid}" placeholder, unlike the journal path.
    EXPECT_NE(log.Texts().back().find("PATCH failed to " + cloud.Origin() + "/{tenantid}/v1/api/players/me ; Status Code: 401"),
              std::string::npos)
        << log.Texts().back();

    cloud.SetTokenLifetime(3600);
    cloudSettings.Credentials().SetJwtToken(Token()); // the journal starts anew
    Run(report);
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(JournalField(reports[0], "authorization"),
              "Bearer " + QvPlatform::WideToUtf8(cloudSettings.Credentials().GetJwtToken()));
    // After the refused attempt the report is still full.
    EXPECT_NE(JournalField(reports[0], "body").find("installation_id"), std::string::npos);
}

TEST_P(PlayerInfoUpdateManagerTest, OneReportRunsAtATime)
{
    cloud.SetBehaviour("/acme/v1/api/players/me", "slow");
    QvUtils::GeneralSettings general = cloudSettings.settings.GetGeneralSettingsManager().GetLocal();
    // The stall limit is set low, so the slow answer ends the first report.
    general.TransferStallTimeout = 1;
    cloudSettings.settings.GetGeneralSettingsManager().SetLocal(general);
    PlayerInfoUpdateManager report(&cloudSettings.settings);
    ASSERT_TRUE(report.Update());
    // The first report waits on the stalled answer until its stall limit.
    EXPECT_FALSE(report.Update());
    report.Wait();
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_P(PlayerInfoUpdateManagerTest, WithoutSettingsNothingRuns)
{
    PlayerInfoUpdateManager report(nullptr);
    EXPECT_FALSE(report.Update());
    // With no settings the journal stays empty: no request of any kind is made.
    EXPECT_TRUE(cloud.api->Journal().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, PlayerInfoUpdateManagerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

} // namespace
