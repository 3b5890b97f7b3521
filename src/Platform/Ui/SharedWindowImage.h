// A window's content in a memory segment the X server shares (MIT-SHM):
// drawn into as a Cairo image, and put into the X window an area at a time
// with one request that neither copies the pixels through the connection
// nor waits for the server. The server reads the area while it handles the
// request; an area drawn again before that tears, as any X drawing without
// a vertical sync can, and the next put shows it whole.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cairo.h>
#include <gdk/gdk.h>

#include <memory>

namespace QvPlatform {

class SharedWindowImage {
public:
    // An image of the size for X windows of the visual, or null where the
    // server has no MIT-SHM, cannot attach the segment or the visual's
    // pixels are not Cairo's (RGB24 at depth 24, ARGB32 at depth 32).
    static std::unique_ptr<SharedWindowImage> Create(GdkDisplay* display, GdkVisual* visual, int width, int height);
    ~SharedWindowImage();
    SharedWindowImage(const SharedWindowImage&) = delete;
    SharedWindowImage& operator=(const SharedWindowImage&) = delete;

    // The image to draw into; owned by this object.
    cairo_surface_t* Surface() const noexcept { return m_surface; }
    // Queues putting the area (clipped to the image) into the same place of
    // the X window (an X window of the display and visual); the caller
    // flushes the connection.
    void Put(unsigned long window, const RECT& area);

private:
    struct X;
    explicit SharedWindowImage(GdkDisplay* display);

    std::unique_ptr<X> m_x;
    cairo_surface_t* m_surface = nullptr;
};

} // namespace QvPlatform
