// Video drawn by the core's widget output, placed in the owner's window
// before the pipeline starts: the frame is centred in the widget's rectangle
// with black bars where the aspect ratio is kept, and fills it where not.
#include "Platform/Media/Player.h"

#include "Platform/Media/Runtime.h"
#include "support/TestEnvironment.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdint>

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
        s_ready = gtk_init_check(nullptr, nullptr) && QvTest::WriteOggClip(*s_folder / "red.ogg", 1.0);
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
        // The prerolled frame reaches the widget through the main loop; a
        // ticking source and a bound on the iterations keep a failure from
        // hanging.
        const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        for (int i = 0; i < 2000 && !IsRed(PixelAt(window, 320, 120)); ++i) g_main_context_iteration(nullptr, TRUE);
        g_source_remove(tick);
        EXPECT_TRUE(IsRed(PixelAt(window, 320, 120))) << "keep aspect " << keepAspect;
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

} // namespace
