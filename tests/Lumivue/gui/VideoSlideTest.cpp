// The player program plays a slide's video over the slide and leaves the
// slide when the clip ends, long before the slide's own time is up; a 4K
// clip too, scaled to its rectangle before it is drawn. It never waits for a
// medium: one whose reading stalls is described and prerolled by threads
// that wait for it while the slide's ticker moves on, and a request to end
// the program ends it all the same; a film still on a stalling server holds
// nothing back. A clip cut short while it plays is logged. A notice of a
// medium of a slide already left does not move the next slide on.
#include "PlayerProgram.h"
#include "servers/LocalServer.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using QvTest::MiddleOfWindow;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

constexpr unsigned long kBlue = 0x0000FF, kGreen = 0x00FF00;

// The clip's red after its encoding: near red, not exactly.
bool IsRed(unsigned long rgb) { return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60; }

// A channel of a video slide (blue, ten minutes) whose clip, played once,
// ends it, and a green slide after it.
std::string VideoThenGreen(const std::string& clip)
{
    return "CHNL 1003\n"
           "SLIDE \"Video\"\nBEGIN\n  ID 1\n"
           "  OBJECT_BEGIN\n    MCIFILE \"" + clip + "\"\n    MCIEVENT 1\n"
           "    RECTANGLE \"clip\" 1600 1200 4800 3600\n  OBJECT_END\n"
           "  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n"
           "SLIDE \"After\"\nBEGIN\n  ID 2\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n";
}

// Plays the clip's channel: the clip shows over its object, the slide
// around it, and the clip's end leaves the slide.
void ExpectPlayedToItsEnd(const PlayerHome& home, const std::filesystem::path& channel)
{
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});

    ASSERT_TRUE(WaitUntil([&] { return IsRed(MiddleOfWindow(screen, player.Pid())); }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << player.Output() << home.LogText();
    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);
    EXPECT_EQ(screen.Pixel(area->x + area->width / 10, area->y + area->height / 10), kBlue);

    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << home.LogText();
    EXPECT_TRUE(home.LogHas("SlideHelper::GoSlide: Slide: After; Previous Slide: Video")) << home.LogText();
    // A player that played a medium leaves nothing behind that the leak
    // checker of the sanitized build would count: it ends as any other.
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

// A clip whose file is cut short while it plays ends its slide as an end
// does, and the log says so once, naming the cached file and the channel's
// name for it.
TEST(VideoSlide, AClipCutShortWhileItPlaysEndsItsSlideWithALineThatNamesIt)
{
    const PlayerHome home({});
    const auto channel = home.Path() / "channel/video.chn";
    std::filesystem::create_directories(home.Path() / "channel/media");
    // Noise: a file too large for the player to have read it all ahead
    // when it is cut.
    ASSERT_TRUE(QvTest::WriteOggClip(home.Path() / "channel/media/long.ogv", 6.0, 320, 240, "snow"));
    QvTest::WriteFile(channel, "CHNL 1003\n"
                               "SLIDE \"Video\"\nBEGIN\n  ID 1\n"
                               "  OBJECT_BEGIN\n    MCIFILE \"media\\long.ogv\"\n    MCIEVENT 1\n"
                               "    RECTANGLE \"clip\" 1600 1200 4800 3600\n  OBJECT_END\n"
                               "  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n"
                               "SLIDE \"After\"\nBEGIN\n  ID 2\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n");
    home.WriteIni("LOGFLAG_MCI=1\n");
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});

    // The clip is open and about to play.
    ASSERT_TRUE(WaitUntil([&] { return home.LogHas("MfPlayerObject::SetMute: "); }))
        << player.Output() << home.LogText();
    // The player plays its cached copy; half of it goes.
    std::filesystem::path cached;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path() / "data/quorvanta/Store"))
        if (entry.path().extension() == ".ogv") cached = entry.path();
    ASSERT_FALSE(cached.empty());
    const auto bytes = std::filesystem::file_size(cached);
    std::filesystem::resize_file(cached, bytes / 2);

    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n"
        << home.LogText();
    EXPECT_EQ(
        home.LogLinesAfter("MfPlayerObject::HandleEvent: "),
        std::vector<std::string>{cached.string() + " (channel: media\\long.ogv) ended early: the file was cut from " +
                                 std::to_string(bytes) + " to " + std::to_string(bytes / 2) + " bytes while it played"})
        << home.LogText();
}

// A film on a server that stalls holds nothing back: the channel shows at
// once, the film's slide waits for it on its own time and moves on, and the
// player still ends at once on SIGTERM while the transfer hangs.
TEST(VideoSlide, AFilmOnAStallingServerHoldsTheChannelNotBack)
{
    const PlayerHome home({});
    const auto folder = home.Path() / "served";
    std::filesystem::create_directories(folder / "media");
    ASSERT_TRUE(QvTest::WriteOggClip(folder / "media/clip.ogv", 2.0));
    QvTest::WriteFile(folder / "video.chn",
                      "CHNL 1003\n"
                      "SLIDE \"Film\"\nBEGIN\n  ID 1\n"
                      "  OBJECT_BEGIN\n    MCIFILE \"media\\clip.ogv\"\n    MCIEVENT 1\n"
                      "    RECTANGLE \"clip\" 1600 1200 4800 3600\n  OBJECT_END\n"
                      "  COLOR 0 0 255 TYPE 0\n  SECONDS 2\nEND\n"
                      "SLIDE \"After\"\nBEGIN\n  ID 2\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n");
    // The film's address answers with its headers and then nothing, for
    // longer than the test waits; so may the transfer.
    QvTest::WriteFile(home.Path() / "mode", "slow /media/clip.ogv");
    QvTest::LocalServer server("http_server.py", {"--root", folder.string(), "--mode-file",
                                                  (home.Path() / "mode").string(), "--stall", "600"});
    ASSERT_NE(server.Port(), 0);
    home.WriteIni("LOGFLAG_MCI=1\n[General]\nTransferStallTimeout=600\n");
    const Screen screen;
    PlayerRun player(home, false, {"http://127.0.0.1:" + std::to_string(server.Port()) + "/video.chn"});

    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kBlue; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << player.Output() << home.LogText();
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << home.LogText();
    const std::vector<std::string> waits = home.LogLinesAfter("MfPlayerObject::OpenURL: ");
    ASSERT_EQ(waits.size(), 1u) << home.LogText();
    EXPECT_TRUE(waits[0].ends_with(" (channel: media\\clip.ogv) is still to come; the medium waits")) << waits[0];
    EXPECT_FALSE(server.JournalWhere("path", "/media/clip.ogv").empty()) << "the transfer was under way";
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

TEST(VideoSlide, TheClipPlaysOverItsObjectAndItsEndLeavesTheSlide)
{
    const PlayerHome home({});
    const auto channel = home.Path() / "channel/video.chn";
    ASSERT_TRUE(QvTest::WriteOggClip(home.Path() / "channel/clip.ogv", 2.0));
    QvTest::WriteFile(channel, VideoThenGreen("clip.ogv"));
    ExpectPlayedToItsEnd(home, channel);
}

// 3840 x 2160 frames drawn full size on the GTK thread can take many times
// the clip's length on a slow machine and hold the slide; scaled to the
// object's rectangle first, the clip shows and ends its slide as any clip.
TEST(VideoSlide, AFourKClipIsScaledToItsRectangleAndItsEndLeavesTheSlide)
{
    const PlayerHome home({});
    const auto channel = home.Path() / "channel/video.chn";
    ASSERT_TRUE(QvTest::WriteH264Clip(home.Path() / "channel/clip.mkv", 2.0, 3840, 2160));
    QvTest::WriteFile(channel, VideoThenGreen("clip.mkv"));
    ExpectPlayedToItsEnd(home, channel);
}

// Builds the registry that GST_PLUGIN_PATH and GST_REGISTRY name, with the
// tests' plugin in it, in a process of its own: made by the program at its
// first media, a new registry takes seconds of its start. True when it
// lists the stalling decoder.
bool RegistryHasTheStallingDecoder(const PlayerHome& home)
{
    PlayerRun inspect(home, {"/usr/bin/gst-inspect-1.0", "qvstalldec"});
    return inspect.WaitForExit() == 0;
}

// What the window shows in its lowest sixth, where the ticker runs.
std::size_t TickerBand(const Screen& screen, const Screen::Area& area)
{
    const Screen::Picture picture = screen.Grab();
    std::size_t hash = 0;
    for (int y = area.y + area.height * 5 / 6; y < area.y + area.height && y < picture.height; ++y)
        for (int x = area.x; x < area.x + area.width && x < picture.width; ++x)
            hash = hash * 1000003u ^ picture.At(x, y);
    return hash;
}

// The slide's clip is a file the player copies and plays like any clip, but
// the tests' GStreamer plugin decodes it by reading a pipe that the test
// holds: the threads that describe and preroll it wait in read() for good,
// as on a hostile or stalled file. The GUI thread draws on: the ticker keeps
// moving meanwhile, the clip that does not preroll within its ten seconds
// fails its slide, and SIGTERM ends the program within two seconds.
TEST(VideoSlide, AClipThatStallsHoldsNeitherTheTickerNorTheEnd)
{
    const PlayerHome home({});
    const auto folder = home.Path() / "channel";
    const auto channel = folder / "stalled.chn";
    ASSERT_TRUE(QvTest::WriteOggClip(home.Path() / "clip.ogv", 2.0));
    QvTest::StalledMedium stalled(home.Path() / "decoder-input", home.Path() / "clip.ogv");
    ASSERT_TRUE(stalled.Ready());
    QvTest::WriteFile(folder / "stalled.ogv", "QVSTALL " + stalled.Path().string() + "\n");
    QvTest::WriteFile(folder / "news.rss",
                      "<rss><channel><item><title>The ticker runs while the clip above it waits for data that "
                      "does not come</title></item></channel></rss>");
    QvTest::WriteFile(channel, "CHNL 1003\n"
                               "SLIDE \"Stalled\"\nBEGIN\n  ID 1\n"
                               "  OBJECT_BEGIN\n    MCIFILE \"stalled.ogv\"\n    MCIEVENT 1\n"
                               "    RECTANGLE \"clip\" 1600 400 4800 2800\n  OBJECT_END\n"
                               "  OBJECT_BEGIN\n    TICKER \"news.rss\"\n    TICKER_DIRECTION \"RightLeft\"\n"
                               "    FONT \"Liberation Sans\" 30\n    APEN 255 255 255\n"
                               "    RECTANGLE \"ticker\" 0 4000 6400 4800\n  OBJECT_END\n"
                               "  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n"
                               "SLIDE \"After\"\nBEGIN\n  ID 2\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n");
    // A registry of the run's own, so that the shared one never lists the
    // plugin.
    const QvTest::ScopedEnv plugins("GST_PLUGIN_PATH", QV_TEST_GST_PLUGINS);
    const QvTest::ScopedEnv registry("GST_REGISTRY", (home.Path() / "gst-registry.bin").string());
    ASSERT_TRUE(RegistryHasTheStallingDecoder(home));
    // The leak check at the end scans the sanitized program's whole heap for
    // longer than the deadline: this run is about the program's own end.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const QvTest::ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0");
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});

    ASSERT_TRUE(WaitUntil([&] { return stalled.ReadBlocks(player.Pid()); })) << home.LogText() << player.Output();
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid(), true) == kBlue; }))
        << std::hex << MiddleOfWindow(screen, player.Pid(), true) << "\n" << home.LogText();
    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);
    std::set<std::size_t> pictures;
    EXPECT_TRUE(WaitUntil([&] {
        pictures.insert(TickerBand(screen, *area));
        return pictures.size() >= 6;
    })) << pictures.size() << " pictures of the ticker\n" << home.LogText();
    EXPECT_TRUE(stalled.ReadBlocks(player.Pid())) << "the clip was still being read";
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid(), true) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid(), true) << "\n" << home.LogText();
    EXPECT_TRUE(home.LogHas("SlideHelper::GoSlide: Slide: After; Previous Slide: Stalled")) << home.LogText();
    EXPECT_TRUE(stalled.ReadBlocks(player.Pid())) << "the pipelines wait on";

    const std::optional<int> exit = player.TerminateWithin(SIGTERM, std::chrono::seconds(2));
    ASSERT_TRUE(exit.has_value()) << "still running two seconds after SIGTERM\n" << home.LogText();
    EXPECT_EQ(*exit, 0) << player.Output();
    EXPECT_TRUE(home.LogHas("WinMain: termination signal, shutting down")) << home.LogText();
}

// The screensaver build leaves a slide whose medium failed at once, while
// it handles the failure's notice. The slide's second medium failed too,
// and its notice, still queued then, names a medium of the slide left: it
// must not move the next slide on.
TEST(VideoSlide, ANoticeOfAMediumOfTheSlideLeftDoesNotMoveTheNextSlideOn)
{
    PlayerHome home({});
    const auto channel = home.Path() / "channel/missing.chn";
    QvTest::WriteFile(channel, "CHNL 1003\n"
                               "SLIDE \"Missing\"\nBEGIN\n  ID 1\n"
                               "  OBJECT_BEGIN\n    MCIFILE \"first-missing.ogv\"\n    MCIEVENT 1\n"
                               "    RECTANGLE \"first\" 400 400 3000 2000\n  OBJECT_END\n"
                               "  OBJECT_BEGIN\n    MCIFILE \"second-missing.ogv\"\n    MCIEVENT 1\n"
                               "    RECTANGLE \"second\" 3400 400 6000 2000\n  OBJECT_END\n"
                               "  COLOR 255 0 0 TYPE 0\n  SECONDS 600\nEND\n"
                               "SLIDE \"Next\"\nBEGIN\n  ID 2\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n"
                               "SLIDE \"Third\"\nBEGIN\n  ID 3\n  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n");
    home.WriteIni("LOGFLAG_QV_MESSAGES=1\n[Screen Saver]\nChannel=" + channel.string() + "\n");
    const Screen screen;
    PlayerRun saver(home, true, {"/s"});
    const auto log = [&] { return home.LogText("QvSs.log"); };

    ASSERT_TRUE(WaitUntil([&] { return home.LogHas("Slide: Next; Previous Slide: Missing", "QvSs.log"); })) << log();
    // Both notices handled, and the slide tick after them: whatever the
    // second notice did has been done.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string text = log();
        std::size_t at = 0;
        for (int notice = 0; notice < 2; ++notice) {
            at = text.find("QV_DIRECTSHOW_NOTIFICATION", at);
            if (at == std::string::npos) return false;
            ++at;
        }
        return text.find("LumivueApp::ChangeSlide nSeconds", at) != std::string::npos;
    })) << log();
    EXPECT_FALSE(home.LogHas("Slide: Third", "QvSs.log")) << log();
    EXPECT_EQ(screen.Pixel(screen.Width() / 2, screen.Height() / 2), kGreen);
}

} // namespace
