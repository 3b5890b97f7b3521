// A back buffer of one colour presented into a window of the window layer,
// as the slide renderer would present a slide: what window tests draw under
// child windows to tell the slide from what covers it.
#pragma once

#include "Platform/Ui/TopLevelWindow.h"

#include <cairo.h>

namespace QvTest {

// Presents a width x height buffer of the colour (0xRRGGBB) at the window's
// origin; false when the presenter refused it.
inline bool PresentSolidBackBuffer(HWND window, int width, int height, unsigned rgb)
{
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(back);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool presented = QvPlatform::PresentBackBuffer(window, back, RECT{0, 0, width, height});
    cairo_surface_destroy(back);
    return presented;
}

} // namespace QvTest
