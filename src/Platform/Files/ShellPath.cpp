/*
 * Implements the shlwapi path functions purely on text, as templates over char and wchar_t, so
 * each A/W pair shares one body. RootLength and HasDrive find the part of a path that ".." cannot
 * climb past. Canonicalize builds on them and serves PathCanonicalize, PathCombine and
 * QvPlatform::CanonicalizePath. Functions that fill a caller's buffer go through PutMaxPath, which
 * enforces MAX_PATH and sets the last error. Only PathFileExists reads the disk, through
 * GetFileAttributes.
 */
#include "Platform/Files/ShellPath.h"

#include "Platform/Files/FileApi.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <vector>

namespace {

using QvPlatform::IsPathSeparator;

template <class Ch> std::size_t Length(const Ch* s) { return std::char_traits<Ch>::length(s); }

template <class Ch> bool HasDrive(std::basic_string_view<Ch> path)
{
    // Only ASCII letters count as drives.
    return path.size() >= 2 && path[1] == Ch(':') &&
           ((path[0] >= Ch('A') && path[0] <= Ch('Z')) || (path[0] >= Ch('a') && path[0] <= Ch('z')));
}

// Length of the root of a path: a drive with its separator ("X:\"), a
// drive alone ("X:"), or the run of leading separators.
template <class Ch> std::size_t RootLength(std::basic_string_view<Ch> path)
{
    std::size_t root = HasDrive(path) ? 2 : 0;
    // "C:\x" gives 3, "C:x" gives 2, "\\server\x" gives 2 and "x" gives 0.
    if (root == 2) return (path.size() > 2 && IsPathSeparator(path[2])) ? 3 : 2;
    while (root < path.size() && IsPathSeparator(path[root]))
        ++root;
    return root;
}

template <class Ch> std::basic_string<Ch> Canonicalize(std::basic_string_view<Ch> path)
{
    using String = std::basic_string<Ch>;
    using View = std::basic_string_view<Ch>;
    const std::size_t rootLength = RootLength(path);
    const View root = path.substr(0, rootLength);
    // "C:" alone is not rooted, but "C:\" and "\" are.
    const bool rooted = rootLength > 0 && IsPathSeparator(root.back());

    struct Element {
        Ch separator; // the separator written before it (0 for the first)
        View name;
    };
    std::vector<Element> kept;
    bool endsWithName = false;
    bool trailing = false;
    Ch separator = 0;
    // The bound i <= size lets the last element be read even when it is empty. Each round takes
    // one element and the separator after it.
    for (std::size_t i = rootLength; i <= path.size();) {
        std::size_t end = i;
        while (end < path.size() && !IsPathSeparator(path[end]))
            ++end;
        const View name = path.substr(i, end - i);
        const Ch next = end < path.size() ? path[end] : Ch(0);
        i = end + 1;
        if (name.empty()) {
            // Doubled separators give empty names, which are dropped. The separator remembered for
            // the next element is kept, unless none has been seen yet.
            if (separator == 0) separator = next;
            continue;
        }
        // Records whether the last real element was followed by a separator.
        trailing = next != 0;
        endsWithName = false;
        if (name.size() == 1 && name[0] == Ch('.')) {
            // the folder itself: nothing to keep
        } else if (name.size() == 2 && name[0] == Ch('.') && name[1] == Ch('.')) {
            // A leading ".." that was kept cannot be cancelled by another one: "..\a\..\..\b"
            // gives "..\..\b".
            if (!kept.empty() && kept.back().name != name)
                kept.pop_back();
            else if (!rooted && rootLength == 0)
                kept.push_back({separator, name});
        } else {
            kept.push_back({separator, name});
            endsWithName = true;
        }
        separator = next;
    }
    String out(root);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        // Each element is rejoined with the separator written before it, or '\' when none was
        // recorded.
        if (k > 0) out += kept[k].separator ? kept[k].separator : Ch('\\');
        out += kept[k].name;
    }
    // "a\.." reduces to "."; an empty path stays empty.
    if (kept.empty() && rootLength == 0 && !path.empty()) return String(1, Ch('.'));
    // A trailing separator comes back only after a real name: "a\b\" stays "a\b\", and "a\b\..\"
    // becomes "a".
    if (trailing && endsWithName && !kept.empty()) out += separator;
    return out;
}

// Writes a result into a buffer of MAX_PATH characters; an empty buffer and
// ERROR_FILENAME_EXCED_RANGE when it does not fit.
template <class Ch> bool PutMaxPath(Ch* out, const std::basic_string<Ch>& text)
{
    // The limit is >= because the terminator needs a slot.
    if (text.size() >= MAX_PATH) {
        out[0] = 0;
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    return true;
}

template <class Ch> BOOL CanonicalizeInto(Ch* out, const Ch* path)
{
    if (!out || !path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The whole result is built before out is written, which is why out and path may be the same
    // buffer.
    return PutMaxPath(out, Canonicalize(std::basic_string_view<Ch>(path)));
}

template <class Ch> BOOL IsRelative(const Ch* path)
{
    // Null and empty count as relative.
    if (!path || !*path) return TRUE;
    const std::basic_string_view<Ch> view(path);
    return !(IsPathSeparator(view[0]) || HasDrive(view));
}

template <class Ch> BOOL IsUrl(const Ch* path)
{
    if (!path) return FALSE;
    auto isAlpha = [](Ch c) { return (c >= Ch('a') && c <= Ch('z')) || (c >= Ch('A') && c <= Ch('Z')); };
    auto isDigit = [](Ch c) { return c >= Ch('0') && c <= Ch('9'); };
    if (!isAlpha(path[0])) return FALSE;
    std::size_t i = 1;
    while (isAlpha(path[i]) || isDigit(path[i]) || path[i] == Ch('+') || path[i] == Ch('-') || path[i] == Ch('.'))
        ++i;
    // The minimum of two characters keeps a drive such as "C:" from passing as a scheme; "http:"
    // stops with i at 4.
    return path[i] == Ch(':') && i >= 2;
}

template <class Ch> BOOL RemoveFileSpec(Ch* path)
{
    if (!path || !*path) return FALSE;
    const std::basic_string_view<Ch> view(path);
    const std::size_t root = RootLength(view);
    std::size_t last = view.size();
    while (last > 0 && !IsPathSeparator(view[last - 1]))
        --last;
    // "C:name" becomes "C:" and "name" becomes empty; "C:" alone has nothing to remove.
    if (last == 0) { // no separator: a bare name, or a drive followed by a name
        const std::size_t keep = HasDrive(view) ? 2 : 0;
        if (view.size() == keep) return FALSE;
        path[keep] = 0;
        return TRUE;
    }
    const std::size_t separator = last - 1;
    // "C:\x" becomes "C:\" and "\x" becomes "\"; a path that is only its root is left alone.
    if (separator < root) { // the root's own separator: keep the root
        if (view.size() == root) return FALSE;
        path[root] = 0;
        return TRUE;
    }
    // "a\b\c" becomes "a\b", and "a\b\" loses only its trailing separator.
    path[separator] = 0;
    return TRUE;
}

template <class Ch> Ch* FindFileName(const Ch* path)
{
    if (!path) return nullptr;
    const Ch* name = path;
    for (const Ch* p = path; *p; ++p) {
        // A colon at index 1 ends a drive, so "C:x" yields "x".
        const bool separates = IsPathSeparator(*p) || (p == path + 1 && *p == Ch(':'));
        // A separator followed by the end or another separator starts no name, so "a\b\" yields
        // "b\".
        if (separates && p[1] && !IsPathSeparator(p[1])) name = p + 1;
    }
    return const_cast<Ch*>(name);
}

template <class Ch> Ch* FindExtension(const Ch* path)
{
    if (!path) return nullptr;
    const Ch* dot = nullptr;
    const Ch* p = path;
    for (; *p; ++p) {
        // A dot before the last separator is forgotten: "a.b\c" has no extension, and "x.tar.gz"
        // yields ".gz".
        if (IsPathSeparator(*p))
            dot = nullptr;
        else if (*p == Ch('.'))
            dot = p;
    }
    return const_cast<Ch*>(dot ? dot : p);
}

template <class Ch> void StripPath(Ch* path)
{
    Ch* name = FindFileName(path);
    // Copies towards the start of the buffer, terminator included.
    if (name && name != path) std::copy(name, name + Length(name) + 1, path);
}

template <class Ch> BOOL AddExtension(Ch* path, const Ch* extension)
{
    if (!path || !extension || !*extension) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A path that already has an extension returns FALSE without setting the last error.
    if (*FindExtension(path)) return FALSE;
    const std::size_t length = Length(path), extra = Length(extension);
    // The >= leaves room for the terminator.
    if (length + extra >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::copy(extension, extension + extra + 1, path + length);
    return TRUE;
}

template <class Ch> Ch* Combine(Ch* out, const Ch* folder, const Ch* file)
{
    using String = std::basic_string<Ch>;
    using View = std::basic_string_view<Ch>;
    if (!out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!folder && !file) {
        out[0] = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const View base = folder ? View(folder) : View();
    const View name = file ? View(file) : View();
    String joined;
    // An empty folder, or a file name starting with a separator or a drive, gives the file name
    // alone.
    if (base.empty() || (!name.empty() && (IsPathSeparator(name[0]) || HasDrive(name))))
        joined = String(name);
    else if (name.empty())
        joined = String(base);
    else {
        joined = String(base);
        // A separator is added only when the folder does not already end with one.
        if (!IsPathSeparator(joined.back())) joined += QvPlatform::PreferredSeparator(base);
        joined += name;
    }
    // A result too long for MAX_PATH leaves out empty and returns null.
    return PutMaxPath(out, Canonicalize(View(joined))) ? out : nullptr;
}

} // namespace

namespace QvPlatform {
// Exposes the lexical canonicalisation to the rest of the platform layer without a MAX_PATH limit.
std::string CanonicalizePath(std::string_view path) { return Canonicalize(path); }
std::wstring CanonicalizePath(std::wstring_view path) { return Canonicalize(path); }
} // namespace QvPlatform

// Any attribute value other than INVALID_FILE_ATTRIBUTES counts as existing, file or folder alike.
BOOL PathFileExistsA(LPCSTR path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
BOOL PathIsRelativeA(LPCSTR path) { return IsRelative(path); }
BOOL PathIsRelativeW(LPCWSTR path) { return IsRelative(path); }
BOOL PathIsURLA(LPCSTR path) { return IsUrl(path); }
BOOL PathIsURLW(LPCWSTR path) { return IsUrl(path); }
BOOL PathCanonicalizeA(LPSTR out, LPCSTR path) { return CanonicalizeInto(out, path); }
BOOL PathCanonicalizeW(LPWSTR out, LPCWSTR path) { return CanonicalizeInto(out, path); }
BOOL PathRemoveFileSpecA(LPSTR path) { return RemoveFileSpec(path); }
BOOL PathRemoveFileSpecW(LPWSTR path) { return RemoveFileSpec(path); }
LPSTR PathFindFileNameA(LPCSTR path) { return FindFileName(path); }
LPWSTR PathFindFileNameW(LPCWSTR path) { return FindFileName(path); }
void PathStripPathA(LPSTR path) { StripPath(path); }
void PathStripPathW(LPWSTR path) { StripPath(path); }
LPSTR PathFindExtensionA(LPCSTR path) { return FindExtension(path); }
LPWSTR PathFindExtensionW(LPCWSTR path) { return FindExtension(path); }
BOOL PathAddExtensionA(LPSTR path, LPCSTR extension) { return AddExtension(path, extension); }
BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension) { return AddExtension(path, extension); }
LPSTR PathCombineA(LPSTR out, LPCSTR folder, LPCSTR file) { return Combine(out, folder, file); }
LPWSTR PathCombineW(LPWSTR out, LPCWSTR folder, LPCWSTR file) { return Combine(out, folder, file); }
