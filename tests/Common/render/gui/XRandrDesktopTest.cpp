#include "Common/render/ImageExporter.h"

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros (None, Status) clash with names in other headers.
#include <X11/Xlib.h>

namespace {

TEST(XRandrDesktop, TheTestDisplaysScreenIsItsMonitor)
{
    // Held open as the player's window holds its own: an X server that loses
    // its last client resets and refuses connections for a moment.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr) << "the gui tests run with a display";
    const LONG width = DisplayWidth(display.get(), DefaultScreen(display.get()));
    const LONG height = DisplayHeight(display.get(), DefaultScreen(display.get()));

    const std::vector<SIZE> sizes = QvCommon::XRandrDesktop().GetMonitorSizes();
    ASSERT_EQ(sizes.size(), 1U);
    EXPECT_EQ(sizes[0].cx, width);
    EXPECT_EQ(sizes[0].cy, height);
    // With a display, the exporter asks it rather than the configuration.
    EXPECT_EQ(QvCommon::CreateExportDesktop(L"/nonexistent/Quorvan.ini")->GetMonitorSizes().size(), 1U);
}

} // namespace
