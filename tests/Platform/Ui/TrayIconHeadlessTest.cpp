// The tray icon of a program that runs without a display (GTK not
// initialised): it is never shown, and GTK is not asked to make one.
#include "Platform/Ui/Icon.h"
#include "Platform/Ui/TrayIcon.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

namespace {

void CountCritical(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }

TEST(TrayIconWithoutDisplay, IsNeverShownAndTroublesNoToolkit)
{
    ASSERT_EQ(gdk_display_get_default(), nullptr);
    int criticals = 0;
    const guint gtk = g_log_set_handler("Gtk", G_LOG_LEVEL_CRITICAL, &CountCritical, &criticals);
    const guint gdk = g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, &CountCritical, &criticals);
    const HICON icon = BuiltInIcon();
    {
        auto taskbar = CreateTaskbar(nullptr, WM_USER + 15, 1);
        EXPECT_FALSE(taskbar->Notify(QvUtils::NIM_ADD, icon, "Quorvanta Slide Player"));
        EXPECT_EQ(QvPlatform::StatusIconOf(*taskbar), nullptr);
        taskbar->SetIcon(icon);
        EXPECT_FALSE(taskbar->Notify(QvUtils::NIM_MODIFY, icon, "tip"));
        EXPECT_FALSE(taskbar->ShowBalloon("text", "title", 1000));
    }
    DestroyIcon(icon);
    g_log_remove_handler("Gtk", gtk);
    g_log_remove_handler("Gdk", gdk);
    EXPECT_EQ(criticals, 0);
}

} // namespace
