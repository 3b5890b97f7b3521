// Free functions for file paths, URLs used as paths, folders and file
// properties. Both '\' and '/' separate everywhere. The narrow forms write
// into a caller's buffer of the given size and fail (false or null) when an
// argument is missing or the result does not fit; they never write past the
// size. Failures of system calls are written to the process logger when one
// exists.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace QvUtils {

// Working sizes: combined paths and URLs, and the Windows path limit.
constexpr std::size_t kMaxUrlLength = 2084;
constexpr std::size_t kMaxPathLength = MAX_PATH;

// ---- URL classification ---------------------------------------------------------

// True for a text that starts with one of the schemes "File:", "FTP:",
// "Gopher:", "HTTP:", "HTTPS:", "Mailto:", "Telnet:", "News:", "NNTP:",
// "WAIS:" (without case; *schemeFlag = 1), or with "www" or "ftp" and holds
// two dots from its fourth character on (*schemeFlag = 0). Never for a text
// that starts with a double quote or a separator, or names a drive.
bool IsUrlA(const char* text, int* schemeFlag = nullptr);
bool IsUrlW(const wchar_t* text, int* schemeFlag = nullptr);
// Not a URL, and relative by the shell's test.
bool IsRelativeLocalPath(const char* path);

// ---- joining ---------------------------------------------------------------------

// A URL base is joined as a URL; otherwise base and relative are joined with
// exactly one separator (the base's kind), ".." is canonicalised, and mixed
// separators become the kind that occurs first. Null after logging "Cannot
// combine ..." when the result does not fit.
char* CombinePathA(char* out, std::size_t size, const char* base, const char* relative);
wchar_t* CombinePathW(wchar_t* out, std::size_t count, const wchar_t* base, const wchar_t* relative);
// CombinePathW into kMaxUrlLength characters; empty when the join fails.
std::wstring CombinePath(std::wstring_view base, std::wstring_view relative);
inline std::wstring CombinePath(const wchar_t* base, const wchar_t* relative)
{
    return CombinePath(std::wstring_view(base ? base : L""), std::wstring_view(relative ? relative : L""));
}
// Base, a slash unless the base ends with a separator, and the relative part
// without one leading separator; a base shorter than 2 characters is returned alone.
std::wstring CombineUrl(std::wstring_view base, std::wstring_view relative);
inline std::wstring CombineUrl(const wchar_t* base, const wchar_t* relative)
{
    return CombineUrl(std::wstring_view(base ? base : L""), std::wstring_view(relative ? relative : L""));
}

// The folder of path (GetFolderOfPathA, else path with a separator) followed
// by name (whole when it is a relative local path, else its file name).
bool JoinFolderAndFileName(char* out, std::size_t size, const char* name, const char* path);
// Appends a separator unless the path ends with one: '/' for a URL, else the
// path's own kind. False for a null or empty path or when there is no room.
bool AppendPathSeparatorA(char* path, std::size_t size);
// "text" in double quotes; false when count < length + 3.
bool QuoteTextW(wchar_t* buffer, std::size_t count, const wchar_t* text);

// ---- staying inside a folder ------------------------------------------------------
//
// For paths built from outside input (channel references, zip entries,
// server replies): the relative part is normalised ('\' and '/', "." and
// "..") and must stay below the base folder. A relative part that is absolute
// (a separator, a drive, a UNC share) or climbs above the base gives an empty
// result, and so does one whose existing part leads out of the base through
// a symbolic link. The result is the base followed by the normalised
// relative part, with '/' separators.
std::string CombinePathInside(std::string_view base, std::string_view relative);
std::wstring CombinePathInside(std::wstring_view base, std::wstring_view relative);
// True when path, normalised and with its existing part's links resolved,
// is the folder or lies below it.
bool IsPathInsideFolder(std::string_view path, std::string_view folder);
bool IsPathInsideFolder(std::wstring_view path, std::wstring_view folder);

// ---- taking paths apart -----------------------------------------------------------

bool FindLastCharA(const char* text, int* index, char c);
bool FindLastCharW(const wchar_t* text, int* index, wchar_t c);
bool FindLastSeparatorA(const char* text, int* index);
bool FindLastSeparatorW(const wchar_t* text, int* index);
// A separator, a '.' after the last one, and that '.' not the last character.
bool HasFileNameWithExtensionA(const char* path);
bool HasFileNameWithExtensionW(const wchar_t* path);
// The path up to and including its last separator; false for an empty path,
// one without a file name with extension, a URL with a scheme and fewer than
// three slashes, or count < folder length + 2.
bool GetFolderOfPathW(wchar_t* out, std::size_t count, const wchar_t* path);
bool GetFolderOfPathA(char* out, std::size_t size, const char* path);
// Drive (when the path names one) and folder, up to the last separator.
bool GetDriveAndFolderA(char* out, std::size_t size, const char* path);
// The last element's extension with its dot; empty when there is none.
bool GetFileExtensionA(char* out, std::size_t size, const char* path);
bool GetFileNameA(char* out, std::size_t size, const char* path);
// The text before the first '?'.
bool StripUrlQuery(char* out, std::size_t size, const char* url);
bool GetUrlFileExtension(char* out, std::size_t size, const char* url);
// An address for the log: the user information of a "scheme://" address
// (which may hold a password) is left out; other texts are unchanged.
std::string StripUrlUserInfo(std::string_view address);
// The path without its last element; returns the string.
std::wstring& RemoveFileSpec(std::wstring& path);
// Removes a leading double quote and then a trailing one; returns the length before.
int StripQuotesA(char* text);
void UnifySeparatorsA(char* text, char separator);
void UnifySeparatorsW(wchar_t* text, wchar_t separator);
// Folder + base name + extension (which starts with a dot).
bool ChangeFileExtensionA(char* path, std::size_t size, const char* extension);
bool CopyWithFileExtensionA(char* out, std::size_t size, const char* path, const char* extension);
// There are no 8.3 names here: the path unchanged. A missing file is logged
// with the context " FindFirstFile".
bool GetShortPathA(char* out, std::size_t size, const char* path);
// The running program's folder, ending with a separator; null on failure.
char* GetModuleFolder(char* out, std::size_t size);
// The folder of the program's installed data (its icons and the status
// slides' pictures): share/quorvanta beside the folder of the running
// program, which the install and the build tree lay out alike. Found from the
// program's own location, whatever the current folder and the name it was
// started under (a link such as Quorvanta.scr); empty when there is none.
std::wstring GetInstalledDataFolder();

// ---- files and folders ------------------------------------------------------------

// True for an existing file (not a folder); a missing one is logged with the
// path unless quiet.
bool FileExistsA(const char* path, bool quiet = false);
bool FileExistsW(const wchar_t* path, bool quiet = false);
bool IsDirectoryA(const char* path);
bool IsDirectoryW(const wchar_t* path);
// Creates the folder part of the path (one level); true when it exists afterwards.
bool CreateFolderOfPathA(const char* path);
// Creates every missing level from the top down, logging failures; true when
// at least one level was created.
bool CreateRecursiveDirectory(std::wstring_view path);
inline bool CreateRecursiveDirectory(const wchar_t* path)
{
    return CreateRecursiveDirectory(std::wstring_view(path ? path : L""));
}
// Deletes everything below the folder, then (removeFolder) the folder. A
// symbolic link is removed as a link, never followed, so nothing outside the
// folder is touched; given as the folder itself with removeFolder, only the
// link goes. A read-only file stays and is logged. Always true.
bool RemoveDirectoryRecursively(std::wstring_view folder, bool removeFolder);
inline bool RemoveDirectoryRecursively(const wchar_t* folder, bool removeFolder)
{
    return RemoveDirectoryRecursively(std::wstring_view(folder ? folder : L""), removeFolder);
}
// Deletes folder\name, read-only or not. A name that would lead out of the
// folder deletes nothing.
void DeleteFileInFolder(std::wstring_view folder, std::wstring_view name);
inline void DeleteFileInFolder(const wchar_t* folder, const wchar_t* name)
{
    DeleteFileInFolder(std::wstring_view(folder ? folder : L""), std::wstring_view(name ? name : L""));
}
// The last-write time of the first match of the path (patterns allowed).
bool GetFileLastWriteTimeA(const char* path, FILETIME* time);
bool GetFileLastWriteTimeW(const wchar_t* path, FILETIME* time);
// Sets the last-write time of an existing file (a zero time changes nothing).
bool SetFileLastWriteTimeA(const char* path, const FILETIME& time);

// A file version: LowPart the least and HighPart the most significant double
// word. Linux programs carry no version resource: the program's own file
// answers with the version it was built as, every other file has none.
bool GetFileVersionNumberA(const char* path, ULARGE_INTEGER* version);
bool GetFileVersionNumberW(const wchar_t* path, ULARGE_INTEGER* version);
// "%d.%d.%d.%d"; null when it does not fit.
char* FormatFileVersion(char* buffer, std::size_t size, const ULARGE_INTEGER& version);

} // namespace QvUtils
