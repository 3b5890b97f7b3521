/*
 * Implements the private-profile functions over parsed ini documents held in one ParsedFileCache.
 * Each read turns the file name into a path and loads a snapshot under a shared lock, whose
 * document is never null. It then looks up names or a value, copies them into the caller's buffer
 * in its character width, and sets the last error through Finish. Each write checks its texts,
 * takes an exclusive lock and lets the cache apply one edit and serialize the result. The A and W
 * entry points share one template per function, with Ch picking the width.
 */
#include "Platform/Profile/PrivateProfile.h"

#include "Platform/Files/LockedFile.h"
#include "Platform/Profile/IniDocument.h"
#include "Platform/Profile/ParsedFileCache.h"
#include "Platform/Profile/TextBuffers.h"
#include "Platform/System/Folders.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <sys/stat.h>

namespace QvPlatform {
namespace {

// One cache for every ini file, shared by reads and writes; built on first use, which C++ makes
// thread-safe for a function-local static.
ParsedFileCache<IniDocument>& Cache()
{
    static ParsedFileCache<IniDocument> cache(&IniDocument::Parse);
    return cache;
}

struct ProfilePath {
    std::optional<std::string> path; // null: a path that cannot exist here
    bool inWindowsFolder = false;    // a bare name
};

// A null name means "win.ini"; wide names are converted to UTF-8 first. inWindowsFolder is true
// when the name has neither '/' nor '\', the same names ProfilePathOf puts in the Windows folder.
template <class Ch> ProfilePath PathOf(const Ch* fileName)
{
    std::string name = "win.ini";
    if (fileName) {
        if constexpr (sizeof(Ch) == 1)
            name = fileName;
        else
            name = WideToUtf8(fileName);
    }
    return {ProfilePathOf(name), name.find_first_of("/\\") == std::string::npos};
}

// A file as parsed, read under a shared lock. A file that is missing or
// cannot be read reads as empty, and error tells why.
struct Snapshot {
    // Never null once Read returns, so callers dereference it without checks.
    std::shared_ptr<const IniDocument> doc;
    DWORD error = ERROR_SUCCESS;
};

// Tries each step in order and stops at the first failure, keeping its error: a path that cannot
// exist, a lock that cannot be taken, a file that is not there, or a load that fails.
Snapshot Read(const ProfilePath& where)
{
    Snapshot snap;
    if (!where.path) {
        snap.error = ERROR_PATH_NOT_FOUND;
    } else if (const auto file = LockedFile::Open(*where.path, LockedFile::Mode::Shared); !file) {
        snap.error = GetLastError();
    } else if (!file->exists()) {
        snap.error = ERROR_FILE_NOT_FOUND;
    } else if (!(snap.doc = Cache().Load(*where.path, *file))) {
        snap.error = GetLastError();
    }
    // Any failure leaves an empty document, so a missing file reads like a file with no sections
    // and lookups fall back to defaults.
    if (!snap.doc) snap.doc = std::make_shared<const IniDocument>();
    return snap;
}

// Ends a read with the last error: why the file could not be read, else
// ERROR_MORE_DATA when the result was cut, ERROR_FILE_NOT_FOUND when the
// section or key was missing, else success.
DWORD Finish(const Snapshot& snap, DWORD copied, bool cut, bool found)
{
    // A read error outranks a cut result, which outranks a missing name; e.g. a missing file gives
    // ERROR_FILE_NOT_FOUND even though the default was copied.
    SetLastError(snap.error ? snap.error : cut ? ERROR_MORE_DATA : found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return copied;
}

// Writes the names as a NUL-separated list through Text::CopyList. A null list means the section
// was not found; an existing but empty list still counts as found, so an empty section ends with
// success.
template <class Ch>
DWORD CopyNames(const Snapshot& snap, const std::optional<std::vector<std::wstring>>& names, Ch* buffer, DWORD size)
{
    std::vector<std::basic_string<Ch>> items;
    if (names)
        for (const auto& name : *names)
            items.push_back(Text::FromWide<Ch>(name));
    bool cut = false;
    const DWORD copied = Text::CopyList(items, buffer, size, cut);
    return Finish(snap, copied, cut, names.has_value());
}

template <class Ch>
DWORD GetString(const Ch* section, const Ch* key, const Ch* defaultValue, Ch* buffer, DWORD size, const Ch* fileName)
{
    // The buffer is checked before the file is touched, so a bad buffer never locks or reads
    // anything.
    if (!buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Snapshot snap = Read(PathOf(fileName));
    // A null section lists the section names and a null key lists the key names of the section;
    // the default is then unused.
    if (!section) return CopyNames(snap, snap.doc->SectionNames(), buffer, size);
    if (!key) return CopyNames(snap, snap.doc->KeyNames(*Text::ToWide(section)), buffer, size);

    std::optional<std::wstring> value = snap.doc->Value(*Text::ToWide(section), *Text::ToWide(key));
    const bool found = value.has_value();
    if (!found) {
        std::wstring fallback = Text::ToWide(defaultValue).value_or(std::wstring());
        // Trims trailing spaces and tabs from the default: "abc  " keeps 3 characters; an
        // all-blank default gives npos + 1, which wraps to 0 and erases everything.
        fallback.erase(fallback.find_last_not_of(L" \t") + 1);
        value = std::move(fallback);
    }
    const auto text = Text::FromWide<Ch>(*value);
    bool cut = false;
    const DWORD copied = Text::CopyText(std::basic_string_view<Ch>(text), buffer, size, cut);
    return Finish(snap, copied, cut, found);
}

// Reads an optional sign, then "0x" or "0X" for hex, then digits up to the first other character,
// in UINT arithmetic. E.g. "0x1F" gives 31, "12ab" gives 12, "-5" gives 0u - 5 = 4294967291, and
// "x" gives 0.
UINT ParseProfileInt(std::wstring_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+')) ++i;
    unsigned base = 10;
    // The prefix needs a character after the '0', so "0" alone is read as the decimal digit 0.
    if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    // Wraps around as a 32-bit number would, without ever being undefined.
    UINT value = 0;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = static_cast<unsigned>(c - L'0');
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = static_cast<unsigned>(c - L'a' + 10);
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = static_cast<unsigned>(c - L'A' + 10);
        else
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

template <class Ch> UINT GetInt(const Ch* section, const Ch* key, INT defaultValue, const Ch* fileName)
{
    // Without a section or key nothing is read and the last error is left as it was. The default
    // comes back as its bit pattern: -1 gives 4294967295.
    if (!section || !key) return static_cast<UINT>(defaultValue);
    const Snapshot snap = Read(PathOf(fileName));
    const auto value = snap.doc->Value(*Text::ToWide(section), *Text::ToWide(key));
    // Called only to set the last error; its count is unused.
    Finish(snap, 0, false, value.has_value());
    // A key that is present with an empty value gives the default, while a value like "abc" gives
    // 0.
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    return ParseProfileInt(*value);
}

template <class Ch> DWORD GetSection(const Ch* section, Ch* buffer, DWORD size, const Ch* fileName)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Snapshot snap = Read(PathOf(fileName));
    // A null section gives a null list and so an empty result with ERROR_FILE_NOT_FOUND, unless
    // the read itself failed.
    return CopyNames(snap, section ? snap.doc->SectionLines(*Text::ToWide(section)) : std::nullopt, buffer, size);
}

template <class Ch> DWORD GetSectionNames(Ch* buffer, DWORD size, const Ch* fileName)
{
    if (!buffer || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const Snapshot snap = Read(PathOf(fileName));
    return CopyNames(snap, snap.doc->SectionNames(), buffer, size);
}

// The explicit length 3 keeps the NUL in the set; a plain L"\r\n\0" view would stop at it.
bool HasLineBreakOrNul(std::wstring_view s) { return s.find_first_of(std::wstring_view(L"\r\n\0", 3)) != s.npos; }

// A key that would read back as another kind of line, or as another key.
bool IsUnwritableKey(std::wstring_view key)
{
    const auto first = key.find_first_not_of(L" \t");
    return key.find(L'=') != key.npos || (first != key.npos && (key[first] == L'[' || key[first] == L';'));
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

template <class Ch> BOOL WriteString(const Ch* section, const Ch* key, const Ch* value, const Ch* fileName)
{
    if (!section && !key && !value) return TRUE; // "flush": every change is already on disk
    const auto sectionName = Text::ToWide(section), keyName = Text::ToWide(key), text = Text::ToWide(value);
    // Only the section is required; a null key or value means a delete, so only the texts that are
    // present are checked.
    if (!sectionName || HasLineBreakOrNul(*sectionName) || (keyName && HasLineBreakOrNul(*keyName)) ||
        (keyName && IsUnwritableKey(*keyName)) || (text && HasLineBreakOrNul(*text))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ProfilePath where = PathOf(fileName);
    if (!where.path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string& path = *where.path;
    const bool deleting = !keyName || !text;
    // Deleting from a file that does not exist succeeds without creating it.
    if (deleting && !FileExists(path)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // The Windows folder always exists on Windows; here it is made on demand.
    if (where.inWindowsFolder) EnsureFolder(WindowsFolder());
    auto file = LockedFile::Open(path, LockedFile::Mode::Exclusive);
    if (!file) return FALSE;
    // The edit runs under the exclusive lock taken above; its result goes back to Rewrite, and the
    // serializer turns the edited document into the file text.
    const bool written = Cache().Rewrite(
        path, *file,
        [&](IniDocument& doc) {
            return !keyName ? doc.DeleteSection(*sectionName)
                   : !text  ? doc.DeleteKey(*sectionName, *keyName)
                            : doc.SetValue(*sectionName, *keyName, *text);
        },
        [](const IniDocument& doc) { return doc.Serialize(); });
    if (!written) return FALSE;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

// Backslashes become '/' before any test, so "dir\app.ini" gives "dir/app.ini", "app.ini" gives
// WindowsFolder() + "/app.ini", and "C:\app.ini" or "\\host\share\a.ini" give null. Other paths
// are kept as they are.
std::optional<std::string> ProfilePathOf(std::string_view fileName)
{
    std::string path(fileName);
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool driveLetter = path.size() >= 2 && path[1] == ':' &&
                             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (driveLetter || path.starts_with("//")) return std::nullopt;
    if (path.find('/') == std::string::npos) return WindowsFolder() + "/" + path;
    return path;
}

} // namespace QvPlatform

using namespace QvPlatform;

// Each A and W pair calls the same template; Ch decides how texts are converted to and from wide
// text.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName)
{
    return GetString(section, key, defaultValue, buffer, size, fileName);
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    return GetString(section, key, defaultValue, buffer, size, fileName);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    return GetInt(section, key, defaultValue, fileName);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    return GetInt(section, key, defaultValue, fileName);
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName)
{
    return GetSection(section, buffer, size, fileName);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName)
{
    return GetSection(section, buffer, size, fileName);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName)
{
    return GetSectionNames(buffer, size, fileName);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName)
{
    return GetSectionNames(buffer, size, fileName);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    return WriteString(section, key, value, fileName);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    return WriteString(section, key, value, fileName);
}
