/*
 * Checks that BlackOut opens a visible GTK window over each monitor other than the primary one,
 * placed at that monitor's rectangle and kept in the order of the monitor list, and that those
 * windows are hidden once the object is gone. When no monitor is marked primary, the first one
 * counts as primary. A lone monitor gets no window. Each test needs a display and stops at once
 * without one.
 */
#include "Platform/Ui/BlackOut.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <vector>

using QvPlatform::BlackOut;
using QvPlatform::MonitorArea;

namespace {

// Reads the window's position and size as GTK reports them and turns them into a RECT whose right
// and bottom are exclusive, so position (1920,0) with size 1920x1080 gives {1920,0,3840,1080}.
RECT Frame(GtkWidget* window)
{
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    return RECT{x, y, x + width, y + height};
}

// Compares all four edges, so a window of the right size at the wrong place still differs.
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(BlackOut, CoversEveryMonitorButThePrimaryOne)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    const RECT left{-1280, 0, 0, 1024}, main{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080};
    // Each monitor's rectangle doubles as its work area; only the marked middle one is primary, so
    // the left and right ones should be covered.
    const std::vector<MonitorArea> monitors{{left, left, false}, {main, main, true}, {right, right, false}};
    std::vector<GtkWidget*> windows;
    {
        const BlackOut blackOut(monitors);
        windows = blackOut.Windows();
        ASSERT_EQ(windows.size(), 2u);
        EXPECT_TRUE(Frame(windows[0]) == left);
        EXPECT_TRUE(Frame(windows[1]) == right);
        for (GtkWidget* w : windows) {
            EXPECT_TRUE(gtk_widget_get_visible(w));
            // The extra reference keeps each widget object alive after BlackOut lets go of it, so
            // its visibility can still be read outside the scope; it is dropped again below.
            g_object_ref(w); // to see it destroyed
        }
    }
    for (GtkWidget* w : windows) {
        EXPECT_FALSE(gtk_widget_get_visible(w)) << "the windows go with the object";
        g_object_unref(w);
    }
}

TEST(BlackOut, TakesTheFirstMonitorAsPrimaryWhenNoneIsMarked)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    const RECT first{0, 0, 800, 600}, second{800, 0, 1600, 600};
    const BlackOut blackOut({{first, first, false}, {second, second, false}});
    ASSERT_EQ(blackOut.Windows().size(), 1u);
    EXPECT_TRUE(Frame(blackOut.Windows()[0]) == second);
    // A temporary BlackOut over a single primary monitor is queried and destroyed within the one
    // expression.
    EXPECT_TRUE(BlackOut({{first, first, true}}).Windows().empty()) << "one monitor needs no black window";
}
