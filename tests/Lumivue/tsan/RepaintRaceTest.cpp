// The repaint thread against the GUI thread: it reads only the snapshot the
// GUI thread publishes, and it moves the tickers that the GUI thread's
// paints draw only under the tickers' own lock, so the ThreadSanitizer build
// finds no race while slides with moving objects come and go under it, nor
// while the window paints a ticker it moves.
#include "Lumivue/AppFixture.h"
#include "Lumivue/PlayerWindowFixture.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/PlayerSettingsManager.h"

#include <atomic>
#include <thread>

namespace QvLumivueTest {
namespace {

TEST_F(AppFixture, TheRepaintThreadRunsWhileSlidesChange)
{
    // A ticker makes a slide one that the thread moves every frame; the
    // still slide between them sends the thread back to its wait.
    const auto feed = home / "news.rss";
    QvTest::WriteFile(feed, "<rss><channel><item><title>One</title></item></channel></rss>");
    const std::string ticker = "OBJECT_BEGIN \"t\" TICKER \"" + feed.string() +
                               "\" TICKER_DIRECTION \"RightLeft\" RECTANGLE \"t\" 0 0 100 100 OBJECT_END ";
    const auto path = home / "main.chn";
    QvTest::WriteFile(path, "CHNL 1002\r\n"
                            "SLIDE \"a\" " + ticker + "END "
                            "SLIDE \"b\" " + ticker + "END "
                            "SLIDE \"c\" END");
    globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(path.wstring());
    std::atomic<int> rounds{0};
    std::atomic<int> paced{0}; // rounds that repainted a moving slide
    clock.SetSleepHook([&](DWORD milliseconds) {
        ++rounds;
        if (milliseconds != 10) ++paced;
    });
    Make(false);
    app->doReadSlides();
    app->GoSlideInDirection(1);
    app->StartRepaintThread();
    // Slide changes go on until the thread has run a good many rounds
    // (bounded, so that a thread that never runs fails rather than hangs).
    for (int step = 0; step < 200000 && (rounds.load() < 200 || paced.load() < 20); ++step) {
        app->GoSlideInDirection(step % 3 == 2 ? 2 : 1);
        app->UpdatePaintSlide(app->GetSlideHelper().GetCurrentSlide());
        std::this_thread::yield();
    }
    app->StopTimer();
    EXPECT_GE(rounds.load(), 200);
    EXPECT_GE(paced.load(), 20);
    EXPECT_FALSE(app->IsRepaintThreadRunning());
}

using TickerPaintRace = PlayerWindowFixture;

TEST_F(TickerPaintRace, TheWindowPaintsTheTickersTheRepaintThreadMoves)
{
    // Short items moving fast: lines leave the box and new ones come in
    // while the paints go on, both directions that move, and the window
    // resized now and then.
    const auto feed = Write("news.rss", "<rss><channel><item><title>One</title></item>"
                                        "<item><title>Two</title></item><item><title>Three</title></item>"
                                        "</channel></rss>");
    Play("SLIDE \"news\" SECONDS 1000 "
         "OBJECT_BEGIN \"across\" TICKER \"" + feed.string() + "\" TICKER_DIRECTION \"RightLeft\" TICKER_SPEED 10 "
         "FONT \"Liberation Sans\" 15 RECTANGLE \"across\" 0 3800 6400 4800 OBJECT_END "
         "OBJECT_BEGIN \"up\" TICKER \"" + feed.string() + "\" TICKER_DIRECTION \"BottomTop\" TICKER_SPEED 10 "
         "TICKER_PAUSEITEM 1 FONT \"Liberation Sans\" 15 RECTANGLE \"up\" 0 0 3200 1600 OBJECT_END "
         "COLOR 20 20 60 TYPE 0 END");
    App().StartRepaintThread(); // free running on the manual clock
    const std::size_t before = m_presenter->presented.size();
    for (int step = 0; step < 200000 && (m_gate.Rounds() < 200 || m_presenter->presented.size() - before < 200); ++step) {
        // Now and then the window changes size, so the slide is laid out again.
        if (step % 25 == 24) MoveWindow(m_window, 0, 0, step % 50 == 49 ? 640 : 600, 360, TRUE);
        InvalidateRect(m_window, nullptr, FALSE);
        Pump();
    }
    App().StopTimer();
    EXPECT_GE(m_gate.Rounds(), 200u);
    EXPECT_GE(m_presenter->presented.size() - before, 200u);
}

} // namespace
} // namespace QvLumivueTest
