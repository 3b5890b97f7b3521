// Keeping the screen saver registered for the current and the default user
// (self-healing): the registration lives under "Control Panel\Desktop" of
// each user's registry hive.
#pragma once

#include "Platform/Profile/Registry.h"
#include "Platform/Win/WinTypes.h"

#include <string>

namespace QvUtils {

// The screen saver registration wanted for a user, or read from the registry.
struct ScreenSaverRegistryValues {
    bool active = true;       // "ScreenSaveActive"
    bool setSecure = false;   // whether "ScreenSaverIsSecure" is enforced
    bool secure = false;      // "ScreenSaverIsSecure"
    bool setTimeOut = false;  // whether "ScreenSaveTimeOut" is enforced
    int timeOut = 900;        // "ScreenSaveTimeOut", seconds
    char screenSaverPath[MAX_PATH] = {};
    char shortPath[MAX_PATH] = {}; // what "SCRNSAVE.EXE" holds and what is compared

    // Active true; both paths empty without a path.
    void Init(const char* path, bool enforceSecure, bool isSecure, bool enforceTimeOut, int seconds);
    // The values of the open key; false when the screen saver, the secure
    // value or the time-out cannot be read.
    bool Read(HKEY key);
    // Writes the wanted values into "Control Panel\Desktop" below the root
    // (and the user's sub-key, when given) unless they are there already;
    // true when it wrote.
    bool Apply(HKEY root, const char* userSubKey) const;
};

// "Quorvanta.scr" in the program's folder when it is there, else in the
// Windows folder.
std::string ScreenSaverFilePath();

// Registers the wanted screen saver for the current user and the default
// user (".DEFAULT"), when the screen saver file is installed.
void DoSelfHealing(const ScreenSaverRegistryValues& wanted);

} // namespace QvUtils
