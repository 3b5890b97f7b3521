// The base of the tests that need GTK on the display of the test (Xvfb in
// CI): GTK is initialised once, and PumpUntil runs GTK's loop until what
// the test waits for has happened.
#pragma once

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace QvTest {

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
