#include "Common/update/TemplateManager.h"

#include "../../Utils/CapturingLog.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using QvCommon::TemplateManager;
using QvPlatform::Zip::ZipLimits;
using QvTest::ZipMember;

std::wstring W(const fs::path& path)
{
    return path.wstring();
}

// Every file below root, relative to it, links included.
std::set<std::string> FilesBelow(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (!item.is_directory() || item.is_symlink()) files.insert(fs::relative(item.path(), root).string());
    return files;
}

TEST(TemplateManager, TheExtractFolderIsNamedAfterTheArchiveBelowTheSubFolder)
{
    struct Case {
        const wchar_t* subFolder;
        const wchar_t* archive;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"templates", L"/data/templates.zip", L"/data/templates/templates"},
        {L"fonts", L"/data/store/fonts.zip", L"/data/store/fonts/fonts"},
        {L"templates", L"/data/alerts.v2.zip", L"/data/templates/alerts.v2"},
        {L"templates", L"/data/noextension", L"/data/templates/noextension"},
        {L"templates", L"C:\\ProgramData\\templates.zip", L"C:\\ProgramData\\templates\\templates"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TemplateManager(c.subFolder).GetExtractFolder(c.archive), c.folder) << c.archive;
}

class TemplateArchives : public ::testing::Test {
protected:
    fs::path Archive(const std::string& name, const std::vector<ZipMember>& members)
    {
        const fs::path path = m_dir / name;
        EXPECT_TRUE(QvTest::MakeZip(path, members));
        return path;
    }
    fs::path Folder(const std::string& archiveStem = "templates") const { return m_dir / "templates" / archiveStem; }

    QvTest::TempDir m_dir;
    QvTest::CapturingLog m_log;
};

TEST_F(TemplateArchives, EveryMethodExtractsByteIdenticalWithItsFolders)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += std::to_string(i * 7919 % 10007) + ",";
    const fs::path archive = Archive("templates.zip", {{.name = "stored.bin", .content = big, .method = 0},
                                                       {.name = "sub/deflate.txt", .content = big, .method = 8},
                                                       {.name = "sub/deeper/bzip2.txt", .content = big, .method = 12},
                                                       {.name = "sub\\lzma.txt", .content = big, .method = 14},
                                                       {.name = "empty/", .kind = ZipMember::Kind::Directory},
                                                       {.name = "windows\\", .content = ""},
                                                       {.name = "zero.txt", .content = "", .method = 8}});
    EXPECT_TRUE(TemplateManager(L"templates").ExtractTemplates(W(archive), false));
    const fs::path folder = Folder();
    EXPECT_EQ(FilesBelow(folder),
              (std::set<std::string>{"stored.bin", "sub/deflate.txt", "sub/deeper/bzip2.txt", "sub/lzma.txt", "zero.txt"}));
    for (const char* name : {"stored.bin", "sub/deflate.txt", "sub/deeper/bzip2.txt", "sub/lzma.txt"})
        EXPECT_TRUE(QvTest::ReadFile(folder / name) == big) << name;
    EXPECT_EQ(QvTest::ReadFile(folder / "zero.txt"), "");
    EXPECT_EQ(fs::status(folder / "stored.bin").permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_THAT(m_log.Texts(), ::testing::Contains("TemplateManager::ExtractTemplate:Extracting file sub/deflate.txt to " +
                                                   (folder / "sub/deflate.txt").string()));
}

TEST_F(TemplateArchives, NamesAreUtf8OrTheLegacyCodePage)
{
    // zipfile marks a non-ASCII name as UTF-8; the second name is patched to
    // Windows-1252 bytes without that mark, as older Windows tools wrote them.
    const fs::path archive = Archive("templates.zip", {{.name = "gr\u00f6\u00dfe.txt", .content = "utf8"},
                                                       {.name = "cafe.txt", .content = "ansi", .rawName = "caf\xe9.txt"}});
    EXPECT_TRUE(TemplateManager(L"templates").ExtractTemplates(W(archive), false));
    EXPECT_EQ(FilesBelow(Folder()), (std::set<std::string>{"gr\u00f6\u00dfe.txt", "caf\u00e9.txt"}));
}

TEST_F(TemplateArchives, ArchivesAtTheTopLevelAreUnpackedIntoTheSameFolderOneLevelDeep)
{
    const fs::path inner = Archive("inner.zip", {{.name = "from-inner.txt", .content = "inner"},
                                                 {.name = "innermost.zip", .content = "not read"}});
    const fs::path deep = Archive("deep.zip", {{.name = "from-deep.txt", .content = "deep"}});
    const fs::path archive = Archive("templates.zip", {{.name = "inner.zip", .content = QvTest::ReadFile(inner)},
                                                       {.name = "sub/deep.zip", .content = QvTest::ReadFile(deep)},
                                                       {.name = "outer.txt", .content = "outer"}});
    EXPECT_TRUE(TemplateManager(L"templates").ExtractTemplates(W(archive), false));
    EXPECT_EQ(FilesBelow(Folder()), (std::set<std::string>{"inner.zip", "innermost.zip", "sub/deep.zip",
                                                           "outer.txt", "from-inner.txt"}));
    EXPECT_EQ(QvTest::ReadFile(Folder() / "from-inner.txt"), "inner");
}

TEST_F(TemplateArchives, ExistingFilesAreNeverOverwritten)
{
    TemplateManager manager(L"templates");
    const fs::path archive = Archive("templates.zip", {{.name = "a.txt", .content = "first"}});
    EXPECT_TRUE(manager.ExtractTemplates(W(archive), false));
    Archive("templates.zip", {{.name = "a.txt", .content = "second"}, {.name = "b.txt", .content = "new"}});
    EXPECT_TRUE(manager.ExtractTemplates(W(archive), false));
    EXPECT_EQ(QvTest::ReadFile(Folder() / "a.txt"), "first");
    EXPECT_EQ(QvTest::ReadFile(Folder() / "b.txt"), "new");
}

TEST_F(TemplateArchives, EmptyingFirstReplacesTheFolderOnlyAfterASuccess)
{
    TemplateManager manager(L"templates");
    const fs::path archive = Archive("templates.zip", {{.name = "a.txt", .content = "first"},
                                                       {.name = "stale.txt", .content = "old"}});
    EXPECT_TRUE(manager.ExtractTemplates(W(archive), true));
    const std::set<std::string> siblings = FilesBelow(m_dir / "templates");

    // A damaged entry: the previous content stays whole and nothing is left beside it.
    Archive("templates.zip", {{.name = "a.txt", .content = "second"},
                              {.name = "broken.txt", .content = "x", .crc32 = 1}});
    EXPECT_FALSE(manager.ExtractTemplates(W(archive), true));
    EXPECT_EQ(FilesBelow(m_dir / "templates"), siblings);
    EXPECT_EQ(QvTest::ReadFile(Folder() / "a.txt"), "first");

    // What a run that ended before its swap left behind goes with the next one.
    fs::create_directories(m_dir / "templates" / ".templates.new-Ab12Cd" / "half");
    QvTest::WriteFile(m_dir / "templates" / ".templates.new-Ab12Cd" / "half" / "a.txt", "ha");
    Archive("templates.zip", {{.name = "a.txt", .content = "second"}});
    EXPECT_TRUE(manager.ExtractTemplates(W(archive), true));
    EXPECT_EQ(FilesBelow(Folder()), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(QvTest::ReadFile(Folder() / "a.txt"), "second");
    // The extraction's lock file went with it.
    EXPECT_EQ(FilesBelow(m_dir / "templates"), (std::set<std::string>{"templates/a.txt"}));

    // A missing archive empties the folder, as emptying it first always did.
    fs::remove(archive);
    EXPECT_TRUE(manager.ExtractTemplates(W(archive), true));
    EXPECT_TRUE(fs::is_directory(Folder()));
    EXPECT_TRUE(FilesBelow(Folder()).empty());
}

// One hostile entry beside a good one: the good one lands, the hostile one
// nowhere, and no partial or temporary file is left anywhere.
TEST_F(TemplateArchives, HostileEntriesLandNowhere)
{
    const std::string big(2 << 20, 'z');
    struct Case {
        const char* label;
        ZipMember hostile;
        bool complete; // links are skipped by design, not a failure
    };
    const auto named = [](const std::string& raw) {
        return ZipMember{.name = std::string(raw.size(), 'p'), .content = "evil", .rawName = raw};
    };
    // An absolute name aims at a folder of its own, so a stray entry there
    // can only come from the extraction.
    QvTest::TempDir outside;
    const std::string absoluteTarget = (outside / "x").string();
    std::vector<Case> cases = {
        {"parent", named("../x"), false},
        {"climbing back out", named("a/../../x"), false},
        {"absolute", named(absoluteTarget), false},
        {"drive", named("C:\\x"), false},
        {"drive with a slash", named("C:/x"), false},
        {"backslash climbing", named("a\\..\\..\\x"), false},
        {"backslash absolute", named("\\x"), false},
        {"NUL in the name", named(std::string("x\0.txt", 6)), false},
        {"link", {.name = "x", .content = "/etc/passwd", .kind = ZipMember::Kind::Link}, true},
        {"size bomb", {.name = "x", .content = big}, false},
        {"longer than declared", {.name = "x", .content = "0123456789abcdef", .declaredSize = 4}, false},
        {"bad CRC", {.name = "x", .content = "0123456789abcdef", .crc32 = 7}, false},
        {"encrypted", {.name = "x", .content = "evil", .flags = 0x1}, false},
        {"unknown method", {.name = "x", .content = "evil", .storedMethod = 93}, false},
        {"truncated entry", {.name = "x", .content = big.substr(0, 100000) + "tail", .method = 0, .compressedSize = 5000}, false},
    };
    ZipLimits limits;
    limits.maxEntrySize = 1 << 20;
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        QvTest::TempDir dir;
        const fs::path archive = dir / "templates.zip";
        ASSERT_TRUE(QvTest::MakeZip(archive, {c.hostile, {.name = "good.txt", .content = "good"}}));
        m_log.Clear();
        EXPECT_EQ(TemplateManager(L"templates", limits).ExtractTemplates(W(archive), false), c.complete);
        EXPECT_EQ(FilesBelow(dir.path()),
                  (std::set<std::string>{"templates.zip", "templates/templates/good.txt"}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(absoluteTarget)));
        const auto texts = m_log.Texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
            return text.find("refused") != std::string::npos || text.find("not extracted") != std::string::npos ||
                   text.find("skipped") != std::string::npos;
        }));
    }
}

TEST_F(TemplateArchives, DamagedAndOversizedArchivesExtractNothing)
{
    const fs::path archive = Archive("templates.zip", {{.name = "a.txt", .content = "a"},
                                                       {.name = "b.txt", .content = "b"},
                                                       {.name = "c.txt", .content = "c"}});
    ZipLimits fewEntries;
    fewEntries.maxEntries = 2;
    EXPECT_FALSE(TemplateManager(L"templates", fewEntries).ExtractTemplates(W(archive), false));
    EXPECT_FALSE(fs::exists(Folder() / "a.txt"));

    const std::string bytes = QvTest::ReadFile(archive);
    QvTest::WriteFile(archive, bytes.substr(0, bytes.size() - 40));
    EXPECT_FALSE(TemplateManager(L"templates").ExtractTemplates(W(archive), false));
    EXPECT_FALSE(fs::exists(Folder() / "a.txt"));
}

TEST_F(TemplateArchives, TheTotalSizeCapCoversNestedArchives)
{
    const std::string chunk(600 << 10, 'q');
    const fs::path inner = Archive("inner.zip", {{.name = "inner.bin", .content = chunk}});
    const fs::path archive = Archive("templates.zip", {{.name = "outer.bin", .content = chunk},
                                                       {.name = "inner.zip", .content = QvTest::ReadFile(inner)}});
    ZipLimits limits;
    limits.maxTotalSize = 1 << 20;
    EXPECT_FALSE(TemplateManager(L"templates", limits).ExtractTemplates(W(archive), false));
    EXPECT_TRUE(fs::exists(Folder() / "outer.bin"));
    EXPECT_TRUE(fs::exists(Folder() / "inner.zip"));
    EXPECT_FALSE(fs::exists(Folder() / "inner.bin"));
}

TEST_F(TemplateArchives, AFailedWriteLeavesNoFile)
{
    const fs::path archive = Archive("templates.zip", {{.name = "big.bin", .content = std::string(300000, 'b')},
                                                       {.name = "small.txt", .content = "fits"}});
    // A file size limit makes the disk look full after 100 KB.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool complete = TemplateManager(L"templates").ExtractTemplates(W(archive), false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(complete);
    EXPECT_EQ(FilesBelow(Folder()), (std::set<std::string>{"small.txt"}));

    // Nothing stands in the way of a later run.
    EXPECT_TRUE(TemplateManager(L"templates").ExtractTemplates(W(archive), false));
    EXPECT_EQ(QvTest::ReadFile(Folder() / "big.bin"), std::string(300000, 'b'));
}

// A lock file an extraction left behind goes; one that an extraction holds stays.
TEST_F(TemplateArchives, ALeftLockFileIsRemovedAndAHeldOneStays)
{
    fs::create_directories(m_dir / "templates");
    const fs::path lock = m_dir / "templates" / ".templates.lock";
    QvTest::WriteFile(lock, "");
    EXPECT_TRUE(TemplateManager::RemoveLockFile(W(Folder())));
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_TRUE(TemplateManager::RemoveLockFile(W(Folder()))); // none left

    const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(TemplateManager::RemoveLockFile(W(Folder())));
    EXPECT_TRUE(fs::exists(lock));
    close(fd);
}

TEST(TemplateManagerLimits, ReadFromTheArchivesSection)
{
    QvTest::TempDir dir;
    const fs::path ini = dir / "Quorvan.ini";
    QvTest::WriteFile(ini, "[Archives]\nMaxEntries=5\nMaxEntryMB=2\nMaxTotalMB=-1\n");
    const ZipLimits limits = QvCommon::ReadZipLimits(W(ini).c_str());
    EXPECT_EQ(limits.maxEntries, 5u);
    EXPECT_EQ(limits.maxEntrySize, 2u << 20);
    EXPECT_EQ(limits.maxTotalSize, ZipLimits{}.maxTotalSize);
}

} // namespace
