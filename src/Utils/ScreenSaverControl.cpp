/*
 * Reads and writes the screen saver values under a user's "Control Panel\Desktop" key, where every
 * value is REG_SZ text, numbers included. WantedScreenSaverValues fills one
 * ScreenSaverRegistryValues from the settings. Apply reads the registry into a second instance,
 * compares the two and rewrites only on a difference. DoSelfHealing runs Apply for the current
 * user's hive and for HKEY_USERS\.DEFAULT. Registry errors are logged when a logger exists.
 */
#include "Utils/ScreenSaverControl.h"

#include "Platform/System/Folders.h"
#include "Platform/Win/Format.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <cstdlib>
#include <cstring>

namespace QvUtils {

namespace {

constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kScreenSaverFile = "Quorvanta.scr";

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

// size goes in as the buffer size and comes back as the byte count. On success the last returned
// byte is forced to 0: "600" returns 4 bytes, so data[3] becomes 0. The value type is not checked.
LSTATUS QueryLogged(HKEY key, const char* name, char* data, DWORD size)
{
    DWORD type = 0;
    const LSTATUS error = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    if (error != ERROR_SUCCESS) {
        char text[512];
        Log("  Error = %d = %08x = \"%s\"", error, error, FormatErrorText(text, sizeof text, error, nullptr));
    } else {
        data[size < 1 ? 0 : size - 1] = 0;
    }
    return error;
}

// A number written as text, as the desktop settings keep them.
LSTATUS ReadRegistryTextInt(HKEY key, const char* name, int& value)
{
    char text[20] = {};
    const LSTATUS error = QueryLogged(key, name, text, sizeof text);
    // atoi turns non-numeric text into 0. On failure the caller's value is left as it was, so
    // defaults survive.
    if (error == ERROR_SUCCESS) value = std::atoi(text);
    return error;
}

LSTATUS ReadRegistryTextBool(HKEY key, const char* name, bool& flag)
{
    int value = 0;
    const LSTATUS error = ReadRegistryTextInt(key, name, value);
    if (error == ERROR_SUCCESS) flag = value != 0;
    return error;
}

void WriteText(HKEY key, const char* name, const char* text)
{
    Log("RegSetValueEx(hKey, \"%s\", 0, %s, \"%s\")", name, "REG_SZ", text);
    // The byte count includes the terminator, as REG_SZ expects.
    const LSTATUS error = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                         static_cast<DWORD>(std::strlen(text) + 1));
    if (error != ERROR_SUCCESS) {
        char message[512];
        Log("  Error %d = %08x = \"%s\"", error, error, FormatErrorText(message, sizeof message, error, nullptr));
    }
}

void WriteTextInt(HKEY key, const char* name, int value)
{
    WriteText(key, name, QvPlatform::fmt::Narrow("%d", value).c_str());
}

} // namespace

void ScreenSaverRegistryValues::Init(const char* path, bool enforceSecure, bool isSecure, bool enforceTimeOut,
                                     int seconds)
{
    active = true;
    setSecure = enforceSecure;
    secure = isSecure;
    setTimeOut = enforceTimeOut;
    timeOut = seconds;
    // Both paths are cleared first, so a null or empty path leaves them empty. shortPath, the
    // short form, is what gets compared and written.
    screenSaverPath[0] = shortPath[0] = 0;
    if (!path || !*path) return;
    QvPlatform::fmt::CopyToBuffer(screenSaverPath, MAX_PATH, std::string_view(path));
    GetShortPathA(shortPath, MAX_PATH, path);
}

bool ScreenSaverRegistryValues::Read(HKEY key)
{
    const bool haveScreenSaver = QueryLogged(key, "SCRNSAVE.EXE", shortPath, MAX_PATH) == ERROR_SUCCESS;
    // ScreenSaveActive is read but does not count toward the result.
    ReadRegistryTextBool(key, "ScreenSaveActive", active);
    const bool haveSecure = ReadRegistryTextBool(key, "ScreenSaverIsSecure", secure) == ERROR_SUCCESS;
    const bool haveTimeOut = ReadRegistryTextInt(key, "ScreenSaveTimeOut", timeOut) == ERROR_SUCCESS;
    return haveScreenSaver && haveSecure && haveTimeOut;
}

bool ScreenSaverRegistryValues::Apply(HKEY root, const char* userSubKey) const
{
    // With ".DEFAULT" this gives ".DEFAULT\Control Panel\Desktop" below the root.
    const std::string path =
        userSubKey ? QvPlatform::fmt::Narrow("%hs\\%hs", userSubKey, kDesktopKey) : std::string(kDesktopKey);
    HKEY key = nullptr;
    // The key is created if missing; an empty key then fails Read and counts as differing.
    LSTATUS error = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                                    nullptr);
    if (error != ERROR_SUCCESS) {
        Log("RegCreateKeyEx(\"%s\", READ) dwError = %d = %08x", path.c_str(), error, error);
        return false;
    }
    ScreenSaverRegistryValues current;
    // Any of the three values that cannot be read counts as a difference.
    current.Init(nullptr, false, false, false, 900);
    const bool differ = !current.Read(key) || std::strcmp(current.shortPath, shortPath) != 0 || !current.active ||
                        (setSecure && current.secure != secure) || (setTimeOut && current.timeOut != timeOut);
    RegCloseKey(key);
    if (!differ) return false;
    error = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) {
        Log("RegCreateKeyEx(\"%s\", WRITE) dwError = %d = %08x", path.c_str(), error, error);
        // True here reports only that the values differed.
        return true;
    }
    WriteText(key, "SCRNSAVE.EXE", shortPath);
    WriteText(key, "ScreenSaveActive", "1");
    if (setSecure) WriteTextInt(key, "ScreenSaverIsSecure", secure ? 1 : 0);
    if (setTimeOut) WriteTextInt(key, "ScreenSaveTimeOut", timeOut);
    RegCloseKey(key);
    // The root is flushed so the change reaches disk now.
    RegFlushKey(root);
    return true;
}

std::string ScreenSaverFilePath()
{
    char folder[MAX_PATH] = {};
    return ScreenSaverFilePathIn(GetModuleFolder(folder, MAX_PATH));
}

std::string ScreenSaverFilePathIn(const char* programFolder)
{
    char path[MAX_PATH] = {};
    // The program folder is used only when the file exists there; the Windows folder path is
    // returned without that check, and an empty string only when joining fails.
    if (programFolder && *programFolder && CombinePathA(path, MAX_PATH, programFolder, kScreenSaverFile) &&
        FileExistsA(path, true))
        return path;
    if (!CombinePathA(path, MAX_PATH, QvPlatform::WindowsFolder().c_str(), kScreenSaverFile)) return {};
    return path;
}

bool IsSelfHealingWanted(const PlayerSettingsManager& settings)
{
    return settings.GetGeneralSettingsManager().GetTriggerSelfHealing() &&
           (settings.GetEnableScreensaverAlerting() || settings.GetEnableScreensaverMessaging());
}

ScreenSaverRegistryValues WantedScreenSaverValues(const PlayerSettingsManager& settings, const char* path)
{
    ScreenSaverRegistryValues wanted;
    wanted.Init(path, settings.GetChangeScreenSaverIsSecure(), settings.GetScreenSaverIsSecure(),
                settings.GetChangeScreenSaverTimeOut(), settings.GetScreenSaveTimeOut());
    return wanted;
}

void DoSelfHealing(const ScreenSaverRegistryValues& wanted)
{
    Log("<doSelfHealing>");
    // Installation is judged by the long path, while Apply writes the short one.
    const bool shouldBeInstalled = wanted.screenSaverPath[0] && FileExistsA(wanted.screenSaverPath, true);
    Log(" bScreenSaverShouldBeInstalled = %d", static_cast<int>(shouldBeInstalled));
    if (shouldBeInstalled) {
        // False from Apply means the current user already matched. The default user is applied
        // regardless of that result.
        if (!wanted.Apply(HKEY_CURRENT_USER, nullptr))
            Log(" all screensaver related parameters are set correctly for current user");
        wanted.Apply(HKEY_USERS, ".DEFAULT");
    }
    Log("</doSelfHealing>");
}

} // namespace QvUtils
