// The player program plays a slide's video over the slide and leaves the
// slide when the clip ends, long before the slide's own time is up.
#include "PlayerProgram.h"
#include "servers/LocalServer.h"
#include "support/media/MediaFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::MiddleOfWindow;
using QvTest::WaitUntil;

constexpr unsigned long kBlue = 0x0000FF, kGreen = 0x00FF00;

// The clip's red after its encoding: near red, not exactly.
bool IsRed(unsigned long rgb) { return (rgb >> 16) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60; }

TEST(VideoSlide, TheClipPlaysOverItsObjectAndItsEndLeavesTheSlide)
{
    const PlayerHome home({});
    const auto channel = home.Path() / "channel/video.chn";
    ASSERT_TRUE(QvTest::WriteOggClip(home.Path() / "channel/clip.ogv", 2.0));
    // The video slide would stay ten minutes; its clip, played once, ends it.
    QvTest::WriteFile(channel, "CHNL 1003\n"
                               "SLIDE \"Video\"\nBEGIN\n  ID 1\n"
                               "  OBJECT_BEGIN\n    MCIFILE \"clip.ogv\"\n    MCIEVENT 1\n"
                               "    RECTANGLE \"clip\" 1600 1200 4800 3600\n  OBJECT_END\n"
                               "  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n"
                               "SLIDE \"After\"\nBEGIN\n  ID 2\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n");
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});

    ASSERT_TRUE(WaitUntil([&] { return IsRed(MiddleOfWindow(screen, player.Pid())); }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << player.Output() << home.LogText();
    // Around the video, the slide.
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

} // namespace
