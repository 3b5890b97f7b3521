#include "Platform/Files/NativePath.h"

#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace QvPlatform {
namespace {

template <class Ch> bool IsForeignRooted(std::basic_string_view<Ch> path)
{
    if (path.size() >= 2 && path[1] == Ch(':')) {
        const auto c = path[0];
        if ((c >= Ch('A') && c <= Ch('Z')) || (c >= Ch('a') && c <= Ch('z'))) return true;
    }
    return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without case; the smallest such
// name when several differ only in case, so the choice does not depend on the
// order of the folder listing. Empty when there is none.
std::string FindNoCase(const std::string& folder, std::string_view name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (CompareNoCase(candidate, name) != 0) continue;
        if (found.empty() || candidate < found) found = candidate;
    }
    ::closedir(dir);
    return found;
}

// Walks the path folder by folder. A segment that exists as written is taken
// as it is; otherwise the folder is searched without case; once a segment is
// missing in every spelling, the rest is kept as written.
std::string ResolveWithoutCase(const std::string& path)
{
    std::vector<std::string> segments;
    const bool absolute = path.front() == '/';
    const bool trailing = path.back() == '/';
    // Index of the first segment found in no spelling; what follows it is kept as written.
    std::size_t missingAt = std::string::npos;

    std::string current = absolute ? "/" : "";
    auto joined = [&](const std::string& name) {
        if (current.empty() || current.back() == '/') return current + name;
        return current + "/" + name;
    };
    auto rebuild = [&] {
        current = absolute ? "/" : "";
        for (const auto& s : segments)
            current = joined(s);
    };

    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view segment(path.data() + start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (missingAt != std::string::npos && segments.size() > missingAt) {
                // After a missing name, as Windows reads the text (the
                // kernel would fail here; a missing name is no link).
                segments.pop_back();
                if (segments.size() <= missingAt) missingAt = std::string::npos;
                rebuild();
            } else if (!(absolute && segments.empty())) {
                // After an existing folder the kernel resolves it, through
                // links, just as it does for a path found as written.
                segments.emplace_back("..");
                current = joined("..");
            }
            continue;
        }
        std::string name(segment);
        if (missingAt == std::string::npos && !Exists(joined(name))) {
            std::string match = FindNoCase(current, name);
            if (match.empty())
                missingAt = segments.size();
            else
                name = std::move(match);
        }
        segments.push_back(name);
        current = joined(name);
    }
    if (current.empty()) current = ".";
    if (trailing && current.back() != '/') current += '/';
    return current;
}

} // namespace

bool IsForeignRootedPath(std::string_view path) { return IsForeignRooted(path); }

wchar_t PreferredSeparator(std::wstring_view path)
{
    return path.find(L'\\') != std::wstring_view::npos && path.find(L'/') == std::wstring_view::npos ? L'\\' : L'/';
}

char PreferredSeparator(std::string_view path)
{
    return path.find('\\') != std::string_view::npos && path.find('/') == std::string_view::npos ? '\\' : '/';
}

bool IsForeignRootedPath(std::wstring_view path) { return IsForeignRooted(path); }

std::optional<std::string> NativePath(std::string_view path)
{
    if (path.empty() || IsForeignRooted(path) || path.find('\0') != std::string_view::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    std::string native(path);
    for (char& c : native)
        if (c == '\\') c = '/';
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0) return native;
    if (errno != ENOENT && errno != ENOTDIR) return native; // let the caller's call report it
    return ResolveWithoutCase(native);
}

std::optional<std::string> NativePath(std::wstring_view path)
{
    if (IsForeignRooted(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return NativePath(std::string_view(WideToUtf8(path)));
}

std::string NormalizePath(std::string_view path)
{
    const bool absolute = !path.empty() && IsPathSeparator(path.front());
    const bool trailing = !path.empty() && IsPathSeparator(path.back());
    std::vector<std::string_view> segments;
    bool lastWasName = false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        const std::string_view segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        lastWasName = false;
        if (segment == ".") continue;
        if (segment == "..") {
            if (!segments.empty() && segments.back() != "..")
                segments.pop_back();
            else if (!absolute)
                segments.push_back(segment);
            continue;
        }
        segments.push_back(segment);
        lastWasName = true;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    if (out.empty()) return ".";
    if (trailing && lastWasName) out += '/';
    return out;
}

} // namespace QvPlatform
