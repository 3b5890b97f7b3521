/*
 * Create checks the display, visual and size, builds an MIT-SHM XImage over a fresh private System
 * V segment and wraps the same memory as a Cairo image surface, so drawing and putting share the
 * pixels. Put clips an area to the image, keeps one GC for the last window it was given and queues
 * a single XShmPutImage. The destructor undoes the steps in order: surface, GC, detach and flush,
 * then the XImage without its data, then the process's own mapping.
 */
#include "Platform/Ui/SharedWindowImage.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace QvPlatform {

struct SharedWindowImage::X {
    Display* display = nullptr;
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
    GC gc = nullptr;
    Window gcWindow = 0; // the window the GC was made for
};

SharedWindowImage::SharedWindowImage(GdkDisplay* display) : m_x(std::make_unique<X>())
{
    m_x->display = GDK_DISPLAY_XDISPLAY(display);
    // -1 is shmget's and shmat's failure value, so these mark nothing made; a Create that returns
    // early leaves the destructor nothing to detach.
    m_x->segment.shmid = -1;
    m_x->segment.shmaddr = reinterpret_cast<char*>(-1);
}

std::unique_ptr<SharedWindowImage> SharedWindowImage::Create(GdkDisplay* display, GdkVisual* visual, int width,
                                                             int height)
{
    if (!display || !visual || !GDK_IS_X11_DISPLAY(display) || width <= 0 || height <= 0) return nullptr;
    const int depth = gdk_visual_get_depth(visual);
    Visual* xVisual = gdk_x11_visual_get_xvisual(visual);
    // Only masks 0xFF0000, 0xFF00 and 0xFF put red, green and blue where Cairo's RGB24 and ARGB32
    // expect them.
    if ((depth != 24 && depth != 32) || xVisual->red_mask != 0xFF0000 || xVisual->green_mask != 0xFF00 ||
        xVisual->blue_mask != 0xFF)
        return nullptr;
    Display* xDisplay = GDK_DISPLAY_XDISPLAY(display);
    if (!XShmQueryExtension(xDisplay)) return nullptr;

    std::unique_ptr<SharedWindowImage> made(new SharedWindowImage(display));
    X& x = *made->m_x;
    const cairo_format_t format = depth == 32 ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    x.image = XShmCreateImage(xDisplay, xVisual, static_cast<unsigned>(depth), ZPixmap, nullptr, &x.segment,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
    const int stride = cairo_format_stride_for_width(format, width);
    // The X image must match Cairo's layout row for row: 32 bits a pixel, Cairo's stride (400
    // bytes for width 100) and the host's byte order.
    if (!x.image || x.image->bits_per_pixel != 32 || x.image->bytes_per_line != stride ||
        x.image->byte_order != (G_BYTE_ORDER == G_LITTLE_ENDIAN ? LSBFirst : MSBFirst))
        return nullptr;
    x.segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(stride) * height, IPC_CREAT | 0600);
    if (x.segment.shmid < 0) return nullptr;
    x.segment.shmaddr = static_cast<char*>(shmat(x.segment.shmid, nullptr, 0));
    x.image->data = x.segment.shmaddr;
    // The server only reads the segment, as Put is the only request that uses it.
    x.segment.readOnly = True;
    if (x.segment.shmaddr != reinterpret_cast<char*>(-1)) {
        // A server on another machine cannot attach it: known once, here.
        gdk_x11_display_error_trap_push(display);
        XShmAttach(xDisplay, &x.segment);
        x.attached = gdk_x11_display_error_trap_pop(display) == 0;
    }
    // Freed once both sides have let it go.
    shmctl(x.segment.shmid, IPC_RMID, nullptr);
    // A failed shmat leaves attached false, so Create gives null here and the destructor skips
    // shmdt.
    if (!x.attached) return nullptr;
    made->m_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(x.segment.shmaddr), format,
                                                          width, height, stride);
    if (cairo_surface_status(made->m_surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    return made;
}

SharedWindowImage::~SharedWindowImage()
{
    if (m_surface) {
        cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
    }
    X& x = *m_x;
    if (x.gc) XFreeGC(x.display, x.gc);
    // The server lets the segment go after the puts before.
    if (x.attached) XShmDetach(x.display, &x.segment);
    // Sends the queued free and detach before this side unmaps the segment.
    if (x.gc || x.attached) XFlush(x.display);
    if (x.image) {
        // The data is the shared segment, not heap memory, so XDestroyImage must not free it.
        x.image->data = nullptr;
        XDestroyImage(x.image);
    }
    if (x.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(x.segment.shmaddr);
}

void SharedWindowImage::Put(unsigned long window, const RECT& area)
{
    X& x = *m_x;
    const int left = std::max<int>(area.left, 0);
    const int top = std::max<int>(area.top, 0);
    // An area {-10, 5, 50, 600} on a 100x480 image becomes left 0, top 5, right 50, bottom 480.
    const int right = std::min<int>(area.right, x.image->width);
    const int bottom = std::min<int>(area.bottom, x.image->height);
    if (left >= right || top >= bottom) return;
    if (!x.gc || x.gcWindow != window) {
        if (x.gc) XFreeGC(x.display, x.gc);
        x.gc = XCreateGC(x.display, window, 0, nullptr);
        x.gcWindow = window;
    }
    // Cairo's pending drawing must be in memory before the server reads it.
    cairo_surface_flush(m_surface);
    // False asks for no completion event, so nothing waits for the server.
    XShmPutImage(x.display, window, x.gc, x.image, left, top, left, top, static_cast<unsigned>(right - left),
                 static_cast<unsigned>(bottom - top), False);
}

} // namespace QvPlatform
