// The power state of the machine, as the system's power handling asks for
// it. The power supplies are read from the kernel's power-supply class
// folder (/sys/class/power_supply, movable for tests): a supply of type
// "Mains" or "USB..." is a line supply.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>

struct SYSTEM_POWER_STATUS {
    BYTE ACLineStatus;        // 0 offline, 1 online, 255 unknown
    BYTE BatteryFlag;         // 255: not read here
    BYTE BatteryLifePercent;  // 255: not read here
    BYTE SystemStatusFlag;    // 0
    DWORD BatteryLifeTime;    // 0xFFFFFFFF: not read here
    DWORD BatteryFullLifeTime; // 0xFFFFFFFF: not read here
};
using LPSYSTEM_POWER_STATUS = SYSTEM_POWER_STATUS*;

// The line status: online when a line supply is online, offline when there
// are line supplies and none is, and online when the machine reports no
// line supply at all (a machine without power-supply entries runs on
// mains). FALSE with the last error when the folder or a line supply's
// "online" value cannot be read.
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status);

namespace QvPlatform {

// The power-supply class folder GetSystemPowerStatus reads; an empty path
// brings back /sys/class/power_supply.
void SetPowerSupplyFolder(std::string folder);

} // namespace QvPlatform
