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
    clock.SetSleepHook([&rounds](DWORD) { ++rounds; });
    Make(false);
    app->doReadSlides();
    app->GoSlideInDirection(1);
    app->StartRepaintThread();
    for (int step = 0; step < 60; ++step) {
        app->GoSlideInDirection(step % 3 == 2 ? 2 : 1);
        app->UpdatePaintSlide(app->GetSlideHelper().GetCurrentSlide());
        std::this_thread::yield();
    }
    app->StopTimer();
    EXPECT_GT(rounds.load(), 0);
    EXPECT_FALSE(app->IsRepaintThreadRunning());
}

} // namespace
} // namespace QvLumivueTest
