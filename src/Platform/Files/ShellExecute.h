// Opening a document, folder, web address or program the way the Windows
// shell's "open" verb does, and printing a document by its "print" verb,
// without any shell:
//   - a web address (any "scheme:" text, and "www."/"ftp." names that exist
//     nowhere on disk), a folder and a document are handed to the desktop's
//     opener (xdg-open) as one argument;
//   - a program (an executable file that is a binary or starts with "#!") is
//     started with an argument vector: the parameters are split by the
//     Windows command-line rules (QvPlatform::SplitCommandLine) and never
//     read by a shell;
//   - "print" hands an existing document (by its absolute path) to the
//     print spooler's lp (CUPS) as one file after "--"; an address, a
//     folder, a program, or no lp in PATH, has no print verb
//     (ERROR_NO_ASSOCIATION), and the parameters are not passed on.
// Paths are written the Windows way: both separators, found without case
// (NativePath.h); drive-letter and UNC paths do not exist here. A relative
// path is taken from the given folder, else from the current one; a bare name
// that is no file there is looked up in PATH, as Windows finds programs. A
// file text in double quotes is the text between them; text after the
// closing quote is put in front of the parameters (QvPlatform::
// ShellOpenTarget takes a text as one file, quotes and all). The show command and the
// owner window have no meaning for another program here and are ignored;
// parameters given for a document are not passed on (the opener takes only
// the target). Started programs and the opener run in a session of their own
// and live on when this process ends.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <vector>

// The shell's results of 32 or less (a larger result means success).
constexpr int SE_ERR_OUTOFRESOURCES = 0;
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_BAD_FORMAT = 11;
constexpr int SE_ERR_SHARE = 26;
constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
constexpr int SE_ERR_DDETIMEOUT = 28;
constexpr int SE_ERR_DDEFAIL = 29;
constexpr int SE_ERR_DDEBUSY = 30;
constexpr int SE_ERR_NOASSOC = 31;
constexpr int SE_ERR_DLLNOTFOUND = 32;

constexpr ULONG SEE_MASK_DEFAULT = 0x00000000;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFOA {
    DWORD cbSize; // sizeof the record
    ULONG fMask;
    HWND hwnd;
    LPCSTR lpVerb; // null, "open", "explore" or "print"; other verbs have no program here
    LPCSTR lpFile;
    LPCSTR lpParameters;
    LPCSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp; // out: 42 on success, else the SE_ERR_* code
    HANDLE hProcess;    // out with SEE_MASK_NOCLOSEPROCESS: the started program (the opener for a document)
};

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    HANDLE hProcess;
};

// TRUE when the target was handed to its program. On failure FALSE, the last
// error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_BAD_EXE_FORMAT, ERROR_NO_ASSOCIATION for a verb or target no program
// here takes, ERROR_INVALID_PARAMETER for a wrong record) and the matching
// SE_ERR_* code in hInstApp. An opener that fails after it started is not seen.
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

// ShellExecuteEx's hInstApp: above 32 on success, else the SE_ERR_* code.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

namespace QvPlatform {

// ShellExecuteA's "open" or "print" of a target that is one file or address
// already:
// the text is taken as it stands and never read for quotes, so a name that
// holds '"', blanks or shell text reaches its program whole, as the opener's
// one argument or as the program started. Parameters go to a program as
// ShellExecuteA passes them. The result is ShellExecuteA's.
HINSTANCE ShellOpenTarget(HWND owner, const char* verb, const std::string& target, const std::string& parameters,
                          int show);

// The program, with any leading arguments, that opens documents, folders and
// web addresses; the target is appended as the last argument. The default is
// {"xdg-open"}. Returns the command it replaces. Thread-safe.
std::vector<std::string> SetShellOpenCommand(std::vector<std::string> command);

} // namespace QvPlatform
