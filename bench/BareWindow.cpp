// The baseline of the player benchmarks: a bare GTK window of the given size
// at the screen's corner, painted one colour, doing nothing else.
//   BareWindow WIDTH HEIGHT
#include <gtk/gtk.h>

#include <cstdlib>

namespace {

gboolean Paint(GtkWidget*, cairo_t* cr, gpointer)
{
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.24);
    cairo_paint(cr);
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    const int width = argc > 2 ? std::atoi(argv[1]) : 1920;
    const int height = argc > 2 ? std::atoi(argv[2]) : 1080;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_app_paintable(window, TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    g_signal_connect(window, "draw", G_CALLBACK(&Paint), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    gtk_widget_show(window);
    gtk_main();
    return 0;
}
