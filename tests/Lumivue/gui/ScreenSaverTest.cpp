// The screensaver build of the program (started through its link) on the
// display of the test: over the whole screen until a key or the pointer ends
// it, and in the preview inside another program's window.
#include "PlayerProgram.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::Screen;
using QvTest::WaitUntil;

constexpr unsigned long kRed = 0xFF0000;

// A home whose configured channel (the screensaver's) is one red slide.
class ScreenSaver : public ::testing::Test {
protected:
    explicit ScreenSaver(const std::string& settings = {})
    {
        m_home.WriteIni("[Screen Saver]\nChannel=" + m_home.Channel().string() + "\n" + settings);
    }

    // Starts the screensaver over the screen and waits until it shows.
    void StartOverTheScreen()
    {
        m_saver.emplace(m_home, true, std::vector<std::string>{"/s"});
        ASSERT_TRUE(WaitUntil([&] {
            const auto area = m_screen.WindowOf(m_saver->Pid());
            return area && area->width == m_screen.Width() && area->height == m_screen.Height() &&
                   m_screen.Pixel(m_screen.Width() / 2, m_screen.Height() / 2) == kRed;
        })) << m_home.LogText("QvSs.log") << m_saver->Output();
    }

    PlayerHome m_home{{{"Red", kRed, 600}}};
    Screen m_screen;
    std::optional<PlayerRun> m_saver;
};

TEST_F(ScreenSaver, EndsOnAKey)
{
    StartOverTheScreen();
    m_screen.Tap(XK_a);
    EXPECT_EQ(m_saver->WaitForExit(), 0) << m_home.LogText("QvSs.log") << m_saver->Output();
}

// An interactive screensaver (the default) takes the pointer for its slides;
// one that is not ends when the pointer moves.
class NonInteractiveScreenSaver : public ScreenSaver {
protected:
    NonInteractiveScreenSaver() : ScreenSaver("InteractiveScreensaver=0\n") {}
};

TEST_F(NonInteractiveScreenSaver, EndsOnAPointerMoveOf50PixelsAfterTheStartGrace)
{
    StartOverTheScreen();
    // A move counts when it follows the one before within a tenth of a
    // second, so the pointer goes to and fro until the grace has passed.
    const int x = m_screen.Width() / 2, y = m_screen.Height() / 2;
    int step = 0;
    EXPECT_TRUE(WaitUntil([&] {
        m_screen.MovePointer(x + (++step % 2) * 50, y);
        return m_saver->HasEnded();
    })) << m_home.LogText("QvSs.log");
    EXPECT_EQ(m_saver->WaitForExit(), 0) << m_saver->Output();
    EXPECT_TRUE(m_home.LogHas("significant move (deltaX =   50", "QvSs.log"));
}

TEST_F(ScreenSaver, ThePreviewDrawsIntoTheGivenWindowAndEndsWithIt)
{
    const unsigned long parent = m_screen.CreateWindow({100, 100, 160, 120});
    PlayerRun preview(m_home, true, {"/p", std::to_string(parent)});
    EXPECT_TRUE(WaitUntil([&] { return m_screen.Pixel(parent, 80, 60) == kRed; }))
        << std::hex << m_screen.Pixel(parent, 80, 60) << "\n" << m_home.LogText("QvSs.log") << preview.Output();
    m_screen.DestroyWindow(parent);
    EXPECT_EQ(preview.WaitForExit(), 0) << m_home.LogText("QvSs.log") << preview.Output();
}

} // namespace
