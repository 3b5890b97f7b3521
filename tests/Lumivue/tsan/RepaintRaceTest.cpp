// The repaint thread against slide changes on the GUI thread: it reads only
// the snapshot the GUI thread publishes, so the ThreadSanitizer build finds
// no race while slides with moving objects come and go under it.
#include "Lumivue/AppFixture.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/PlayerSettingsManager.h"

#include <atomic>
#include <thread>

namespace QvLumivueTest {
namespace {

TEST_F(AppFixture, TheRepaintThreadRunsWhileSlidesChange)
{
    // Objects with a show delay make a slide one that changes by itself.
    const auto path = home / "main.chn";
    QvTest::WriteFile(path, "CHNL 1002\r\n"
                            "SLIDE \"a\" RECTANGLE \"r\" 0 0 100 100 DELAY 1500 END "
                            "SLIDE \"b\" RECTANGLE \"r\" 0 0 100 100 DELAY 1500 END "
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

} // namespace
} // namespace QvLumivueTest
