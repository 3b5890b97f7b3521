/*
 * Builds the view as a GtkOverlay whose base child is a drawing area that paints black and the
 * status text, with the video widget laid over it as an overlay child. The draw handler reads the
 * text back through the view pointer given at construction, so SetText only stores the text and
 * asks for a redraw. The wanted visibility is kept apart from the video widget, so ShowVideo
 * called before a video exists still applies when SetVideo adds one.
 */
#include "Platform/Media/StatusView.h"

#include "Platform/Win/Encoding.h"

#include <gtk/gtk.h>

namespace QvPlatform::Media {

namespace {

// The whole area is painted black before the empty-text check, so clearing the text blanks it. The
// text's top is set so its bottom sits 20 pixels above the area's bottom: an area 300 high with
// text 16 high draws at y = 264.
gboolean DrawStatus(GtkWidget* area, cairo_t* cr, gpointer data)
{
    const auto* view = static_cast<const StatusView*>(data);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    if (view->Text().empty()) return TRUE;
    PangoLayout* layout = gtk_widget_create_pango_layout(area, WideToUtf8(view->Text()).c_str());
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 0, gtk_widget_get_allocated_height(area) - 20 - height);
    pango_cairo_show_layout(cr, layout);
    // The layout is made anew on each draw and is owned here.
    g_object_unref(layout);
    return TRUE;
}

} // namespace

StatusView::StatusView() : m_overlay(gtk_overlay_new()), m_text_area(gtk_drawing_area_new())
{
    // Sinking the floating reference keeps the overlay alive while the host puts it in and takes
    // it out of its window, until the destructor's unref.
    g_object_ref_sink(m_overlay);
    g_signal_connect(m_text_area, "draw", G_CALLBACK(&DrawStatus), this);
    gtk_container_add(GTK_CONTAINER(m_overlay), m_text_area);
    gtk_widget_show(m_text_area);
    gtk_widget_show(m_overlay);
}

StatusView::~StatusView()
{
    // The drawing callback names this object: it goes with the view.
    g_signal_handlers_disconnect_by_data(m_text_area, this);
    // The video widget leaves the overlay before the overlay's last reference is dropped.
    SetVideo(nullptr);
    g_object_unref(m_overlay);
}

void* StatusView::Widget() const { return m_overlay; }

void StatusView::SetText(const std::wstring& text)
{
    if (text == m_text) return;
    m_text = text;
    gtk_widget_queue_draw(m_text_area);
}

void StatusView::SetVideo(void* widget)
{
    if (m_video) gtk_container_remove(GTK_CONTAINER(m_overlay), m_video);
    m_video = static_cast<GtkWidget*>(widget);
    if (!m_video) return;
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), m_video);
    // A video added while the video is hidden starts hidden.
    gtk_widget_set_visible(m_video, m_showVideo);
}

void StatusView::ShowVideo(bool show)
{
    m_showVideo = show;
    if (m_video) gtk_widget_set_visible(m_video, show);
}

} // namespace QvPlatform::Media
