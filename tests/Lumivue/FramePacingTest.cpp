// The player window's frames follow the repaint thread's rounds: a slide
// that moves draws at most one frame per round (60 a second), whatever else
// asks for a paint within the round, and a still slide draws nothing and
// wakes nothing, however long it stands. The rounds are run one by one on the
// manual clock, with the window's messages dispatched between them.
#include "PlayerWindowFixture.h"

#include "Lib/model/PlayedSlide.h"

#include <algorithm>
#include <map>

namespace QvLumivueTest {
namespace {

using Activity = QvLumivue::LumivueApp::RepaintActivity;

constexpr ULONGLONG kSecond = 1000000000ULL;

class FramePacing : public PlayerWindowFixture {
protected:
    // A right-to-left ticker across the slide, fed by a local file, on a
    // slide of 100 seconds: its progress band is redrawn every 33 ms too.
    void PlayTickerSlide()
    {
        const auto feed = Write("news.rss", "<rss><channel><item><title>First headline</title></item>"
                                            "<item><title>Second headline</title></item></channel></rss>");
        Play("SLIDE \"news\" SECONDS 100 "
             "OBJECT_BEGIN \"ticker\" TICKER \"" + feed.string() + "\" TICKER_DIRECTION \"RightLeft\" "
             "FONT \"Liberation Sans\" 15 APEN 255 255 255 RECTANGLE \"ticker\" 0 3800 6400 4800 OBJECT_END "
             "COLOR 20 20 60 TYPE 0 END");
    }

    // The frames presented from the given index on, counted per whole
    // second of the manual clock.
    std::map<ULONGLONG, int> FramesPerSecond(std::size_t from) const
    {
        std::map<ULONGLONG, int> perSecond;
        for (std::size_t i = from; i < m_presenter->presented.size(); ++i) ++perSecond[m_presenter->presented[i] / kSecond];
        return perSecond;
    }
};

TEST_F(FramePacing, AMovingSlideDrawsOneFramePerRoundAndSixtyASecond)
{
    PlayTickerSlide();
    ASSERT_TRUE(App().DrawsProgressBand());
    ASSERT_NE(App().GetSlideHelper().GetCurrentSlide()->HasTicker(), false);
    m_gate.SetOpen(false);
    App().StartRepaintThread();
    const std::size_t before = m_presenter->presented.size();

    const std::uint64_t rounds = RunRounds(std::chrono::seconds(10));
    const std::size_t frames = m_presenter->presented.size() - before;

    // The rounds keep the pace of 16666 us.
    EXPECT_GE(rounds, 599u);
    EXPECT_LE(rounds, 601u);
    // The ticker moved in every round, and the band's paints between the
    // rounds went into the rounds' frames.
    EXPECT_LE(frames, rounds);
    EXPECT_GE(frames + 1, rounds);
    const std::map<ULONGLONG, int> perSecond = FramesPerSecond(before);
    ASSERT_FALSE(perSecond.empty());
    for (const auto& [second, count] : perSecond) EXPECT_LE(count, 60) << "second " << second;
}

TEST_F(FramePacing, APaintHeldWithinARoundIsDrawnWithTheNextRoundsFrame)
{
    PlayTickerSlide();
    m_gate.SetOpen(false);
    App().StartRepaintThread();
    ASSERT_TRUE(m_gate.AwaitRound());
    Pump(); // the round's frame
    const std::size_t drawn = m_presenter->presented.size();

    // A second paint within the round is not drawn now...
    InvalidateRect(m_window, nullptr, FALSE);
    Pump();
    EXPECT_EQ(m_presenter->presented.size(), drawn);
    // ... but with the next round's frame, which is one frame.
    m_gate.Release();
    ASSERT_TRUE(m_gate.AwaitRound());
    Pump();
    EXPECT_EQ(m_presenter->presented.size(), drawn + 1);

    // A held paint is not lost when the frames stop being paced: the
    // window is left to repaint it whole, not only the ticker's band.
    InvalidateRect(m_window, nullptr, FALSE);
    Pump();
    EXPECT_EQ(m_presenter->presented.size(), drawn + 1);
    m_gate.SetOpen(true);
    App().StopTimer();
    RECT invalid{};
    ASSERT_TRUE(GetUpdateRect(m_window, &invalid, FALSE));
    EXPECT_EQ(invalid.left, 0);
    EXPECT_EQ(invalid.top, 0);
    EXPECT_EQ(invalid.right, 640);
    EXPECT_EQ(invalid.bottom, 360);
}

TEST_F(FramePacing, AStillSlideDrawsNothingAndNothingWakesForIt)
{
    // No run time: no progress band either.
    Play("SLIDE \"still\" SECONDS 0 "
         "OBJECT_BEGIN \"headline\" TEXT \"Welcome to the lobby\" FONT \"Liberation Sans\" 30 APEN 255 255 255 "
         "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END COLOR 20 20 60 TYPE 0 END");
    ASSERT_FALSE(App().DrawsProgressBand());
    m_gate.SetOpen(false);
    App().StartRepaintThread();
    ASSERT_TRUE(AwaitActivity(Activity::Waiting));
    const std::size_t frames = m_presenter->presented.size();
    const std::size_t sleeps = m_clock.Sleeps().size();

    // A minute in steps of a repaint round, with what the window has due
    // dispatched after each step.
    std::map<UINT_PTR, int> timers;
    for (int step = 0; step < 3600; ++step) {
        m_clock.Advance(std::chrono::microseconds(16666));
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER) ++timers[message.wParam];
            DispatchMessageW(&message);
        }
    }
    EXPECT_EQ(m_presenter->presented.size(), frames);
    EXPECT_EQ(m_clock.Sleeps().size(), sleeps);
    EXPECT_EQ(App().GetRepaintActivity(), Activity::Waiting);
    // Only the slow timers of the player: the slide tick, the tray and the
    // screensaver inhibition; no progress band.
    EXPECT_EQ(timers.count(QvLumivue::kProgressBandTimer), 0u);
    int wakes = 0;
    for (const auto& [id, count] : timers) wakes += count;
    EXPECT_LE(wakes, 60 + 180 + 2);
}

TEST_F(FramePacing, TheProgressBandTimerRunsOnlyWhileASlideDrawsItsBand)
{
    Play("SLIDE \"timed\" SECONDS 20 COLOR 20 20 60 TYPE 0 END\r\n"
         "SLIDE \"untimed\" SECONDS 0 COLOR 60 20 20 TYPE 0 END\r\n");
    struct Step {
        const wchar_t* slide;
        bool band;
    };
    for (const Step step : {Step{L"timed", true}, Step{L"untimed", false}, Step{L"timed", true}}) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(step.slide));
        for (int turn = 0; turn < 3 && App().GetSlideHelper().GetCurrentSlide()->GetName() != step.slide; ++turn)
            App().GoSlideInDirection(1);
        ASSERT_EQ(App().GetSlideHelper().GetCurrentSlide()->GetName(), step.slide);
        int bandTicks = 0;
        for (int tick = 0; tick < 10; ++tick) {
            m_clock.Advance(std::chrono::milliseconds(33));
            MSG message;
            while (PeekMessageW(&message, m_window, WM_TIMER, WM_TIMER, PM_REMOVE))
                if (message.wParam == QvLumivue::kProgressBandTimer) ++bandTicks;
        }
        EXPECT_EQ(App().DrawsProgressBand(), step.band);
        if (step.band)
            EXPECT_GE(bandTicks, 9);
        else
            EXPECT_EQ(bandTicks, 0);
    }
}

} // namespace
} // namespace QvLumivueTest
