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
// update and in a rebuild, and the failure shows. An update whose every
// download failed brought nothing to read again: it is a failed update.
TEST_F(ReplicatorTest, FailedDownloadKeepsTheOldCopy)
{
    struct Case {
        bool rebuild;
        bool otherChange; // a second changed file that arrives
        int result;
    } const cases[] = {
        {false, false, enUpdateAction_Error},
        {false, true, enUpdateAction_FilesInChannelChanged},
        {true, false, enUpdateAction_ChannelStructureChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rebuild ? "rebuild" : "update") + (c.otherChange ? " and a good file" : ""));
        QvTest::ReplicatorFixture run;
        run.ExpectFirstRun();
        run.MakeUncopyable("logo.png");
        if (c.otherChange) run.Put("subpic.png", "subpic 2");
        if (c.rebuild) run.Put("main.chn", QvTest::kMainChannel);

        EXPECT_EQ(run.UpdateAndFinish(), c.result);
        EXPECT_TRUE(run.flags.contains(enPlayerStateError));
        EXPECT_FALSE(run.flags.contains(enPlayerStateDownloading));
        EXPECT_EQ(run.Cached("logo.png"), "logo 1");
        EXPECT_EQ(run.Cached("subpic.png"), c.otherChange ? "subpic 2" : "subpic 1");
        EXPECT_TRUE(run.MapFile().contains("logo.png 2"));
    }
}

// An abort ends the update it meets, not the ones after it.
TEST_F(ReplicatorTest, AnAbortDoesNotOutliveItsMoment)
{
    ExpectFirstRun();
    Put("logo.png", "logo 2");
    Replicator().Abort();
    EXPECT_EQ(Update(), enUpdateAction_FilesInChannelChanged);
    EXPECT_EQ(Cached("logo.png"), "logo 2");
    Replicator().Abort();
    EXPECT_EQ(UpdateAndFinish(true), enUpdateAction_ChannelStructureChanged);
    EXPECT_FALSE(flags.contains(enPlayerStateDownloading));
}

// A map that cannot be saved at the finish leaves every file the map on disk
// names: a restart without the source still has its channel. The next
// finish that saves the map cleans up.
TEST_F(ReplicatorTest, AFailedMapWriteKeepsTheFilesOfTheSavedMap)
{
    SetGeneral("ReplicationCachingPeriod=0\n");
    ExpectFirstRun();
    const std::string savedMap = MapText();
    const std::string oldStatic = CachedPath("static.png");
    std::string text = QvTest::kMainChannel;
    text.replace(text.find("static.png"), 10, "fresh.png");
    Put("fresh.png", "fresh 1");
    Put("main.chn", text);
    ASSERT_EQ(Update(), enUpdateAction_ChannelStructureChanged);

    const fs::path map = cache.path() / "channel.map";
    fs::permissions(map, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Replicator().FinishUpdate();
    EXPECT_EQ(MapText(), savedMap);
    EXPECT_THAT(log.Texts(), ::testing::Contains(" Failed to write mapfile"));
    ::testing::NiceMock<QvTest::MockPlayerEngine> reader;
    ON_CALL(reader, GetCacheDirectory()).WillByDefault(::testing::Return(CStringA(cache.path().string().c_str())));
    QvCommon::ChannelMapManager onDisk(reader);
    ASSERT_FALSE(onDisk.GetActiveMap().empty());
    for (const auto& [key, info] : onDisk.GetActiveMap()) EXPECT_TRUE(fs::exists(info.cachedLocation.GetString())) << key;

    fs::permissions(map, fs::perms::owner_write, fs::perm_options::add);
    Replicator().FinishUpdate();
    EXPECT_TRUE(MapFile().contains("fresh.png 2"));
    EXPECT_FALSE(MapFile().contains("static.png 2"));
    EXPECT_FALSE(fs::exists(oldStatic));
    EXPECT_EQ(Cached("main.chn"), text);
}

// The replicator writes and deletes only files it made. A user's file in the
// cache folder keeps its content when a server names a file like it and when
// channel.map names it; it is never deleted.
TEST_F(ReplicatorTest, FilesInTheCacheThatAreNotTheReplicatorsStay)
{
    struct Case {
        const char* general;
        bool mapNamesIt; // else only the server's name is the same
    } const cases[] = {{"WebServerScriptExpansion=0\n", false}, {"", true}, {"WebServerScriptExpansion=0\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.general) + (c.mapNamesIt ? "named by the map" : "named like a server file"));
        QvTest::ReplicatorFixture run;
        run.SetGeneral(std::string(c.general) + "ReplicationCachingPeriod=0\n");
        const fs::path users = run.cache.path() / "logo.png";
        const fs::path notes = run.cache.path() / "notes.txt";
        QvTest::WriteFile(users, "the user's");
        QvTest::WriteFile(notes, "the user's notes");
        if (c.mapNamesIt) {
            run.ExpectFirstRun();
            // An edited map names the user's files.
            ::testing::NiceMock<QvTest::MockPlayerEngine> editor;
            ON_CALL(editor, GetCacheDirectory())
                .WillByDefault(::testing::Return(CStringA(run.cache.path().string().c_str())));
            QvCommon::ChannelMapManager maps(editor);
            maps.GetActiveMap().at(run.Location("logo.png").c_str()).cachedLocation = users.string().c_str();
            maps.GetActiveMap().at(run.Location("static.png").c_str()).cachedLocation = notes.string().c_str();
            ASSERT_TRUE(maps.SaveMap());
            run.replicator.reset();
            // logo.png changes; static.png leaves the channel.
            run.Put("logo.png", "logo 2");
            std::string text = QvTest::kMainChannel;
            text.replace(text.find("static.png"), 10, "fresh.png");
            run.Put("fresh.png", "fresh 1");
            EXPECT_EQ(run.UpdateAndFinish(), enUpdateAction_FilesInChannelChanged);
            EXPECT_EQ(run.Cached("logo.png"), "logo 2");
            run.Put("main.chn", text);
            EXPECT_EQ(run.UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
            EXPECT_FALSE(run.MapFile().contains("static.png 2"));
        } else {
            run.PutChannel();
            EXPECT_EQ(run.UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
            EXPECT_EQ(fs::path(run.CachedPath("logo.png")).filename(), "logo[1].png");
            run.Put("logo.png", "logo 2");
            EXPECT_EQ(run.UpdateAndFinish(), enUpdateAction_FilesInChannelChanged);
        }
        EXPECT_EQ(run.Cached("logo.png"), "logo 2");
        EXPECT_EQ(QvTest::ReadFile(users), "the user's");
        EXPECT_EQ(QvTest::ReadFile(notes), "the user's notes");
    }
}

// A channel may name a file "*.tmp": its cached copy is no partial download
// and survives every start, also with the source away.
TEST_F(ReplicatorTest, AReferencedTmpFileSurvivesARestart)
{
    std::string text = QvTest::kMainChannel;
    text.replace(text.find("static.png"), 10, "data.tmp");
    Put("data.tmp", "data 1");
    PutChannel(text);
    ASSERT_EQ(UpdateAndFinish(), enUpdateAction_ChannelStructureChanged);
    EXPECT_EQ(Cached("data.tmp"), "data 1");
    const std::string user = (cache.path() / "Qv1234.tmp").string();
    QvTest::WriteFile(user, "the user's");

    fs::remove_all(SourceFolder());
    replicator.reset();
    EXPECT_EQ(Cached("data.tmp"), "data 1");
    EXPECT_EQ(UpdateAndFinish(true), enUpdateAction_ChannelStructureChanged);
    replicator.reset();
    EXPECT_EQ(Cached("data.tmp"), "data 1");
    EXPECT_EQ(Cached("logo.png"), "logo 1");
    EXPECT_EQ(QvTest::ReadFile(user), "the user's");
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

// The caps of [Archives] hold for the archive the server sends.
TEST_F(ServerFilesTest, TemplatesArchiveFollowsTheArchivesCaps)
{
    struct Case {
        const char* archives; // [Archives] of the ini file
        bool unpacked;
    } const cases[] = {
        {"", true},
        {"MaxEntries=2\n", false},
        {"MaxEntryMB=1\n", false},
        {"MaxTotalMB=2\n", false},
        {"MaxEntries=3\nMaxEntryMB=2\nMaxTotalMB=3\n", true},
    };
    const std::string zip = (SourceFolder() / "templates.zip").string();
    // Three entries, one of 1.5 MB, 2.5 MB in all.
    ASSERT_TRUE(QvTest::RunProgram({"/usr/bin/python3", "-c",
                                    "import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                    "    z.writestr('alert/a.chn', 'one')\n"
                                    "    z.writestr('alert/big.bin', b'b' * (3 << 19))\n"
                                    "    z.writestr('alert/mid.bin', b'm' * (1 << 20))\n",
                                    zip}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archives);
        fs::remove_all(data);
        fs::create_directories(data);
        QvTest::WriteFile(source.path() / "Quorvan.ini", std::string("[Archives]\n") + c.archives);
        Replicator().UpdateTemplates(Remote("templates.zip").c_str(), data.wstring().c_str());
        EXPECT_EQ(fs::exists(data / "templates" / "templates" / "alert" / "a.chn"), c.unpacked);
    }
}

} // namespace
