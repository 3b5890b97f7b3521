// The demo channel that scripts/run plays (demo/demo.chn), read as the
// player reads it: every slide has what the README promises of the demo,
// each piece in a form the reader takes.
#include "NavigationFixture.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/SlideObject.h"
#include "Lib/model/SlideTransition.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>

namespace {

using QvTest::NavigationFixture;
using ::testing::ElementsAre;

std::string Utf8(const CStringW& text) { return QvPlatform::WideToUtf8(text.Str()); }

class DemoChannel : public NavigationFixture {
protected:
    const std::filesystem::path m_path = std::filesystem::weakly_canonical(QvTest::DataPath("../../demo/demo.chn"));
};

TEST_F(DemoChannel, ItsSlidesShowAVariableTextAnImageAClockAWebPageAVideoATickerFromTheLocalFeedAndTransitions)
{
    const auto channel = Playable(m_path.string());
    ASSERT_THAT(Names(channel->GetSlides()), ElementsAre("Welcome", "Web", "Video", "News"));
    QvCommon::Slide& welcome = *channel->GetSlides()[0];
    QvCommon::Slide& web = *channel->GetSlides()[1];
    QvCommon::Slide& video = *channel->GetSlides()[2];
    QvCommon::Slide& news = *channel->GetSlides()[3];

    // The title is the text of the slide's variable $greeting.
    QvLib::CObj* title = welcome.FindObjectByName(L"title");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->GetTextObject(), nullptr);
    EXPECT_EQ(Utf8(title->GetTextObject()->GetStateText(0, true)), "Welcome to Lumivue");

    QvLib::CObj* logo = welcome.FindObjectByName(L"logo");
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(logo->GetImagePart(), nullptr);
    const std::filesystem::path image = logo->GetImagePart()->GetImageSource(0).Str();
    EXPECT_TRUE(std::filesystem::is_regular_file(image)) << image;

    QvLib::CObj* clock = welcome.FindObjectByName(L"clock");
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(clock->GetClock(), nullptr);
    EXPECT_EQ(Utf8(clock->GetClock()->GetClockFormat()->GetText()), "HH:mm:ss");

    // The page of demo/web, which scripts/run serves on 127.0.0.1 at the
    // port the address names.
    QvLib::CObj* page = web.FindObjectByName(L"page");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetBrowserPart(), nullptr);
    const auto browser = page->GetBrowserPart()->GetContent();
    ASSERT_NE(browser, nullptr);
    const std::string address = Utf8(browser->GetSourceText());
    EXPECT_EQ(address.rfind("http://127.0.0.1:8619/", 0), 0u) << address;
    EXPECT_TRUE(std::filesystem::is_regular_file(m_path.parent_path() / "web" / address.substr(22))) << address;

    // The clip that scripts/run writes next to the channel plays once; its
    // end ends the slide.
    QvLib::CObj* clip = video.FindObjectByName(L"video");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->GetMediaPart(), nullptr);
    const auto media = clip->GetMediaPart()->GetContent();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(std::filesystem::path(media->GetSourceText().Str()).filename(), "clip.ogv");
    EXPECT_EQ(media->GetEventKind(), 1);

    // Linked by the play list, the ticker has the items of the feed next to
    // the channel.
    QvLib::CObj* ticker = news.FindObjectByName(L"ticker");
    ASSERT_NE(ticker, nullptr);
    ASSERT_NE(ticker->GetTickerPart(), nullptr);
    const QvLib::TickerObject& lines = *ticker->GetTickerPart()->GetTicker();
    ASSERT_EQ(lines.GetItems().size(), 4U);
    EXPECT_EQ(Utf8(lines.GetItems()[0].title), "Welcome to the Lumivue demo channel");

    for (QvCommon::Slide* slide : {&welcome, &news}) {
        ASSERT_NE(slide->GetTransition(), nullptr);
        EXPECT_NE(slide->GetTransition()->GetType(), 0) << Utf8(slide->GetName());
    }
}

} // namespace
