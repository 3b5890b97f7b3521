// The base of the tests that need GTK on the display of the test (Xvfb in
// CI): GTK is initialised once, and PumpUntil runs GTK's loop until what
// the test waits for has happened.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace QvTest {

// The colour (0xRRGGBB) the window shows at one of its points; all bits set
// when it cannot be read.
inline unsigned WindowPixel(GdkWindow* window, int x, int y)
{
    GdkPixbuf* shot = window ? gdk_pixbuf_get_from_window(window, x, y, 1, 1) : nullptr;
    if (!shot) return 0xFFFFFFFFu;
    const guchar* p = gdk_pixbuf_get_pixels(shot);
    const unsigned rgb = (p[0] << 16) | (p[1] << 8) | p[2];
    g_object_unref(shot);
    return rgb;
}

class GtkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The accessibility bridge would connect to a session bus the test
        // has no use for.
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    }

    // Runs GTK's loop until done holds; a bound of real time keeps a faulty
    // build from hanging.
    static bool PumpUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(nullptr, FALSE);
        }
        return true;
    }
};

} // namespace QvTest
