/*
 * Turns desktop readings into the main window's messages and handles them there. DesktopWatch
 * reads through a DesktopReadings set of callables, XServerReadings by default, and posts changes:
 * a fall of the idle counter becomes a key-down for a soft screensaver, a monitor power change
 * becomes WM_SYSCOMMAND SC_MONITORPOWER, and a resume becomes WM_POWERBROADCAST. The timer
 * procedure carries no object, so it reaches the watch through g_watch. HandleWM_SYSCOMMAND passes
 * monitor power to the power rules, and OnPowerResume restores the screensaver settings after a
 * resume.
 */
#include "Lumivue/DesktopServices.h"

#include "Utils/PlayerEngine.h"
#include "Lumivue/Commands.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/StartUp.h"
#include "Platform/Desktop/DesktopScreenSaver.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/ScreenSaverControl.h"

namespace QvLumivue {

namespace {

// The watch of the GUI thread, for its timer procedure.
DesktopWatch* g_watch = nullptr;

// Low power calls EventMonitorPowerOff with 1, off calls it with 0, and any other value is
// ignored.
void HandleMonitorPower(HWND window, LPARAM lParam)
{
    if (g_pLog)
        g_pLog->Printf("WM_SYSCOMMAND wParam&0xFFF0 = SC_MONITORPOWER, lParam = %d", static_cast<int>(lParam));
    IPowerRules& rules = *Services().powerRules;
    switch (lParam) {
    case QvPlatform::kMonitorPowerOn: rules.EventMonitorPowerOn(window); break;
    case QvPlatform::kMonitorLowPower: rules.EventMonitorPowerOff(window, 1); break;
    case QvPlatform::kMonitorPowerOff: rules.EventMonitorPowerOff(window, 0); break;
    default: break;
    }
}

} // namespace

DesktopReadings XServerReadings()
{
    DesktopReadings readings{QvPlatform::DesktopIdleMilliseconds, QvPlatform::MillisecondsSinceOwnInput,
                             QvPlatform::DesktopPointerPosition, QvPlatform::DesktopMonitorPower, {}, {}};
    readings.powerManagement = QvPlatform::QueryDisplayPowerManagement;
    readings.announceMonitorPower =
        [](std::function<void(QvPlatform::MonitorPower)> listener) -> std::shared_ptr<void> {
        // The returned handle keeps the announcements running; dropping it ends them.
        return QvPlatform::DisplayPowerWatch::Watch(std::move(listener));
    };
    return readings;
}

DesktopWatch::DesktopWatch(HWND window, bool softScreenSaver, bool watchResume, DesktopReadings readings)
    : m_window(window), m_softScreenSaver(softScreenSaver), m_readings(std::move(readings))
{
    // The resume callback only posts, so it can run outside the GUI thread.
    if (watchResume)
        m_resume = std::make_unique<QvPlatform::ResumeWatch>(
            [window] { PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0); });
    // With no powerManagement reading, AskedOnly is assumed and the power is polled.
    const QvPlatform::DisplayPowerManagement management =
        m_readings.powerManagement ? m_readings.powerManagement() : QvPlatform::DisplayPowerManagement::AskedOnly;
    // Without power management the monitor is on for good: nothing to read.
    m_pollPower = management == QvPlatform::DisplayPowerManagement::AskedOnly;
    // The baselines: what the desktop is now is no change.
    Poll();
    // The current level is sampled once and its result dropped, so it becomes the baseline; the
    // first announcement is then compared against it. Poll did not sample power, since m_pollPower
    // is false here.
    if (management == QvPlatform::DisplayPowerManagement::Announced) {
        if (const auto level = m_readings.monitorPower ? m_readings.monitorPower() : std::nullopt)
            m_power.Sample(*level);
        if (m_readings.announceMonitorPower)
            m_powerAnnouncements = m_readings.announceMonitorPower([this](QvPlatform::MonitorPower power) {
                // The listener runs on the announcer's thread, so m_power is guarded by the lock
                // Poll also takes.
                std::lock_guard lock(m_powerLock);
                if (const std::optional<LPARAM> command = m_power.Sample(power))
                    PostMessageW(m_window, WM_SYSCOMMAND, SC_MONITORPOWER, *command);
            });
        // A server that stopped announcing is asked instead.
        m_pollPower = !m_powerAnnouncements;
    }
    // Set before the timer is armed, so the first tick finds this watch; a newer watch replaces
    // it.
    g_watch = this;
    // A thread timer with no window ticks in this thread's message loop; with nothing to poll, no
    // timer is made.
    if (m_softScreenSaver || m_pollPower) m_timer = SetTimer(nullptr, 0, kPollMilliseconds, &DesktopWatch::OnTimer);
}

DesktopWatch::~DesktopWatch()
{
    // Announcements end first, so no listener posts through this watch while it is taken down.
    m_powerAnnouncements.reset(); // joins the announcer's thread
    if (m_timer) KillTimer(nullptr, m_timer);
    // Cleared only if no newer watch has taken its place.
    if (g_watch == this) g_watch = nullptr;
}

void DesktopWatch::Poll()
{
    if (m_softScreenSaver) {
        // Activity is checked only when the idle counter could be read; a sample that reports
        // activity posts one key-down.
        if (const std::optional<std::uint64_t> idle = m_readings.idleMilliseconds();
            idle && m_activity.Sample({*idle, m_readings.sinceOwnInput(), m_readings.pointer()}))
            ForwardHookedKey(WM_KEYDOWN, kActivityKey);
    }
    if (!m_pollPower) return;
    // No reading means no change is posted.
    if (const std::optional<QvPlatform::MonitorPower> power = m_readings.monitorPower()) {
        std::lock_guard lock(m_powerLock);
        if (const std::optional<LPARAM> command = m_power.Sample(*power))
            PostMessageW(m_window, WM_SYSCOMMAND, SC_MONITORPOWER, *command);
    }
}

// Static, as the timer procedure must be; it reaches the watch only through g_watch.
void DesktopWatch::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_watch) g_watch->Poll();
}

bool HandleWM_SYSCOMMAND(HWND window, WPARAM wParam, LPARAM lParam, LumivueApp* app)
{
    // The low four bits of a system command are masked off before comparing.
    const WPARAM command = wParam & 0xFFF0;
    // The screensaver build always returns false, so the default procedure still runs.
    if (Process().screenSaverBuild) {
        if (command == SC_MONITORPOWER) HandleMonitorPower(window, lParam);
        return false;
    }
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_SHOW_HIDE, "-- WM_SYSCOMMAND");
    switch (command) {
    case SC_MINIMIZE:
        if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_SHOW_HIDE, "  SC_MINIMIZE");
        if (app) app->MinimizeApplication(window);
        // Only minimise returns true, so the default minimise does not run as well.
        return true;
    case SC_RESTORE:
        if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_SHOW_HIDE, "  SC_RESTORE");
        break;
    case SC_SCREENSAVE:
        if (g_pLog) g_pLog->Write("SC_SCREENSAVE");
        break;
    case SC_MONITORPOWER: HandleMonitorPower(window, lParam); break;
    default: break;
    }
    return false;
}

LRESULT OnPowerResume(WPARAM event, LumivueApp* app)
{
    // Any other event returns TRUE with nothing done.
    if (event != PBT_APMRESUMESUSPEND) return TRUE;
    if (g_pLog)
        g_pLog->Write("Optionally check screen saver settings and set them back (problem reported on some laptops after "
                      "many suspends/resumes)");
    QvUtils::PlayerSettingsManager* settings = app ? app->GetSettings() : nullptr;
    if (!settings) return TRUE;
    const bool healing = QvUtils::IsSelfHealingWanted(*settings);
    if (g_pLog) g_pLog->Printf("TriggerSelfHealing = %d", healing ? 1 : 0);
    // A screensaver the user switched off stays off and wins over self-healing, which runs only
    // when an engine exists.
    if (app->IsScreenSaverDisabledByUser())
        QvUtils::SetScreenSaverEnabled(static_cast<int>(settings->GetGeneralSettingsManager().GetInhibitScreensaver()),
                                       false);
    else if (healing && Process().engine)
        Process().engine->RequestSelfHealing();
    return TRUE;
}

} // namespace QvLumivue
