/*
 * Answers environment queries by looking in a fixed table of mapped names first and in the process
 * environment second. The Windows-style entry points convert their text to UTF-8, go through
 * GetEnvironmentValue or ExpandEnvironment, and copy the result back under the sizing rules of
 * those calls. Every read or change of the process environment, including the walk over environ,
 * runs under one mutex.
 */
#include "Platform/System/Environment.h"

#include "Platform/System/Folders.h"
#include "Platform/System/SystemInfo.h"
#include "Platform/System/TextBuffer.h"
#include "Platform/Win/Error.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

extern char** environ;

namespace {

// getenv, setenv and the walk over environ must not overlap.
std::mutex& EnvironmentLock()
{
    static std::mutex lock;
    return lock;
}

// Only ASCII letters are folded, so names differing in other characters never match.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// Wraps the folder functions, which return plain strings, so every table entry shares one
// signature; such an entry always yields a value, even an empty one.
std::optional<std::string> Text(std::string text) { return text; }

struct MappedName {
    const char* name;
    std::optional<std::string> (*value)();
};

constexpr MappedName kMappedNames[] = {
    {"USERPROFILE", [] { return Text(QvPlatform::HomeFolder()); }},
    {"APPDATA", [] { return Text(QvPlatform::ConfigHomeFolder()); }},
    {"LOCALAPPDATA", [] { return Text(QvPlatform::DataHomeFolder()); }},
    {"PROGRAMDATA", [] { return Text(QvPlatform::DataHomeFolder()); }},
    {"ALLUSERSPROFILE", [] { return Text(QvPlatform::DataHomeFolder()); }},
    {"TEMP", [] { return Text(QvPlatform::TempFolder()); }},
    {"TMP", [] { return Text(QvPlatform::TempFolder()); }},
    {"SYSTEMROOT", [] { return Text(QvPlatform::WindowsFolder()); }},
    {"WINDIR", [] { return Text(QvPlatform::WindowsFolder()); }},
    {"USERNAME", [] { return QvPlatform::UserName(); }},
    {"COMPUTERNAME", [] { return Text(QvPlatform::ComputerName()); }},
};

const MappedName* FindMapped(std::string_view name)
{
    for (const auto& m : kMappedNames)
        if (EqualNoCase(name, m.name)) return &m;
    return nullptr;
}

// The name of the process variable that `name` means: itself when set,
// else one that differs only in case. Called under the lock.
std::optional<std::string> FindProcessName(const std::string& name)
{
    // An exact match wins; otherwise the first entry in environ order whose name matches without
    // case is used, so "Path" finds "PATH".
    if (std::getenv(name.c_str())) return name;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        if (eq && EqualNoCase(name, std::string_view(*entry, static_cast<std::size_t>(eq - *entry))))
            return std::string(*entry, static_cast<std::size_t>(eq - *entry));
    }
    return std::nullopt;
}

std::optional<std::string> ProcessValue(std::string_view name)
{
    std::lock_guard lock(EnvironmentLock());
    const auto actual = FindProcessName(std::string(name));
    if (!actual) return std::nullopt;
    // The name was found under the same lock, so getenv returns a set value here.
    return std::string(std::getenv(actual->c_str()));
}

bool IsValidName(std::string_view name) { return !name.empty() && name.find('=') == std::string_view::npos; }

template <class Ch> DWORD Expand(const Ch* source, Ch* buffer, DWORD size)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::basic_string<Ch> text = QvPlatform::ExpandEnvironment(std::basic_string_view<Ch>(source));
    // The count includes the terminator; it is returned even when the buffer is null or too small,
    // and then nothing is written.
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer && size >= needed) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
    }
    return needed;
}

template <class Ch> DWORD GetVariable(const Ch* name, Ch* buffer, DWORD size)
{
    const auto value = name ? QvPlatform::GetEnvironmentValue(QvPlatform::ToUtf8(name)) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    // Cleared before the copy so that a set but empty value, which returns 0, is told apart from a
    // missing one.
    SetLastError(ERROR_SUCCESS);
    return QvPlatform::CopyTextOrNeeded<Ch>(QvPlatform::FromUtf8<Ch>(*value), buffer, size);
}

template <class Ch> BOOL SetVariable(const Ch* name, const Ch* value)
{
    const std::string n = QvPlatform::ToUtf8(name);
    if (!name || !IsValidName(n)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(EnvironmentLock());
    // An existing variable in another case is the one changed or removed; otherwise the name is
    // used as given.
    const std::string actual = FindProcessName(n).value_or(n);
    const int rc = value ? ::setenv(actual.c_str(), QvPlatform::ToUtf8(value).c_str(), 1) : ::unsetenv(actual.c_str());
    if (rc != 0) {
        QvPlatform::SetLastErrorFromErrno();
        return FALSE;
    }
    return TRUE;
}

} // namespace

DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size) { return Expand(source, buffer, size); }
DWORD ExpandEnvironmentStringsW(const wchar_t* source, wchar_t* buffer, DWORD size)
{
    return Expand(source, buffer, size);
}

DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size) { return GetVariable(name, buffer, size); }
DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size)
{
    return GetVariable(name, buffer, size);
}

BOOL SetEnvironmentVariableA(const char* name, const char* value) { return SetVariable(name, value); }
BOOL SetEnvironmentVariableW(const wchar_t* name, const wchar_t* value) { return SetVariable(name, value); }

namespace QvPlatform {

std::optional<std::string> GetEnvironmentValue(std::string_view name)
{
    if (!IsValidName(name)) return std::nullopt;
    // A mapped entry whose function yields nothing, as UserName may, falls through to the process
    // environment.
    if (const MappedName* mapped = FindMapped(name))
        if (auto value = mapped->value()) return value;
    return ProcessValue(name);
}

std::string ExpandEnvironment(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('%', pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text, pos, open - pos);
        // An empty name, as in "%%", is not valid and so counts as unknown: "%%" keeps its first
        // '%', then finds no second closing '%' and appends the rest unchanged, giving "%%".
        if (auto value = GetEnvironmentValue(text.substr(open + 1, close - open - 1))) {
            out += *value;
            pos = close + 1;
        } else {
            // Unknown: keep "%NAME" and let the closing '%' start the next reference.
            out.append(text, open, close - open);
            // For "%UNKNOWN%TEMP%": open is 0 and close is 8, "%UNKNOWN" is kept and pos becomes
            // 8, so the next pass takes 8 to 13 as %TEMP%.
            pos = close;
        }
    }
    out.append(text, pos);
    return out;
}

// The wide form round-trips through UTF-8 so both forms follow one set of rules.
std::wstring ExpandEnvironment(std::wstring_view text) { return Utf8ToWide(ExpandEnvironment(WideToUtf8(text))); }

} // namespace QvPlatform
