// Controlling the screen saver and keeping it registered for the current and
// the default user (self-healing): the registration lives under "Control
// Panel\Desktop" of each user's registry hive. The desktop functions are
// reached through the function loader (module "user32", offered by the
// window layer); without them each call counts as failed and is logged.
#pragma once

#include "Platform/Profile/Registry.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/Win/WinTypes.h"

#include <cstddef>
#include <string>

namespace QvUtils {

class PlayerSettingsManager;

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
// The same for a program in the given folder (ending with a separator).
std::string ScreenSaverFilePathIn(const char* programFolder);

// Whether the settings ask for the screen saver to be registered again:
// TriggerSelfHealing, and screensaver alerting or messaging on.
bool IsSelfHealingWanted(const PlayerSettingsManager& settings);
// The registration the settings want for the screen saver file at path.
ScreenSaverRegistryValues WantedScreenSaverValues(const PlayerSettingsManager& settings, const char* path);

// Registers the wanted screen saver for the current user and the default
// user (".DEFAULT"), when its file (wanted.screenSaverPath) is installed.
void DoSelfHealing(const ScreenSaverRegistryValues& wanted);

// The screensaver inhibit methods of the player's settings that act here:
// switching it off (0x4, 0x8) and keeping it away while it is off (0x1,
// 0x2, 0x40).
constexpr int OPTION_INHIBITSCREENSAVER_METHOD_SIMULATEMOUSEMOVES = 0x1;
constexpr int OPTION_INHIBITSCREENSAVER_METHOD_RESETTIMER = 0x2;
constexpr int OPTION_INHIBITSCREENSAVER_METHOD_SETSCREENSAVERACTIVE = 0x4;
constexpr int OPTION_INHIBITSCREENSAVER_METHOD_THREADEXECUTIONSTATE = 0x8;
constexpr int OPTION_INHIBITSCREENSAVER_METHOD_CALL_THREADEXECUTIONSTATE_EVERY_SEC = 0x40;

bool IsScreenSaverActive();
void EnableScreenSaver_SetScreenSaverActive();
void DisableScreenSaver_SetScreenSaverActive();
// Turns the screensaver on or off by each of the inhibit methods set.
void SetScreenSaverEnabled(int inhibitMethods, bool enable);
// Logs the flags by name and asks for them; the previous state, 0 when the
// call failed.
EXECUTION_STATE SetThreadExecutionStateLogged(EXECUTION_STATE flags);
// "ES_SYSTEM_REQUIRED", " ES_DISPLAY_REQUIRED", " ES_CONTINUOUS" of the set
// bits, joined by " | ".
void FormatExecutionStateNames(EXECUTION_STATE flags, char* buffer, std::size_t size);
// The per-tick inhibit methods: a one-shot display request; the pointer
// moved one pixel right and back; the time-out written back, which restarts
// the idle count.
void KickScreenSaver_ByCallingThreadExecutionState();
void KickScreensaverBySimulatingMouseMovement();
void ResetScreensaverTimeoutValue();
// Each of the three per-tick methods set in inhibitMethods, in the order
// 0x2, 0x1, 0x40.
void KeepScreenSaverAway(int inhibitMethods);
// Running means a live screensaver window ("WindowsScreenSaverClass") on
// either desktop. Both always return true; the answer is in running.
bool GetScreenSaverRunning(bool* running);
bool GetScreenSaverRunningViaScreenSaverClass(bool* running);
// Posts WM_CLOSE to the windows of the desktop "screen-saver".
void CloseScreenSaverDesktopWindows();

} // namespace QvUtils
