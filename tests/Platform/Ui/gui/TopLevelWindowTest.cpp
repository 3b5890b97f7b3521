/*
 * Tests the GTK-backed top-level window on a real X display. Each test creates one recording
 * window through CreateWindowExW with GTK windows switched on. It then drives the window through
 * Win32-style calls, GTK or a second X client, and checks what the window procedure received or
 * which pixels the window shows. The fixture's Gtk finds the visible GTK toplevel behind the
 * window. Received keeps matching records in m_seen, so a message seen in an earlier poll still
 * counts later. TearDown destroys the window if it is still open, drops the factory and pumps
 * pending work so nothing crosses into the next test.
 */
#include "Platform/Ui/TopLevelWindow.h"

#include "GtkTest.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Win/Messages.h"
#include "support/MessageWindowFixture.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#undef None // Xlib's name for 0, a name of the test's own below

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using QvTest::MessageRecorder;

namespace {

// GTK windows on the display of the test.
class TopLevelWindowTest : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
        QvPlatform::UseGtkWindows();
        // Created without WS_VISIBLE with a 64 by 48 size; tests that need it on screen show it
        // themselves.
        m_window = CreateWindowExW(0, MessageRecorder::kClassName, L"Lumivue test", 0, 20, 30, 64, 48, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override
    {
        if (IsWindow(m_window)) DestroyWindow(m_window);
        QvPlatform::SetWindowFactory({});
        QvTest::PumpWaiting();
        MessageRecorder::Instance().Reset();
    }

    // Returns the last visible toplevel in GTK's list, or nullptr while nothing is shown; with
    // only the test window shown, that is the test window.
    static GtkWindow* Gtk()
    {
        GList* all = gtk_window_list_toplevels();
        GtkWindow* found = nullptr;
        for (GList* it = all; it; it = it->next)
            if (gtk_widget_get_visible(GTK_WIDGET(it->data))) found = GTK_WINDOW(it->data);
        g_list_free(all);
        return found;
    }

    // Matches from the recorder are appended to m_seen before the search, so the search covers
    // this call's records and all earlier ones.
    bool Received(UINT message)
    {
        for (const auto& r : MessageRecorder::Instance().Taken())
            if (r.message == message) m_seen.push_back(r);
        for (const auto& r : m_seen)
            if (r.message == message) return true;
        return false;
    }

    HWND m_window = nullptr;
    std::vector<QvTest::Received> m_seen;
};

// A program may end with windows still open: the end of the process tears
// nothing down twice.
TEST_F(TopLevelWindowTest, AWindowStillOpenAtExitEndsTheProcessCleanly)
{
    // The child runs the test program afresh: a forked copy would share this
    // process's connection to the display.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 2 if the window was not created; 0, with no crash while the process
    // ends, is the pass.
    EXPECT_EXIT(
        {
            const HWND left = CreateWindowExW(0, MessageRecorder::kClassName, L"left open", WS_VISIBLE, 40, 40, 64,
                                              48, nullptr, nullptr, nullptr, nullptr);
            PumpUntil([&] { return IsWindowVisible(left) != FALSE; });
            std::exit(left ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TopLevelWindowTest, TakesTitleAndRectangleFromCreation)
{
    EXPECT_EQ(m_window->GetText(), L"Lumivue test");
    RECT client{};
    ASSERT_TRUE(GetClientRect(m_window, &client));
    // The client rectangle has exactly the size given at creation.
    EXPECT_EQ(client.right, 64);
    EXPECT_EQ(client.bottom, 48);
}

TEST_F(TopLevelWindowTest, PresenterCopiesOnlyTheDirtyRectangleIntoTheWindow)
{
    ShowWindow(m_window, SW_SHOW);
    // A present into an unmapped window would show nothing, so the test waits for the map.
    ASSERT_TRUE(PumpUntil([] { return Gtk() && gtk_widget_get_mapped(GTK_WIDGET(Gtk())); }));
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
    cairo_t* cr = cairo_create(back);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    // First the whole back buffer, all blue, is presented.
    ASSERT_TRUE(QvPlatform::PresentBackBuffer(m_window, back, RECT{0, 0, 64, 48}));
    cr = cairo_create(back);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Only the left half is presented again: the right half keeps blue.
    ASSERT_TRUE(QvPlatform::PresentBackBuffer(m_window, back, RECT{0, 0, 32, 48}));
    cairo_surface_destroy(back);

    // Reads one pixel of the GTK window, or 0 when it cannot be read, so a failed read never
    // matches either expected colour.
    const auto pixel = [](int x, int y) {
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(Gtk())), x, y, 1, 1);
        if (!shot) return 0u;
        const guchar* p = gdk_pixbuf_get_pixels(shot);
        const unsigned rgb = (p[0] << 16) | (p[1] << 8) | p[2];
        g_object_unref(shot);
        return rgb;
    };
    // Pixel 5,5 lies in the presented left half and turns red; 60,40 lies outside the dirty
    // rectangle and stays blue.
    EXPECT_TRUE(PumpUntil([&] { return pixel(5, 5) == 0xFF0000u && pixel(60, 40) == 0x0000FFu; }))
        << std::hex << pixel(5, 5) << " " << pixel(60, 40);
}

// A frame reaches the window when it is presented, without a turn of GTK's
// frame cycle (whose end of a frame asks the X server a question each time),
// unless a shown child window lies under it: GTK draws those over the
// frame, so such a frame goes through GTK's drawing.
TEST_F(TopLevelWindowTest, APresentedFrameIsOnTheWindowWithoutATurnOfGtksLoop)
{
    ShowWindow(m_window, SW_SHOW);
    ASSERT_TRUE(PumpUntil([] { return Gtk() && gtk_widget_get_mapped(GTK_WIDGET(Gtk())); }));
    // Lets the window's first drawing finish so it cannot overwrite a presented frame.
    QvTest::PumpWaiting();
    enum class Child { None, Hidden, Shown };
    struct Case {
        const char* name;
        Child child;
        RECT frame;
        bool direct;
    };
    // The child, where there is one, covers the lower right corner.
    const RECT corner{40, 30, 64, 48};
    // The child spans 40,30 to 64,48; only the last frame covers it, since 0,0 to 32,24 stays
    // clear.
    const Case cases[] = {
        {"no child window", Child::None, {0, 0, 64, 48}, true},
        {"a hidden child window", Child::Hidden, {0, 0, 64, 48}, true},
        {"a shown child window beside the frame", Child::Shown, {0, 0, 32, 24}, true},
        {"a shown child window under the frame", Child::Shown, {0, 0, 64, 48}, false},
    };
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
    // The colour last shown at 10,10, 0 before the first present; a colour equal to it is skipped
    // so every present changes the pixel.
    unsigned shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND child = nullptr;
        if (c.child != Child::None) {
            child = QvTest::CreateRecordingWindow(corner, WS_CHILD | (c.child == Child::Shown ? WS_VISIBLE : 0), 0,
                                                  m_window);
            ASSERT_NE(child, nullptr);
            QvTest::PumpWaiting();
            gtk_test_widget_wait_for_draw(GTK_WIDGET(Gtk())); // the child placed and mapped
        }
        for (const unsigned rgb : {0x0000FFu, 0x00FF00u}) {
            if (rgb == shown) continue;
            cairo_t* cr = cairo_create(back);
            // Only blue and green occur here, so red is 0 and each other channel is fully on or
            // off.
            cairo_set_source_rgb(cr, 0, (rgb >> 8) & 0xFF ? 1 : 0, rgb & 0xFF ? 1 : 0);
            cairo_paint(cr);
            cairo_destroy(cr);
            ASSERT_TRUE(QvPlatform::PresentBackBuffer(m_window, back, c.frame));
            GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Gtk()));
            if (c.direct) {
                EXPECT_EQ(QvTest::WindowPixel(window, 10, 10), rgb) << std::hex << rgb;
            } else {
                // Right after the present the pixel still shows the previous colour, which shows
                // this frame waits for GTK's drawing.
                EXPECT_EQ(QvTest::WindowPixel(window, 10, 10), shown) << "not before GTK draws it";
                EXPECT_TRUE(PumpUntil([&] { return QvTest::WindowPixel(window, 10, 10) == rgb; })) << std::hex << rgb;
            }
            shown = rgb;
        }
        // The child is removed and its unmapping settles before the next case.
        if (child) DestroyWindow(child);
        QvTest::PumpWaiting();
    }
    cairo_surface_destroy(back);
}

// Presenting never waits for the X server: while another client holds the
// server, which then handles no request of ours, frame after frame is
// presented at once; once the server is let go, the window shows the last.
TEST_F(TopLevelWindowTest, PresentingNeverWaitsForTheXServer)
{
    ShowWindow(m_window, SW_SHOW);
    ASSERT_TRUE(PumpUntil([] { return Gtk() && gtk_widget_get_mapped(GTK_WIDGET(Gtk())); }));
    QvTest::PumpWaiting();
    cairo_surface_t* back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
    const auto paint = [back](unsigned rgb) {
        cairo_t* cr = cairo_create(back);
        cairo_set_source_rgb(cr, (rgb >> 16) & 0xFF ? 1 : 0, (rgb >> 8) & 0xFF ? 1 : 0, rgb & 0xFF ? 1 : 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    };
    paint(0x0000FFu);
    ASSERT_TRUE(QvPlatform::PresentBackBuffer(m_window, back, RECT{0, 0, 64, 48}));
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(Gtk()));
    ASSERT_TRUE(PumpUntil([&] { return QvTest::WindowPixel(window, 10, 20) == 0x0000FFu; }));

    // A second connection to the same display, apart from GDK's, so the grab is held by another
    // client.
    Display* other = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_NE(other, nullptr);
    XGrabServer(other);
    // XSync makes sure the grab is in force before any present starts.
    XSync(other, False);
    std::mutex lock;
    std::condition_variable done;
    bool presented = false;
    bool waited = false;
    // Keeps the grab until the presents finish or ten seconds pass; waited is true only on the
    // timeout, which a present blocked on the server would cause.
    std::thread holder([&] {
        std::unique_lock hold(lock);
        // Generous: a present that waits for the server ends only after it.
        waited = !done.wait_for(hold, std::chrono::seconds(10), [&] { return presented; });
        XUngrabServer(other);
        XFlush(other);
    });
    // Four presents of the band from row 10 to row 30, ending in green.
    for (const unsigned rgb : {0xFF0000u, 0x00FF00u, 0xFF0000u, 0x00FF00u}) {
        paint(rgb);
        EXPECT_TRUE(QvPlatform::PresentBackBuffer(m_window, back, RECT{0, 10, 64, 30}));
    }
    {
        const std::lock_guard hold(lock);
        presented = true;
    }
    done.notify_one();
    holder.join();
    XCloseDisplay(other);
    cairo_surface_destroy(back);
    EXPECT_FALSE(waited) << "a present waited for the X server";
    // After the release, 10,20 inside the band shows the last colour, green, and 10,5 above the
    // band keeps the first blue.
    EXPECT_TRUE(PumpUntil([&] {
        return QvTest::WindowPixel(window, 10, 20) == 0x00FF00u && QvTest::WindowPixel(window, 10, 5) == 0x0000FFu;
    }));
}

TEST_F(TopLevelWindowTest, ClosingAsksTheProcedureWhoseDefaultDestroysTheWindow)
{
    ShowWindow(m_window, SW_SHOW);
    ASSERT_TRUE(PumpUntil([] { return Gtk() && gtk_widget_get_mapped(GTK_WIDGET(Gtk())); }));
    // The reaction returns 0 without calling the default, so the close is eaten and the window
    // survives.
    MessageRecorder::Instance().React(WM_CLOSE, [](HWND, WPARAM, LPARAM) -> LRESULT { return 0; }); // eaten
    gtk_window_close(Gtk());
    ASSERT_TRUE(PumpUntil([&] { return Received(WM_CLOSE); }));
    EXPECT_TRUE(IsWindow(m_window));
    MessageRecorder::Instance().Reset(); // passed on to DefWindowProcW
    // This second close reaches the default handling, which destroys the window.
    gtk_window_close(Gtk());
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(m_window); }));
}

TEST_F(TopLevelWindowTest, ResizingSendsTheNewClientSize)
{
    ShowWindow(m_window, SW_SHOW);
    ASSERT_TRUE(PumpUntil([] { return Gtk() && gtk_widget_get_mapped(GTK_WIDGET(Gtk())); }));
    m_seen.clear();
    // The requested 200 by 120 becomes the client size, as WM_SIZE and GetClientRect then show.
    ASSERT_TRUE(MoveWindow(m_window, 0, 0, 200, 120, TRUE));
    ASSERT_TRUE(PumpUntil([&] {
        Received(WM_SIZE);
        for (const auto& r : m_seen)
            if (r.message == WM_SIZE && r.lParam == static_cast<LPARAM>(MAKELONG(200, 120))) return true;
        return false;
    }));
    RECT client{};
    ASSERT_TRUE(GetClientRect(m_window, &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 120);
}

} // namespace

namespace {

// This test uses no fixture window, so it sets up GTK itself the way GtkTest does.
TEST(DisplayMetrics, TheWorkAreaLiesOnThePrimaryMonitorWithinTheVirtualScreen)
{
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    ASSERT_GE(GetSystemMetrics(SM_CMONITORS), 1);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_GE(GetSystemMetrics(SM_CXVIRTUALSCREEN), width);
    RECT work{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_LT(work.left, work.right);
    EXPECT_LE(work.right - work.left, width);
    EXPECT_LE(work.bottom - work.top, height);
    // Only SPI_GETWORKAREA is expected to succeed; this other action must return FALSE.
    EXPECT_FALSE(SystemParametersInfoW(0x0001, 0, &work, 0));
}

} // namespace
