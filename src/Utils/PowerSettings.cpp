#include "Utils/PowerSettings.h"

#include "Utils/IniUtils.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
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

bool CPowerSettings::Serialize(const char*, bool save)
{
    if (!m_pSettings) return false;
    PlayerSettingsManager& settings = *m_pSettings;
    settings.ReadInstallerSettings();

    if (save) {
        InstallerRecord installer = settings.GetBaseInstaller();
        installer.ChangeScreenSaverTimeOut = bForceScreensaverTimeout;
        installer.ScreenSaveTimeOut = static_cast<int>(uiSecsUsersDefaultTimeout);
        settings.SetBaseInstaller(installer);
        WriteResults results;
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

    bForceScreensaverTimeout = settings.GetChangeScreenSaverTimeOut();
    uiSecsUsersDefaultTimeout = static_cast<UINT>(settings.GetScreenSaveTimeOut());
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
        if (settings.GetBaseScreenSaver().RD_DisableLockedDesktop) {
            bControlPowerManagement = true;
            nPowerManagementMethod = enPowerManagementMethodAlways;
            bBlockMonitorPowerdownRequest = true;
            bBlockSuspendRequest = true;
        } else {
            bControlPowerManagement = false;
        }
    }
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

} // namespace QvUtils
