/*
 * Path and URL helpers in Windows style for a POSIX system. The buffer-filling functions copy
 * their results through Put, which writes nothing unless the text and its terminator both fit.
 * Joins go through CombineInto: UrlCombine for a URL base, otherwise a join with one separator,
 * then canonicalising of ".." and a single kind of separator. IsPathInsideFolder checks a path
 * both as written and as resolved on disk; CombinePathInside and DeleteFileInFolder rely on it.
 * Tree removal opens entries relative to their folder without following links, and the version
 * functions answer only for the running program's own file.
 */
#include "Utils/PathUtils.h"

#include "Platform/Files/FileApi.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/Files/Url.h"
#include "Platform/System/Module.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The version this program was built as; the build passes it.
#ifndef QV_VERSION
#define QV_VERSION "1.0.0.0"
#endif

namespace QvUtils {
namespace {

using QvPlatform::IsPathSeparator;

// Writes text and its terminator when both fit; otherwise writes nothing.
template <class Ch> bool Put(Ch* out, std::size_t size, std::basic_string_view<Ch> text)
{
    // The text needs size >= length + 1: "abc" needs 4, so with size 3 the call answers false and
    // out is left untouched.
    if (!out || size <= text.size()) return false;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return true;
}

bool Put(char* out, std::size_t size, const std::string& text) { return Put(out, size, std::string_view(text)); }

// Compares the first prefix.size() characters, ignoring ASCII case; a text shorter than the prefix
// reaches its terminator and answers false, so nothing past it is read.
bool StartsWithNoCase(const char* text, std::string_view prefix)
{
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if (!c) return false;
        const auto lower = [](char x) { return (x >= 'A' && x <= 'Z') ? static_cast<char>(x - 'A' + 'a') : x; };
        if (lower(c) != lower(prefix[i])) return false;
    }
    return true;
}

// Scans from the end, so the result is the index of the last character IsPathSeparator accepts, or
// npos when there is none.
template <class Ch> std::size_t LastSeparator(std::basic_string_view<Ch> text)
{
    for (std::size_t i = text.size(); i > 0; --i)
        if (IsPathSeparator(text[i - 1])) return i - 1;
    return std::basic_string_view<Ch>::npos;
}

// Only the first two characters are checked, so "C:" and "c:x" both count as having a drive.
template <class Ch> bool HasDrive(std::basic_string_view<Ch> path)
{
    return path.size() >= 2 && path[1] == Ch(':') &&
           ((path[0] >= Ch('A') && path[0] <= Ch('Z')) || (path[0] >= Ch('a') && path[0] <= Ch('z')));
}

void LogLastError(const char* context)
{
    if (g_pLog) g_pLog->LogLastError(context, nullptr);
}

// ---- joining ---------------------------------------------------------------------

bool IsUrl(const char* text) { return IsUrlA(text); }
bool IsUrl(const wchar_t* text) { return IsUrlW(text); }

bool UrlJoin(const char* base, const char* relative, char* out, std::size_t size)
{
    // UrlCombine takes the buffer size as a DWORD in-out value; larger sizes are clamped to
    // UINT_MAX.
    DWORD length = static_cast<DWORD>(std::min<std::size_t>(size, UINT_MAX));
    return SUCCEEDED(UrlCombineA(base, relative, out, &length, 0));
}

bool UrlJoin(const wchar_t* base, const wchar_t* relative, wchar_t* out, std::size_t size)
{
    DWORD length = static_cast<DWORD>(std::min<std::size_t>(size, UINT_MAX));
    return SUCCEEDED(UrlCombineW(base, relative, out, &length, 0));
}

template <class Ch> Ch* CombineInto(Ch* out, std::size_t size, const Ch* base, const Ch* relative)
{
    using String = std::basic_string<Ch>;
    using View = std::basic_string_view<Ch>;
    if (!out || !base || !relative) return nullptr;
    // A URL base whose UrlCombine fails falls through to the plain join below.
    if (IsUrl(base) && UrlJoin(base, relative, out, size)) return out;

    const View left(base), right(relative);
    String result;
    if (left.empty()) {
        result = right;
    } else {
        // Gives exactly one separator at the seam: "a/" + "/b" gives "a/b", "a" + "b" gives "a",
        // the preferred separator, "b", and "a/" + "b" is plain concatenation.
        const bool baseEnds = IsPathSeparator(left.back());
        const bool relativeStarts = !right.empty() && IsPathSeparator(right.front());
        result = left;
        if (!baseEnds && !relativeStarts) result += QvPlatform::PreferredSeparator(left);
        result += (baseEnds && relativeStarts) ? right.substr(1) : right;
    }
    // The size is checked on the joined form before ".." is canonicalised.
    if (result.size() >= size) {
        if (g_pLog) g_pLog->Printf("Cannot combine \"%s\" and \"%s\" in %d size buffer", base, relative, size);
        return nullptr;
    }
    const Ch dots[] = {Ch('.'), Ch('.'), 0};
    // Only a result that contains ".." is canonicalised.
    if (result.find(dots) != String::npos) result = QvPlatform::CanonicalizePath(View(result));
    const Ch separators[] = {Ch('\\'), Ch('/'), 0};
    // The first separator in the result decides the kind, and every separator of the other kind is
    // replaced: "C:\a/b" becomes "C:\a\b".
    const auto first = result.find_first_of(separators);
    if (first != String::npos) {
        const Ch kind = result[first];
        const Ch other = kind == Ch('/') ? Ch('\\') : Ch('/');
        if (result.find(other) != String::npos) std::replace(result.begin(), result.end(), other, kind);
    }
    Put(out, size, View(result));
    return out;
}

// ---- staying inside a folder ------------------------------------------------------

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    // When getcwd fails the root "/" is used as the current folder.
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// The absolute form of a path as written (separators unified, nothing
// normalised yet); null for a drive or UNC path or one holding a NUL.
std::optional<std::string> Absolute(std::string_view path)
{
    if (QvPlatform::IsForeignRootedPath(path) || path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    // A relative path goes after the current folder: "x/y" in "/home/u" becomes "/home/u/x/y".
    if (text.empty() || text.front() != '/') text = CurrentFolder() + "/" + text;
    return text;
}

// Where the path leads on disk: its longest existing part with every link
// resolved (found without case as the file functions would), followed by
// the missing rest, normalised. Null when an existing part cannot be
// resolved (a dangling link, a loop, no permission): such a path is never
// taken to be inside anything.
std::optional<std::string> Resolve(const std::string& absolute)
{
    // The on-disk form from NativePath is resolved when there is one; otherwise the absolute text
    // as given.
    const auto native = QvPlatform::NativePath(std::string_view(absolute));
    std::string head = native ? *native : absolute;
    // Trailing slashes are dropped, but "/" itself is kept.
    while (head.size() > 1 && head.back() == '/')
        head.pop_back();
    std::string tail;
    for (;;) {
        char buffer[PATH_MAX];
        // Once head resolves, the missing tail goes after it: "/a/b" resolving to "/x/b", with
        // tail "c/d", gives NormalizePath("/x/b/c/d").
        if (::realpath(head.c_str(), buffer)) return QvPlatform::NormalizePath(std::string(buffer) + "/" + tail);
        struct stat st {};
        // errno from realpath is tested before lstat can change it. Only a missing entry lets the
        // walk climb; any other error, or an entry lstat still finds (a dangling link, a loop),
        // makes the path unresolvable.
        if ((errno != ENOENT && errno != ENOTDIR) || ::lstat(head.c_str(), &st) == 0) return std::nullopt;
        // Reaching the root without success means nothing along the path resolved.
        if (head == "/") return std::nullopt;
        const auto slash = head.find_last_of('/');
        // Moves the last component of head to the front of tail: head "/a/b/c" gives head "/a/b"
        // and tail "c", then head "/a" and tail "b/c".
        tail = head.substr(slash + 1) + (tail.empty() ? "" : "/" + tail);
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

// Compares whole components: with folder "/a/b", both "/a/b" and "/a/b/c" are inside but "/a/bc"
// is not. Trailing slashes are ignored, and the folder "/" holds everything.
bool IsSameOrBelow(std::string_view path, std::string_view folder, bool ignoreCase)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder == "/") return true;
    if (path.size() < folder.size()) return false;
    const std::string_view head = path.substr(0, folder.size());
    const bool same = ignoreCase ? QvPlatform::CompareNoCase(head, folder) == 0 : head == folder;
    return same && (path.size() == folder.size() || path[folder.size()] == '/');
}

// ---- removing trees ---------------------------------------------------------------

// Deletes everything in the open folder fd (and closes it). Entries are
// opened relative to their folder without following links, so a link, or a
// folder replaced by a link meanwhile, can never lead the walk elsewhere.
void EmptyFolder(int fd)
{
    // On success fdopendir owns fd and closedir closes it; on failure it is closed here, so each
    // path closes it exactly once.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names; // read first: deleting while reading may skip entries
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
    }
    for (const auto& name : names) {
        struct stat st {};
        // With AT_SYMLINK_NOFOLLOW a link is seen as a link, never as a folder, so it is removed
        // by the unlinkat below and its target is left alone.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            QvPlatform::SetLastErrorFromErrno();
            LogLastError("RemoveDirectoryRecursively");
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW and O_DIRECTORY make this open fail if the entry was swapped for a link
            // or a file after fstatat; that entry is then logged and skipped.
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                QvPlatform::SetLastErrorFromErrno();
                LogLastError("RemoveDirectoryRecursively");
                continue;
            }
            // The recursive call closes sub; the emptied folder is then removed relative to fd.
            EmptyFolder(sub);
            ::unlinkat(fd, name.c_str(), AT_REMOVEDIR); // as the folder's own removal: not reported
        } else if (QvPlatform::IsReadOnlyMode(st.st_mode)) {
            // Read-only entries are not deleted, only reported, so a folder that holds one stays
            // non-empty and its own silent unlinkat fails.
            SetLastError(ERROR_ACCESS_DENIED); // as DeleteFile refuses it
            LogLastError("RemoveDirectoryRecursively");
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            QvPlatform::SetLastErrorFromErrno();
            LogLastError("RemoveDirectoryRecursively");
        }
    }
    ::closedir(dir);
}

// ---- versions ---------------------------------------------------------------------

ULARGE_INTEGER BuiltVersion()
{
    DWORD parts[4] = {0, 0, 0, 0};
    const char* p = QV_VERSION;
    for (int i = 0; i < 4 && *p; ++i) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        parts[i] = static_cast<DWORD>(std::min<unsigned long>(value, 0xFFFF));
        if (end == p || *end != '.') break;
        p = end + 1;
    }
    ULARGE_INTEGER version{};
    version.u.HighPart = MAKELONG(static_cast<WORD>(parts[1]), static_cast<WORD>(parts[0]));
    version.u.LowPart = MAKELONG(static_cast<WORD>(parts[3]), static_cast<WORD>(parts[2]));
    return version;
}

// True when path (a bare name is looked for in the program's folder) is the running program's file.
bool IsProgramFile(const char* path)
{
    std::string text(path);
    if (LastSeparator(std::string_view(text)) == std::string::npos) {
        char folder[PATH_MAX];
        // The folder from GetModuleFolder ends in a separator, so plain concatenation gives a full
        // path.
        if (GetModuleFolder(folder, sizeof folder)) text = folder + text;
    }
    const auto native = QvPlatform::NativePath(std::string_view(text));
    if (!native) return false;
    struct stat file {
    }, program{};
    if (::stat(native->c_str(), &file) != 0) {
        QvPlatform::SetLastErrorForPath(*native, errno);
        return false;
    }
    char self[PATH_MAX];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self || ::stat(self, &program) != 0) return false;
    // Device and inode decide identity, so another name or a link that reaches the program's file
    // also matches.
    if (file.st_dev == program.st_dev && file.st_ino == program.st_ino) return true;
    constexpr DWORD kErrorResourceTypeNotFound = 1813;
    // A file that exists but is not the program reports ERROR_RESOURCE_TYPE_NOT_FOUND for the
    // caller.
    SetLastError(kErrorResourceTypeNotFound);
    return false;
}

} // namespace

// ---- URL classification ---------------------------------------------------------

bool IsUrlA(const char* text, int* schemeFlag)
{
    if (schemeFlag) *schemeFlag = 0;
    if (!text || !*text) return false;
    // Quoted text, text that starts with a slash or a backslash, and drive paths such as "C:x" are
    // never URLs. For a one-character text, text[1] is its terminator.
    if (text[0] == '"' || text[0] == '\\' || text[0] == '/' || text[1] == ':') return false;
    static constexpr std::string_view kSchemes[] = {
        "File:", "FTP:", "Gopher:", "HTTP:", "HTTPS:", "Mailto:", "Telnet:", "News:", "NNTP:", "WAIS:"};
    // A listed scheme in any case sets schemeFlag to 1; GetFolderOfPathW relies on this flag.
    for (const auto scheme : kSchemes) {
        if (StartsWithNoCase(text, scheme)) {
            if (schemeFlag) *schemeFlag = 1;
            return true;
        }
    }
    if (!StartsWithNoCase(text, "www") && !StartsWithNoCase(text, "ftp")) return false;
    const std::string_view rest = std::string_view(text).substr(3);
    return !rest.empty() && std::count(rest.begin(), rest.end(), '.') >= 2;
}

bool IsUrlW(const wchar_t* text, int* schemeFlag)
{
    if (!text) {
        if (schemeFlag) *schemeFlag = 0;
        return false;
    }
    const std::string narrow = QvPlatform::WideToUtf8(text);
    return IsUrlA(narrow.c_str(), schemeFlag);
}

// Null, URL text and rooted paths are not relative local paths.
bool IsRelativeLocalPath(const char* path) { return path && !IsUrlA(path) && PathIsRelativeA(path); }

// ---- joining ---------------------------------------------------------------------

char* CombinePathA(char* out, std::size_t size, const char* base, const char* relative)
{
    return CombineInto(out, size, base, relative);
}

wchar_t* CombinePathW(wchar_t* out, std::size_t count, const wchar_t* base, const wchar_t* relative)
{
    return CombineInto(out, count, base, relative);
}

std::wstring CombinePath(std::wstring_view base, std::wstring_view relative)
{
    // The result is capped at kMaxUrlLength characters, terminator included; a failed join gives
    // an empty string.
    std::vector<wchar_t> buffer(kMaxUrlLength);
    const std::wstring left(base), right(relative);
    return CombinePathW(buffer.data(), buffer.size(), left.c_str(), right.c_str()) ? std::wstring(buffer.data())
                                                                                   : std::wstring();
}

std::wstring CombineUrl(std::wstring_view base, std::wstring_view relative)
{
    // A base shorter than two characters is returned unchanged and relative is dropped.
    if (base.size() < 2) return std::wstring(base);
    std::wstring result(base);
    if (!IsPathSeparator(result.back())) result += L'/';
    // Only one leading separator of relative is removed: "a" + "/b" gives "a/b", but "a" + "//b"
    // gives "a//b".
    if (!relative.empty() && IsPathSeparator(relative.front())) relative.remove_prefix(1);
    return result += relative;
}

bool JoinFolderAndFileName(char* out, std::size_t size, const char* name, const char* path)
{
    if (!out || !name || !path) return false;
    std::vector<char> folder(kMaxUrlLength), fileName(kMaxUrlLength);
    // A path without a file name that has an extension is itself taken as the folder, with a
    // separator added.
    if (!GetFolderOfPathA(folder.data(), folder.size(), path)) {
        if (!Put(folder.data(), folder.size(), std::string_view(path))) return false;
        AppendPathSeparatorA(folder.data(), folder.size());
    }
    const bool whole =
        IsRelativeLocalPath(name) || !GetFileNameA(fileName.data(), fileName.size(), name) || fileName[0] == 0;
    return Put(out, size, std::string(folder.data()) + (whole ? name : fileName.data()));
}

bool AppendPathSeparatorA(char* path, std::size_t size)
{
    // An empty path gets no separator; one that already ends in a separator answers true
    // unchanged.
    if (!path || !*path) return false;
    const std::size_t length = std::strlen(path);
    if (IsPathSeparator(path[length - 1])) return true;
    // Needs room for the separator and the terminator.
    if (size < length + 2) return false;
    path[length] = IsUrlA(path) ? '/' : QvPlatform::PreferredSeparator(std::string_view(path, length));
    path[length + 1] = 0;
    return true;
}

bool QuoteTextW(wchar_t* buffer, std::size_t count, const wchar_t* text)
{
    if (!buffer || !text) return false;
    const std::wstring_view view(text);
    // Needs room for two quotes and the terminator.
    if (count < view.size() + 3) return false;
    return Put(buffer, count, std::wstring_view(L"\"" + std::wstring(view) + L"\""));
}

// ---- staying inside a folder ------------------------------------------------------

bool IsPathInsideFolder(std::string_view path, std::string_view folder)
{
    const auto absolutePath = Absolute(path);
    const auto absoluteFolder = Absolute(folder);
    // A drive, UNC or NUL-holding path on either side is never inside.
    if (!absolutePath || !absoluteFolder) return false;
    // As written (the way Windows reads ".."), and where it leads on disk (the
    // way this kernel reads ".." after a link): both must stay inside.
    if (!IsSameOrBelow(QvPlatform::NormalizePath(*absolutePath), QvPlatform::NormalizePath(*absoluteFolder), true))
        return false;
    // The link check runs only after the textual check has passed, and a path that cannot be
    // resolved is never inside.
    const auto resolvedPath = Resolve(*absolutePath);
    const auto resolvedFolder = Resolve(*absoluteFolder);
    return resolvedPath && resolvedFolder && IsSameOrBelow(*resolvedPath, *resolvedFolder, false);
}

bool IsPathInsideFolder(std::wstring_view path, std::wstring_view folder)
{
    return IsPathInsideFolder(std::string_view(QvPlatform::WideToUtf8(path)),
                              std::string_view(QvPlatform::WideToUtf8(folder)));
}

std::string CombinePathInside(std::string_view base, std::string_view relative)
{
    // A relative part with a NUL, a drive or a leading separator is refused with an empty result.
    if (relative.find('\0') != std::string_view::npos || HasDrive(relative) ||
        (!relative.empty() && IsPathSeparator(relative.front())))
        return {};
    std::vector<std::string_view> segments;
    for (std::size_t start = 0; start <= relative.size();) {
        std::size_t end = start;
        while (end < relative.size() && !IsPathSeparator(relative[end]))
            ++end;
        const std::string_view segment = relative.substr(start, end - start);
        start = end + 1;
        // Segments are collapsed as text: "a/./b/../c" leaves "a" and "c", and "../x" gives an
        // empty result because it climbs above the base.
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (segments.empty()) return {}; // climbs above the base
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    // The base gets forward slashes with trailing ones trimmed; an empty base with nothing added
    // gives ".".
    std::string joined(base);
    std::replace(joined.begin(), joined.end(), '\\', '/');
    while (joined.size() > 1 && joined.back() == '/')
        joined.pop_back();
    for (const auto segment : segments) {
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined += segment;
    }
    if (joined.empty()) joined = ".";
    // The textual join must still lie inside the base after links on disk are resolved; an empty
    // base is checked as ".".
    return IsPathInsideFolder(std::string_view(joined), base.empty() ? std::string_view(".") : base) ? joined
                                                                                                     : std::string();
}

std::wstring CombinePathInside(std::wstring_view base, std::wstring_view relative)
{
    return QvPlatform::Utf8ToWide(
        CombinePathInside(QvPlatform::WideToUtf8(base), std::string_view(QvPlatform::WideToUtf8(relative))));
}

// ---- taking paths apart -----------------------------------------------------------

template <class Ch> static bool ReportIndex(std::size_t position, int* index)
{
    // For npos the answer is false and *index is left untouched.
    if (position == std::basic_string_view<Ch>::npos) return false;
    if (index) *index = static_cast<int>(position);
    return true;
}

template <class Ch> static bool FindLastChar(const Ch* text, int* index, Ch c)
{
    // An empty text or a NUL character to look for answers false.
    if (!text || !*text || !c) return false;
    return ReportIndex<Ch>(std::basic_string_view<Ch>(text).find_last_of(c), index);
}

template <class Ch> static bool FindLastSeparator(const Ch* text, int* index)
{
    return text && ReportIndex<Ch>(LastSeparator(std::basic_string_view<Ch>(text)), index);
}

bool FindLastCharA(const char* text, int* index, char c) { return FindLastChar(text, index, c); }
bool FindLastCharW(const wchar_t* text, int* index, wchar_t c) { return FindLastChar(text, index, c); }
bool FindLastSeparatorA(const char* text, int* index) { return FindLastSeparator(text, index); }
bool FindLastSeparatorW(const wchar_t* text, int* index) { return FindLastSeparator(text, index); }

// True only when the last dot comes after the last separator and is not the last character:
// "/a/b.txt" yes, "/a.b/c" and "/a/b." no, and "b.txt" no because it has no separator.
template <class Ch> static bool HasFileNameWithExtension(const Ch* path)
{
    if (!path) return false;
    const std::basic_string_view<Ch> view(path);
    const auto separator = LastSeparator(view);
    if (separator == std::basic_string_view<Ch>::npos) return false;
    const auto dot = view.find_last_of(Ch('.'));
    return dot != std::basic_string_view<Ch>::npos && dot > separator && dot + 1 < view.size();
}

bool HasFileNameWithExtensionA(const char* path) { return HasFileNameWithExtension(path); }
bool HasFileNameWithExtensionW(const wchar_t* path) { return HasFileNameWithExtension(path); }

bool GetFolderOfPathW(wchar_t* out, std::size_t count, const wchar_t* path)
{
    if (!out || !path || !*path || !HasFileNameWithExtensionW(path)) return false;
    const std::wstring_view view(path);
    int schemeFlag = 0;
    if (IsUrlW(path, &schemeFlag) && schemeFlag == 1 && std::count(view.begin(), view.end(), L'/') < 3) return false;
    // The folder keeps its separator: "/d/x.txt" gives "/d/".
    const std::size_t length = LastSeparator(view) + 1;
    if (count < length + 2) return false;
    return Put(out, count, view.substr(0, length));
}

bool GetFolderOfPathA(char* out, std::size_t size, const char* path)
{
    if (!out || !path) return false;
    const std::wstring wide = QvPlatform::Utf8ToWide(path);
    // The wide folder is a prefix of the path, so this buffer always meets GetFolderOfPathW's
    // length + 2 rule.
    std::vector<wchar_t> folder(wide.size() + 2);
    if (!GetFolderOfPathW(folder.data(), folder.size(), wide.c_str())) return false;
    const std::string narrow = QvPlatform::WideToUtf8(folder.data());
    if (size < narrow.size() + 2) return false;
    return Put(out, size, narrow);
}

bool GetDriveAndFolderA(char* out, std::size_t size, const char* path)
{
    if (!out || !path) return false;
    const std::string_view view(path);
    // A drive is kept: "C:\a\b.txt" gives "C:\a\", "C:file" gives "C:", and a name without a
    // separator gives "".
    const std::size_t drive = HasDrive(view) ? 2 : 0;
    const auto separator = LastSeparator(view.substr(drive));
    const std::size_t length = drive + (separator == std::string_view::npos ? 0 : separator + 1);
    return Put(out, size, view.substr(0, length));
}

bool GetFileExtensionA(char* out, std::size_t size, const char* path)
{
    if (!out || !path) return false;
    // The extension includes its dot; a path without one gives "".
    return Put(out, size, std::string_view(PathFindExtensionA(path)));
}

bool GetFileNameA(char* out, std::size_t size, const char* path)
{
    if (!out || !path) return false;
    // PathStripPathA edits in place, so it works on a terminated copy.
    std::vector<char> work(path, path + std::strlen(path) + 1);
    PathStripPathA(work.data());
    return Put(out, size, std::string_view(work.data()));
}

bool StripUrlQuery(char* out, std::size_t size, const char* url)
{
    if (!out || !url) return false;
    const std::string_view view(url);
    // Cuts at the first '?'; a '#' fragment without a query is kept.
    return Put(out, size, view.substr(0, view.find('?')));
}

std::string StripUrlUserInfo(std::string_view address)
{
    std::string text(address);
    const std::size_t scheme = text.find("://");
    if (scheme == std::string::npos) return text;
    const std::size_t hostStart = scheme + 3;
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", hostStart), text.size());
    if (authorityEnd == hostStart) return text;
    const std::size_t at = text.find_last_of('@', authorityEnd - 1);
    if (at != std::string::npos && at >= hostStart) text.erase(hostStart, at + 1 - hostStart);
    return text;
}

bool GetUrlFileExtension(char* out, std::size_t size, const char* url)
{
    std::vector<char> path(kMaxUrlLength);
    // The query is dropped first, so "a/b.png?v=1" gives ".png".
    return StripUrlQuery(path.data(), path.size(), url) && GetFileExtensionA(out, size, path.data());
}

std::wstring& RemoveFileSpec(std::wstring& path)
{
    // PathRemoveFileSpecW edits in place, so the copy gets a terminator first.
    std::vector<wchar_t> work(path.begin(), path.end());
    work.push_back(0);
    PathRemoveFileSpecW(work.data());
    path = work.data();
    return path;
}

int StripQuotesA(char* text)
{
    if (!text) return 0;
    const std::size_t length = std::strlen(text);
    std::size_t current = length;
    // Removes one leading quote (the terminator moves too) and one trailing quote: "\"a\"" becomes
    // "a".
    if (text[0] == '"') {
        std::memmove(text, text + 1, length); // with the terminator
        --current;
    }
    if (current > 0 && text[current - 1] == '"') text[current - 1] = 0;
    // Answers the length before stripping, 3 in that example, not the new length.
    return static_cast<int>(length);
}

template <class Ch> static void UnifySeparators(Ch* text, Ch separator)
{
    // A separator argument that is not itself a separator leaves the text unchanged.
    if (!text || !IsPathSeparator(separator)) return;
    const Ch other = separator == Ch('/') ? Ch('\\') : Ch('/');
    for (Ch* p = text; *p; ++p)
        if (*p == other) *p = separator;
}

void UnifySeparatorsA(char* text, char separator) { UnifySeparators(text, separator); }
void UnifySeparatorsW(wchar_t* text, wchar_t separator) { UnifySeparators(text, separator); }

bool ChangeFileExtensionA(char* path, std::size_t size, const char* extension)
{
    if (!path || !extension) return false;
    // The folder part is taken as written, also for a path without a folder
    // or without an extension, which then keeps its name and gains the extension.
    const std::string text(path);
    const auto separator = LastSeparator(std::string_view(text));
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::string name = text.substr(nameStart);
    // Only the name part is searched, so "d.x/readme" with ".txt" gives "d.x/readme.txt";
    // "dir/a.b.txt" with ".png" gives "dir/a.b.png". The extension is appended as given, dot
    // included.
    const auto dot = name.find_last_of('.');
    return Put(path, size, text.substr(0, nameStart) + name.substr(0, dot) + extension);
}

bool CopyWithFileExtensionA(char* out, std::size_t size, const char* path, const char* extension)
{
    if (!out || !path || !extension) return false;
    // The change is made in a kMaxUrlLength scratch buffer, so a failure leaves out untouched.
    std::vector<char> work(kMaxUrlLength);
    return Put(work.data(), work.size(), std::string_view(path)) &&
           ChangeFileExtensionA(work.data(), work.size(), extension) && Put(out, size, std::string_view(work.data()));
}

bool GetShortPathA(char* out, std::size_t size, const char* path)
{
    if (!out || !path) return false;
    WIN32_FIND_DATAA data;
    // The lookup only logs a missing path; either way the output is the path as given.
    const HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        LogLastError(" FindFirstFile");
    else
        FindClose(find);
    return Put(out, size, std::string_view(path));
}

char* GetModuleFolder(char* out, std::size_t size)
{
    char module[PATH_MAX];
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    // A failed or cut-off module name gives null.
    if (length == 0 || length >= sizeof module) return nullptr;
    return GetDriveAndFolderA(out, size, module) ? out : nullptr;
}

std::wstring GetInstalledDataFolder()
{
    // The program's file (the kernel's name of it, links resolved) does not
    // move while it runs.
    static const std::wstring folder = [] {
        char module[PATH_MAX];
        const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
        if (length == 0 || length >= sizeof module) return std::wstring();
        // Two levels up from the program, then "share/quorvanta": "/opt/q/bin/prog" gives
        // "/opt/q/share/quorvanta". The folder is empty when that is not a directory.
        const std::filesystem::path data =
            std::filesystem::path(module).parent_path().parent_path() / "share" / "quorvanta";
        std::error_code error;
        return std::filesystem::is_directory(data, error) ? QvPlatform::Utf8ToWide(data.string()) : std::wstring();
    }();
    return folder;
}

// ---- files and folders ------------------------------------------------------------

bool FileExistsA(const char* path, bool quiet)
{
    if (!path || !*path) return false;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // quiet keeps a missing path out of the log.
        if (!quiet) LogLastError(path);
        return false;
    }
    // A folder answers false.
    return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExistsW(const wchar_t* path, bool quiet)
{
    if (!path || !*path) return false;
    const std::string narrow = QvPlatform::WideToUtf8(path);
    return FileExistsA(narrow.c_str(), quiet);
}

bool IsDirectoryA(const char* path)
{
    // URL text never counts as a folder.
    if (!path || IsUrlA(path)) return false;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectoryW(const wchar_t* path)
{
    if (!path) return false;
    const std::string narrow = QvPlatform::WideToUtf8(path);
    return IsDirectoryA(narrow.c_str());
}

bool CreateFolderOfPathA(const char* path)
{
    std::vector<char> folder(kMaxUrlLength);
    // Only the innermost folder is created: for "a/b/c.txt" only "a/b/", which fails unless "a"
    // exists. A folder that already exists counts as success.
    if (!GetDriveAndFolderA(folder.data(), folder.size(), path) || !folder[0]) return false;
    if (CreateDirectoryA(folder.data(), nullptr)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectoryA(folder.data());
}

bool CreateRecursiveDirectory(std::wstring_view path)
{
    if (path.empty()) return false;
    std::vector<std::wstring> levels{std::wstring(path)};
    for (;;) {
        std::vector<wchar_t> work(levels.back().begin(), levels.back().end());
        work.push_back(0);
        // Collects the path and each of its parents until PathRemoveFileSpecW fails or leaves
        // nothing; the loop below creates them from the outermost down.
        if (!PathRemoveFileSpecW(work.data()) || !work[0]) break;
        levels.emplace_back(work.data());
    }
    bool created = false;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (IsDirectoryW(level->c_str())) continue;
        // A level that fails is logged, and deeper levels are still tried.
        if (CreateDirectoryW(level->c_str(), nullptr))
            created = true;
        else if (g_pLog)
            g_pLog->LogLastError((L"CreateRecursiveDirectory" + *level).c_str(), nullptr);
    }
    // True only when at least one level was created, so a tree that already exists answers false.
    return created;
}

bool RemoveDirectoryRecursively(std::wstring_view folder, bool removeFolder)
{
    const auto native = QvPlatform::NativePath(folder);
    if (native) {
        std::string path = *native;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // A folder to be emptied is emptied where it lies; a link given to be
        // removed goes as a link, leaving what it points to alone. The open
        // itself refuses the link, so a folder swapped for one after a check
        // cannot lead the walk elsewhere.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (removeFolder ? O_NOFOLLOW : 0));
        if (fd >= 0) EmptyFolder(fd);
    }
    // The folder is removed even when the open failed or NativePath gave nothing, and the answer
    // is always true.
    if (removeFolder) RemoveDirectoryW(std::wstring(folder).c_str());
    return true;
}

void DeleteFileInFolder(std::wstring_view folder, std::wstring_view name)
{
    const std::wstring path = CombinePath(folder, name);
    if (path.empty()) return;
    // The entry itself may be a link; the folder it lies in must be inside.
    std::wstring parent = path;
    RemoveFileSpec(parent);
    // Refused when the name leaves no folder part to strip, or when the entry's folder is not
    // inside folder. Only the folder is checked, so the entry itself may be a link.
    if (parent == path || !IsPathInsideFolder(std::wstring_view(parent.empty() ? L"." : parent),
                                              std::wstring_view(folder.empty() ? L"." : folder))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The read-only attribute is cleared first, but not on a reparse point, so the attributes of a
    // link's target are left alone.
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

bool GetFileLastWriteTimeA(const char* path, FILETIME* time)
{
    if (!path || !time) return false;
    WIN32_FIND_DATAA data;
    const HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    *time = data.ftLastWriteTime;
    FindClose(find);
    return true;
}

bool GetFileLastWriteTimeW(const wchar_t* path, FILETIME* time)
{
    if (!path) return false;
    const std::string narrow = QvPlatform::WideToUtf8(path);
    return GetFileLastWriteTimeA(narrow.c_str(), time);
}

bool SetFileLastWriteTimeA(const char* path, const FILETIME& time)
{
    const HANDLE file =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (!SetFileTime(file, nullptr, nullptr, &time)) {
        // The error is saved across CloseHandle, so the error logged and left for the caller is
        // the one from SetFileTime.
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        LogLastError(path);
        return false;
    }
    CloseHandle(file);
    return true;
}

bool GetFileVersionNumberA(const char* path, ULARGE_INTEGER* version)
{
    if (!path || !version) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Only the running program's file has a version, the built one; for any other file the error
    // set by IsProgramFile stays.
    if (!IsProgramFile(path)) return false;
    *version = BuiltVersion();
    return true;
}

bool GetFileVersionNumberW(const wchar_t* path, ULARGE_INTEGER* version)
{
    // A null path goes on as a null narrow path, which sets ERROR_INVALID_PARAMETER.
    if (!path) return GetFileVersionNumberA(nullptr, version);
    const std::string narrow = QvPlatform::WideToUtf8(path);
    return GetFileVersionNumberA(narrow.c_str(), version);
}

char* FormatFileVersion(char* buffer, std::size_t size, const ULARGE_INTEGER& version)
{
    const int written =
        FormatTruncatedA(buffer, size, "%d.%d.%d.%d", HIWORD(version.u.HighPart), LOWORD(version.u.HighPart),
                         HIWORD(version.u.LowPart), LOWORD(version.u.LowPart));
    return written < 0 ? nullptr : buffer;
}

} // namespace QvUtils
