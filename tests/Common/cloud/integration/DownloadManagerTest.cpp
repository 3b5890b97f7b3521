// Downloads of the cloud cache's items against the mock service: which
// requests go out (HEAD before GET, none for an item in use or an unchanged
// file, at most five redirects), which headers they carry, that a cached
// file is replaced only by a complete download, and that every failed
// request leaves a log line with its status or error, a few a minute.
#include "Common/cloud/HttpRequest.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/ContentDocument.h"
#include "MockCloud.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/LineLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using Orvex::CachedItem;
using Orvex::OrvexDownloadManager;
using QvTest::JournalField;

class DownloadManagerTest : public ::testing::TestWithParam<bool> {
protected:
    DownloadManagerTest()
    {
        // The tenant and kToken are stored, so requests to the service can carry "Bearer " plus
        // kToken.
        cloudSettings.Credentials().SetTenantId(L"acme");
        cloudSettings.Credentials().SetJwtToken(kToken);
        // The Store folder must exist before any download writes a cached file into it.
        std::filesystem::create_directories(cloudSettings.folder / "Store");
        // The mock serves this file, and each successful case below compares the cached copy
        // against "remote content".
        QvTest::WriteFile(cloud.root / "files" / "a.txt", "remote content");
    }
    void TearDown() override { QvTest::ExpectNoSecretsLogged(log); }
    // The original location is origin plus path; the cached location is Store/name, e.g.
    // Store/branding.json for a document.
    CachedItem Item(const std::string& origin, const std::string& path, const std::string& name = "a.txt")
    {
        CachedItem item;
        item.SetOriginalLocation(QvPlatform::Utf8ToWide(origin + path));
        item.SetCachedLocation((cloudSettings.folder / "Store" / name).wstring());
        return item;
    }
    std::string Cached(const std::string& name = "a.txt") const
    {
        std::ifstream in(cloudSettings.folder / "Store" / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> Methods(const QvTest::LocalServer& server) const
    {
        std::vector<std::string> methods;
        for (const std::string& line : server.Journal())
            methods.push_back(JournalField(line, "method"));
        return methods;
    }
    // Counting every entry of Store also catches a leftover partial file next to the cached copy.
    std::size_t FilesInStore() const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(cloudSettings.folder / "Store"))
            ++count;
        return count;
    }

    // Every expected authorization in this suite is "Bearer " followed by this value.
    static constexpr const wchar_t* kToken = L"eyJhbGciOiJIUzI1NiJ9.eyJ9.sig";
    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{GetParam()};
    QvTest::CloudSettings cloudSettings{cloud, L"/{tenantid}/", GetParam()};
    // The "QvPlayer" user agent given here is the one every request in the first test must carry.
    OrvexDownloadManager manager{cloudSettings.settings.GetOrvexSettings(), L"QvPlayer",
                                 Orvex::CloudTransferOptions(cloudSettings.settings)};
};

TEST_P(DownloadManagerTest, EachKindOfDownloadSendsItsHeaders)
{
    // A field value of "null" stands for a header the request did not carry.
    struct Case {
        const char* kind;
        const char* authorization;
        const char* memberToken;
        const char* contentType;
    };
    const Case cases[] = {
        {"item with headers", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJ9.sig", "null", "application/vnd.api+json"},
        {"item without headers", "null", "null", "null"},
        {"document", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJ9.sig", "member-7", "application/vnd.api+json"},
        {"document without member token", "Bearer eyJhbGciOiJIUzI1NiJ9.eyJ9.sig", "null", "application/vnd.api+json"},
        {"external item", "null", "null", "null"},
        {"document on another origin", "null", "null", "application/vnd.api+json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        // Only the document on another origin goes to the second server; every other case goes to
        // the service.
        const bool other = kind == "document on another origin";
        QvTest::LocalServer& server = other ? *cloud.other : *cloud.api;
        server.ClearJournal();
        CachedItem item = Item(other ? cloud.OtherOrigin() : cloud.Origin(), "/acme/files/a.txt");
        DWORD status = 0;
        bool downloaded = false;
        if (kind == "item with headers") {
            downloaded = manager.DownloadItem(item, true, &status);
        } else if (kind == "item without headers") {
            downloaded = manager.DownloadItem(item, false, &status);
        } else if (kind == "document" || kind == "document on another origin") {
            // The member token given here is sent as member_content_token only in the "document"
            // case.
            downloaded = manager.DownloadDocument(item, L"member-7", status);
        } else if (kind == "document without member token") {
            downloaded = manager.DownloadDocument(item, L"", status);
        } else {
            // An external item carries none of the service's headers even when the file sits on
            // the service's origin.
            downloaded = manager.DownloadExternalItem(item, true);
        }
        EXPECT_TRUE(downloaded);
        const std::vector<std::string> journal = server.Journal();
        // One GET per case: with true as its second argument the external download sends no HEAD
        // first.
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(JournalField(journal[0], "method"), "GET");
        EXPECT_EQ(JournalField(journal[0], "user_agent"), "QvPlayer");
        // The token is withheld from a document on another origin, though the content type still
        // goes with it.
        EXPECT_EQ(JournalField(journal[0], "authorization"), c.authorization);
        EXPECT_EQ(JournalField(journal[0], "member_content_token"), c.memberToken);
        EXPECT_EQ(JournalField(journal[0], "content_type"), c.contentType);
        EXPECT_EQ(Cached(), "remote content");
    }
}

TEST_P(DownloadManagerTest, AnItemInUseIsNotDownloaded)
{
    CachedItem item = Item(cloud.Origin(), "/files/a.txt");
    item.SetInUse(true);
    // 77 is a marker: it stays unchanged only if nothing writes a status.
    DWORD status = 77;
    EXPECT_FALSE(manager.DownloadItem(item, true, &status));
    EXPECT_FALSE(manager.DownloadExternalItem(item, true));
    EXPECT_FALSE(manager.DownloadDocument(item, L"", status));
    EXPECT_EQ(status, 77u);
    // An item in use costs no request and leaves no log line.
    EXPECT_TRUE(cloud.api->Journal().empty());
    EXPECT_TRUE(log.Texts().empty());
}

TEST_P(DownloadManagerTest, AnUnchangedExternalFileCostsOneHead)
{
    CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
    // The first download finds no copy, sends only a GET and records the file's timestamp on the
    // item.
    ASSERT_TRUE(manager.DownloadExternalItem(item, false));
    EXPECT_NE(item.GetTimestamp(), 0);
    EXPECT_EQ(Methods(*cloud.other), std::vector<std::string>{"GET"});
    cloud.other->ClearJournal();
    // With false as its second argument the same item is checked with a HEAD; an unchanged file is
    // not fetched and the call returns false.
    EXPECT_FALSE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(Methods(*cloud.other), std::vector<std::string>{"HEAD"});

    // A server that refuses HEAD is asked with GET, whose body stays unread.
    cloud.SetBehaviour("/files/a.txt", "head-refused");
    cloud.other->ClearJournal();
    // The fallback GET also finds the file unchanged, so the call still returns false.
    EXPECT_FALSE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(Methods(*cloud.other), (std::vector<std::string>{"HEAD", "GET"}));
}

TEST_P(DownloadManagerTest, WithoutLastModifiedTheFileIsFetchedEveryTime)
{
    cloud.SetBehaviour("/files/a.txt", "no-lastmod");
    CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
    // The stale timestamp 5 must be reset to 0 because the server sends no Last-Modified.
    item.SetTimestamp(5);
    ASSERT_TRUE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(item.GetTimestamp(), 0);
    cloud.other->ClearJournal();
    ASSERT_TRUE(manager.DownloadExternalItem(item, false));
    // Without a timestamp to compare, each call fetches again: HEAD then GET, returning true.
    EXPECT_EQ(Methods(*cloud.other), (std::vector<std::string>{"HEAD", "GET"}));
    EXPECT_EQ(item.GetTimestamp(), 0);
}

TEST_P(DownloadManagerTest, AShorterFileLeavesNoOldBytesAndACutOneChangesNothing)
{
    CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
    // The old cached copy is 5000 bytes, longer than the 14 bytes of "remote content".
    QvTest::WriteFile(cloudSettings.folder / "Store" / "a.txt", std::string(5000, 'o'));
    ASSERT_TRUE(manager.DownloadExternalItem(item, true));
    // An exact match shows that none of the old copy's bytes remain after the shorter file.
    EXPECT_EQ(Cached(), "remote content");

    QvTest::WriteFile(cloud.root / "files" / "a.txt", std::string(100000, 'n'));
    // The server cuts the 100000-byte answer short.
    cloud.SetBehaviour("/files/a.txt", "cut");
    EXPECT_FALSE(manager.DownloadExternalItem(item, true));
    EXPECT_EQ(Cached(), "remote content");
    // The cut download leaves the earlier copy intact and no partial file beside it.
    EXPECT_EQ(FilesInStore(), 1u);
}

TEST_P(DownloadManagerTest, ARefusedDocumentHandsBackItsStatus)
{
    // 429 last: it throttles the manager (below).
    for (const int refused : {401, 403, 500, 429}) {
        // The mock answers with the status named in the behaviour, e.g. "status-403" gives 403.
        cloud.SetBehaviour("/acme/v1/api/branding", "status-" + std::to_string(refused));
        CachedItem item = Item(cloud.Origin(), "/acme/v1/api/branding", "branding.json");
        DWORD status = 0;
        EXPECT_FALSE(manager.DownloadDocument(item, L"", status));
        EXPECT_EQ(status, static_cast<DWORD>(refused));
        // A refused document writes no cached file.
        EXPECT_FALSE(std::filesystem::exists(cloudSettings.folder / "Store" / "branding.json"));
        const std::vector<std::string> texts = log.Texts();
        // Searches from the end for the most recent failure line, which belongs to this round.
        const auto failed = std::find_if(texts.rbegin(), texts.rend(), [](const std::string& text) {
            return text.rfind("Http Request Failed: ", 0) == 0;
        });
        ASSERT_NE(failed, texts.rend());
        // The logged URL keeps the {tenantid} placeholder as configured, e.g. "Http Request
        // Failed: <origin>/{tenantid}/v1/api/branding ; Status Code: 401; Response: ".
        EXPECT_EQ(failed->rfind("Http Request Failed: " + cloud.Origin() + "/{tenantid}/v1/api/branding ; "
                                "Status Code: " + std::to_string(refused) + "; Response: ", 0),
                  0u)
            << *failed;
    }
    // Throttled: the next request to the service is answered 429 without
    // reaching it, and its Retry-After names the time to ask again.
    EXPECT_TRUE(manager.IsThrottled());
    ASSERT_TRUE(manager.GetRetryNotBefore().has_value());
    // The behaviour is cleared, so the request would succeed if it reached the server.
    cloud.SetBehaviour("/acme/v1/api/branding", "");
    cloud.api->ClearJournal();
    CachedItem item = Item(cloud.Origin(), "/acme/v1/api/branding", "branding.json");
    DWORD status = 0;
    EXPECT_FALSE(manager.DownloadDocument(item, L"", status));
    EXPECT_EQ(status, 429u);
    EXPECT_TRUE(cloud.api->Journal().empty());
}

TEST_P(DownloadManagerTest, AServiceRedirectElsewhereIsNotFollowedWithTheToken)
{
    cloud.SetBehaviour("/acme/files/a.txt", "redirect-other");
    CachedItem item = Item(cloud.Origin(), "/acme/files/a.txt");
    DWORD status = 0;
    EXPECT_FALSE(manager.DownloadItem(item, true, &status));
    // The 302 is handed back as the status instead of being followed.
    EXPECT_EQ(status, 302u);
    // The second server gets no request, so the token never reaches it.
    EXPECT_TRUE(cloud.other->Journal().empty());
}

TEST_P(DownloadManagerTest, TheServiceDocumentsReadOnceDownloaded)
{
    QvTest::WriteFile(cloud.root / "thingies.json",
                      R"({"data":[{"type":"thingie","id":"S1","attributes":{"duration":8}}],)"
                      R"("meta":{"fontset":{"id":"f","url":"u"}}})");
    QvTest::WriteFile(cloud.root / "branding.json", R"({"data":{"attributes":{"background_color":"#123456"}}})");
    // The token is cleared and a real player login stores one, so these documents are downloaded
    // with a token the mock issued.
    cloudSettings.Credentials().ClearJwtToken();
    ASSERT_TRUE(Orvex::AuthenticationManager(&cloudSettings.settings).RetrieveJwtToken());

    CachedItem slides = Item(cloud.Origin(), "/acme/v1/api/thingies?include=color_theme,template", "slides.json");
    CachedItem branding = Item(cloud.Origin(), "/acme/v1/api/branding", "branding.json");
    DWORD status = 0;
    ASSERT_TRUE(manager.DownloadDocument(slides, L"member-7", status));
    EXPECT_EQ(status, 200u);
    ASSERT_TRUE(manager.DownloadDocument(branding, L"", status));
    // The first GET keeps the query string of the item's location in its path.
    EXPECT_EQ(JournalField(cloud.api->JournalWhere("method", "GET").at(0), "path"),
              "/acme/v1/api/thingies?include=color_theme,template");

    const auto content = Orvex::ReadOrvexContent(slides.GetCachedLocation());
    ASSERT_EQ(content->Thingies().size(), 1u);
    EXPECT_EQ(content->Thingies()[0]->duration, 8);
    // The fontset is read from the document's meta section.
    EXPECT_EQ(content->GetFontset()->id, L"f");
    const auto read = Orvex::ReadBrandingDocument(branding.GetCachedLocation());
    ASSERT_NE(read, nullptr);
    // background_color becomes the first branding variable.
    EXPECT_EQ(read->Variables().at(0)->value, L"#123456");
}

// Failures without a body left no trace before; a redirect loop cost eleven
// requests.
TEST_P(DownloadManagerTest, EveryFailedRequestLeavesALineAndFollowsAtMostFiveRedirects)
{
    // Failure lines for service downloads show the URL with its {tenantid} placeholder unfilled.
    const std::string service = cloud.Origin() + "/{tenantid}/files/a.txt";
    const std::string otherOrigin = cloud.OtherOrigin();
    const std::string external = otherOrigin + "/files/a.txt";
    struct Case {
        const char* name;
        const char* behaviour;
        bool fromService; // with the service's headers, else an external file
        // GET counts per server; for a redirect loop, 6 is the first request plus five followed
        // redirects.
        std::size_t serviceRequests, externalRequests;
        std::string line;     // the line's start
        std::string lineEnd;  // and its end
    };
    // The session follows the redirects of both itself: an external file's
    // target may not be a link-local host.
    const Case cases[] = {
        {"external redirect loop", "redirect-loop", false, 0, 6, "Http Request Failed: " + external + " ; Status Code: 302; ",
         "more than 5 redirects"},
        {"service redirect loop", "redirect-loop", true, 6, 0, "Http Request Failed: " + service + " ; Status Code: 302; ",
         "more than 5 redirects"},
        {"service redirect elsewhere", "redirect-other", true, 1, 0,
         "Http Request Failed: " + service + " ; Status Code: 302; ",
         "a redirect to an address this request may not reach was not followed"},
        {"error without a body", "bare-500", false, 0, 1, "Http Request Failed: " + external + " ; Status Code: 500", ""},
        {"cut answer", "cut", false, 0, 1, "QvHttpRequest::WinHttpReadData: " + external + ": ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager per case starts the failure-line limit afresh, so earlier cases cannot
        // hold back this case's line.
        OrvexDownloadManager fresh{cloudSettings.settings.GetOrvexSettings(), L"QvPlayer",
                                   Orvex::CloudTransferOptions(cloudSettings.settings)};
        // Both paths get the behaviour, so whichever origin the item uses answers the same way.
        cloud.SetBehaviour("/acme/files/a.txt", c.behaviour);
        cloud.SetBehaviour("/files/a.txt", c.behaviour);
        cloud.api->ClearJournal();
        cloud.other->ClearJournal();
        log.Clear();
        CachedItem item = c.fromService ? Item(cloud.Origin(), "/acme/files/a.txt") : Item(cloud.OtherOrigin(), "/files/a.txt");
        EXPECT_FALSE(c.fromService ? fresh.DownloadItem(item, true) : fresh.DownloadExternalItem(item, true));
        EXPECT_EQ(cloud.api->JournalWhere("method", "GET").size(), c.serviceRequests);
        EXPECT_EQ(cloud.other->JournalWhere("method", "GET").size(), c.externalRequests);
        std::vector<std::string> failures;
        // "Downloading" lines are skipped, so only failure lines are counted.
        for (const std::string& text : log.Texts())
            if (text.find("Downloading") == std::string::npos) failures.push_back(text);
        // Even a loop of six requests yields a single failure line.
        ASSERT_EQ(failures.size(), 1u) << ::testing::PrintToString(log.Texts());
        EXPECT_EQ(failures[0].substr(0, c.line.size()), c.line) << failures[0];
        // The size check comes first, so the end comparison never starts before the line's
        // beginning; an empty lineEnd always matches.
        EXPECT_TRUE(failures[0].size() >= c.lineEnd.size() &&
                    failures[0].compare(failures[0].size() - c.lineEnd.size(), c.lineEnd.size(), c.lineEnd) == 0)
            << failures[0];
        // No failure leaves a cached file behind.
        EXPECT_FALSE(std::filesystem::exists(cloudSettings.folder / "Store" / "a.txt"));
    }
    // Nobody listens there: the transfer's error.
    cloud.other.reset();
    log.Clear();
    CachedItem item = Item(otherOrigin, "/files/a.txt");
    EXPECT_FALSE(manager.DownloadExternalItem(item, true));
    // Two lines, the second being the send error with the URL.
    ASSERT_EQ(log.Texts().size(), 2u);
    EXPECT_EQ(log.Texts()[1].rfind("QvHttpRequest::WinHttpSendRequest: " + external + ": ", 0), 0u) << log.Texts()[1];
}

// A run with many broken files fills no log: a few lines a minute, then the
// number held back, also when the run ends.
TEST_P(DownloadManagerTest, FailedRequestsAreLoggedAFewTimesAMinuteThenCounted)
{
    QvPlatform::ManualClock clock;
    // The manual clock is installed for the test's scope, so a minute passes by calling Advance
    // instead of waiting.
    const QvPlatform::ScopedClock scoped(clock);
    cloud.SetBehaviour("/files/a.txt", "bare-500");
    auto failures = [&] {
        std::vector<std::string> lines;
        for (const std::string& text : log.Texts())
            if (text.find("Downloading") == std::string::npos) lines.push_back(text);
        return lines;
    };
    const std::string line = "Http Request Failed: " + cloud.OtherOrigin() + "/files/a.txt ; Status Code: 500";
    {
        // The manager lives only in this block; its destruction ends the run.
        OrvexDownloadManager run{cloudSettings.settings.GetOrvexSettings(), L"QvPlayer",
                                 Orvex::CloudTransferOptions(cloudSettings.settings)};
        for (int i = 0; i < 8; ++i) {
            CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
            EXPECT_FALSE(run.DownloadExternalItem(item, true));
        }
        // Of the eight failures only kLinesPerInterval are logged; the rest are counted, and the
        // count below reports 3 of them.
        EXPECT_EQ(failures(), std::vector<std::string>(QvPlatform::LineLimit::kLinesPerInterval, line));
        // A new minute begins, so failure lines are logged again.
        clock.Advance(std::chrono::minutes(1));
        for (int i = 0; i < 2; ++i) {
            CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
            EXPECT_FALSE(run.DownloadExternalItem(item, true));
        }
    }
    std::vector<std::string> expected(QvPlatform::LineLimit::kLinesPerInterval, line);
    // The held-back count is written before the next logged line, here the first failure of the
    // new minute.
    expected.push_back("OrvexDownloadManager: 3 more failed requests were not logged");
    expected.push_back(line);
    expected.push_back(line);
    EXPECT_EQ(failures(), expected);
    // Ten GETs reach the server: the limit drops only log lines, never requests.
    EXPECT_EQ(cloud.other->JournalWhere("method", "GET").size(), 10u); // every request was made
}

INSTANTIATE_TEST_SUITE_P(Schemes, DownloadManagerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

} // namespace
