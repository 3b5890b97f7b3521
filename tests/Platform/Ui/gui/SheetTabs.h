// A property sheet's tabs as the user sees and clicks them.
#pragma once

#include "Platform/Ui/Dialogs.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace QvTest {

// The notebook that shows the sheet's pages.
inline GtkNotebook* SheetNotebook(HWND sheet)
{
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(QvPlatform::DialogWidgetOf(sheet)));
    GtkNotebook* notebook = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(content));
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_NOTEBOOK(c->data)) notebook = GTK_NOTEBOOK(c->data);
    g_list_free(children);
    return notebook;
}

// A click of the first button at the middle of the shown tab of the page,
// as the user makes it (XTest).
inline void ClickSheetTab(HWND sheet, int index)
{
    GtkNotebook* notebook = SheetNotebook(sheet);
    GtkWidget* label = gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, index));
    GtkWidget* top = gtk_widget_get_toplevel(label);
    int x = 0, y = 0, originX = 0, originY = 0;
    gtk_widget_translate_coordinates(label, top, gtk_widget_get_allocated_width(label) / 2,
                                     gtk_widget_get_allocated_height(label) / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XTestFakeMotionEvent(display, DefaultScreen(display), originX + x, originY + y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

} // namespace QvTest
