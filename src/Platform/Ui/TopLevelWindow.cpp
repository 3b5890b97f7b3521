#include "Platform/Ui/TopLevelWindow.h"

#include "Platform/Ui/Input.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <gtk/gtk.h>

#include <set>

namespace QvPlatform {

namespace {

class GtkTopLevel : public HWND__ {
public:
    explicit GtkTopLevel(const CREATESTRUCTW& create)
        : m_window(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
          m_rect{create.x, create.y, create.x + std::max(create.cx, 1), create.y + std::max(create.cy, 1)}
    {
        g_object_ref_sink(m_window);
        gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
        gtk_window_set_default_size(m_window, Width(), Height());
        gtk_window_move(m_window, m_rect.left, m_rect.top);
        if (create.lpszName) SetText(create.lpszName);
        gtk_widget_add_events(GTK_WIDGET(m_window), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                                        GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                                        GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                                                        GDK_STRUCTURE_MASK);
        Connect("draw", G_CALLBACK(&GtkTopLevel::OnDraw));
        Connect("key-press-event", G_CALLBACK(&GtkTopLevel::OnKey));
        Connect("key-release-event", G_CALLBACK(&GtkTopLevel::OnKey));
        Connect("button-press-event", G_CALLBACK(&GtkTopLevel::OnButton));
        Connect("button-release-event", G_CALLBACK(&GtkTopLevel::OnButton));
        Connect("motion-notify-event", G_CALLBACK(&GtkTopLevel::OnMotion));
        Connect("scroll-event", G_CALLBACK(&GtkTopLevel::OnScroll));
        Connect("configure-event", G_CALLBACK(&GtkTopLevel::OnConfigure));
        Connect("delete-event", G_CALLBACK(&GtkTopLevel::OnDelete));
    }

    ~GtkTopLevel() override
    {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(GTK_WIDGET(m_window));
        g_object_unref(m_window);
        if (m_content) cairo_surface_destroy(m_content);
    }

    std::wstring GetText() const override
    {
        const char* title = gtk_window_get_title(m_window);
        return title ? Utf8ToWide(title) : std::wstring();
    }
    bool SetText(std::wstring_view text) override
    {
        gtk_window_set_title(m_window, WideToUtf8(text).c_str());
        return true;
    }
    RECT GetScreenRect() const override { return m_rect; }
    HWND GetChild(int) const override { return nullptr; }

    bool Show(int command)
    {
        const bool wasVisible = gtk_widget_get_visible(GTK_WIDGET(m_window));
        switch (command) {
        case SW_HIDE: gtk_widget_hide(GTK_WIDGET(m_window)); break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            gtk_widget_show(GTK_WIDGET(m_window));
            gtk_window_iconify(m_window);
            break;
        case SW_SHOWMAXIMIZED:
            gtk_widget_show(GTK_WIDGET(m_window));
            gtk_window_maximize(m_window);
            break;
        case SW_RESTORE:
            gtk_window_deiconify(m_window);
            gtk_window_unmaximize(m_window);
            gtk_widget_show(GTK_WIDGET(m_window));
            break;
        default: gtk_widget_show(GTK_WIDGET(m_window)); break;
        }
        return wasVisible;
    }

    void Move(int x, int y, int width, int height)
    {
        m_rect = RECT{x, y, x + width, y + height};
        gtk_window_move(m_window, x, y);
        gtk_window_resize(m_window, std::max(width, 1), std::max(height, 1));
    }

    void Present(cairo_surface_t* backBuffer, const RECT& dirty)
    {
        if (!m_content || cairo_image_surface_get_width(m_content) != Width() ||
            cairo_image_surface_get_height(m_content) != Height()) {
            cairo_surface_t* resized = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width(), Height());
            if (m_content) {
                cairo_t* cr = cairo_create(resized);
                cairo_set_source_surface(cr, m_content, 0, 0);
                cairo_paint(cr);
                cairo_destroy(cr);
                cairo_surface_destroy(m_content);
            }
            m_content = resized;
        }
        cairo_t* cr = cairo_create(m_content);
        cairo_rectangle(cr, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top);
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, backBuffer, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        gtk_widget_queue_draw_area(GTK_WIDGET(m_window), dirty.left, dirty.top, dirty.right - dirty.left,
                                   dirty.bottom - dirty.top);
    }

private:
    int Width() const { return m_rect.right - m_rect.left; }
    int Height() const { return m_rect.bottom - m_rect.top; }

    void Connect(const char* signal, GCallback callback) { g_signal_connect(m_window, signal, callback, this); }

    // Input goes to the procedure at once, as the event is read, with the
    // event's modifiers for GetKeyState.
    void Deliver(const InputMessage& message, guint state)
    {
        SetInputModifiers(static_cast<GdkModifierType>(state));
        SendMessageW(this, message.message, message.wParam, message.lParam);
    }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkTopLevel* self)
    {
        if (self->m_content) {
            cairo_set_source_surface(cr, self->m_content, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        return TRUE;
    }

    static gboolean OnKey(GtkWidget*, GdkEventKey* event, GtkTopLevel* self)
    {
        guint baseKeyval = event->keyval;
        gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gdk_window_get_display(event->window)),
                                            event->hardware_keycode, static_cast<GdkModifierType>(0), event->group,
                                            &baseKeyval, nullptr, nullptr, nullptr);
        const bool press = event->type == GDK_KEY_PRESS;
        const bool repeat = press && !self->m_keysDown.insert(event->hardware_keycode).second;
        if (!press) self->m_keysDown.erase(event->hardware_keycode);
        if (const auto message = TranslateKey(*event, baseKeyval, repeat)) self->Deliver(*message, event->state);
        return TRUE;
    }

    static gboolean OnButton(GtkWidget*, GdkEventButton* event, GtkTopLevel* self)
    {
        if (const auto message = TranslateButton(*event)) self->Deliver(*message, event->state);
        return TRUE;
    }

    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, GtkTopLevel* self)
    {
        self->Deliver(TranslateMotion(*event), event->state);
        return TRUE;
    }

    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, GtkTopLevel* self)
    {
        if (const auto message = TranslateScroll(*event)) self->Deliver(*message, event->state);
        return TRUE;
    }

    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, GtkTopLevel* self)
    {
        const bool resized = event->width != self->Width() || event->height != self->Height();
        self->m_rect = RECT{event->x, event->y, event->x + event->width, event->y + event->height};
        if (resized) {
            const GdkWindowState state = gdk_window_get_state(event->window);
            const InputMessage size = TranslateSize(event->width, event->height, state);
            SendMessageW(self, size.message, size.wParam, size.lParam);
        }
        return FALSE;
    }

    // Closing asks the procedure, which destroys the window or keeps it.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkTopLevel* self)
    {
        SendMessageW(self, WM_CLOSE, 0, 0);
        return TRUE;
    }

    GtkWindow* m_window;
    RECT m_rect;
    cairo_surface_t* m_content = nullptr;
    std::set<guint16> m_keysDown;
};

// Runs action on the window when it is one of ours.
bool WithTopLevel(HWND window, const std::function<void(GtkTopLevel&)>& action)
{
    bool ours = false;
    const bool live = WithLiveWindow(window, [&](HWND__& w) {
        if (auto* top = dynamic_cast<GtkTopLevel*>(&w)) {
            ours = true;
            action(*top);
        }
    });
    if (live && !ours) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ours;
}

} // namespace

void UseGtkWindows()
{
    SetWindowFactory([](const CREATESTRUCTW& create) { return std::make_unique<GtkTopLevel>(create); });
}

bool PresentBackBuffer(HWND window, cairo_surface_t* backBuffer, const RECT& dirty)
{
    return WithTopLevel(window, [&](GtkTopLevel& w) { w.Present(backBuffer, dirty); });
}

} // namespace QvPlatform

BOOL ShowWindow(HWND window, int command)
{
    bool wasVisible = false;
    QvPlatform::WithTopLevel(window, [&](auto& w) { wasVisible = w.Show(command); });
    return wasVisible ? TRUE : FALSE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    return QvPlatform::WithTopLevel(window, [&](auto& w) { w.Move(x, y, width, height); }) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (!rect) return FALSE;
    return QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
               const RECT screen = w.GetScreenRect();
               *rect = RECT{0, 0, screen.right - screen.left, screen.bottom - screen.top};
           })
               ? TRUE
               : FALSE;
}
