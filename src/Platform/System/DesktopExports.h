// The desktop functions that the window layer offers through the function
// loader (module "user32"), so that code without a display dependency can
// reach them by name and treat their absence (no window layer, no display)
// as a failed call.
#pragma once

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
