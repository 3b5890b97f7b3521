/*
 * Finds the fixed layout that holds a dialog's controls, records for each visible control the
 * place and size it was given (the fixed's x and y child properties and its size request) next to
 * the allocation GTK gave it, and turns every mismatch, escape from the page, overlap between
 * peers and escape from a group box's frame into one line of text. SaveDialogPicture draws the
 * dialog's top-level widget into an ARGB cairo surface and writes it as a PNG. ScreenResolution
 * swaps GTK's gtk-xft-dpi setting for its lifetime and restores it in its destructor. The
 * rectangle helpers below serve the fault checks.
 */
#include "DialogLayout.h"

#include "Platform/Ui/Dialogs.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <sstream>

namespace QvTest {

namespace {

// given and allocated are both relative to the layout's own allocation, so a control that got
// exactly its rectangle has equal fields in both.
struct Control {
    GtkWidget* widget;
    GdkRectangle given;     // in the layout's coordinates
    GdkRectangle allocated; // likewise
    std::string name;
};

// The fixed layout that holds the dialog's controls: the page itself, or the
// one shown in a modal dialog's content.
GtkFixed* LayoutOf(GtkWidget* widget)
{
    if (GTK_IS_FIXED(widget)) return GTK_FIXED(widget);
    if (!GTK_IS_DIALOG(widget)) return nullptr;
    // Only the first visible GtkFixed of the content area counts; a hidden one is skipped.
    GtkFixed* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(widget))));
    for (GList* child = children; child && !found; child = child->next)
        if (GTK_IS_FIXED(child->data) && gtk_widget_get_visible(GTK_WIDGET(child->data))) found = GTK_FIXED(child->data);
    // The list is new and must be freed, but the widgets in it stay owned by the container.
    g_list_free(children);
    return found;
}

std::string NameOf(GtkWidget* widget)
{
    std::string text;
    if (GTK_IS_LABEL(widget)) text = gtk_label_get_text(GTK_LABEL(widget));
    else if (GTK_IS_FRAME(widget) && gtk_frame_get_label(GTK_FRAME(widget))) text = gtk_frame_get_label(GTK_FRAME(widget));
    else if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) text = gtk_button_get_label(GTK_BUTTON(widget));
    std::string name = G_OBJECT_TYPE_NAME(widget);
    // The text is cut to 40 characters to keep fault lines short, giving for example GtkLabel
    // "Name" after the type name.
    if (!text.empty()) name += " \"" + text.substr(0, 40) + "\"";
    return name;
}

std::string Describe(const GdkRectangle& r)
{
    std::ostringstream out;
    out << r.width << "x" << r.height << " at " << r.x << "," << r.y;
    return out.str();
}

bool Overlap(const GdkRectangle& a, const GdkRectangle& b)
{
    // Half-open test: rectangles that only share an edge, such as a.x + a.width == b.x, do not
    // overlap.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool Holds(const GdkRectangle& outer, int x, int y) {
    // Right and bottom edges are excluded: outer {0,0,10,10} holds 9,9 but not 10,0.
    return x >= outer.x && x < outer.x + outer.width && y >= outer.y && y < outer.y + outer.height;
}

// Within outer, right and bottom edges included.
bool Inside(const GdkRectangle& inner, const GdkRectangle& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

} // namespace

std::vector<std::string> DialogLayoutFaults(HWND dialog)
{
    std::vector<std::string> faults;
    GtkFixed* layout = LayoutOf(QvPlatform::DialogWidgetOf(dialog));
    // A missing layout is itself reported, so the caller never mistakes it for a sound dialog.
    if (!layout) return {"no dialog layout"};
    GtkAllocation origin{};
    gtk_widget_get_allocation(GTK_WIDGET(layout), &origin);

    std::vector<Control> controls;
    GList* children = gtk_container_get_children(GTK_CONTAINER(layout));
    for (GList* child = children; child; child = child->next) {
        GtkWidget* widget = GTK_WIDGET(child->data);
        if (!gtk_widget_get_visible(widget)) continue;
        // A drawing over the page that takes no input is no control.
        if (GTK_IS_DRAWING_AREA(widget) && !gtk_widget_get_has_window(widget)) continue;
        Control control{widget, {}, {}, NameOf(widget)};
        gtk_container_child_get(GTK_CONTAINER(layout), widget, "x", &control.given.x, "y", &control.given.y, nullptr);
        gtk_widget_get_size_request(widget, &control.given.width, &control.given.height);
        gtk_widget_get_allocation(widget, &control.allocated);
        // Subtracting the layout's origin puts the allocation in the same coordinates as the
        // fixed's x and y child properties.
        control.allocated.x -= origin.x;
        control.allocated.y -= origin.y;
        controls.push_back(control);
    }
    g_list_free(children);

    // The dialog as large as it is made, however large GTK shows its layout.
    GdkRectangle page{0, 0, 0, 0};
    // The page size is the layout's size request; its shown size is the layout's allocation read
    // into origin.
    gtk_widget_get_size_request(GTK_WIDGET(layout), &page.width, &page.height);
    if (page.width > origin.width || page.height > origin.height)
        faults.push_back("the dialog is shown " + Describe(GdkRectangle{0, 0, origin.width, origin.height}) +
                         " where it is made " + Describe(page));
    for (const Control& c : controls) {
        if (c.allocated.x != c.given.x || c.allocated.y != c.given.y || c.allocated.width != c.given.width ||
            c.allocated.height != c.given.height)
            faults.push_back(c.name + " takes " + Describe(c.allocated) + " where it is given " + Describe(c.given));
        if (!Inside(c.allocated, page)) faults.push_back(c.name + " leaves the dialog (" + Describe(page) + ")");
    }
    // Each pair is compared once (j starts after i), and frames are compared only with frames,
    // other controls only with other controls.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        const bool frameA = GTK_IS_FRAME(a.widget);
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Control& b = controls[j];
            if (frameA != GTK_IS_FRAME(b.widget)) continue; // a group box holds controls
            if (Overlap(a.allocated, b.allocated)) faults.push_back(a.name + " overlaps " + b.name);
        }
        if (!frameA) continue;
        // The frame's inside: below its title, within its lines.
        GdkRectangle inner = a.allocated;
        // The inner top moves to the title's bottom and the height shrinks by the same amount: a
        // frame at y 10, 100 high, with its title ending at 25 gets inner y 25 and height 85.
        if (GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(a.widget))) {
            GtkAllocation at{};
            gtk_widget_get_allocation(title, &at);
            const int bottom = at.y - origin.y + at.height;
            inner.height -= bottom - inner.y;
            inner.y = bottom;
        }
        // One pixel is taken off at the left, right and bottom for the frame's lines.
        inner.x += 1;
        inner.width -= 2;
        inner.height -= 1;
        for (const Control& c : controls) {
            // A control belongs to the frame its given top-left corner falls in, so it is still
            // checked when its allocation has drifted out.
            if (GTK_IS_FRAME(c.widget) || !Holds(a.given, c.given.x, c.given.y)) continue;
            if (!Inside(c.allocated, inner))
                faults.push_back(c.name + " (" + Describe(c.allocated) + ") runs out of the frame of " + a.name + " (" +
                                 Describe(inner) + " inside)");
        }
    }
    return faults;
}

bool SaveDialogPicture(HWND dialog, const std::filesystem::path& file)
{
    GtkWidget* widget = QvPlatform::DialogWidgetOf(dialog);
    if (!widget) return false;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    const int width = gtk_widget_get_allocated_width(top), height = gtk_widget_get_allocated_height(top);
    // The surface has the top-level's allocated size, and gtk_widget_draw paints the widget with
    // all its children into it.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(top, cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

std::filesystem::path ScreenshotFolder()
{
    const char* folder = std::getenv("QV_SCREENSHOTS");
    // An unset or empty variable yields an empty path.
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}

ScreenResolution::ScreenResolution(int dpi)
{
    GtkSettings* settings = gtk_settings_get_default();
    // The old value is kept for the destructor; gtk-xft-dpi counts 1024ths of a dot per inch, so
    // 96 dpi is stored as 98304.
    g_object_get(settings, "gtk-xft-dpi", &m_previous, nullptr);
    g_object_set(settings, "gtk-xft-dpi", dpi * 1024, nullptr);
}

ScreenResolution::~ScreenResolution()
{
    // Puts back the value read in the constructor.
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", m_previous, nullptr);
}

} // namespace QvTest
