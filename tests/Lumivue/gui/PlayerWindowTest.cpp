// The player program in its window on the display of the test: what it
// shows, the keys it takes, what it logs and how it ends.
#include "PlayerProgram.h"

#include <X11/keysym.h>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using QvTest::ColourSlide;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::MiddleOfWindow;
using QvTest::WaitUntil;
using ::testing::ElementsAre;

constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

TEST(PlayerWindow, PlaysTheSlidesInTurnStepsOnArrowKeysAndEndsOnSigtermWritingItsIni)
{
    // Red gives way to blue by its timer; blue and green wait for a key.
    const PlayerHome home({{"Red", kRed, 3}, {"Blue", kBlue, 600}, {"Green", kGreen, 600}});
    const Screen screen;
    PlayerRun player(home, false, {home.Channel().string()});
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kRed; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << player.Output();
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kBlue; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << home.LogText();

    // Without a window manager the keyboard follows the pointer.
    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);
    screen.MovePointer(area->x + area->width / 2, area->y + area->height / 2);
    screen.Tap(XK_Right);
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid());
    screen.Tap(XK_Left);
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kBlue; }))
        << std::hex << MiddleOfWindow(screen, player.Pid());

    EXPECT_TRUE(home.LogHas("WinMain(lpszCmdParam='" + home.Channel().string() + "')"));
    EXPECT_THAT(home.LogLinesAfter("SlideHelper::GoSlide: Slide: "),
                ElementsAre("Red", "Blue; Previous Slide: Red", "Green; Previous Slide: Blue",
                            "Blue; Previous Slide: Green"));

    // The ini held the logging flags only: the channel and the window's
    // place are written at the end.
    ASSERT_EQ(home.IniValue(L"Screen Saver", L"Channel"), "");
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
    EXPECT_TRUE(home.LogHas("WinMain: termination signal, shutting down"));
    EXPECT_EQ(home.IniValue(L"Screen Saver", L"Channel"), home.Channel().string());
    EXPECT_EQ(home.IniValue(L"Player", L"W"), std::to_string(area->width));
    EXPECT_EQ(home.IniValue(L"Player", L"H"), std::to_string(area->height));
}

// The toolbar is drawn and takes clicks from the window's first showing,
// before anything resized the window.
TEST(PlayerWindow, TheToolbarIsDrawnAndClickableFromTheStart)
{
    const PlayerHome home({{"Red", kRed, 600}, {"Blue", kBlue, 600}});
    const Screen screen;
    PlayerRun player(home, false, {home.Channel().string()});
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kRed; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << player.Output();
    const auto area = screen.WindowOf(player.Pid());
    ASSERT_TRUE(area);

    // The band along the top (44 pixels at 96 DPI): the light grey ground
    // at both ends, the dark glyph of the next button (the third from the
    // left) in its middle.
    constexpr int kSide = 44;
    constexpr unsigned long kBandGrey = 0xF2F2F2, kGlyph = 0x404040;
    const auto band = [&](int x, int y) { return screen.Pixel(area->x + x, area->y + y); };
    EXPECT_TRUE(WaitUntil([&] {
        return band(2 * kSide + 2, 2) == kBandGrey && band(area->width - 2, kSide - 3) == kBandGrey &&
               band(2 * kSide + kSide / 2, kSide / 2) == kGlyph;
    })) << std::hex << band(2 * kSide + 2, 2) << " " << band(area->width - 2, kSide - 3) << " "
        << band(2 * kSide + kSide / 2, kSide / 2);

    // A click on the next button shows the next slide.
    screen.MovePointer(area->x + 2 * kSide + kSide / 2, area->y + kSide / 2);
    screen.Click();
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kBlue; }))
        << std::hex << MiddleOfWindow(screen, player.Pid()) << "\n" << home.LogText();
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

TEST(PlayerWindow, FullScreenCoversTheScreenAndAnInterruptEndsItWritingItsIni)
{
    const Screen screen;
    const int width = screen.Width(), height = screen.Height();
    // In the screen's shape and without the toolbar's band, so that the slide
    // fills the screen but for the progress band along its bottom.
    const PlayerHome home({{"Red", kRed, 600, std::to_string(width) + ":" + std::to_string(height)}});
    home.WriteIni("[Player]\nStyle=2\nPlayOptions=32\n");
    PlayerRun player(home, false, {home.Channel().string()});
    const auto covered = [&] {
        const auto area = screen.WindowOf(player.Pid());
        if (!area || area->x != 0 || area->y != 0 || area->width != width || area->height != height) return false;
        for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height / 2}, {width - 1, height / 2},
                                   {width / 2, height / 2}})
            if (screen.Pixel(x, y) != kRed) return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(covered)) << std::hex << screen.Pixel(0, 0) << " " << screen.Pixel(width - 1, height / 2)
                                    << "\n" << home.LogText();
    // An interrupt ends the run as a termination does.
    EXPECT_EQ(player.Terminate(SIGINT), 0) << player.Output();
    EXPECT_EQ(home.IniValue(L"Screen Saver", L"Channel"), home.Channel().string());
    EXPECT_EQ(home.IniValue(L"Player", L"Style"), "2");
}

} // namespace
