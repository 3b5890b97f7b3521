// The kernel32 file and folder functions the system calls, over POSIX. Every
// path goes through NativePath (both separators, lookup without case, drive
// and UNC paths missing). Failures set the last error with the Windows code a
// caller of Windows would see.
//
// Mapping of attributes: FILE_ATTRIBUTE_READONLY is a file without any write
// permission bit, and it is honoured as Windows honours it, also for root:
// such a file cannot be opened for writing, deleted or replaced.
// FILE_ATTRIBUTE_HIDDEN is a name starting with a dot; a symbolic link
// carries FILE_ATTRIBUTE_REPARSE_POINT. Share modes are accepted and not
// enforced (files here have no mandatory sharing); processes that share a
// file coordinate through LockedFile.
#pragma once

#include "Platform/Win/Handle.h"
#include "Platform/Win/WinTypes.h"

#include <string_view>
#include <sys/stat.h>

// Asynchronous I/O is not offered: ReadFile and WriteFile expect a null OVERLAPPED.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
using PLARGE_INTEGER = LARGE_INTEGER*;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// ---- opening, reading and writing -------------------------------------------

// The dispositions CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS and
// TRUNCATE_EXISTING with Windows' results (CREATE_ALWAYS and OPEN_ALWAYS on
// an existing file succeed with ERROR_ALREADY_EXISTS). A folder opens only
// with FILE_FLAG_BACKUP_SEMANTICS; FILE_ATTRIBUTE_READONLY makes a new file
// read-only; FILE_FLAG_DELETE_ON_CLOSE removes the file when the last handle
// closes. The handle is closed with CloseHandle.
HANDLE CreateFileA(LPCSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

// Reads until count bytes or the end of the file (fewer bytes only at the end).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
// With highDistance null the distance is a signed 32-bit value; otherwise the
// two halves form a signed 64-bit one. A success clears the last error, so
// that a position whose low half is INVALID_SET_FILE_POINTER can be told apart.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG highDistance, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
// Cuts (or extends) the file at the current position.
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);

// Times as FILETIME (UTC). The creation time is the birth time where the file
// system keeps one. SetFileTime leaves a time unchanged when its pointer is
// null or the value is 0 or all bits set; a creation time cannot be set here
// and is ignored.
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

// ---- attributes ---------------------------------------------------------------

DWORD GetFileAttributesA(LPCSTR fileName);
DWORD GetFileAttributesW(LPCWSTR fileName);
// FILE_ATTRIBUTE_READONLY takes every write permission bit away; without it
// (FILE_ATTRIBUTE_NORMAL, for example) the owner's write bit comes back.
// Other attributes have nothing to map onto and are accepted.
BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes);
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes);

// ---- folders and names --------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
// An empty folder, or a symbolic link to a folder (the link goes, never the target).
BOOL RemoveDirectoryA(LPCSTR path);
BOOL RemoveDirectoryW(LPCWSTR path);
// A file or a symbolic link; a read-only file or a folder is refused with ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR fileName);
BOOL DeleteFileW(LPCWSTR fileName);
// Renames a file or folder. An existing target is replaced only with
// MOVEFILE_REPLACE_EXISTING (never a folder, never a read-only file); across
// file systems a file is copied and the source deleted with
// MOVEFILE_COPY_ALLOWED. Changing only the case of a name renames it.
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
// MoveFileEx with MOVEFILE_COPY_ALLOWED.
BOOL MoveFileA(LPCSTR existing, LPCSTR target);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
// Copies content, permission bits and last-write time. The copy is written to
// a temporary file beside the target and renamed into place, so the target
// is never seen half written. failIfExists: ERROR_FILE_EXISTS for an existing target.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);

// The absolute, lexically normalised form of a path ('/' separators). Returns
// the length without the terminator, or the size needed (with it) when the
// buffer is too small. filePart, when given, points at the last element in
// the buffer (null when the path ends with a separator).
DWORD GetFullPathNameA(LPCSTR fileName, DWORD size, LPSTR buffer, LPSTR* filePart);
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD size, LPWSTR buffer, LPWSTR* filePart);
// There are no 8.3 names here: the long path of an existing file, unchanged.
// Returns as GetFullPathName does; 0 with ERROR_FILE_NOT_FOUND when it does not exist.
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
DWORD GetShortPathNameW(LPCWSTR longPath, LPWSTR shortPath, DWORD size);
// "<path><sep><prefix, at most 3 characters><hex number>.tmp". With unique 0
// a free number is chosen and the empty file is created; otherwise the name
// is only formed. The buffer holds MAX_PATH characters. Returns the number, 0 on failure.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR tempFileName);
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);

// ---- listing ------------------------------------------------------------------

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// Lists the entries of a folder whose names match the last element of the
// pattern: '*' any run of characters, '?' one character, "*.*" every name,
// compared without case. "." and ".." come first when they match (not in the
// root folder), then the names in case-insensitive order. The listing is
// taken when the search starts. Attributes describe the link itself plus the
// kind of its target (a link to a folder: DIRECTORY | REPARSE_POINT). No
// match: ERROR_FILE_NOT_FOUND; a missing folder: ERROR_PATH_NOT_FOUND; the
// end of the list: ERROR_NO_MORE_FILES.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

namespace QvPlatform {

// A file whose permission bits grant no write access: FILE_ATTRIBUTE_READONLY.
constexpr bool IsReadOnlyMode(mode_t mode) { return !S_ISDIR(mode) && (mode & 0222) == 0; }

// The attributes of an entry named name: st describes what it names (the
// target of a link), isLink whether the entry itself is a symbolic link.
DWORD FileAttributesFromStat(const struct stat& st, const char* name, bool isLink);

// Case-insensitive match of a name with a pattern of '*' and '?'.
bool MatchFilePattern(std::wstring_view pattern, std::wstring_view name);

} // namespace QvPlatform
