/*
 * Tests how the replicator names and cleans its cache. CreateCacheFileName chooses where a
 * downloaded location is stored, and the record of claimed names in the folder's .replicated-files
 * decides which files the replicator may reuse or delete. The fixture gives a mock engine whose
 * cache directory is a temporary folder, a capturing log, and a ChannelMapManager whose active map
 * UseName fills to mark names as taken. Unique names are a UUID plus an extension; remote names
 * follow the server's file name and count up with a bracketed number while taken. Cleaning deletes
 * only claimed files that no map names, and it refuses home, data and config folders.
 */
#include "Common/update/CacheFileNames.h"

#include "Utils/CapturingLog.h"
#include "support/MockPlayerEngine.h"
#include "Platform/System/Folders.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using QvCommon::CFileInfo;
using QvCommon::ChannelMapManager;
using QvCommon::CreateCacheFileName;
using ::testing::MatchesRegex;
using ::testing::Return;

namespace {

// Lowercase version-4 UUID: the third group starts with 4, and the fourth starts with 8, 9, a or
// b.
constexpr const char* kUuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";

class CacheFileNames : public ::testing::Test {
protected:
    // NiceMock lets other engine calls pass silently, and every GetCacheDirectory call returns
    // this fixture's temporary folder, so the manager and the naming share one folder.
    CacheFileNames() { ON_CALL(m_engine, GetCacheDirectory()).WillByDefault(Return(CStringA(Folder().c_str()))); }

    std::string Folder() const { return m_cache.path().string(); }
    // Names a location in the fixture folder; current is the file's present cached path, or null
    // when it has none.
    std::string Name(bool unique, const char* location, const char* current = nullptr)
    {
        return CreateCacheFileName(m_maps, Folder(), unique, location, current).GetString();
    }
    // Marks file as taken: it adds a record under key in the active map whose cachedLocation is
    // that file in the folder, and remote naming must then avoid that name.
    void UseName(const std::string& key, const std::string& file)
    {
        CFileInfo info;
        info.cachedLocation = (Folder() + "/" + file).c_str();
        m_maps.GetActiveMap()[key.c_str()] = info;
    }

    QvTest::TempDir m_cache;
    ::testing::NiceMock<QvTest::MockPlayerEngine> m_engine;
    QvTest::CapturingLog m_log;
    // Members are built in declaration order, so the manager is built after the engine and log it
    // may use and is destroyed before them.
    ChannelMapManager m_maps{m_engine};
};

TEST_F(CacheFileNames, UniqueNames)
{
    const std::string folder = Folder() + "/";
    const struct {
        const char* location;
        const char* current;
        std::string pattern; // regular expression of the name after the folder
    } cases[] = {
        {"http://srv/ch/logo.png", nullptr, std::string(kUuid) + "\\.png"},
        {"/data/ch/clip.MP4", nullptr, std::string(kUuid) + "\\.MP4"},
        {"http://srv/ch/feed?id=3", nullptr, kUuid},
        // A query is no part of the extension: the path's stays.
        {"http://srv/ch/photo.jpg?v=2", nullptr, std::string(kUuid) + "\\.jpg"},
        {"http://srv/ch/media/intro.mp4?autoplay=1&x=a.b", nullptr, std::string(kUuid) + "\\.mp4"},
        {"http://srv/ch/anim.SWF?x=1", nullptr, std::string(kUuid) + "\\.swf"},
        {"http://srv/ch/folder/", nullptr, kUuid},
        // A current name with another stem stays, with the extension rules.
        {"http://srv/ch/logo.png", "/c/1234.png", "/c/1234\\.png"},
        {"http://srv/ch/anim.swf?x=1", "/c/1234.swf", "/c/1234\\.swf\\.swf"},
        // The same stem: the file is named afresh.
        {"http://srv/ch/logo.png", "/c/logo.png", std::string(kUuid) + "\\.png"},
    };
    for (const auto& c : cases) {
        const std::string name = Name(true, c.location, c.current);
        // A case with a current name expects a path under /c/, which is matched whole; every other
        // name must lie in the folder, and only the part after the folder is matched. For
        // anim.swf?x=1 with current /c/1234.swf, the expected name is /c/1234.swf.swf.
        const bool kept = name.starts_with("/c/");
        EXPECT_TRUE(kept || name.starts_with(folder)) << name;
        EXPECT_THAT(kept ? name : name.substr(folder.size()), MatchesRegex(c.pattern)) << c.location;
    }
    // Two calls for one location must differ, so a unique name does not come from the location
    // alone.
    EXPECT_NE(Name(true, "http://srv/a.png"), Name(true, "http://srv/a.png"));
    // No file is left behind by the naming.
    EXPECT_TRUE(std::filesystem::is_empty(m_cache.path()));
}

TEST_F(CacheFileNames, UniqueNameInALongFolderKeepsItsWholePath)
{
    // The folder name is 300 characters long. The expected name still carries the whole folder,
    // but as a bare UUID, with a logged failure to add .png.
    const std::string folder = Folder() + "/" + std::string(300, 'd');
    const std::string name = CreateCacheFileName(m_maps, folder, true, "http://srv/a.png", nullptr).GetString();
    ASSERT_TRUE(name.starts_with(folder + "/")) << name;
    EXPECT_THAT(name.substr(folder.size() + 1), MatchesRegex(kUuid));
    EXPECT_THAT(m_log.Texts(), ::testing::Contains("CReplicator::CreateLocalFileName: Failed to add extension .png"));
}

TEST_F(CacheFileNames, RemoteNamesCountUpWhileUsed)
{
    // A free name keeps the server's file name and drops any query, as intro.mp4 shows.
    EXPECT_EQ(Name(false, "http://srv/ch/logo.png"), Folder() + "/logo.png");
    UseName("http://srv/a/logo.png", "logo.png");
    EXPECT_EQ(Name(false, "http://srv/b/logo.png"), Folder() + "/logo[1].png");
    UseName("http://srv/b/logo.png", "logo[1].png");
    // With logo.png and logo[1].png taken, LOGO.png gets [2], so taken names are compared without
    // regard to case.
    EXPECT_EQ(Name(false, "http://srv/c/LOGO.png"), Folder() + "/LOGO[2].png");
    // A name that already ends in [1] expects logo[2].png, not logo[1][1].png.
    EXPECT_EQ(Name(false, "http://srv/c/logo[1].png"), Folder() + "/logo[2].png");
    EXPECT_EQ(Name(false, "http://srv/d/intro.mp4?autoplay=1"), Folder() + "/intro.mp4");
    EXPECT_THAT(m_log.Texts(), ::testing::Contains("Generated name = \"logo[1].png\""));
}

TEST_F(CacheFileNames, RemoteNamesAllUsedFallBackToAUniqueName)
{
    UseName("k0", "a.png");
    // With a.png and a[1].png through a[99].png all taken, the expected name is a UUID that keeps
    // .png.
    for (int n = 1; n <= 99; ++n) UseName("k" + std::to_string(n), "a[" + std::to_string(n) + "].png");
    EXPECT_THAT(Name(false, "http://srv/a.png"), MatchesRegex(Folder() + "/" + kUuid + "\\.png"));
}

// A server's name never lands on a file the replicator did not make; one of
// its own that no record uses is taken again.
TEST_F(CacheFileNames, RemoteNamesPassOverFilesThatAreNotTheReplicators)
{
    const struct {
        const char* present; // what lies in the folder
        bool own;
        const char* name;    // the name given to http://srv/ch/logo.png
    } cases[] = {
        {"logo.png", false, "logo[1].png"},
        {"logo.png.tmp", false, "logo[1].png"},
        {"logo.png", true, "logo.png"},
        {"other.png", false, "logo.png"},
    };
    for (const auto& c : cases) {
        // Each failure message names the case that produced it.
        SCOPED_TRACE(std::string(c.present) + (c.own ? " own" : " foreign"));
        QvTest::TempDir folder;
        const std::string path = folder.path().string() + "/" + c.present;
        // Claiming before writing makes the file the replicator's own. An unclaimed file, or an
        // unclaimed .tmp file beside logo.png, pushes the name on to logo[1].png.
        if (c.own) {
            ASSERT_TRUE(QvCommon::ClaimCacheFile(folder.path().string(), path));
        }
        QvTest::WriteFile(path, "user's");
        EXPECT_EQ(CreateCacheFileName(m_maps, folder.path().string(), false, "http://srv/ch/logo.png", nullptr),
                  (folder.path().string() + "/" + c.name).c_str());
        // Whatever name is chosen, the file already there keeps its content: naming writes
        // nothing.
        EXPECT_EQ(QvTest::ReadFile(path), "user's");
    }
}

TEST_F(CacheFileNames, ServerNamesThatAreNotSafeGetUniqueNames)
{
    // Reserved names in any case (channel.map, player.ini, replicator.LOG, LaunchRequest.xml), the
    // Qv-prefixed .tmp name, '..', a location with no file name and a name containing '..' must
    // all get a UUID name. The trailing .* allows any extension.
    const char* unsafe[] = {
        "http://srv/ch/channel.map", "http://srv/ch/CHANNEL.MAP", "http://srv/ch/LaunchRequest.xml",
        "http://srv/ch/player.ini",  "http://srv/ch/replicator.LOG", "http://srv/ch/Qv12.tmp",
        "http://srv/ch/..",          "http://srv/feed",  // no file name: the whole location is no name
        "/data/ch/a..b.png",
    };
    for (const char* location : unsafe) {
        const std::string name = Name(false, location);
        ASSERT_TRUE(name.starts_with(Folder() + "/")) << location;
        EXPECT_THAT(name.substr(Folder().size() + 1), MatchesRegex(std::string(kUuid) + ".*")) << location;
    }
    for (const char* name : {"a.png", "logo[1].png", "clip.mp4"}) EXPECT_TRUE(QvCommon::IsSafeCacheFileName(name));
    // The empty name, either path separator, '..', reserved names (without regard to case or
    // extension), the record file itself and a newline are all refused.
    for (const char* name : {"", "a/b.png", "a\\b.png", "..", "x.ini", "launchrequest", ".replicated-files", "a\nb.png"})
        EXPECT_FALSE(QvCommon::IsSafeCacheFileName(name)) << name;
}

// ---- cleaning the cache folder --------------------------------------------------------

constexpr const char* kUuid1 = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kUuid2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kUuid3 = "16fd2706-8baf-433b-82eb-8c7fada847da";

// Names of each entry directly in folder, including directories and the record file; the scan is
// not recursive.
std::set<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The replicator's record of its files decides what it may write and delete.
TEST_F(CacheFileNames, AClaimTakesOnlyAFreeNameOfTheFolder)
{
    // The folder holds a user file, a partial download and a dangling symlink, and none of them
    // may be claimed.
    const std::string folder = Folder();
    QvTest::WriteFile(m_cache.path() / "user.png", "x");
    QvTest::WriteFile(m_cache.path() / "half.png.tmp", "x");
    std::filesystem::create_symlink("/nowhere", m_cache.path() / "link.png");
    const struct {
        std::string path;
        bool claimed;
    } cases[] = {
        {folder + "/new.png", true},
        {folder + "/new.png", true}, // its own already
        {folder + "/user.png", false},
        {folder + "/half.png", false},
        {folder + "/link.png", false},
        {folder + "/sub/deeper.png", false},
        {"/elsewhere/new.png", false},
        {folder + "/a\nb.png", false},
    };
    // A claim succeeds only for a name directly in the folder that is free or already claimed. A
    // subfolder path, a path elsewhere, a name whose .tmp lies there, a symlink and a newline are
    // refused.
    for (const auto& c : cases) EXPECT_EQ(QvCommon::ClaimCacheFile(folder, c.path), c.claimed) << c.path;
    EXPECT_EQ(QvCommon::ReplicatedFileNames(folder), std::set<std::string>{"new.png"});
    // The record holds one name per line, each ending in a newline, and the repeated claim is
    // stored once.
    EXPECT_EQ(QvTest::ReadFile(m_cache.path() / ".replicated-files"), "new.png\n");

    // Once its own, a file that lies there stays its own; forgotten, it is not.
    QvTest::WriteFile(m_cache.path() / "new.png", "x");
    // IsFreeForReplicator takes the record set read just before; a file that exists passes only
    // while its name is in that record.
    EXPECT_TRUE(QvCommon::IsFreeForReplicator(QvCommon::ReplicatedFileNames(folder), folder, folder + "/new.png"));
    QvCommon::ForgetCacheFiles(folder, {folder + "/new.png"});
    EXPECT_FALSE(QvCommon::IsFreeForReplicator(QvCommon::ReplicatedFileNames(folder), folder, folder + "/new.png"));
    // Once forgotten, the file that now lies there counts as foreign, so it cannot be claimed
    // again.
    EXPECT_FALSE(QvCommon::ClaimCacheFile(folder, folder + "/new.png"));
}

TEST_F(CacheFileNames, CleaningDeletesOnlyUnnamedFilesOfItsOwnMaking)
{
    namespace fs = std::filesystem;
    const std::vector<std::string> own = {std::string(kUuid1) + ".png", std::string(kUuid2) + ".png",
                                          std::string(kUuid3) + ".svg", "old.png", "kept.png", "gone.png"};
    // Six claims made before any file exists; gone.png is claimed but never written.
    for (const std::string& file : own) ASSERT_TRUE(QvCommon::ClaimCacheFile(Folder(), Folder() + "/" + file));
    // Every own file but one lies there, and two partial downloads.
    for (const std::string& file : own)
        if (file != "gone.png") QvTest::WriteFile(m_cache.path() / file, "x");
    for (const std::string& file : {std::string(kUuid1) + ".png.tmp", std::string(kUuid2) + ".png.tmp"})
        QvTest::WriteFile(m_cache.path() / file, "x");
    // What the replicator did not make stays, whatever its name and whether a map names it or not.
    const std::vector<std::string> foreign = {"notes.txt", "Qv1A.tmp", "other.tmp", std::string(kUuid1) + ".jpg",
                                              "named.png", "channel.map", "player.ini", "replicator.LOG",
                                              "LaunchRequest"};
    for (const std::string& file : foreign) QvTest::WriteFile(m_cache.path() / file, "x");
    fs::create_directory(m_cache.path() / "sub");
    // kUuid1.png and kept.png are named by the active map, and named.png is named by the map but
    // was never claimed.
    UseName("http://srv/a.png", std::string(kUuid1) + ".png");
    UseName("http://srv/kept.png", "kept.png");
    UseName("http://srv/named.png", "named.png");
    // The QR text's local-file record points at kUuid3.svg, so a local-file map also keeps a file.
    m_maps.AddLocalFile("qr text");
    m_maps.GetFileMap().at("qr text")->cachedLocation = (Folder() + "/" + kUuid3 + ".svg").c_str();

    QvCommon::CleanLocalCache(m_maps, Folder());

    // Every foreign file, the subdirectory and the record stay. Of the claimed files, those a map
    // names stay, together with kUuid1's partial. kUuid2.png and its partial are deleted, old.png
    // is deleted, and gone.png leaves the record.
    std::set<std::string> left(foreign.begin(), foreign.end());
    left.insert({std::string(kUuid1) + ".png", std::string(kUuid1) + ".png.tmp", std::string(kUuid3) + ".svg",
                 "kept.png", "sub", ".replicated-files"});
    EXPECT_EQ(FilesIn(m_cache.path()), left);
    // The record shrinks to the claimed files that survive.
    EXPECT_EQ(QvCommon::ReplicatedFileNames(Folder()),
              (std::set<std::string>{std::string(kUuid1) + ".png", std::string(kUuid3) + ".svg", "kept.png"}));
    EXPECT_THAT(m_log.Texts(), ::testing::Contains("Deleting \"" + Folder() + "/old.png\""));
}

// Only the partial downloads of the replicator's own files go; a file of its
// own whose name ends in ".tmp" (a channel may name one) is no partial.
TEST_F(CacheFileNames, PartialDownloadsOfItsOwnGoAndOtherTemporaryFilesStay)
{
    // A claimed name that ends in .tmp is a file in its own right, not a partial download.
    const std::string referenced = std::string(kUuid2) + ".tmp";
    for (const std::string& file : {std::string(kUuid1) + ".mp4", std::string("clip.mp4"), referenced})
        ASSERT_TRUE(QvCommon::ClaimCacheFile(Folder(), Folder() + "/" + file));
    const std::vector<std::string> files = {std::string(kUuid1) + ".mp4.tmp", "clip.mp4.tmp", "clip.mp4", referenced,
                                            "Qv1A.tmp", "notes.tmp", "user.png", "user.png.tmp"};
    for (const std::string& file : files) QvTest::WriteFile(m_cache.path() / file, "x");
    // Only .tmp files whose stem is claimed are deleted: kUuid1.mp4.tmp and clip.mp4.tmp.
    // user.png.tmp, Qv1A.tmp and notes.tmp stay, because their stems are unclaimed.
    QvCommon::DeleteTempFiles(Folder());
    EXPECT_EQ(FilesIn(m_cache.path()), (std::set<std::string>{"clip.mp4", referenced, "Qv1A.tmp", "notes.tmp",
                                                              "user.png", "user.png.tmp", ".replicated-files"}));
}

TEST_F(CacheFileNames, CleaningRefusesFoldersThatAreNotACache)
{
    namespace fs = std::filesystem;
    // Below the test's own home; the program folder is refused the same way,
    // but a test that fails there would delete the test program.
    for (const std::string& folder :
         {QvPlatform::HomeFolder(), QvPlatform::DataHomeFolder(), QvPlatform::ConfigHomeFolder()}) {
        // create_directories also covers a home folder that does not exist yet in the test
        // environment.
        fs::create_directories(folder);
        const fs::path own = fs::path(folder) / (std::string(kUuid2) + ".png");
        ASSERT_TRUE(QvCommon::ClaimCacheFile(folder, own.string()));
        QvTest::WriteFile(own, "x");
        QvTest::WriteFile(own.string() + ".tmp", "x");
        QvCommon::CleanLocalCache(m_maps, folder);
        QvCommon::DeleteTempFiles(folder);
        EXPECT_TRUE(fs::exists(own)) << folder;
        EXPECT_TRUE(fs::exists(own.string() + ".tmp")) << folder;
        // The removals leave each folder as it was, the record file included, so later tests and
        // folders start clean.
        fs::remove(own);
        fs::remove(own.string() + ".tmp");
        fs::remove(fs::path(folder) / ".replicated-files");
    }
}

} // namespace
