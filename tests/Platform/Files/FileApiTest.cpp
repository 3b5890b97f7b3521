/*
 * Tests a Windows-style file API that runs over POSIX files, checking each call's result and the
 * last-error value it leaves. Each test builds its files in a fresh QvTest::TempDir and checks the
 * outcome twice: through the Win32 calls and directly through std::filesystem or stat, so the two
 * views must agree. Paths are often spelled with a different case, or with backslashes, than the
 * names on disk, which checks that lookups ignore case and accept both separators. Small helpers
 * list find results, read permission bits and collect the real folder entries.
 */
#include "Platform/Files/FileApi.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Narrow string form of a path, for the A-suffixed calls that take const char*.
std::string S(const fs::path& p) { return p.string(); }

// Keeps only the permission, setuid, setgid and sticky bits (07777), so results compare directly
// with octal modes such as 0640; if stat fails, the check is reported and the zeroed struct gives
// 0.
mode_t ModeOf(const fs::path& p)
{
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Walks FindFirstFileA and FindNextFileA and returns the names in the order the API yields them,
// adding each entry's attributes to attributes when it is given. If the first call fails, it
// returns an empty list without touching the last error, so callers can check why nothing was
// found.
std::vector<std::string> List(const std::string& pattern, std::vector<DWORD>* attributes = nullptr)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.emplace_back(data.cFileName);
        if (attributes) attributes->push_back(data.dwFileAttributes);
    } while (FindNextFileA(find, &data));
    // A finished walk must end with ERROR_NO_MORE_FILES, not some other failure.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    return names;
}

// Reads the folder past the API as a sorted set of the real names, so spelling and leftover
// temporary files can be checked exactly.
std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(CreateFile, DispositionsOnMissingAndExistingFiles)
{
    // Each row gives the disposition, whether File.txt already holds "old", whether the open
    // should succeed, the last error expected afterwards, and the content left on disk. For
    // example, CREATE_ALWAYS on an existing file opens it, reports ERROR_ALREADY_EXISTS and
    // truncates it to "".
    const struct {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* contentAfter; // null: no file
    } cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
    };
    // Each row gets its own temporary folder, so no row sees another row's file.
    for (const auto& c : cases) {
        QvTest::TempDir dir;
        const fs::path file = dir / "File.txt";
        if (c.exists) QvTest::WriteFile(file, "old");
        // Sentinel value: a successful call that should report ERROR_SUCCESS must actually clear
        // it, or the 12345 shows up in the check.
        SetLastError(12345);
        // Looked up without case, as the channel files write names.
        const HANDLE h = CreateFileA(S(dir / "FILE.TXT").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        const std::string label =
            "disposition " + std::to_string(c.disposition) + (c.exists ? " existing" : " missing");
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << label;
        EXPECT_EQ(GetLastError(), c.error) << label;
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(h));
        }
        // Any entry counts, because a created file may be spelled File.txt or FILE.TXT.
        const bool anyFile = !Entries(dir.path()).empty();
        EXPECT_EQ(anyFile, c.contentAfter != nullptr) << label;
        if (c.contentAfter && anyFile) {
            // A new file takes the spelling it was asked for; an existing one keeps its own.
            const fs::path written = c.exists ? file : dir / "FILE.TXT";
            EXPECT_EQ(QvTest::ReadFile(written), c.contentAfter) << label;
        }
    }
}

TEST(CreateFile, MissingFoldersAndForeignPathsAreMissingPaths)
{
    QvTest::TempDir dir;
    // A missing folder on the way, a drive-letter path and a UNC path all fail as
    // ERROR_PATH_NOT_FOUND, not as a missing file.
    for (const std::string& path : {S(dir / "no/such/file"), std::string("C:\\x.txt"), std::string("\\\\srv\\s\\x")}) {
        EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << path;
    }
    EXPECT_EQ(CreateFileW(L"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    // 9 is not one of the five dispositions, so the call is rejected as an invalid parameter
    // before any lookup.
    EXPECT_EQ(CreateFileA((S(dir / "x")).c_str(), GENERIC_READ, 0, nullptr, 9, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CreateFile, ReadWriteSeekSizeAndTruncate)
{
    QvTest::TempDir dir;
    const std::wstring path = (dir / "data.bin").wstring();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
    EXPECT_EQ(done, 10u);

    // high is preset to 7, so the check proves GetFileSize writes 0 into the upper half instead of
    // leaving it.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 10);

    // FILE_END with -4 on the 10-byte file lands at 10 - 4 = 6, and the new low position is
    // returned.
    EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 4u); // short only at the end
    EXPECT_EQ(std::string(buffer, done), "6789");
    // At the end of the file, a read succeeds with zero bytes rather than failing.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u);

    // A seek before the start fails and leaves the position.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    // The position stays at 10, so the next seek starts from a known place.
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    // 64-bit distance in two halves: 4 GiB + 3.
    LONG highPart = 1;
    // The low half 3 is returned and highPart keeps 1, for a position of 2^32 + 3. The last error
    // is cleared, which is how a caller tells a real low half from INVALID_SET_FILE_POINTER.
    EXPECT_EQ(SetFilePointer(h, 3, &highPart, FILE_BEGIN), 3u);
    EXPECT_EQ(highPart, 1);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    LARGE_INTEGER to{}, now{};
    to.QuadPart = 5;
    // SetEndOfFile cuts at the current position, so seeking to 5 first leaves "01234".
    ASSERT_TRUE(SetFilePointerEx(h, to, &now, FILE_BEGIN));
    EXPECT_EQ(now.QuadPart, 5);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(QvTest::ReadFile(dir / "data.bin"), "01234");

    // A null handle fails with ERROR_INVALID_HANDLE rather than being read.
    EXPECT_FALSE(ReadFile(nullptr, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(CreateFile, AccessIsEnforcedPerHandleAndAppendDataAppends)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "log.txt", "one\n");
    const std::string path = S(dir / "log.txt");
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    // The file itself is writable, but this handle was opened for reading only, so the write is
    // refused.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(reader);

    // With FILE_APPEND_DATA alone, every write goes to the end, so the seek to 0 below does not
    // make "two\n" overwrite "one\n".
    HANDLE appender = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(appender, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(appender, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_TRUE(WriteFile(appender, "two\n", 4, &done, nullptr));
    CloseHandle(appender);
    EXPECT_EQ(QvTest::ReadFile(dir / "log.txt"), "one\ntwo\n");
}

TEST(CreateFile, FoldersOpenOnlyWithBackupSemanticsAndDeleteOnCloseRemovesTheFile)
{
    QvTest::TempDir dir;
    fs::create_directories(dir / "Folder");
    // Lower-case spelling of the folder made as Folder, so these opens also test lookup that
    // ignores case.
    const std::string folder = S(dir / "folder");
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, and the failure reads as
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateFileA(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE h = CreateFileA(folder.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);

    const std::string temp = S(dir / "scratch.tmp");
    // With FILE_FLAG_DELETE_ON_CLOSE, the file exists while the handle is open and is gone once it
    // closes.
    h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(temp));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(temp));
}

TEST(ReadOnlyFiles, CannotBeWrittenTruncatedDeletedOrReplacedUntilMadeNormal)
{
    // Honoured by the port layer itself, so it holds when the tests run as root too.
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "keep.txt", "kept");
    QvTest::WriteFile(dir / "other.txt", "other");
    const std::string path = S(dir / "keep.txt");
    // Setting READONLY clears all write bits (0222) in the mode, and the attributes read back as
    // exactly FILE_ATTRIBUTE_READONLY.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModeOf(path) & 0222, 0u);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_READONLY);

    // Every write open is refused, whether it keeps, replaces or truncates the content; opening
    // for reading still works.
    for (DWORD disposition : {OPEN_EXISTING, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);

    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Replacing the file by a move or a copy onto it is refused too, and the content stays "kept".
    EXPECT_FALSE(MoveFileExA(S(dir / "other.txt").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CopyFileA(S(dir / "other.txt").c_str(), path.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(QvTest::ReadFile(path), "kept");

    // Cleared through an upper-case wide name. This restores the owner's write bit 0200, so the
    // delete below goes ahead.
    ASSERT_TRUE(SetFileAttributesW((dir / "KEEP.TXT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(ModeOf(path) & 0200, 0200u);
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(fs::exists(path));

    // A new file asked to be read-only is created so.
    HANDLE h = CreateFileA(S(dir / "new.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_READONLY,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(h, "x", 1, &done, nullptr)); // the creating handle may write
    CloseHandle(h);
    EXPECT_TRUE(GetFileAttributesA(S(dir / "new.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST(FileAttributes, FoldersHiddenNamesLinksAndMissingPaths)
{
    QvTest::TempDir dir;
    fs::create_directories(dir / "Sub");
    // A leading dot is what makes a name report FILE_ATTRIBUTE_HIDDEN; plain.txt reports NORMAL.
    QvTest::WriteFile(dir / ".config", "");
    QvTest::WriteFile(dir / "plain.txt", "");
    // A link reports REPARSE_POINT, plus DIRECTORY when it leads to a folder. A dangling link
    // reports REPARSE_POINT alone, so a link gets attributes even when its target does not exist.
    fs::create_directory_symlink(dir / "Sub", dir / "link");
    fs::create_symlink(dir / "gone", dir / "dangling");

    EXPECT_EQ(GetFileAttributesA(S(dir / "sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A trailing slash still resolves to the folder.
    EXPECT_EQ(GetFileAttributesA(S(dir / "Sub/").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA(S(dir / ".config").c_str()), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesW((dir / "plain.txt").wstring().c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(S(dir / "link").c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(GetFileAttributesA(S(dir / "dangling").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);

    // A missing last part gives ERROR_FILE_NOT_FOUND; a missing folder on the way gives
    // ERROR_PATH_NOT_FOUND, for both Get and Set.
    EXPECT_EQ(GetFileAttributesA(S(dir / "missing.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(S(dir / "missing/x.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(SetFileAttributesA(S(dir / "missing.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileTimes, RoundTripThroughFileTimeAndZeroLeavesATimeAlone)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "f.txt", "x");
    const std::string path = S(dir / "f.txt");
    // 2020-01-02 03:04:05.1234567 UTC
    const FILETIME written = QvPlatform::ToFileTime(QvPlatform::FileTimeFromUnix(1577934245, 123456700));
    const FILETIME accessed = QvPlatform::ToFileTime(QvPlatform::FileTimeFromUnix(1000000000, 0));

    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The creation time is passed as null, so only the access and write times are set.
    ASSERT_TRUE(SetFileTime(h, nullptr, &accessed, &written));
    const FILETIME zero{0, 0};
    ASSERT_TRUE(SetFileTime(h, &zero, &zero, nullptr)); // changes nothing
    FILETIME c{}, a{}, w{};
    ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
    CloseHandle(h);
    EXPECT_EQ(QvPlatform::ToUInt64(w), QvPlatform::ToUInt64(written));
    EXPECT_EQ(QvPlatform::ToUInt64(a), QvPlatform::ToUInt64(accessed));
    EXPECT_GT(QvPlatform::ToUInt64(c), QvPlatform::FileTimeFromUnix(1600000000)); // born now, not at the set times

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The write time lands in the file's mtime with its nanoseconds intact.
    EXPECT_EQ(st.st_mtim.tv_sec, 1577934245);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);

    // Before 1970 too.
    const FILETIME old = QvPlatform::ToFileTime(QvPlatform::FileTimeFromUnix(-86400 * 365, 500));
    h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &w));
    CloseHandle(h);
    EXPECT_EQ(QvPlatform::ToUInt64(w), QvPlatform::ToUInt64(old));
}

TEST(Folders, CreateAndRemoveReportWindowsErrors)
{
    QvTest::TempDir dir;
    const std::string folder = S(dir / "New");
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(S(dir / "NEW").c_str(), nullptr)); // the same folder without case
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Folder a does not exist, so a/b fails with path not found; no folders are made on the way.
    EXPECT_FALSE(CreateDirectoryW((dir / "a/b").wstring().c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    QvTest::WriteFile(dir / "New/f.txt", "x");
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // RemoveDirectory on a file gives ERROR_DIRECTORY, and DeleteFile on a folder gives
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(RemoveDirectoryA(S(dir / "New/f.txt").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileA(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A backslash separator and a different case still find New/f.txt.
    EXPECT_TRUE(DeleteFileA(S(dir / "new\\F.TXT").c_str()));
    EXPECT_TRUE(RemoveDirectoryW((dir / "new").wstring().c_str()));
    EXPECT_FALSE(fs::exists(folder));
    // Removing the folder again, now that it is gone, reports ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Folders, LinksAreRemovedAsLinksNeverThroughThem)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "target/inside.txt", "x");
    QvTest::WriteFile(dir / "file.txt", "y");
    fs::create_directory_symlink(dir / "target", dir / "folderLink");
    fs::create_symlink(dir / "file.txt", dir / "fileLink");

    // Even with a trailing slash, only the link is removed; the folder it led to keeps its file.
    EXPECT_TRUE(RemoveDirectoryA(S(dir / "folderLink/").c_str()));
    EXPECT_FALSE(fs::is_symlink(dir / "folderLink"));
    EXPECT_TRUE(fs::exists(dir / "target/inside.txt"));
    // Deleting a file link removes the link and leaves its target's content.
    EXPECT_TRUE(DeleteFileA(S(dir / "fileLink").c_str()));
    EXPECT_EQ(QvTest::ReadFile(dir / "file.txt"), "y");
}

TEST(MoveFile, ReplacesOnlyWhenAskedAndRenamesCaseOnly)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "a.txt", "A");
    QvTest::WriteFile(dir / "b.txt", "B");
    const std::string a = S(dir / "a.txt"), b = S(dir / "b.txt");

    // Without MOVEFILE_REPLACE_EXISTING an existing target stops the move with
    // ERROR_ALREADY_EXISTS, and MoveFileA behaves the same.
    EXPECT_FALSE(MoveFileExA(a.c_str(), b.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(MoveFileA(a.c_str(), b.c_str()));
    EXPECT_EQ(QvTest::ReadFile(b), "B");
    EXPECT_TRUE(MoveFileExA(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(QvTest::ReadFile(b), "A");
    EXPECT_FALSE(fs::exists(a));

    // Only the case changes: the name is renamed, not found as itself.
    EXPECT_TRUE(MoveFileW((dir / "b.txt").wstring().c_str(), (dir / "B.TXT").wstring().c_str()));
    // Exactly one entry, spelled B.TXT, proves the file was renamed and not duplicated.
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"B.TXT"});

    fs::create_directories(dir / "Folder");
    // A folder is never replaced by a file, even when replacing is allowed.
    EXPECT_FALSE(MoveFileExA(S(dir / "B.TXT").c_str(), S(dir / "folder").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // FOLDER matches Folder regardless of case, and the new file keeps the spelling moved.txt.
    EXPECT_TRUE(MoveFileA(S(dir / "B.TXT").c_str(), S(dir / "FOLDER/moved.txt").c_str()));
    EXPECT_EQ(QvTest::ReadFile(dir / "Folder/moved.txt"), "A");
    EXPECT_FALSE(MoveFileA(S(dir / "none").c_str(), S(dir / "x").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(MoveFile, AcrossFileSystemsCopiesOnlyWhenAllowed)
{
    QvTest::TempDir dir;
    struct stat here {
    }, shm{};
    // The test needs two devices. /dev/shm is used only when its st_dev differs from the test
    // folder's; otherwise the test is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system than the test folder";
    QvTest::WriteFile(dir / "media.bin", "payload");
    const std::string source = S(dir / "media.bin");
    // The process id in the name keeps concurrent runs from sharing a target outside the temporary
    // folder.
    const std::string target = "/dev/shm/qv-move-" + std::to_string(::getpid());

    // Across file systems, the move fails with ERROR_NOT_SAME_DEVICE unless MOVEFILE_COPY_ALLOWED
    // lets it copy the file and remove the source.
    EXPECT_FALSE(MoveFileExA(source.c_str(), target.c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
    ASSERT_TRUE(MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(QvTest::ReadFile(target), "payload");
    // The target is outside TempDir, so it is removed here.
    fs::remove(target);
}

TEST(CopyFile, CopiesContentModeAndTimeThroughATemporaryFile)
{
    QvTest::TempDir dir;
    std::string big(300000, 'q');
    QvTest::WriteFile(dir / "src.bin", big);
    // The source's mode 0640 and its write time must both carry over to the copy.
    ASSERT_EQ(::chmod((dir / "src.bin").c_str(), 0640), 0);
    const FILETIME when = QvPlatform::ToFileTime(QvPlatform::FileTimeFromUnix(1500000000, 0));
    HANDLE h = CreateFileA(S(dir / "src.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);

    // Source spelled SRC.bin; with bFailIfExists TRUE the copy still goes ahead because dst.bin
    // does not exist yet.
    ASSERT_TRUE(CopyFileA(S(dir / "SRC.bin").c_str(), S(dir / "dst.bin").c_str(), TRUE));
    EXPECT_EQ(QvTest::ReadFile(dir / "dst.bin"), big);
    EXPECT_EQ(ModeOf(dir / "dst.bin"), 0640u);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dst.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);

    QvTest::WriteFile(dir / "dst.bin", "changed");
    // Now dst.bin exists, so TRUE refuses with ERROR_FILE_EXISTS and leaves "changed" in place;
    // FALSE then overwrites it.
    EXPECT_FALSE(CopyFileW((dir / "src.bin").wstring().c_str(), (dir / "dst.bin").wstring().c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(QvTest::ReadFile(dir / "dst.bin"), "changed");
    EXPECT_TRUE(CopyFileA(S(dir / "src.bin").c_str(), S(dir / "dst.bin").c_str(), FALSE));
    EXPECT_EQ(QvTest::ReadFile(dir / "dst.bin"), big);

    // Copying a file onto itself under another case is refused as ERROR_SHARING_VIOLATION.
    EXPECT_FALSE(CopyFileA(S(dir / "src.bin").c_str(), S(dir / "SRC.BIN").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(CopyFileA(S(dir / "none").c_str(), S(dir / "x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"dst.bin", "src.bin"})); // no temporary files left
}

TEST(FindFile, PatternsMatchWithoutCaseAndDotsComeFirst)
{
    QvTest::TempDir dir;
    for (const char* name : {"b.TXT", "A.txt", "c.dat", ".hidden", "README"})
        QvTest::WriteFile(dir / name, "12345");
    fs::create_directories(dir / "Sub");
    const std::string root = S(dir.path());

    using Names = std::vector<std::string>;
    // . and .. come first, then names in order that ignores case. *.* also matches names without a
    // dot, such as README and Sub.
    EXPECT_EQ(List(root + "\\*.*"), (Names{".", "..", ".hidden", "A.txt", "b.TXT", "c.dat", "README", "Sub"}));
    // * and *.* list the same, and / works as a separator as well as \.
    EXPECT_EQ(List(root + "/*"), List(root + "/*.*"));
    EXPECT_EQ(List(root + "/*.txt"), (Names{"A.txt", "b.TXT"}));
    // ? matches exactly one character, and the case of the extension is ignored.
    EXPECT_EQ(List(root + "/?.DAT"), (Names{"c.dat"}));
    EXPECT_EQ(List(root + "/read*"), (Names{"README"}));
    // No match leaves ERROR_FILE_NOT_FOUND, a missing folder leaves ERROR_PATH_NOT_FOUND, and a
    // pattern with nothing after the separator finds nothing.
    EXPECT_EQ(List(root + "/*.tmp"), Names{});
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(List(root + "/missing/*"), Names{});
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(List(root + "/"), Names{});
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A name without wildcards finds the entry in any case.
    std::vector<DWORD> attributes;
    EXPECT_EQ(List(root + "/sub", &attributes), (Names{"Sub"}));
    EXPECT_EQ(attributes, (std::vector<DWORD>{FILE_ATTRIBUTE_DIRECTORY}));

    WIN32_FIND_DATAW data;
    // An exact name in upper case returns the entry's own spelling, its 5-byte size and NORMAL
    // attributes, as the only result.
    const HANDLE find = FindFirstFileW((dir.path().wstring() + L"\\A.TXT").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::wstring(data.cFileName), L"A.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(FindNextFileW(find, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(find));
    // Closing INVALID_HANDLE_VALUE fails.
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST(FindFile, LinksAreMarkedAndTheRootListsNoDots)
{
    QvTest::TempDir dir;
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    std::vector<DWORD> attributes;
    // The folder link is listed with both DIRECTORY and REPARSE_POINT, as in GetFileAttributes.
    EXPECT_EQ(List(S(dir / "l*"), &attributes), std::vector<std::string>{"linked"});
    EXPECT_EQ(attributes, (std::vector<DWORD>{FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT}));

    // The file-system root lists entries but neither . nor .., as it has no parent.
    const auto root = List("/*");
    EXPECT_FALSE(root.empty());
    EXPECT_EQ(std::count(root.begin(), root.end(), ".."), 0);
    EXPECT_EQ(std::count(root.begin(), root.end(), "."), 0);
}

TEST(FindFile, MatchFilePatternTable)
{
    const struct {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"*.*", L"noext", true}, {L"*", L"", true},      {L"*.jpg", L"A.JPG", true}, {L"*.jpg", L"a.jpeg", false},
        {L"a?c", L"abc", true},   {L"a?c", L"ac", false}, {L"*a*b", L"xxaYYb", true}, {L"*a*b", L"xxaYYbc", false},
        {L"ÄB*", L"äbc", true},   {L"**x", L"x", true},   {L"x", L"X", true},         {L"?", L"ü", true},
    };
    // Each row checks one rule: *.* matches names without a dot, * matches the empty name, * spans
    // any run, ? needs exactly one character, and case is ignored beyond ASCII too (ÄB* against
    // äbc).
    for (const auto& c : cases)
        EXPECT_EQ(QvPlatform::MatchFilePattern(c.pattern, c.name), c.match) << c.pattern << L" " << c.name;
}

TEST(PathNames, FullShortAndTemporaryNames)
{
    QvTest::TempDir dir;
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));

    char buffer[MAX_PATH];
    char* file = nullptr;
    // A relative input resolves against the working directory, backslashes become /, and b\..
    // collapses, giving cwd/a/c.txt.
    const std::string expected = std::string(cwd) + "/a/c.txt";
    EXPECT_EQ(GetFullPathNameA("a\\b\\..\\c.txt", MAX_PATH, buffer, &file), expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    // file points at the last part inside buffer.
    EXPECT_STREQ(file, "c.txt");
    // For a path ending in /, the file part is null; /x/./y/ normalizes to /x/y/, 5 characters.
    EXPECT_EQ(GetFullPathNameA("/x/./y/", MAX_PATH, buffer, &file), 5u);
    EXPECT_STREQ(buffer, "/x/y/");
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(GetFullPathNameA("/abc", 4, buffer, nullptr), 5u); // too small: the size needed
    wchar_t wide[MAX_PATH];
    // The wide result is counted in wide characters: /ü is 2.
    EXPECT_EQ(GetFullPathNameW(L"/a/../ü", MAX_PATH, wide, nullptr), 2u);
    EXPECT_STREQ(wide, L"/ü");

    QvTest::WriteFile(dir / "Long File Name.jpeg", "");
    const std::string path = S(dir / "long file name.JPEG");
    // The short name is the long name. Once the file is found, the path comes back exactly as
    // passed in, case included.
    EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, MAX_PATH), path.size());
    EXPECT_EQ(std::string(buffer), path);
    EXPECT_EQ(GetShortPathNameA(S(dir / "gone").c_str(), buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    char first[MAX_PATH], second[MAX_PATH];
    // A uUnique of 0 makes the call create a new file, with a distinct nonzero number each time.
    const UINT one = GetTempFileNameA(S(dir.path()).c_str(), "QvTemp", 0, first);
    const UINT two = GetTempFileNameA(S(dir.path()).c_str(), "Qv", 0, second);
    ASSERT_NE(one, 0u);
    ASSERT_NE(two, 0u);
    EXPECT_NE(std::string(first), std::string(second));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(fs::path(first).parent_path(), dir.path());
    // Only the first three characters of the prefix are used, so QvTemp gives QvT.
    EXPECT_TRUE(fs::path(first).filename().string().starts_with("QvT"));
    EXPECT_EQ(fs::path(first).extension(), ".tmp");
    // With a nonzero uUnique nothing is created: the name is only formed from the folder, up to
    // three prefix characters, the number in hex and .tmp, and the number is returned.
    EXPECT_EQ(GetTempFileNameA("D:\\Cache", "Qv", 0xAB, first), 0xABu); // only formed
    EXPECT_STREQ(first, "D:\\Cache\\QvAB.tmp");
}
