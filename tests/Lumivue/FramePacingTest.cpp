// The player window's frames follow the repaint thread's rounds: a slide
// that moves draws at most one frame per round (60 a second), whatever else
// asks for a paint within the round, and a still slide draws nothing and
// wakes nothing, however long it stands. The thread wakes only for what must
// be drawn: a ticker every frame, a clock at its next visible change. The rounds are run one by one on the
// manual clock, with the window's messages dispatched between them.
#include "PlayerWindowFixture.h"

#include "ImageFixtures.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Time/Calendar.h"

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

TEST_F(FramePacing, AMasterSlidesTickerMovesUnderAStillSlide)
{
    // The slide itself holds only a text and has no run time; the ticker is
    // its master's.
    const auto feed = Write("news.rss", "<rss><channel><item><title>First headline</title></item></channel></rss>");
    Play("SLIDE \"lobby\" SECONDS 0 MASTERID 20 "
         "OBJECT_BEGIN \"headline\" TEXT \"Welcome\" FONT \"Liberation Sans\" 30 APEN 255 255 255 "
         "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END COLOR 20 20 60 TYPE 0 END\r\n"
         "SLIDE \"frame\" MASTER ID 20 "
         "OBJECT_BEGIN \"ticker\" TICKER \"" + feed.string() + "\" TICKER_DIRECTION \"RightLeft\" "
         "FONT \"Liberation Sans\" 15 APEN 255 255 255 RECTANGLE \"ticker\" 0 3800 6400 4800 OBJECT_END END");
    ASSERT_EQ(App().GetSlideHelper().GetCurrentSlide()->GetName(), L"lobby");
    ASSERT_FALSE(App().DrawsProgressBand());
    m_gate.SetOpen(false);
    App().StartRepaintThread();
    const std::size_t before = m_presenter->presented.size();

    const std::uint64_t rounds = RunRounds(std::chrono::seconds(2));
    const std::size_t frames = m_presenter->presented.size() - before;

    EXPECT_NE(App().GetRepaintActivity(), Activity::Waiting);
    EXPECT_GE(rounds, 119u);
    EXPECT_GE(frames + 1, rounds) << "the master's ticker did not move every round";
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
    // Only the slow timers of the player: the slide tick and the
    // screensaver inhibition, and the tray's one refresh after the start;
    // no progress band, and no tray refresh while its state stays.
    EXPECT_EQ(timers.count(QvLumivue::kProgressBandTimer), 0u);
    EXPECT_LE(timers[QvLumivue::kTrayTimer], 1);
    int wakes = 0;
    for (const auto& [id, count] : timers) wakes += count;
    EXPECT_LE(wakes, 60 + 2 + 1);
}

// A 20 x 20 GIF of two frames of 100 ms.
std::string TwoFrameGif()
{
    QvTest::GifPicture gif;
    gif.width = gif.height = 20;
    for (const std::uint8_t colour : {1, 2}) {
        QvTest::GifFrameSpec frame;
        frame.width = frame.height = 20;
        frame.delay = 10;
        frame.indexes.assign(400, colour);
        gif.frames.push_back(frame);
    }
    return QvTest::MakeGif(gif);
}

TEST_F(FramePacing, EachKindOfSlideWakesTheRepaintThreadOnlyForWhatMustBeDrawn)
{
    const auto feed = Write("news.rss", "<rss><channel><item><title>First headline</title></item></channel></rss>");
    const auto gif = Write("anim.gif", TwoFrameGif());
    const auto slide = [](const char* name, const std::string& object) {
        return std::string("SLIDE \"") + name + "\" SECONDS 0 " + object + " COLOR 20 20 60 TYPE 0 END\r\n";
    };
    Play(slide("still", "OBJECT_BEGIN \"headline\" TEXT \"Welcome\" RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END") +
         slide("seconds", "OBJECT_BEGIN \"clock\" CLOCK_FORMAT \"HH:mm:ss\" RECTANGLE \"clock\" 200 200 6200 1400 OBJECT_END") +
         slide("minutes", "OBJECT_BEGIN \"clock\" CLOCK_FORMAT \"HH:mm 'sharp'\" RECTANGLE \"clock\" 200 200 6200 1400 OBJECT_END") +
         slide("gif", "OBJECT_BEGIN \"anim\" BIMAGE \"" + gif.string() + "\" RECTANGLE \"anim\" 200 200 1200 1200 OBJECT_END") +
         slide("ticker", "OBJECT_BEGIN \"ticker\" TICKER \"" + feed.string() +
                             "\" TICKER_DIRECTION \"RightLeft\" RECTANGLE \"ticker\" 0 3800 6400 4800 OBJECT_END"));
    // 12:00:00.250 UTC on a day of 2024.
    constexpr ULONGLONG kNoon = 133'500'000'000'000'000ULL / QvPlatform::kTicksPerDay * QvPlatform::kTicksPerDay +
                                12 * 3600 * QvPlatform::kTicksPerSecond;
    const ULONGLONG now = kNoon + QvPlatform::kTicksPerSecond / 4;
    struct Case {
        const wchar_t* slide;
        std::optional<ULONGLONG> wake;
    };
    const Case cases[] = {
        {L"still", std::nullopt},                                  // nothing changes
        {L"seconds", kNoon + QvPlatform::kTicksPerSecond},         // the next second
        {L"minutes", kNoon + 60 * QvPlatform::kTicksPerSecond},    // the next minute: 's' is quoted
        {L"gif", std::nullopt},                                    // its frames come from its own timers
        {L"ticker", now + 166'660},                                // the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(c.slide));
        for (int turn = 0; turn < 5 && App().GetSlideHelper().GetCurrentSlide()->GetName() != c.slide; ++turn)
            App().GoSlideInDirection(1);
        const auto shown = App().GetSlideHelper().GetCurrentSlide();
        ASSERT_EQ(shown->GetName(), c.slide);
        const auto plan = QvLumivue::LumivueApp::PlanRepaint(shown.get(), nullptr);
        EXPECT_EQ(QvLumivue::LumivueApp::NextRepaintWake(plan, now), c.wake);
    }
}

// A clock showing seconds is drawn once a second, when its text changes,
// and the thread does not run its frame rounds for it.
TEST_F(FramePacing, AClockSlideIsDrawnAtEachSecondAndNoMore)
{
    Play("SLIDE \"clock\" SECONDS 0 OBJECT_BEGIN \"clock\" CLOCK_FORMAT \"HH:mm:ss\" FONT \"Liberation Sans\" 30 "
         "APEN 255 255 255 RECTANGLE \"clock\" 200 200 6200 1400 OBJECT_END COLOR 20 20 60 TYPE 0 END");
    m_gate.SetOpen(false);
    App().StartRepaintThread();
    ASSERT_TRUE(AwaitActivity(Activity::AwaitingClock));
    const std::size_t frames = m_presenter->presented.size();
    const std::size_t sleeps = m_clock.Sleeps().size();
    const QvLib::CObjClock& clock = *App().GetSlideHelper().GetCurrentSlide()->GetDisplayObjects().front()->GetClock();

    // Ten seconds in steps of a repaint round; the thread, woken at each
    // second, has the GUI thread refresh the clock, which repaints it.
    std::vector<CStringW> shown{clock.GetLastText()};
    std::size_t seconds = 0;
    for (int step = 0; step < 600; ++step) {
        const ULONGLONG second = m_clock.UtcNow() / QvPlatform::kTicksPerSecond;
        m_clock.Advance(std::chrono::microseconds(16666));
        Pump();
        if (m_clock.UtcNow() / QvPlatform::kTicksPerSecond != second) {
            ++seconds;
            // A new second: the thread wakes and has the GUI thread refresh
            // the clock, which is awaited (bounded in real time), and then
            // reckons its next wake-up before the clock moves on.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (clock.GetLastText() == shown.back() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
                Pump();
            }
            ASSERT_NE(clock.GetLastText(), shown.back()) << "step " << step;
            ASSERT_TRUE(AwaitActivity(Activity::AwaitingClock));
        }
        if (shown.back() != clock.GetLastText()) shown.push_back(clock.GetLastText());
    }
    ASSERT_TRUE(AwaitActivity(Activity::AwaitingClock));
    Pump(); // the last refresh's paint
    EXPECT_GE(seconds, 9u);
    EXPECT_EQ(shown.size(), seconds + 1) << "one new text a second";
    const std::size_t drawn = m_presenter->presented.size() - frames;
    EXPECT_GE(drawn, seconds);
    EXPECT_LE(drawn, seconds + 1);
    EXPECT_EQ(m_clock.Sleeps().size(), sleeps) << "no frame rounds";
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
