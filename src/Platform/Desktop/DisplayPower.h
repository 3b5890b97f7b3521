// Monitor power as the X server's display power management (DPMS) reports
// it, turned into the monitor power commands the main window handles
// (WM_SYSCOMMAND with SC_MONITORPOWER). A server without power management
// never changes it; one of DPMS 1.2 or later announces every change
// (DPMSInfoNotify), which a watch on an X connection and thread of its own
// hears without polling; an older one must be asked.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>

struct _XDisplay;

namespace QvPlatform {

constexpr UINT SC_MONITORPOWER = 0xF170;
// The lParam values of SC_MONITORPOWER.
constexpr LPARAM kMonitorPowerOn = -1;
constexpr LPARAM kMonitorLowPower = 1;
constexpr LPARAM kMonitorPowerOff = 2;

// DPMS standby and suspend are both low power; with DPMS disabled or
// missing the monitor counts as on.
enum class MonitorPower { On, LowPower, Off };

class DisplayPowerChanges {
public:
    // Takes the next reading; the SC_MONITORPOWER lParam when the level
    // differs from the previous reading. The first reading only sets the
    // baseline.
    std::optional<LPARAM> Sample(MonitorPower power);

private:
    std::optional<MonitorPower> m_last;
};

// The server's display power management, as far as a watch needs it: none
// (the monitor counts as always on), announced changes, or only answers.
enum class DisplayPowerManagement { Absent, Announced, AskedOnly };
DisplayPowerManagement QueryDisplayPowerManagement();

class DisplayPowerWatch {
public:
    // Called on the watch's thread with the level after each change.
    using Listener = std::function<void(MonitorPower)>;

    // Watches the display of DISPLAY; null when it announces no changes.
    static std::unique_ptr<DisplayPowerWatch> Watch(Listener changed);
    ~DisplayPowerWatch();
    DisplayPowerWatch(const DisplayPowerWatch&) = delete;
    DisplayPowerWatch& operator=(const DisplayPowerWatch&) = delete;

private:
    DisplayPowerWatch(struct _XDisplay* display, int opcode, Listener changed);
    void Run();

    struct _XDisplay* const m_display;
    const int m_opcode;
    const Listener m_changed;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace QvPlatform
