// The private-profile (ini file) functions with the Windows rules the
// settings code relies on:
// - section and key names match without case and are trimmed; the first
//   section and the first key of a name win;
// - values are trimmed and lose one pair of enclosing double or single
//   quotes; a null default is "", and the default loses trailing blanks;
// - a null section lists the section names, a null key the key names of the
//   section, each list NUL-separated with a final NUL; a value is cut to
//   size - 1 characters, a list to size - 2 (with two NULs after it);
// - a missing file, section or key gives the default and the last error
//   ERROR_FILE_NOT_FOUND;
// - writing a null key deletes the section, a null value deletes the key; a
//   new section goes to the end of the file, a new key after the last key of
//   its section; other lines (comments, blank lines) stay as they were. CR,
//   LF and NUL are refused in every text, and so are key names that would read
//   back as another line ('=' inside, '[' or ';' in front).
//
// Files are read as text files (byte-order marks, UTF-8, else the legacy
// code page) and written as UTF-8 with CR LF line ends, keeping a UTF-8 mark.
// Every read holds a shared lock on the file, every change an exclusive one
// for the whole read-modify-write, and the file is replaced atomically; a
// file is parsed once per change. Paths may be written with '\'; a bare file
// name lives in the Windows folder, as on Windows.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);

// The value as a number: optional sign, decimal digits or "0x" and hex
// digits, up to the first other character (a value without digits is 0);
// an empty or missing value gives the default.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);

// The key lines of a section, "key=value" each, as a NUL-separated list.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName);

// With section, key and value all null there is nothing to flush (every
// change is on disk when the call returns): TRUE.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

namespace QvPlatform {

// Where an ini file name leads: '\' read as '/', a bare name in the Windows
// folder, a null name is "win.ini" there. Null for drive-letter and UNC
// paths, which do not exist here.
std::optional<std::string> ProfilePathOf(std::string_view fileName);

} // namespace QvPlatform
