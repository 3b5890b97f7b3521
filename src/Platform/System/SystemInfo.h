// The computer, the user, the system version and the ids of the running
// process and thread, with the Windows buffer contracts.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

// GetComputerName's code for a buffer that is too small.

// Windows keeps computer names to the NetBIOS limit and callers size their
// buffers by it (MAX_COMPUTERNAME_LENGTH + 1).
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD UNLEN = 256;

// The host name up to its first dot, cut to MAX_COMPUTERNAME_LENGTH
// characters (never inside a character); its case is kept, since it is the
// name the machine has on its network. *size is the buffer's size in; on
// success the length without the terminator. A buffer that is too small:
// FALSE, ERROR_BUFFER_OVERFLOW and *size the size needed with the terminator.
BOOL GetComputerNameA(char* buffer, DWORD* size);
BOOL GetComputerNameW(wchar_t* buffer, DWORD* size);

// The name of the effective user in the password database. *size is the
// buffer's size in and the count written, terminator included, out. A buffer
// that is too small: FALSE, ERROR_INSUFFICIENT_BUFFER and *size the size
// needed. A user id without an entry: FALSE, ERROR_NOT_FOUND.
BOOL GetUserNameA(char* buffer, DWORD* size);
BOOL GetUserNameW(wchar_t* buffer, DWORD* size);

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};

// The extended records begin with the plain one, so a pointer to them is
// passed where the plain record is asked for, as callers do on Windows.
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

struct OSVERSIONINFOEXW : OSVERSIONINFOW {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};

using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;

// The kernel's release as major.minor.build (6.1.0 for "6.1.0-18-amd64"),
// the NT platform, and in szCSDVersion the distribution's name
// (PRETTY_NAME of os-release, else the kernel's name and release).
// dwOSVersionInfoSize must be the size of the plain or the extended record;
// otherwise FALSE and ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(OSVERSIONINFOA* info);
BOOL GetVersionExW(OSVERSIONINFOW* info);

DWORD GetCurrentProcessId();
// The kernel's id of the calling thread (as ps and /proc show it).
DWORD GetCurrentThreadId();

namespace QvPlatform {

// The computer name that GetComputerName returns.
std::string ComputerName();
// The user name that GetUserName returns; nothing when the user id has no entry.
std::optional<std::string> UserName();

// The value of a key in os-release text (quotes and backslash escapes
// removed); nothing when the key is absent.
std::optional<std::string> OsReleaseValue(std::string_view fileText, std::string_view key);

} // namespace QvPlatform
