// Modules and exports looked up by name at run time. There are no DLLs here:
// a module is a name under which the port layer offers some of its own
// functions. Loading a known module succeeds even when it offers none of the
// functions a caller looks for; GetProcAddress then fails with
// ERROR_PROC_NOT_FOUND, which is how callers learn that a newer function is
// absent. Names match without case, with or without ".dll".
#pragma once

#include "Platform/Win/WinTypes.h"

using FARPROC = void (*)();

HMODULE LoadLibraryA(const char* name);
HMODULE LoadLibraryW(const wchar_t* name);
BOOL FreeLibrary(HMODULE module);
// The module if it is loaded (no reference is added); null asks for the program.
HMODULE GetModuleHandleA(const char* name);
HMODULE GetModuleHandleW(const wchar_t* name);
FARPROC GetProcAddress(HMODULE module, const char* exportName);
// The program's own path for a null module (or the program's handle); a
// longer path is truncated and terminated, returns size and sets
// ERROR_INSUFFICIENT_BUFFER, as Windows does.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);

// DllGetVersion of the shell modules.
struct DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
using DLLGETVERSIONPROC = HRESULT (*)(DLLVERSIONINFO*);

namespace QvPlatform {

// Offers fn under a module and export name (thread-safe; a later offer of the
// same name replaces the earlier one). The module becomes known.
void RegisterExport(const char* module, const char* exportName, FARPROC fn);

// How many LoadLibrary references a module holds now (0 when not loaded).
int GetModuleLoadCount(const char* module);

} // namespace QvPlatform
