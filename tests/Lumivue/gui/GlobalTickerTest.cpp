// Global objects of one name and feed run one ticker across slides: the next
// slide's ticker goes on where the last slide's was, instead of starting
// again from the right edge.
#include "ChannelCorpus.h"

#include "support/TestEnvironment.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

// A slide of one colour with the global ticker over the left half of its
// lower part: one long item of green capitals, moving at the slowest speed.
std::string SlideWithTicker(const char* name, int id, const char* colour)
{
    return std::string("SLIDE \"") + name + "\"\nBEGIN\n  ID " + std::to_string(id) +
           "\n  OBJECT_BEGIN\n    IS_GLOBAL 1\n    COLOR 0 0 0 TYPE 0\n    FONT \"Liberation Sans\" 60\n"
           "    APEN 0 255 0\n    TICKER \"news.rss\"\n    TICKER_DIRECTION \"RightLeft\"\n    TICKER_SPEED 0\n"
           "    RECTANGLE \"ticker\" 0 3600 3200 4400\n  OBJECT_END\n  COLOR " +
           colour + " TYPE 0\n  SECONDS 600\nEND\n";
}

TEST(GlobalTicker, GoesOnAcrossASlideChangeInsteadOfStartingAgain)
{
    const PlayerHome home({});
    const std::filesystem::path channel = home.Path() / "ticker/channel.chn";
    QvTest::WriteFile(channel.parent_path() / "news.rss",
                      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>t</title><item><title>" +
                          std::string(80, 'M') + "</title></item></channel></rss>");
    QvTest::WriteFile(channel, "CHNL 1003\n" + SlideWithTicker("First", 1, "255 0 0") +
                                   SlideWithTicker("Second", 2, "0 0 255"));
    const Screen screen;
    PlayerRun player(home, false, {channel.string()});
    ASSERT_TRUE(WaitUntil([&] { return QvTest::MiddleOfWindow(screen, player.Pid()) == kRed; }))
        << player.Output() << "\n" << home.LogText();
    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);

    // The left eighth of the ticker's band (below the toolbar, the slide
    // fills the rest of the window but for thin bars at its sides).
    constexpr int kToolbar = 44;
    const int slideHeight = area->height - kToolbar;
    const QvTest::Box leftEnd{area->x + area->width / 64, area->y + kToolbar + slideHeight * 3600 / 4800,
                              area->width / 8, slideHeight * 800 / 4800};
    const auto textAtLeftEnd = [&] { return QvTest::CountNear(screen.Grab(), leftEnd, kGreen, 0) >= 20; };
    // The item has come in from the right and fills the band.
    ASSERT_TRUE(WaitUntil(textAtLeftEnd)) << home.LogText();

    screen.MovePointer(area->x + area->width / 2, area->y + area->height / 2);
    screen.Tap(XK_Right);
    ASSERT_TRUE(WaitUntil([&] { return QvTest::MiddleOfWindow(screen, player.Pid()) == kBlue; }));
    // The same ticker, where it was: a ticker started again would leave the
    // band's left end empty for seconds while its item comes in.
    EXPECT_TRUE(textAtLeftEnd());
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

} // namespace
