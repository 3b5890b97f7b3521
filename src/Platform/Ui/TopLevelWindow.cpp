#include "Platform/Ui/TopLevelWindow.h"

#include "Platform/Ui/Cursors.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Menus.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/SharedWindowImage.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/MessageQueue.h"
#include "Platform/Win/Messages.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>
#include <set>

namespace QvPlatform {

namespace {

constexpr DWORD kShowState = WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE;

RECT RectOf(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }
int WidthOf(const RECT& r) { return r.right - r.left; }
int HeightOf(const RECT& r) { return r.bottom - r.top; }
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool Covers(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

} // namespace

TopLevelWindow::TopLevelWindow(const CREATESTRUCTW& create)
    : m_text(create.lpszName ? create.lpszName : L""),
      m_rect(RectOf(create.x == CW_USEDEFAULT ? 0 : create.x, create.y == CW_USEDEFAULT ? 0 : create.y,
                    std::max(create.cx, 1), std::max(create.cy, 1))),
      m_normal(m_rect),
      // WS_VISIBLE is the window's to take when it shows after WM_CREATE.
      m_style(static_cast<DWORD>(create.style) & ~WS_VISIBLE),
      m_exStyle(create.dwExStyle)
{
    if ((m_style & WS_CHILD) && create.hwndParent) {
        WithLiveWindow(create.hwndParent, [&](HWND__& w) {
            auto* parent = dynamic_cast<TopLevelWindow*>(&w);
            // Only the owning thread destroys a window, so a child on another
            // thread could not go with its parent.
            if (parent && parent->queue == MessageQueue::OfCurrentThread()) m_parent = parent;
        });
    }
}

RECT TopLevelWindow::GetScreenRect() const
{
    if (!m_parent) return m_rect;
    const RECT origin = m_parent->GetScreenRect();
    return RECT{m_rect.left + origin.left, m_rect.top + origin.top, m_rect.right + origin.left,
                m_rect.bottom + origin.top};
}

bool TopLevelWindow::SetText(std::wstring_view text)
{
    m_text = text;
    TextChanged();
    return true;
}

void TopLevelWindow::OnCreated(const CREATESTRUCTW& create)
{
    // Created maximised, the window takes the maximised place at once; the
    // creation rectangle is the one it restores to.
    if (IsMaximised()) Become(m_style & kShowState, MaximisedRect(), true);
    if (static_cast<DWORD>(create.style) & WS_VISIBLE) Show(SW_SHOW);
}

bool TopLevelWindow::Show(int command)
{
    const bool wasVisible = IsShown();
    const DWORD before = m_style & kShowState;
    DWORD state = before;
    switch (command) {
    case SW_HIDE: state &= ~WS_VISIBLE; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: state = WS_VISIBLE | WS_MINIMIZE; break;
    case SW_SHOWMAXIMIZED: state = WS_VISIBLE | WS_MAXIMIZE; break;
    case SW_SHOW:
    case SW_SHOWNA: state |= WS_VISIBLE; break;
    case SW_RESTORE:
        // A minimised window goes back to where it was before, maximised
        // or not; any other one to its normal rectangle.
        state = WS_VISIBLE | (IsMinimised() && m_restoreMaximised ? WS_MAXIMIZE : 0);
        break;
    default: state = WS_VISIBLE; break; // SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_SHOWDEFAULT
    }
    RECT rect = m_rect;
    if (!(state & (WS_MINIMIZE | WS_MAXIMIZE)) && (before & (WS_MINIMIZE | WS_MAXIMIZE))) rect = m_normal;
    if ((state & WS_MAXIMIZE) && !(before & WS_MAXIMIZE)) rect = MaximisedRect();
    Become(state, rect, true);
    return wasVisible;
}

void TopLevelWindow::Place(const RECT& rect) { Become(m_style & kShowState, rect, true); }

void TopLevelWindow::SetStyle(DWORD style)
{
    // Shown, minimised and maximised are the window's state, changed by
    // showing it; the rest is taken as given.
    m_style = (style & ~kShowState) | (m_style & kShowState);
    StateChanged();
}

void TopLevelWindow::SetExStyle(DWORD exStyle)
{
    m_exStyle = exStyle;
    StateChanged();
}

void TopLevelWindow::Enable(bool enable)
{
    m_style = enable ? (m_style & ~WS_DISABLED) : (m_style | WS_DISABLED);
    StateChanged();
}

void TopLevelWindow::Placed(const RECT& rect, DWORD showState) { Become(showState, rect, false); }

void TopLevelWindow::Become(DWORD showState, const RECT& rect, bool toDisplay)
{
    const DWORD before = m_style & kShowState;
    const RECT old = m_rect;
    if ((showState & WS_MINIMIZE) && !(before & WS_MINIMIZE)) m_restoreMaximised = (before & WS_MAXIMIZE) != 0;
    m_style = (m_style & ~kShowState) | showState;
    if (!(showState & WS_MINIMIZE)) m_rect = rect; // a minimised window keeps its place
    if (!(showState & (WS_MINIMIZE | WS_MAXIMIZE))) m_normal = m_rect;
    if (toDisplay) StateChanged();
    if ((showState ^ before) & WS_VISIBLE) SendMessageW(this, WM_SHOWWINDOW, IsShown() ? TRUE : FALSE, 0);
    const bool resized = WidthOf(old) != WidthOf(m_rect) || HeightOf(old) != HeightOf(m_rect);
    if (resized || ((showState ^ before) & (WS_MINIMIZE | WS_MAXIMIZE))) {
        const WPARAM kind = IsMinimised() ? SIZE_MINIMIZED : IsMaximised() ? SIZE_MAXIMIZED : SIZE_RESTORED;
        const auto size = MAKELONG(static_cast<WORD>(WidthOf(m_rect)), static_cast<WORD>(HeightOf(m_rect)));
        SendMessageW(this, WM_SIZE, kind, static_cast<LPARAM>(size));
    }
}

namespace {

class GtkTopLevel;

// The windows of this layer that live, for the cursor and the children of
// foreign windows. GUI thread only.
std::set<GtkTopLevel*>& GtkWindows()
{
    static std::set<GtkTopLevel*> windows;
    return windows;
}

// A window of another program that a window of ours is drawn inside.
class ForeignX11Window final : public HWND__ {
public:
    explicit ForeignX11Window(GdkWindow* window) : m_window(window)
    {
        gdk_window_set_events(m_window, static_cast<GdkEventMask>(gdk_window_get_events(m_window) | GDK_STRUCTURE_MASK));
        gdk_window_add_filter(m_window, &ForeignX11Window::Filter, this);
    }
    ~ForeignX11Window() override
    {
        gdk_window_remove_filter(m_window, &ForeignX11Window::Filter, this);
        g_object_unref(m_window);
    }

    std::wstring GetText() const override { return {}; }
    bool SetText(std::wstring_view) override { return false; }
    RECT GetScreenRect() const override
    {
        if (gdk_window_is_destroyed(m_window)) return RECT{0, 0, 0, 0};
        gint x = 0, y = 0, width = 0, height = 0;
        gdk_x11_display_error_trap_push(gdk_window_get_display(m_window));
        gdk_window_get_geometry(m_window, nullptr, nullptr, &width, &height);
        gdk_window_get_origin(m_window, &x, &y);
        gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(m_window));
        return RectOf(x, y, width, height);
    }
    HWND GetChild(int) const override { return nullptr; }

    GdkWindow* Gdk() const { return m_window; }

private:
    static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer data);

    GdkWindow* m_window;
};

// Input goes to the procedure at once, as the event is read, with the
// event's modifiers for GetKeyState; a disabled window takes none.
void DeliverInput(TopLevelWindow& window, const InputMessage& message, guint state)
{
    if (!window.IsEnabled()) return;
    SetInputModifiers(static_cast<GdkModifierType>(state));
    SendMessageW(&window, message.message, message.wParam, message.lParam);
}

class GtkTopLevel final : public TopLevelWindow, public ChildLayerHost {
public:
    explicit GtkTopLevel(const CREATESTRUCTW& create)
        : TopLevelWindow(create),
          m_parent(dynamic_cast<ForeignX11Window*>(LiveHandle(create.hwndParent))),
          m_window(GTK_WINDOW(gtk_window_new(m_parent ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL)))
    {
        g_object_ref_sink(m_window);
        gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
        const RECT rect = GetScreenRect();
        gtk_window_set_default_size(m_window, WidthOf(rect), HeightOf(rect));
        gtk_window_move(m_window, rect.left, rect.top);
        TextChanged();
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
        Connect("window-state-event", G_CALLBACK(&GtkTopLevel::OnWindowState));
        Connect("delete-event", G_CALLBACK(&GtkTopLevel::OnDelete));
        Connect("destroy-event", G_CALLBACK(&GtkTopLevel::OnDestroyed));
        Connect("realize", G_CALLBACK(&GtkTopLevel::OnRealize));
        Connect("unrealize", G_CALLBACK(&GtkTopLevel::OnUnrealize));
        Connect("map-event", G_CALLBACK(&GtkTopLevel::OnMap));
        Connect("unmap-event", G_CALLBACK(&GtkTopLevel::OnUnmap));
        // Pans of a touch screen, which reach us as the pointer events GDK
        // emulates for touches: seen before the button and motion handlers
        // and never claimed, so a tap still clicks.
        m_pan = gtk_gesture_drag_new(GTK_WIDGET(m_window));
        gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(m_pan), TRUE);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_pan), GTK_PHASE_CAPTURE);
        g_signal_connect(m_pan, "drag-begin", G_CALLBACK(&GtkTopLevel::OnPanBegin), this);
        g_signal_connect(m_pan, "drag-update", G_CALLBACK(&GtkTopLevel::OnPanUpdate), this);
        g_signal_connect(m_pan, "drag-end", G_CALLBACK(&GtkTopLevel::OnPanEnd), this);
        if (m_parent) {
            // Drawn inside the other program's window, at the given place.
            gtk_widget_realize(GTK_WIDGET(m_window));
            gdk_window_reparent(gtk_widget_get_window(GTK_WIDGET(m_window)), m_parent->Gdk(), rect.left, rect.top);
        } else {
            // A window without a caption over a whole monitor, or over all of
            // them, is full screen, so that no panel stays above it.
            const auto monitors = CurrentMonitors();
            const RECT all = VirtualScreen(monitors);
            const auto index = MonitorOf(monitors, rect);
            m_coversScreen = (Style() & WS_CAPTION) != WS_CAPTION && index &&
                             (Covers(rect, monitors[*index].monitor) || (monitors.size() > 1 && Covers(rect, all)));
        }
        GtkWindows().insert(this);
        Apply();
    }

    ~GtkTopLevel() override
    {
        OwnerDestroyed(this);
        GtkWindows().erase(this);
        Ungrab();
        OnUnrealize(nullptr, this); // before the X window goes
        g_signal_handlers_disconnect_by_data(m_window, this);
        g_signal_handlers_disconnect_by_data(m_pan, this);
        g_object_unref(m_pan);
        gtk_widget_destroy(GTK_WIDGET(m_window));
        g_object_unref(m_window);
        if (m_content) cairo_surface_destroy(m_content);
        m_shared.reset();
    }

    void Raise() override
    {
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window))) gdk_window_raise(gdk);
    }
    void Activate() override { gtk_window_present(m_window); }

    // Full screen covers the monitor; a decorated window its work area.
    RECT MaximisedRect() const override
    {
        const auto monitors = CurrentMonitors();
        const auto index = MonitorOf(monitors, NormalRect());
        if (!index) return GetScreenRect();
        return (Style() & WS_CAPTION) == WS_CAPTION ? monitors[*index].work : monitors[*index].monitor;
    }
    bool IsActive() const override { return gtk_window_is_active(m_window); }

    void HoldScreen(GrabAttempts::Outcome outcome)
    {
        m_grabOutcome = std::move(outcome);
        m_holdsScreen = true;
        gtk_widget_realize(GTK_WIDGET(m_window));
        gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(m_window)), TRUE);
        Apply();
    }

    ForeignX11Window* ForeignParent() const { return m_parent; }
    GtkWindow* Gtk() const { return m_window; }

    // The layer of the child windows over the window's drawing, made with
    // the first child. Its input goes to the window where no child is.
    GtkFixed* ChildLayer() override
    {
        if (!m_layer) {
            GtkWidget* overlay = gtk_overlay_new();
            GtkWidget* fixed = gtk_fixed_new();
            gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
            // Not the overlay's pass-through: GDK then stops at the child
            // windows themselves, and widgets inside them that take their own
            // input (a web page) would never get it. The layer's window takes
            // input only over its shown children instead.
            g_signal_connect_after(fixed, "size-allocate", G_CALLBACK(&GtkTopLevel::ShapeLayerInput), nullptr);
            g_signal_connect_after(fixed, "realize", G_CALLBACK(&GtkTopLevel::ShapeLayerInputOnRealize), nullptr);
            gtk_container_add(GTK_CONTAINER(m_window), overlay);
            gtk_widget_show(fixed);
            gtk_widget_show(overlay);
            m_layer = GTK_FIXED(fixed);
        }
        return m_layer;
    }

    // The input shape of the layer's window (the overlay's window for it):
    // the boxes of the shown children.
    static void ShapeLayerInput(GtkWidget* fixed, GdkRectangle*, gpointer)
    {
        GdkWindow* window = gtk_widget_get_parent_window(fixed);
        if (!window || !gtk_widget_get_realized(fixed) || gdk_window_get_effective_toplevel(window) == window) return;
        cairo_region_t* input = cairo_region_create();
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* l = children; l; l = l->next) {
            GtkWidget* child = static_cast<GtkWidget*>(l->data);
            if (!gtk_widget_get_visible(child)) continue;
            GtkAllocation box;
            gtk_widget_get_allocation(child, &box);
            const cairo_rectangle_int_t rect{box.x, box.y, box.width, box.height};
            cairo_region_union_rectangle(input, &rect);
        }
        g_list_free(children);
        gdk_window_input_shape_combine_region(window, input, 0, 0);
        cairo_region_destroy(input);
    }
    static void ShapeLayerInputOnRealize(GtkWidget* fixed, gpointer) { ShapeLayerInput(fixed, nullptr, nullptr); }

    void ApplyCursor()
    {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
        if (!gdk) return;
        GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk), ShownCursorName().data());
        gdk_window_set_cursor(gdk, cursor);
        if (cursor) g_object_unref(cursor);
    }

    void Present(cairo_surface_t* backBuffer, const RECT& dirty)
    {
        const int width = WidthOf(GetScreenRect());
        const int height = HeightOf(GetScreenRect());
        GdkWindow* direct = DirectWindow(dirty);
        SizeContent(width, height, direct);
        CopyArea(m_content, backBuffer, dirty);
        if (!direct) {
            gtk_widget_queue_draw_area(GTK_WIDGET(m_window), dirty.left, dirty.top, WidthOf(dirty), HeightOf(dirty));
            return;
        }
        if (m_shared) {
            m_shared->Put(GDK_WINDOW_XID(direct), dirty);
        } else {
            cairo_surface_t* window = XWindowSurface(direct, width, height);
            CopyArea(window, m_content, dirty);
            cairo_surface_flush(window);
        }
        gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(m_window)));
    }

    // The area of from, at the same place in to.
    static void CopyArea(cairo_surface_t* to, cairo_surface_t* from, const RECT& area)
    {
        cairo_t* cr = cairo_create(to);
        cairo_rectangle(cr, area.left, area.top, WidthOf(area), HeightOf(area));
        cairo_clip(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, from, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    // The content (what the window shows, for GTK's own drawing) at the
    // window's size. Beside an X window presented to directly it is an image
    // the X server shares (SharedWindowImage; Cairo's image over the window's
    // surface where the server has no MIT-SHM): putting its pixels into the
    // window then copies nothing on this side, and never waits for the
    // server, as Cairo's shared image does before it is drawn into again.
    void SizeContent(int width, int height, GdkWindow* direct)
    {
        const bool sized = m_content && cairo_image_surface_get_width(m_content) == width &&
                           cairo_image_surface_get_height(m_content) == height;
        if (sized && (m_contentShared || !direct)) return;
        std::unique_ptr<SharedWindowImage> shared;
        cairo_surface_t* made = nullptr;
        if (direct) {
            shared = SharedWindowImage::Create(gdk_window_get_display(direct), gdk_window_get_visual(direct), width,
                                               height);
            made = shared ? cairo_surface_reference(shared->Surface())
                          : cairo_surface_create_similar_image(XWindowSurface(direct, width, height), ContentFormat(),
                                                               width, height);
        } else {
            made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        }
        if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(made);
            shared.reset();
            made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        }
        if (m_content) {
            CopyArea(made, m_content, RECT{0, 0, width, height});
            cairo_surface_destroy(m_content);
        }
        m_content = made;
        m_shared = std::move(shared);
        m_contentShared = direct != nullptr;
    }

    // The window's pixel format: without alpha unless its visual has it.
    cairo_format_t ContentFormat() const
    {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
        return gdk && gdk_visual_get_depth(gdk_window_get_visual(gdk)) == 24 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    }

    // The X window when the dirty pixels may go straight into it (one
    // request without a reply: GTK's frame cycle would add a paint of its
    // own and, at the end of each frame, a question to the server about the
    // window manager, a round trip, to every frame); null for GTK's drawing.
    // Only where no shown child window lies, which GTK draws over the
    // content, and at a scale of 1.
    GdkWindow* DirectWindow(const RECT& dirty) const
    {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
        if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !gdk_window_is_viewable(gdk) ||
            gdk_window_get_scale_factor(gdk) != 1 || ShownChildMeets(dirty))
            return nullptr;
        return gdk;
    }

    // Cairo's surface over the X window, at its size.
    cairo_surface_t* XWindowSurface(GdkWindow* gdk, int width, int height)
    {
        if (!m_xWindowSurface) {
            m_xWindowSurface = cairo_xlib_surface_create(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk),
                                                         gdk_x11_visual_get_xvisual(gdk_window_get_visual(gdk)), width,
                                                         height);
        } else {
            cairo_xlib_surface_set_size(m_xWindowSurface, width, height);
        }
        return m_xWindowSurface;
    }

    // Whether a shown child window overlaps the area (the child layer spans
    // the whole window, so its children's places are the window's).
    bool ShownChildMeets(const RECT& area) const
    {
        if (!m_layer) return false;
        struct Search {
            GdkRectangle area;
            bool met = false;
        } search{{area.left, area.top, WidthOf(area), HeightOf(area)}};
        gtk_container_foreach(
            GTK_CONTAINER(m_layer),
            [](GtkWidget* child, gpointer data) {
                auto& found = *static_cast<Search*>(data);
                if (found.met || !gtk_widget_get_visible(child)) return;
                GtkAllocation box;
                gtk_widget_get_allocation(child, &box);
                found.met = gdk_rectangle_intersect(&box, &found.area, nullptr);
            },
            &search);
        return search.met;
    }

protected:
    void StateChanged() override { Apply(); }
    void TextChanged() override { gtk_window_set_title(m_window, WideToUtf8(GetText()).c_str()); }

private:
    // What the display shows, as last applied.
    struct Shown {
        bool visible = false;
        bool decorated = true;
        bool above = false;
        bool minimised = false;
        bool maximised = false;
        bool fullScreen = false;
        bool allMonitors = false; // full screen over every monitor
        RECT rect{0, 0, 0, 0};
        bool operator==(const Shown& other) const
        {
            return visible == other.visible && decorated == other.decorated && above == other.above &&
                   minimised == other.minimised && maximised == other.maximised && fullScreen == other.fullScreen &&
                   allMonitors == other.allMonitors && SameRect(rect, other.rect);
        }
    };

    static HWND__* LiveHandle(HWND window)
    {
        HWND__* live = nullptr;
        if (window) WithLiveWindow(window, [&](HWND__& w) { live = &w; });
        return live;
    }

    Shown Wanted() const
    {
        Shown wanted;
        wanted.visible = IsShown();
        wanted.decorated = (Style() & WS_CAPTION) == WS_CAPTION && !m_parent && !m_holdsScreen;
        wanted.above = IsTopmost() || m_holdsScreen;
        wanted.minimised = IsMinimised();
        wanted.fullScreen = !m_parent && !m_holdsScreen && !wanted.minimised && (IsFullScreen() || m_coversScreen);
        wanted.maximised = IsMaximised() && !wanted.fullScreen;
        wanted.rect = GetScreenRect();
        if (wanted.fullScreen) {
            const auto monitors = CurrentMonitors();
            wanted.allMonitors = monitors.size() > 1 && Covers(wanted.rect, VirtualScreen(monitors));
            const auto index = MonitorOf(monitors, NormalRect());
            if (!m_coversScreen && index) wanted.rect = monitors[*index].monitor;
        }
        return wanted;
    }

    // Brings the GTK window in line with the state; hints first, so that a
    // window about to be mapped carries them from the start.
    void Apply()
    {
        const Shown wanted = Wanted();
        if (m_applying || wanted == m_shown) return;
        m_applying = true;
        GtkWidget* widget = GTK_WIDGET(m_window);
        if (wanted.decorated != m_shown.decorated) gtk_window_set_decorated(m_window, wanted.decorated);
        if (wanted.above != m_shown.above) gtk_window_set_keep_above(m_window, wanted.above);
        if (!SameRect(wanted.rect, m_shown.rect)) {
            gtk_window_move(m_window, wanted.rect.left, wanted.rect.top);
            gtk_window_resize(m_window, std::max(WidthOf(wanted.rect), 1), std::max(HeightOf(wanted.rect), 1));
        }
        if (wanted.fullScreen && wanted.allMonitors != m_shown.allMonitors) {
            gtk_widget_realize(widget);
            gdk_window_set_fullscreen_mode(gtk_widget_get_window(widget), wanted.allMonitors
                                                                              ? GDK_FULLSCREEN_ON_ALL_MONITORS
                                                                              : GDK_FULLSCREEN_ON_CURRENT_MONITOR);
        }
        if (wanted.fullScreen != m_shown.fullScreen) {
            if (wanted.fullScreen)
                gtk_window_fullscreen(m_window);
            else
                gtk_window_unfullscreen(m_window);
        }
        if (wanted.maximised != m_shown.maximised) {
            if (wanted.maximised)
                gtk_window_maximize(m_window);
            else
                gtk_window_unmaximize(m_window);
        }
        if (wanted.minimised != m_shown.minimised) {
            if (wanted.minimised)
                gtk_window_iconify(m_window);
            else
                gtk_window_deiconify(m_window);
        }
        if (wanted.visible != m_shown.visible) {
            if (wanted.visible)
                gtk_widget_show(widget);
            else
                gtk_widget_hide(widget);
        }
        gtk_widget_set_sensitive(widget, IsEnabled());
        m_shown = wanted;
        m_applying = false;
    }

    bool Grab()
    {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window));
        if (!gdk) return false;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
        m_grabbed = gdk_seat_grab(seat, gdk, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr, nullptr, nullptr) ==
                    GDK_GRAB_SUCCESS;
        return m_grabbed;
    }
    void Ungrab()
    {
        m_grab.Stop();
        if (!m_grabbed) return;
        m_grabbed = false;
        gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(m_window))));
    }

    void Connect(const char* signal, GCallback callback) { g_signal_connect(m_window, signal, callback, this); }

    // Input goes to the procedure at once, as the event is read, with the
    // event's modifiers for GetKeyState; a disabled window takes none.
    void Deliver(const InputMessage& message, guint state) { DeliverInput(*this, message, state); }

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkTopLevel* self)
    {
        if (self->m_content) {
            cairo_set_source_surface(cr, self->m_content, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
        }
        // The child windows are drawn over the content.
        return self->m_layer ? FALSE : TRUE;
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

    void DeliverPan(PanPhase phase, double offsetX, double offsetY)
    {
        const RECT screen = GetScreenRect();
        const GESTUREINFO gesture =
            TranslatePan(this, phase, m_panStartX, m_panStartY, offsetX, offsetY, POINT{screen.left, screen.top});
        Deliver(GestureMessage(gesture), 0);
    }
    static void OnPanBegin(GtkGestureDrag*, double x, double y, GtkTopLevel* self)
    {
        self->m_panStartX = x;
        self->m_panStartY = y;
        self->DeliverPan(PanPhase::Begin, 0, 0);
    }
    static void OnPanUpdate(GtkGestureDrag*, double x, double y, GtkTopLevel* self)
    {
        self->DeliverPan(PanPhase::Update, x, y);
    }
    static void OnPanEnd(GtkGestureDrag*, double x, double y, GtkTopLevel* self) { self->DeliverPan(PanPhase::End, x, y); }

    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, GtkTopLevel* self)
    {
        const RECT rect = RectOf(event->x, event->y, event->width, event->height);
        self->m_shown.rect = rect; // the display's word, not a request to repeat
        self->Placed(rect, self->Style() & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE));
        return FALSE;
    }

    // The window manager (or the user through it) minimised, restored or,
    // for a decorated window, maximised the window.
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, GtkTopLevel* self)
    {
        const GdkWindowState state = event->new_window_state;
        self->m_shown.minimised = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        DWORD show = self->Style() & (WS_VISIBLE | WS_MAXIMIZE);
        if (self->m_shown.minimised) {
            show = WS_VISIBLE | WS_MINIMIZE;
        } else if (self->m_shown.decorated) {
            self->m_shown.maximised = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
            show = WS_VISIBLE | (self->m_shown.maximised ? WS_MAXIMIZE : 0);
        }
        if (show != (self->Style() & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE))) self->Placed(self->GetScreenRect(), show);
        return FALSE;
    }

    // Closing asks the procedure, which destroys the window or keeps it.
    static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkTopLevel* self)
    {
        SendMessageW(self, WM_CLOSE, 0, 0);
        return TRUE;
    }

    // The X window went away under us. Inside another program's window it
    // ends with that window, whose own end follows and destroys it.
    static gboolean OnDestroyed(GtkWidget*, GdkEvent*, GtkTopLevel* self)
    {
        if (!self->m_parent) DestroyWindow(self);
        return TRUE;
    }

    static void OnRealize(GtkWidget*, GtkTopLevel* self) { self->ApplyCursor(); }
    // The X window goes: the surface over it goes first.
    static void OnUnrealize(GtkWidget*, GtkTopLevel* self)
    {
        if (self->m_xWindowSurface) cairo_surface_destroy(self->m_xWindowSurface);
        self->m_xWindowSurface = nullptr;
    }

    static gboolean OnMap(GtkWidget*, GdkEvent*, GtkTopLevel* self)
    {
        if (self->m_holdsScreen) {
            self->Raise();
            // Another client may hold the keyboard for a moment: tried
            // again until it is taken or the patience runs out.
            self->m_grab.Start();
        }
        return FALSE;
    }

    static gboolean OnUnmap(GtkWidget*, GdkEvent*, GtkTopLevel* self)
    {
        self->Ungrab();
        return FALSE;
    }

    ForeignX11Window* m_parent;
    GtkWindow* m_window;
    GtkFixed* m_layer = nullptr; // owned by m_window
    cairo_surface_t* m_content = nullptr;
    std::unique_ptr<SharedWindowImage> m_shared; // m_content's memory, where the X server shares it
    bool m_contentShared = false; // m_content made for the X window
    cairo_surface_t* m_xWindowSurface = nullptr; // over the realized X window
    GtkGesture* m_pan;
    double m_panStartX = 0; // where the pan began, window coordinates
    double m_panStartY = 0;
    std::set<guint16> m_keysDown;
    Shown m_shown;
    bool m_applying = false;
    bool m_coversScreen = false;
    bool m_holdsScreen = false;
    bool m_grabbed = false;
    GrabAttempts::Outcome m_grabOutcome;
    GrabAttempts m_grab{[this] { return Grab(); },
                        [this](bool taken, unsigned attempts) {
                            if (m_grabOutcome) m_grabOutcome(taken, attempts);
                        }};
};

// A child window of a GTK window of ours: an event box in the parent's child
// layer, at the window's rectangle in the parent's client area.
class GtkChildWindow final : public TopLevelWindow {
public:
    GtkChildWindow(const CREATESTRUCTW& create, ChildLayerHost& parent)
        : TopLevelWindow(create), m_layer(parent.ChildLayer()), m_box(gtk_event_box_new())
    {
        g_object_ref_sink(m_box);
        // Its own X window clips what it holds to its rectangle.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(m_box), TRUE);
        gtk_widget_add_events(m_box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                         GDK_SCROLL_MASK);
        g_signal_connect(m_box, "button-press-event", G_CALLBACK(&GtkChildWindow::OnButton), this);
        g_signal_connect(m_box, "button-release-event", G_CALLBACK(&GtkChildWindow::OnButton), this);
        g_signal_connect(m_box, "motion-notify-event", G_CALLBACK(&GtkChildWindow::OnMotion), this);
        g_signal_connect(m_box, "scroll-event", G_CALLBACK(&GtkChildWindow::OnScroll), this);
        const RECT rect = PlacedRect();
        gtk_fixed_put(m_layer, m_box, rect.left, rect.top);
        Apply();
    }

    ~GtkChildWindow() override
    {
        g_signal_handlers_disconnect_by_data(m_box, this);
        gtk_widget_destroy(m_box);
        g_object_unref(m_box);
    }

    void Put(GtkWidget* widget)
    {
        if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(m_box))) gtk_container_remove(GTK_CONTAINER(m_box), old);
        gtk_container_add(GTK_CONTAINER(m_box), widget);
        gtk_widget_show(widget);
    }

    void Redraw() { gtk_widget_queue_draw(m_box); }

protected:
    void StateChanged() override { Apply(); }

private:
    void Apply()
    {
        const RECT rect = PlacedRect();
        gtk_fixed_move(m_layer, m_box, rect.left, rect.top);
        // The fixed layer gives a child its minimum size: the rectangle,
        // whatever the widget inside would like.
        gtk_widget_set_size_request(m_box, std::max(WidthOf(rect), 1), std::max(HeightOf(rect), 1));
        gtk_widget_set_visible(m_box, IsShown());
        gtk_widget_set_sensitive(m_box, IsEnabled());
    }

    // The event's place in the child's client area. The event may come from
    // a widget inside, whose window has its own origin.
    template <class Event> Event InClientArea(const Event& event) const
    {
        Event local = event;
        gint x = 0, y = 0;
        if (GdkWindow* gdk = gtk_widget_get_window(m_box)) gdk_window_get_origin(gdk, &x, &y);
        local.x = event.x_root - x;
        local.y = event.y_root - y;
        return local;
    }

    static gboolean OnButton(GtkWidget*, GdkEventButton* event, GtkChildWindow* self)
    {
        if (const auto message = TranslateButton(self->InClientArea(*event))) DeliverInput(*self, *message, event->state);
        return TRUE;
    }
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, GtkChildWindow* self)
    {
        DeliverInput(*self, TranslateMotion(self->InClientArea(*event)), event->state);
        return TRUE;
    }
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, GtkChildWindow* self)
    {
        if (const auto message = TranslateScroll(*event)) DeliverInput(*self, *message, event->state);
        return TRUE;
    }

    GtkFixed* m_layer; // the parent's, which outlives the child
    GtkWidget* m_box;
};

GdkFilterReturn ForeignX11Window::Filter(GdkXEvent* xevent, GdkEvent*, gpointer data)
{
    auto* self = static_cast<ForeignX11Window*>(data);
    const auto* event = static_cast<const XEvent*>(xevent);
    const Window xid = GDK_WINDOW_XID(self->m_window);
    if (event->type == ConfigureNotify && event->xconfigure.window == xid) {
        for (GtkTopLevel* child : GtkWindows())
            if (child->ForeignParent() == self) child->Place(RectOf(0, 0, event->xconfigure.width, event->xconfigure.height));
    } else if (event->type == DestroyNotify && event->xdestroywindow.window == xid) {
        std::vector<GtkTopLevel*> children;
        for (GtkTopLevel* child : GtkWindows())
            if (child->ForeignParent() == self) children.push_back(child);
        for (GtkTopLevel* child : children) DestroyWindow(child);
        DestroyWindow(self);
    }
    return GDK_FILTER_CONTINUE;
}

void ApplyCursorToAll()
{
    for (GtkTopLevel* window : GtkWindows()) window->ApplyCursor();
}

// Runs action on the window when it is one of ours.
template <class Kind> bool WithWindow(HWND window, const std::function<void(Kind&)>& action)
{
    bool ours = false;
    const bool live = WithLiveWindow(window, [&](HWND__& w) {
        if (auto* top = dynamic_cast<Kind*>(&w)) {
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
    SetCursorListener(&ApplyCursorToAll);
    SetWindowFactory([](const CREATESTRUCTW& create) -> std::unique_ptr<HWND__> {
        ChildLayerHost* parent = nullptr;
        if ((static_cast<DWORD>(create.style) & WS_CHILD) && create.hwndParent)
            WithLiveWindow(create.hwndParent, [&](HWND__& w) {
                auto* host = dynamic_cast<ChildLayerHost*>(&w);
                if (host && w.queue == MessageQueue::OfCurrentThread()) parent = host;
            });
        if (parent) {
            auto child = std::make_unique<GtkChildWindow>(create, *parent);
            parent->ChildMade(child.get(), static_cast<int>(reinterpret_cast<INT_PTR>(create.hMenu)));
            return child;
        }
        return std::make_unique<GtkTopLevel>(create);
    });
}

void UseHeadlessWindows()
{
    SetWindowFactory([](const CREATESTRUCTW& create) { return std::make_unique<TopLevelWindow>(create); });
}

HWND ForeignWindow(unsigned long xid)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    gdk_x11_display_error_trap_push(display);
    GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, xid);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return AdoptWindow(std::make_unique<ForeignX11Window>(window));
}

GtkWindow* GtkWindowOf(HWND window)
{
    GtkWindow* gtk = nullptr;
    WithWindow<GtkTopLevel>(window, [&](GtkTopLevel& w) { gtk = w.Gtk(); });
    return gtk;
}

bool HoldsWidgets(HWND window)
{
    bool holds = false;
    WithLiveWindow(window, [&](HWND__& w) { holds = dynamic_cast<GtkChildWindow*>(&w) != nullptr; });
    return holds;
}

bool PutWidget(HWND window, void* widget)
{
    if (!widget) return false;
    return WithWindow<GtkChildWindow>(window, [&](GtkChildWindow& w) { w.Put(static_cast<GtkWidget*>(widget)); });
}

bool QueueRedraw(HWND window)
{
    return WithWindow<GtkChildWindow>(window, [](GtkChildWindow& w) { w.Redraw(); });
}

bool PresentBackBuffer(HWND window, cairo_surface_t* backBuffer, const RECT& dirty)
{
    return WithWindow<GtkTopLevel>(window, [&](GtkTopLevel& w) { w.Present(backBuffer, dirty); });
}

} // namespace QvPlatform

using QvPlatform::GtkTopLevel;
using QvPlatform::GtkWindows;
using QvPlatform::TopLevelWindow;

namespace {

BOOL AsBool(bool value) { return value ? TRUE : FALSE; }

// The window when it is one of ours and belongs to the calling thread. Only
// that thread destroys it, so it stays while the caller changes it, and no
// lock is held meanwhile: a change may send messages to the procedure.
TopLevelWindow* OwnWindow(HWND window)
{
    TopLevelWindow* own = nullptr;
    bool ours = false;
    const bool live = QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        auto* top = dynamic_cast<TopLevelWindow*>(&w);
        ours = top != nullptr;
        if (top && top->queue == QvPlatform::MessageQueue::OfCurrentThread()) own = top;
    });
    if (live && !own) SetLastError(ours ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return own;
}

// The answer of a question about a window of ours; FALSE for any other.
BOOL Ask(HWND window, bool (TopLevelWindow::*question)() const)
{
    bool answer = false;
    QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        if (auto* top = dynamic_cast<TopLevelWindow*>(&w)) answer = (top->*question)();
    });
    return AsBool(answer);
}

} // namespace

bool QvPlatform::HoldScreen(HWND window, GrabAttempts::Outcome grabbed)
{
    auto* w = dynamic_cast<GtkTopLevel*>(OwnWindow(window));
    if (w) w->HoldScreen(std::move(grabbed));
    return w != nullptr;
}

BOOL ShowWindow(HWND window, int command)
{
    TopLevelWindow* w = OwnWindow(window);
    return AsBool(w && w->Show(command));
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    TopLevelWindow* w = OwnWindow(window);
    if (w) w->Place(RECT{x, y, x + width, y + height});
    return AsBool(w);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    TopLevelWindow* w = OwnWindow(window);
    if (!w) return FALSE;
    RECT rect = w->GetScreenRect();
    if (!(flags & SWP_NOMOVE)) rect = RECT{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
    if (!(flags & SWP_NOSIZE)) rect = RECT{rect.left, rect.top, rect.left + width, rect.top + height};
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            w->SetExStyle(w->ExStyle() | WS_EX_TOPMOST);
        else if (insertAfter == HWND_NOTOPMOST)
            w->SetExStyle(w->ExStyle() & ~WS_EX_TOPMOST);
        if (insertAfter == HWND_TOPMOST || insertAfter == HWND_TOP) w->Raise();
    }
    if (!((flags & SWP_NOMOVE) && (flags & SWP_NOSIZE))) w->Place(rect);
    if (flags & SWP_SHOWWINDOW) w->Show(SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) w->Show(SW_HIDE);
    return TRUE;
}

namespace {

// A dialog's own words (index 0 and above, Platform/Ui/Dialogs.h); false
// with ERROR_INVALID_PARAMETER for any other window or index.
bool DialogWord(HWND window, int index, LONG_PTR& value, bool set)
{
    bool done = false;
    QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        if (auto* top = dynamic_cast<TopLevelWindow*>(&w)) done = top->DialogWord(index, value, set);
    });
    if (!done) SetLastError(ERROR_INVALID_PARAMETER);
    return done;
}

} // namespace

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    if (index >= 0) {
        LONG_PTR value = 0;
        return DialogWord(window, index, value, false) ? value : 0;
    }
    if (index != GWL_STYLE && index != GWL_EXSTYLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LONG_PTR value = 0;
    QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        if (auto* top = dynamic_cast<TopLevelWindow*>(&w)) value = index == GWL_STYLE ? top->Style() : top->ExStyle();
    });
    return value;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    if (index >= 0) return DialogWord(window, index, value, true) ? value : 0;
    if (index != GWL_STYLE && index != GWL_EXSTYLE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    TopLevelWindow* w = OwnWindow(window);
    if (!w) return 0;
    if (index == GWL_EXSTYLE) {
        const LONG_PTR previous = w->ExStyle();
        w->SetExStyle(static_cast<DWORD>(value));
        return previous;
    }
    const LONG_PTR previous = w->Style();
    w->SetStyle(static_cast<DWORD>(value));
    return previous;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    if (!rect) return FALSE;
    return AsBool(QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        const RECT screen = w.GetScreenRect();
        *rect = RECT{0, 0, screen.right - screen.left, screen.bottom - screen.top};
    }));
}

BOOL ClientToScreen(HWND window, LPPOINT point)
{
    if (!point) return FALSE;
    return AsBool(QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        const RECT screen = w.GetScreenRect();
        *point = POINT{point->x + screen.left, point->y + screen.top};
    }));
}

BOOL ScreenToClient(HWND window, LPPOINT point)
{
    if (!point) return FALSE;
    return AsBool(QvPlatform::WithLiveWindow(window, [&](HWND__& w) {
        const RECT screen = w.GetScreenRect();
        *point = POINT{point->x - screen.left, point->y - screen.top};
    }));
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    POINT offset{0, 0};
    for (const auto& [window, sign] : {std::pair{from, 1}, std::pair{to, -1}}) {
        if (!window) continue;
        RECT screen{};
        if (!QvPlatform::WithLiveWindow(window, [&](HWND__& w) { screen = w.GetScreenRect(); })) return 0;
        offset.x += sign * screen.left;
        offset.y += sign * screen.top;
    }
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += offset.x;
        points[i].y += offset.y;
    }
    return MAKELONG(static_cast<WORD>(offset.x), static_cast<WORD>(offset.y));
}

BOOL IsIconic(HWND window) { return Ask(window, &TopLevelWindow::IsMinimised); }
BOOL IsZoomed(HWND window) { return Ask(window, &TopLevelWindow::IsMaximised); }
BOOL IsWindowVisible(HWND window) { return Ask(window, &TopLevelWindow::IsShown); }
BOOL IsWindowEnabled(HWND window) { return Ask(window, &TopLevelWindow::IsEnabled); }

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement)
{
    if (!placement) return FALSE;
    bool ours = false;
    QvPlatform::WithLiveWindow(window, [&](HWND__& live) {
        auto* w = dynamic_cast<TopLevelWindow*>(&live);
        if (!w) return;
        ours = true;
        placement->flags = 0;
        placement->showCmd = w->IsMinimised() ? SW_SHOWMINIMIZED : w->IsMaximised() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
        placement->ptMinPosition = POINT{-1, -1};
        placement->ptMaxPosition = POINT{-1, -1};
        placement->rcNormalPosition = w->NormalRect();
    });
    return AsBool(ours);
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    TopLevelWindow* w = OwnWindow(window);
    if (!w) return FALSE;
    const bool wasDisabled = !w->IsEnabled();
    w->Enable(enable != FALSE);
    return AsBool(wasDisabled);
}

BOOL UpdateWindow(HWND window)
{
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT invalid{};
    if (GetUpdateRect(window, &invalid, FALSE)) SendMessageW(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetForegroundWindow(HWND window)
{
    TopLevelWindow* w = OwnWindow(window);
    if (!w) return FALSE;
    w->Raise();
    w->Activate();
    return TRUE;
}

HWND GetForegroundWindow()
{
    for (GtkTopLevel* window : GtkWindows())
        if (window->IsActive()) return window;
    return nullptr;
}

HWND SetFocus(HWND window)
{
    TopLevelWindow* w = OwnWindow(window);
    if (!w) return nullptr;
    const HWND previous = GetForegroundWindow();
    w->Activate();
    return previous;
}

BOOL MessageBeep(UINT)
{
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
    return TRUE;
}
