// The yardstick of the player benchmarks: a GTK window with nothing in it but
// one colour, doing nothing else; what any GTK program costs to show itself
// and to stay on the screen.
//   BareWindow RRGGBB [WIDTH HEIGHT]
// The colour is in hexadecimal. With a size the window lies at the screen's
// corner; without one it fills the screen.
#include <gtk/gtk.h>

#include <cstdlib>

namespace {

double g_red = 0, g_green = 0, g_blue = 0;

gboolean Draw(GtkWidget*, cairo_t* cr, gpointer)
{
    cairo_set_source_rgb(cr, g_red, g_green, g_blue);
    cairo_paint(cr);
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    const unsigned long rgb = argc > 1 ? std::strtoul(argv[1], nullptr, 16) : 0;
    g_red = static_cast<double>((rgb >> 16) & 0xFF) / 255.0;
    g_green = static_cast<double>((rgb >> 8) & 0xFF) / 255.0;
    g_blue = static_cast<double>(rgb & 0xFF) / 255.0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_app_paintable(window, TRUE);
    if (argc > 3) {
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
        gtk_window_move(GTK_WINDOW(window), 0, 0);
    } else {
        GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(window));
        // Without a window manager full screen is only asked for: the size makes it so.
        gtk_window_set_default_size(GTK_WINDOW(window), gdk_window_get_width(root), gdk_window_get_height(root));
        gtk_window_fullscreen(GTK_WINDOW(window));
    }
    g_signal_connect(window, "draw", G_CALLBACK(Draw), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
