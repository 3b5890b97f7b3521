// A folder for secrets is used only while it is a directory of this user
// that nobody else may enter: what is planted in its place (a link to a
// folder of the user, a file) is refused and nothing changes where a link
// leads; a folder of the user that others may enter is closed.
#include "Platform/System/Folders.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PrivateFolder, APlantedLinkOrFileIsRefusedAndItsTargetKeepsItsMode)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& elsewhere)> plant;
    };
    const Case cases[] = {
        {"a link to a folder of the user",
         [](const fs::path& folder, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, folder); }},
        {"a link to a missing folder",
         [](const fs::path& folder, const fs::path& elsewhere) {
             fs::create_directory_symlink(elsewhere / "missing", folder);
         }},
        {"a file", [](const fs::path& folder, const fs::path&) { QvTest::WriteFile(folder, "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvTest::TempDir home;
        const fs::path elsewhere = home / "elsewhere";
        fs::create_directories(elsewhere);
        ASSERT_EQ(::chmod(elsewhere.c_str(), 0755), 0);
        const fs::path folder = home / "parent" / "secrets";
        fs::create_directories(folder.parent_path());
        c.plant(folder, elsewhere);

        EXPECT_FALSE(QvPlatform::KeepFolderPrivate(folder.string()));
        EXPECT_FALSE(QvPlatform::EnsurePrivateFolder(folder.string()));
        const QvPlatform::PrivateFolder opened = QvPlatform::OpenPrivateFolder(AT_FDCWD, folder.string(), true);
        EXPECT_FALSE(opened.Usable());
        EXPECT_EQ(opened.refusal, "it is no folder (a link or a file)");
        EXPECT_EQ(ModeOf(elsewhere), 0755u) << "the link's target was changed";
        EXPECT_FALSE(fs::exists(elsewhere / "missing")) << "the folder was made at the link's target";
    }
}

TEST(PrivateFolder, AFolderOfTheUserIsMadeOrClosedAndAMissingOneIsNoRefusal)
{
    QvTest::TempDir home;
    const fs::path folder = home / "a" / "b" / "secrets";
    EXPECT_TRUE(QvPlatform::KeepFolderPrivate(folder.string())) << "nothing there yet";
    EXPECT_TRUE(QvPlatform::OpenPrivateFolder(AT_FDCWD, folder.string(), false).Missing());
    EXPECT_FALSE(fs::exists(folder));

    ASSERT_TRUE(QvPlatform::EnsurePrivateFolder(folder.string()));
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    EXPECT_TRUE(QvPlatform::KeepFolderPrivate(folder.string()));
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(QvPlatform::EnsurePrivateFolder(folder.string()));
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST(PrivateFolder, AFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving the folder to another user needs root";
    QvTest::TempDir home;
    const fs::path folder = home / "secrets";
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(QvPlatform::EnsurePrivateFolder(folder.string()));
    EXPECT_FALSE(QvPlatform::KeepFolderPrivate(folder.string()));
    EXPECT_EQ(QvPlatform::OpenPrivateFolder(AT_FDCWD, folder.string(), false).refusal, "it belongs to user 65534");
    EXPECT_EQ(ModeOf(folder), 0755u);
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
}

} // namespace
