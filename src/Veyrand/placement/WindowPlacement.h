// Placing and measuring windows of this process: each works on a window
// that exists (made by CreateWindowExW, on the calling thread for the moves)
// and fails on any other.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvVeyrand {

// Moves the window, keeping its size and its place in the z-order, so that
// its centre is the centre of area (screen coordinates).
bool CenterWindowInRect(HWND window, const RECT& area);
// The same over the primary monitor; false without a display.
bool CenterWindowOnScreen(HWND window);
// A client rectangle given as origin and size, in screen coordinates; false
// when a corner cannot be converted, the values then unchanged.
bool ClientToScreenXYWH(HWND window, int& x, int& y, int& width, int& height);
// Both corners from client to screen coordinates, or back; false, and the
// rectangle unchanged, when a corner cannot be converted.
bool ClientRectToScreen(HWND window, RECT& rect);
bool ScreenRectToClient(HWND window, RECT& rect);

} // namespace QvVeyrand
