#include "AppFixture.h"
#include "NavigationFixture.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/Commands.h"
#include "Lumivue/MainWindowTimers.h"
#include "Platform/Ui/Input.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/PlayerSettingsManager.h"

#include <gmock/gmock.h>

namespace QvLumivueTest {
namespace {

using namespace QvLumivue;

// A channel file on disk as the configured channel; the player reads it at
// its first show and changes slides on its one-second tick.
class SlideChangeTest : public AppFixture {
protected:
    void UseChannel(const std::string& body)
    {
        const auto path = home / "main.chn";
        QvTest::WriteFile(path, "CHNL 1002\r\n" + body);
        globals.GetSettingsManager()->GetGeneralSettingsManager().SetChannel(path.wstring());
    }

    std::string Current()
    {
        const LumivueApp::SlidePtr& slide = app->GetSlideHelper().GetCurrentSlide();
        return slide ? std::string(CStringA(slide->GetName())) : std::string("-");
    }

    // The slides on screen after each of count ticks.
    std::vector<std::string> Ticks(int count)
    {
        std::vector<std::string> shown;
        for (int tick = 0; tick < count; ++tick) {
            clock.Advance(std::chrono::seconds(1));
            HandlePlayerWM_TIMER(window, kMainTimer, *app);
            shown.push_back(Current());
        }
        return shown;
    }
};

TEST_F(SlideChangeTest, EachSlideShowsForItsSecondsThenTheNextOne)
{
    UseChannel("SLIDE \"a\" SECONDS 2 END SLIDE \"b\" SECONDS 3 END");
    Make(false);
    app->doReadSlides();
    EXPECT_EQ(Current(), "-"); // chosen, shown at the next tick
    EXPECT_EQ(Ticks(7), (std::vector<std::string>{"a", "a", "b", "b", "b", "a", "a"}));
    EXPECT_EQ(globals.CurrentState, QvUtils::STATE_IDLE);
}

// A shown slide hands its objects to the media factory, which starts their
// media and web content.
TEST_F(SlideChangeTest, AShownSlideStartsItsObjectsMedia)
{
    UseChannel("SLIDE \"a\" SECONDS 2 OBJECT_BEGIN \"v\" MCIFILE \"clip.ogv\" RECTANGLE \"v\" 0 0 9 9 OBJECT_END END");
    auto fake = std::make_unique<QvTest::FakeMedia>();
    const QvTest::FakeMedia& media = *fake;
    Make(false, nullptr, std::move(fake));
    app->doReadSlides();
    EXPECT_THAT(media.calls, ::testing::Not(::testing::Contains("StartMedia v")));
    EXPECT_EQ(Ticks(1), std::vector<std::string>{"a"});
    EXPECT_THAT(media.calls, ::testing::Contains("StartMedia v"));
}

TEST_F(SlideChangeTest, APausedOrHiddenPlayerKeepsItsSlide)
{
    UseChannel("SLIDE \"a\" SECONDS 1 END SLIDE \"b\" SECONDS 1 END");
    Make(false);
    app->doReadSlides();
    EXPECT_EQ(Ticks(1), std::vector<std::string>{"a"});
    app->OnCommand(CMD_TB_PAUSE, window);
    EXPECT_EQ(Ticks(3), (std::vector<std::string>{"a", "a", "a"}));
    app->HandleQV_PLAY(window);
    desktop->hidden = true;
    EXPECT_EQ(Ticks(2), (std::vector<std::string>{"a", "a"}));
    EXPECT_FALSE(app->GetSlideTimer().IsRunning());
    desktop->hidden = false;
    EXPECT_EQ(Ticks(2), (std::vector<std::string>{"b", "a"}));
}

TEST_F(SlideChangeTest, ArrowKeysAndCommandsStepBothWaysAndRestartTheSlideTime)
{
    UseChannel("SLIDE \"a\" SECONDS 2 END SLIDE \"b\" SECONDS 2 END SLIDE \"c\" SECONDS 2 END");
    Make(false);
    app->doReadSlides();
    EXPECT_EQ(Ticks(1), std::vector<std::string>{"a"});
    app->HandleWM_KEYDOWN(VK_RIGHT, window);
    EXPECT_EQ(Current(), "b");
    app->OnCommand(CMD_TB_NEXTSLIDE, window);
    EXPECT_EQ(Current(), "c");
    app->HandleWM_KEYDOWN(VK_LEFT, window);
    EXPECT_EQ(Current(), "b");
    app->OnCommand(CMD_TB_PREVSLIDE, window);
    EXPECT_EQ(Current(), "a");
    // The step restarted the slide's time: two more ticks for "a".
    EXPECT_EQ(Ticks(3), (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(SlideChangeTest, ABranchShowsTheGivenSlideNow)
{
    UseChannel("SLIDE \"a\" SECONDS 5 END SLIDE \"b\" SECONDS 5 END SLIDE \"c\" SECONDS 5 END");
    Make(false);
    app->doReadSlides();
    Ticks(1);
    const ChannelModel* channel = app->GetSlideHelper().GetCurrentChannel();
    ASSERT_NE(channel, nullptr);
    const LumivueApp::SlidePtr c = channel->FindActiveSlideByName(L"c");
    ASSERT_NE(c, nullptr);
    app->HandleQV_CHANGESLIDE(window, c.get());
    EXPECT_EQ(Current(), "c");
}

TEST_F(SlideChangeTest, ARereadKeepsTheSlideOnScreenAndTheMarkWaitsForIdle)
{
    UseChannel("SLIDE \"a\" SECONDS 3 END SLIDE \"b\" SECONDS 3 END");
    Make(false);
    app->doReadSlides();
    EXPECT_EQ(Ticks(4), (std::vector<std::string>{"a", "a", "a", "b"}));

    // An update arrives while a slide change runs: read at the next idle tick.
    UseChannel("SLIDE \"a\" SECONDS 3 END SLIDE \"b\" SECONDS 3 END SLIDE \"new\" SECONDS 3 END");
    app->MarkForReRead(true);
    globals.CurrentState = QvUtils::STATE_TRANSIT;
    HandlePlayerWM_TIMER(window, kMainTimer, *app);
    EXPECT_TRUE(app->IsMarkedForReRead());
    globals.CurrentState = QvUtils::STATE_IDLE;
    Ticks(1);
    EXPECT_FALSE(app->IsMarkedForReRead());
    EXPECT_FALSE(app->IsUpdateToFinalise());
    ASSERT_NE(app->GetSlideHelper().GetCurrentChannel(), nullptr);
    EXPECT_NE(app->GetSlideHelper().GetCurrentChannel()->FindActiveSlideByName(L"new"), nullptr);
    // "b" goes on after the read with the time it has already been shown
    // (the tick during the slide change counted), and the new slide follows it.
    EXPECT_EQ(Ticks(6), (std::vector<std::string>{"b", "new", "new", "new", "a", "a"}));
}

} // namespace
} // namespace QvLumivueTest
