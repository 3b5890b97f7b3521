// The play-list rebuild of channels read by the channel reader: slide
// variables that copy the variables of slides further on in the play order,
// far slide references, and master slides whose objects take their slide's
// designs and feeds.
#include "Lib/model/ChannelModel.h"

#include "Lib/logic/FunctionProcessor.h"
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/TextDocument.h"
#include "Lib/model/Ticker.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/reader/Parser.h"
#include "Platform/Win/Encoding.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using QvCommon::Slide;

// The channel text read into a channel model, every slide added to it.
std::unique_ptr<ChannelModel> ReadChannel(std::wstring text)
{
    auto channel = std::make_unique<ChannelModel>();
    QvLib::SlideList slides;
    QvLib::CParser parser;
    parser.ParseChannelText(channel.get(), slides, std::move(text));
    for (auto& slide : slides)
        channel->AddSlide(slide);
    return channel;
}

Slide& Named(const ChannelModel& channel, const wchar_t* name)
{
    for (const auto& slide : channel.GetSlides())
        if (slide->GetName() == CStringW(name)) return *slide;
    throw std::logic_error("no such slide");
}

QvCommon::ObjectBase& ObjectOf(const Slide& slide, const wchar_t* name)
{
    for (const auto& object : slide.GetAllObjects())
        if (object && object->GetName() == CStringW(name)) return *object;
    throw std::logic_error("no such object");
}

// The text the slide's object of that name shows, as UTF-8.
std::string ShownText(const Slide& slide, const wchar_t* objectName)
{
    return QvPlatform::WideToUtf8(std::wstring(ObjectOf(slide, objectName).GetDisplayText().GetString()));
}

// A slide that names itself in $name and shows, in its objects "next" and
// "previous", the $name of the slides one play step ahead and behind.
std::wstring NamingSlide(const wchar_t* name)
{
    const std::wstring quoted = std::wstring(L"\"") + name + L"\"";
    return L"SLIDE " + quoted +
           L"\nBEGIN\n"
           L"  VAR_BEGIN\n"
           L"    TEXT $name {" +
           quoted +
           L"}\n"
           L"    TEXT $next SLIDE 1 $name\n"
           L"    TEXT $previous SLIDE -1 $name\n"
           L"  VAR_END\n"
           L"  OBJECT_BEGIN\n    EXTTEXT $next\n    RECTANGLE \"next\" 0 0 6400 2400\n  OBJECT_END\n"
           L"  OBJECT_BEGIN\n    EXTTEXT $previous\n    RECTANGLE \"previous\" 0 2400 6400 4800\n  OBJECT_END\n"
           L"END\n";
}

TEST(PlayListRebuildOfReadChannel, SlideVariablesOfOtherSlidesTakeThoseSlidesValues)
{
    const auto channel =
        ReadChannel(L"CHNL 1003\n" + NamingSlide(L"Alpha") + NamingSlide(L"Beta") + NamingSlide(L"Gamma"));
    channel->RebuildPlayList(0, kPlayListRegular, nullptr);

    const struct {
        const wchar_t* slide;
        const char* next;
        const char* previous;
    } cases[] = {{L"Alpha", "Beta", "Gamma"}, {L"Beta", "Gamma", "Alpha"}, {L"Gamma", "Alpha", "Beta"}};
    for (const auto& c : cases) {
        const Slide& slide = Named(*channel, c.slide);
        EXPECT_EQ(ShownText(slide, L"next"), c.next) << QvPlatform::WideToUtf8(c.slide);
        EXPECT_EQ(ShownText(slide, L"previous"), c.previous) << QvPlatform::WideToUtf8(c.slide);
    }
}

// A slide whose course is in $course and which shows the object "teaser"
// only when the slide one play step ahead serves the main course.
std::wstring CourseSlide(const wchar_t* name, const wchar_t* course)
{
    return std::wstring(L"SLIDE \"") + name + L"\"\nBEGIN\n  VAR_BEGIN\n    TEXT $course {\"" + course +
           L"\"}\n  VAR_END\n"
           L"  IF (Slide.Current(1).Variable(course).Equals(main))\n"
           L"    OBJECT_BEGIN\n      TEXT \"Next: the main course\"\n      RECTANGLE \"teaser\" 0 0 100 100\n"
           L"    OBJECT_END\n  ENDIF\nEND\n";
}

TEST(PlayListRebuildOfReadChannel, AConditionSeesTheSlideItLooksAhead)
{
    const auto channel = ReadChannel(L"CHNL 1003\n" + CourseSlide(L"Soup", L"starter") +
                                     CourseSlide(L"Roast", L"main") + CourseSlide(L"Tart", L"dessert"));
    channel->RebuildPlayList(0, kPlayListRegular, nullptr);
    QvLib::FunctionProcessor processor;
    processor.SetChannel(channel.get());
    for (const auto& [name, teased] : {std::pair{L"Soup", true}, {L"Roast", false}, {L"Tart", false}}) {
        Slide& slide = Named(*channel, name);
        channel->SelectVariableScope(&slide);
        slide.Build(processor);
        const bool shown = std::any_of(slide.GetDisplayObjects().begin(), slide.GetDisplayObjects().end(),
                                       [](const auto& object) { return object->GetName() == CStringW(L"teaser"); });
        EXPECT_EQ(shown, teased) << QvPlatform::WideToUtf8(name);
    }
}

// Offsets wrap round the play list, and what a wrapped offset reaches was
// reached nearer by: however far a reference reaches, the rebuild steps no
// further than the play list and the reference reaches nothing.
TEST(PlayListRebuildOfReadChannel, FarSlideReferencesReachNothingAndCostNoMoreThanThePlayList)
{
    const auto channel = ReadChannel(L"CHNL 1003\n"
                                     L"SLIDE \"A\"\nBEGIN\n"
                                     L"  VAR_BEGIN\n"
                                     L"    TEXT $name {\"A\"}\n"
                                     L"    TEXT $far SLIDE 2147483647 $name\n"
                                     L"    TEXT $behind SLIDE -2147483648 $name\n"
                                     L"  VAR_END\n"
                                     L"  OBJECT_BEGIN\n    EXTTEXT $far\n    RECTANGLE \"far\" 0 0 1 1\n  OBJECT_END\n"
                                     L"  OBJECT_BEGIN\n    TEXT SLIDE 1000000\n    RECTANGLE \"borrowed\" 0 0 1 1\n"
                                     L"  OBJECT_END\n"
                                     L"END\n"
                                     L"SLIDE \"B\"\nBEGIN\n  VAR_BEGIN\n    TEXT $name {\"B\"}\n  VAR_END\nEND\n");
    channel->RebuildPlayList(0, kPlayListRegular, nullptr);

    Slide& a = Named(*channel, L"A");
    EXPECT_EQ(ShownText(a, L"far"), "");
    EXPECT_TRUE(a.GetVariables().FindText(L"behind")->IsEmpty());
    EXPECT_EQ(ShownText(a, L"borrowed"), "");
    // 0 is A and 1 is B; the look-ups of the far offsets leave slots that
    // hold no slide.
    for (const auto& [offset, reached] : channel->GetSlideMapManager().GetStepMaps().at(&a))
        EXPECT_EQ(reached != nullptr, offset == 0 || offset == 1) << offset;
}

// ---- master slides ------------------------------------------------------------------------------

// A played slide on master 20, whose clock takes the master's design "Clock"
// and whose ticker reads the feed.
std::wstring MasterChannel(const std::wstring& feed)
{
    return L"CHNL 1003\n"
           L"SLIDE \"Show\"\nBEGIN\n  MASTERID 20\n"
           L"  OBJECT_BEGIN\n    RECTANGLE \"body\" 0 0 6400 4000\n  OBJECT_END\n"
           L"END\n"
           L"SLIDE \"Frame\"\nBEGIN\n  MASTER\n  ID 20\n"
           L"  DESIGN_BEGIN\n"
           L"    DESIGN_NAME \"Clock\"\n"
           L"    FONT \"Liberation Sans\" 300\n"
           L"    JUSTIFY RIGHT VCENTER\n"
           L"    APEN 255 255 255\n"
           L"  DESIGN_END\n"
           L"  OBJECT_BEGIN\n    USE_DESIGN \"Clock\"\n    CLOCK_FORMAT \"HH:mm\"\n"
           L"    RECTANGLE \"clock\" 3200 0 6400 800\n  OBJECT_END\n"
           L"  OBJECT_BEGIN\n    USE_DESIGN \"Clock\"\n    TICKER \"" +
           feed +
           L"\"\n    TICKER_DIRECTION \"RightLeft\"\n"
           L"    RECTANGLE \"news\" 0 4000 6400 4800\n  OBJECT_END\n"
           L"END\n";
}

class MasterSlideRebuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvTest::WriteFile(folder.path() / "news.xml", "<rss><channel><item><title>First</title></item>"
                                                      "<item><title>Second</title></item></channel></rss>");
        channel = ReadChannel(MasterChannel((folder.path() / "news.xml").wstring()));
        channel->RebuildPlayList(0, kPlayListRegular, nullptr);
        master = channel->GetMasterSlide(Named(*channel, L"Show"));
        ASSERT_EQ(master, &Named(*channel, L"Frame"));
    }

    QvTest::TempDir folder;
    std::unique_ptr<ChannelModel> channel;
    Slide* master = nullptr;
};

TEST_F(MasterSlideRebuild, TheMastersClockIsDrawnInItsDesign)
{
    ASSERT_EQ(channel->GetPlayList().size(), 1u); // the master does not play
    QvCommon::ObjectBase& clock = ObjectOf(*master, L"clock");
    const auto& designs = clock.GetDesignManager();
    ASSERT_TRUE(designs->GetUsedDesign());
    EXPECT_EQ(designs->GetUsedDesign()->GetName(), L"Clock");
    ASSERT_NE(clock.GetClock(), nullptr);
    EXPECT_EQ(clock.GetClock()->GetDesign(), designs);

    // The time shown is laid out as the design says: white, large, right.
    const QvLib::TextDocument* shown = clock.GetClock()->GetDocument(QvLib::OBJECT_STATE_NORMAL, false);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->GetPlainText().IsEmpty());
    ASSERT_FALSE(shown->GetParagraphs().empty());
    const QvLib::TextParagraph& paragraph = *shown->GetParagraphs().front();
    EXPECT_EQ(paragraph.alignment, 2); // RIGHT
    ASSERT_FALSE(paragraph.GetRuns().empty());
    EXPECT_EQ(paragraph.GetRuns().front()->textColor, RGB(255, 255, 255));
    EXPECT_EQ(paragraph.GetRuns().front()->font.lfHeight, 300);
}

TEST_F(MasterSlideRebuild, TheMastersTickerHasReadItsFeedInItsDesign)
{
    QvCommon::ObjectBase& news = ObjectOf(*master, L"news");
    const auto ticker = news.GetTickerInstance();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->GetDesign(), news.GetDesignManager());
    ASSERT_EQ(ticker->GetItems().size(), 2u);
    EXPECT_EQ(ticker->GetItems()[0].title, L"First");
    EXPECT_TRUE(ticker->GetSeparatorDocument());
}

} // namespace
