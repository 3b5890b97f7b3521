// Signing in against the mock service: the start-up decision, both logins
// with what they store and save, the tenant check, and the refusals that
// happen before any request (a malformed tenant, a password over plain http).
#include "Common/cloud/AuthenticationManager.h"

#include "Common/cloud/PlayerInfoUpdateManager.h"
#include "MockCloud.h"
#include "Platform/Profile/PrivateProfile.h"

#include <gtest/gtest.h>

namespace {

using Orvex::AuthenticationManager;
using QvTest::JournalField;

class AuthenticationManagerTest : public ::testing::TestWithParam<bool> {
protected:
    // The tenant "acme" fills the {TenantID} placeholder of the API URL set up by cloudSettings,
    // which is why every expected path below begins with /acme/.
    AuthenticationManagerTest() { cloudSettings.Credentials().SetTenantId(L"acme"); }
    bool Https() const { return GetParam(); }
    // TearDown runs after each test body, so the check that no secret reached the log covers every
    // password and token a test used, including the ones in failed logins.
    void TearDown() override { QvTest::ExpectNoSecretsLogged(log); }
    // Writes AllowPlainHttpLogin=1 into the [General] section of the settings' ini file; without
    // it the password login over http is refused before any request is sent.
    void AllowPlainHttp()
    {
        WritePrivateProfileStringW(L"General", L"AllowPlainHttpLogin", L"1",
                                   cloudSettings.settings.GetIniPath().c_str());
    }
    // Reduces each entry of the API server's journal to "METHOD path", e.g. "GET
    // /acme/v1/api/authinfo/azure", so a test can compare the whole request sequence in one
    // expectation.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const std::string& line : cloud.api->Journal())
            paths.push_back(JournalField(line, "method") + " " + JournalField(line, "path"));
        return paths;
    }
    // A new settings manager reads the saved credential file.
    QvUtils::OrvexCredentials Saved()
    {
        // A separate settings object pointed at the same folder reads the credential file, so its
        // token matches only if the login wrote it to disk and did not merely keep it in
        // cloudSettings' memory.
        QvUtils::OrvexSettings fresh;
        QvTest::CloudSettings::Configure(fresh, cloudSettings.folder.path());
        fresh.LoadCredentials();
        return fresh.GetCredentials();
    }

    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{Https()};
    QvTest::CloudSettings cloudSettings{cloud, L"/{TenantID}/", Https()};
    // Declared last because members are built in declaration order: the manager keeps a pointer to
    // cloudSettings.settings, which must already be configured and must outlive it.
    AuthenticationManager manager{&cloudSettings.settings};
};

TEST_P(AuthenticationManagerTest, ThePlayerLoginSendsThePlayerDocumentAndStoresAndSavesTheToken)
{
    ASSERT_FALSE(manager.HasJwtToken());
    // RetrieveJwtToken is the player login: it needs no user name or password and posts to
    // players/login.
    ASSERT_TRUE(manager.RetrieveJwtToken());
    const std::wstring token = cloudSettings.Credentials().GetJwtToken();
    // rfind with position 0 is a starts-with test on the stored token.
    EXPECT_EQ(token.rfind(L"eyJ", 0), 0u);
    EXPECT_TRUE(manager.HasJwtToken());
    EXPECT_EQ(Saved().GetJwtToken(), token);

    const std::vector<std::string> journal = cloud.api->Journal();
    // Exactly one request: the player login is not preceded by a tenant check.
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(JournalField(journal[0], "path"), "/acme/v1/api/players/login");
    EXPECT_EQ(JournalField(journal[0], "user_agent"), "QvPlayer");
    // The journal shows "null" for a header that was not sent, so the player login carries no
    // Authorization header.
    EXPECT_EQ(JournalField(journal[0], "authorization"), "null");

    // The expected body is built from the same player information the manager collects, so the
    // comparison holds on any machine.
    QvUtils::PlayerInfoManager info;
    info.SetSettingsManager(&cloudSettings.settings);
    info.CollectPlayerInfo();
    std::string addresses;
    for (const std::wstring& address : info.GetIpAddresses())
        addresses += (addresses.empty() ? "\"" : ",\"") + QvPlatform::WideToUtf8(address) + "\"";
    const std::string host = QvPlatform::WideToUtf8(info.GetHostName());
    const std::string version = QvPlatform::WideToUtf8(info.GetVersion());
    const std::string expected =
        R"({"data":{"type":"player","id":")" + QvPlatform::WideToUtf8(info.GetMachineId()) +
        R"(","attributes":{"installation_id":"INSTALL-42","hostname":")" + host +
        R"(","player_type":"pc","domain_name":")" + QvPlatform::WideToUtf8(info.GetDomainName()) +
        R"(","version":"v)" + version.substr(0, version.rfind('.')) + R"(","ip_addresses":[)" + addresses +
        R"(],"application":"player","device_name":")" + host + R"(","operating_system":"windows"}}})";
    EXPECT_EQ(JournalField(journal[0], "body"), expected);
}

TEST_P(AuthenticationManagerTest, ALoginAnswerWithoutAUsableTokenChangesNothing)
{
    // A token stored beforehand must survive each unusable answer below.
    cloudSettings.Credentials().SetJwtToken(L"stored.token.value");
    // A 200 without a token, a 200 with an unreadable body, an empty 200 and a 401 must each make
    // both logins fail.
    for (const char* behaviour : {"no-token-200", "garbage-200", "empty-200", "status-401"}) {
        SCOPED_TRACE(behaviour);
        cloud.SetBehaviour("/acme/v1/api/players/login", behaviour);
        // Both endpoints get the behaviour, so the player login and the user login meet the same
        // answer.
        cloud.SetBehaviour("/acme/v1/api/login", behaviour);
        // Allowed in every round so that on the http run the user login reaches the server instead
        // of being refused locally.
        AllowPlainHttp();
        manager.SetUserName(L"alice");
        manager.SetPassword(L"pässword 1");
        EXPECT_FALSE(manager.RetrieveJwtToken());
        EXPECT_FALSE(manager.Login());
        EXPECT_EQ(cloudSettings.Credentials().GetJwtToken(), L"stored.token.value");
    }
}

TEST_P(AuthenticationManagerTest, TheUserLoginSendsTheCredentialsAndKeepsTheTokenWhenRefused)
{
    if (!Https()) AllowPlainHttp();
    manager.SetUserName(L"alice");
    manager.SetPassword(L"wrong");
    // A wrong password fails the login and stores no token.
    EXPECT_FALSE(manager.Login());
    EXPECT_TRUE(cloudSettings.Credentials().GetJwtToken().empty());

    manager.SetPassword(L"pässword 1");
    ASSERT_TRUE(manager.Login());
    const std::wstring token = cloudSettings.Credentials().GetJwtToken();
    EXPECT_EQ(Saved().GetJwtToken(), token);
    const std::vector<std::string> journal = cloud.api->Journal();
    // Two requests: the refused login and the accepted one.
    ASSERT_EQ(journal.size(), 2u);
    // The user login sends a different user agent from the player login's "QvPlayer".
    EXPECT_EQ(JournalField(journal[1], "user_agent"), "Signage Agent/2.0");
    EXPECT_NE(journal[1].find(R"("body": "{\"username\":\"alice\",\"password\":\"p\u00e4ssword 1\"}")"),
              std::string::npos)
        << journal[1];

    // A refused login later leaves the token as it was.
    manager.SetPassword(L"wrong again");
    EXPECT_FALSE(manager.Login());
    EXPECT_EQ(cloudSettings.Credentials().GetJwtToken(), token);
}

TEST_P(AuthenticationManagerTest, ThePasswordGoesOverPlainHttpOnlyWhenASettingAllowsIt)
{
    if (Https()) GTEST_SKIP() << "a rule of plain http";
    manager.SetUserName(L"alice");
    manager.SetPassword(L"pässword 1");
    EXPECT_FALSE(manager.Login());
    // The refusal happens before any request, so the server sees nothing.
    EXPECT_TRUE(cloud.api->Journal().empty());
    AllowPlainHttp();
    EXPECT_TRUE(manager.Login());
}

TEST_P(AuthenticationManagerTest, TheTenantIsCheckedAndStaysStoredWhenTheServiceRejectsIt)
{
    // The placeholder is spelled in upper case here and is still filled in, and with it in the URL
    // a tenant is required.
    cloudSettings.settings.GetOrvexSettings().SetApiUrl(cloud.WOrigin() + L"/{TENANTID}/");
    EXPECT_TRUE(manager.IsTenantRequired());
    // Setting a tenant checks it with GET authinfo/azure under that tenant; "Acme-2" keeps its
    // case in the path.
    EXPECT_TRUE(manager.SetTenantId(L"Acme-2"));
    EXPECT_FALSE(manager.SetTenantId(L"rejected"));
    // The rejected tenant is stored all the same; only the return value reports the rejection.
    EXPECT_EQ(cloudSettings.Credentials().GetTenantId(), L"rejected");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"GET /Acme-2/v1/api/authinfo/azure",
                                                 "GET /rejected/v1/api/authinfo/azure"}));
    EXPECT_EQ(JournalField(cloud.api->Journal()[0], "user_agent"), "Signage Agent/2.0");
    EXPECT_EQ(JournalField(cloud.api->Journal()[0], "authorization"), "null");
}

TEST_P(AuthenticationManagerTest, AMalformedTenantIsRefusedBeforeAnyRequest)
{
    // A good tenant first, so each refused one can be seen not to replace it.
    ASSERT_TRUE(manager.SetTenantId(L"good"));
    cloud.api->ClearJournal();
    // Refused: slash, hash, dot, @, the empty string, a space, ".." and a non-ASCII letter.
    for (const wchar_t* tenant : {L"a/b", L"a#b", L"a.b", L"user@host", L"", L"a b", L"..", L"caf\u00e9"}) {
        EXPECT_FALSE(manager.SetTenantId(tenant));
        EXPECT_EQ(cloudSettings.Credentials().GetTenantId(), L"good");
    }
    EXPECT_TRUE(cloud.api->Journal().empty());
}

TEST_P(AuthenticationManagerTest, AStoredTokenSendsNoLoginAtStartUp)
{
    cloudSettings.Credentials().SetJwtToken(L"stored.token.value");
    // No dialog is passed; with a stored token start-up succeeds without sending any login.
    EXPECT_TRUE(Orvex::SignInAtStartUp(&cloudSettings.settings, nullptr));
    EXPECT_TRUE(cloud.api->Journal().empty());
}

TEST_P(AuthenticationManagerTest, AStoredTokenThatIsNotUsableCountsAsNone)
{
    // A stored value that is not usable as a token counts as none, so start-up falls back to the
    // player login.
    cloudSettings.Credentials().SetJwtToken(L"not a token");
    EXPECT_FALSE(manager.HasJwtToken());
    EXPECT_TRUE(Orvex::SignInAtStartUp(&cloudSettings.settings, nullptr));
    EXPECT_EQ(Paths(), std::vector<std::string>{"POST /acme/v1/api/players/login"});
}

TEST_P(AuthenticationManagerTest, StartUpWithUserAuthenticationRunsTheDialogThenTheReport)
{
    if (!Https()) AllowPlainHttp();
    // With user authentication on, start-up hands an AuthenticationManager to the dialog instead
    // of running the player login.
    cloudSettings.settings.GetOrvexSettings().SetUseUserAuthentication(true);
    const auto dialog = [](AuthenticationManager& signIn) {
        if (signIn.IsTenantRequired() && !signIn.SetTenantId(L"acme")) return false;
        signIn.SetUserName(L"alice");
        signIn.SetPassword(L"pässword 1");
        return signIn.Login();
    };
    ASSERT_TRUE(Orvex::SignInAtStartUp(&cloudSettings.settings, dialog));
    Orvex::PlayerInfoUpdateManager report(&cloudSettings.settings);
    ASSERT_TRUE(report.Update());
    // Update is awaited with Wait before the journal is read, so the PATCH is recorded before the
    // comparison.
    report.Wait();
    EXPECT_EQ(Paths(), (std::vector<std::string>{"GET /acme/v1/api/authinfo/azure", "POST /acme/v1/api/login",
                                                 "PATCH /acme/v1/api/players/me"}));
    // The report authenticates with the token stored by the user login.
    EXPECT_EQ(JournalField(cloud.api->Journal()[2], "authorization"),
              "Bearer " + QvPlatform::WideToUtf8(cloudSettings.Credentials().GetJwtToken()));

    // A cancelled dialog ends the start.
    cloudSettings.Credentials().ClearJwtToken();
    // The token is cleared first so start-up reaches the dialog again; a dialog returning false
    // makes start-up fail.
    EXPECT_FALSE(Orvex::SignInAtStartUp(&cloudSettings.settings, [](AuthenticationManager&) { return false; }));
}

TEST_P(AuthenticationManagerTest, AnOfflineStartGoesOnWithTheCredentialsUntouched)
{
    // The server is stopped, so every request fails to connect.
    cloud.Stop();
    EXPECT_TRUE(Orvex::SignInAtStartUp(&cloudSettings.settings, nullptr));
    EXPECT_TRUE(cloudSettings.Credentials().GetJwtToken().empty());
    EXPECT_EQ(cloudSettings.Credentials().GetTenantId(), L"acme");
    // An offline start writes no data.json into the Store folder.
    EXPECT_FALSE(std::filesystem::exists(cloudSettings.folder.path() / "Store" / "data.json"));
}

// The names give each test an http and an https variant.
INSTANTIATE_TEST_SUITE_P(Schemes, AuthenticationManagerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

} // namespace
