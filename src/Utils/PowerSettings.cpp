/*
 * Loads and stores the power options of CPowerSettings through the player settings, and decides
 * from them, the battery state and the time of day whether the program controls power and whether
 * monitor powerdown may happen. It applies that decision through the thread's execution state.
 * Monitor power-off and power-on events are kept as FILETIME stamps, which MayScreenSaverBeClosed
 * compares with the current time to refuse a close that arrives within half a second of one.
 * Serialize does nothing without m_pSettings, and CheckPowerStatus keeps
 * bCurrentlyBlockingMonitorPowerdownRequests in step with the execution state it last set.
 */
#include "Utils/PowerSettings.h"

#include "Platform/System/DebugOutput.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Messages.h"
#include "Utils/IniUtils.h"
#include "Utils/Log.h"
#include "Utils/OtherProcessWindows.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/ScreenSaverControl.h"
#include "Utils/TimeUtils.h"

namespace QvUtils {

const char* GetPowerManagementMethodName(int method)
{
    switch (method) {
    case enPowerManagementMethodAlways:
        return "enPowerManagementMethodAlways";
    case enPowerManagementMethodBetween:
        return "enPowerManagementMethodBetween";
    default:
        return "??";
    }
}

namespace {

// Windows may send WM_CLOSE with a monitor power change; within this many
// FILETIME units (0.5 s) of one the close is taken for its echo.
constexpr LONGLONG kMaxAllowedLatency = 5000000;

// Writes nothing when no logger exists; every line goes under LOGFLAG_POWERMANAGEMENT.
template <class... A> void LogPower(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_POWERMANAGEMENT, format, args...);
}

LONGLONG Now()
{
    // Same FILETIME units as the stored event stamps, so their difference compares directly with
    // kMaxAllowedLatency.
    return static_cast<LONGLONG>(GetCurrentFileTime());
}

// True when the event time lies at most the latency back (or ahead).
bool Recent(LONGLONG eventTime, const char* test, const char* differenceLine, const char* latencyLine)
{
    LogPower("%s", test);
    // Recent means strictly less than the latency back: 4,999,999 units gives true, 5,000,000
    // gives false. An event ahead of now gives a negative difference and so true; a stamp far in
    // the past, such as 0, gives false.
    const LONGLONG difference = Now() - eventTime;
    if (difference <= kMaxAllowedLatency - 1) {
        LogPower(" true");
        return true;
    }
    if (g_pLog && g_pLog->IsEnabled(LOGFLAG_POWERMANAGEMENT)) {
        LogPower(differenceLine, difference);
        LogPower(latencyLine, kMaxAllowedLatency);
        LogPower(" false\n");
    }
    return false;
}

} // namespace

bool CPowerSettings::Serialize(const char*, bool save)
{
    if (!m_pSettings) return false;
    PlayerSettingsManager& settings = *m_pSettings;
    // Read first in both directions, so the base installer record is current before it is copied
    // and changed (save) or read through the getters (load).
    settings.ReadInstallerSettings();

    if (save) {
        // Each record is fetched, only its power fields are changed, and it is stored back, so its
        // other fields keep their values.
        InstallerRecord installer = settings.GetBaseInstaller();
        installer.ChangeScreenSaverTimeOut = bForceScreensaverTimeout;
        installer.ScreenSaveTimeOut = static_cast<int>(uiSecsUsersDefaultTimeout);
        settings.SetBaseInstaller(installer);
        WriteResults results;
        // Both writes are attempted even when the first fails; the answer is what
        // results.AllWritten() gives for the two.
        results.Add(settings.WriteInstallerSettings());

        PowerRecord power = settings.GetBasePower();
        power.DenyHibernateRequest = bBlockHibernateRequest;
        power.DenyMonitorPowerdownRequest = bBlockMonitorPowerdownRequest;
        power.DenySuspendRequest = bBlockSuspendRequest;
        power.ControlPowerManagement = bControlPowerManagement;
        power.PowerManagementMethod = static_cast<int>(nPowerManagementMethod);
        power.SecsPowerdownNotAllowedStartTime = static_cast<int>(m_uiSecsStartTimeQuorvantaControlsPowerManagement);
        power.SecsPowerdownNotAllowedStopTime = static_cast<int>(m_uiSecsStopTimeQuorvantaControlsPowerManagement);
        settings.SetBasePower(power);
        results.Add(settings.WritePowerSettings());
        return results.AllWritten();
    }

    // Loading goes through the layered getters, so a settings.xml override becomes the member's
    // value, and a later save writes that value into the base record.
    bForceScreensaverTimeout = settings.GetChangeScreenSaverTimeOut();
    uiSecsUsersDefaultTimeout = static_cast<UINT>(settings.GetScreenSaveTimeOut());
    // The power record is read only here, after the installer values were taken.
    settings.ReadPowerSettings();
    bControlPowerManagement = settings.GetControlPowerManagement();
    nPowerManagementMethod = static_cast<PowerManagementMethod>(settings.GetPowerManagementMethod());
    m_uiSecsStartTimeQuorvantaControlsPowerManagement =
        static_cast<UINT>(settings.GetSecsPowerdownNotAllowedStartTime());
    m_uiSecsStopTimeQuorvantaControlsPowerManagement = static_cast<UINT>(settings.GetSecsPowerdownNotAllowedStopTime());
    bBlockMonitorPowerdownRequest = settings.GetDenyMonitorPowerdownRequest();
    bBlockSuspendRequest = settings.GetDenySuspendRequest();
    bBlockHibernateRequest = settings.GetDenyHibernateRequest();

    // A soft screensaver keeps the display and the system awake while it
    // replaces the locked desktop; without that it leaves power alone.
    if (m_bSoftScreenSaverRun) {
        // Reads the base screen-saver record directly, not through a layered getter.
        if (settings.GetBaseScreenSaver().RD_DisableLockedDesktop) {
            bControlPowerManagement = true;
            nPowerManagementMethod = enPowerManagementMethodAlways;
            bBlockMonitorPowerdownRequest = true;
            bBlockSuspendRequest = true;
        } else {
            bControlPowerManagement = false;
        }
    }
    // Loading answers true whatever the reads gave.
    return true;
}

void CPowerSettings::Dump() const
{
    if (!g_pLog) return;
    ILog& log = *g_pLog;
    const auto number = [&log](const char* name, long long value) { log.Printf("    %-46s= %d", name, value); };
    const auto time = [&log](const char* name, LONGLONG value) {
        char text[64] = "";
        FormatUtcFileTimeAsLocal(text, sizeof text, static_cast<ULONGLONG>(value));
        log.Printf("    %-46s= \"%s\"", name, text);
    };

    log.Printf("  <PowerSettings>");
    number("bForceScreensaverTimeout", bForceScreensaverTimeout);
    number("uiSecsUsersDefaultTimeout", uiSecsUsersDefaultTimeout);
    number("bControlPowerManagement", bControlPowerManagement);
    log.Printf("    %-46s= \"%s\"", "nPowerManagementMethod", GetPowerManagementMethodName(nPowerManagementMethod));
    number("SecsStrtTimeQuorvantaControlsPwrMngmnt", m_uiSecsStartTimeQuorvantaControlsPowerManagement);
    number("SecsStopTimeQuorvantaControlsPwrMngmnt", m_uiSecsStopTimeQuorvantaControlsPowerManagement);
    number("bBlockMonitorPowerdownRequest", bBlockMonitorPowerdownRequest);
    number("bBlockSuspendRequest", bBlockSuspendRequest);
    number("bBlockHibernateRequest", bBlockHibernateRequest);
    number("bCurrentlyBlockingMonitorPowerdownRequests", bCurrentlyBlockingMonitorPowerdownRequests);
    number("bShutdownScreensaverUponMonitorPowerdown", bShutdownScreensaverUponMonitorPowerdown);
    time("i64LastTimeEventMonitorPowerOnSent", i64LastTimeEventMonitorPowerOnSent);
    time("i64LastTimeEventMonitorPowerOffReceived", i64LastTimeEventMonitorPowerOffReceived);
    log.Printf("  </PowerSettings>");
}

bool CPowerSettings::IsPowerManagementControlledByQuorvanta()
{
    LogPower("<IsPowerManagementControlledByQuorvanta>");
    if (!bControlPowerManagement) {
        LogPower(" ==> NO (1)");
        return false;
    }
    // On batteries the program never controls power, even with method Always.
    if (IsRunningOnBatteries()) {
        LogPower(" ==> NO (2)");
        return false;
    }
    if (nPowerManagementMethod == enPowerManagementMethodAlways) {
        LogPower(" ==> YES (3)");
        return true;
    }
    SYSTEMTIME local{};
    GetLocalTime(&local);
    // Seconds since local midnight, 0 to 86399.
    const UINT s = local.wHour * 3600u + local.wMinute * 60u + local.wSecond;
    const UINT start = m_uiSecsStartTimeQuorvantaControlsPowerManagement;
    const UINT stop = m_uiSecsStopTimeQuorvantaControlsPowerManagement;
    // A daytime window gives control only strictly between start and stop. With start 28800
    // (08:00) and stop 64800 (18:00), 08:00:00 gives NO (4) and 12:00 gives YES.
    if (start < stop) {
        if (s <= start) {
            LogPower(" ==> NO (4) (uiSecondsSinceDayStarted (%d) <= m_uiSecsStartTimeQuorvantaControlsPowerManagement "
                     "(%d))",
                     s, start);
            return false;
        }
        if (s >= stop) {
            LogPower(" ==> NO (5) (uiSecondsSinceDayStarted (%d) >= m_uiSecsStopTimeQuorvantaControlsPowerManagement "
                     "(%d))",
                     s, stop);
            return false;
        }
    } else if (stop < s && s < start) {
        LogPower(" ==> NO (6) ((uiSecondsSinceDayStarted (%d) > m_uiSecsStopTimeQuorvantaControlsPowerManagement (%d)) "
                 "&& (uiSecondsSinceDayStarted (%d) < m_uiSecsStartTimeQuorvantaControlsPowerManagement (%d)))",
                 s, stop, s, start);
        return false;
    }
    LogPower(" ==> YES (7)");
    LogPower("</IsPowerManagementControlledByQuorvanta>");
    return true;
}

bool CPowerSettings::MonitorPowerdownAllowed()
{
    LogPower("<MonitorPowerdownAllowed>");
    // Powerdown is refused only when it is to be blocked and the program controls power now; with
    // the block flag off, the control test is not run and logs nothing.
    const bool allowed = !(bBlockMonitorPowerdownRequest && IsPowerManagementControlledByQuorvanta());
    LogPower(" MonitorPowerdownAllowed=%d", allowed ? 1 : 0);
    LogPower("</MonitorPowerdownAllowed>");
    return allowed;
}

void CPowerSettings::CheckPowerStatus()
{
    LogPower("CPowerSettings::CheckPowerStatus");
    OutputDebugStringA("CPowerSettings::CheckPowerStatus\n");
    if (MonitorPowerdownAllowed()) {
        // The flag makes each change happen once: the execution state is reset or set only when
        // the wanted state differs from the one last applied.
        if (bCurrentlyBlockingMonitorPowerdownRequests) {
            LogPower(" re-enable monitor powerdown");
            // ES_CONTINUOUS alone clears the display requirement set in the other branch; when the
            // idle timeout has already run out (0 seconds left), the monitor is turned off at
            // once.
            SetThreadExecutionStateLogged(ES_CONTINUOUS);
            bCurrentlyBlockingMonitorPowerdownRequests = false;
            UINT secondsLeft = 0;
            if (GetSystemIdleTimeRemaining(&secondsLeft) && secondsLeft == 0) TurnMonitorOff();
        }
    } else if (!bCurrentlyBlockingMonitorPowerdownRequests) {
        LogPower(" disable monitor powerdown");
        SetThreadExecutionStateLogged(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
        bCurrentlyBlockingMonitorPowerdownRequests = true;
    }
    // Runs after the branch above on every call, so a soft screensaver with the locked desktop
    // disabled keeps system and display required even right after powerdown was re-enabled, while
    // the flag reads false.
    if (m_bSoftScreenSaverRun && m_pSettings && m_pSettings->GetBaseScreenSaver().RD_DisableLockedDesktop)
        SetThreadExecutionStateLogged(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
}

void CPowerSettings::ApplyPowerToMonitor()
{
    LogPower("<ApplyPowerToMonitor>");
    // Without ES_CONTINUOUS this resets the display idle timer once, turning the monitor on; the
    // returned previous state, 0 on failure, is put back only when the call succeeded.
    const EXECUTION_STATE previous = SetThreadExecutionStateLogged(ES_DISPLAY_REQUIRED);
    if (previous != 0) SetThreadExecutionStateLogged(previous);
    LogPower("</ApplyPowerToMonitor>");
}

void CPowerSettings::EventMonitorPowerOff(HWND window, bool standbyOnly)
{
    LogPower("EventMonitorPowerOff(bStandbyOnly=%d)", standbyOnly ? 1 : 0);
    // Stamped before anything else, so MayScreenSaverBeClosed sees the event even when no shutdown
    // follows.
    i64LastTimeEventMonitorPowerOffReceived = Now();
    LogPower(standbyOnly ? "  the display is going to low power" : "  the display is being shut off");
    // Only the screensaver build shuts itself down, and only when configured to; it posts
    // QV_DESTROY and then WM_DESTROY to the window given.
    if (m_bScreenSaverBuild && bShutdownScreensaverUponMonitorPowerdown) {
        LogPower("  help preserving energy by shutting down screensaver");
        PostMessageW(window, QV_DESTROY, 0, 0);
        PostMessageW(window, WM_DESTROY, 0, 0);
    }
}

void CPowerSettings::EventMonitorPowerOn()
{
    LogPower("EventMonitorPowerOn()");
}

bool CPowerSettings::WeJustSentPonitorPowerOnMessageOurselves()
{
    return Recent(i64LastTimeEventMonitorPowerOnSent, "WeJustSentPonitorPowerOnMessageOurselves()",
                  "  i64Now - m_i64LastTimeEventMonitorPowerOnSent = %I64d",
                  "  c_i64MaxAllowedLatency_Powerdown_WmClose      = %I64d");
}

bool CPowerSettings::WeRecentlyReceivedMonitorPowerdownMessage()
{
    return Recent(i64LastTimeEventMonitorPowerOffReceived, "WeRecentlyReceivedMonitorPowerdownMessage()",
                  "  i64Now - m_i64LastTimeEventMonitorPowerOffReceived = %I64d",
                  "  c_i64MaxAllowedLatency_Powerdown_WmClose           = %I64d");
}

// A close near a power-on stamp is refused whatever the settings. A close near a power-off stamp
// is refused only when the screensaver is not set to shut down on powerdown, and that test is
// skipped (and not logged) when it is.
bool CPowerSettings::MayScreenSaverBeClosed()
{
    LogPower("MayScreenSaverBeClosed()");
    if (WeJustSentPonitorPowerOnMessageOurselves()) {
        LogPower(" No (WeJustSentPonitorPowerOnMessageOurselves)");
        return false;
    }
    if (!bShutdownScreensaverUponMonitorPowerdown && WeRecentlyReceivedMonitorPowerdownMessage()) {
        LogPower(" No (WeRecentlyReceivedMonitorPowerdownMessage && m_bShutdownScreensaverUponMonitorPowerdown=%d)",
                 bShutdownScreensaverUponMonitorPowerdown ? 1 : 0);
        return false;
    }
    LogPower("Yes, screensaver may be closed");
    return true;
}

} // namespace QvUtils
