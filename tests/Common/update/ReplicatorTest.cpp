#include "Common/update/Replicator.h"

#include "ReplicatorFixture.h"
#include "servers/LocalServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using QvCommon::enPlayerStateDownloading;
using QvCommon::enPlayerStateError;
using QvCommon::enUpdateAction_ChannelStructureChanged;
using QvCommon::enUpdateAction_Error;
using QvCommon::enUpdateAction_FilesInChannelChanged;
using QvCommon::enUpdateAction_NoChanges;

// A channel in a folder.
class ReplicatorTest : public ::testing::Test, public QvTest::ReplicatorFixture {};

TEST_F(ReplicatorTest, FirstRunNoChangeAndAMonitoredChange)
{
    ExpectFirstRun();
    ExpectNoChange();
    ExpectMonitoredFileChange();
}

TEST_F(ReplicatorTest, NoChangeStillDrawsAMissingQrPicture)
{
    ExpectFirstRun();
    CStringA qr;
    ASSERT_TRUE(Replicator().GetLocalizedFileName("hello", qr));
    fs::remove(qr.GetString());
    EXPECT_EQ(Update(), enUpdateAction_NoChanges);
    EXPECT_TRUE(fs::exists(qr.GetString()));
}

// A changed channel file: the new structure is collected beside the active
// one, which the player keeps reading until the finish; then the files no
// record names any more go, unless the caching period keeps them.
TEST_F(ReplicatorTest, ChangedChannelReplacesTheMapAtTheFinish)
{
    struct Case {
        const char* general;
        bool droppedKept;
    };
    for (const Case& c : {Case{"ReplicationCachingPeriod=0\n", false}, Case{"", true}}) {
        SCOPED_TRACE(c.general);
        QvTest::ReplicatorFixture run;
        run.SetGeneral(c.general);
        run.ExpectFirstRun();
        const std::string oldMain = run.CachedPath("main.chn");
        const std::string oldStatic = run.CachedPath("static.png");
        std::string text = QvTest::kMainChannel;
        text.replace(text.find("static.png"), 10, "fresh.png");
        run.Put("fresh.png", "fresh 1");
        run.Put("main.chn", text);

        EXPECT_EQ(run.Update(), enUpdateAction_ChannelStructureChanged);
        EXPECT_EQ(run.CachedPath("main.chn"), oldMain);
        EXPECT_EQ(run.Cached("main.chn"), QvTest::kMainChannel);
        EXPECT_TRUE(fs::exists(oldStatic));
        EXPECT_EQ(run.Cached("fresh.png"), "-");

        run.Replicator().FinishUpdate();
        EXPECT_EQ(run.Cached("main.chn"), text);
        EXPECT_EQ(run.Cached("fresh.png"), "fresh 1");
        EXPECT_EQ(run.Cached("logo.png"), "logo 1");
        EXPECT_FALSE(fs::exists(oldMain));
        EXPECT_EQ(fs::exists(oldStatic), c.droppedKept);
        EXPECT_EQ(run.MapFile().contains("static.png 2"), c.droppedKept);
    }
}

// A forced update rebuilds without throwing away what is cached: files that
// did not change keep their copies, and with the source gone the cached
// channel still gives every file.
TEST_F(ReplicatorTest, ForcedUpdateKeepsTheCache)
{
    ExpectFirstRun();
    // The finish of a rebuild writes channel.map again.
    const auto cacheFiles = [this] {
        auto files = CacheFiles();
        files.erase("channel.map");
        return files;
    };
    const auto files = cacheFiles();
    const std::set<std::string> map = MapFile();

    EXPECT_EQ(UpdateAndFinish(true), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(cacheFiles(), files);
    EXPECT_EQ(MapFile(), map);

    fs::remove_all(SourceFolder());
    EXPECT_EQ(UpdateAndFinish(true), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(cacheFiles(), files);
    EXPECT_EQ(MapFile(), map);
    EXPECT_EQ(Cached("logo.png"), "logo 1");
    EXPECT_EQ(Cached("subpic.png"), "subpic 1");
    EXPECT_TRUE(flags.contains(enPlayerStateError));
    EXPECT_FALSE(flags.contains(enPlayerStateDownloading));
}

TEST_F(ReplicatorTest, MainChannelMissingWithoutACopyFails)
{
    channel = Location("missing.chn");
    EXPECT_EQ(Update(), enUpdateAction_Error);
    EXPECT_EQ(flags, std::set<int>{enPlayerStateError});
    EXPECT_FALSE(noServer);
    EXPECT_EQ(MapText(), "");
}

// A channel file that cannot be fetched or read fails the rebuild; the
// active map and the files it names stay as they were.
TEST_F(ReplicatorTest, ChannelThatCannotBeFetchedOrReadFailsTheRebuild)
{
    struct Case {
        const char* name;
        bool uncopyable; // else its new version is not a channel
    };
    for (const Case& c : {Case{"main.chn", false}, Case{"sub.chn", false}, Case{"sub.chn", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.uncopyable ? " uncopyable" : " unreadable"));
        QvTest::ReplicatorFixture run;
        run.ExpectFirstRun();
        const std::string map = run.MapText();
        const std::string before = run.Cached(c.name);
        if (c.uncopyable)
            run.MakeUncopyable(c.name);
        else
            run.Put(c.name, "not a channel");
        if (std::string(c.name) != "main.chn") run.Put("main.chn", QvTest::kMainChannel); // a rebuild

        EXPECT_EQ(run.Update(), enUpdateAction_Error);
        EXPECT_TRUE(run.flags.contains(enPlayerStateError));
        EXPECT_FALSE(run.flags.contains(enPlayerStateDownloading));
        run.Replicator().FinishUpdate();
        EXPECT_EQ(run.MapText(), map);
        EXPECT_EQ(run.Cached(c.name), before);
        EXPECT_EQ(run.Cached("logo.png"), "logo 1");
    }
}

// A file whose new version cannot be copied keeps its old copy, in a plain
// update and in a rebuild.
TEST_F(ReplicatorTest, FailedDownloadKeepsTheOldCopy)
{
    for (const bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "update");
        QvTest::ReplicatorFixture run;
        run.ExpectFirstRun();
        run.MakeUncopyable("logo.png");
        if (rebuild) run.Put("main.chn", QvTest::kMainChannel);

        EXPECT_EQ(run.UpdateAndFinish(),
                  rebuild ? enUpdateAction_ChannelStructureChanged : enUpdateAction_FilesInChannelChanged);
        EXPECT_EQ(run.Cached("logo.png"), "logo 1");
        EXPECT_TRUE(run.MapFile().contains("logo.png 2"));
    }
}

TEST_F(ReplicatorTest, AbortedReplicatorStopsBeforeItDownloads)
{
    ExpectFirstRun();
    Put("logo.png", "logo 2");
    Replicator().Abort();
    EXPECT_EQ(Update(), enUpdateAction_NoChanges);
    EXPECT_EQ(Update(true), enUpdateAction_Error);
    EXPECT_EQ(Cached("logo.png"), "logo 1");
    EXPECT_FALSE(flags.contains(enPlayerStateDownloading));
}

// Server names: each file under its own name, but never one the player keeps
// in the cache for itself.
TEST_F(ReplicatorTest, ServerNamesNeverReplaceThePlayersFiles)
{
    SetGeneral("WebServerScriptExpansion=0\n");
    std::string text = QvTest::kMainChannel;
    text.replace(text.find("static.png"), 10, "channel.map");
    PutChannel(text);
    Put("channel.map", "a picture");
    EXPECT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(fs::path(CachedPath("logo.png")).filename(), "logo.png");
    EXPECT_EQ(fs::path(CachedPath("main.chn")).filename(), "main.chn");
    EXPECT_NE(fs::path(CachedPath("channel.map")).filename(), "channel.map");
    EXPECT_EQ(Cached("channel.map"), "a picture");
    EXPECT_TRUE(MapFile().contains("channel.map 2"));

    // A new version arrives beside the cached one and is moved onto its name.
    Put("logo.png", "logo 2");
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(fs::path(CachedPath("logo.png")).filename(), "logo.png");
    EXPECT_EQ(Cached("logo.png"), "logo 2");
    EXPECT_FALSE(CacheFiles().contains("logo[1].png"));
    EXPECT_THAT(log.Texts(), ::testing::Contains(::testing::HasSubstr("logo[1].png\" -> ")));
}

TEST_F(ReplicatorTest, CreateLocalFileNameFollowsTheNamingSetting)
{
    const std::string folder = cache.path().string();
    CStringA name;
    EXPECT_TRUE(Replicator().CreateLocalFileName(name, "http://srv/ch/logo.png", nullptr));
    EXPECT_THAT(name.GetString(), ::testing::MatchesRegex(folder + "/[0-9a-f-]{36}\\.png"));

    SetGeneral("WebServerScriptExpansion=0\n");
    EXPECT_TRUE(Replicator().CreateLocalFileName(name, "http://srv/ch/logo.png", nullptr));
    EXPECT_EQ(name.GetString(), folder + "/logo.png");
}

// ---- settings.xml and templates.zip ---------------------------------------------------

class ServerFilesTest : public ReplicatorTest {
protected:
    std::wstring Remote(const std::string& name) { return (SourceFolder() / name).wstring(); }
    fs::path data = source.path() / "data";
};

TEST_F(ServerFilesTest, SettingsFileIsReplacedOnlyByOneThatParses)
{
    fs::create_directories(data);
    const fs::path local = data / "settings.xml";
    struct Case {
        const char* remote; // null: not on the server
        bool replaced;
    };
    const Case cases[] = {
        {"<settings><General/></settings>", true},
        {"<settings><General>", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote ? c.remote : "missing");
        QvTest::WriteFile(local, "<settings/>");
        fs::last_write_time(local, fs::file_time_type::clock::now() - std::chrono::hours(5));
        fs::remove(SourceFolder() / "settings.xml");
        if (c.remote) Put("settings.xml", c.remote);
        EXPECT_EQ(Replicator().UpdateServerSettingsFile(Remote("settings.xml").c_str(), local.wstring().c_str()),
                  c.replaced);
        EXPECT_EQ(QvTest::ReadFile(local), c.replaced ? c.remote : "<settings/>");
        EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
    }
    // Unchanged on the server: nothing to do. No address: the file goes.
    Put("settings.xml", "<settings/>");
    ASSERT_TRUE(Replicator().UpdateServerSettingsFile(Remote("settings.xml").c_str(), local.wstring().c_str()));
    EXPECT_FALSE(Replicator().UpdateServerSettingsFile(Remote("settings.xml").c_str(), local.wstring().c_str()));
    EXPECT_TRUE(Replicator().UpdateServerSettingsFile(L"", local.wstring().c_str()));
    EXPECT_FALSE(fs::exists(local));
}

TEST_F(ServerFilesTest, SettingsFileChangeIsReportedOncePerVersion)
{
    const fs::path local = source.path() / "settings.xml";
    EXPECT_FALSE(Replicator().IsServerSettingsFileUpdated(local.wstring().c_str()));
    QvTest::WriteFile(local, "<settings/>");
    EXPECT_TRUE(Replicator().IsServerSettingsFileUpdated(local.wstring().c_str()));
    EXPECT_FALSE(Replicator().IsServerSettingsFileUpdated(local.wstring().c_str()));
    fs::last_write_time(local, fs::last_write_time(local) + std::chrono::hours(1));
    EXPECT_TRUE(Replicator().IsServerSettingsFileUpdated(local.wstring().c_str()));
}

TEST_F(ServerFilesTest, TemplatesArchiveIsReplacedAndUnpackedOnlyWhenItOpens)
{
    fs::create_directories(data);
    const std::string zip = (SourceFolder() / "templates.zip").string();
    ASSERT_TRUE(QvTest::RunProgram({"/usr/bin/python3", "-c",
                                    "import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.writestr('alert/a.chn', 'one')\n",
                                    zip}));
    fs::last_write_time(zip, fs::file_time_type::clock::now() - std::chrono::hours(2));
    const fs::path unpacked = data / "templates" / "templates" / "alert" / "a.chn";

    Replicator().UpdateTemplates(Remote("templates.zip").c_str(), data.wstring().c_str());
    EXPECT_EQ(QvTest::ReadFile(unpacked), "one");

    const std::string working = QvTest::ReadFile(data / "templates.zip");
    Put("templates.zip", "not an archive");
    Replicator().UpdateTemplates(Remote("templates.zip").c_str(), data.wstring().c_str());
    EXPECT_EQ(QvTest::ReadFile(data / "templates.zip"), working);
    EXPECT_EQ(QvTest::ReadFile(unpacked), "one");
    EXPECT_FALSE(fs::exists(data / "templates.zip.download"));
}

} // namespace
