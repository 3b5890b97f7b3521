// Paths as the system writes them (Windows style) mapped onto this file
// system. Both '\' and '/' separate. A drive-letter or UNC path names nothing
// here and is reported as missing. A path that does not exist as written is
// looked up without case, folder by folder, the way the Windows file system
// would find it; a path whose case is right costs one lstat.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

namespace QvPlatform {

constexpr bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "X:..." (a drive) or two leading separators (a UNC share or device path).
bool IsForeignRootedPath(std::string_view path);
bool IsForeignRootedPath(std::wstring_view path);

// The separator to add to a path: a backslash for a path written with
// backslashes only, else the native slash (also when it holds none yet).
wchar_t PreferredSeparator(std::wstring_view path);
char PreferredSeparator(std::string_view path);

// The path as this file system spells it, with '/' separators. A missing
// tail keeps the spelling it was given (so a new file can be created below a
// folder found without case). ".." after an existing folder is left to the
// kernel (which follows links, as for a path found as written); after a
// missing name it takes that name away, as Windows reads it. Null, with ERROR_PATH_NOT_FOUND as the last
// error, for an empty, drive-letter or UNC path or one holding a NUL.
std::optional<std::string> NativePath(std::string_view path);
std::optional<std::string> NativePath(std::wstring_view path);

// Lexical normalisation with '/' separators: empty and "." segments go, ".."
// takes away the segment before it; at the root it is dropped, in a relative
// path with nothing left to take away it stays. A trailing separator is kept
// after a name. Nothing is looked up on disk. An empty result is ".".
std::string NormalizePath(std::string_view path);

} // namespace QvPlatform
