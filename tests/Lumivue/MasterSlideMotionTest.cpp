// What moves on a master slide moves under every slide drawn over it, as on
// the slide itself: the repaint thread's rounds step the master's tickers,
// the main tick refreshes its clocks and pages its widgets, and a slide whose
// master has such objects is no still slide, even with none of its own.
#include "PlayerWindowFixture.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidget.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace QvLumivueTest {
namespace {

using MasterSlideMotion = PlayerWindowFixture;

TEST_F(MasterSlideMotion, AMastersTickerMovesAndItsClockTicksUnderAStillSlide)
{
    // The slide has nothing that moves; its master has a ticker and a clock.
    const auto feed = Write("wire.rss", "<rss><channel><item><title>Budget vote passes</title></item>"
                                        "<item><title>Harbour bridge closed</title></item></channel></rss>");
    Play("SLIDE \"frame\" ID 50 MASTER "
         "OBJECT_BEGIN \"wire\" TICKER \"" + feed.string() + "\" TICKER_DIRECTION \"RightLeft\" "
         "FONT \"Liberation Sans\" 15 RECTANGLE \"wire\" 0 3800 6400 4800 OBJECT_END "
         "OBJECT_BEGIN \"clock\" CLOCK_FORMAT \"HH:mm:ss\" FONT \"Liberation Sans\" 15 "
         "RECTANGLE \"clock\" 3200 0 6400 600 OBJECT_END END "
         "SLIDE \"story\" MASTERID 50 SECONDS 0 "
         "OBJECT_BEGIN \"headline\" TEXT \"Council approves the budget\" FONT \"Liberation Sans\" 30 "
         "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END END");
    QvCommon::Slide* master =
        App().GetSlideHelper().GetCurrentChannel()->GetMasterSlide(*App().GetSlideHelper().GetCurrentSlide());
    ASSERT_NE(master, nullptr);
    const auto shown = [&](const wchar_t* name) -> QvCommon::ObjectBase& {
        for (const auto& object : master->GetDisplayObjects())
            if (object->GetName() == name) return *object;
        throw std::runtime_error("no master object");
    };
    const auto& ticker = shown(L"wire").GetTickerInstance();
    ASSERT_NE(ticker, nullptr);
    const QvLib::CObjClock* clock = shown(L"clock").GetClock();
    ASSERT_NE(clock, nullptr);
    ASSERT_FALSE(App().GetSlideHelper().IsStaticSlide()) << "the master's objects move";

    const float position = ticker->GetScrollPosition();
    const CStringW time = clock->GetLastText();
    m_gate.SetOpen(false);
    App().StartRepaintThread();
    RunRounds(std::chrono::seconds(2));
    // The rounds moved the master's ticker, and the main ticks in between
    // showed the master's clock the new time.
    EXPECT_GT(ticker->GetScrollPosition(), position);
    EXPECT_NE(QvPlatform::WideToUtf8(clock->GetLastText().Str()), QvPlatform::WideToUtf8(time.Str()));
}

TEST_F(MasterSlideMotion, AMastersWidgetPagesUnderASlideWithoutWidgets)
{
    const auto data = Write("desks.xml", "<desks><desk><name>Politics</name></desk><desk><name>Sport</name></desk>"
                                         "<desk><name>Weather</name></desk></desks>");
    Play("SLIDE \"frame\" ID 50 MASTER "
         "WIDGET_XML_BEGIN WIDGET_NAME \"desks\" XML_FEED \"" + data.string() + "\" "
         "XML_ROOT_ELEMENT \"/desks/desk\" XML_MAPPING \"name\" \"name\" DURATION 1 WIDGET_XML_END "
         "OBJECT_BEGIN \"desk\" USE_WIDGET \"desks\" XML_ELEMENT_EXTTEXT \"name\" FONT \"Liberation Sans\" 15 "
         "RECTANGLE \"desk\" 0 0 3200 600 OBJECT_END END "
         "SLIDE \"story\" MASTERID 50 SECONDS 0 END");
    QvCommon::Slide* master =
        App().GetSlideHelper().GetCurrentChannel()->GetMasterSlide(*App().GetSlideHelper().GetCurrentSlide());
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->GetXmlWidgets().size(), 1u);
    const auto page = [&] { return QvPlatform::WideToUtf8(master->GetXmlWidgets()[0]->GetFieldValue(L"name", 0).Str()); };
    // Each main tick is one step of a page of one tick: the desks in turn,
    // from whichever the ticks so far have reached.
    const std::vector<std::string> desks{"Politics", "Sport", "Weather"};
    const auto first = std::find(desks.begin(), desks.end(), page());
    ASSERT_NE(first, desks.end()) << page();
    for (std::size_t tick = 1; tick <= desks.size(); ++tick) {
        m_clock.Advance(std::chrono::seconds(1));
        Pump();
        EXPECT_EQ(page(), desks[(static_cast<std::size_t>(first - desks.begin()) + tick) % desks.size()]) << tick;
    }
}

} // namespace
} // namespace QvLumivueTest
