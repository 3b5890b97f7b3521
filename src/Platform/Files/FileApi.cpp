/*
 * Provides Win32 file functions on POSIX calls. Each path goes through NativePath first. A handle
 * is a QvKernelObject subclass: QvFile owns an open descriptor, and QvFind holds a list of names
 * that StartFind takes once and FindNext hands out one by one. Each wide-character entry point
 * converts its text to UTF-8 and forwards to the narrow one. Failures set Win32 last-error codes:
 * some are chosen directly and the rest come from errno. Copies and cross-device moves write a
 * temporary file beside the target and then rename it into place.
 */
#include "Platform/Files/FileApi.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/FileTimeValue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using QvPlatform::NativePath;

// ---- helpers --------------------------------------------------------------------

struct QvFile : QvKernelObject {
    // Takes ownership of the descriptor. The native path is kept so that the file can be removed
    // on close.
    QvFile(int fd, std::string path, bool deleteOnClose) : fd(fd), path(std::move(path)), deleteOnClose(deleteOnClose)
    {
    }
    // The descriptor is closed first and the name removed after, so a delete-on-close file
    // disappears when its handle object is destroyed.
    ~QvFile() override
    {
        ::close(fd);
        if (deleteOnClose) ::unlink(path.c_str());
    }
    int fd;
    std::string path;
    bool deleteOnClose;
};

// A snapshot of matching names taken when the search starts; next is the index of the next name to
// try, and later changes in the folder are not seen.
struct QvFind : QvKernelObject {
    std::string folder; // native, with a trailing '/' (empty for the current folder)
    std::vector<std::string> names;
    std::size_t next = 0;
};

// A null path is passed on as an empty string, and NativePath decides what happens to it.
std::optional<std::string> Native(LPCSTR path) { return NativePath(std::string_view(path ? path : "")); }
std::string Utf8(LPCWSTR text) { return text ? QvPlatform::WideToUtf8(text) : std::string(); }

// Removes trailing separators (not the root's), so that a link named with a
// trailing separator is not followed.
std::string WithoutTrailingSeparators(std::string path)
{
    // For example, "/a/b//" becomes "/a/b", while "/" and "///" both end as "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string LastName(const std::string& path)
{
    const std::string trimmed = WithoutTrailingSeparators(path);
    // For "/tmp/x/" this gives "x"; for the root "/" it gives an empty name.
    const auto slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Failed descriptor operations: EBADF on an open handle means it lacks the access.
BOOL FailFd(int err)
{
    // A read on a directory handle fails with EISDIR, which becomes ERROR_INVALID_FUNCTION.
    if (err == EBADF)
        SetLastError(ERROR_ACCESS_DENIED);
    else if (err == EISDIR)
        SetLastError(ERROR_INVALID_FUNCTION);
    else
        QvPlatform::SetLastErrorFromErrno(err);
    return FALSE;
}

BOOL FailPath(const std::string& path, int err)
{
    QvPlatform::SetLastErrorForPath(path, err);
    return FALSE;
}

BOOL Fail(DWORD code)
{
    SetLastError(code);
    return FALSE;
}

FILETIME ToFileTime(const timespec& ts)
{
    return QvPlatform::ToFileTime(QvPlatform::FileTimeFromUnix(ts.tv_sec, ts.tv_nsec));
}

timespec ToTimespec(const FILETIME& ft)
{
    // The value is clamped to LLONG_MAX so that the signed subtraction of the epoch cannot
    // overflow; ticks are 100-nanosecond units.
    const ULONGLONG value = std::min<ULONGLONG>(QvPlatform::ToUInt64(ft), LLONG_MAX);
    const long long ticks = static_cast<long long>(value) - static_cast<long long>(QvPlatform::kUnixEpochAsFileTime);
    long long seconds = ticks / 10000000LL, rest = ticks % 10000000LL;
    // Floor division keeps tv_nsec in range: ticks of -1 give seconds -1 with rest 9999999, so
    // tv_nsec is 999999900.
    if (rest < 0) {
        rest += 10000000LL;
        --seconds;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

// The birth time where the file system keeps one, else the earlier of the
// change and modification times.
timespec BirthTime(int dirFd, const char* path, int flags, const struct stat& st)
{
    struct statx sx {};
    // statx can succeed without filling the birth time, so the mask is checked before the value is
    // used.
    if (::statx(dirFd, path, flags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        return timespec{static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    const auto earlier = [](const timespec& a, const timespec& b) {
        return (a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec)) ? a : b;
    };
    return earlier(st.st_ctim, st.st_mtim);
}

bool IsUnsetTime(const FILETIME* ft)
{
    // Both an all-zero and an all-ones FILETIME count as unset, and SetFileTime leaves that time
    // unchanged.
    return !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
           (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
}

// Writes text into a caller's buffer with the GetFullPathName contract.
template <class Ch> DWORD ReturnPath(const std::basic_string<Ch>& text, DWORD size, Ch* buffer, Ch** filePart)
{
    // When the buffer is too small it returns the size needed including the terminator, and on
    // success the length without it: "/a/b" with size 4 returns 5, and with size 5 it copies and
    // returns 4.
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    if (filePart) {
        const auto slash = text.find_last_of(Ch('/'));
        // A path ending in a separator has no file part, so filePart is set to null.
        if (!text.empty() && text.back() == Ch('/'))
            *filePart = nullptr;
        else
            *filePart = buffer + (slash == std::basic_string<Ch>::npos ? 0 : slash + 1);
    }
    return static_cast<DWORD>(text.size());
}

// ---- copying ----------------------------------------------------------------------

bool CopyContent(int in, int out)
{
    // copy_file_range with null offsets advances both descriptors, so the read/write fallback goes
    // on from where the kernel copy stopped; once the fallback is chosen it is kept for the rest
    // of the copy.
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            // Each call asks for up to 1 GiB; a result of 0 is end of file.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            // These errors mean the kernel cannot copy between these files, so the copy switches
            // to plain reads and writes; any other error fails the copy.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
            kernelCopy = false;
        }
        char buffer[65536];
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        // Partial writes are repeated until the whole chunk is out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

// Copies the regular file source to target through a temporary file beside
// target. With noReplace an existing target fails with ERROR_FILE_EXISTS.
BOOL CopyPath(const std::string& source, const std::string& target, bool noReplace)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return FailPath(source, errno);
    struct stat st {};
    // Only regular files are copied; anything else fails with ERROR_ACCESS_DENIED.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return Fail(ERROR_ACCESS_DENIED);
    }
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        DWORD refusal = ERROR_SUCCESS;
        // A target that is the source itself (same device and inode) gives ERROR_SHARING_VIOLATION
        // before noReplace is even looked at.
        if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
            refusal = ERROR_SHARING_VIOLATION;
        else if (noReplace)
            refusal = ERROR_FILE_EXISTS;
        else if (S_ISDIR(existing.st_mode) || QvPlatform::IsReadOnlyMode(existing.st_mode))
            refusal = ERROR_ACCESS_DENIED;
        if (refusal != ERROR_SUCCESS) {
            ::close(in);
            return Fail(refusal);
        }
    }
    // The temporary file sits beside the target so that the final rename stays on one file system;
    // mkostemp replaces the X characters in place.
    std::string temp = target + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        return FailPath(target, err);
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // Mode bits and access and modification times are copied onto the temporary file. errno is
    // read here but only used when something failed.
    bool ok = CopyContent(in, out) && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
    int err = errno;
    ::close(in);
    // Errors deferred until close are counted, but they do not replace an earlier error.
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        // With noReplace, RENAME_NOREPLACE also refuses a target that appeared after the stat
        // check, and its EEXIST becomes ERROR_FILE_EXISTS.
        const int rc = noReplace ? ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE)
                                 : ::rename(temp.c_str(), target.c_str());
        ok = rc == 0;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(err == EEXIST ? ERROR_FILE_EXISTS : QvPlatform::Win32ErrorFromErrno(err));
    }
    return TRUE;
}

// ---- listing ------------------------------------------------------------------------

void CopyName(WIN32_FIND_DATAA& data, const std::string& name)
{
    // Names longer than the fixed buffer are cut to MAX_PATH - 1 characters plus a terminator.
    const std::size_t n = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::memcpy(data.cFileName, name.data(), n);
    data.cFileName[n] = 0;
}

void CopyName(WIN32_FIND_DATAW& data, const std::string& name)
{
    // The cut is counted in wide characters after conversion.
    const std::wstring wide = QvPlatform::Utf8ToWide(name);
    const std::size_t n = std::min<std::size_t>(wide.size(), MAX_PATH - 1);
    std::wmemcpy(data.cFileName, wide.data(), n);
    data.cFileName[n] = 0;
}

// Fills data for the entry name of the search; false when it has gone since
// the listing was taken.
template <class Data> bool FillFindData(const QvFind& find, const std::string& name, Data* data)
{
    // An empty folder means the current folder, so the name alone is the relative path.
    const std::string full = (find.folder.empty() ? std::string() : find.folder) + name;
    struct stat st {};
    // The entry was removed after the listing was taken; FillNext then moves on to the next name.
    if (::lstat(full.c_str(), &st) != 0) return false;
    const bool isLink = S_ISLNK(st.st_mode);
    bool followed = false;
    if (isLink) {
        struct stat target {};
        // A link to an existing target reports the target's metadata. A dangling link keeps its
        // own, and followed stays false.
        if (::stat(full.c_str(), &target) == 0) {
            st = target;
            followed = true;
        }
    }
    *data = Data{};
    data->dwFileAttributes = QvPlatform::FileAttributesFromStat(st, name.c_str(), isLink);
    // A dangling link is read with AT_SYMLINK_NOFOLLOW so that statx looks at the link and does
    // not fail on the missing target.
    data->ftCreationTime =
        ToFileTime(BirthTime(AT_FDCWD, full.c_str(), (isLink && !followed) ? AT_SYMLINK_NOFOLLOW : 0, st));
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    // Directories report a size of 0.
    if (!S_ISDIR(st.st_mode)) {
        const auto size = static_cast<ULONGLONG>(st.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
    }
    CopyName(*data, name);
    return true;
}

template <class Data> bool FillNext(QvFind& find, Data* data)
{
    // next moves past each name, including ones that vanished, so a later call never retries them.
    while (find.next < find.names.size())
        if (FillFindData(find, find.names[find.next++], data)) return true;
    return false;
}

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

// Takes the listing of a search; null with the last error set when nothing matches.
QvFind* StartFind(const std::string& pattern)
{
    std::size_t split = pattern.size();
    while (split > 0 && !QvPlatform::IsPathSeparator(pattern[split - 1]))
        --split;
    const std::string folderText = pattern.substr(0, split);
    const std::string namePattern = pattern.substr(split);
    if (namePattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::string folder;
    if (!folderText.empty()) {
        auto native = NativePath(folderText);
        if (!native) return nullptr;
        folder = std::move(*native);
        // The trailing '/' lets folder + name form the entry's path.
        if (folder.back() != '/') folder += '/';
    }
    const char* const listed = folder.empty() ? "." : folder.c_str();

    auto find = std::make_unique<QvFind>();
    find->folder = folder;
    struct stat st {};
    // A pattern without wildcards that names an existing entry is returned as one entry, spelled
    // as the caller wrote it, with no "." or "..".
    if (!HasWildcard(namePattern) && ::lstat((folder + namePattern).c_str(), &st) == 0) {
        find->names.push_back(namePattern); // found as written: no listing needed
        return find.release();
    }

    DIR* dir = ::opendir(listed);
    if (!dir) {
        if (errno == ENOENT || errno == ENOTDIR)
            SetLastError(ERROR_PATH_NOT_FOUND);
        else
            QvPlatform::SetLastErrorFromErrno();
        return nullptr;
    }
    // The pattern is converted to wide text once; each entry's name is converted for the
    // comparison.
    const std::wstring widePattern = QvPlatform::Utf8ToWide(namePattern);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (QvPlatform::MatchFilePattern(widePattern, QvPlatform::Utf8ToWide(name))) find->names.emplace_back(name);
    }
    ::closedir(dir);
    // Names are sorted without regard to case, with ties broken by byte order, so the order is
    // fixed even when names differ only in case.
    std::sort(find->names.begin(), find->names.end(), [](const std::string& a, const std::string& b) {
        const int byCase = QvPlatform::CompareNoCase(std::string_view(a), std::string_view(b));
        return byCase != 0 ? byCase < 0 : a < b;
    });
    if (folder != "/") {
        // Windows lists the folder itself and its parent first.
        for (const char* dots : {"..", "."})
            if (QvPlatform::MatchFilePattern(widePattern, dots == std::string_view(".") ? L"." : L".."))
                find->names.insert(find->names.begin(), dots);
    }
    if (find->names.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return find.release();
}

template <class Data> HANDLE FindFirst(const std::string& pattern, Data* data)
{
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    QvFind* find = StartFind(pattern);
    if (!find) return INVALID_HANDLE_VALUE;
    // Every listed entry can vanish before the first fill; the search object is released so that
    // no handle is returned.
    if (!FillNext(*find, data)) {
        find->Release();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return find;
}

template <class Data> BOOL FindNext(HANDLE handle, Data* data)
{
    // A handle that is not a search gives FALSE without a code set here.
    auto* find = QvPlatform::HandleAs<QvFind>(handle);
    if (!find) return FALSE;
    if (!data) return Fail(ERROR_INVALID_PARAMETER);
    // When the names run out the handle stays valid until FindClose.
    if (!FillNext(*find, data)) return Fail(ERROR_NO_MORE_FILES);
    return TRUE;
}

// ---- temporary names ------------------------------------------------------------------

UINT TempFileName(const std::string& folder, const std::string& prefix, UINT unique, std::string& name)
{
    std::string base = folder;
    // A separator is added only when the folder does not already end in one.
    if (!base.empty() && !QvPlatform::IsPathSeparator(base.back())) base += QvPlatform::PreferredSeparator(base);
    // At most three characters of the prefix (whole UTF-8 sequences).
    std::size_t cut = 0;
    // Counts up to three characters by stepping over UTF-8 continuation bytes (10xxxxxx): for
    // "ab\xC3\xA9d" the cut keeps "ab\xC3\xA9".
    for (int chars = 0; cut < prefix.size() && chars < 3; ++chars) {
        ++cut;
        while (cut < prefix.size() && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80)
            ++cut;
    }
    base += prefix.substr(0, cut);
    // The number is written in upper-case hex without leading zeros, so prefix "tmp" and number
    // 0x1A2 give "tmp1A2.tmp".
    auto formed = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", number);
        return base + hex + ".tmp";
    };
    // With a caller's number only its low 16 bits are used, and nothing is created or checked.
    if (unique != 0) {
        name = formed(unique & 0xFFFF);
        return unique & 0xFFFF;
    }
    // The counter is seeded once per process from the clock mixed with the process id, so
    // processes start at different numbers; it is atomic because threads share it.
    static std::atomic<unsigned> counter{static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ static_cast<unsigned>(::getpid()))};
    for (int attempt = 0; attempt < 0xFFFF; ++attempt) {
        // The modulo and plus one keep the number in 1 to 0xFFFF, never 0, because 0 is the
        // failure result.
        const UINT number = (counter.fetch_add(1) % 0xFFFF) + 1;
        const std::string candidate = formed(number);
        auto native = NativePath(candidate);
        if (!native) return 0;
        // O_EXCL claims the name; the empty file is left on disk for the caller.
        const int fd = ::open(native->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            name = candidate;
            return number;
        }
        // Only a name that is already taken leads to the next number; any other error ends the
        // search.
        if (errno != EEXIST) {
            QvPlatform::SetLastErrorForPath(*native, errno);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

} // namespace

namespace QvPlatform {

DWORD FileAttributesFromStat(const struct stat& st, const char* name, bool isLink)
{
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    // Symbolic links are never reported read-only.
    if (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    // A name that starts with a dot is hidden, except "." and "..".
    if (name && name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (isLink) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    // A file with no attribute set reports FILE_ATTRIBUTE_NORMAL, as Win32 does.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool MatchFilePattern(std::wstring_view pattern, std::wstring_view name)
{
    // "*.*" is treated as "*", so it also matches names without a dot.
    if (pattern == L"*.*") pattern = L"*";
    std::wstring p(pattern), n(name);
    MakeUpperInPlace(p);
    MakeUpperInPlace(n);
    // Wildcard matching with backtracking: star remembers the last '*' and mark the name position
    // it has absorbed up to. For "A*C" against "ABBC", '*' first absorbs nothing, fails on 'B',
    // then absorbs one character at a time until 'C' lines up.
    std::size_t pi = 0, ni = 0, star = std::wstring::npos, mark = 0;
    while (ni < n.size()) {
        // Both strings are upper-cased first, so the match ignores case.
        if (pi < p.size() && (p[pi] == L'?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == L'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::wstring::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest of the name.
    while (pi < p.size() && p[pi] == L'*')
        ++pi;
    return pi == p.size();
}

} // namespace QvPlatform

// ---- opening, reading and writing -----------------------------------------------------

HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE)
{
    const auto path = Native(fileName);
    if (!path) return INVALID_HANDLE_VALUE;
    const bool wantsWrite = access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
    const bool wantsRead = access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
    // O_APPEND is used only when FILE_APPEND_DATA comes without any full write right.
    const bool appendOnly = (access & FILE_APPEND_DATA) && !(access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
    const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    // TRUNCATE_EXISTING needs write access, as in Win32.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !wantsWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }

    int flags = O_CLOEXEC | (appendOnly ? O_APPEND : 0);
    // CREATE_ALWAYS without write access still needs a writable descriptor to truncate, so it
    // opens read-write.
    if (wantsWrite || truncate)
        flags |= (wantsRead || !wantsWrite) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    // The read-only attribute only affects the mode of a newly created file, and the umask still
    // applies.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    const bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;

    bool created = false;
    int fd = -1;
    if (mayCreate) {
        // O_EXCL is tried first to learn whether the file was created; for OPEN_ALWAYS and
        // CREATE_ALWAYS an existing file is then opened without creation.
        fd = ::open(path->c_str(), flags | O_CREAT | O_EXCL, mode);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST && disposition != CREATE_NEW) fd = ::open(path->c_str(), flags);
    } else {
        fd = ::open(path->c_str(), flags);
    }
    // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS and without truncation, and then
    // always read-only.
    if (fd < 0 && errno == EISDIR && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) && !truncate)
        fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else if (err == EISDIR)
            SetLastError(ERROR_ACCESS_DENIED);
        else
            QvPlatform::SetLastErrorForPath(*path, err);
        return INVALID_HANDLE_VALUE;
    }

    struct stat st {};
    DWORD refusal = ERROR_SUCCESS;
    if (::fstat(fd, &st) != 0)
        refusal = QvPlatform::Win32ErrorFromErrno(errno);
    else if (S_ISDIR(st.st_mode) && (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || truncate))
        refusal = ERROR_ACCESS_DENIED;
    else if (!created && (wantsWrite || truncate) && QvPlatform::IsReadOnlyMode(st.st_mode))
        refusal = ERROR_ACCESS_DENIED; // honoured for root too, as Windows does
    else if (truncate && !created && ::ftruncate(fd, 0) != 0)
        refusal = QvPlatform::Win32ErrorFromErrno(errno);
    if (refusal != ERROR_SUCCESS) {
        ::close(fd);
        SetLastError(refusal);
        return INVALID_HANDLE_VALUE;
    }
    // An existing file opened by OPEN_ALWAYS or CREATE_ALWAYS still succeeds but sets
    // ERROR_ALREADY_EXISTS, as Win32 does.
    const bool existed = mayCreate && !created && disposition != CREATE_NEW;
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    // The native path is stored for delete-on-close; the flag is turned into a bool.
    return new QvFile(fd, *path, flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE);
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile)
{
    const std::string name = Utf8(fileName);
    return CreateFileA(name.c_str(), access, shareMode, security, disposition, flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped)
{
    // Zeroed first so that a failure before any read still reports 0 bytes.
    if (read) *read = 0;
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    // Overlapped I/O is not supported.
    if (overlapped || (!buffer && count)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    // Reads repeat until count bytes arrive; fewer come back only at end of file, which is still
    // success.
    while (done < count) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // On failure the bytes already read are still reported.
            if (read) *read = done;
            return FailFd(errno);
        }
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    if (read) *read = done;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (written) *written = 0;
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    if (overlapped || (!buffer && count)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD done = 0;
    while (done < count) {
        // Partial writes are repeated until every byte is written or an error occurs.
        const ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written) *written = done;
            return FailFd(errno);
        }
        done += static_cast<DWORD>(n);
    }
    if (written) *written = done;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, PLARGE_INTEGER size)
{
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    if (!size) return Fail(ERROR_INVALID_PARAMETER);
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return FailFd(errno);
    // Directory handles report a size of 0.
    size->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.u.HighPart);
    // The last error is cleared so that callers can tell a real low part of 0xFFFFFFFF from
    // INVALID_FILE_SIZE on failure.
    SetLastError(ERROR_SUCCESS);
    return size.u.LowPart;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod)
{
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    const int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                       : moveMethod == FILE_CURRENT ? SEEK_CUR
                       : moveMethod == FILE_END     ? SEEK_END
                                                    : -1;
    if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
    const off_t position = ::lseek(file->fd, static_cast<off_t>(distance.QuadPart), whence);
    // lseek gives EINVAL for a resulting negative position, which becomes ERROR_NEGATIVE_SEEK.
    if (position < 0) return errno == EINVAL ? Fail(ERROR_NEGATIVE_SEEK) : FailFd(errno);
    if (newPosition) newPosition->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG highDistance, DWORD moveMethod)
{
    LARGE_INTEGER move{};
    // With highDistance the move is the 64-bit high:low pair, so distance -1 with high 0 moves by
    // 0xFFFFFFFF; without it, distance is sign-extended, so -1 moves back one byte.
    if (highDistance) {
        move.u.LowPart = static_cast<DWORD>(distance);
        move.u.HighPart = *highDistance;
    } else {
        move.QuadPart = distance;
    }
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handle, move, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
    // The high part of the new position goes back through highDistance.
    if (highDistance) *highDistance = position.u.HighPart;
    // Success clears the last error so that a low part equal to INVALID_SET_FILE_POINTER can be
    // told from failure.
    SetLastError(ERROR_SUCCESS);
    return position.u.LowPart;
}

BOOL SetEndOfFile(HANDLE handle)
{
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    // The file is cut or extended to the current position.
    if (position < 0 || ::ftruncate(file->fd, position) != 0) return FailFd(errno);
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    // EINVAL means the descriptor cannot be synced, and that counts as success.
    if (::fsync(file->fd) != 0 && errno != EINVAL) return FailFd(errno);
    return TRUE;
}

BOOL GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite)
{
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return FailFd(errno);
    // AT_EMPTY_PATH with an empty path makes statx look at the open descriptor itself.
    if (creation) *creation = ToFileTime(BirthTime(file->fd, "", AT_EMPTY_PATH, st));
    if (lastAccess) *lastAccess = ToFileTime(st.st_atim);
    if (lastWrite) *lastWrite = ToFileTime(st.st_mtim);
    return TRUE;
}

// The creation time is ignored: it cannot be set here.
BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    auto* file = QvPlatform::HandleAs<QvFile>(handle);
    if (!file) return FALSE;
    timespec times[2];
    // UTIME_OMIT leaves that timestamp as it is.
    times[0] = IsUnsetTime(lastAccess) ? timespec{0, UTIME_OMIT} : ToTimespec(*lastAccess);
    times[1] = IsUnsetTime(lastWrite) ? timespec{0, UTIME_OMIT} : ToTimespec(*lastWrite);
    if (::futimens(file->fd, times) != 0) return FailFd(errno);
    return TRUE;
}

// ---- attributes -------------------------------------------------------------------------

DWORD GetFileAttributesA(LPCSTR fileName)
{
    auto path = Native(fileName);
    if (!path) return INVALID_FILE_ATTRIBUTES;
    // Trailing separators are removed so that lstat looks at a link itself and does not follow it.
    const std::string trimmed = WithoutTrailingSeparators(*path);
    struct stat st {};
    if (::lstat(trimmed.c_str(), &st) != 0) {
        QvPlatform::SetLastErrorForPath(trimmed, errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    const bool isLink = S_ISLNK(st.st_mode);
    if (isLink) {
        struct stat target {};
        // A link's attributes come from its target plus the reparse flag; a dangling link keeps
        // its own.
        if (::stat(trimmed.c_str(), &target) == 0) st = target;
    }
    return QvPlatform::FileAttributesFromStat(st, LastName(trimmed).c_str(), isLink);
}

DWORD GetFileAttributesW(LPCWSTR fileName) { return GetFileAttributesA(Utf8(fileName).c_str()); }

BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(ERROR_INVALID_PARAMETER);
    auto path = Native(fileName);
    if (!path) return FALSE;
    struct stat st {};
    // stat follows links, so the target's mode is changed.
    if (::stat(path->c_str(), &st) != 0) return FailPath(*path, errno);
    if (S_ISDIR(st.st_mode)) return TRUE; // a folder's read-only flag has no meaning here
    const mode_t mode = st.st_mode & 07777;
    mode_t wanted = mode;
    // Only the read-only flag is used. Setting it clears every write bit (0644 becomes 0444);
    // clearing it on a read-only file adds owner write (0444 becomes 0644). Other attributes are
    // ignored.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        wanted = mode & ~static_cast<mode_t>(0222);
    else if (QvPlatform::IsReadOnlyMode(st.st_mode))
        wanted = mode | 0200;
    if (wanted != mode && ::chmod(path->c_str(), wanted) != 0) return FailPath(*path, errno);
    return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes)
{
    return SetFileAttributesA(Utf8(fileName).c_str(), attributes);
}

// ---- folders and names ------------------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    auto path = Native(pathName);
    if (!path) return FALSE;
    // Created with 0777, reduced by the umask.
    if (::mkdir(path->c_str(), 0777) == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // A missing parent folder gives ERROR_PATH_NOT_FOUND.
    if (errno == ENOENT || errno == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
    QvPlatform::SetLastErrorFromErrno();
    return FALSE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security)
{
    return CreateDirectoryA(Utf8(path).c_str(), security);
}

BOOL RemoveDirectoryA(LPCSTR pathName)
{
    auto native = Native(pathName);
    if (!native) return FALSE;
    // Trimmed so that a link to a folder is seen as a link.
    const std::string path = WithoutTrailingSeparators(*native);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return FailPath(path, errno);
    // A link to a folder is removed as a link, and the folder stays; a link to anything else gives
    // ERROR_DIRECTORY.
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return Fail(ERROR_DIRECTORY);
        if (::unlink(path.c_str()) != 0) return FailPath(path, errno);
        return TRUE;
    }
    if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
    if (::rmdir(path.c_str()) == 0) return TRUE;
    // POSIX allows either ENOTEMPTY or EEXIST for a folder that is not empty.
    if (errno == ENOTEMPTY || errno == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return FailPath(path, errno);
}

BOOL RemoveDirectoryW(LPCWSTR path) { return RemoveDirectoryA(Utf8(path).c_str()); }

BOOL DeleteFileA(LPCSTR fileName)
{
    auto native = Native(fileName);
    if (!native) return FALSE;
    const std::string path = WithoutTrailingSeparators(*native);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return FailPath(path, errno);
    // Read-only files cannot be deleted, as on Windows, and folders are refused.
    if (S_ISDIR(st.st_mode) || QvPlatform::IsReadOnlyMode(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(path.c_str()) != 0) return FailPath(path, errno);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) { return DeleteFileA(Utf8(fileName).c_str()); }

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags)
{
    auto sourceNative = Native(existing);
    auto targetNative = Native(target);
    if (!sourceNative || !targetNative) return FALSE;
    const std::string source = WithoutTrailingSeparators(*sourceNative);
    std::string destination = WithoutTrailingSeparators(*targetNative);

    struct stat from {};
    if (::lstat(source.c_str(), &from) != 0) return FailPath(source, errno);
    struct stat to {};
    bool replacing = false;
    if (::lstat(destination.c_str(), &to) == 0) {
        // For example, with source "/d/Report.txt" and target "report.TXT" resolving to the same
        // inode, the destination becomes "/d/report.TXT". If it already equals the source, the
        // call succeeds and nothing changes.
        if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
            // The target was found without case as the source itself: a
            // rename that changes only the case of the name.
            const std::string wanted(target);
            const auto cut = wanted.find_last_of("\\/");
            const std::string name = cut == std::string::npos ? wanted : wanted.substr(cut + 1);
            const auto slash = destination.find_last_of('/');
            destination = (slash == std::string::npos ? std::string() : destination.substr(0, slash + 1)) + name;
            if (destination == source) return TRUE;
        } else if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            return Fail(ERROR_ALREADY_EXISTS);
        } else if (S_ISDIR(to.st_mode) || QvPlatform::IsReadOnlyMode(to.st_mode)) {
            return Fail(ERROR_ACCESS_DENIED);
        } else {
            replacing = true;
        }
    }
    // Without replacing, RENAME_NOREPLACE refuses a target that appeared after the check and does
    // not overwrite it.
    const int rc = replacing ? ::rename(source.c_str(), destination.c_str())
                             : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
    if (rc == 0) return TRUE;
    const int err = errno;
    if (err == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // Across devices only regular files move, and only with MOVEFILE_COPY_ALLOWED: they are
    // copied, then the source is removed.
    if (err == EXDEV) {
        if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(from.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
        // The copy refuses an existing target unless replacing was already decided.
        if (!CopyPath(source, destination, !replacing)) return FALSE;
        if (::unlink(source.c_str()) != 0) return FailPath(source, errno);
        return TRUE;
    }
    return FailPath(destination, err);
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags)
{
    return MoveFileExA(Utf8(existing).c_str(), Utf8(target).c_str(), flags);
}

// MoveFile may copy across devices but never replaces an existing target.
BOOL MoveFileA(LPCSTR existing, LPCSTR target) { return MoveFileExA(existing, target, MOVEFILE_COPY_ALLOWED); }
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target) { return MoveFileExW(existing, target, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists)
{
    auto source = Native(existing);
    auto destination = Native(target);
    if (!source || !destination) return FALSE;
    // failIfExists becomes CopyPath's noReplace.
    return CopyPath(*source, *destination, failIfExists);
}

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists)
{
    return CopyFileA(Utf8(existing).c_str(), Utf8(target).c_str(), failIfExists);
}

namespace {

std::optional<std::string> FullPath(LPCSTR fileName)
{
    // A null or empty name fails with ERROR_INVALID_NAME.
    if (!fileName || !*fileName) {
        SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    std::string text(fileName);
    // A relative path gets the current folder in front before it is normalized.
    if (!QvPlatform::IsPathSeparator(text.front()) && !QvPlatform::IsForeignRootedPath(text)) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) {
            QvPlatform::SetLastErrorFromErrno();
            return std::nullopt;
        }
        text = std::string(cwd) + "/" + text;
    }
    return QvPlatform::NormalizePath(text);
}

std::optional<std::string> ExistingPath(LPCSTR longPath)
{
    auto native = Native(longPath);
    if (!native) return std::nullopt;
    struct stat st {};
    if (::lstat(native->c_str(), &st) != 0) {
        QvPlatform::SetLastErrorForPath(*native, errno);
        return std::nullopt;
    }
    // There are no short names: an existing path comes back exactly as given.
    return std::string(longPath);
}

} // namespace

DWORD GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart)
{
    const auto full = FullPath(fileName);
    // 0 means failure, with the last error set by FullPath.
    return full ? ReturnPath(*full, size, buffer, filePart) : 0;
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD size, LPWSTR buffer, LPWSTR* filePart)
{
    const auto full = FullPath(Utf8(fileName).c_str());
    // Size and result count wide characters, after conversion.
    return full ? ReturnPath(QvPlatform::Utf8ToWide(*full), size, buffer, filePart) : 0;
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size)
{
    const auto path = ExistingPath(longPath);
    return path ? ReturnPath(*path, size, shortPath, static_cast<LPSTR*>(nullptr)) : 0;
}

DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size)
{
    const auto path = ExistingPath(Utf8(longPath).c_str());
    return path ? ReturnPath(QvPlatform::Utf8ToWide(*path), size, shortPath, static_cast<LPWSTR*>(nullptr)) : 0;
}

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName)
{
    // Fail returns FALSE, which is 0 as a UINT, the failure result.
    if (!path || !tempFileName) return Fail(ERROR_INVALID_PARAMETER);
    std::string name;
    const UINT number = TempFileName(path, prefix ? prefix : "", unique, name);
    if (number == 0) return 0;
    // The caller's buffer is taken to hold MAX_PATH characters.
    if (!QvPlatform::fmt::CopyToBuffer(tempFileName, MAX_PATH, name)) return Fail(ERROR_FILENAME_EXCED_RANGE);
    return number;
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName)
{
    if (!path || !tempFileName) return Fail(ERROR_INVALID_PARAMETER);
    std::string name;
    const UINT number = TempFileName(Utf8(path), Utf8(prefix), unique, name);
    if (number == 0) return 0;
    if (!QvPlatform::fmt::CopyToBuffer(tempFileName, MAX_PATH, QvPlatform::Utf8ToWide(name)))
        return Fail(ERROR_FILENAME_EXCED_RANGE);
    return number;
}

// ---- listing ------------------------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) { return FindFirst(pattern ? pattern : "", data); }
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) { return FindFirst(Utf8(pattern), data); }
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) { return FindNext(find, data); }
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return FindNext(find, data); }

BOOL FindClose(HANDLE handle)
{
    auto* find = QvPlatform::HandleAs<QvFind>(handle);
    if (!find) return FALSE;
    // The search object is released; the handle must not be used afterwards.
    find->Release();
    return TRUE;
}
