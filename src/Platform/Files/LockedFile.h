// Files that several processes read and rewrite: each read holds a shared
// lock, each read-modify-write an exclusive one, and a rewrite goes to a
// temporary file in the same folder that is renamed into place, so a reader
// sees the old or the new content, never a mix. The lock is taken on the
// file itself; a locker that finds the file replaced while it waited takes
// the new file instead.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace QvPlatform {

// Sets the last error for a failed operation on path: ENOENT is
// ERROR_PATH_NOT_FOUND when the folder is missing, else ERROR_FILE_NOT_FOUND,
// as Windows reports them. Returns the code.
DWORD SetLastErrorForPath(const std::string& path, int err);

// Writes bytes to path through a temporary file in the same folder, flushed
// to disk and renamed into place. A new file gets mode; an existing one keeps
// its mode. Where path is a symbolic link, the file it leads to is rewritten
// (in that file's folder) and the link stays a link. A file without its
// owner's write bit is read-only, as Windows has it, for root too: its
// rewrite fails with ERROR_ACCESS_DENIED. Sets the last error and returns
// false on failure (the old content is then untouched).
bool WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0644);
// WriteFileAtomic for a file of secrets: mode 0600, also where the file
// existed with a wider mode.
bool WritePrivateFileAtomic(const std::string& path, std::string_view bytes);

// Identity of a file's content version: changes whenever the file is replaced
// or written.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long mtimeNs = 0;
    long long ctimeNs = 0; // also moves when a rewrite sets the modification time back
    bool operator==(const FileStamp&) const = default;
};

class LockedFile {
public:
    enum class Mode { Shared, Exclusive };

    // Opens and locks the file. A shared open of a missing file succeeds with
    // exists() false; an exclusive open creates the file (empty, with
    // createMode) and its folder is expected to exist. Null on failure, with
    // the last error set.
    static std::optional<LockedFile> Open(const std::string& path, Mode mode, mode_t createMode = 0644);

    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&&) = delete;
    ~LockedFile();

    bool exists() const { return m_fd >= 0; }
    const FileStamp& stamp() const { return m_stamp; }
    // The whole content; null on a read error (last error set).
    std::optional<std::string> ReadAll() const;
    // Replaces the content as WriteFileAtomic does (exclusive lock only); the
    // lock stays held.
    bool Replace(std::string_view bytes);

private:
    LockedFile(std::string path, int fd, const FileStamp& stamp) : m_path(std::move(path)), m_fd(fd), m_stamp(stamp) {}

    std::string m_path;
    int m_fd = -1;
    FileStamp m_stamp;
};

} // namespace QvPlatform
