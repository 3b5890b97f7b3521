// Child windows of a GTK window: each is laid over the parent's drawing at
// its rectangle in the parent's client area, follows MoveWindow and
// ShowWindow, shows the widget put into it clipped to its rectangle, and
// takes the pointer input over it at its own client coordinates while the
// rest of the parent's area still reaches the parent.
#include "Platform/Ui/TopLevelWindow.h"

#include "GtkTest.h"
#include "Platform/Ui/Input.h"
#include "Platform/Win/Messages.h"
#include "support/MessageWindowFixture.h"
#include "support/SolidBackBuffer.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

using QvTest::MessageRecorder;

namespace {

constexpr unsigned kSlide = 0x0000FFu; // the parent's drawing
constexpr unsigned kRed = 0xFF0000u;   // the widget in the child

class ChildWindowTest : public QvTest::GtkTest {
protected:
    void SetUp() override
    {
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
        QvPlatform::UseGtkWindows();
        m_parent = QvTest::CreateRecordingWindow(RECT{0, 0, 640, 480}, WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE);
        ASSERT_NE(m_parent, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(m_parent))); }));
        ASSERT_TRUE(QvTest::PresentSolidBackBuffer(m_parent, 640, 480, 0x0000FF));
    }

    void TearDown() override
    {
        if (IsWindow(m_parent)) DestroyWindow(m_parent);
        QvPlatform::SetWindowFactory({});
        QvTest::PumpWaiting();
        MessageRecorder::Instance().Reset();
    }

    HWND Child(RECT rect)
    {
        return QvTest::CreateRecordingWindow(rect, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, m_parent);
    }

    // A widget that paints itself red.
    static GtkWidget* RedWidget()
    {
        GtkWidget* area = gtk_drawing_area_new();
        g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                             cairo_set_source_rgb(cr, 1, 0, 0);
                             cairo_paint(cr);
                             return TRUE;
                         }),
                         nullptr);
        return area;
    }

    unsigned Pixel(int x, int y) const
    {
        return QvTest::WindowPixel(gtk_widget_get_window(GTK_WIDGET(QvPlatform::GtkWindowOf(m_parent))), x, y);
    }

    // Waits until each point shows its colour.
    bool Shows(std::initializer_list<std::tuple<int, int, unsigned>> points)
    {
        return PumpUntil([&] {
            for (const auto& [x, y, colour] : points)
                if (Pixel(x, y) != colour) return false;
            return true;
        });
    }

    static void RightClickAt(int x, int y)
    {
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        XFlush(display);
    }

    bool Clicked(HWND window, int x, int y)
    {
        return PumpUntil([&] {
            for (const auto& r : MessageRecorder::Instance().Taken()) m_seen.push_back(r);
            for (const auto& r : m_seen)
                if (r.window == window && r.message == WM_RBUTTONDOWN && r.lParam == static_cast<LPARAM>(MAKELONG(x, y))) return true;
            return false;
        });
    }

    HWND m_parent = nullptr;
    std::vector<QvTest::Received> m_seen;
};

TEST_F(ChildWindowTest, ShowsItsWidgetAtItsRectangleOverTheParentsDrawingAndFollowsMoves)
{
    const HWND child = Child(RECT{100, 50, 420, 290});
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(QvPlatform::HoldsWidgets(child));
    EXPECT_FALSE(QvPlatform::HoldsWidgets(m_parent));
    ASSERT_TRUE(QvPlatform::PutWidget(child, RedWidget()));
    EXPECT_TRUE(Shows({{101, 51, kRed}, {418, 288, kRed}, {99, 150, kSlide}, {421, 150, kSlide}, {200, 291, kSlide},
                       {600, 400, kSlide}}))
        << std::hex << Pixel(101, 51) << " " << Pixel(99, 150) << " " << Pixel(421, 150);

    ASSERT_TRUE(MoveWindow(child, 300, 200, 160, 120, TRUE));
    EXPECT_TRUE(Shows({{301, 201, kRed}, {458, 318, kRed}, {200, 150, kSlide}, {461, 250, kSlide}, {350, 321, kSlide}}))
        << "moved and sized; the widget is clipped to the new rectangle";

    ShowWindow(child, SW_HIDE);
    EXPECT_TRUE(Shows({{350, 250, kSlide}}));
    ShowWindow(child, SW_SHOW);
    EXPECT_TRUE(Shows({{350, 250, kRed}}));
    DestroyWindow(child);
    EXPECT_TRUE(Shows({{350, 250, kSlide}}));
}

TEST_F(ChildWindowTest, PointerInputOverTheChildReachesItsProcedureAndTheRestReachesTheParent)
{
    const HWND child = Child(RECT{100, 50, 420, 290});
    ASSERT_TRUE(QvPlatform::PutWidget(child, RedWidget()));
    ASSERT_TRUE(Shows({{120, 80, kRed}}));
    RightClickAt(120, 80);
    EXPECT_TRUE(Clicked(child, 20, 30)) << "at the child's client coordinates";
    RightClickAt(30, 40);
    EXPECT_TRUE(Clicked(m_parent, 30, 40)) << "input where no child is passes to the parent";
    for (const auto& r : m_seen)
        EXPECT_FALSE(r.window == m_parent && r.message == WM_RBUTTONDOWN && r.lParam == static_cast<LPARAM>(MAKELONG(120, 80)));
}

// A widget with a window of its own that takes its presses itself (as a web
// page does) gets them before the child window; where a child was hidden or
// moved away, the parent gets them again.
TEST_F(ChildWindowTest, AWidgetThatTakesItsOwnInputGetsItAndAHiddenChildLeavesItToTheParent)
{
    const HWND child = Child(RECT{100, 50, 420, 290});
    GtkWidget* box = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    int presses = 0;
    g_signal_connect(box, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer data) -> gboolean {
                         if (event->type == GDK_BUTTON_PRESS) ++*static_cast<int*>(data);
                         return TRUE;
                     }),
                     &presses);
    gtk_container_add(GTK_CONTAINER(box), RedWidget());
    gtk_widget_show_all(box);
    ASSERT_TRUE(QvPlatform::PutWidget(child, box));
    ASSERT_TRUE(Shows({{120, 80, kRed}}));

    RightClickAt(120, 80);
    // Input is handled in order: once the parent has the next click, the
    // first one has been handled too.
    RightClickAt(30, 40);
    ASSERT_TRUE(Clicked(m_parent, 30, 40));
    EXPECT_EQ(presses, 1) << "the widget took the press";
    for (const auto& r : m_seen) EXPECT_FALSE(r.window == child && r.message == WM_RBUTTONDOWN);

    ShowWindow(child, SW_HIDE);
    ASSERT_TRUE(Shows({{120, 80, kSlide}}));
    RightClickAt(120, 80);
    EXPECT_TRUE(Clicked(m_parent, 120, 80)) << "no child there any more";
    ShowWindow(child, SW_SHOW);
    ASSERT_TRUE(MoveWindow(child, 300, 200, 160, 120, TRUE));
    ASSERT_TRUE(Shows({{320, 220, kRed}, {120, 80, kSlide}}));
    RightClickAt(110, 70);
    EXPECT_TRUE(Clicked(m_parent, 110, 70)) << "the child moved away";
    RightClickAt(320, 220);
    RightClickAt(30, 40);
    m_seen.clear();
    ASSERT_TRUE(Clicked(m_parent, 30, 40));
    EXPECT_EQ(presses, 2) << "the widget where the child moved to";
}

TEST_F(ChildWindowTest, TheChildGoesWithItsParent)
{
    const HWND child = Child(RECT{10, 10, 50, 50});
    ASSERT_TRUE(QvPlatform::PutWidget(child, RedWidget()));
    ASSERT_TRUE(DestroyWindow(m_parent));
    EXPECT_FALSE(IsWindow(child));
    GtkWidget* widget = g_object_ref_sink(RedWidget());
    EXPECT_FALSE(QvPlatform::PutWidget(child, widget));
    g_object_unref(widget);
}

} // namespace
