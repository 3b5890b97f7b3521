#include "Platform/Files/LockedFile.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using QvPlatform::LockedFile;

TEST(LockedFile, ReadModifyWriteFromSeveralProcessesLosesNoUpdate)
{
    QvTest::TempDir dir;
    const std::string path = dir / "counter";
    constexpr int kProcesses = 4, kIncrements = 50;

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kIncrements; ++i) {
                auto file = LockedFile::Open(path, LockedFile::Mode::Exclusive);
                if (!file) _exit(1);
                const auto text = file->ReadAll();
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
    auto file = LockedFile::Open(path, LockedFile::Mode::Shared);
    ASSERT_TRUE(file && file->exists());
    EXPECT_EQ(*file->ReadAll(), std::to_string(kProcesses * kIncrements));
}

TEST(LockedFile, AtomicWriteKeepsModeAndLeavesNoTemporaryFiles)
{
    QvTest::TempDir dir;
    const std::string path = dir / "data.json";
    ASSERT_TRUE(QvPlatform::WriteFileAtomic(path, "one", 0600));
    ASSERT_TRUE(QvPlatform::WriteFileAtomic(path, "two"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QvTest::ReadFile(path), "two");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);

    EXPECT_FALSE(QvPlatform::WriteFileAtomic((dir / "missing-folder/x").string(), "x"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(LockedFile, SharedOpenOfAMissingFileIsEmpty)
{
    QvTest::TempDir dir;
    auto file = LockedFile::Open(dir / "none", LockedFile::Mode::Shared);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->exists());
    EXPECT_EQ(*file->ReadAll(), "");
}
