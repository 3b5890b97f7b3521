// The REST client against the mock service: the exact header lines, user
// agents and body bytes of every kind of request, the status rule with its
// log line, and the rule that a token goes to the service's origin only.
#include "Common/cloud/RestClient.h"

#include "Common/cloud/CloudHttp.h"
#include "MockCloud.h"

#include <gtest/gtest.h>

namespace {

using Orvex::RestClient;
using QvTest::JournalField;

const std::wstring kToken = L"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0In0.c2lnbmF0dXJl";

class RestClientTest : public ::testing::TestWithParam<bool> {
protected:
    bool Https() const { return GetParam(); }
    std::wstring Url(const std::wstring& path) const { return cloud.WOrigin() + L"/" + path; }
    void TearDown() override { QvTest::ExpectNoSecretsLogged(log); }

    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{Https()};
    QvTest::CloudSettings cloudSettings{cloud, L"/", Https()};
    RestClient client{cloudSettings.settings};
};

TEST_P(RestClientTest, SendsTheJsonApiHeadersTheTokenAndTheBodyBytes)
{
    struct Case {
        const wchar_t* verb;
        const wchar_t* agent;
        std::wstring token;
        std::wstring body;
        const char* authorization; // "null" when absent
    };
    const Case cases[] = {
        {L"GET", L"Signage Agent/2.0", L"", L"", "null"},
        {L"GET", L"QvPlayer", kToken, L"", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0In0.c2lnbmF0dXJl"},
        {L"POST", L"QvPlayer", L"", L"{\"name\":\"Caf\u00e9 \U0001F600\"}", "null"},
        {L"PATCH", L"QvPlayer", kToken, L"{\"data\":[]}", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ0In0.c2lnbmF0dXJl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(c.verb));
        cloud.api->ClearJournal();
        client.DoHttpRequest(Url(L"v1/api/echo"), c.verb, c.agent, c.body, c.token);
        const std::vector<std::string> journal = cloud.api->Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(JournalField(journal[0], "method"), QvPlatform::WideToUtf8(c.verb));
        EXPECT_EQ(JournalField(journal[0], "user_agent"), QvPlatform::WideToUtf8(c.agent));
        EXPECT_EQ(JournalField(journal[0], "content_type"), "application/vnd.api+json");
        EXPECT_EQ(JournalField(journal[0], "accept"), "application/vnd.api+json");
        EXPECT_EQ(JournalField(journal[0], "authorization"), c.authorization);
        EXPECT_EQ(JournalField(journal[0], "member_content_token"), "null");
        if (c.body.find(L'\u00e9') == std::wstring::npos) {
            EXPECT_EQ(JournalField(journal[0], "body"), QvPlatform::WideToUtf8(c.body));
        }
    }
}

TEST_P(RestClientTest, TheBodyArrivesAsItsExactUtf8Bytes)
{
    const std::wstring body = L"{\"t\":\"Caf\u00e9 \U0001F600 \\\"q\\\"\"}";
    client.DoHttpRequest(Url(L"v1/api/anything"), L"POST", L"QvPlayer", body, L"");
    const std::vector<std::string> journal = cloud.api->Journal();
    ASSERT_EQ(journal.size(), 1u);
    // The mock decodes the bytes as UTF-8 (a wrong byte would show as
    // \ufffd) and journals them JSON-escaped.
    EXPECT_NE(journal[0].find(R"("body": "{\"t\":\"Caf\u00e9 \ud83d\ude00 \\\"q\\\"\"}")"), std::string::npos)
        << journal[0];
}

struct StatusCase {
    const char* behaviour;
    bool result;
    const wchar_t* answer;  // what the answer place holds afterwards
    const char* logged;     // the start of the log line, or empty for none
};

TEST_P(RestClientTest, TheStatusDecidesTheResultTheAnswerAndTheLogLine)
{
    const std::wstring untouched = L"untouched";
    const std::string url = cloud.Origin() + "/v1/api/thing";
    const StatusCase cases[] = {
        {"", false, L"untouched", ""}, // 404 of the mock, see below
        {"status-204", true, L"", ""},
        {"status-401", false, L"untouched", "GET failed to URL ; Status Code: 401; Response: {\"errors\""},
        {"status-403", false, L"untouched", "GET failed to URL ; Status Code: 403; Response: "},
        {"status-429", false, L"untouched", "GET failed to URL ; Status Code: 429; Response: "},
        {"status-500", false, L"untouched", "GET failed to URL ; Status Code: 500; Response: "},
        {"bare-500", false, L"untouched", "GET failed to URL ; Status Code: 500"},
        {"cut", false, L"untouched", "RestClient::WinHttpReadData: "},
        {"empty-200", true, L"", ""},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        cloud.SetBehaviour("/v1/api/thing", c.behaviour);
        log.Clear();
        std::wstring answer = untouched;
        EXPECT_EQ(client.DoHttpRequest(Url(L"v1/api/thing"), L"GET", L"QvPlayer", L"", L"", &answer), c.result);
        EXPECT_EQ(answer, c.answer);
        if (c.logged[0] == '\0') continue;
        std::string expected = c.logged;
        if (const auto at = expected.find("URL"); at != std::string::npos) expected.replace(at, 3, url);
        ASSERT_FALSE(log.Texts().empty());
        EXPECT_EQ(log.Texts().back().substr(0, expected.size()), expected);
        if (std::string(c.behaviour) == "bare-500") {
            EXPECT_EQ(log.Texts().back(), expected);
        }
    }
}

TEST_P(RestClientTest, ASuccessfulAnswerIsReadAsUtf8Text)
{
    std::wstring answer;
    ASSERT_TRUE(client.DoHttpRequest(Url(L"v1/api/authinfo/azure"), L"GET", L"QvPlayer", L"", L"", &answer));
    EXPECT_EQ(answer, L"{\"data\":{\"type\":\"authinfo\",\"id\":\"azure\",\"attributes\":{}}}");
}

TEST_P(RestClientTest, ASlowAnswerEndsAtTheTimeLimit)
{
    QvPlatform::Net::TransferOptions options = Orvex::CloudTransferOptions(cloudSettings.settings);
    options.totalTimeoutMs = 1000;
    RestClient limited(cloudSettings.settings.GetOrvexSettings(), options);
    cloud.SetBehaviour("/v1/api/thing", "slow");
    std::wstring answer = L"untouched";
    EXPECT_FALSE(limited.DoHttpRequest(Url(L"v1/api/thing"), L"GET", L"QvPlayer", L"", L"", &answer));
    EXPECT_EQ(answer, L"untouched");
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_EQ(log.Texts().back(), "RestClient::WinHttpReadData: " + cloud.Origin() +
                                      "/v1/api/thing: the transfer took longer than its time limit");
}

TEST_P(RestClientTest, AStoppedServiceFailsTheSend)
{
    const std::wstring url = Url(L"v1/api/thing");
    cloud.Stop();
    std::wstring answer = L"untouched";
    EXPECT_FALSE(client.DoHttpRequest(url, L"GET", L"QvPlayer", L"", L"", &answer));
    EXPECT_EQ(answer, L"untouched");
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_EQ(log.Texts().back().rfind("RestClient::WinHttpSendRequest: ", 0), 0u) << log.Texts().back();
}

TEST_P(RestClientTest, AnAddressThatIsNoHttpAddressIsRefusedBeforeAnyRequest)
{
    for (const wchar_t* url : {L"v1/api/thing", L"", L"ftp://127.0.0.1/v1/api/thing", L"file:///etc/passwd"}) {
        log.Clear();
        EXPECT_FALSE(client.DoHttpRequest(url, L"GET", L"QvPlayer", L"", kToken));
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_EQ(log.Texts()[0].rfind("RestClient::DoHttpRequest", 0), 0u);
    }
    EXPECT_TRUE(cloud.api->Journal().empty());
}

TEST_P(RestClientTest, TheTokenGoesToTheServiceOriginOnly)
{
    const std::wstring other = QvPlatform::Utf8ToWide(cloud.OtherOrigin());
    const std::wstring api = cloud.WOrigin();
    const std::wstring apiHostPort = api.substr(api.find(L"//") + 2);
    // Every one of these reaches the other origin, never the service's.
    const std::wstring urls[] = {
        other + L"/v1/api/authinfo/azure",
        other + L"/?x=//" + apiHostPort + L"/",
        other + L"/v1/api/players/me#" + apiHostPort,
    };
    for (const std::wstring& url : urls) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(url));
        cloud.other->ClearJournal();
        client.DoHttpRequest(url, L"GET", L"QvPlayer", L"", kToken);
        const std::vector<std::string> journal = cloud.other->Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(JournalField(journal[0], "authorization"), "null");
    }
}

TEST_P(RestClientTest, ARedirectWithTheTokenStaysWithinTheServiceOrigin)
{
    const std::string url = cloud.Origin() + "/v1/api/players/me";
    cloud.SetBehaviour("/v1/api/players/me", "redirect-other");
    EXPECT_FALSE(client.DoHttpRequest(Url(L"v1/api/players/me"), L"PATCH", L"QvPlayer", L"{}", kToken));
    EXPECT_TRUE(cloud.other->Journal().empty());
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_EQ(log.Texts().back(), "PATCH failed to " + url + " ; Status Code: 302; a redirect to an address this "
                                  "request may not reach was not followed");

    // A loop ends after five redirects, with or without the token.
    cloud.SetBehaviour("/v1/api/players/me", "redirect-loop");
    for (const std::wstring& token : {std::wstring(kToken), std::wstring()}) {
        cloud.api->ClearJournal();
        EXPECT_FALSE(client.DoHttpRequest(Url(L"v1/api/players/me"), L"GET", L"QvPlayer", L"", token));
        EXPECT_EQ(cloud.api->Journal().size(), 6u);
        ASSERT_FALSE(log.Texts().empty());
        EXPECT_EQ(log.Texts().back().rfind("GET failed to " + url + " ; Status Code: 302; ", 0), 0u)
            << log.Texts().back();
    }

    // Within the origin the redirect is followed, the token with it.
    cloud.SetBehaviour("/v1/api/players/me", "redirect-here");
    cloud.api->ClearJournal();
    client.DoHttpRequest(Url(L"v1/api/players/me"), L"PATCH", L"QvPlayer", L"{}", kToken);
    const std::vector<std::string> journal = cloud.api->Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(JournalField(journal[1], "path"), "/moved/v1/api/players/me");
    EXPECT_EQ(JournalField(journal[1], "authorization"), "Bearer " + QvPlatform::WideToUtf8(kToken));
}

TEST_P(RestClientTest, ATokenThatIsNotPrintableAsciiIsNeverSent)
{
    const std::wstring tokens[] = {L"with blank", L"tab\there", L"line\r\nX-Injected: 1", L"caf\u00e9",
                                   std::wstring(Orvex::kMaxTokenLength + 1, L'a')};
    for (const std::wstring& token : tokens) {
        cloud.api->ClearJournal();
        client.DoHttpRequest(Url(L"v1/api/authinfo/azure"), L"GET", L"QvPlayer", L"", token);
        const std::vector<std::string> journal = cloud.api->Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(JournalField(journal[0], "authorization"), "null");
        EXPECT_EQ(journal[0].find("X-Injected"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RestClientTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

TEST(RestClientLogTest, AnAnswerInTheLogIsCutAndNeverShowsAToken)
{
    EXPECT_EQ(Orvex::AnswerForLog(L"short\nline"), "short\\nline");
    EXPECT_EQ(Orvex::AnswerForLog(std::wstring(300, L'x')), std::string(Orvex::kMaxLoggedAnswer, 'x') + "...");
    EXPECT_EQ(Orvex::AnswerForLog(L"{\"data\":{\"attributes\":{\"Token\":\"abc\"}}}"),
              "(39 characters withheld: the answer may hold a token)");
    EXPECT_EQ(Orvex::UrlForLog(L"https://user:secret@host/acme/v1", L"acme"), "https://host/{tenantid}/v1");
}

} // namespace
