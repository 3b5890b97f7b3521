/*
 * Maps Windows special-folder requests onto the folders of Folders.h and the XDG user-dirs file,
 * and serves them through the A and W entry points. FolderPath picks a UTF-8 path by folder
 * number. GetFolderPath converts that path to the caller's character width, checks it against
 * MAX_PATH, creates the folder when asked, and only then copies it out. TempPath and
 * WindowsDirectory share CopyTextOrNeeded's buffer contract. A namespace-scope initialiser
 * registers the SHGetFolderPath exports at start-up.
 */
#include "Platform/System/ShellFolders.h"

#include "Platform/System/Folders.h"
#include "Platform/System/Module.h"
#include "Platform/System/TextBuffer.h"
#include "Platform/Win/Error.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

namespace {

// A folder of the XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs): lines
// such as XDG_DESKTOP_DIR="$HOME/Desktop", the value either below $HOME or
// absolute. $HOME is the home folder of the mapping, so QV_HOME moves these
// folders with the others.
std::optional<std::string> UserDir(std::string_view key)
{
    // A missing file gives a failed stream, so the loop never runs and the result is nullopt.
    std::ifstream in(QvPlatform::ConfigHomeFolder() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        // The key must be followed directly by '=': "XDG_DESKTOP_DIR =" and "XDG_DESKTOP_DIRS="
        // are both skipped.
        if (l.size() <= key.size() || l.substr(0, key.size()) != key || l[key.size()] != '=') continue;
        l.remove_prefix(key.size() + 1);
        // Only double-quoted values count; anything else sends the search on to later lines.
        if (l.size() < 2 || l.front() != '"') continue;
        std::string value;
        for (std::size_t i = 1; i < l.size() && l[i] != '"'; ++i)
            value += (l[i] == '\\' && i + 1 < l.size()) ? l[++i] : l[i];
        // Only "$HOME" alone or followed by '/' is expanded, so "$HOMEX/a" is not; it is also not
        // absolute, so it is skipped like any relative value.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = QvPlatform::HomeFolder() + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        // Trailing slashes go but a lone "/" stays: "/data/Desk//" becomes "/data/Desk".
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> FolderPath(int csidl)
{
    // The flag bits are stripped, so CSIDL_FLAG_CREATE | CSIDL_APPDATA selects the same folder as
    // CSIDL_APPDATA.
    switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_PROFILE:
        return QvPlatform::HomeFolder();
    case CSIDL_APPDATA:
        return QvPlatform::ConfigHomeFolder();
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        return QvPlatform::DataHomeFolder();
    case CSIDL_WINDOWS:
        return QvPlatform::WindowsFolder();
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return UserDir("XDG_DESKTOP_DIR").value_or(QvPlatform::HomeFolder() + "/Desktop");
    case CSIDL_PERSONAL:
        return UserDir("XDG_DOCUMENTS_DIR").value_or(QvPlatform::HomeFolder() + "/Documents");
    default:
        return std::nullopt;
    }
}

template <class Ch> HRESULT GetFolderPath(int csidl, Ch* path)
{
    if (!path) return E_INVALIDARG;
    // The path is cleared before any check that can fail, so every failure leaves it empty.
    path[0] = 0;
    const auto folder = FolderPath(csidl);
    if (!folder) return E_INVALIDARG;
    const std::basic_string<Ch> text = QvPlatform::FromUtf8<Ch>(*folder);
    // The size is counted in Ch units of the converted text, and the terminator needs one more, so
    // at most MAX_PATH - 1 characters fit.
    if (text.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    if (csidl & CSIDL_FLAG_CREATE) {
        // errno is cleared, so a failure that sets no errno can be recognised below as something
        // else being in the way.
        errno = 0;
        if (!QvPlatform::EnsureFolder(*folder)) {
            // No errno: something that is not a folder is in the way.
            const DWORD code = QvPlatform::Win32ErrorFromErrno(errno);
            return HRESULT_FROM_WIN32(code == ERROR_SUCCESS ? ERROR_ALREADY_EXISTS : code);
        }
    }
    std::copy(text.begin(), text.end(), path);
    path[text.size()] = 0;
    return S_OK;
}

template <class Ch> DWORD TempPath(DWORD size, Ch* buffer)
{
    const std::string folder = QvPlatform::TempFolder();
    QvPlatform::EnsureFolder(folder, 0700);
    // Gives exactly one trailing '/': "/tmp" becomes "/tmp/", and "/tmp/" stays as it is.
    const std::string text = folder.ends_with('/') ? folder : folder + "/";
    return QvPlatform::CopyTextOrNeeded<Ch>(QvPlatform::FromUtf8<Ch>(text), buffer, size);
}

template <class Ch> UINT WindowsDirectory(Ch* buffer, UINT size)
{
    return QvPlatform::CopyTextOrNeeded<Ch>(QvPlatform::FromUtf8<Ch>(QvPlatform::WindowsFolder()), buffer, size);
}

// The comma expression lets a namespace-scope bool's initialiser run the registration when the
// program starts; the value itself is never read.
[[maybe_unused]] const bool g_exportsRegistered = (QvPlatform::RegisterShellFolderExports(), true);

} // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, char* path) { return GetFolderPath(folder, path); }
HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, wchar_t* path) { return GetFolderPath(folder, path); }

UINT GetWindowsDirectoryA(char* buffer, UINT size) { return WindowsDirectory(buffer, size); }
UINT GetWindowsDirectoryW(wchar_t* buffer, UINT size) { return WindowsDirectory(buffer, size); }

DWORD GetTempPathA(DWORD size, char* buffer) { return TempPath(size, buffer); }
DWORD GetTempPathW(DWORD size, wchar_t* buffer) { return TempPath(size, buffer); }

namespace QvPlatform {

void RegisterShellFolderExports()
{
    // The same two functions are offered under both module names.
    for (const char* module : {"shfolder", "shell32"}) {
        RegisterExport(module, "SHGetFolderPathA", reinterpret_cast<FARPROC>(&SHGetFolderPathA));
        RegisterExport(module, "SHGetFolderPathW", reinterpret_cast<FARPROC>(&SHGetFolderPathW));
    }
}

} // namespace QvPlatform
