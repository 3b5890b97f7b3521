// The cloud replicator against the mock service, read through the mock's
// journals, the map and the store folder: what a first run fetches and to
// whom it sends its tokens, that an unchanged service costs no download,
// the time-stamp rules of media and templates, a refused sign-in and
// failing servers that never cost the cache, and a clean-up that deletes
// only what it made.
#include "Common/cloud/OrvexReplicator.h"

#include "Common/cloud/CloudStoreFixture.h"
#include "Common/cloud/CloudChannel.h"
#include "Lib/model/PlayedSlide.h"
#include "MockCloud.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Orvex::OrvexReplicator;
using QvTest::JournalField;
namespace fs = std::filesystem;

class OrvexReplicatorTest : public ::testing::Test {
protected:
    OrvexReplicatorTest()
    {
        cloudSettings.Credentials().SetTenantId(L"acme");
        cloudSettings.settings.GetGeneralSettingsManager().SetDataFolder(cloudSettings.folder.path().wstring());
        QvTest::MakeZip(cloud.root / "files" / "tpl.zip",
                        {{"template.chn", QvTest::TemplateChannel()}, {"Media/pic.png", "picture bytes"}});
        QvTest::MakeZip(cloud.root / "files" / "fonts-1.zip", {{"fontset.json", "{}"}});
        QvTest::WriteFile(cloud.root / "files" / "photo.jpg", "photo v1");
        QvTest::WriteFile(cloud.root / "files" / "logo.png", "logo bytes");
        QvTest::WriteFile(cloud.root / "files" / "external.png", "external");
        QvTest::WriteFile(cloud.root / "files" / "news.json", R"({"items":[]})");
        WriteDocument(5, 7);
    }

    std::string Api() const { return cloud.Origin() + "/acme/"; }
    // The slide document: one thingie with a photo on the service, a picture
    // elsewhere, a widget source, the template and the font archive of the
    // id; the branding with its logo. Every item has a time stamp but where
    // a test gives the template none.
    void WriteDocument(long long templateStamp, long long photoStamp, const std::string& fontsetId = "fs-1",
                       const std::string& fontsetFile = "fonts-1.zip")
    {
        const std::string files = cloud.Origin() + "/files/";
        QvTest::WriteFile(cloud.root / "thingies.json", R"({"meta":{"fontset":{"id":")" + fontsetId + R"(","url":")" +
                                                             files + fontsetFile + R"("}},
          "data":[{"type":"thingie","id":"T1","attributes":{"duration":8,
            "media":[{"attributes":{"key":"Picture","file_url":")" + files + R"(photo.jpg","mime_type":"IMAGE/JPEG",
                      "id":"m1","is_uploaded_at":)" + std::to_string(photoStamp) + R"(}},
                     {"attributes":{"key":"Other","file_url":")" + cloud.OtherOrigin() + R"(/files/external.png",
                      "mime_type":"image/png","id":"m2","is_uploaded_at":3}}],
            "widgets":[{"attributes":{"key":"News","url":")" + files + R"(news.json","last_modified_at":"2024-01-01T00:00:00Z"}}]},
            "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}],
          "included":[{"type":"template","id":"TPL","attributes":{"file_url":")" + files + R"(tpl.zip","updated_at":)" +
                                                             std::to_string(templateStamp) + R"(}}]})");
        QvTest::WriteFile(cloud.root / "branding.json",
                          R"({"data":{"attributes":{"logo":")" + files +
                              R"(logo.png","logo_updated_at":"2024-01-01T00:00:00Z","foreground_color":"#ffffff"}}})");
    }

    OrvexReplicator::RunResult Run(bool force = false)
    {
        OrvexReplicator replicator;
        replicator.Init(&cloudSettings.settings);
        return replicator.Update(force);
    }
    // The channel a player assembles from the cache: its slides with their
    // times, its foreground colour and its first play-order entry.
    std::vector<std::string> Channel() const
    {
        Orvex::OrvexReportUrls urls;
        const auto channel = Orvex::BuildOrvexChannel(urls, cloudSettings.settings);
        std::vector<std::string> text;
        for (const auto& slide : channel->GetSlides())
            text.push_back(QvPlatform::WideToUtf8(std::wstring_view(slide->GetName().Str())) + " " +
                           std::to_string(slide->GetSeconds()));
        const auto rgb = channel->GetForegroundColor().GetColor();
        text.push_back(std::to_string(rgb->GetRed()) + " " + std::to_string(rgb->GetGreen()) + " " +
                       std::to_string(rgb->GetBlue()));
        text.push_back(channel->HasPlayOrder() ? QvPlatform::WideToUtf8(std::wstring_view(
                                                     channel->GetCurrentPlayOrderEntry().slideName.Str()))
                                               : "no play order");
        return text;
    }
    // The log lines that hold the text.
    std::vector<std::string> LogLinesWith(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log.Texts())
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }
    fs::path Store() const { return cloudSettings.folder / "Store"; }
    fs::path MapFile() const { return cloudSettings.folder / "replicationmap.json"; }
    Orvex::CachedItemManager Map() const
    {
        return Orvex::CachedItemManager(cloudSettings.folder.path().wstring(), Store().wstring());
    }
    std::string Cached(const std::string& url) const
    {
        Orvex::CachedItemManager map = Map();
        return QvPlatform::WideToUtf8(std::wstring_view(map.GetCachedLocation(CStringW(QvPlatform::Utf8ToWide(url).c_str())).Str()));
    }
    std::string Template() const
    {
        Orvex::CachedItemManager map = Map();
        const Orvex::CachedItem* item = map.FindTemplate(QvPlatform::Utf8ToWide(cloud.Origin() + "/files/tpl.zip"));
        return item ? QvPlatform::WideToUtf8(item->GetCachedLocation()) : std::string();
    }
    // "METHOD path" of every request of a server, oldest first.
    static std::vector<std::string> Requests(const QvTest::LocalServer& server)
    {
        std::vector<std::string> requests;
        for (const std::string& line : server.Journal())
            requests.push_back(JournalField(line, "method") + " " + JournalField(line, "path"));
        return requests;
    }
    static long Count(const std::vector<std::string>& requests, const std::string& prefix)
    {
        return std::count_if(requests.begin(), requests.end(),
                             [&](const std::string& request) { return request.rfind(prefix, 0) == 0; });
    }
    // Every regular file below the store with its bytes and time (the
    // documents, fetched whole on every run, with their bytes only).
    std::map<std::string, std::pair<std::string, long long>> Snapshot() const
    {
        std::map<std::string, std::pair<std::string, long long>> files;
        for (const auto& entry : fs::recursive_directory_iterator(Store())) {
            if (!entry.is_regular_file()) continue;
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            const bool document = entry.path().extension() == ".json" && entry.path().parent_path() == Store();
            files[entry.path().string()] = {
                QvTest::ReadFile(entry.path()),
                document ? 0 : static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
        }
        struct stat info {};
        ::stat(MapFile().c_str(), &info);
        files["map"] = {QvTest::ReadFile(MapFile()), static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
        return files;
    }

    // The runs record when a slide last used an item: on a clock that stands
    // still, an unchanged service leaves the map as it was.
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock useClock{clock};
    QvTest::CapturingLog log;
    QvTest::MockCloud cloud{false};
    QvTest::CloudSettings cloudSettings{cloud, L"/{TenantID}/", false};
};

TEST_F(OrvexReplicatorTest, AFirstRunSignsInFetchesEverythingAndSendsTokensOnlyToTheService)
{
    Run();
    const std::vector<std::string> api = Requests(*cloud.api);
    ASSERT_GE(api.size(), 3u);
    EXPECT_EQ(api[0], "POST /acme/v1/api/players/login");
    EXPECT_EQ(api[1], "GET /acme/v1/api/thingies?include=color_theme,template");
    EXPECT_EQ(api[2], "GET /acme/v1/api/branding");
    const std::string documentLine = cloud.api->Journal()[1];
    EXPECT_EQ(JournalField(documentLine, "authorization").rfind("Bearer eyJ", 0), 0u);
    for (const char* file : {"/files/logo.png", "/files/fonts-1.zip", "/files/tpl.zip", "/files/photo.jpg"})
        EXPECT_NE(std::find_if(api.begin(), api.end(), [&](const std::string& r) { return r.find(file) != std::string::npos; }),
                  api.end()) << file;
    // The external origin saw its one file and never a token.
    const std::vector<std::string> other = cloud.other->Journal();
    ASSERT_FALSE(other.empty());
    for (const std::string& line : other) {
        EXPECT_EQ(JournalField(line, "authorization"), "null");
        EXPECT_EQ(JournalField(line, "member_content_token"), "null");
    }

    // The files lie under fresh lower-case UUID names with safe extensions.
    const std::string photo = Cached(cloud.Origin() + "/files/photo.jpg");
    ASSERT_FALSE(photo.empty());
    EXPECT_EQ(fs::path(photo).parent_path(), Store());
    EXPECT_TRUE(OrvexReplicator::IsOwnCacheName(QvPlatform::Utf8ToWide(fs::path(photo).filename().string())));
    EXPECT_EQ(fs::path(photo).extension(), ".jpg");
    EXPECT_EQ(QvTest::ReadFile(photo), "photo v1");
    EXPECT_EQ(QvTest::ReadFile(Cached(cloud.OtherOrigin() + "/files/external.png")), "external");
    EXPECT_EQ(QvTest::ReadFile(Cached(cloud.Origin() + "/files/news.json")), R"({"items":[]})");
    ASSERT_FALSE(Template().empty());
    EXPECT_TRUE(fs::exists(Store() / "templates" / fs::path(Template()).stem() / "template.chn"));
    // A saved token for the next run.
    QvUtils::OrvexSettings saved;
    QvTest::CloudSettings::Configure(saved, cloudSettings.folder.path());
    saved.LoadCredentials();
    EXPECT_FALSE(saved.GetCredentials().GetJwtToken().empty());
    QvTest::ExpectNoSecretsLogged(log);
}

TEST_F(OrvexReplicatorTest, AnUnchangedServiceCostsNoDownloadAndTouchesNoFile)
{
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    const auto before = Snapshot();
    cloud.api->ClearJournal();
    cloud.other->ClearJournal();
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Unchanged);
    const std::vector<std::string> api = Requests(*cloud.api);
    EXPECT_EQ(Count(api, "GET /files/"), 0) << ::testing::PrintToString(api);
    EXPECT_EQ(Count(api, "POST"), 0);
    EXPECT_EQ(Count(api, "GET /acme/v1/api/"), 2); // the two documents
    // The external file with a time stamp of its own: a HEAD, no GET.
    EXPECT_EQ(Count(Requests(*cloud.other), "GET"), 0);
    EXPECT_EQ(Snapshot(), before);

    // A later day, when the slides only say they are still in use, and a
    // template fetched whole on every run that is the same: nothing new.
    clock.Advance(std::chrono::hours(24));
    WriteDocument(0, 7);
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed); // the document itself changed
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Unchanged);
    // A document that changed only in a slide's value is something new.
    QvTest::WriteFile(cloud.root / "thingies.json", [&] {
        std::string text = QvTest::ReadFile(cloud.root / "thingies.json");
        text.replace(text.find("\"duration\":8"), 12, "\"duration\":9");
        return text;
    }());
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    EXPECT_EQ(Channel(), (std::vector<std::string>{"T1 9", "255 255 255", "T1"}));
}

TEST_F(OrvexReplicatorTest, AChangedMediaTimeStampCostsOneDownloadIntoTheSameName)
{
    Run();
    const std::string photo = Cached(cloud.Origin() + "/files/photo.jpg");
    QvTest::WriteFile(cloud.root / "files" / "photo.jpg", "photo v2");
    WriteDocument(5, 8);
    cloud.api->ClearJournal();
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    EXPECT_EQ(Count(Requests(*cloud.api), "GET /files/"), 1);
    EXPECT_EQ(Cached(cloud.Origin() + "/files/photo.jpg"), photo);
    EXPECT_EQ(QvTest::ReadFile(photo), "photo v2");
}

TEST_F(OrvexReplicatorTest, AFailedDownloadIsNotTakenForCurrentAndIsFetchedNextRun)
{
    Run();
    const std::string photo = Cached(cloud.Origin() + "/files/photo.jpg");
    QvTest::WriteFile(cloud.root / "files" / "photo.jpg", "photo v2");
    WriteDocument(5, 8);
    cloud.SetBehaviour("/files/photo.jpg", "cut");
    Run();
    EXPECT_EQ(QvTest::ReadFile(photo), "photo v1"); // the old file stays whole
    cloud.SetBehaviour("/files/photo.jpg", "");
    cloud.api->ClearJournal();
    Run();
    EXPECT_EQ(Count(Requests(*cloud.api), "GET /files/photo.jpg"), 1);
    EXPECT_EQ(QvTest::ReadFile(photo), "photo v2");
}

TEST_F(OrvexReplicatorTest, ATemplateWithoutTimeStampIsFetchedAndUnpackedOnEveryRun)
{
    WriteDocument(0, 7);
    Run();
    const fs::path folder = Store() / "templates" / fs::path(Template()).stem();
    QvTest::WriteFile(folder / "marker", "left by the last unpacking");
    cloud.api->ClearJournal();
    Run();
    EXPECT_EQ(Count(Requests(*cloud.api), "GET /files/tpl.zip"), 1);
    EXPECT_TRUE(fs::exists(folder / "template.chn"));
    EXPECT_FALSE(fs::exists(folder / "marker")); // the folder was swapped for a fresh one
    const std::vector<std::string> texts = log.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "OrvexReplicator::DownloadAllItems: Downloading " + cloud.Origin() + "/files/tpl.zip because timestamp is 0"),
              2); // once in each run
}

TEST_F(OrvexReplicatorTest, AnExpiredTokenIsRenewedOnceAndTheDocumentFetchedAgain)
{
    cloudSettings.Credentials().SetJwtToken(L"expired.token.value");
    Run();
    const std::vector<std::string> api = Requests(*cloud.api);
    ASSERT_GE(api.size(), 3u);
    // The stored token is refused and cleared, one new login, the document again.
    EXPECT_EQ(api[0], "GET /acme/v1/api/thingies?include=color_theme,template");
    EXPECT_EQ(api[1], "POST /acme/v1/api/players/login");
    EXPECT_EQ(api[2], "GET /acme/v1/api/thingies?include=color_theme,template");
    EXPECT_EQ(Count(api, "POST /acme/v1/api/players/login"), 1);
    EXPECT_EQ(QvTest::ReadFile(Cached(cloud.Origin() + "/files/photo.jpg")), "photo v1");
    QvUtils::OrvexSettings saved;
    QvTest::CloudSettings::Configure(saved, cloudSettings.folder.path());
    saved.LoadCredentials();
    EXPECT_EQ(saved.GetCredentials().GetJwtToken().rfind(L"eyJ", 0), 0u);
}

TEST_F(OrvexReplicatorTest, ARefusedSignInKeepsTheOldDocumentFilesAndMap)
{
    Run();
    const auto before = Snapshot();
    cloud.SetBehaviour("/acme/v1/api/thingies", "status-401");
    cloud.SetBehaviour("/acme/v1/api/players/login", "status-401");
    cloud.api->ClearJournal();
    cloud.other->ClearJournal();
    Run();
    // The refused document, one refused login, and nothing more.
    EXPECT_EQ(Requests(*cloud.api), (std::vector<std::string>{"GET /acme/v1/api/thingies?include=color_theme,template",
                                                              "POST /acme/v1/api/players/login"}));
    EXPECT_TRUE(Requests(*cloud.other).empty());
    auto after = Snapshot();
    // Only the credential file changed: the token is gone.
    const std::string credentials = (Store() / "data.json").string();
    EXPECT_NE(after[credentials], before.at(credentials));
    after[credentials] = before.at(credentials);
    EXPECT_EQ(after, before);
}

TEST_F(OrvexReplicatorTest, AFailingServerNeverCostsTheCache)
{
    Run();
    const auto before = Snapshot();
    for (const char* behaviour : {"status-500", "cut", "status-403"}) {
        SCOPED_TRACE(behaviour);
        cloud.SetBehaviour("/acme/v1/api/thingies", behaviour);
        cloud.SetBehaviour("/files/photo.jpg", behaviour);
        Run();
        auto after = Snapshot();
        if (std::string(behaviour) == "status-403") {
            // A refused document is gone, but nothing else is pruned for it.
            Orvex::CachedItemManager map = Map();
            EXPECT_EQ(after.size() + 1, before.size());
            EXPECT_FALSE(Cached(cloud.Origin() + "/files/photo.jpg").empty());
        } else {
            EXPECT_EQ(after, before);
        }
    }
    cloud.Stop();
    Run(true); // forced, with the server gone: every file stays as it was
    for (const auto& [path, content] : before)
        if (path != "map" && fs::path(path).extension() != ".json") {
            EXPECT_EQ(QvTest::ReadFile(path), content.first) << path;
        }
}

TEST_F(OrvexReplicatorTest, AThrottlingAnswerEndsTheRunsRequestsAndKeepsTheCache)
{
    Run();
    const auto before = Snapshot();
    WriteDocument(6, 8); // changes that the run must not fetch
    for (const char* path : {"/acme/v1/api/thingies", "/acme/v1/api/branding"}) {
        SCOPED_TRACE(path);
        cloud.SetBehaviour(path, "status-429");
        cloud.api->ClearJournal();
        Run();
        const std::vector<std::string> api = Requests(*cloud.api);
        ASSERT_FALSE(api.empty());
        EXPECT_NE(api.back().find(path), std::string::npos) << ::testing::PrintToString(api);
        EXPECT_EQ(Count(api, "GET /files/"), 0);
        // The files and the map as they were (the slide document may be new).
        auto after = Snapshot();
        auto kept = before;
        for (auto* files : {&after, &kept})
            std::erase_if(*files, [&](const auto& entry) {
                return fs::path(entry.first).extension() == ".json" && fs::path(entry.first).parent_path() == Store();
            });
        EXPECT_EQ(after, kept);
        cloud.SetBehaviour(path, "");
    }
}

TEST_F(OrvexReplicatorTest, AThrottledFileEndsTheRequestsToTheServiceAndNamesTheNextRunsTime)
{
    cloud.SetBehaviour("/files/photo.jpg", "retry-after-120");
    OrvexReplicator replicator;
    replicator.Init(&cloudSettings.settings);
    replicator.Update(false);
    const std::vector<std::string> api = Requests(*cloud.api);
    ASSERT_FALSE(api.empty());
    // Nothing more to the service after its 429; the file elsewhere still comes.
    EXPECT_EQ(api.back(), "GET /files/photo.jpg") << ::testing::PrintToString(api);
    EXPECT_EQ(Count(Requests(*cloud.other), "GET /files/external.png"), 1);
    EXPECT_EQ(replicator.GetRetryNotBefore(), clock.MonotonicNanoseconds() + 120'000'000'000ULL);

    // A 429 without a usable Retry-After names no time: the normal schedule.
    cloud.SetBehaviour("/files/photo.jpg", "retry-after-later");
    OrvexReplicator again;
    again.Init(&cloudSettings.settings);
    again.Update(false);
    EXPECT_EQ(again.GetRetryNotBefore(), std::nullopt);

    // The file was not taken for current: the next run fetches it.
    cloud.SetBehaviour("/files/photo.jpg", "");
    cloud.api->ClearJournal();
    Run();
    EXPECT_EQ(Count(Requests(*cloud.api), "GET /files/photo.jpg"), 1);
    EXPECT_EQ(QvTest::ReadFile(Cached(cloud.Origin() + "/files/photo.jpg")), "photo v1");
}

TEST_F(OrvexReplicatorTest, WithTheServiceGoneTheCachedChannelIsTheOnlineOne)
{
    Run();
    const std::vector<std::string> online = Channel();
    EXPECT_EQ(online, (std::vector<std::string>{"T1 8", "255 255 255", "T1"}));
    cloud.Stop();
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Failed);
    EXPECT_EQ(Channel(), online);
}

// A 200 answer to the slide document that reads as no slide document: the
// run fails and leaves the cached document, the map and every file as they
// were, also through the clean-up of the run after it; each run logs one
// line that quotes the answer's beginning, and the channel stays the one
// the service last sent.
TEST_F(OrvexReplicatorTest, AnAnswerThatIsNoSlideDocumentLeavesTheCacheAsItWas)
{
    ASSERT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    const auto before = Snapshot();
    const std::vector<std::string> channel = Channel();
    ASSERT_EQ(channel, (std::vector<std::string>{"T1 8", "255 255 255", "T1"}));
    const struct {
        const char* behaviour;
        const char* quoted; // the beginning of the quote in the log line
    } cases[] = {
        {"garbage-200", "<html>not json</html>\""},
        {"empty-200", "\""},
        {"shape-200", "{\"data\":5,\"included\":7}\""},
        {"deep-200", "[[[[[[[["},
        {"huge-200", "{\"data\":[\"xxxxxxxx"},
        {"cut-unsized", "{\"meta\":{\"fontset\":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        cloud.SetBehaviour("/acme/v1/api/thingies", c.behaviour);
        log.Clear();
        EXPECT_EQ(Run(), OrvexReplicator::RunResult::Failed);
        EXPECT_EQ(Run(), OrvexReplicator::RunResult::Failed);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(Channel(), channel);
        const std::vector<std::string> lines = LogLinesWith("answered 200 with no usable document");
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(log.Texts()); // one a run
        EXPECT_NE(lines[0].find(std::string("The answer begins: \"") + c.quoted), std::string::npos) << lines[0];
        EXPECT_LT(lines[0].size(), 600u);
        EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    }
    // A document again: the run prunes and changes only what it tells.
    cloud.SetBehaviour("/acme/v1/api/thingies", "");
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Unchanged);
    EXPECT_EQ(Snapshot(), before);
    QvTest::ExpectNoSecretsLogged(log);
}

// A branding answer that is no branding document leaves the cached branding
// in use: the slides still update, in the colours of the last branding.
TEST_F(OrvexReplicatorTest, AnAnswerThatIsNoBrandingKeepsTheCachedBranding)
{
    Run();
    const std::string photo = Cached(cloud.Origin() + "/files/photo.jpg");
    cloud.SetBehaviour("/acme/v1/api/branding", "garbage-200");
    QvTest::WriteFile(cloud.root / "files" / "photo.jpg", "photo v2");
    WriteDocument(5, 8);
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    EXPECT_EQ(QvTest::ReadFile(photo), "photo v2");
    EXPECT_EQ(Channel(), (std::vector<std::string>{"T1 8", "255 255 255", "T1"}));
    EXPECT_EQ(LogLinesWith("answered 200 with no usable document").size(), 1u);
}

// A map that cannot be read is set aside and costs no cached file, also
// while the service is unreachable: only after a run has read a new slide
// document and written a new map does the clean-up delete what it no longer
// knows.
TEST_F(OrvexReplicatorTest, AnUnreadableMapIsSetAsideAndNoFileIsDeletedBeforeANewMap)
{
    Run();
    auto files = Snapshot();
    files.erase("map");
    QvTest::WriteFile(MapFile(), "{\"zvt_templates\": [ half a map");
    cloud.SetBehaviour("/acme/v1/api/thingies", "status-503");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(Run(), OrvexReplicator::RunResult::Failed);
        for (const auto& [path, content] : files)
            EXPECT_EQ(QvTest::ReadFile(path), content.first) << path;
        EXPECT_FALSE(fs::exists(MapFile()));
    }
    EXPECT_EQ(QvTest::ReadFile(MapFile().string() + ".unreadable"), "{\"zvt_templates\": [ half a map");
    EXPECT_EQ(LogLinesWith("replicationmap.json cannot be read and is kept as").size(), 1u);

    // The service answers again: a new map, and the old files stay one run more.
    cloud.SetBehaviour("/acme/v1/api/thingies", "");
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    ASSERT_TRUE(fs::exists(MapFile()));
    EXPECT_EQ(Channel(), (std::vector<std::string>{"T1 8", "255 255 255", "T1"}));
    for (const auto& [path, content] : files)
        EXPECT_TRUE(fs::exists(path)) << path;
    // The run after deletes what the new map does not know, but for the credentials.
    Run();
    for (const auto& [path, content] : files)
        EXPECT_EQ(fs::exists(path), fs::path(path).filename() == "data.json") << path;
    EXPECT_EQ(Channel(), (std::vector<std::string>{"T1 8", "255 255 255", "T1"}));
}

// An address the service names never leads to a link-local host (a cloud's
// metadata service): the request is refused before it connects, with a log
// line, and nothing is cached for it.
TEST_F(OrvexReplicatorTest, ALinkLocalAddressTheServiceNamesIsNotRequested)
{
    const std::string files = cloud.Origin() + "/files/";
    QvTest::WriteFile(cloud.root / "thingies.json", R"({"data":[{"type":"thingie","id":"T1","attributes":{
        "media":[{"attributes":{"key":"Picture","file_url":"http://169.254.169.254/latest/meta-data/iam.png",
                  "mime_type":"image/png","id":"m1","is_uploaded_at":3}}],
        "widgets":[{"attributes":{"key":"News","url":"http://[fe80::1]:8080/news.json"}}]},
        "relationships":{"template":{"data":{"type":"template","id":"TPL"}}}}],
      "included":[{"type":"template","id":"TPL","attributes":{"file_url":")" + files + R"(tpl.zip","updated_at":5}}]})");
    EXPECT_EQ(Run(), OrvexReplicator::RunResult::Changed);
    for (const char* address : {"169.254.169.254", "fe80::1"})
        EXPECT_EQ(LogLinesWith(std::string("not connected to ") + address + ": a link-local address").size(), 1u)
            << address << ::testing::PrintToString(log.Texts());
    for (const char* url : {"http://169.254.169.254/latest/meta-data/iam.png", "http://[fe80::1]:8080/news.json"}) {
        const std::string cached = Cached(url);
        EXPECT_TRUE(cached.empty() || !fs::exists(cached)) << url;
    }
    EXPECT_EQ(Channel(), (std::vector<std::string>{"T1 0", "255 255 255", "T1"}));
}

// Extraction lock files do not pile up beside the extracted archives: a run
// leaves none, and its clean-up removes those an earlier one left behind,
// but not one that an extraction holds.
TEST_F(OrvexReplicatorTest, NoExtractionLockFileIsLeftBehind)
{
    const auto locks = [&] {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(Store()))
            if (entry.path().extension() == ".lock") found.insert(entry.path().string());
        return found;
    };
    Run();
    EXPECT_TRUE(locks().empty()) << ::testing::PrintToString(locks());

    const std::string left = ".9b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.lock";
    QvTest::WriteFile(Store() / "templates" / left, "");
    QvTest::WriteFile(Store() / "fonts" / left, "");
    const fs::path held = Store() / "templates" / ".8b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.lock";
    const int fd = ::open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    Run();
    EXPECT_EQ(locks(), std::set<std::string>{held.string()});
    ::close(fd);
}

TEST_F(OrvexReplicatorTest, ANewFontsetIdBringsANewArchiveAndTheOldOneGoesARunLater)
{
    Run();
    Orvex::CachedItemManager first = Map();
    ASSERT_NE(first.GetFontset(), nullptr);
    const std::string oldArchive = QvPlatform::WideToUtf8(first.GetFontset()->GetCachedLocation());
    const fs::path oldFolder = Store() / "fonts" / fs::path(oldArchive).stem();
    ASSERT_TRUE(fs::exists(oldArchive));
    ASSERT_TRUE(fs::exists(oldFolder / "fontset.json"));

    QvTest::MakeZip(cloud.root / "files" / "fonts-2.zip", {{"fontset.json", "{}"}});
    WriteDocument(5, 7, "fs-2", "fonts-2.zip");
    Run();
    Orvex::CachedItemManager second = Map();
    const std::string newArchive = QvPlatform::WideToUtf8(second.GetFontset()->GetCachedLocation());
    EXPECT_NE(newArchive, oldArchive);
    EXPECT_TRUE(fs::exists(newArchive));
    EXPECT_TRUE(fs::exists(oldArchive)); // the clean-up of this run ran before
    Run();
    EXPECT_FALSE(fs::exists(oldArchive));
    EXPECT_FALSE(fs::exists(oldFolder));
    EXPECT_TRUE(fs::exists(newArchive));
}

TEST_F(OrvexReplicatorTest, TheCleanUpDeletesOnlyUnknownFilesOfItsOwnMaking)
{
    Run();
    fs::create_directories(Store() / "templates" / "9b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10");
    fs::create_directories(Store() / "fonts" / "foreign-folder");
    fs::create_directories(Store() / "a-folder");
    const struct {
        const char* name;
        bool stays;
    } cases[] = {
        {"data.json", true},
        {"QvPlay.log", true},
        {"Quorvan.ini", true},
        {"LaunchRequest", true},
        {"holiday.jpg", true},                                    // a foreign file
        {"9B2F07B4-9C1E-4A51-8F0E-0D9C2B1E7A10.png", true},       // not of its own (upper case)
        {"9b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.zip", false},      // its own, unknown: with its folder
        {"1b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.jpg.AbC123", false}, // a partial download
        {"2b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10", false},
    };
    for (const auto& test : cases)
        if (!fs::exists(Store() / test.name)) QvTest::WriteFile(Store() / test.name, "x");
    Run();
    for (const auto& test : cases)
        EXPECT_EQ(fs::exists(Store() / test.name), test.stays) << test.name;
    EXPECT_FALSE(fs::exists(Store() / "templates" / "9b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10"));
    EXPECT_TRUE(fs::exists(Store() / "fonts" / "foreign-folder"));
    EXPECT_TRUE(fs::exists(Store() / "a-folder"));
    // What the map knows stays.
    EXPECT_TRUE(fs::exists(Template()));
    EXPECT_TRUE(fs::exists(Cached(cloud.Origin() + "/files/photo.jpg")));
    EXPECT_TRUE(fs::exists(Store() / "templates" / fs::path(Template()).stem() / "template.chn"));
}

TEST(OrvexReplicatorNames, ExtensionsAndOwnNamesAreStrict)
{
    const struct {
        const char* url;
        const char* extension;
    } urls[] = {{"https://h/p/photo.jpeg?size=2", ".jpeg"}, {"https://h/p/photo.image", ""},
                {"https://h/p/feed", ""},                 {"https://cdn.example/x", ""},
                {"https://h/a.b/..%2f", ""},              {"https://h/a.c\\x", ""},
                {"https://h/p/a.PNG", ".PNG"},            {"https://h/a.x/y?q=.jpg", ""}};
    for (const auto& test : urls)
        EXPECT_EQ(QvPlatform::WideToUtf8(OrvexReplicator::GetExtensionFromUrl(QvPlatform::Utf8ToWide(test.url))),
                  test.extension)
            << test.url;
    const struct {
        const char* type;
        const char* extension;
    } types[] = {{"IMAGE/JPEG", ".jpg"}, {"image/jpg", ".jpg"}, {"image/svg+xml", ".svg"},
                 {"video/x-msvideo", ".avi"}, {"image/webp", ""}, {"", ""}};
    for (const auto& test : types)
        EXPECT_EQ(QvPlatform::WideToUtf8(OrvexReplicator::ExtensionFromMimeType(QvPlatform::Utf8ToWide(test.type))),
                  test.extension)
            << test.type;
    const struct {
        const char* name;
        bool own;
    } names[] = {{"0b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10", true},
                 {"0b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.json", true},
                 {"0b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.json.x1Y2z3", true},
                 {"0b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.jsonxyz1", false},
                 {"0b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a1", false},
                 {"0B2F07B4-9c1e-4a51-8f0e-0d9c2b1e7a10", false},
                 {"0b2f07b4-9c1e-4a51-8f0e-0d9c2b1e7a10.a/b", false},
                 {"data.json", false}};
    for (const auto& test : names)
        EXPECT_EQ(OrvexReplicator::IsOwnCacheName(QvPlatform::Utf8ToWide(test.name)), test.own) << test.name;
}

} // namespace
