#include "Platform/Ui/Monitors.h"

#include <gtest/gtest.h>

using QvPlatform::MonitorArea;

namespace {

// A wide monitor on the left and a smaller primary one to its right, whose
// top is lower and whose work area leaves out a panel.
const std::vector<MonitorArea> kTwo{
    {RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}, false},
    {RECT{1920, 200, 3200, 1224}, RECT{1920, 232, 3200, 1224}, true},
};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Monitors, VirtualScreenSpansAllMonitors)
{
    EXPECT_TRUE(Same(QvPlatform::VirtualScreen(kTwo), RECT{0, 0, 3200, 1224}));
    EXPECT_TRUE(Same(QvPlatform::VirtualScreen({kTwo[1]}), kTwo[1].monitor));
    EXPECT_TRUE(Same(QvPlatform::VirtualScreen({}), RECT{0, 0, 0, 0}));
    // a monitor left of and above the origin
    const std::vector<MonitorArea> negative{{RECT{-1280, -100, 0, 924}, RECT{}, false}, kTwo[0]};
    EXPECT_TRUE(Same(QvPlatform::VirtualScreen(negative), RECT{-1280, -100, 1920, 1080}));
}

TEST(Monitors, PrimaryIsTheMarkedOneElseTheFirst)
{
    EXPECT_TRUE(Same(QvPlatform::PrimaryMonitor(kTwo)->work, RECT{1920, 232, 3200, 1224}));
    EXPECT_TRUE(Same(QvPlatform::PrimaryMonitor({kTwo[0]})->monitor, kTwo[0].monitor));
    EXPECT_FALSE(QvPlatform::PrimaryMonitor({}));
}

TEST(Monitors, AWindowBelongsToTheMonitorItOverlapsMostElseTheNearest)
{
    struct Case {
        RECT window;
        std::optional<std::size_t> monitor;
    };
    const Case cases[] = {
        {RECT{100, 100, 500, 400}, 0},       // inside the first
        {RECT{1800, 300, 2100, 600}, 1},     // 120 px on the first, 180 on the second
        {RECT{1700, 300, 2000, 600}, 0},     // 220 px on the first, 80 on the second
        {RECT{2000, 1300, 2100, 1400}, 1},   // below the second, off every monitor
        {RECT{-500, 50, -100, 90}, 0},       // left of the first
        {RECT{3000, -400, 3100, -300}, 1},   // above the right end
        {RECT{1920, 100, 1920, 100}, 0},     // an empty window on the edge: the first touches it
    };
    for (const Case& c : cases)
        EXPECT_EQ(QvPlatform::MonitorOf(kTwo, c.window), c.monitor) << c.window.left << "," << c.window.top;
    EXPECT_FALSE(QvPlatform::MonitorOf({}, RECT{0, 0, 10, 10}));
}

} // namespace
