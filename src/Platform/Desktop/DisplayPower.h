// Monitor power as the X server's display power management (DPMS) reports
// it, turned into the monitor power commands the main window handles
// (WM_SYSCOMMAND with SC_MONITORPOWER): the desktop announces no change, so
// the player polls the level and reports each change.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>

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

} // namespace QvPlatform
