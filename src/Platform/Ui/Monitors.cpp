/*
 * Reads the default display's monitors from GDK into MonitorArea records and answers the screen
 * questions from them. CurrentMonitors asks GDK anew on each call, so GetSystemMetrics and
 * SystemParametersInfoW see monitors added or removed since their last call. VirtualScreen and
 * PrimaryMonitor reduce that list to one rectangle or monitor. MonitorOf picks by overlap first
 * and by distance only when nothing overlaps.
 */
#include "Platform/Ui/Monitors.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <limits>

namespace QvPlatform {

namespace {

// Width and height become an exclusive right and bottom edge: x 10 with width 100 gives left 10,
// right 110.
RECT RectOf(const GdkRectangle& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

long long Overlap(const RECT& a, const RECT& b)
{
    // Widths are taken as long long so the product of two large sides does not overflow;
    // rectangles that only share an edge give 0.
    const long long width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// The squared distance between two rectangles (0 when they touch or overlap).
long long Distance(const RECT& a, const RECT& b)
{
    // Each axis keeps only the gap on whichever side is apart. For a.right 100 and b.left 130, dx
    // is 30, and the squared sum orders distances without a square root.
    const long long dx = std::max({0L, static_cast<long>(b.left - a.right), static_cast<long>(a.left - b.right)});
    const long long dy = std::max({0L, static_cast<long>(b.top - a.bottom), static_cast<long>(a.top - b.bottom)});
    return dx * dx + dy * dy;
}

} // namespace

std::vector<MonitorArea> CurrentMonitors()
{
    std::vector<MonitorArea> monitors;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry;
        GdkRectangle work;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work);
        monitors.push_back(MonitorArea{RectOf(geometry), RectOf(work), gdk_monitor_is_primary(monitor) != FALSE});
    }
    return monitors;
}

RECT VirtualScreen(const std::vector<MonitorArea>& monitors)
{
    // With no display every metric built on this rectangle comes out 0.
    if (monitors.empty()) return RECT{0, 0, 0, 0};
    RECT all = monitors.front().monitor;
    for (const MonitorArea& m : monitors) {
        all.left = std::min(all.left, m.monitor.left);
        all.top = std::min(all.top, m.monitor.top);
        all.right = std::max(all.right, m.monitor.right);
        all.bottom = std::max(all.bottom, m.monitor.bottom);
    }
    return all;
}

std::optional<MonitorArea> PrimaryMonitor(const std::vector<MonitorArea>& monitors)
{
    if (monitors.empty()) return std::nullopt;
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const MonitorArea& m) { return m.primary; });
    return primary != monitors.end() ? *primary : monitors.front();
}

std::optional<std::size_t> MonitorOf(const std::vector<MonitorArea>& monitors, const RECT& window)
{
    std::optional<std::size_t> best;
    long long bestOverlap = 0;
    long long bestDistance = std::numeric_limits<long long>::max();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const long long overlap = Overlap(monitors[i].monitor, window);
        const long long distance = Distance(monitors[i].monitor, window);
        // Strict comparisons keep the earlier monitor on a tie. Distance counts only while no
        // monitor overlaps, so any overlap beats every nearness.
        if (overlap > bestOverlap || (bestOverlap == 0 && overlap == 0 && distance < bestDistance)) {
            best = i;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace QvPlatform

int GetSystemMetrics(int index)
{
    const auto monitors = QvPlatform::CurrentMonitors();
    const RECT all = QvPlatform::VirtualScreen(monitors);
    // Without monitors the value-initialized MonitorArea gives a zero rectangle, so both screen
    // sizes are 0.
    const RECT primary = QvPlatform::PrimaryMonitor(monitors).value_or(QvPlatform::MonitorArea{}).monitor;
    switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    case SM_CMONITORS: return static_cast<int>(monitors.size());
    default: return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT)
{
    // Only the work area is answered; the other arguments are ignored.
    if (action != SPI_GETWORKAREA || !param) return FALSE;
    const auto primary = QvPlatform::PrimaryMonitor(QvPlatform::CurrentMonitors());
    if (!primary) return FALSE;
    *static_cast<RECT*>(param) = primary->work;
    return TRUE;
}
