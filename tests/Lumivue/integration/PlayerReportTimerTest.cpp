// The cloud edition's player report as the application object runs it: one
// report when the application starts, then one on each tick of the player
// report timer, at the configured interval (on the manual clock), handled as
// the player window handles the tick. A report that failed is sent again in
// full on the next tick; an unchanged player sends nothing more. The classic
// edition never sets the timer.
#include "Lumivue/AppFixture.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/PlayerInfoUpdateManager.h"
#include "Common/cloud/integration/MockCloud.h"
#include "Lumivue/MainWindowTimers.h"

#include <chrono>

namespace QvLumivueTest {
namespace {

using QvLumivue::kPlayerInfoTimer;
using QvTest::JournalField;

class PlayerReportTimerTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        QvUtils::PlayerSettingsManager& settings = *globals.GetSettingsManager();
        QvTest::CloudSettings::Apply(settings, folder.path(), cloud, L"/{tenantid}", false);
        settings.GetOrvexSettings().GetCredentials().SetTenantId(L"acme");
        settings.GetOrvexSettings().SetUpdateIntervalInfo(5);
        ASSERT_TRUE(Orvex::AuthenticationManager(&settings).RetrieveJwtToken());
        cloud.api->ClearJournal();
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        QvUtils::PlayerInfoManager::SetMachineIdFile("");
        QvTest::ExpectNoSecretsLogged(log);
    }

    std::vector<std::string> Reports() const { return cloud.api->JournalWhere("method", "PATCH"); }
    // Moves the clock on; each player report tick due by then is handled by
    // the player window's timer handler, and the report it started is waited
    // for. The number of ticks.
    int Tick(std::chrono::milliseconds span)
    {
        clock.Advance(span);
        int ticks = 0;
        MSG message;
        while (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            if (message.wParam != kPlayerInfoTimer) continue;
            ++ticks;
            QvLumivue::HandlePlayerWM_TIMER(window, message.wParam, *app);
            if (Orvex::PlayerInfoUpdateManager* report = app->GetPlayerReport()) report->Wait();
        }
        return ticks;
    }

    QvTest::CapturingLog log;
    QvTest::TempDir folder;
    QvTest::MockCloud cloud{false};
};

TEST_F(PlayerReportTimerTest, TheApplicationReportsAtStartAndAgainOnItsTimer)
{
    // The first report fails: the service answers 500.
    cloud.SetBehaviour("/acme/v1/api/players/me", "status-500");
    Make(false);
    ASSERT_NE(app->GetPlayerReport(), nullptr);
    app->GetPlayerReport()->Wait();
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(JournalField(reports[0], "path"), "/acme/v1/api/players/me");
    const std::string firstBody = JournalField(reports[0], "body");
    EXPECT_NE(firstBody.find("\"installation_id\":\"INSTALL-42\""), std::string::npos) << firstBody;

    cloud.SetBehaviour("/acme/v1/api/players/me", "");
    QvLumivue::StartMainWindowTimers(window, *app);
    // Not before the interval of five minutes.
    EXPECT_EQ(Tick(std::chrono::minutes(4)), 0);
    EXPECT_EQ(Reports().size(), 1u);
    // The tick sends the failed report again, in full.
    EXPECT_EQ(Tick(std::chrono::minutes(1)), 1);
    reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(JournalField(reports[1], "body"), firstBody);
    EXPECT_EQ(JournalField(reports[1], "authorization"),
              "Bearer " + QvPlatform::WideToUtf8(
                              globals.GetSettingsManager()->GetOrvexSettings().GetCredentials().GetJwtToken()));

    // The timer goes on; nothing changed, so nothing more is sent.
    EXPECT_EQ(Tick(std::chrono::minutes(5)), 1);
    EXPECT_EQ(Reports().size(), 2u);

    // Killed with the other timers: no tick after that.
    QvLumivue::KillAllTimers(window, *app);
    EXPECT_EQ(Tick(std::chrono::hours(1)), 0);
}

TEST_F(PlayerReportTimerTest, TheClassicEditionNeverSetsTheTimer)
{
    QvUtils::GeneralSettingsManager& general = globals.GetSettingsManager()->GetGeneralSettingsManager();
    QvUtils::GeneralSettings local = general.GetLocal();
    local.SetOrvexPlayer(false);
    general.SetLocal(local);
    Make(false);
    EXPECT_EQ(app->GetPlayerReport(), nullptr);
    QvLumivue::StartMainWindowTimers(window, *app);
    EXPECT_EQ(Tick(std::chrono::hours(24)), 0);
    EXPECT_TRUE(Reports().empty());
}

} // namespace
} // namespace QvLumivueTest
