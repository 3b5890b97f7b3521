// The power-management settings of the process: whether and when the player
// keeps the monitor on, the screensaver time-out it sets, and the times of
// the last monitor power events. One instance lives in the global
// configuration for the whole process; it reads and writes its values
// through the player settings manager (sections "Installer" and
// "OptimizeScreenSaverEffectiveness") and writes them into the
// configuration block of the log.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvUtils {

class PlayerSettingsManager;

enum PowerManagementMethod : std::int32_t {
    enPowerManagementMethodAlways = 0,  // control at any time
    enPowerManagementMethodBetween = 1, // control only inside the daily window
};

// "enPowerManagementMethodAlways", "enPowerManagementMethodBetween", or "??".
const char* GetPowerManagementMethodName(int method);

class CPowerSettings {
public:
    // Power control off, the user's default time-out 600 s (not forced),
    // method "between", the daily window 08:00 to 18:00, monitor power-down
    // blocked, the other flags and both time stamps 0.
    CPowerSettings() = default;

    // The settings manager that Serialize reads and writes through (not owned).
    void SetSettingsManager(PlayerSettingsManager* settings) { m_pSettings = settings; }

    // The player sets this when the screensaver build runs as a soft
    // screensaver: reading the settings then forces power control as the
    // screen-saver setting RD_DisableLockedDesktop says.
    void SetSoftScreenSaverRun(bool soft) { m_bSoftScreenSaverRun = soft; }

    // save false: re-reads "Installer" and "OptimizeScreenSaverEffectiveness"
    // into the manager's base records and takes the values from the manager's
    // getters (settings.xml over the ini file); answers true. save true:
    // re-reads "Installer", stores the time-out and its force flag, then the
    // seven power values, into the base records (all marked set) and writes
    // both sections; false when a write failed. False without a settings
    // manager. The ini path is the manager's (IniPath); the argument
    // names the same file and is kept for the callers' form.
    bool Serialize(const char* iniPath, bool save);

    // "  <PowerSettings>", one line per field ("    ", the name padded to 46
    // characters, "= ", the value), "  </PowerSettings>", through the
    // logger's formatted write without a category; nothing without a logger.
    void Dump() const;

    // The screensaver build: a monitor power-off may end it.
    void SetScreenSaverBuild(bool screenSaver) { m_bScreenSaverBuild = screenSaver; }

    // The periodic check (screensaver window creation and its 60-second
    // timer): keeps the display required while power-down is not allowed;
    // when it is allowed again releases it and, when the system is idle
    // already, switches the monitor off. A soft screensaver that replaces
    // the locked desktop also keeps the system awake.
    void CheckPowerStatus();
    // Switches the monitor on once (the player window is being shown).
    void ApplyPowerToMonitor();
    // SC_MONITORPOWER 1 (standbyOnly) or 2 reached the window: recorded; the
    // screensaver build with bShutdownScreensaverUponMonitorPowerdown posts
    // QV_DESTROY and WM_DESTROY to the window.
    void EventMonitorPowerOff(HWND window, bool standbyOnly);
    // SC_MONITORPOWER -1: logged only.
    void EventMonitorPowerOn();
    // False while a WM_CLOSE may come from a power change of the last 0.5 s.
    bool MayScreenSaverBeClosed();
    // False when the monitor is to be kept on now.
    bool MonitorPowerdownAllowed();
    // True when the player controls power now: control on, on mains, and
    // always or strictly inside the daily window (local time).
    bool IsPowerManagementControlledByQuorvanta();
    bool WeJustSentPonitorPowerOnMessageOurselves();
    bool WeRecentlyReceivedMonitorPowerdownMessage();

    bool bControlPowerManagement = false;
    bool bForceScreensaverTimeout = false; // ChangeScreenSaverTimeOut
    UINT uiSecsUsersDefaultTimeout = 600;  // ScreenSaveTimeOut
    PowerManagementMethod nPowerManagementMethod = enPowerManagementMethodBetween;
    UINT m_uiSecsStartTimeQuorvantaControlsPowerManagement = 28800; // seconds after local midnight
    UINT m_uiSecsStopTimeQuorvantaControlsPowerManagement = 64800;
    bool bBlockMonitorPowerdownRequest = true;             // DenyMonitorPowerdownRequest
    bool bBlockSuspendRequest = false;                     // DenySuspendRequest
    bool bBlockHibernateRequest = false;                   // DenyHibernateRequest
    bool bShutdownScreensaverUponMonitorPowerdown = false; // no setting sets it
    bool bCurrentlyBlockingMonitorPowerdownRequests = false;
    LONGLONG i64LastTimeEventMonitorPowerOnSent = 0;      // FILETIME, UTC
    LONGLONG i64LastTimeEventMonitorPowerOffReceived = 0; // FILETIME, UTC

private:
    PlayerSettingsManager* m_pSettings = nullptr;
    bool m_bSoftScreenSaverRun = false;
    bool m_bScreenSaverBuild = false;
};

} // namespace QvUtils
