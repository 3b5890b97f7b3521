// Monitors, the screen and the work area as the player asks for them:
// the rectangles come from GDK's monitors, in screen coordinates.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstddef>
#include <optional>
#include <vector>

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

constexpr UINT SPI_GETWORKAREA = 0x0030;

// The primary monitor's size, the rectangle around all monitors and their
// count; 0 for other indices and without a display.
int GetSystemMetrics(int index);
// SPI_GETWORKAREA: the primary monitor's work area into the RECT at param.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID param, UINT winIni);

namespace QvPlatform {

struct MonitorArea {
    RECT monitor;
    RECT work; // the monitor less panels and docks
    bool primary;
};

// The monitors of the default display; empty without a display.
std::vector<MonitorArea> CurrentMonitors();

// The rectangle around all monitors (empty for none).
RECT VirtualScreen(const std::vector<MonitorArea>& monitors);
// The primary monitor, or the first when none is marked primary.
std::optional<MonitorArea> PrimaryMonitor(const std::vector<MonitorArea>& monitors);
// The monitor a window belongs to: the one it overlaps most, else the one
// nearest to it; none only when there are no monitors.
std::optional<std::size_t> MonitorOf(const std::vector<MonitorArea>& monitors, const RECT& window);

} // namespace QvPlatform
