/*
 * Backs HICON with a heap struct that owns one GdkPixbuf reference. Icons are loaded from an image
 * file or drawn with cairo. DestroyIcon drops the reference and frees the struct, and IconPixbuf
 * lends the pixbuf to GTK code.
 */
#include "Platform/Ui/Icon.h"

#include "Platform/Win/Error.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

struct HICON__ {
    GdkPixbuf* pixbuf;
};

HICON LoadIconFromFile(const char* path)
{
    GError* error = nullptr;
    GdkPixbuf* pixbuf = path ? gdk_pixbuf_new_from_file(path, &error) : nullptr;
    if (!pixbuf) {
        // A missing file sets ERROR_FILE_NOT_FOUND; a null path, an unreadable image or any other
        // failure sets ERROR_INVALID_DATA.
        SetLastError(error && error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT ? ERROR_FILE_NOT_FOUND
                                                                                                  : ERROR_INVALID_DATA);
        if (error) g_error_free(error);
        return nullptr;
    }
    return new HICON__{pixbuf};
}

HICON BuiltInIcon()
{
    // A blue rounded square with a white play mark, at the size of a tray icon.
    constexpr int kSize = 32;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_new_sub_path(cr);
    // Corner arcs of radius 5, centred 5 px in from 1 and 31, trace the square clockwise from the
    // top right, so it spans 1 to 31 on both axes.
    cairo_arc(cr, 26, 6, 5, -G_PI / 2, 0);
    cairo_arc(cr, 26, 26, 5, 0, G_PI / 2);
    cairo_arc(cr, 6, 26, 5, G_PI / 2, G_PI);
    cairo_arc(cr, 6, 6, 5, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.11, 0.35, 0.75);
    cairo_fill(cr);
    // The play mark is the triangle (12,8), (25,16), (12,24).
    cairo_move_to(cr, 12, 8);
    cairo_line_to(cr, 25, 16);
    cairo_line_to(cr, 12, 24);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The pixbuf is a copy of the surface's pixels, so the surface can be destroyed at once.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, kSize, kSize);
    cairo_surface_destroy(surface);
    return new HICON__{pixbuf};
}

BOOL DestroyIcon(HICON icon)
{
    // A null icon fails with ERROR_INVALID_HANDLE.
    if (!icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    g_object_unref(icon->pixbuf);
    delete icon;
    return TRUE;
}

namespace QvPlatform {

// No reference is added; the pixbuf is valid only while the icon lives.
GdkPixbuf* IconPixbuf(HICON icon) { return icon ? icon->pixbuf : nullptr; }

} // namespace QvPlatform
