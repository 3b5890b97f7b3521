/*
 * Geometry helpers for windows. Centring reads the live window's screen rectangle and moves it
 * with SetWindowPos. Both conversions share ConvertCorners, which passes each corner through
 * ClientToScreen or ScreenToClient on its own.
 */
#include "Veyrand/placement/WindowPlacement.h"

#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Window.h"

#include <optional>

namespace QvVeyrand {
namespace {

using Convert = BOOL (*)(HWND, LPPOINT);

// Converts copies of the two corners and writes rect back only after both succeed, so a failure
// leaves the caller's rectangle as it was.
bool ConvertCorners(HWND window, RECT& rect, Convert convert)
{
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    if (!convert(window, &corners[0]) || !convert(window, &corners[1])) return false;
    rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return true;
}

} // namespace

bool CenterWindowInRect(HWND window, const RECT& area)
{
    // Only a window that exists: a stale handle is not read.
    RECT rect{};
    if (!QvPlatform::WithLiveWindow(window, [&](HWND__& w) { rect = w.GetScreenRect(); })) return false;
    // For example, an area 1920 wide and a window 800 wide give x = 0 + (1920 - 800) / 2 = 560. A
    // window wider than the area gets a negative offset and overhangs both sides equally.
    const int x = area.left + ((area.right - area.left) - (rect.right - rect.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (rect.bottom - rect.top)) / 2;
    return SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool CenterWindowOnScreen(HWND window)
{
    const std::optional<QvPlatform::MonitorArea> primary = QvPlatform::PrimaryMonitor(QvPlatform::CurrentMonitors());
    return primary && CenterWindowInRect(window, primary->monitor);
}

// Turns origin and size into edges, converts them, then derives the size back. Nothing is assigned
// until the conversion has succeeded.
bool ClientToScreenXYWH(HWND window, int& x, int& y, int& width, int& height)
{
    RECT rect{x, y, x + width, y + height};
    if (!ClientRectToScreen(window, rect)) return false;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return true;
}

bool ClientRectToScreen(HWND window, RECT& rect) { return ConvertCorners(window, rect, &ClientToScreen); }

bool ScreenRectToClient(HWND window, RECT& rect) { return ConvertCorners(window, rect, &ScreenToClient); }

} // namespace QvVeyrand
