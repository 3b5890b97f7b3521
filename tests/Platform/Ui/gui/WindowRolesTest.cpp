/*
 * Tests how Win32-style windows built on GTK behave on the X server. The tests cover frames and
 * keep-above from the style bits, maximizing to the monitor and restoring, a screen holder that
 * bypasses the window manager and grabs keyboard and pointer with timed retries, a preview drawn
 * into another client's window, cursors, and popup menus tracked through GTK. The fixture creates
 * windows through a message recorder, keeps them for TearDown, and reads positions straight from
 * the X server. Got gathers recorded messages so a test can wait for one.
 */
#include "Platform/Ui/Cursors.h"
#include "Platform/Ui/GtkPopupMenus.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Menus.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"

#include "GtkTest.h"
#include "support/MessageWindowFixture.h"
#include "support/SolidBackBuffer.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

using QvTest::MessageRecorder;
using QvTest::Received;

namespace {


// These are the player's two window styles: a framed, resizable floating window and a borderless
// fixed one.
constexpr DWORD kFloating = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFixed = WS_POPUP | WS_CLIPCHILDREN;

// The roles of the player's windows on the display of the test (Xvfb in
// CI, without a window manager).
class WindowRoles : public QvTest::GtkTest {
protected:
    // Registers the recording window class and clears anything recorded by earlier tests before
    // window creation switches to GTK.
    void SetUp() override
    {
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
        QvPlatform::UseGtkWindows();
    }

    // Destroys the windows the test left open and drops the window factory. It then pumps so their
    // last messages are delivered before the recorder is cleared.
    void TearDown() override
    {
        for (HWND w : m_windows)
            if (IsWindow(w)) DestroyWindow(w);
        QvPlatform::SetWindowFactory({});
        QvTest::PumpWaiting();
        MessageRecorder::Instance().Reset();
    }

    // Every created window is kept so that TearDown can destroy the ones still alive.
    HWND Create(DWORD style, DWORD exStyle, RECT rect, HWND parent = nullptr)
    {
        m_windows.push_back(QvTest::CreateRecordingWindow(rect, style, exStyle, parent));
        return m_windows.back();
    }

    static GdkWindow* Gdk(HWND w) { return gtk_widget_get_window(GTK_WIDGET(QvPlatform::GtkWindowOf(w))); }
    static bool Mapped(HWND w) { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(w))); }
    static Display* Xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

    // The window's place on the screen as the X server has it.
    static RECT ServerRect(HWND w)
    {
        // The size comes from the attributes. Their x and y are relative to the parent, so the
        // origin is instead translated into root coordinates. A window at (30, 40) that is 300 by
        // 200 gives {30, 40, 330, 240}.
        XWindowAttributes attributes{};
        XGetWindowAttributes(Xdisplay(), GDK_WINDOW_XID(Gdk(w)), &attributes);
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(Xdisplay(), GDK_WINDOW_XID(Gdk(w)), DefaultRootWindow(Xdisplay()), 0, 0, &x, &y,
                              &child);
        return RECT{x, y, x + attributes.width, y + attributes.height};
    }

    // Moves what the recorder hands over into m_seen and searches all of it, so a message taken by
    // an earlier call still matches. An empty match accepts any message with that number.
    bool Got(UINT message, const std::function<bool(const Received&)>& match = {})
    {
        for (const Received& r : MessageRecorder::Instance().Taken()) m_seen.push_back(r);
        for (const Received& r : m_seen)
            if (r.message == message && (!match || match(r))) return true;
        return false;
    }

    std::vector<HWND> m_windows;
    std::vector<Received> m_seen;
};

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WindowRoles, FloatingIsDecoratedFixedIsNotAndTopMostIsKeptAbove)
{
    const HWND floating = Create(kFloating | WS_VISIBLE, 0, RECT{10, 10, 210, 110});
    const HWND fixed = Create(kFixed | WS_VISIBLE, WS_EX_TOPMOST, RECT{40, 40, 240, 140});
    EXPECT_TRUE(gtk_window_get_decorated(QvPlatform::GtkWindowOf(floating)));
    EXPECT_FALSE(gtk_window_get_decorated(QvPlatform::GtkWindowOf(fixed)));
    // Keep-above comes from WS_EX_TOPMOST alone, and it is read only once both windows are mapped.
    ASSERT_TRUE(PumpUntil([&] { return Mapped(floating) && Mapped(fixed); }));
    EXPECT_TRUE(gdk_window_get_state(Gdk(fixed)) & GDK_WINDOW_STATE_ABOVE);
    EXPECT_FALSE(gdk_window_get_state(Gdk(floating)) & GDK_WINDOW_STATE_ABOVE);

    // The style switch of the player: the floating window loses its frame.
    SetWindowLongPtrW(floating, GWL_STYLE, WS_VISIBLE | WS_CLIPCHILDREN);
    // The frame goes as soon as the style is set, with no pump in between.
    EXPECT_FALSE(gtk_window_get_decorated(QvPlatform::GtkWindowOf(floating)));
}

TEST_F(WindowRoles, FullScreenCoversTheMonitorAndRestoresToItsRectangle)
{
    const auto monitor = QvPlatform::PrimaryMonitor(QvPlatform::CurrentMonitors());
    ASSERT_TRUE(monitor);
    const RECT normal{30, 40, 330, 240};
    // WS_MAXIMIZE makes the fixed window cover the primary monitor, while normal is kept as the
    // rectangle to restore to.
    const HWND w = Create(kFixed | WS_MAXIMIZE | WS_VISIBLE, 0, normal);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(w) && Same(ServerRect(w), monitor->monitor); }))
        << ServerRect(w).right << "x" << ServerRect(w).bottom;
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, monitor->monitor.right - monitor->monitor.left);
    EXPECT_TRUE(IsZoomed(w));

    ShowWindow(w, SW_RESTORE);
    // After the restore, WM_SIZE reports MAKELONG(300, 200): the width 330 - 30 in the low word
    // and the height 240 - 40 in the high word.
    EXPECT_TRUE(PumpUntil([&] { return Same(ServerRect(w), normal); }));
    EXPECT_TRUE(PumpUntil([&] {
        return Got(WM_SIZE, [](const Received& r) { return r.lParam == static_cast<LPARAM>(MAKELONG(300, 200)); });
    }));
}

TEST_F(WindowRoles, TheScreenHolderIsOutsideTheWindowManagerAndHoldsKeyboardAndPointer)
{
    const RECT all = QvPlatform::VirtualScreen(QvPlatform::CurrentMonitors());
    const HWND w = Create(kFixed, 0, all);
    // HoldScreen is called before the window is shown. The mapped window is then
    // override-redirect, so no window manager places it, and it covers the whole virtual screen.
    ASSERT_TRUE(QvPlatform::HoldScreen(w));
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(w); }));
    XWindowAttributes attributes{};
    XGetWindowAttributes(Xdisplay(), GDK_WINDOW_XID(Gdk(w)), &attributes);
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_TRUE(Same(ServerRect(w), all));

    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // The grabs may come only after the window maps, so the test pumps until both are held.
    // Destroying the window must then release the pointer.
    EXPECT_TRUE(PumpUntil([&] {
        return gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(seat)) &&
               gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(seat));
    }));
    DestroyWindow(w);
    EXPECT_TRUE(PumpUntil([&] { return !gdk_display_device_is_grabbed(display, gdk_seat_get_pointer(seat)); }));
}

// Another client (a menu, a key held down) holds the keyboard as the
// screensaver shows: the grab is tried again and taken once it is free;
// one held for good is reported as not taken.
TEST_F(WindowRoles, AGrabAnotherClientHoldsIsTakenWhenFreeOrReportedAsNotTaken)
{
    // With the manual clock installed for this scope, the retry timer fires only when the test
    // advances the clock.
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    // Pumps first so that a retry that has come due runs before this process's keyboard grab is
    // checked.
    const auto grabbed = [&] {
        QvTest::PumpWaiting(); // the retry timer
        return gdk_display_device_is_grabbed(display, gdk_seat_get_keyboard(seat)) == TRUE;
    };
    const RECT all = QvPlatform::VirtualScreen(QvPlatform::CurrentMonitors());

    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released after a moment" : "held for good");
        // A second connection grabs the keyboard on the root window. XSync makes sure the grab is
        // on the server before the window maps.
        ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
                  GrabSuccess);
        XSync(other, False);
        std::vector<std::pair<bool, unsigned>> outcomes;
        const HWND w = Create(kFixed, 0, all);
        ASSERT_TRUE(QvPlatform::HoldScreen(
            w, [&](bool taken, unsigned attempts) { outcomes.emplace_back(taken, attempts); }));
        // Connected after the window's own handler, which makes the first
        // attempt: once this has run, that attempt has been made.
        bool mapEvent = false;
        g_signal_connect_after(QvPlatform::GtkWindowOf(w), "map-event",
                               G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer seen) -> gboolean {
                                   *static_cast<bool*>(seen) = true;
                                   return FALSE;
                               }),
                               &mapEvent);
        ShowWindow(w, SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return mapEvent; }));
        EXPECT_FALSE(grabbed()) << "the other client holds the keyboard";
        // The failed first attempt is not reported: outcomes gets an entry only once the grab is
        // either taken or given up.
        EXPECT_TRUE(outcomes.empty());

        if (released) {
            XUngrabKeyboard(other, CurrentTime);
            XSync(other, False);
            // One retry interval after the release, the second attempt succeeds. It is reported
            // once, as taken after 2 attempts.
            clock.Advance(std::chrono::milliseconds(QvPlatform::GrabAttempts::kRetryMilliseconds));
            EXPECT_TRUE(PumpUntil(grabbed));
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_TRUE(outcomes[0].first);
            EXPECT_EQ(outcomes[0].second, 2u);
        } else {
            // Advances the clock one retry at a time until it passes the patience. With 1000 ms of
            // patience and 100 ms retries, that would be eleven steps and 1100 ms. After that the
            // attempts stop and a single failure is reported.
            for (ULONGLONG waited = 0; waited <= QvPlatform::GrabAttempts::kPatienceMilliseconds;
                 waited += QvPlatform::GrabAttempts::kRetryMilliseconds) {
                clock.Advance(std::chrono::milliseconds(QvPlatform::GrabAttempts::kRetryMilliseconds));
                QvTest::PumpWaiting();
            }
            EXPECT_FALSE(grabbed());
            ASSERT_EQ(outcomes.size(), 1u);
            EXPECT_FALSE(outcomes[0].first);
            XUngrabKeyboard(other, CurrentTime);
            XSync(other, False);
        }
        DestroyWindow(w);
        EXPECT_TRUE(PumpUntil([&] { return !grabbed(); }));
    }
    XCloseDisplay(other);
}

// The preview: another program's window (made here on a connection of its
// own), which the window draws into, follows and ends with.
class PreviewParent {
public:
    // The window belongs to a connection of its own, so it is another client's window. Each
    // request is followed by XSync so the server has applied it before the test looks through its
    // own connection.
    PreviewParent(int width, int height) : m_display(XOpenDisplay(nullptr))
    {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 100, 100, width, height, 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~PreviewParent()
    {
        if (m_window) Destroy();
        XCloseDisplay(m_display);
    }
    ::Window Id() const { return m_window; }
    void Resize(int width, int height)
    {
        XResizeWindow(m_display, m_window, width, height);
        XSync(m_display, False);
    }
    void Destroy()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        // Zero marks the window as gone, so the destructor does not destroy it a second time.
        m_window = 0;
    }
    // The pixel the other program sees at the point of its window.
    unsigned long Pixel(int x, int y)
    {
        // Reads one pixel as this connection sees it and keeps the low 24 colour bits. A failed
        // read gives 0, which never equals the red the test waits for.
        XImage* image = XGetImage(m_display, m_window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

private:
    Display* m_display;
    ::Window m_window = 0;
};

TEST_F(WindowRoles, ThePreviewDrawsIntoTheGivenWindowFollowsItsSizeAndEndsWithIt)
{
    PreviewParent parent(160, 120);
    // ForeignWindow wraps the other client's window in a handle whose client size is that window's
    // own, 160 by 120.
    const HWND host = QvPlatform::ForeignWindow(parent.Id());
    ASSERT_NE(host, nullptr);
    RECT size{};
    ASSERT_TRUE(GetClientRect(host, &size));
    EXPECT_EQ(size.right, 160);
    EXPECT_EQ(size.bottom, 120);

    const HWND preview = Create(WS_CHILD | WS_VISIBLE, 0, size, host);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(preview); }));
    ::Window root = 0, xparent = 0, *children = nullptr;
    unsigned count = 0;
    // The preview's X parent must be the foreign window itself, not a window of this process.
    XQueryTree(Xdisplay(), GDK_WINDOW_XID(Gdk(preview)), &root, &xparent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(xparent, parent.Id());

    ASSERT_TRUE(QvTest::PresentSolidBackBuffer(preview, 160, 120, 0xFF0000));
    // The red back buffer has to show through to the other client, read at the centre point (80,
    // 60).
    EXPECT_TRUE(PumpUntil([&] { return parent.Pixel(80, 60) == 0xFF0000u; })) << std::hex << parent.Pixel(80, 60);

    parent.Resize(200, 150);
    // Resizing the foreign window reaches the preview as a WM_SIZE with the new 200 by 150.
    EXPECT_TRUE(PumpUntil([&] {
        return Got(WM_SIZE, [](const Received& r) { return r.lParam == static_cast<LPARAM>(MAKELONG(200, 150)); });
    }));

    parent.Destroy();
    // Destroying the foreign window ends both the host handle and the preview, and the preview
    // still gets its WM_DESTROY.
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(preview) && !IsWindow(host); }));
    EXPECT_TRUE(Got(WM_DESTROY, [&](const Received& r) { return r.window == preview; }));
}

TEST_F(WindowRoles, AForeignWindowThatDoesNotExistGivesNoHandle)
{
    PreviewParent parent(10, 10);
    const ::Window gone = parent.Id();
    parent.Destroy();
    // A window id the server no longer knows gives no handle.
    EXPECT_EQ(QvPlatform::ForeignWindow(gone), nullptr);
}

TEST_F(WindowRoles, TheCursorShowsOverTheWindowsAndThePointerWarps)
{
    const HWND w = Create(kFixed | WS_VISIBLE, 0, RECT{0, 0, 100, 100});
    ASSERT_TRUE(PumpUntil([&] { return Mapped(w); }));
    GdkDisplay* display = gdk_display_get_default();
    const auto shows = [&](const char* name) {
        GdkCursor* expected = gdk_cursor_new_from_name(display, name);
        const bool same = gdk_window_get_cursor(Gdk(w)) == expected;
        g_object_unref(expected);
        return same;
    };
    // SetCursor returns the previous cursor, which is restored at the end. The hand cursor shows
    // under the name pointer. ShowCursor(FALSE) switches the window's cursor to none, and
    // ShowCursor(TRUE) brings the hand back.
    const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(shows("pointer"));
    ShowCursor(FALSE);
    EXPECT_TRUE(shows("none"));
    ShowCursor(TRUE);
    EXPECT_TRUE(shows("pointer"));
    SetCursor(before);

    // The warp goes through the server, so the position is polled until it reads (17, 23).
    ASSERT_TRUE(SetCursorPos(17, 23));
    POINT at{};
    EXPECT_TRUE(PumpUntil([&] { return GetCursorPos(&at) && at.x == 17 && at.y == 23; })) << at.x << "," << at.y;
}

class GtkMenus : public WindowRoles {
protected:
    void SetUp() override
    {
        WindowRoles::SetUp();
        // Installs the GTK menu tracker and keeps the previous tracker so TearDown can put it
        // back.
        m_previous = QvPlatform::SetPopupMenuTracker(&m_gtk);
        m_menu = CreatePopupMenu();
        // The items by position are 0 Play (401, checked), 1 Pause (402), 2 the separator and 3
        // Exit (410, the default).
        AppendMenuW(m_menu, MF_STRING | MF_CHECKED, 401, L"Play");
        AppendMenuW(m_menu, MF_STRING, 402, L"Pause");
        AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(m_menu, MF_STRING, 410, L"E&xit");
        SetMenuDefaultItem(m_menu, 410, FALSE);
        m_owner = Create(kFixed | WS_VISIBLE, 0, RECT{0, 0, 200, 200});
        ASSERT_TRUE(PumpUntil([&] { return Mapped(m_owner); }));
    }
    void TearDown() override
    {
        // The menu is destroyed and the tracker restored before the base class destroys the owner
        // window.
        DestroyMenu(m_menu);
        QvPlatform::SetPopupMenuTracker(m_previous);
        WindowRoles::TearDown();
    }

    // Runs the step from the loop once the menu shows.
    static void WhenShown(std::function<void(GtkMenuShell*)> step)
    {
        // The step goes on the heap because the idle callback runs after WhenShown returns. It is
        // deleted only once it has run.
        auto* pending = new std::function<void(GtkMenuShell*)>(std::move(step));
        // Scans all toplevels for one whose child is a mapped GtkMenu, and keeps the idle source
        // installed until one appears. The step therefore runs while TrackPopupMenu, called after
        // WhenShown, has the menu up.
        g_idle_add([](gpointer data) -> gboolean {
            GList* all = gtk_window_list_toplevels();
            GtkMenuShell* shown = nullptr;
            for (GList* it = all; it; it = it->next) {
                GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
                if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) shown = GTK_MENU_SHELL(child);
            }
            g_list_free(all);
            if (!shown) return G_SOURCE_CONTINUE;
            auto* step = static_cast<std::function<void(GtkMenuShell*)>*>(data);
            (*step)(shown);
            delete step;
            return G_SOURCE_REMOVE;
        }, pending);
    }

    QvPlatform::GtkPopupMenus m_gtk;
    QvPlatform::IPopupMenuTracker* m_previous = nullptr;
    HMENU m_menu = nullptr;
    HWND m_owner = nullptr;
};

TEST_F(GtkMenus, ActivatingAnItemPostsItsCommand)
{
    WhenShown([](GtkMenuShell* shell) {
        GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
        // Child 1 is Pause, so the test below expects command 402.
        gtk_menu_shell_activate_item(shell, GTK_WIDGET(g_list_nth_data(items, 1)), TRUE);
        g_list_free(items);
    });
    // Without TPM_RETURNCMD, the choice is posted to the owner as WM_COMMAND, which the pump below
    // delivers.
    EXPECT_TRUE(TrackPopupMenu(m_menu, TPM_RIGHTBUTTON, 20, 20, 0, m_owner, nullptr));
    EXPECT_FALSE(QvPlatform::IsTrackingMenu());
    QvTest::PumpWaiting();
    EXPECT_TRUE(Got(WM_COMMAND, [&](const Received& r) { return r.window == m_owner && r.wParam == 402; }));
}

TEST_F(GtkMenus, EndMenuClosesItChoosingNothing)
{
    WhenShown([](GtkMenuShell*) { EndMenu(); });
    // With TPM_RETURNCMD, an EndMenu that chooses nothing makes TrackPopupMenu return 0.
    EXPECT_EQ(TrackPopupMenu(m_menu, TPM_RETURNCMD, 20, 20, 0, m_owner, nullptr), 0);
    EXPECT_FALSE(QvPlatform::IsTrackingMenu());
    GList* all = gtk_window_list_toplevels();
    for (GList* it = all; it; it = it->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(it->data));
        EXPECT_FALSE(child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child));
    }
    g_list_free(all);
}

} // namespace
