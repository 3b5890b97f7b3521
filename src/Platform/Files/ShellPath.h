// The shell's lightweight path functions (shlwapi) the system calls. Paths
// are texts: both '\' and '/' separate, and nothing is looked up on disk
// except by PathFileExists. Buffers the functions write into hold MAX_PATH
// characters, as on Windows.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>

// True when the path exists (file or folder); otherwise false with the last error set.
BOOL PathFileExistsA(LPCSTR path);
BOOL PathFileExistsW(LPCWSTR path);

// False for a path that starts with a separator or a drive ("X:"); true otherwise, also for null or empty.
BOOL PathIsRelativeA(LPCSTR path);
BOOL PathIsRelativeW(LPCWSTR path);

// True when the text starts with a URL scheme (two or more characters of
// letters, digits, '+', '-' and '.', starting with a letter) and a colon.
BOOL PathIsURLA(LPCSTR path);
BOOL PathIsURLW(LPCWSTR path);

// Removes "." and ".." elements (see QvPlatform::CanonicalizePath) into a
// buffer of MAX_PATH characters; FALSE with ERROR_FILENAME_EXCED_RANGE when
// the result does not fit. The buffers may be the same.
BOOL PathCanonicalizeA(LPSTR out, LPCSTR path);
BOOL PathCanonicalizeW(LPWSTR out, LPCWSTR path);

// Removes the last element and the separator before it, keeping a root
// ("\", "/", "X:\"). TRUE when something was removed.
BOOL PathRemoveFileSpecA(LPSTR path);
BOOL PathRemoveFileSpecW(LPWSTR path);

// The last element of the path (with a trailing separator when the path ends
// with one); PathStripPath moves it to the start of the buffer.
LPSTR PathFindFileNameA(LPCSTR path);
LPWSTR PathFindFileNameW(LPCWSTR path);
void PathStripPathA(LPSTR path);
void PathStripPathW(LPWSTR path);

// The '.' that starts the last element's extension, else the terminator.
LPSTR PathFindExtensionA(LPCSTR path);
LPWSTR PathFindExtensionW(LPCWSTR path);

// Appends the extension (which starts with '.') when the path has none; FALSE
// when it has one already, the extension is missing or the result exceeds MAX_PATH.
BOOL PathAddExtensionA(LPSTR path, LPCSTR extension);
BOOL PathAddExtensionW(LPWSTR path, LPCWSTR extension);

// Joins a folder and a file name into a MAX_PATH buffer and canonicalises the
// result. A file name that starts at a root stands alone. The separator added
// is the folder's own kind (QvPlatform::PreferredSeparator). Null (and an
// empty out) when the result does not fit.
LPSTR PathCombineA(LPSTR out, LPCSTR folder, LPCSTR file);
LPWSTR PathCombineW(LPWSTR out, LPCWSTR folder, LPCWSTR file);

namespace QvPlatform {

// Lexical canonicalisation of a Windows-written path, keeping each remaining
// separator as written: "." elements and doubled separators go, ".." takes
// away the element before it and is dropped at a root; leading ".." of a
// relative path stay. A relative path that reduces to nothing gives ".".
std::string CanonicalizePath(std::string_view path);
std::wstring CanonicalizePath(std::wstring_view path);

} // namespace QvPlatform
