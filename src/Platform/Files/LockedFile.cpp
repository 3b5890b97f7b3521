#include "Platform/Files/LockedFile.h"

#include "Platform/Win/Error.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QvPlatform {
namespace {

FileStamp StampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// How a rewrite sets the mode of a file that exists already.
enum class ExistingMode { Kept, Replaced };

constexpr int kMaxLinkHops = 40; // as many as the kernel follows

// The file a rewrite of path replaces: where the chain of symbolic links that
// path starts ends (an administrator may keep the real file elsewhere), else
// path itself. Null with errno set when the chain cannot be read or does not end.
std::optional<std::string> RewriteTarget(std::string path)
{
    for (int hop = 0;; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hop == kMaxLinkHops) {
            errno = ELOOP;
            return std::nullopt;
        }
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == static_cast<ssize_t>(sizeof buffer)) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string target(buffer, static_cast<std::size_t>(n));
        // A relative target is relative to the link's folder.
        const auto slash = path.find_last_of('/');
        path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
}

// Writes bytes into a new temporary file beside the file path names and
// renames it over that file. With keepLocked the new file is locked
// exclusively before it becomes visible and its descriptor is returned;
// otherwise it is closed (0). Returns -1 on failure with the last error set;
// the file is then untouched.
int ReplaceByRename(const std::string& path, std::string_view bytes, mode_t mode, ExistingMode existing,
                    bool keepLocked)
{
    const std::optional<std::string> target = RewriteTarget(path);
    if (!target) {
        SetLastErrorFromErrno();
        return -1;
    }
    struct stat st {};
    if (::lstat(target->c_str(), &st) == 0) {
        // Read-only as Windows has it, judged by the mode bits: a rename asks
        // for no write permission on the file, and root passes every check.
        if (!(st.st_mode & S_IWUSR)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
        if (existing == ExistingMode::Kept) mode = st.st_mode & 07777;
    }

    std::string temp = *target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorForPath(*target, errno);
        return -1;
    }
    const bool ok = (!keepLocked || ::flock(fd, LOCK_EX) == 0) && ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) &&
                    ::fsync(fd) == 0 && ::rename(temp.c_str(), target->c_str()) == 0;
    if (!ok) {
        SetLastErrorFromErrno();
        ::close(fd);
        ::unlink(temp.c_str());
        return -1;
    }
    if (keepLocked) return fd;
    ::close(fd);
    return 0;
}

} // namespace

DWORD SetLastErrorForPath(const std::string& path, int err)
{
    if (err == ENOENT) {
        const auto slash = path.find_last_of('/');
        struct stat st {};
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        const DWORD code = (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND
                                                                                       : ERROR_PATH_NOT_FOUND;
        SetLastError(code);
        return code;
    }
    return SetLastErrorFromErrno(err);
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode)
{
    return ReplaceByRename(path, bytes, mode, ExistingMode::Kept, false) == 0;
}

bool WritePrivateFileAtomic(const std::string& path, std::string_view bytes)
{
    return ReplaceByRename(path, bytes, 0600, ExistingMode::Replaced, false) == 0;
}

std::optional<LockedFile> LockedFile::Open(const std::string& path, Mode mode, mode_t createMode)
{
    for (;;) {
        const int flags = (mode == Mode::Exclusive ? (O_RDWR | O_CREAT) : O_RDONLY) | O_CLOEXEC;
        const int fd = ::open(path.c_str(), flags, createMode);
        if (fd < 0) {
            if (mode == Mode::Shared && errno == ENOENT) return LockedFile(path, -1, FileStamp{});
            SetLastErrorForPath(path, errno);
            return std::nullopt;
        }
        int rc;
        do rc = ::flock(fd, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH);
        while (rc != 0 && errno == EINTR);
        struct stat byFd {}, byPath {};
        if (rc != 0 || ::fstat(fd, &byFd) != 0) {
            SetLastErrorFromErrno();
            ::close(fd);
            return std::nullopt;
        }
        // Replaced (or removed) while we waited for the lock: take the new file.
        if (::stat(path.c_str(), &byPath) != 0 || byPath.st_ino != byFd.st_ino || byPath.st_dev != byFd.st_dev) {
            ::close(fd);
            continue;
        }
        return LockedFile(path, fd, StampOf(byFd));
    }
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd), m_stamp(other.m_stamp)
{
    other.m_fd = -1;
}

LockedFile::~LockedFile()
{
    if (m_fd >= 0) ::close(m_fd); // closing releases the lock
}

std::optional<std::string> LockedFile::ReadAll() const
{
    std::string out;
    if (m_fd < 0) return out;
    char buf[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(m_fd, buf, sizeof buf, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        offset += n;
    }
    return out;
}

bool LockedFile::Replace(std::string_view bytes)
{
    if (m_fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The new file is locked before it becomes visible, so the lock is held
    // without a gap; lockers waiting on the old file find it replaced.
    const int fd = ReplaceByRename(m_path, bytes, 0644, ExistingMode::Kept, true);
    if (fd < 0) return false;
    ::close(m_fd);
    m_fd = fd;
    struct stat st {};
    if (::fstat(m_fd, &st) == 0) m_stamp = StampOf(st);
    return true;
}

} // namespace QvPlatform
