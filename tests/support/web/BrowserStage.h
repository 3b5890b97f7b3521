// A stage for the web hosts without the window layer: a popup window at the
// screen's top-left corner holding a GtkFixed, and for as long as the stage
// lives every host's frame is a place in that GtkFixed (the frame maker of
// Common/media/BrowserPage.h). Header only, for the gui tests and the web
// benchmark alike.
#pragma once

#include "Common/media/BrowserPage.h"

#include <gtk/gtk.h>

#include <memory>

namespace QvTest {

// A frame that is a place in a GtkFixed.
class FixedFrame : public QvCommon::BrowserFrame {
public:
    explicit FixedFrame(GtkWidget* fixed) : m_fixed(fixed) {}
    bool Put(void* widget) override
    {
        m_widget = static_cast<GtkWidget*>(widget);
        gtk_fixed_put(GTK_FIXED(m_fixed), m_widget, 0, 0);
        return true;
    }
    void Place(const RECT& rect) override
    {
        gtk_fixed_move(GTK_FIXED(m_fixed), m_widget, rect.left, rect.top);
        gtk_widget_set_size_request(m_widget, rect.right - rect.left, rect.bottom - rect.top);
    }
    void Show(bool shown) override { gtk_widget_set_visible(m_widget, shown); }

private:
    GtkWidget* m_fixed;
    GtkWidget* m_widget = nullptr;
};

class BrowserStage {
public:
    explicit BrowserStage(int width = 400, int height = 300)
    {
        m_window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(m_window), 0, 0);
        gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
        m_fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(m_window), m_fixed);
        gtk_widget_show_all(m_window);
        QvCommon::SetBrowserFrameMaker(
            [fixed = m_fixed](HWND, const RECT&, const wchar_t*) { return std::make_unique<FixedFrame>(fixed); });
    }
    ~BrowserStage()
    {
        QvCommon::SetBrowserFrameMaker({});
        gtk_widget_destroy(m_window);
    }
    BrowserStage(const BrowserStage&) = delete;
    BrowserStage& operator=(const BrowserStage&) = delete;

    GtkWidget* Fixed() const { return m_fixed; }

private:
    GtkWidget* m_window;
    GtkWidget* m_fixed;
};

} // namespace QvTest
