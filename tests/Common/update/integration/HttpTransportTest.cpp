#include "Common/update/HttpTransport.h"

#include "Common/update/TransferHelpers.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/CapturingLog.h"
#include "Utils/PathUtils.h"
#include "servers/LocalServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

namespace {

using namespace QvReplicationUtils;
using QvPlatform::Net::TransferOptions;
using QvTest::JournalField;
using QvTest::LocalServer;

const ULONGLONG kServerTime = QvPlatform::FileTimeFromUnix(1700000000); // the served file's time
const ULONGLONG kCachedTime = QvPlatform::FileTimeFromUnix(1600000000); // the cached copy's time

std::string Content()
{
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += static_cast<char>('a' + i % 26);
    return content;
}

ULONGLONG TimeOf(const std::filesystem::path& file)
{
    FILETIME time{};
    return QvUtils::GetFileLastWriteTimeA(file.c_str(), &time) ? QvPlatform::ToUInt64(time) : 0;
}

void SetTime(const std::filesystem::path& file, ULONGLONG time)
{
    ASSERT_TRUE(QvUtils::SetFileLastWriteTimeA(file.c_str(), QvPlatform::ToFileTime(time)));
}

TransferOptions ShortTimeOuts()
{
    TransferOptions options;
    options.connectTimeoutMs = 1000;
    options.stallTimeoutMs = 1000;
    return options;
}

enum class Flavour { WinInet, WinHttp };

std::unique_ptr<IUrlCopier> MakeTransport(Flavour flavour, const std::wstring& proxy = L"", bool scriptExpansion = false,
                                          TransferOptions options = ShortTimeOuts())
{
    if (flavour == Flavour::WinInet)
        return Create_CReplicateHTTPWithWinInet(L"QvTest", proxy.c_str(), scriptExpansion, options);
    return Create_CReplicateHTTPWithWinHttp(L"QvTest", proxy.c_str(), options);
}

class HttpTransportTest : public ::testing::TestWithParam<Flavour> {
protected:
    HttpTransportTest()
    {
        QvTest::WriteFile(root / "logo.png", Content());
        SetTime(root / "logo.png", kServerTime);
    }

    UrlComponents Url(const std::string& path) const
    {
        UrlComponents parts;
        const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + path;
        EXPECT_TRUE(CrackUrl(QvPlatform::Utf8ToWide(url).c_str(), parts));
        return parts;
    }
    // A cached copy that every failure must leave as it is.
    void Cache()
    {
        QvTest::WriteFile(local, "cached bytes");
        SetTime(local, kCachedTime);
    }
    bool CacheUnchanged() const { return QvTest::ReadFile(local) == "cached bytes" && TimeOf(local) == kCachedTime; }
    bool Downloaded() const { return QvTest::ReadFile(local) == Content() && TimeOf(local) == kServerTime; }
    std::filesystem::path Temp() const { return cache / "logo.png.tmp"; }

    QvTest::CapturingLog log;
    QvTest::TempDir root;
    QvTest::TempDir cache;
    std::filesystem::path local = cache / "logo.png";
    std::unique_ptr<LocalServer> server =
        std::make_unique<LocalServer>("http_server.py", std::vector<std::string>{"--root", root.path().string()});
    std::unique_ptr<IUrlCopier> transport = MakeTransport(GetParam());
};

bool Logged(const QvTest::CapturingLog& log, const std::string& text)
{
    for (const std::string& line : log.Texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST_P(HttpTransportTest, DownloadTable)
{
    struct Case {
        const char* path;
        int code;
        bool tempLeft;
        const char* logged;
    } const cases[] = {
        {"/logo.png", 0, false, "HttpOpenRequest(\"/logo.png\", \"GET\")"},
        {"/head-403/logo.png", 0, false, ""},
        {"/missing.png", 1, false, "Status code 404 (\"object not found\") while downloading \"/missing.png\""},
        {"/status-404/logo.png", 1, false, "Status code 404"},
        {"/status-401/logo.png", 1, false, "Status code 401"},
        {"/status-304/logo.png", 1, false, "Skipping file"},
        {"/status-500/logo.png", 1, false, "Skipping file"},
        {"/status-407/logo.png", 2, false, "Proxy Authorization required"},
        {"/html-page/logo.png", 1, false, "is an HTML page"},
        {"/doctype-page/logo.png", 1, false, "is an HTML page"},
        {"/html-preamble/logo.png", 1, false, "is an HTML page"},
        {"/cut/logo.png", 1, true, "incomplete download"},
        {"/drop/logo.png", 1, false, "HttpGet: GET"},
        {"/slow/logo.png", 1, false, "incomplete download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Cache();
        std::filesystem::remove(Temp());
        log.Clear();
        EXPECT_EQ(transport->DownloadA(Url(c.path), local.c_str(), false), c.code);
        EXPECT_EQ(std::filesystem::exists(Temp()), c.tempLeft);
        EXPECT_TRUE(Logged(log, c.logged));
        EXPECT_TRUE(c.code == 0 ? Downloaded() : CacheUnchanged());
    }
}

TEST_P(HttpTransportTest, ExistsTable)
{
    const bool winHttp = GetParam() == Flavour::WinHttp;
    struct Case {
        std::string url;
        int code;
    } const cases[] = {
        {"/logo.png", 0},
        {"/missing.png", 1},
        {"/status-500/logo.png", 1},
        {"/status-407/logo.png", 2},
        {"/head-403/logo.png", winHttp ? 0 : 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(transport->Exists(Url(c.url)), c.code) << c.url;
    UrlComponents unresolved;
    ASSERT_TRUE(CrackUrl(L"http://qv-test-host.invalid/logo.png", unresolved));
    EXPECT_EQ(transport->Exists(unresolved), winHttp ? 3 : 1);
}

TEST_P(HttpTransportTest, ATimeCheckIsOneHeadAndFallsBackToDateThenNow)
{
    FILETIME time{};
    ASSERT_EQ(transport->GetTimeStamp(Url("/logo.png"), time), 0);
    EXPECT_EQ(QvPlatform::ToUInt64(time), kServerTime);
    const auto journal = server->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(JournalField(journal[0], "method"), "HEAD");

    ASSERT_EQ(transport->GetTimeStamp(Url("/no-lastmod/logo.png"), time), 0);
    const ULONGLONG now = QvPlatform::SystemClock().UtcNow();
    EXPECT_GT(QvPlatform::ToUInt64(time), now - 600000000ULL); // the server's Date: about now
    EXPECT_LE(QvPlatform::ToUInt64(time), now + 600000000ULL);

    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    ASSERT_EQ(transport->GetTimeStamp(Url("/no-time/logo.png"), time), 0);
    EXPECT_EQ(QvPlatform::ToUInt64(time), QvPlatform::ManualClock::kDefaultStart);
    EXPECT_TRUE(Logged(log, "GetTimeStamp: No timestamp found"));
}

TEST_P(HttpTransportTest, ADownloadWithoutServerTimesIsDatedNow)
{
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    ASSERT_EQ(transport->DownloadA(Url("/no-time/logo.png"), local.c_str(), false), 0);
    EXPECT_EQ(QvTest::ReadFile(local), Content());
    EXPECT_EQ(TimeOf(local), QvPlatform::ManualClock::kDefaultStart);
}

TEST_P(HttpTransportTest, AfterADownloadCompareFilesSaysSame)
{
    ASSERT_EQ(transport->DownloadA(Url("/logo.png"), local.c_str(), false), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/logo.png";
    // The file copier's GetTimeStamp is this transport's; a copier of one
    // transport shows that the comparison takes one HEAD.
    struct OneTransport final : IFileCopier {
        IUrlCopier& t;
        explicit OneTransport(IUrlCopier& transport) : t(transport) {}
        bool Copy(const wchar_t*, const wchar_t*, bool) override { return false; }
        int Exists(const wchar_t*) override { return 1; }
        bool GetTimeStamp(const wchar_t* url, FILETIME& time) override
        {
            UrlComponents parts;
            return CrackUrl(url, parts) && t.GetTimeStamp(parts, time) == 0;
        }
        void Close() override {}
        bool CopyA(const char*, const char*, bool) override { return false; }
        void Abort() override {}
    } copier(*transport);
    server->ClearJournal();
    bool same = false;
    ASSERT_TRUE(CompareFiles(&copier, local.c_str(), url.c_str(), same));
    EXPECT_TRUE(same);
    EXPECT_EQ(server->JournalWhere("method", "GET").size(), 0u);
    EXPECT_EQ(server->JournalWhere("method", "HEAD").size(), 1u);
}

TEST_P(HttpTransportTest, ResumeTable)
{
    const std::string content = Content();
    struct Case {
        const char* name;
        const char* path;
        std::string temp;
        bool validatorMatches;
        const char* rangeSent; // the Range of the first request
        long answers;          // requests made
    } const cases[] = {
        {"continues a partial file", "/logo.png", content.substr(0, 1000), true, "bytes=1000-", 1},
        {"starts again when the file changed", "/logo.png", std::string(1000, 'X'), false, "bytes=1000-", 1},
        {"writes a 200 from offset 0", "/range-ignored/logo.png", std::string(1000, 'X'), true, "bytes=1000-", 1},
        {"starts again after 416", "/logo.png", std::string(5000, 'X'), true, "bytes=5000-", 2},
        {"without a temporary file asks for all", "/logo.png", "", true, "null", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cache();
        std::filesystem::remove(Temp());
        if (!c.temp.empty()) {
            QvTest::WriteFile(Temp(), c.temp);
            SetTime(Temp(), c.validatorMatches ? kServerTime : kCachedTime);
        }
        server->ClearJournal();
        ASSERT_EQ(transport->DownloadA(Url(c.path), local.c_str(), true), 0);
        EXPECT_TRUE(Downloaded());
        EXPECT_FALSE(std::filesystem::exists(Temp()));
        const auto journal = server->Journal();
        ASSERT_EQ(journal.size(), static_cast<std::size_t>(c.answers));
        EXPECT_EQ(JournalField(journal[0], "range"), c.rangeSent);
        EXPECT_EQ(JournalField(journal[0], "if_range") != "null", !c.temp.empty());
        EXPECT_EQ(JournalField(journal.back(), "range") == "null", c.answers > 1 || c.temp.empty());
    }
}

TEST_P(HttpTransportTest, ACutDownloadResumesWhereItStopped)
{
    Cache();
    EXPECT_EQ(transport->DownloadA(Url("/cut/logo.png"), local.c_str(), true), 1);
    EXPECT_TRUE(CacheUnchanged());
    EXPECT_EQ(QvTest::ReadFile(Temp()), Content().substr(0, 1500));
    server->ClearJournal();
    ASSERT_EQ(transport->DownloadA(Url("/logo.png"), local.c_str(), true), 0);
    EXPECT_TRUE(Downloaded());
    EXPECT_EQ(JournalField(server->Journal().at(0), "range"), "bytes=1500-");
}

// A download that a cap ended, or whose resumed part does not continue the
// partial file to its end, leaves no partial behind: the next attempt asks
// for the whole file.
TEST_P(HttpTransportTest, AUselessPartialIsDropped)
{
    TransferOptions patient = ShortTimeOuts();
    patient.stallTimeoutMs = 30000;
    TransferOptions small = ShortTimeOuts();
    small.maxBodyBytes = 2000; // logo.png has 3000 bytes
    struct Case {
        const char* path;
        TransferOptions options;
        const char* logged;
        bool late = false; // the clock moves on once the request arrived
    } const cases[] = {
        {"/range-short/logo.png", ShortTimeOuts(), "not the rest of the file"},
        {"/range-total/logo.png", ShortTimeOuts(), "not the rest of the file"},
        {"/range-star/logo.png", ShortTimeOuts(), "not the rest of the file"},
        {"/range-start/logo.png", ShortTimeOuts(), "not the rest of the file"},
        {"/endless/logo.png", small, "larger than the size cap"},
        {"/logo.png", small, "larger than the size cap"},
        {"/trickle/logo.png", patient, "longer than its size allows", true},
    };
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scoped(clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Cache();
        QvTest::WriteFile(Temp(), Content().substr(0, 1000));
        SetTime(Temp(), kServerTime);
        server->ClearJournal();
        log.Clear();
        std::thread late([&] {
            if (!c.late) return;
            while (server->Journal().empty())
                std::this_thread::yield();
            clock.Advance(std::chrono::seconds(61));
        });
        EXPECT_EQ(MakeTransport(GetParam(), L"", false, c.options)->DownloadA(Url(c.path), local.c_str(), true), 1);
        late.join();
        EXPECT_FALSE(std::filesystem::exists(Temp()));
        EXPECT_TRUE(CacheUnchanged());
        EXPECT_TRUE(Logged(log, c.logged));

        server->ClearJournal();
        ASSERT_EQ(transport->DownloadA(Url("/logo.png"), local.c_str(), true), 0);
        EXPECT_TRUE(Downloaded());
        EXPECT_EQ(JournalField(server->Journal().at(0), "range"), "null");
    }
}

TEST_P(HttpTransportTest, AFailedRenameGivesOneAndKeepsTheDownload)
{
    std::filesystem::create_directories(local / "inside"); // a folder cannot be renamed over
    EXPECT_EQ(transport->DownloadA(Url("/logo.png"), local.c_str(), false), 1);
    EXPECT_TRUE(std::filesystem::is_directory(local / "inside"));
    EXPECT_EQ(QvTest::ReadFile(Temp()), Content());
    EXPECT_TRUE(Logged(log, "Failed to move temp file"));
}

TEST_P(HttpTransportTest, SimilarNamesDoNotShareATemporaryFile)
{
    // logo.png's unfinished download must not become the start of logo.jpg.
    EXPECT_EQ(transport->DownloadA(Url("/cut/logo.png"), local.c_str(), true), 1);
    EXPECT_TRUE(std::filesystem::exists(cache / "logo.png.tmp"));
    server->ClearJournal();
    ASSERT_EQ(transport->DownloadA(Url("/logo.png"), (cache / "logo.jpg").c_str(), true), 0);
    EXPECT_EQ(JournalField(server->Journal().at(0), "range"), "null");
    EXPECT_EQ(QvTest::ReadFile(cache / "logo.jpg"), Content());
    EXPECT_EQ(QvTest::ReadFile(cache / "logo.png.tmp"), Content().substr(0, 1500));
}

TEST_P(HttpTransportTest, TheQueryIsSentAsTheFlavourSays)
{
    const bool winHttp = GetParam() == Flavour::WinHttp;
    for (bool expansion : {false, true}) {
        server->ClearJournal();
        auto t = MakeTransport(GetParam(), L"", expansion);
        EXPECT_EQ(t->Exists(Url("/logo.png?v=1")), 0);
        EXPECT_EQ(JournalField(server->Journal().at(0), "path"),
                  winHttp || expansion ? "/logo.png?v=1" : "/logo.png");
    }
}

TEST_P(HttpTransportTest, ConnectionsAreReusedOnlyByTheWinInetFlavour)
{
    EXPECT_EQ(transport->Exists(Url("/logo.png")), 0);
    EXPECT_EQ(transport->Exists(Url("/logo.png")), 0);
    const auto journal = server->Journal();
    ASSERT_EQ(journal.size(), 2u);
    const bool reused = JournalField(journal[0], "client_port") == JournalField(journal[1], "client_port");
    EXPECT_EQ(reused, GetParam() == Flavour::WinInet);
}

TEST_P(HttpTransportTest, CredentialsOfTheUrlAreSentOnlyByTheWinInetFlavourAndNeverLogged)
{
    const std::string url = "http://bob:s3cret@127.0.0.1:" + std::to_string(server->Port()) + "/status-401/logo.png";
    UrlComponents parts;
    ASSERT_TRUE(CrackUrl(QvPlatform::Utf8ToWide(url).c_str(), parts));
    EXPECT_EQ(transport->Exists(parts), 1);
    const auto sent = server->JournalWhere("authorization", "Basic Ym9iOnMzY3JldA==");
    EXPECT_EQ(sent.empty(), GetParam() == Flavour::WinHttp);
    EXPECT_EQ(server->JournalWhere("authorization", "null").size(), 1u); // the first try carries none
    for (const std::string& line : log.Texts())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_P(HttpTransportTest, PostAndReadToString)
{
    EXPECT_EQ(transport->Post(Url("/logo.png")), 0);
    EXPECT_EQ(transport->Post(Url("/status-404/x")), 1);
    EXPECT_EQ(JournalField(server->Journal().at(0), "method"), "POST");
    EXPECT_EQ(transport->ReadToString(Url("/logo.png")), QvPlatform::Utf8ToWide(Content()));
    EXPECT_EQ(transport->ReadToString(Url("/cut/logo.png")), L"");
    EXPECT_EQ(transport->ReadToString(Url("/missing.png")), L"");
}

TEST_P(HttpTransportTest, AbortEndsADownloadAsFailed)
{
    auto slow = MakeTransport(GetParam(), L"", false, TransferOptions{});
    Cache();
    std::thread aborter([&] {
        while (server->Journal().empty())
            std::this_thread::yield();
        slow->Abort();
    });
    EXPECT_EQ(slow->DownloadA(Url("/slow/logo.png"), local.c_str(), false), 1);
    aborter.join();
    EXPECT_TRUE(CacheUnchanged());
}

INSTANTIATE_TEST_SUITE_P(Flavours, HttpTransportTest, ::testing::Values(Flavour::WinInet, Flavour::WinHttp),
                         [](const auto& info) { return info.param == Flavour::WinInet ? "WinInet" : "WinHttp"; });

// Through a proxy that wants basic credentials.
class HttpTransportProxyTest : public ::testing::TestWithParam<Flavour> {
protected:
    HttpTransportProxyTest() { QvTest::WriteFile(root / "logo.png", Content()); }
    std::string ProxyAddress() const { return "127.0.0.1:" + std::to_string(proxy->Port()); }

    QvTest::CapturingLog log;
    QvTest::TempDir root;
    QvTest::TempDir cache;
    std::unique_ptr<LocalServer> proxy = std::make_unique<LocalServer>(
        "http_server.py", std::vector<std::string>{"--root", root.path().string(), "--proxy-user", "px:pw"});
    UrlComponents url = [] {
        UrlComponents parts;
        CrackUrl(L"http://origin.example/logo.png", parts);
        return parts;
    }();
};

TEST_P(HttpTransportProxyTest, ProxyCredentialsDecide)
{
    struct Case {
        std::string proxyText;
        int code;
    } const cases[] = {
        {ProxyAddress(), 2},
        {"px:wrong@" + ProxyAddress(), 2},
        {"px:pw@" + ProxyAddress(), 0},
    };
    for (const Case& c : cases) {
        auto transport = MakeTransport(GetParam(), QvPlatform::Utf8ToWide(c.proxyText));
        EXPECT_EQ(transport->DownloadA(url, (cache / "logo.png").c_str(), false), c.code) << c.proxyText;
        EXPECT_EQ(std::filesystem::exists(cache / "logo.png.tmp"), false);
    }
    EXPECT_EQ(QvTest::ReadFile(cache / "logo.png"), Content());
    // The proxy is logged, its credentials never.
    EXPECT_TRUE(Logged(log, "\"" + ProxyAddress() + "\""));
    for (const std::string& line : log.Texts())
        EXPECT_EQ(line.find("px:"), std::string::npos) << line;
}

TEST_P(HttpTransportProxyTest, AProxyRefusingAnHttpsTunnelGivesTwo)
{
    UrlComponents secure;
    ASSERT_TRUE(CrackUrl(L"https://origin.example/logo.png", secure));
    auto transport = MakeTransport(GetParam(), QvPlatform::Utf8ToWide(ProxyAddress()));
    EXPECT_EQ(transport->DownloadA(secure, (cache / "logo.png").c_str(), false), 2);
    EXPECT_EQ(transport->Exists(secure), 2);
    EXPECT_EQ(JournalField(proxy->Journal().at(0), "method"), "CONNECT");
}

TEST_P(HttpTransportProxyTest, WithoutProxyTextTheEnvironmentNamesTheProxy)
{
    QvTest::ScopedEnv variable("http_proxy", "http://px:pw@" + ProxyAddress());
    auto transport = MakeTransport(GetParam());
    EXPECT_EQ(transport->Exists(url), 0); // only the proxy could answer for origin.example
    EXPECT_FALSE(proxy->JournalWhere("proxy_authorization", "Basic cHg6cHc=").empty());
}

INSTANTIATE_TEST_SUITE_P(Flavours, HttpTransportProxyTest, ::testing::Values(Flavour::WinInet, Flavour::WinHttp),
                         [](const auto& info) { return info.param == Flavour::WinInet ? "WinInet" : "WinHttp"; });

TEST(HttpTransportTls, HttpsIsVerifiedAgainstTheConfiguredCa)
{
    QvTest::TempDir certs, root, cache;
    ASSERT_TRUE(QvTest::MakeTestCertificates(certs.path()));
    QvTest::WriteFile(root / "logo.png", Content());
    LocalServer server("http_server.py", {"--root", root.path().string(), "--cert", (certs / "server.pem").string(),
                                          "--key", (certs / "server.key").string()});
    UrlComponents url;
    ASSERT_TRUE(CrackUrl(QvPlatform::Utf8ToWide("https://127.0.0.1:" + std::to_string(server.Port()) + "/logo.png").c_str(),
                         url));
    TransferOptions trusted = ShortTimeOuts();
    trusted.caFile = (certs / "ca.pem").string();
    for (Flavour flavour : {Flavour::WinInet, Flavour::WinHttp}) {
        EXPECT_EQ(MakeTransport(flavour)->DownloadA(url, (cache / "a.png").c_str(), false), 1);
        EXPECT_FALSE(std::filesystem::exists(cache / "a.png"));
        EXPECT_EQ(MakeTransport(flavour, L"", false, trusted)->DownloadA(url, (cache / "a.png").c_str(), false), 0);
        EXPECT_EQ(QvTest::ReadFile(cache / "a.png"), Content());
        std::filesystem::remove(cache / "a.png");
    }
}

} // namespace
