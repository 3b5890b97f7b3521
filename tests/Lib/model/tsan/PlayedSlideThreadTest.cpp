// The repaint thread steps the running tickers of the shown slide while the
// GUI thread builds, lays out, refreshes, prepares, steps, releases and links
// the same slide's objects. ThreadSanitizer reports any of these passes that reaches
// the objects outside the slide's object lock.
#include "Lib/logic/Condition.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/Ticker.h"

#include "../../logic/RecordingFunctionProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>

using namespace QvLib;
using QvCommon::Object;
using QvCommon::Slide;

namespace {

// Counts the repaint requests; both threads ask for repaints.
class CountingWindow : public ISlideWindowInfo {
public:
    // Either output pointer may be null, and only the non-null ones are set.
    void GetSlideOffset(int* x, int* y) const override
    {
        if (x) *x = 0;
        if (y) *y = 0;
    }
    double GetScaleX() const override { return 1; }
    double GetScaleY() const override { return 1; }
    double GetUniformScale() const override { return 1; }
    // Both threads call this, so the counter is atomic.
    void InvalidateSlideRect(HWND, const RectF&, bool, bool) override { ++repaints; }
    double GetDpiScaleX() const override { return 1; }
    double GetDpiScaleY() const override { return 1; }
    // Clears the caller's rectangle and returns the same pointer.
    RectF* GetBottomBandRect(RectF* rect) const override
    {
        *rect = RectF{};
        return rect;
    }

    std::atomic<int> repaints{0};
};

// Returns a named object spanning x 0 to 800 and y top to top + 50, holding a ticker that scrolls
// the feed from right to left.
std::shared_ptr<Object> ObjectWithTicker(const wchar_t* name, const CStringW& feed, int top)
{
    auto ticker = std::make_shared<QvLib::TickerObject>();
    ticker->SetSource(std::make_shared<Text>(feed));
    ticker->SetDirection(TICKER_RIGHT_LEFT);
    auto object = std::make_shared<Object>();
    object->SetName(CStringW(name));
    object->SetTickerPart(std::make_unique<TickerPart>(ticker));
    const int edges[] = {0, top, 800, top + 50};
    // The edges array is indexed by the edge value itself, so EdgeA to EdgeD must be 0 to 3.
    for (const EdgeIndex edge : {EdgeA, EdgeB, EdgeC, EdgeD})
        object->SetCoordinate(edge, std::make_unique<DynamicCoordinate>(edges[edge]));
    // Parts are linked only after the ticker part and all four coordinates are set.
    object->LinkParts();
    return object;
}

} // namespace

TEST(PlayedSlideThreads, TickersRepaintWhileTheSlideIsBuiltPreparedAndReleased)
{
    QvTest::TempDir folder;
    QvTest::WriteFile(folder / "feed.xml", "<rss version=\"2.0\"><channel><item><title>A</title></item>"
                                           "<item><title>B</title></item></channel></rss>");
    const CStringW feed((folder / "feed.xml").wstring());

    Slide slide;
    slide.GetSlideObject()->SetTickerPart(
        std::make_unique<TickerPart>(ObjectWithTicker(L"own", feed, 0)->GetTickerPart()->GetTicker()));
    slide.GetSlideObject()->LinkParts();
    // The "sometimes" object is shown only when the slide variable flip equals 1.
    const auto flip = std::make_shared<ConditionObject>(kConditionIf, L"(Slide.Current(0).Variable(flip).Equals(1))");
    flip->AddChild(ObjectWithTicker(L"sometimes", feed, 200));
    for (const TextNode::Ptr& statement : TextNode::ChildList{ObjectWithTicker(L"always", feed, 100), flip,
                                                              std::make_shared<ConditionObject>(kConditionEndIf)})
        slide.GetBuildTree()->AddChild(statement);
    // The object list is cleared and collected again from the build tree: the slide object,
    // "always" and "sometimes".
    slide.GetAllObjects().clear();
    slide.CollectObjects(*slide.GetBuildTree());
    const auto flipValue = std::make_shared<NumberVariable>(L"flip", std::make_shared<Number>(0));
    slide.GetVariables().AddNumber(flipValue);
    QvLogicTest::RecordingFunctionProcessor processor(slide.GetVariables());

    CountingWindow window;
    slide.SetObjectsRepaintTarget(&window, nullptr);
    DynamicCoordinateManager layout;
    layout.SetContext(&window, nullptr);
    // Everything is built, laid out and prepared once, with flip at 0, before the second thread
    // starts.
    slide.Build(processor);
    slide.CalculateObjectCoordinates(layout, nullptr);
    slide.PrepareObjects(nullptr, false);
    slide.UpdateTickers(false, false, true);

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    // Both threads wait here, so the repaint loop is already running when the first rebuild
    // begins.
    std::latch started(2);
    std::thread repaint([&] {
        started.arrive_and_wait();
        while (!done.load())
            slide.RepaintRunningTickers(nullptr);
    });
    started.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
        // Flip alternates between 0 and 1, so each round adds or drops "sometimes" while tickers
        // repaint. The last round, i = 299, sets 1.
        flipValue->SetValue(std::make_shared<Number>(i % 2));
        slide.Build(processor);
        slide.ResetObjects();
        slide.CalculateObjectCoordinates(layout, nullptr);
        slide.RefreshObjects(nullptr);
        slide.PrepareObjects(nullptr, false);
        // The third argument is true only in every third round.
        slide.UpdateTickers(true, false, i % 3 == 0);
        // Releasing and preparing again rebuilds ticker resources that the repaint thread may be
        // using at that moment.
        slide.ReleaseObjectResources();
        slide.PrepareObjects(nullptr, false);
        slide.UpdateTickers(false, false, true);
        slide.LinkObjects(); // a play-list rebuild while the slide is shown
    }
    done.store(true);
    // The repaint thread has stopped before the checks read the slide's objects.
    repaint.join();

    // The last build (flip 1) shows both objects, each running its ticker.
    ASSERT_EQ(slide.GetDisplayObjects().size(), 2u);
    for (const auto& object : slide.GetDisplayObjects()) {
        ASSERT_TRUE(object->GetTickerInstance()) << object->GetName().Str();
        EXPECT_TRUE(object->GetTickerInstance()->IsRunning());
    }
    EXPECT_GT(window.repaints.load(), 0);
}
