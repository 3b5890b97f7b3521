// The shell's file operations: copying, moving, deleting and renaming files
// and folder trees given as lists of names, with wildcards in the last
// element. Paths are written the Windows way (NativePath.h). There is no
// user interface here: nothing is asked (every confirmation counts as "yes",
// so existing files are replaced and missing destination folders are
// created), no progress is shown, and nothing goes to a recycle bin
// (FOF_ALLOWUNDO deletes as well). Symbolic links are copied, moved and
// deleted as links; their targets are never touched.
#pragma once

#include "Platform/Win/WinTypes.h"

constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x0001; // pTo holds one destination per source
constexpr FILEOP_FLAGS FOF_CONFIRMMOUSE = 0x0002;
constexpr FILEOP_FLAGS FOF_SILENT = 0x0004;
constexpr FILEOP_FLAGS FOF_RENAMEONCOLLISION = 0x0008; // "name - Copy", "name - Copy (2)" ... instead of replacing
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x0010;
constexpr FILEOP_FLAGS FOF_WANTMAPPINGHANDLE = 0x0020;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x0040;
constexpr FILEOP_FLAGS FOF_FILESONLY = 0x0080; // a wildcard takes files only
constexpr FILEOP_FLAGS FOF_SIMPLEPROGRESS = 0x0100;
constexpr FILEOP_FLAGS FOF_NOCONFIRMMKDIR = 0x0200;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x0400;
constexpr FILEOP_FLAGS FOF_NOCOPYSECURITYATTRIBS = 0x0800;
constexpr FILEOP_FLAGS FOF_NORECURSION = 0x1000; // folders are taken without their sub-folders

// The shell's own results besides the Win32 codes.
constexpr int DE_SAMEFILE = 0x71;      // source and destination are the same file
constexpr int DE_MANYSRC1DEST = 0x72;  // several sources for a rename, or a destination list of the wrong length
constexpr int DE_DESTSUBTREE = 0x76;   // the destination lies inside the source folder
constexpr int DE_INVALIDFILES = 0x7C;  // the source is a root, or a name is not valid here
constexpr int DE_FLDDESTISFILE = 0x7E; // a folder's destination is an existing file
constexpr int DE_FILEDESTISFLD = 0x80; // a file's destination is an existing folder

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; // names, each ended by a NUL, the list by another NUL
    LPCSTR pTo;   // the same form; one destination unless FOF_MULTIDESTFILES
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted; // out: always FALSE here (nothing can be cancelled)
    LPVOID hNameMappings;       // out: always null
    LPCSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTA = SHFILEOPSTRUCTA*;

struct SHFILEOPSTRUCTW {
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom;
    LPCWSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

// 0 when every source was handled. Sources are handled in order and the
// first failure ends the operation (what was done before stays done) with
// its code: a Win32 code (ERROR_FILE_NOT_FOUND for a missing source,
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS for a
// rename onto an existing name, ERROR_INVALID_PARAMETER for a missing record,
// list or operation) or one of the DE_* codes above. A wildcard that matches
// nothing is no failure.
//   FO_COPY, FO_MOVE: a source goes into the destination when that is an
//     existing folder, or when there are several sources or a wildcard (the
//     folder is then created); otherwise the destination is its new name.
//     Folders are copied with their contents; moving a folder onto an
//     existing one merges them.
//   FO_DELETE: files, and folders with their contents.
//   FO_RENAME: one source gets the destination as its new path.
int SHFileOperationA(LPSHFILEOPSTRUCTA operation);
int SHFileOperationW(LPSHFILEOPSTRUCTW operation);

namespace QvPlatform {

// Offers SHFileOperationA/W under shell32 to callers that look them up by
// name (Module.h); calling it again does no harm.
void RegisterShellFileOperationExports();

} // namespace QvPlatform
