#include "Common/update/TemplateManager.h"

#include "Platform/Files/NativePath.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace QvCommon {

using QvPlatform::Zip::ZipArchive;
using QvPlatform::Zip::ZipEntry;
using QvPlatform::Zip::ZipEntryReader;
using QvPlatform::Zip::ZipLimits;

struct TemplateManager::Budget {
    std::uint64_t left;
};

namespace {

constexpr const char* kOrigin = "TemplateManager::ExtractTemplate";

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_ALWAYS, format, args...);
}

// The entry's name as a relative path with '/' separators, or nothing for a
// name that could lead anywhere but below the folder: absolute, with a
// drive, with a ".." element or holding a NUL.
std::optional<std::string> EntryRelativePath(const std::string& stored)
{
    if (stored.find('\0') != std::string::npos) return std::nullopt;
    std::string name = QvPlatform::WideToUtf8(QvPlatform::DecodeAnsi(stored));
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return std::nullopt;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) return std::nullopt;
        start = end + 1;
    }
    return name;
}

std::pair<std::string, std::string> SplitFolderAndName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {path.substr(0, std::max<std::size_t>(slash, 1)), path.substr(slash + 1)};
}

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

void CreateFolders(const std::string& folder)
{
    QvUtils::CreateRecursiveDirectory(QvPlatform::Utf8ToWide(folder));
}

// The lock file of a folder: ".<name>.lock" beside it.
std::string LockFileOf(const std::string& folder)
{
    const auto [parent, name] = SplitFolderAndName(folder);
    return parent + "/." + name + ".lock";
}

// Whether the open file is still the one the path names: a lock file that
// its last holder removed while another waited for it is no lock any more.
bool IsFileAt(int fd, const std::string& path)
{
    struct stat open {}, named {};
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Takes the exclusive lock on the lock file, without waiting when wait is
// false; -1 when it cannot be had. A file removed while this waited for it
// is left for the one that replaced it.
int LockFile(const std::string& path, bool create, bool wait)
{
    for (;;) {
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
        if (fd < 0) {
            if (create) Log("%s: cannot open the lock file %s: %s", kOrigin, path, std::strerror(errno));
            return -1;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            if (wait) Log("%s: cannot lock %s: %s", kOrigin, path, std::strerror(errno));
            close(fd);
            return -1;
        }
        if (IsFileAt(fd, path)) return fd;
        close(fd);
        if (!create) return -1;
    }
}

// Removes the lock file and gives the lock up: removed while held, so that
// nobody takes a lock on it between the two (a waiter finds it gone and
// makes a new one).
void UnlockAndRemove(int fd, const std::string& path)
{
    unlink(path.c_str());
    close(fd);
}

// Holds an exclusive lock on the folder's lock file for its lifetime and
// removes the file at the end, so that lock files do not pile up beside the
// folders. flock locks belong to the open file, so two threads of one
// process exclude each other as two processes do.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : m_path(LockFileOf(folder))
    {
        CreateFolders(SplitFolderAndName(folder).first);
        m_fd = LockFile(m_path, true, true);
    }
    ~FolderLock()
    {
        if (m_fd >= 0) UnlockAndRemove(m_fd, m_path);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    std::string m_path;
    int m_fd = -1;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the entry to a hidden temporary file beside the target and renames
// it into place only when the reader delivered all of it with its CRC-32,
// and only when nothing has taken the name meanwhile.
bool WriteEntry(ZipEntryReader& reader, const std::string& name, const std::string& target)
{
    const auto [folder, file] = SplitFolderAndName(target);
    std::string temporary = folder + "/." + file + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        Log("%s: cannot create a file in %s: %s", kOrigin, folder, std::strerror(errno));
        return false;
    }
    std::vector<std::uint8_t> block(64 * 1024);
    const char* failure = nullptr;
    while (const std::size_t n = reader.Read(block.data(), block.size())) {
        if (!WriteAll(fd, block.data(), n)) {
            failure = std::strerror(errno);
            break;
        }
    }
    if (!failure && reader.Failed()) failure = reader.Failed()->c_str();
    // Flushed before the rename: after a power cut a name never stands for
    // half a file, which nothing would ever replace.
    if (!failure && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) failure = std::strerror(errno);
    if (close(fd) != 0 && !failure) failure = std::strerror(errno);
    if (!failure && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        failure = std::strerror(errno);
    if (!failure) return true;
    unlink(temporary.c_str());
    Log("%s: %s not extracted: %s", kOrigin, name, failure);
    return false;
}

// The paths of the folder's items (not followed when links) that the test
// accepts, sorted.
template <class Test> std::vector<std::string> ListFolder(const std::string& folder, Test accepts)
{
    std::vector<std::string> paths;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return paths;
    while (const dirent* item = readdir(dir)) {
        const std::string name = item->d_name;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && accepts(name, info)) paths.push_back(path);
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The top-level files of the folder that end in ".zip" (without case).
std::vector<std::string> TopLevelArchives(const std::string& folder)
{
    return ListFolder(folder, [](const std::string& name, const struct stat& info) {
        return S_ISREG(info.st_mode) && name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
    });
}

// New content is staged in ".<name>.new-XXXXXX" beside the folder. One that
// is still there when the lock is ours was left by a run that ended before
// its swap (a crash or a power cut).
std::string StagingPrefix(const std::string& name)
{
    return "." + name + ".new-";
}
void RemoveAbandonedStaging(const std::string& parent, const std::string& name)
{
    const std::string prefix = StagingPrefix(name);
    const auto abandoned = ListFolder(parent, [&](const std::string& item, const struct stat& info) {
        return S_ISDIR(info.st_mode) && item.size() == prefix.size() + 6 && item.compare(0, prefix.size(), prefix) == 0;
    });
    for (const std::string& path : abandoned)
        QvUtils::RemoveDirectoryRecursively(QvPlatform::Utf8ToWide(path), true);
}

// Puts the staged folder in the place of folder; the old content is removed
// afterwards. An exchange keeps the name present throughout.
bool SwapIn(const std::string& staged, const std::string& folder)
{
    if (!Exists(folder)) return rename(staged.c_str(), folder.c_str()) == 0;
    if (renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) return false;
    QvUtils::RemoveDirectoryRecursively(QvPlatform::Utf8ToWide(staged), true);
    return true;
}

std::optional<std::string> Native(const std::wstring& path)
{
    auto native = QvPlatform::NativePath(std::wstring_view(path));
    if (native) {
        while (native->size() > 1 && native->back() == '/')
            native->pop_back();
    }
    return native;
}

} // namespace

TemplateManager::TemplateManager(std::wstring subFolder, ZipLimits limits)
    : m_subFolder(std::move(subFolder)), m_limits(limits)
{
}

std::wstring TemplateManager::GetExtractFolder(const std::wstring& archive) const
{
    std::wstring folder = archive;
    QvUtils::RemoveFileSpec(folder);
    std::wstring name(PathFindFileNameW(archive.c_str()));
    name.resize(static_cast<std::size_t>(PathFindExtensionW(name.c_str()) - name.c_str()));
    return QvUtils::CombinePath(QvUtils::CombinePath(folder, m_subFolder), name);
}

bool TemplateManager::ExtractTemplates(const std::wstring& archive, bool emptyFirst)
{
    const auto source = Native(archive);
    const auto folder = Native(GetExtractFolder(archive));
    if (!source || !folder) return false;
    FolderLock lock(*folder);
    if (!lock.Held()) return false;
    Budget budget{m_limits.maxTotalSize};
    if (!emptyFirst) return ExtractWithNested(*source, *folder, budget);

    // The new content is built beside the folder and swapped in only when
    // complete, so a damaged or refused archive leaves the old templates.
    const auto [parent, name] = SplitFolderAndName(*folder);
    RemoveAbandonedStaging(parent, name);
    std::string staged = parent + "/" + StagingPrefix(name) + "XXXXXX";
    if (!mkdtemp(staged.data())) {
        Log("%s: cannot create a folder in %s: %s", kOrigin, parent, std::strerror(errno));
        return false;
    }
    if (ExtractWithNested(*source, staged, budget) && SwapIn(staged, *folder)) return true;
    Log("%s: %s keeps its previous content", kOrigin, *folder);
    QvUtils::RemoveDirectoryRecursively(QvPlatform::Utf8ToWide(staged), true);
    return false;
}

bool TemplateManager::ExtractTemplate(const std::wstring& archive, const std::wstring& folder)
{
    const auto source = Native(archive);
    const auto target = Native(folder);
    if (!source || !target) return false;
    FolderLock lock(*target);
    if (!lock.Held()) return false;
    Budget budget{m_limits.maxTotalSize};
    return ExtractInto(*source, *target, budget);
}

bool TemplateManager::ExtractWithNested(const std::string& archive, const std::string& folder, Budget& budget) const
{
    bool complete = ExtractInto(archive, folder, budget);
    for (const std::string& inner : TopLevelArchives(folder))
        complete = ExtractInto(inner, folder, budget) && complete;
    return complete;
}

bool TemplateManager::ExtractInto(const std::string& archivePath, const std::string& folder, Budget& budget) const
{
    if (!Exists(archivePath)) return true;
    std::string error;
    const auto archive = ZipArchive::Open(archivePath, m_limits.maxEntries, &error);
    if (!archive) {
        Log("%s: %s refused: %s", kOrigin, archivePath, error);
        return false;
    }
    bool complete = true;
    for (const ZipEntry& entry : archive->Entries()) {
        if (entry.isDirectory) continue;
        if (entry.isLink) {
            Log("%s: %s skipped: a link", kOrigin, entry.name);
            continue;
        }
        const auto relative = EntryRelativePath(entry.name);
        const std::string target = relative ? QvUtils::CombinePathInside(folder, *relative) : std::string();
        if (target.empty()) {
            Log("%s: %s refused: the name leads out of the folder", kOrigin, entry.name);
            complete = false;
            continue;
        }
        if (Exists(target)) continue;
        if (entry.uncompressedSize > m_limits.maxEntrySize || entry.uncompressedSize > budget.left) {
            Log("%s: %s refused: %I64u bytes exceed the size limit", kOrigin, entry.name, entry.uncompressedSize);
            complete = false;
            continue;
        }
        const auto reader = archive->OpenEntry(entry, &error);
        if (!reader) {
            Log("%s: %s refused: %s", kOrigin, entry.name, error);
            complete = false;
            continue;
        }
        CreateFolders(SplitFolderAndName(target).first);
        Log("%s:Extracting file %s to %s", kOrigin, entry.name, target);
        if (WriteEntry(*reader, entry.name, target))
            budget.left -= entry.uncompressedSize;
        else
            complete = false;
    }
    return complete;
}

bool TemplateManager::RemoveLockFile(const std::wstring& folder)
{
    const auto native = Native(folder);
    if (!native) return false;
    const std::string path = LockFileOf(*native);
    const int fd = LockFile(path, false, false);
    if (fd < 0) return !Exists(path);
    UnlockAndRemove(fd, path);
    return true;
}

ZipLimits ReadZipLimits(LPCWSTR iniPath)
{
    constexpr LPCWSTR kSection = L"Archives";
    ZipLimits limits;
    const auto read = [&](LPCWSTR key) { return static_cast<int>(GetPrivateProfileIntW(kSection, key, 0, iniPath)); };
    if (const int entries = read(L"MaxEntries"); entries > 0) limits.maxEntries = static_cast<std::uint32_t>(entries);
    if (const int megabytes = read(L"MaxEntryMB"); megabytes > 0)
        limits.maxEntrySize = static_cast<std::uint64_t>(megabytes) << 20;
    if (const int megabytes = read(L"MaxTotalMB"); megabytes > 0)
        limits.maxTotalSize = static_cast<std::uint64_t>(megabytes) << 20;
    return limits;
}

} // namespace QvCommon
