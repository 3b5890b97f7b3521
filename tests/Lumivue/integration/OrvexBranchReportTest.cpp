// The cloud edition's report of a post or hidden branch: a POST to the
// target that carries the service's token only when the target lies on the
// service, never the channel parameters; refused answers count as failures.
#include "Lumivue/OrvexBranchManager.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/integration/MockCloud.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

namespace {

using QvTest::JournalField;

class OrvexBranchReport : public ::testing::Test {
protected:
    OrvexBranchReport() { cloudSettings.Credentials().SetJwtToken(L"stored.token.value"); }
    bool Report(const std::string& url) { return manager.ReportBranch(CStringW(QvPlatform::Utf8ToWide(url).c_str()), true); }

    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/acme/", false};
    Orvex::OrvexBranchManager manager{&cloudSettings.settings};
};

TEST_F(OrvexBranchReport, ATargetOnTheServiceIsPostedWithTheServicesHeaders)
{
    // The mock takes any token that it issued itself.
    ASSERT_TRUE(cloud.api);
    const std::string impressions = cloud.Origin() + "/acme/v1/api/thingies/T1/impressions";
    EXPECT_FALSE(Report(impressions)); // the stored token is not one of the mock's: 401

    Orvex::AuthenticationManager(&cloudSettings.settings).RetrieveJwtToken();
    cloud.api->ClearJournal();
    EXPECT_TRUE(Report(impressions));
    const std::vector<std::string> lines = cloud.api->Journal();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(JournalField(lines[0], "method"), "POST");
    EXPECT_EQ(JournalField(lines[0], "path"), "/acme/v1/api/thingies/T1/impressions"); // no channel parameters
    EXPECT_EQ(JournalField(lines[0], "authorization").rfind("Bearer eyJ", 0), 0u);
    EXPECT_EQ(JournalField(lines[0], "user_agent"), "QvPlayer");
}

TEST_F(OrvexBranchReport, AnExternalTargetGetsNoTokenAndNothingIsSentWithoutATarget)
{
    Report(cloud.OtherOrigin() + "/acme/v1/api/thingies/T1/impressions");
    const std::vector<std::string> lines = cloud.other->Journal();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(JournalField(lines[0], "method"), "POST");
    EXPECT_EQ(JournalField(lines[0], "authorization"), "null");
    EXPECT_EQ(JournalField(lines[0], "member_content_token"), "null");

    cloud.api->ClearJournal();
    EXPECT_FALSE(Report(""));
    EXPECT_FALSE(Report("file:///etc/passwd"));
    Orvex::OrvexBranchManager without(nullptr);
    EXPECT_FALSE(without.ReportBranch(CStringW((QvPlatform::Utf8ToWide(cloud.Origin()) + L"/acme/x").c_str()), false));
    EXPECT_TRUE(cloud.api->Journal().empty());
}

} // namespace
