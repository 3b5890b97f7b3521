/*
 * Tests LockedFile and the atomic write helpers. Locks must serialize read-modify-write across
 * processes. Rewrites must keep the file's mode, leave no temporary files, refuse a file whose
 * owner write bit is clear, and, through symbolic links, replace the final target while keeping
 * the links. Failures are checked as Windows last-error values.
 */
#include "Platform/Files/LockedFile.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using QvPlatform::LockedFile;

TEST(LockedFile, ReadModifyWriteFromSeveralProcessesLosesNoUpdate)
{
    QvTest::TempDir dir;
    const std::string path = dir / "counter";
    // 4 processes each add 1 fifty times, so any lost update leaves the counter below 200.
    constexpr int kProcesses = 4, kIncrements = 50;

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // In the child, each failure exits with its own code; _exit leaves the test framework's
        // exit handling to the parent, which checks the codes.
        if (pid == 0) {
            for (int i = 0; i < kIncrements; ++i) {
                // A fresh exclusive LockedFile for each increment, held across both the read and
                // the Replace, so no other process writes between them.
                auto file = LockedFile::Open(path, LockedFile::Mode::Exclusive);
                if (!file) _exit(1);
                const auto text = file->ReadAll();
                // A missing or empty counter counts as 0.
                const int value = (text && !text->empty()) ? std::stoi(*text) : 0;
                if (!file->Replace(std::to_string(value + 1))) _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A shared open is enough to read the final total.
    auto file = LockedFile::Open(path, LockedFile::Mode::Shared);
    ASSERT_TRUE(file && file->exists());
    EXPECT_EQ(*file->ReadAll(), std::to_string(kProcesses * kIncrements));
}

TEST(LockedFile, AtomicWriteKeepsModeAndLeavesNoTemporaryFiles)
{
    QvTest::TempDir dir;
    const std::string path = dir / "data.json";
    // The first write creates the file with mode 0600; the second passes no mode and keeps 0600.
    ASSERT_TRUE(QvPlatform::WriteFileAtomic(path, "one", 0600));
    ASSERT_TRUE(QvPlatform::WriteFileAtomic(path, "two"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QvTest::ReadFile(path), "two");
    int entries = 0;
    // Only data.json may remain; any temporary file would raise the count.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);

    EXPECT_FALSE(QvPlatform::WriteFileAtomic((dir / "missing-folder/x").string(), "x"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(LockedFile, SharedOpenOfAMissingFileIsEmpty)
{
    QvTest::TempDir dir;
    // A shared open of a missing file succeeds, reports exists() false and reads as "".
    auto file = LockedFile::Open(dir / "none", LockedFile::Mode::Shared);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->exists());
    EXPECT_EQ(*file->ReadAll(), "");
}

namespace {

// Permission and special bits only, compared against octal modes.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sorted, so comparisons do not depend on directory order.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Administrators lock a file by taking its write bits away; the rewrite must
// honour that although the kernel lets root rename over anything.
TEST(LockedFile, AFileWithoutItsOwnersWriteBitIsNotRewritten)
{
    QvTest::TempDir dir;
    const std::string path = dir / "Quorvan.ini";
    // 0444, 0400 and 0464 all lack the owner's write bit 0200, including 0464, which lets the
    // group write.
    for (const mode_t mode : {0444, 0400, 0464}) {
        QvTest::WriteFile(path, "locked");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);

        // Cleared first, so the ERROR_ACCESS_DENIED check can only come from this call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(QvPlatform::WriteFileAtomic(path, "new")) << std::oct << mode;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << std::oct << mode;
        EXPECT_FALSE(QvPlatform::WritePrivateFileAtomic(path, "new")) << std::oct << mode;

        auto file = LockedFile::Open(path, LockedFile::Mode::Exclusive); // root may open it: the rewrite decides
        ASSERT_TRUE(file);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(file->Replace("new")) << std::oct << mode;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << std::oct << mode;

        // After all three refusals, the content, the mode and the folder's single entry are
        // unchanged.
        EXPECT_EQ(QvTest::ReadFile(path), "locked") << std::oct << mode;
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Quorvan.ini"}) << std::oct << mode;
        // Restored so the next round's QvTest::WriteFile can overwrite the file.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
    // The owner's write bit alone is enough.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    EXPECT_TRUE(QvPlatform::WriteFileAtomic(path, "new"));
    // The rewrite keeps the mode 0200.
    EXPECT_EQ(ModeOf(path), 0200u);
}

TEST(LockedFile, ARewriteThroughLinksReplacesTheirTargetAndKeepsTheLinks)
{
    QvTest::TempDir dir;
    const auto real = dir / "elsewhere" / "real.ini";
    QvTest::WriteFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_directory(dir / "player");
    // A relative link, and an absolute link to that link.
    std::filesystem::create_symlink("../elsewhere/real.ini", dir / "player" / "link.ini");
    std::filesystem::create_symlink(dir / "player" / "link.ini", dir / "chain.ini");

    // Writing through chain.ini follows both links and lands in real.ini.
    ASSERT_TRUE(QvPlatform::WriteFileAtomic(dir / "chain.ini", "by the chain"));
    EXPECT_EQ(QvTest::ReadFile(real), "by the chain");
    {
        auto file = LockedFile::Open(dir / "player" / "link.ini", LockedFile::Mode::Exclusive);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->Replace("by the link"));
        EXPECT_EQ(*file->ReadAll(), "by the link");
    }
    EXPECT_EQ(QvTest::ReadFile(real), "by the link");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "chain.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "player" / "link.ini"));
    // The relative link text itself is unchanged.
    EXPECT_EQ(std::filesystem::read_symlink(dir / "player" / "link.ini"), "../elsewhere/real.ini");
    EXPECT_EQ(ModeOf(real), 0640u);
    // The temporary files were made beside the target, and are gone.
    EXPECT_EQ(Names(dir / "elsewhere"), std::vector<std::string>{"real.ini"});
    EXPECT_EQ(Names(dir / "player"), std::vector<std::string>{"link.ini"});

    // A read-only target is refused through the link too.
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    EXPECT_FALSE(QvPlatform::WriteFileAtomic(dir / "chain.ini", "x"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(QvTest::ReadFile(real), "by the link");

    // A link to a file not there yet makes the file; a loop of links makes nothing.
    std::filesystem::create_symlink("new.ini", dir / "elsewhere" / "pending.ini");
    // The missing target new.ini is created beside the link, with the requested mode 0600.
    ASSERT_TRUE(QvPlatform::WriteFileAtomic(dir / "elsewhere" / "pending.ini", "made", 0600));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "elsewhere" / "pending.ini"));
    EXPECT_EQ(QvTest::ReadFile(dir / "elsewhere" / "new.ini"), "made");
    EXPECT_EQ(ModeOf(dir / "elsewhere" / "new.ini"), 0600u);
    std::filesystem::create_symlink("loop-b", dir / "loop-a");
    std::filesystem::create_symlink("loop-a", dir / "loop-b");
    // The loop of links fails, and the folder keeps exactly its earlier entries.
    EXPECT_FALSE(QvPlatform::WriteFileAtomic(dir / "loop-a", "x"));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"chain.ini", "elsewhere", "loop-a", "loop-b", "player"}));
}

TEST(LockedFile, APrivateWriteClosesAWiderFile)
{
    QvTest::TempDir dir;
    const std::string path = dir / "data.json";
    QvTest::WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The private write narrows a 0644 file to 0600 as it replaces the content.
    ASSERT_TRUE(QvPlatform::WritePrivateFileAtomic(path, "secret"));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(QvTest::ReadFile(path), "secret");
}
