/*
 * Answers Windows system queries (computer name, user name, OS version, process and thread ids)
 * from POSIX calls. The version is gathered once, from uname and os-release, into a cached
 * OsVersion. FillVersion copies it into the plain or the extended record, chosen by the size field
 * the caller set. The two name copiers keep different contracts. The computer name reports its
 * length without terminator on success and ERROR_BUFFER_OVERFLOW when the buffer is short. The
 * user name counts the terminator in both cases and fails with ERROR_INSUFFICIENT_BUFFER.
 */
#include "Platform/System/SystemInfo.h"

#include "Platform/System/TextBuffer.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/utsname.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

// Every field starts at 0, so a failed uname leaves the version at 0.0.0 with empty text.
struct OsVersion {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    std::string text;
};

std::optional<std::string> ReadTextFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "6.1.0-18-amd64" gives 6, 1, 0: up to three dotted numbers, each ending at
// the first character that is not a digit.
void ParseKernelRelease(std::string_view release, OsVersion& v)
{
    // At most three parts; each part not reached stays 0, so "5.15" gives 5, 15, 0.
    DWORD* parts[] = {&v.major, &v.minor, &v.build};
    std::size_t pos = 0;
    for (DWORD* part : parts) {
        if (pos >= release.size() || release[pos] < '0' || release[pos] > '9') break;
        DWORD n = 0;
        while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9')
            n = n * 10 + static_cast<DWORD>(release[pos++] - '0');
        *part = n;
        if (pos >= release.size() || release[pos] != '.') break;
        ++pos;
    }
}

const OsVersion& TheOsVersion()
{
    // The lambda runs once, on first use; C++ makes this static's initialisation thread-safe.
    static const OsVersion version = [] {
        OsVersion v;
        struct utsname u {};
        if (::uname(&u) == 0) {
            ParseKernelRelease(u.release, v);
            v.text = std::string(u.sysname) + " " + u.release;
        }
        // The first file that opens is the only one read. Its PRETTY_NAME replaces the uname text
        // only when present and non-empty.
        for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
            if (auto file = ReadTextFile(path)) {
                if (auto pretty = QvPlatform::OsReleaseValue(*file, "PRETTY_NAME"); pretty && !pretty->empty())
                    v.text = *pretty;
                break;
            }
        }
        return v;
    }();
    return version;
}

template <class Ch> BOOL CopyComputerName(Ch* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::basic_string<Ch> name = QvPlatform::FromUtf8<Ch>(QvPlatform::ComputerName());
    // There must be room for the terminator. For "box" (3 characters), a size of 3 fails and
    // reports 4.
    if (!buffer || *size <= name.size()) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

template <class Ch> BOOL CopyUserName(Ch* buffer, DWORD* size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto user = QvPlatform::UserName();
    // With no user entry for the effective uid, the call fails with ERROR_NOT_FOUND.
    if (!user) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    const std::basic_string<Ch> name = QvPlatform::FromUtf8<Ch>(*user);
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *size = needed;
    return TRUE;
}

template <class Info, class Ex> BOOL FillVersion(Info* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The size field must equal one of the two record sizes exactly.
    if (info->dwOSVersionInfoSize != sizeof(Info) && info->dwOSVersionInfoSize != sizeof(Ex)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    using Ch = std::remove_cvref_t<decltype(info->szCSDVersion[0])>;
    const OsVersion& v = TheOsVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    constexpr std::size_t capacity = sizeof(info->szCSDVersion) / sizeof(Ch);
    // The capacity is counted in characters, and the text is cut to one less so the zeroed array
    // always ends in a terminator.
    const std::basic_string<Ch> text = QvPlatform::FromUtf8Truncated<Ch>(v.text, capacity - 1);
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), Ch(0));
    std::copy(text.begin(), text.end(), info->szCSDVersion);
    if (info->dwOSVersionInfoSize == sizeof(Ex)) {
        // The caller's record is the extended one, as its size says.
        Ex* ex = static_cast<Ex*>(info);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0;
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}

} // namespace

BOOL GetComputerNameA(char* buffer, DWORD* size) { return CopyComputerName(buffer, size); }
BOOL GetComputerNameW(wchar_t* buffer, DWORD* size) { return CopyComputerName(buffer, size); }
BOOL GetUserNameA(char* buffer, DWORD* size) { return CopyUserName(buffer, size); }
BOOL GetUserNameW(wchar_t* buffer, DWORD* size) { return CopyUserName(buffer, size); }
BOOL GetVersionExA(OSVERSIONINFOA* info) { return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(info); }
BOOL GetVersionExW(OSVERSIONINFOW* info) { return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(info); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetCurrentThreadId()
{
    // Read once per thread and cached.
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

namespace QvPlatform {

std::string ComputerName()
{
    char host[256] = {};
    std::string name;
    // One byte less is passed, so the zero-filled last byte terminates even a truncated name.
    if (::gethostname(host, sizeof host - 1) == 0) name = host;
    if (name.empty()) {
        struct utsname u {};
        if (::uname(&u) == 0) name = u.nodename;
    }
    // Keeps the short name: "box.example.org" becomes "box".
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (name.empty()) name = "localhost";
    // The fallback names are also cut to MAX_COMPUTERNAME_LENGTH.
    return TruncateUtf8(std::move(name), MAX_COMPUTERNAME_LENGTH);
}

std::optional<std::string> UserName()
{
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    for (;;) {
        struct passwd pw {};
        struct passwd* result = nullptr;
        const int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result);
        // On ERANGE the buffer doubles, and retries stop once it reaches 1 MiB.
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // A missing entry or an empty name both count as no user.
        if (rc != 0 || !result || !result->pw_name || !*result->pw_name) return std::nullopt;
        return std::string(result->pw_name);
    }
}

// The first line whose key matches returns its value, even an empty one. Quoting follows the
// shell: NAME="My \"X\"" gives My "X", and 'a\b' gives a\b.
std::optional<std::string> OsReleaseValue(std::string_view fileText, std::string_view key)
{
    std::size_t pos = 0;
    while (pos < fileText.size()) {
        std::size_t end = fileText.find('\n', pos);
        if (end == std::string_view::npos) end = fileText.size();
        std::string_view line = fileText.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        const auto eq = line.find('=');
        // The text before '=' must equal the key exactly, and comment lines are skipped.
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos || line.substr(0, eq) != key) continue;

        // Shell-like quoting: single quotes are literal, double quotes and
        // bare text take backslash escapes.
        std::string value;
        char quote = 0;
        for (std::size_t i = eq + 1; i < line.size(); ++i) {
            const char c = line[i];
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    value += c;
            } else if (c == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (quote == '"' && c == '"') {
                quote = 0;
            } else if (!quote && (c == '"' || c == '\'')) {
                quote = c;
            } else {
                value += c;
            }
        }
        return value;
    }
    return std::nullopt;
}

} // namespace QvPlatform
