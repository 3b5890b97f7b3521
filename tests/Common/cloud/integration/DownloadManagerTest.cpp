// Downloads of the cloud cache's items against the mock service: which
// requests go out (HEAD before GET, none for an item in use or an unchanged
// file), which headers they carry, and that a cached file is replaced only
// by a complete download.
#include "Common/cloud/HttpRequest.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/CloudHttp.h"
#include "Common/cloud/ContentDocument.h"
#include "MockCloud.h"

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
        cloudSettings.Credentials().SetTenantId(L"acme");
        cloudSettings.Credentials().SetJwtToken(kToken);
        std::filesystem::create_directories(cloudSettings.folder / "Store");
        QvTest::WriteFile(cloud.root / "files" / "a.txt", "remote content");
    }
    void TearDown() override { QvTest::ExpectNoSecretsLogged(log); }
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
    std::size_t FilesInStore() const
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(cloudSettings.folder / "Store"))
            ++count;
        return count;
    }

    static constexpr const wchar_t* kToken = L"eyJhbGciOiJIUzI1NiJ9.eyJ9.sig";
    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{GetParam()};
    QvTest::CloudSettings cloudSettings{cloud, L"/{tenantid}/", GetParam()};
    OrvexDownloadManager manager{cloudSettings.settings.GetOrvexSettings(), L"QvPlayer",
                                 Orvex::CloudTransferOptions(cloudSettings.settings)};
};

TEST_P(DownloadManagerTest, EachKindOfDownloadSendsItsHeaders)
{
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
            downloaded = manager.DownloadDocument(item, L"member-7", status);
        } else if (kind == "document without member token") {
            downloaded = manager.DownloadDocument(item, L"", status);
        } else {
            downloaded = manager.DownloadExternalItem(item, true);
        }
        EXPECT_TRUE(downloaded);
        const std::vector<std::string> journal = server.Journal();
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(JournalField(journal[0], "method"), "GET");
        EXPECT_EQ(JournalField(journal[0], "user_agent"), "QvPlayer");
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
    DWORD status = 77;
    EXPECT_FALSE(manager.DownloadItem(item, true, &status));
    EXPECT_FALSE(manager.DownloadExternalItem(item, true));
    EXPECT_FALSE(manager.DownloadDocument(item, L"", status));
    EXPECT_EQ(status, 77u);
    EXPECT_TRUE(cloud.api->Journal().empty());
    EXPECT_TRUE(log.Texts().empty());
}

TEST_P(DownloadManagerTest, AnUnchangedExternalFileCostsOneHead)
{
    CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
    ASSERT_TRUE(manager.DownloadExternalItem(item, false));
    EXPECT_NE(item.GetTimestamp(), 0);
    EXPECT_EQ(Methods(*cloud.other), std::vector<std::string>{"GET"});
    cloud.other->ClearJournal();
    EXPECT_FALSE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(Methods(*cloud.other), std::vector<std::string>{"HEAD"});

    // A server that refuses HEAD is asked with GET, whose body stays unread.
    cloud.SetBehaviour("/files/a.txt", "head-refused");
    cloud.other->ClearJournal();
    EXPECT_FALSE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(Methods(*cloud.other), (std::vector<std::string>{"HEAD", "GET"}));
}

TEST_P(DownloadManagerTest, WithoutLastModifiedTheFileIsFetchedEveryTime)
{
    cloud.SetBehaviour("/files/a.txt", "no-lastmod");
    CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
    item.SetTimestamp(5);
    ASSERT_TRUE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(item.GetTimestamp(), 0);
    cloud.other->ClearJournal();
    ASSERT_TRUE(manager.DownloadExternalItem(item, false));
    EXPECT_EQ(Methods(*cloud.other), (std::vector<std::string>{"HEAD", "GET"}));
    EXPECT_EQ(item.GetTimestamp(), 0);
}

TEST_P(DownloadManagerTest, AShorterFileLeavesNoOldBytesAndACutOneChangesNothing)
{
    CachedItem item = Item(cloud.OtherOrigin(), "/files/a.txt");
    QvTest::WriteFile(cloudSettings.folder / "Store" / "a.txt", std::string(5000, 'o'));
    ASSERT_TRUE(manager.DownloadExternalItem(item, true));
    EXPECT_EQ(Cached(), "remote content");

    QvTest::WriteFile(cloud.root / "files" / "a.txt", std::string(100000, 'n'));
    cloud.SetBehaviour("/files/a.txt", "cut");
    EXPECT_FALSE(manager.DownloadExternalItem(item, true));
    EXPECT_EQ(Cached(), "remote content");
    EXPECT_EQ(FilesInStore(), 1u);
}

TEST_P(DownloadManagerTest, ARefusedDocumentHandsBackItsStatus)
{
    // 429 last: it throttles the manager (below).
    for (const int refused : {401, 403, 500, 429}) {
        cloud.SetBehaviour("/acme/v1/api/branding", "status-" + std::to_string(refused));
        CachedItem item = Item(cloud.Origin(), "/acme/v1/api/branding", "branding.json");
        DWORD status = 0;
        EXPECT_FALSE(manager.DownloadDocument(item, L"", status));
        EXPECT_EQ(status, static_cast<DWORD>(refused));
        EXPECT_FALSE(std::filesystem::exists(cloudSettings.folder / "Store" / "branding.json"));
        const std::vector<std::string> texts = log.Texts();
        const auto failed = std::find_if(texts.rbegin(), texts.rend(), [](const std::string& text) {
            return text.rfind("Http Request Failed: ", 0) == 0;
        });
        ASSERT_NE(failed, texts.rend());
        EXPECT_EQ(failed->rfind("Http Request Failed: " + cloud.Origin() + "/{tenantid}/v1/api/branding ; "
                                "Status Code: " + std::to_string(refused) + "; Response: ", 0),
                  0u)
            << *failed;
    }
    // Throttled: the next request to the service is answered 429 without
    // reaching it, and its Retry-After names the time to ask again.
    EXPECT_TRUE(manager.IsThrottled());
    ASSERT_TRUE(manager.GetRetryNotBefore().has_value());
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
    EXPECT_EQ(status, 302u);
    EXPECT_TRUE(cloud.other->Journal().empty());
}

TEST_P(DownloadManagerTest, TheServiceDocumentsReadOnceDownloaded)
{
    QvTest::WriteFile(cloud.root / "thingies.json",
                      R"({"data":[{"type":"thingie","id":"S1","attributes":{"duration":8}}],)"
                      R"("meta":{"fontset":{"id":"f","url":"u"}}})");
    QvTest::WriteFile(cloud.root / "branding.json", R"({"data":{"attributes":{"background_color":"#123456"}}})");
    cloudSettings.Credentials().ClearJwtToken();
    ASSERT_TRUE(Orvex::AuthenticationManager(&cloudSettings.settings).RetrieveJwtToken());

    CachedItem slides = Item(cloud.Origin(), "/acme/v1/api/thingies?include=color_theme,template", "slides.json");
    CachedItem branding = Item(cloud.Origin(), "/acme/v1/api/branding", "branding.json");
    DWORD status = 0;
    ASSERT_TRUE(manager.DownloadDocument(slides, L"member-7", status));
    EXPECT_EQ(status, 200u);
    ASSERT_TRUE(manager.DownloadDocument(branding, L"", status));
    EXPECT_EQ(JournalField(cloud.api->JournalWhere("method", "GET").at(0), "path"),
              "/acme/v1/api/thingies?include=color_theme,template");

    const auto content = Orvex::ReadOrvexContent(slides.GetCachedLocation());
    ASSERT_EQ(content->Thingies().size(), 1u);
    EXPECT_EQ(content->Thingies()[0]->duration, 8);
    EXPECT_EQ(content->GetFontset()->id, L"f");
    const auto read = Orvex::ReadBrandingDocument(branding.GetCachedLocation());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Variables().at(0)->value, L"#123456");
}

INSTANTIATE_TEST_SUITE_P(Schemes, DownloadManagerTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "https" : "http"; });

} // namespace
