// Video drawn by the core's widget output, placed in the owner's window
// before the pipeline starts: the frame is centred in the widget's rectangle
// with black bars where the aspect ratio is kept, and fills it where not.
// The widget draws on the GTK thread, so it is given frames no larger than
// the video's rectangle: a larger clip is scaled down before it, also anew
// when the rectangle changes, and a smaller one passes as it is.
#include "Platform/Media/Player.h"

#include "Platform/Media/Runtime.h"
#include "support/TestEnvironment.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

using QvPlatform::Media::Player;
using QvPlatform::Media::PlayerOptions;
using QvPlatform::Media::VideoOutput;

namespace {

struct Rgb {
    int r, g, b;
};

// The colour of a pixel of the offscreen window's current picture.
Rgb PixelAt(GtkWidget* window, int x, int y)
{
    GdkPixbuf* picture = gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window));
    if (!picture) return {-1, -1, -1};
    const guchar* row = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture);
    const guchar* pixel = row + x * gdk_pixbuf_get_n_channels(picture);
    const Rgb colour{pixel[0], pixel[1], pixel[2]};
    g_object_unref(picture);
    return colour;
}

bool IsRed(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool IsBlack(Rgb c) { return c.r >= 0 && c.r < 30 && c.g < 30 && c.b < 30; }

class VideoWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QvTest::TempDir;
        QvPlatform::Media::OverrideAudioOutput(false);
        s_ready = gtk_init_check(nullptr, nullptr) && QvTest::WriteOggClip(*s_folder / "red.ogg", 1.0) &&
                  QvTest::WriteOggClip(*s_folder / "large.ogg", 3.0, 1280, 720);
    }

    // Runs GTK's loop until done holds; a ticking source and a bound on the
    // iterations keep a failure from hanging.
    static bool Iterate(const std::function<bool()>& done)
    {
        const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        bool reached = done();
        for (int i = 0; i < 3000 && !reached; ++i) {
            g_main_context_iteration(nullptr, TRUE);
            reached = done();
        }
        g_source_remove(tick);
        return reached;
    }
    static void TearDownTestSuite()
    {
        QvPlatform::Media::ClearProbeOverrides();
        delete s_folder;
        s_folder = nullptr;
    }

    static inline QvTest::TempDir* s_folder = nullptr;
    static inline bool s_ready = false;
};

TEST_F(VideoWidget, AKeptAspectShowsBlackBarsInAWideRectangleAndAFilledOneNone)
{
    ASSERT_TRUE(s_ready);
    for (const bool keepAspect : {true, false}) {
        PlayerOptions options;
        options.video = VideoOutput::Widget;
        options.keepAspectRatio = keepAspect;
        // A 4:3 clip in a rectangle twice as wide as it needs.
        GtkWidget* window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 240);
        options.placeVideo = [window](void* widget) {
            gtk_container_add(GTK_CONTAINER(window), static_cast<GtkWidget*>(widget));
        };
        Player player(options);
        ASSERT_TRUE(player.Open((*s_folder / "red.ogg").wstring()).ok);
        ASSERT_NE(player.VideoWidget(), nullptr);
        gtk_widget_show_all(window);
        // The prerolled frame reaches the widget through the main loop.
        EXPECT_TRUE(Iterate([&] { return IsRed(PixelAt(window, 320, 120)); })) << "keep aspect " << keepAspect;
        const Rgb side = PixelAt(window, 20, 120);
        if (keepAspect)
            EXPECT_TRUE(IsBlack(side)) << side.r << "," << side.g << "," << side.b;
        else
            EXPECT_TRUE(IsRed(side)) << side.r << "," << side.g << "," << side.b;
        player.Close();
        gtk_widget_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
}

TEST_F(VideoWidget, FramesLargerThanTheRectangleAreScaledDownBeforeTheWidget)
{
    ASSERT_TRUE(s_ready);
    PlayerOptions options;
    options.video = VideoOutput::Widget;
    GtkWidget* window = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 180);
    options.placeVideo = [window](void* widget) {
        gtk_container_add(GTK_CONTAINER(window), static_cast<GtkWidget*>(widget));
    };
    using Size = std::optional<std::pair<int, int>>;
    {
        // 1280 x 720 into 320 x 180, then into 640 x 360 while it plays.
        Player player(options);
        player.SetVideoBounds(320, 180);
        ASSERT_TRUE(player.Open((*s_folder / "large.ogg").wstring()).ok);
        gtk_widget_show_all(window);
        ASSERT_TRUE(player.Play());
        EXPECT_TRUE(Iterate([&] { return player.RenderedFrameSize().has_value(); }));
        EXPECT_EQ(player.RenderedFrameSize(), (Size{{320, 180}}));
        player.SetVideoBounds(640, 360);
        EXPECT_TRUE(Iterate([&] { return player.RenderedFrameSize() == Size{{640, 360}}; }))
            << player.RenderedFrameSize().value_or(std::pair{0, 0}).first;
        player.Close();
    }
    {
        // 320 x 240 into 640 x 360: as it is; the widget scales it.
        Player player(options);
        player.SetVideoBounds(640, 360);
        ASSERT_TRUE(player.Open((*s_folder / "red.ogg").wstring()).ok);
        ASSERT_TRUE(player.Play());
        EXPECT_TRUE(Iterate([&] { return player.RenderedFrameSize().has_value(); }));
        EXPECT_EQ(player.RenderedFrameSize(), (Size{{320, 240}}));
        player.Close();
    }
    gtk_widget_destroy(window);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace
