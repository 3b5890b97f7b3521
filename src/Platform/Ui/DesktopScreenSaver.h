// The X server's screensaver, display power and pointer, offered through
// the function loader (Platform/System/DesktopExports.h): the screensaver's
// active flag and time-out are the X screensaver's time-out (0: inactive;
// the last time-out is kept to turn it on again), a moved pointer is faked
// input (XTest), so it counts as activity, and a lasting request for the
// display (ES_DISPLAY_REQUIRED with ES_CONTINUOUS) suspends the X
// screensaver and display power management (DPMS) until it is withdrawn; a
// one-shot request restarts the idle count and wakes the display.
#pragma once

namespace QvPlatform {

// Offers the functions and follows the execution state; false when no X
// display can be opened (nothing is offered then). Calling it again does no
// harm.
bool RegisterDesktopExports();

} // namespace QvPlatform
