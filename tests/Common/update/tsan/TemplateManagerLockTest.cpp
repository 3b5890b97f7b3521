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

TEST(TemplateManagerLock, ExtractionsIntoOneFolderWaitForEachOther)
{
    QvTest::TempDir dir;
    const fs::path archive = dir / "templates.zip";
    ASSERT_TRUE(QvTest::MakeZip(archive, {{.name = "a.txt", .content = "a"}}));
    fs::create_directories(dir / "templates");
    const fs::path lockPath = dir / "templates" / ".templates.lock";
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);

    std::atomic<bool> finished = false;
    std::thread other([&] {
        TemplateManager(L"templates").ExtractTemplates(archive.wstring(), true);
        finished = true;
    });
    bool waited = false;
    while (!waited && !finished) {
        waited = SomeoneWaitsForTheLock(info.st_ino);
        std::this_thread::yield();
    }
    EXPECT_TRUE(waited);
    EXPECT_FALSE(fs::exists(dir / "templates" / "templates" / "a.txt"));
    close(fd);
    other.join();
    EXPECT_EQ(QvTest::ReadFile(dir / "templates" / "templates" / "a.txt"), "a");
}

} // namespace
