// Environment variables with the Windows folder names mapped onto their
// places here. The names USERPROFILE, APPDATA, LOCALAPPDATA, PROGRAMDATA,
// ALLUSERSPROFILE, TEMP, TMP, SystemRoot, windir, USERNAME and COMPUTERNAME
// (in any case) stand for the folders of Folders.h, the user name and the
// computer name, and take precedence over variables of the same name in the
// process environment: what the folder mapping says (QV_HOME included) is
// what %APPDATA% means. Other names are looked up in the process
// environment, exactly first and then without case, as Windows matches them.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>
#include <string>
#include <string_view>

// GetEnvironmentVariable's code for a name that is not set.

// Replaces every %NAME% whose name is known by its value; an unknown one is
// left as written, and its closing '%' may open the next name, as on Windows
// ("%UNKNOWN%TEMP%" keeps "%UNKNOWN" and expands %TEMP%). Returns the size of
// the result with its terminator; when the buffer is null or smaller than
// that, nothing is written and the size needed is returned. Null source: 0
// and ERROR_INVALID_PARAMETER.
DWORD ExpandEnvironmentStringsA(const char* source, char* buffer, DWORD size);
DWORD ExpandEnvironmentStringsW(const wchar_t* source, wchar_t* buffer, DWORD size);

// The value's length without terminator when it fits, else the size needed
// with the terminator (nothing written); 0 and ERROR_ENVVAR_NOT_FOUND when the
// name is not set (0 and ERROR_SUCCESS for a set, empty value).
DWORD GetEnvironmentVariableA(const char* name, char* buffer, DWORD size);
DWORD GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer, DWORD size);

// Sets the variable in the process environment (seen by child processes), or
// removes it for a null value. A variable that exists in another case is the
// one changed, as Windows names have no case. Names are not empty and hold
// no '=' (else FALSE and ERROR_INVALID_PARAMETER). Setting one of the mapped
// names changes the environment of child processes but not its meaning here.
BOOL SetEnvironmentVariableA(const char* name, const char* value);
BOOL SetEnvironmentVariableW(const wchar_t* name, const wchar_t* value);

namespace QvPlatform {

// The value of a name as the functions above see it (mapped names first).
std::optional<std::string> GetEnvironmentValue(std::string_view name);

// The text with its %NAME% references expanded (the rules of
// ExpandEnvironmentStrings, without a size limit).
std::string ExpandEnvironment(std::string_view text);
std::wstring ExpandEnvironment(std::wstring_view text);

} // namespace QvPlatform
