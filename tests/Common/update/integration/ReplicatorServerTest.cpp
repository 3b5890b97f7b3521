// The classic replicator against real local servers: the channel's folder
// served over HTTP (with a request journal and switchable faults) and FTP.
#include "Common/update/Replicator.h"

#include "../ReplicatorFixture.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using QvCommon::enPlayerStateDownloading;
using QvCommon::enUpdateAction_ChannelStructureChanged;
using QvCommon::enUpdateAction_Error;
using QvCommon::enUpdateAction_FilesInChannelChanged;
using QvCommon::enUpdateAction_NoChanges;
using QvTest::LocalServer;

class HttpReplicatorTest : public ::testing::Test, public QvTest::HttpChannel {};

TEST_F(HttpReplicatorTest, FirstRunNoChangeAndAMonitoredChange)
{
    ASSERT_NE(port, 0);
    ExpectFirstRun();
    server->ClearJournal();
    ExpectNoChange();
    EXPECT_TRUE(Gets().empty());
    EXPECT_FALSE(server->Journal().empty());

    server->ClearJournal();
    ExpectMonitoredFileChange();
    const auto gets = Gets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(QvTest::JournalField(gets[0], "path"), "/ch/logo.png");
}

// Every kind of file a channel names reaches the cache once: sub-channels
// naming each other and the main channel, fonts, both kinds of feed and the
// pictures they name, a resumable video (with the update after the rebuild),
// a branch target, a QR text.
TEST_F(HttpReplicatorTest, FirstRunFetchesEveryKindOnce)
{
    const std::string main =
        "CHNL 1003\nSLIDE \"one\"\n"
        "DESIGN_BEGIN\nDESIGN_NAME \"d\"\nFONTPATH \"fonts\\a.ttf\"\nDESIGN_END\n"
        "WIDGET_XML_BEGIN\nWIDGET_NAME \"news\"\nXML_FEED \"news.json\"\nFEED_IS_JSON 1\n"
        "XML_ROOT_ELEMENT \"$.items[*]\"\nXML_ELEMENT_REPLICATE \"image\"\nWIDGET_XML_END\n"
        "WIDGET_XML_BEGIN\nWIDGET_NAME \"rss\"\nXML_FEED \"feed.rss\"\nXML_ROOT_ELEMENT \"rss/channel/item\"\n"
        "XML_ELEMENT_REPLICATE \"enclosure/@url\"\nWIDGET_XML_END\n"
        "BIMAGE \"logo.png\"\nRECTANGLE 0 0 10 10\n"
        "FLAGS 0x20040\nBIMAGE \"static.png\"\nRECTANGLE 0 0 10 10\n"
        "FLAGS 0x80\nMCIFILE \"clip.mp4\"\nRECTANGLE 0 0 20 20\n"
        "FLAGS 0x100\nBRANCH \"intro.chn\"\nRECTANGLE 0 0 5 5\n"
        "QRCODE \"hello\"\nRECTANGLE 0 0 1 1\nEND\n"
        "SLIDE \"two\"\nSUBCHANNEL \"sub.chn\"\nEND\n";
    Put("sub2.chn", "CHNL 1003\nSLIDE \"a\"\nSUBCHANNEL \"sub.chn\"\nEND\nSLIDE \"b\"\nSUBCHANNEL \"main.chn\"\nEND\n");
    Put("fonts/a.ttf", "font");
    Put("news.json", R"({"items": [{"image": "n1.png"}]})");
    Put("n1.png", "n1");
    Put("feed.rss", R"(<rss version="2.0"><channel><item><enclosure url="r1.png"/></item></channel></rss>)");
    Put("r1.png", "r1");
    Put("clip.mp4", "clip");
    Put("intro.chn", "CHNL 1003\n");
    PutChannel(main);
    Put("sub.chn", "CHNL 1003\nSLIDE \"s\"\nBIMAGE \"subpic.png\"\nRECTANGLE 0 0 10 10\nEND\n"
                   "SLIDE \"t\"\nSUBCHANNEL \"sub2.chn\"\nEND\n");

    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    ASSERT_TRUE(Replicator().TakeFollowUpRequest());
    ASSERT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(MapFile(), (std::set<std::string>{"main.chn 1", "sub.chn 1", "sub2.chn 1", "fonts/a.ttf 6",
                                                "news.json 9", "feed.rss 7", "n1.png 2", "r1.png 2", "logo.png 2",
                                                "static.png 2", "clip.mp4 3", "intro.chn 5", "subpic.png 2",
                                                "hello local"}));
    std::map<std::string, int> fetched;
    for (const std::string& line : Gets()) ++fetched[QvTest::JournalField(line, "path")];
    EXPECT_EQ(fetched.size(), 13u);
    for (const auto& [path, count] : fetched) EXPECT_EQ(count, 1) << path;
    EXPECT_EQ(Cached("r1.png"), "r1");
    EXPECT_EQ(Cached("fonts/a.ttf"), "font");
    EXPECT_EQ(Cached("clip.mp4"), "clip");
}

// A rebuild asks nothing of a server about a media file, whose transfer may
// stall for the whole stall time-out: it names the record (a missing file
// is owed meanwhile, a cached copy stays) and asks for the update after it,
// which compares and fetches as a rebuild would.
TEST_F(HttpReplicatorTest, ARebuildLeavesMediaOnTheServerToTheUpdateAfterIt)
{
    // A film that updates do not watch (0x40000): only a rebuild looks at it.
    std::string text = QvTest::kMainChannel;
    text.insert(text.find("END\n"), "FLAGS 0x40080\nMCIFILE \"clip.mp4\"\nRECTANGLE 0 0 20 20\n");
    Put("clip.mp4", "clip 1");
    PutChannel(text);
    const auto fetched = [this] {
        const auto lines = server->JournalWhere("path", "/ch/clip.mp4");
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return QvTest::JournalField(line, "method") == "GET"; });
    };

    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_TRUE(server->JournalWhere("path", "/ch/clip.mp4").empty());
    const std::string clip = CachedPath("clip.mp4");
    ASSERT_FALSE(clip.empty());
    EXPECT_TRUE(Replicator().IsFileOwed(clip.c_str()));
    EXPECT_EQ(Cached("logo.png"), "logo 1") << "the rest came";
    EXPECT_TRUE(Replicator().TakeFollowUpRequest());
    EXPECT_FALSE(Replicator().TakeFollowUpRequest()) << "asked once";
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("clip.mp4"), "clip 1");
    EXPECT_FALSE(Replicator().IsFileOwed(clip.c_str()));

    // The channel and the film change: the rebuild keeps the old film, owes
    // nothing, and the update after it brings the new one.
    Put("clip.mp4", "clip 2");
    Put("main.chn", text + "% changed\n");
    server->ClearJournal();
    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_TRUE(server->JournalWhere("path", "/ch/clip.mp4").empty());
    EXPECT_EQ(Cached("clip.mp4"), "clip 1");
    EXPECT_FALSE(Replicator().IsFileOwed(clip.c_str()));
    EXPECT_TRUE(Replicator().TakeFollowUpRequest());
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("clip.mp4"), "clip 2");
    EXPECT_EQ(CachedPath("clip.mp4"), clip);
    EXPECT_EQ(fetched(), 1);
    EXPECT_FALSE(Replicator().TakeFollowUpRequest());
}

// A channel from a server names no file of this machine.
TEST_F(HttpReplicatorTest, RemoteChannelCopiesNoLocalFile)
{
    const fs::path secret = source.path() / "secret.txt";
    QvTest::WriteFile(secret, "secret");
    std::string text = QvTest::kMainChannel;
    text.insert(text.find("END\n"), "BIMAGE \"@" + secret.string() + "\"\nRECTANGLE 0 0 1 1\n"
                                     "FLAGS 0x80\nMCIFILE \"file://" + secret.string() + "\"\nRECTANGLE 0 0 1 1\n");
    PutChannel(text);
    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(MapFile().size(), 6u);
    for (const auto& [name, time] : CacheFiles())
        EXPECT_NE(QvTest::ReadFile(cache.path() / name), "secret") << name;
}

// Whatever the server does wrong, the cache stays as it was, and the next
// good answer brings the change.
TEST_F(HttpReplicatorTest, ServerFaultsLeaveTheCacheAsItWas)
{
    for (const char* fault : {"status-500", "cut", "html-page", "drop"}) {
        SCOPED_TRACE(fault);
        QvTest::HttpChannel run;
        run.ExpectFirstRun();
        const auto files = run.CacheFiles();
        const std::string map = run.MapText();
        run.Put("main.chn", QvTest::kMainChannel);
        run.Put("logo.png", "logo 2");
        run.SetMode(fault);

        run.Update();
        EXPECT_EQ(run.CacheFiles(), files);
        EXPECT_EQ(run.MapText(), map);
        EXPECT_EQ(run.Cached("logo.png"), "logo 1");
        EXPECT_FALSE(run.flags.contains(enPlayerStateDownloading));

        run.ClearMode();
        EXPECT_EQ(run.UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
        EXPECT_EQ(run.Cached("logo.png"), "logo 2");
    }
}

TEST_F(HttpReplicatorTest, ServerGoneKeepsEverythingAlsoWhenForced)
{
    ExpectFirstRun();
    const auto files = CacheFiles();
    const std::set<std::string> map = MapFile();
    Put("logo.png", "logo 2");
    server.reset();

    EXPECT_EQ(Update(), enUpdateAction_NoChanges);
    EXPECT_EQ(CacheFiles(), files);
    EXPECT_EQ(UpdateAndFinish(true), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(MapFile(), map);
    EXPECT_EQ(Cached("main.chn"), QvTest::kMainChannel);
    EXPECT_EQ(Cached("logo.png"), "logo 1");
    EXPECT_EQ(Cached("subpic.png"), "subpic 1");
    EXPECT_THAT(log.Texts(), ::testing::Contains(::testing::StartsWith("Cannot open \"" + Location("main.chn"))));
}

TEST_F(HttpReplicatorTest, MainChannelUnreachableWithoutACopyFails)
{
    struct Case {
        std::string channel;
        bool winHttp;
        bool noServerConnection; // only the WinHTTP flavour tells an unknown host apart
    };
    const Case cases[] = {
        {Location("missing.chn"), true, false},
        {"http://no-such-host.invalid/ch/main.chn", false, false},
        {"http://no-such-host.invalid/ch/main.chn", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel + (c.winHttp ? " WinHTTP" : " WinINet"));
        QvTest::HttpChannel run;
        run.copier = QvReplicationUtils::Create_CReplicateGeneral(L"QvTest", L"", true, true, c.winHttp, false);
        run.channel = c.channel;
        EXPECT_EQ(run.Update(), enUpdateAction_Error);
        EXPECT_EQ(run.noServer, c.noServerConnection);
        EXPECT_EQ(run.MapText(), "");
    }
}

// A channel whose widget data names pictures: the pictures follow the feed.
TEST_F(HttpReplicatorTest, FeedPicturesFollowTheFeed)
{
    SetGeneral("ReplicationCachingPeriod=0\n");
    std::string text = QvTest::kMainChannel;
    text.insert(text.find("BIMAGE"), "WIDGET_XML_BEGIN\nWIDGET_NAME \"news\"\nXML_FEED \"news.json\"\nFEED_IS_JSON 1\n"
                                      "XML_ROOT_ELEMENT \"$.items[*]\"\nXML_ELEMENT_REPLICATE \"image\"\n"
                                      "WIDGET_XML_END\n");
    Put("news.json", R"({"items": [{"image": "n1.png"}, {"image": "n2.png"}]})");
    Put("n1.png", "n1");
    Put("n2.png", "n2");
    Put("n3.png", "n3");
    PutChannel(text);
    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(Cached("n1.png"), "n1");
    const std::string dropped = CachedPath("n2.png");
    EXPECT_EQ(Cached("n2.png"), "n2");

    Put("news.json", R"({"items": [{"image": "n1.png"}, {"image": "n3.png"}]})");
    server->ClearJournal();
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("n3.png"), "n3");
    const auto& active = Replicator().GetChannelMapManager().GetActiveMap();
    ASSERT_TRUE(active.contains(Location("n3.png").c_str()));
    EXPECT_EQ(active.at(Location("n3.png").c_str()).parentFiles, std::vector<CStringA>{Location("news.json").c_str()});
    EXPECT_TRUE(fs::exists(dropped));
    std::set<std::string> fetched;
    for (const std::string& line : Gets()) fetched.insert(QvTest::JournalField(line, "path"));
    EXPECT_EQ(fetched, (std::set<std::string>{"/ch/news.json", "/ch/n3.png"}));

    Replicator().FinishUpdate();
    EXPECT_FALSE(fs::exists(dropped));
    EXPECT_FALSE(MapFile().contains("n2.png 2"));
    EXPECT_TRUE(MapFile().contains("n3.png 2"));
    EXPECT_EQ(Cached("n1.png"), "n1");
}

// A media file whose transfer was cut continues where it stopped while the
// server's file keeps its time, and starts over once it changed.
TEST_F(HttpReplicatorTest, InterruptedMediaFileResumesOnlyWhileUnchanged)
{
    std::string text = QvTest::kMainChannel;
    text.insert(text.find("END\n"), "FLAGS 0x80\nMCIFILE \"clip.mp4\"\nRECTANGLE 0 0 20 20\n");
    const std::string first(40000, 'a'), second(50000, 'b'), third(60000, 'c');
    Put("clip.mp4", first);
    PutChannel(text);
    SetMode("cut /ch/clip.mp4");
    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(Cached("logo.png"), "logo 1");
    // The film comes with the update after the rebuild, which the server cuts.
    EXPECT_EQ(Update(), enUpdateAction_Error);
    EXPECT_EQ(Cached("clip.mp4"), "-");

    ClearMode();
    server->ClearJournal();
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("clip.mp4"), first);
    auto gets = Gets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(QvTest::JournalField(gets[0], "range"), "bytes=20000-");

    // A cut transfer of a new version (the only change: a failed update),
    // then a third version: the whole file.
    Put("clip.mp4", second);
    SetMode("cut /ch/clip.mp4");
    EXPECT_EQ(Update(), enUpdateAction_Error);
    EXPECT_EQ(Cached("clip.mp4"), first);
    Put("clip.mp4", third);
    ClearMode();
    server->ClearJournal();
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("clip.mp4"), third);
    gets = Gets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(QvTest::JournalField(gets[0], "range"), "null");
}

// A copier that lets the test act when a transfer starts.
class HookedCopier final : public QvReplicationUtils::IFileCopier {
public:
    HookedCopier(std::unique_ptr<IFileCopier> inner, std::function<void()> onCopy)
        : m_inner(std::move(inner)), m_onCopy(std::move(onCopy))
    {
    }
    bool Copy(const wchar_t* url, const wchar_t* localPath, bool resume) override
    {
        m_onCopy();
        return m_inner->Copy(url, localPath, resume);
    }
    int Exists(const wchar_t* url) override { return m_inner->Exists(url); }
    bool GetTimeStamp(const wchar_t* url, FILETIME& time) override { return m_inner->GetTimeStamp(url, time); }
    void Close() override { m_inner->Close(); }
    bool CopyA(const char* url, const char* localPath, bool resume) override
    {
        m_onCopy();
        return m_inner->CopyA(url, localPath, resume);
    }
    void Abort() override { m_inner->Abort(); }

private:
    std::unique_ptr<IFileCopier> m_inner;
    std::function<void()> m_onCopy;
};

TEST_F(HttpReplicatorTest, AbortDuringADownloadLeavesNoDownloadingFlag)
{
    bool armed = false;
    copier = std::make_unique<HookedCopier>(std::move(copier), [&] {
        if (armed) Replicator().Abort();
    });
    ExpectFirstRun();
    Put("logo.png", "logo 2");
    Put("subpic.png", "subpic 2");
    armed = true;
    EXPECT_EQ(Update(), enUpdateAction_NoChanges);
    EXPECT_FALSE(flags.contains(enPlayerStateDownloading));
    // The transfer under way may finish; none starts after the abort.
    EXPECT_EQ(Cached("subpic.png"), "subpic 1");
    EXPECT_THAT(log.Texts(), ::testing::Contains("CReplicator::DownloadChangedFiles: stop because Abort requested"));

    // The next update starts clear.
    armed = false;
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("subpic.png"), "subpic 2");
}

// The copier outlives its replicators: the end of one leaves it working for
// the engine and for the next replicator.
TEST_F(HttpReplicatorTest, AReplicatorsEndLeavesTheSharedCopierWorking)
{
    ExpectFirstRun();
    replicator.reset();
    EXPECT_EQ(copier->Exists(QvPlatform::Utf8ToWide(Location("logo.png")).c_str()), 0);

    Put("logo.png", "logo 2");
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("logo.png"), "logo 2");
    EXPECT_EQ(copier->Exists(QvPlatform::Utf8ToWide(Location("logo.png")).c_str()), 0);
}

// Downloads that fail show as a failure; an update that brought nothing new
// is a failed update, which the player does not read again for.
TEST_F(HttpReplicatorTest, FailedDownloadsReportAFailure)
{
    struct Case {
        const char* fault;
        int result;
    } const cases[] = {
        {"cut /ch/logo.png", enUpdateAction_FilesInChannelChanged}, // subpic.png arrives
        {"cut", enUpdateAction_Error},
        {"html-page /ch/logo.png", enUpdateAction_FilesInChannelChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        QvTest::HttpChannel run;
        run.ExpectFirstRun();
        run.Put("logo.png", "logo 2");
        if (c.result != enUpdateAction_Error) run.Put("subpic.png", "subpic 2");
        run.SetMode(c.fault);
        EXPECT_EQ(run.Update(), c.result);
        EXPECT_TRUE(run.flags.contains(QvCommon::enPlayerStateError));
        EXPECT_FALSE(run.flags.contains(enPlayerStateDownloading));
        EXPECT_EQ(run.Cached("logo.png"), "logo 1");
        if (c.result != enUpdateAction_Error) {
            EXPECT_EQ(run.Cached("subpic.png"), "subpic 2");
        }

        // The server mends: the next update brings the file and clears the error.
        run.ClearMode();
        EXPECT_EQ(run.UpdateAndFinish(), enUpdateAction_FilesInChannelChanged);
        EXPECT_EQ(run.Cached("logo.png"), "logo 2");
        EXPECT_FALSE(run.flags.contains(QvCommon::enPlayerStateError));
    }
}

// While an update runs, a second update and the finish return at once.
TEST_F(HttpReplicatorTest, UpdateAndFinishWaitForTheRunningUpdate)
{
    std::vector<int> nested;
    copier = std::make_unique<HookedCopier>(std::move(copier), [&] {
        nested.push_back(Replicator().Update(1));
        Replicator().FinishUpdate();
    });
    PutChannel();
    EXPECT_EQ(Update(), enUpdateAction_ChannelStructureChanged);
    EXPECT_FALSE(nested.empty());
    EXPECT_EQ(std::count(nested.begin(), nested.end(), enUpdateAction_NoChanges), std::ssize(nested));
    EXPECT_EQ(MapText(), "");
    Replicator().FinishUpdate();
    EXPECT_TRUE(MapFile().contains("logo.png 2"));
}

// ---- the same channel over FTP ----------------------------------------------------------

class FtpReplicatorTest : public ::testing::Test, public QvTest::ReplicatorFixture {
protected:
    std::string SourceBase() const override { return "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/ch"; }

    LocalServer server{"ftp_server.py", {"--root", source.path().string()}};
};

TEST_F(FtpReplicatorTest, FirstRunNoChangeAndAMonitoredChange)
{
    ASSERT_NE(server.Port(), 0);
    ExpectFirstRun();
    server.ClearJournal();
    ExpectNoChange();
    EXPECT_TRUE(server.JournalWhere("command", "RETR").empty());

    server.ClearJournal();
    ExpectMonitoredFileChange();
    const auto retrieved = server.JournalWhere("command", "RETR");
    ASSERT_EQ(retrieved.size(), 1u);
    EXPECT_EQ(QvTest::JournalField(retrieved[0], "argument"), "logo.png");
}

} // namespace
