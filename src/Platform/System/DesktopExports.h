// The desktop functions that the window layer offers through the function
// loader (module "user32"), so that code without a display dependency can
// reach them by name and treat their absence (no window layer, no display)
// as a failed call.
#pragma once

#include "Platform/System/Module.h"
#include "Platform/Win/WinTypes.h"

constexpr UINT SPI_GETSCREENSAVETIMEOUT = 0x000E;
constexpr UINT SPI_SETSCREENSAVETIMEOUT = 0x000F;
constexpr UINT SPI_GETSCREENSAVEACTIVE = 0x0010;
constexpr UINT SPI_SETSCREENSAVEACTIVE = 0x0011;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;

// "SystemParametersInfoA": the screensaver's active flag (BOOL at param;
// set from uiParam) and time-out (seconds as int at param; set from
// uiParam, which also restarts the idle count).
using SystemParametersInfoProc = BOOL (*)(UINT action, UINT uiParam, PVOID param, UINT winIni);
// "GetCursorPos" and "SetCursorPos": the pointer in screen coordinates; a
// pointer moved here counts as user activity.
using GetCursorPosProc = BOOL (*)(POINT* point);
using SetCursorPosProc = BOOL (*)(int x, int y);

// "GetSystemIdleTimeRemaining": seconds until the desktop's idle timer (the
// X screensaver's time-out) expires, 0 when it has; FALSE when there is no
// such timer.
using IdleTimeRemainingProc = BOOL (*)(UINT* seconds);
// "GetVideoTimeouts": seconds of idleness after which the monitor leaves
// full power (display power management), the same on mains and on
// batteries; 0 when it never does.
using VideoTimeoutsProc = BOOL (*)(UINT* onMains, UINT* onBatteries);
// "MonitorPowerOff": switches the monitor off now (display power
// management); FALSE when the display cannot do that.
using MonitorPowerOffProc = BOOL (*)();

namespace QvPlatform {

// The desktop function of the window layer by name, null when it is not
// offered.
template <class Proc> Proc DesktopFunction(const char* name)
{
    const HMODULE user32 = LoadLibraryA("user32");
    const auto proc = reinterpret_cast<Proc>(user32 ? GetProcAddress(user32, name) : nullptr);
    if (user32) FreeLibrary(user32);
    return proc;
}

} // namespace QvPlatform
