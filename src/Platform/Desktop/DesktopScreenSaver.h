// The X server's screensaver, display power and pointer, offered through
// the function loader (Platform/System/DesktopExports.h): the screensaver's
// active flag and time-out are the X screensaver's time-out (0: inactive;
// the last time-out is kept to turn it on again), a moved pointer is faked
// input (XTest), so it counts as activity, and a lasting request for the
// display (ES_DISPLAY_REQUIRED with ES_CONTINUOUS) suspends the X
// screensaver, whose suspension also holds off display power management
// (DPMS), until it is withdrawn or this client goes (the server undoes it
// then; DPMS itself is never switched off); a one-shot request restarts the
// idle count and wakes the display. A lasting request for the system
// (ES_SYSTEM_REQUIRED) holds logind's sleep inhibitor until it is withdrawn.
// The desktop's idle time left, the monitor's time-out and switching the
// monitor off (DPMS) are offered as well.
#pragma once

#include "Platform/Desktop/DisplayPower.h"

#include <cstdint>
#include <optional>

namespace QvPlatform {

// Offers the functions and follows the execution state; false when no X
// display can be opened (nothing is offered then). Calling it again does no
// harm.
bool RegisterDesktopExports();

// The X server's idle time in milliseconds (the screensaver extension);
// none without a display or the extension.
std::optional<std::uint64_t> DesktopIdleMilliseconds();
// The pointer's position on the screen; none without a display or when it
// is on another screen.
std::optional<POINT> DesktopPointerPosition();
// The monitor's power level (DPMS); none without a display.
std::optional<MonitorPower> DesktopMonitorPower();
// Milliseconds on the current clock since this program last faked input
// (a moved pointer) or reset the idle count (a one-shot display request);
// none when it never did.
std::optional<std::uint64_t> MillisecondsSinceOwnInput();
// Notes such input once the server has it (the window layer's pointer
// warp; this file's own requests note themselves).
void NoteOwnInput();

} // namespace QvPlatform
