/*
 * Builds a GtkMenu from a menu's items, pops it up at a screen point and returns the chosen
 * command id, or 0. BuildMenu walks the items recursively, turning ampersand mnemonics into GTK's.
 * It wires every command item to write its id into one variable owned by Track. Track runs a
 * nested GMainLoop until the menu deactivates, keeping the loop and the shell in members so Cancel
 * can close the menu from code dispatched during that run. Afterwards it disconnects the handler,
 * clears the members and destroys the menu.
 */
#include "Platform/Ui/GtkPopupMenus.h"

#include "Platform/Win/Encoding.h"

#include <gtk/gtk.h>

namespace QvPlatform {

namespace {

// "&Toolbar" becomes "_Toolbar": the mnemonic marker of GTK; "&&" is a
// plain "&" and an underscore stays one.
std::string MnemonicOf(const std::wstring& text)
{
    // The text is scanned as UTF-8 bytes; '&' and '_' are ASCII and never occur inside a
    // multi-byte character.
    std::string label;
    const std::string utf8 = WideToUtf8(text);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // For example, "A && &Exit_Now" becomes "A & _Exit__Now"; a lone trailing '&' becomes '_'.
        if (utf8[i] == '&') {
            if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
                label += '&';
                ++i;
            } else {
                label += '_';
            }
        } else if (utf8[i] == '_') {
            label += "__";
        } else {
            label += utf8[i];
        }
    }
    return label;
}

GtkWidget* BuildMenu(HMENU menu, UINT* chosen)
{
    // Submenus are built with the same chosen pointer, so a pick at any depth lands in Track's one
    // variable.
    GtkWidget* shell = gtk_menu_new();
    for (const MenuItem& item : MenuItems(menu)) {
        GtkWidget* widget = nullptr;
        if (item.flags & MF_SEPARATOR) {
            widget = gtk_separator_menu_item_new();
        } else {
            const std::string label = MnemonicOf(item.text);
            // A checked item becomes an active check item; an unchecked one becomes a plain item
            // with no check box.
            if (item.flags & MF_CHECKED) {
                widget = gtk_check_menu_item_new_with_mnemonic(label.c_str());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
            } else {
                widget = gtk_menu_item_new_with_mnemonic(label.c_str());
            }
            // The default item's label is made bold through the label child that the mnemonic
            // constructor created.
            if (item.flags & MF_DEFAULT) {
                GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
                PangoAttrList* bold = pango_attr_list_new();
                pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
                gtk_label_set_attributes(GTK_LABEL(child), bold);
                pango_attr_list_unref(bold);
            }
            // Either MF_GRAYED or MF_DISABLED makes the item insensitive, so it cannot be
            // activated.
            gtk_widget_set_sensitive(widget, (item.flags & (MF_GRAYED | MF_DISABLED)) ? FALSE : TRUE);
            if (item.flags & MF_POPUP) {
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(item.submenu, chosen));
            } else {
                // The id is stored on the widget and read back by one shared callback. The '+'
                // turns the capture-less lambda into a plain function pointer for G_CALLBACK.
                g_object_set_data(G_OBJECT(widget), "qv-command", GUINT_TO_POINTER(item.id));
                g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, UINT* choice) {
                                     *choice = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(activated), "qv-command"));
                                 }),
                                 chosen);
            }
        }
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
    return shell;
}

} // namespace

UINT GtkPopupMenus::Track(HMENU menu, UINT flags, POINT at, HWND)
{
    GdkDisplay* display = gdk_display_get_default();
    // Without a display, nothing is built and 0 is returned.
    if (!display) return 0;
    UINT chosen = 0;
    GtkWidget* shell = BuildMenu(menu, &chosen);
    // Sinking the floating reference keeps the menu alive until the final unref, past
    // gtk_widget_destroy.
    g_object_ref_sink(shell);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // The item's "activate" follows the shell's "deactivate" in the same
    // dispatch, so the choice is in place when the loop returns.
    const gulong deactivated =
        g_signal_connect_swapped(shell, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
    // The members exist only for the length of this run; Cancel uses them to end it.
    m_loop = loop;
    m_shell = shell;

    // The flags choose which corner of the menu sits on the point. TPM_RIGHTALIGN|TPM_BOTTOMALIGN
    // gives SOUTH_EAST, putting the menu's bottom-right corner on the point; no flags put its
    // top-left corner there.
    GdkGravity anchor = GDK_GRAVITY_NORTH_WEST;
    if (flags & TPM_RIGHTALIGN) anchor = (flags & TPM_BOTTOMALIGN) ? GDK_GRAVITY_SOUTH_EAST : GDK_GRAVITY_NORTH_EAST;
    else if (flags & TPM_BOTTOMALIGN) anchor = GDK_GRAVITY_SOUTH_WEST;
    const GdkRectangle point{at.x, at.y, 1, 1};
    // The 1x1 rectangle is in root-window coordinates, so the point is taken as a screen position.
    gtk_menu_popup_at_rect(GTK_MENU(shell), gdk_screen_get_root_window(gdk_display_get_default_screen(display)),
                           &point, GDK_GRAVITY_NORTH_WEST, anchor, nullptr);
    // A menu that did not become visible returns 0 at once rather than waiting for a deactivate.
    if (gtk_widget_get_visible(shell)) g_main_loop_run(loop);

    // Disconnected before destruction, so nothing can quit the loop once it is unreferenced.
    g_signal_handler_disconnect(shell, deactivated);
    m_loop = nullptr;
    m_shell = nullptr;
    gtk_widget_destroy(shell);
    g_object_unref(shell);
    g_main_loop_unref(loop);
    return chosen;
}

void GtkPopupMenus::Cancel()
{
    // Cancelling the shell deactivates it, which quits the loop; the loop is also quit directly.
    // Both are skipped when no menu is open.
    if (m_shell) gtk_menu_shell_cancel(GTK_MENU_SHELL(m_shell));
    if (m_loop) g_main_loop_quit(m_loop);
}

} // namespace QvPlatform
