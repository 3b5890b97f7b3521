// The special folders of the shell, the Windows folder and the temporary
// folder, at their places of Folders.h. Paths use '/'.
#pragma once

#include "Platform/Win/WinTypes.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005; // Documents
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;

constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Writes the folder's path (at most MAX_PATH characters with the terminator)
// into path, no trailing separator:
//   CSIDL_PROFILE                      the home folder (%USERPROFILE%)
//   CSIDL_APPDATA                      the configuration home (%APPDATA%)
//   CSIDL_LOCAL_APPDATA, _COMMON_APPDATA  the data home (%LOCALAPPDATA%, %ProgramData%)
//   CSIDL_WINDOWS                      the Windows folder
//   CSIDL_DESKTOP, _DESKTOPDIRECTORY   XDG_DESKTOP_DIR of user-dirs.dirs, else <home>/Desktop
//   CSIDL_PERSONAL                     XDG_DOCUMENTS_DIR of user-dirs.dirs, else <home>/Documents
// These folders always exist on Windows; here they are created (with their
// parents) only when CSIDL_FLAG_CREATE asks for it. The owner window, the
// token (only the current user has folders) and the flags are not used.
// Results: S_OK; E_INVALIDARG for another folder or a null path;
// HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) for a path that does not
// fit; the creation's error as an HRESULT. The path is empty on failure.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, char* path);
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, wchar_t* path);

// The Windows folder (where a bare ini name is looked up): its length
// without terminator, or the size needed with it when the buffer is too small
// (nothing written).
UINT GetWindowsDirectoryA(char* buffer, UINT size);
UINT GetWindowsDirectoryW(wchar_t* buffer, UINT size);

// The temporary folder with a trailing '/', with the contract of
// GetWindowsDirectory. Callers create files there without looking, as the
// folder always exists on Windows, so a missing one (a fresh QV_HOME/tmp) is
// created, mode 0700.
DWORD GetTempPathA(DWORD size, char* buffer);
DWORD GetTempPathW(DWORD size, wchar_t* buffer);

namespace QvPlatform {

// Offers SHGetFolderPathA/W as exports of shfolder.dll and shell32.dll to
// callers that look them up by name (Module.h). Also done at start-up when
// this file is linked in; calling it again does no harm.
void RegisterShellFolderExports();

} // namespace QvPlatform
