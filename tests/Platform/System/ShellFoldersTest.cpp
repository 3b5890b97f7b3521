/*
 * Checks where the Windows shell and system folder calls lead. Each CSIDL, the temp path and the
 * Windows directory resolve to fixed subfolders of one root that QV_HOME moves, and the expansion
 * of names such as %APPDATA% follows the same root. Small helpers call the narrow functions and
 * return what they wrote. The tests compare the narrow results with the wide ones and check the
 * buffer-size rules of GetTempPath and GetWindowsDirectory. They also cover creation on
 * CSIDL_FLAG_CREATE, Desktop and Documents taken from the user-dirs file, and SHGetFolderPath
 * found by name through LoadLibrary and GetProcAddress.
 */
#include "Platform/System/ShellFolders.h"

#include "Platform/System/Environment.h"
#include "Platform/System/Folders.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string FolderPath(int csidl)
{
    // The buffer is prefilled with text, so a call that wrote nothing would show up in the
    // returned string.
    char path[MAX_PATH] = "untouched";
    const HRESULT hr = SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    EXPECT_EQ(hr, S_OK) << csidl;
    return path;
}

std::string TempPath()
{
    char buffer[MAX_PATH];
    // n is the written length without the terminator, so the string is built from it rather than
    // by scanning for a NUL.
    const DWORD n = GetTempPathA(MAX_PATH, buffer);
    EXPECT_GT(n, 0u);
    return std::string(buffer, n);
}

std::string WindowsPath()
{
    char buffer[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
    EXPECT_GT(n, 0u);
    return std::string(buffer, n);
}

TEST(SHGetFolderPath, MapsTheFoldersCallersUse)
{
    // Each expected folder is a fixed subpath of QvTest::Home(). Profile, Desktop and Documents
    // lie under home, application data under config and data, and local and common data share one
    // folder.
    const std::string home = QvTest::Home().string();
    const struct {
        int csidl;
        std::string expected;
    } cases[] = {
        {CSIDL_PROFILE, home + "/home"},
        {CSIDL_APPDATA, home + "/config"},
        {CSIDL_LOCAL_APPDATA, home + "/data"},
        {CSIDL_COMMON_APPDATA, home + "/data"},
        {CSIDL_WINDOWS, home + "/config/quorvanta"},
        {CSIDL_DESKTOPDIRECTORY, home + "/home/Desktop"},
        {CSIDL_DESKTOP, home + "/home/Desktop"},
        {CSIDL_PERSONAL, home + "/home/Documents"},
        // Flags in the high byte do not change the folder.
        {CSIDL_APPDATA | CSIDL_FLAG_DONT_VERIFY, home + "/config"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderPath(c.csidl), c.expected) << c.csidl;
        wchar_t wide[MAX_PATH];
        // The wide call must give the same path as the narrow one, converted with Utf8ToWide.
        EXPECT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_DEFAULT, wide), S_OK);
        EXPECT_EQ(std::wstring(wide), QvPlatform::Utf8ToWide(c.expected));
    }
}

TEST(SHGetFolderPath, CreatesTheFolderOnlyWhenAsked)
{
    QvTest::TempDir dir;
    QvTest::ScopedEnv home("QV_HOME", dir.path().string());
    const fs::path documents = dir.path() / "home/Documents";

    EXPECT_EQ(FolderPath(CSIDL_PERSONAL), documents.string());
    // Without CSIDL_FLAG_CREATE the path is reported but nothing is made.
    EXPECT_FALSE(fs::exists(documents));

    EXPECT_EQ(FolderPath(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), documents.string());
    EXPECT_TRUE(fs::is_directory(documents));
    // Asking again for an existing folder succeeds.
    EXPECT_EQ(FolderPath(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), documents.string());
}

TEST(SHGetFolderPath, FailsForUnknownFoldersNullPathsAndFilesInTheWay)
{
    char path[MAX_PATH] = "untouched";
    // An unsupported CSIDL fails with E_INVALIDARG and empties the buffer. A null buffer fails the
    // same way.
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x0007 /* Startup */, nullptr, 0, path), E_INVALIDARG);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);

    QvTest::TempDir dir;
    QvTest::ScopedEnv home("QV_HOME", dir.path().string());
    // A file standing where the data folder would go makes creation fail, and the buffer is
    // emptied instead of being left holding the path.
    QvTest::WriteFile(dir / "data", "a file, not a folder");
    std::strcpy(path, "untouched");
    const HRESULT hr = SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, path);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_STREQ(path, "");
}

TEST(SHGetFolderPath, TakesDesktopAndDocumentsFromTheUserDirsFile)
{
    QvTest::TempDir dir;
    QvTest::ScopedEnv home("QV_HOME", dir.path().string());
    // Only the desktop and documents entries are read. $HOME expands to the mapped home folder
    // (home below the root), and a trailing slash is dropped, so "/srv/shared docs/" becomes
    // /srv/shared docs.
    QvTest::WriteFile(dir / "config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                     "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"/srv/shared docs/\"\n"
                                                     "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    EXPECT_EQ(FolderPath(CSIDL_DESKTOPDIRECTORY), (dir.path() / "home/Schreibtisch").string());
    EXPECT_EQ(FolderPath(CSIDL_PERSONAL), "/srv/shared docs");

    // A value that is neither below $HOME nor absolute is not used.
    QvTest::WriteFile(dir / "config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME\"\n");
    EXPECT_EQ(FolderPath(CSIDL_DESKTOPDIRECTORY), (dir.path() / "home/Desktop").string());
    // $HOME on its own is accepted and gives the home folder itself; only the relative Desktop
    // value falls back to home/Desktop.
    EXPECT_EQ(FolderPath(CSIDL_PERSONAL), (dir.path() / "home").string());
}

TEST(SHGetFolderPath, IsOfferedUnderItsModulesForLookupByName)
{
    // Under both module names, the narrow entry point must give the same folder as
    // ConfigHomeFolder, and the wide entry point must exist.
    for (const char* module : {"shfolder.dll", "shell32.dll"}) {
        HMODULE handle = LoadLibraryA(module);
        ASSERT_NE(handle, nullptr) << module;
        auto fn =
            reinterpret_cast<HRESULT (*)(HWND, int, HANDLE, DWORD, char*)>(GetProcAddress(handle, "SHGetFolderPathA"));
        ASSERT_NE(fn, nullptr) << module;
        char path[MAX_PATH];
        EXPECT_EQ(fn(nullptr, CSIDL_APPDATA, nullptr, 0, path), S_OK);
        EXPECT_EQ(std::string(path), QvPlatform::ConfigHomeFolder());
        EXPECT_NE(GetProcAddress(handle, "SHGetFolderPathW"), nullptr);
        FreeLibrary(handle);
    }
}

TEST(GetTempPath, EndsWithASeparatorExistsAndKeepsTheBufferContract)
{
    QvTest::TempDir dir;
    QvTest::ScopedEnv home("QV_HOME", dir.path().string());
    // The temp folder is tmp below the root, and it is reported with a trailing separator.
    const std::string expected = (dir.path() / "tmp").string() + "/";

    EXPECT_EQ(TempPath(), expected);
    EXPECT_TRUE(fs::is_directory(dir.path() / "tmp"));
    // The folder exists afterwards with owner-only access, mode 0700.
    EXPECT_EQ(fs::status(dir.path() / "tmp").permissions() & fs::perms::all, fs::perms::owner_all);

    // The buffer is one byte short of room for the terminator. The call then returns the size
    // needed including the terminator and leaves the buffer untouched: for a 20-character path, a
    // 20-byte buffer gets 21 back and stays all 'Z'.
    std::string small(expected.size(), 'Z');
    EXPECT_EQ(GetTempPathA(static_cast<DWORD>(small.size()), small.data()), expected.size() + 1);
    EXPECT_EQ(small, std::string(expected.size(), 'Z'));
    // A zero length with a null buffer is a size query only.
    EXPECT_EQ(GetTempPathA(0, nullptr), expected.size() + 1);

    wchar_t wide[MAX_PATH];
    // On success the return value is the length without the terminator.
    EXPECT_EQ(GetTempPathW(MAX_PATH, wide), expected.size());
    EXPECT_EQ(std::wstring(wide), QvPlatform::Utf8ToWide(expected));

    // Outside QV_HOME the folder is TMPDIR's, still with one trailing separator.
    QvTest::ScopedEnv noHome("QV_HOME", std::nullopt);
    // The TMPDIR value already ends with a separator, and the result keeps exactly one.
    QvTest::ScopedEnv tmpdir("TMPDIR", (dir.path() / "other/").string());
    EXPECT_EQ(TempPath(), (dir.path() / "other/").string());
}

TEST(GetWindowsDirectory, IsTheConfigurationFolderOfTheProgram)
{
    // The Windows directory maps to a fixed folder under config.
    const std::string expected = QvTest::Home().string() + "/config/quorvanta";
    EXPECT_EQ(WindowsPath(), expected);

    std::string small(expected.size(), 'Z');
    // The rule is the same as for GetTempPath: a buffer that is too small gets back the needed
    // size including the terminator, and nothing is written to it.
    EXPECT_EQ(GetWindowsDirectoryA(small.data(), static_cast<UINT>(small.size())), expected.size() + 1);
    EXPECT_EQ(small, std::string(expected.size(), 'Z'));

    wchar_t wide[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryW(wide, MAX_PATH), expected.size());
    EXPECT_EQ(std::wstring(wide), QvPlatform::Utf8ToWide(expected));
}

TEST(FolderMapping, QvHomeMovesEveryFolder)
{
    QvTest::TempDir dir;
    QvTest::ScopedEnv home("QV_HOME", dir.path().string());
    // The XDG and TMPDIR variables point elsewhere, and QV_HOME must win over all of them.
    QvTest::ScopedEnv xdgConfig("XDG_CONFIG_HOME", "/elsewhere/config");
    QvTest::ScopedEnv xdgData("XDG_DATA_HOME", "/elsewhere/data");
    QvTest::ScopedEnv tmpdir("TMPDIR", "/elsewhere/tmp");
    const std::string root = dir.path().string() + "/";

    // Both the expanded environment names and the CSIDL paths must lie below the root.
    for (const char* name : {"%USERPROFILE%", "%APPDATA%", "%LOCALAPPDATA%", "%PROGRAMDATA%", "%ALLUSERSPROFILE%",
                             "%TEMP%", "%TMP%", "%SystemRoot%", "%windir%"})
        EXPECT_TRUE(QvPlatform::ExpandEnvironment(std::string_view(name)).starts_with(root)) << name;
    for (int csidl : {CSIDL_PROFILE, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_WINDOWS,
                      CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL})
        EXPECT_TRUE(FolderPath(csidl).starts_with(root)) << csidl;
    EXPECT_TRUE(TempPath().starts_with(root));
    EXPECT_TRUE(WindowsPath().starts_with(root));
}

} // namespace
