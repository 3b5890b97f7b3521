/*
 * Covers every monitor except the primary one with a GTK popup window painted solid black. The
 * constructor makes and shows the windows, and the destructor destroys them, so they last exactly
 * as long as the object.
 */
#include "Platform/Ui/BlackOut.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace QvPlatform {

namespace {

// Fills the whole window with black. Returning TRUE ends the draw signal here, so no other handler
// paints over it.
gboolean PaintBlack(GtkWidget*, cairo_t* cr, gpointer)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
}

} // namespace

BlackOut::BlackOut(const std::vector<MonitorArea>& monitors)
{
    const bool anyPrimary = std::any_of(monitors.begin(), monitors.end(), [](const MonitorArea& m) { return m.primary; });
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MonitorArea& area = monitors[i];
        // Skips the primary monitor. When no monitor is flagged primary, index 0 is skipped
        // instead: for [A, B] with no flag, only B gets a window.
        if (anyPrimary ? area.primary : i == 0) continue;
        GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_widget_set_app_paintable(window, TRUE);
        g_signal_connect(window, "draw", G_CALLBACK(PaintBlack), nullptr);
        gtk_window_move(GTK_WINDOW(window), area.monitor.left, area.monitor.top);
        gtk_window_set_default_size(GTK_WINDOW(window), area.monitor.right - area.monitor.left,
                                    area.monitor.bottom - area.monitor.top);
        gtk_widget_show(window);
        m_windows.push_back(window);
    }
}

BlackOut::~BlackOut()
{
    for (GtkWidget* window : m_windows)
        gtk_widget_destroy(window);
}

} // namespace QvPlatform
