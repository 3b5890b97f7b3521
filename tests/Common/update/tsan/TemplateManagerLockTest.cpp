#include "Common/update/TemplateManager.h"

#include "support/TestEnvironment.h"
#include "support/ZipFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using QvCommon::TemplateManager;

// The inode's field in /proc/locks, "<major>:<minor>:<inode> ".
bool SomeoneWaitsForTheLock(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    const std::string field = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(field) != std::string::npos) return true;
    return false;
}

// Opens and locks the file as an extraction does; its inode in info.
int HoldLock(const fs::path& path, struct stat& info)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(fstat(fd, &info), 0);
    return fd;
}

// Until someone waits for the lock of the inode: true, or the extraction
// finished first: false.
bool AwaitWaiter(ino_t inode, const std::atomic<bool>& finished)
{
    while (!finished) {
        if (SomeoneWaitsForTheLock(inode)) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(TemplateManagerLock, ExtractionsIntoOneFolderWaitForEachOther)
{
    QvTest::TempDir dir;
    const fs::path archive = dir / "templates.zip";
    ASSERT_TRUE(QvTest::MakeZip(archive, {{.name = "a.txt", .content = "a"}}));
    fs::create_directories(dir / "templates");
    struct stat info {};
    const int fd = HoldLock(dir / "templates" / ".templates.lock", info);

    std::atomic<bool> finished = false;
    std::thread other([&] {
        TemplateManager(L"templates").ExtractTemplates(archive.wstring(), true);
        finished = true;
    });
    EXPECT_TRUE(AwaitWaiter(info.st_ino, finished));
    EXPECT_FALSE(fs::exists(dir / "templates" / "templates" / "a.txt"));
    close(fd);
    other.join();
    EXPECT_EQ(QvTest::ReadFile(dir / "templates" / "templates" / "a.txt"), "a");
}

// An extraction removes its lock file when it ends. One that waited for a
// lock file meanwhile removed takes the lock file that replaced it, so it
// still waits for whoever holds that one.
TEST(TemplateManagerLock, AWaiterWhoseLockFileWasRemovedWaitsForItsSuccessor)
{
    QvTest::TempDir dir;
    const fs::path archive = dir / "templates.zip";
    ASSERT_TRUE(QvTest::MakeZip(archive, {{.name = "a.txt", .content = "a"}}));
    fs::create_directories(dir / "templates");
    const fs::path lockPath = dir / "templates" / ".templates.lock";
    struct stat first {};
    const int firstFd = HoldLock(lockPath, first);

    std::atomic<bool> finished = false;
    std::thread other([&] {
        TemplateManager(L"templates").ExtractTemplates(archive.wstring(), true);
        finished = true;
    });
    ASSERT_TRUE(AwaitWaiter(first.st_ino, finished));
    // The holder ends as an extraction does (its file removed), and another
    // takes a new lock file before the waiter wakes up.
    ASSERT_EQ(unlink(lockPath.c_str()), 0);
    struct stat second {};
    const int secondFd = HoldLock(lockPath, second);
    close(firstFd);
    EXPECT_TRUE(AwaitWaiter(second.st_ino, finished));
    EXPECT_FALSE(fs::exists(dir / "templates" / "templates" / "a.txt"));
    close(secondFd);
    other.join();
    EXPECT_EQ(QvTest::ReadFile(dir / "templates" / "templates" / "a.txt"), "a");
    EXPECT_FALSE(fs::exists(lockPath)); // the extraction removed the file it held
}

} // namespace
