// The Media Foundation engine on the display: a clip plays in its child
// window over the slide at its object's rectangle and nowhere else, follows
// the object when the positions are updated, keeps its aspect ratio with
// black bars, and a right click on the video reaches the main window at the
// same point of the screen.
#include "MediaEngineFixture.h"

#include "Common/media/MfPlayerManager.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "support/SolidBackBuffer.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace QvCommon {
namespace {

using QvTest::MediaClips;
using QvTest::MessageRecorder;

// Channels start at -1, so a pixel that could not be read matches none of the colour tests below.
struct Rgb {
    int r = -1, g = -1, b = -1;
};
bool IsRed(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
// The r >= 0 check keeps an unread pixel (all -1) from counting as black; the red and slide tests
// already fail on -1.
bool IsBlack(Rgb c) { return c.r >= 0 && c.r < 30 && c.g < 30 && c.b < 30; }
// Slide pixels must read strongly blue, which both the video's red and its bars' black fail.
bool IsSlide(Rgb c) { return c.r < 30 && c.g < 30 && c.b > 200; }

class MfVideoWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Turns off GTK's accessibility bridge for the whole suite, so windows open without it.
        g_setenv("NO_AT_BRIDGE", "1", TRUE);
        QvPlatform::Media::OverrideAudioOutput(false);
    }
    static void TearDownTestSuite() { QvPlatform::Media::ClearProbeOverrides(); }

    void SetUp() override
    {
        // Without an X display GTK cannot start, and every test stops here with "no display".
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
        ASSERT_TRUE(MediaClips::Get().ready);
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
        QvPlatform::UseGtkWindows();
        // A borderless popup at the screen origin makes screen and client coordinates the same,
        // which the right-click test relies on; WS_CLIPCHILDREN keeps the parent's painting out of
        // the video's child window.
        m_window = QvTest::CreateRecordingWindow(RECT{0, 0, 800, 600}, WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE);
        ASSERT_NE(m_window, nullptr);
        // The window must be mapped before its back buffer can be presented and read back.
        ASSERT_TRUE(Pump([&] { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(m_window))); }));
        ASSERT_TRUE(QvTest::PresentSolidBackBuffer(m_window, 800, 600, 0x0000FF));
    }

    void TearDown() override
    {
        // The engine goes first, so its players and their child windows are released while the
        // main window still exists.
        m_engine.reset();
        if (IsWindow(m_window)) DestroyWindow(m_window);
        QvPlatform::SetWindowFactory({});
        QvTest::PumpWaiting();
        // Drains the GTK events left by the destruction, so none spill into the next test.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        MessageRecorder::Instance().Reset();
    }

    // GTK's loop and the thread's messages, until done holds (bounded).
    static bool Pump(const std::function<bool()>& done)
    {
        // Twenty seconds bound each wait; a false return lets the caller's assertion fail instead
        // of hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QvTest::PumpWaiting();
            g_main_context_iteration(nullptr, FALSE);
        }
        return true;
    }

    Rgb Pixel(int x, int y) const
    {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(QvPlatform::GtkWindowOf(m_window)));
        // Captures a 1 x 1 pixbuf at x, y of the main window's GDK window; when the capture fails
        // the default Rgb, all -1, is returned.
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk, x, y, 1, 1);
        if (!shot) return {};
        const guchar* p = gdk_pixbuf_get_pixels(shot);
        // The first three bytes are red, green and blue in the pixbuf's channel order.
        const Rgb colour{p[0], p[1], p[2]};
        g_object_unref(shot);
        return colour;
    }

    bool Shows(std::initializer_list<std::tuple<int, int, bool (*)(Rgb)>> points)
    {
        // Frames arrive asynchronously, so every point is re-read on each turn until all match at
        // once or Pump gives up.
        return Pump([&] {
            for (const auto& [x, y, is] : points)
                if (!is(Pixel(x, y))) return false;
            return true;
        });
    }

    HWND m_window = nullptr;
    std::unique_ptr<MfPlayerManager> m_engine = std::make_unique<MfPlayerManager>();
};

TEST_F(MfVideoWindow, TheClipShowsAtItsObjectsRectangleOnlyAndFollowsAMove)
{
    auto object = QvTest::MediaObject(MediaClips::Get().red2s, kMediaLoop, RECT{100, 50, 420, 290});
    m_engine->Play(m_window, object.get());
    ASSERT_EQ(m_engine->Count(), 1u);
    // The object spans 320 x 240: its centre (260, 170) and points 2 or 3 pixels inside the
    // corners must be red, points 3 pixels outside each edge and a far point must be slide.
    EXPECT_TRUE(Shows({{260, 170, IsRed}, {102, 52, IsRed}, {417, 287, IsRed}, {97, 170, IsSlide}, {423, 170, IsSlide},
                       {260, 47, IsSlide}, {260, 293, IsSlide}, {700, 500, IsSlide}}));

    QvTest::Place(*object, 300, 200, 620, 440);
    m_engine->UpdatePositions();
    // After the move to 300, 200, 620, 440 the new centre (460, 320) is red, while the old centre
    // and points just outside the new left and right edges show the slide.
    EXPECT_TRUE(Shows({{460, 320, IsRed}, {260, 170, IsSlide}, {297, 320, IsSlide}, {623, 320, IsSlide}}));
}

TEST_F(MfVideoWindow, AFourThreeClipInAWideRectangleKeepsItsAspectWithBlackBars)
{
    auto object = QvTest::MediaObject(MediaClips::Get().wide43, kMediaLoop, RECT{20, 300, 660, 540});
    m_engine->Play(m_window, object.get());
    // The rectangle is 640 x 240; at 4:3 the picture is 320 wide, centred from x 180 to 500, so x
    // 340 is red, x 40 and 640 lie inside the rectangle on black bars, and x 10 lies outside it on
    // the slide.
    EXPECT_TRUE(Shows({{340, 420, IsRed}, {40, 420, IsBlack}, {640, 420, IsBlack}, {10, 420, IsSlide}}));
}

TEST_F(MfVideoWindow, ARightClickOnTheVideoArrivesAtTheMainWindowMapped)
{
    auto object = QvTest::MediaObject(MediaClips::Get().red2s, kMediaLoop, RECT{100, 50, 420, 290});
    m_engine->Play(m_window, object.get());
    // Waits for the video to show, so the click lands on its child window rather than on the
    // slide.
    ASSERT_TRUE(Shows({{120, 80, IsRed}}));
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // Moves the pointer to the screen point (120, 80), then presses and releases button 3, the
    // right button.
    XTestFakeMotionEvent(display, DefaultScreen(display), 120, 80, CurrentTime);
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    // Pushes the fake events to the X server before the loop is pumped.
    XFlush(display);
    QvTest::Notices notices(m_window);
    EXPECT_TRUE(Pump([&] {
        for (const auto& r : notices.All())
            if (r.message == WM_RBUTTONDOWN && r.lParam == static_cast<LPARAM>(MAKELONG(120, 80))) return true;
        return false;
    }));
}

} // namespace
} // namespace QvCommon
