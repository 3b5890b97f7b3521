// The layout of a whole slide: the order in which objects are computed, the
// second pass for wrapping texts, the static prefix under the tickers, and
// range sizing through fake text and picture services.
#include "Lib/logic/CoordinateReader.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/Slide.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/logic/Values.h"

#include "Utils/CapturingLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace QvLib;
using QvCommon::Object;

namespace {

// This fake window has separate x and y scale factors, a zero slide offset, the smaller factor as
// its uniform scale and a DPI scale of 1. Invalidation does nothing, and the bottom band rectangle
// is handed back unchanged.
struct FakeWindow : ISlideWindowInfo {
    FakeWindow(double x, double y) : x(x), y(y) {}
    double GetScaleX() const override { return x; }
    double GetScaleY() const override { return y; }
    void GetSlideOffset(int* left, int* top) const override
    {
        if (left) *left = 0;
        if (top) *top = 0;
    }
    double GetUniformScale() const override { return std::min(x, y); }
    void InvalidateSlideRect(HWND, const RectF&, bool, bool) override {}
    double GetDpiScaleX() const override { return 1; }
    double GetDpiScaleY() const override { return 1; }
    RectF* GetBottomBandRect(RectF* rect) const override { return rect; }
    double x;
    double y;
};

// Needs a fixed size for every document and counts the layouts asked.
struct FakeTextRenderer : ITextRenderer {
    // The renderer records every rectangle and document it is asked to lay out. It reports the
    // fixed neededWidth and neededHeight whatever the content.
    void LayoutText(const RECT& rect, TextDocument* document, int, int* height, int* width, ISlideWindowInfo*) override
    {
        rects.push_back(rect);
        documents.push_back(document);
        if (height) *height = neededHeight;
        if (width) *width = neededWidth;
    }
    int neededWidth = 0;
    int neededHeight = 0;
    std::vector<RECT> rects;
    std::vector<TextDocument*> documents;
};

// Image sizes are looked up by path in the images map, and a path not in the map gives no size.
// SVG and video sizes are never available.
struct FakeSizes : IMediaSizes {
    std::optional<SIZE> GetImageSize(const CStringW& path) override
    {
        const auto it = images.find(std::wstring(path.GetString()));
        return it == images.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::pair<float, float>> GetSvgSize(const CStringW&) override { return std::nullopt; }
    std::optional<SIZE> GetVideoFrameSize(const CStringW&) override { return std::nullopt; }
    std::map<std::wstring, SIZE> images;
};

// Text in brackets is parsed as a coordinate group with the brackets stripped, so "[100:300]" is
// parsed as "100:300". Any other text is read as an integer constant.
std::unique_ptr<DynamicCoordinate> Coordinate(const std::wstring& text)
{
    return text.front() == L'[' ? ParseCoordinateGroup(text.substr(1, text.size() - 2), nullptr)
                                : std::make_unique<DynamicCoordinate>(std::stoi(text));
}

// The listed coordinates go to consecutive edge indices starting at EdgeA. The object is appended
// to the display list, so the order of the calls is the display order.
std::shared_ptr<Object> Placed(CSlide& slide, const wchar_t* name, std::initializer_list<const wchar_t*> coordinates)
{
    auto object = std::make_shared<Object>();
    object->SetName(name);
    int edge = EdgeA;
    for (const wchar_t* text : coordinates) object->SetCoordinate(static_cast<EdgeIndex>(edge++), Coordinate(text));
    slide.GetDisplayObjects().push_back(object);
    return object;
}

void GiveText(Object& object, const wchar_t* text)
{
    auto content = std::make_shared<ContentObjectText>();
    content->AddText(text, true);
    object.SetTextObject(std::make_unique<TextObject>(content));
}

// Edges are returned in A, B, C, D order, and an edge with no pixel value is nullopt.
std::vector<std::optional<int>> Pixels(const Object& object)
{
    return {object.GetPixel(EdgeA), object.GetPixel(EdgeB), object.GetPixel(EdgeC), object.GetPixel(EdgeD)};
}

// window and sizes are declared before manager, so they already exist when their addresses go to
// SetContext, and they are destroyed after it.
struct Manager {
    explicit Manager(double scaleX = 1, double scaleY = 1) : window(scaleX, scaleY)
    {
        manager.SetContext(&window, &sizes);
    }
    FakeWindow window;
    FakeSizes sizes;
    DynamicCoordinateManager manager;
};

} // namespace

// At x scale 0.5 the title's 100..300 becomes pixels 50..150. When the follower comes first in the
// list, its edge A reads the title's logical C (300, pixel 150). When the title comes first, the
// follower is computed before the title has values, so edge A stays unset and the failure is
// logged.
TEST(DynamicCoordinateManager, AnObjectSeesOnlyTheObjectsAfterItInTheDisplayList)
{
    // Computed from the last to the first: the follower may refer to an
    // object after it, but not to one before it.
    for (const bool titleFirst : {false, true}) {
        SCOPED_TRACE(titleFirst);
        QvTest::CapturingLog log;
        CSlide slide;
        std::shared_ptr<Object> title;
        if (titleFirst) title = Placed(slide, L"Title", {L"100", L"0", L"300", L"50"});
        const auto follower = Placed(slide, L"Follower", {L"[\"Title\"C]", L"0", L"500", L"50"});
        if (!titleFirst) title = Placed(slide, L"Title", {L"100", L"0", L"300", L"50"});

        Manager m(0.5, 1);
        m.manager.CalculateSlideCoordinates(slide, nullptr);

        EXPECT_EQ(Pixels(*title), (std::vector<std::optional<int>>{50, 0, 150, 50}));
        if (titleFirst) {
            EXPECT_EQ(follower->GetPixel(EdgeA), std::nullopt);
            EXPECT_THAT(log.Texts(), testing::Contains(std::string("DynamicCoordinateManager::CalculateCoordinates: Object Follower, invalid coordinate A")));
        } else {
            EXPECT_EQ(follower->GetLogical(EdgeA), 300);
            EXPECT_EQ(follower->GetPixel(EdgeA), 150);
        }
        EXPECT_THAT(log.Texts(), testing::Contains(std::string("DynamicCoordinateManager::CalculateCoordinates::Title 50, 0, 150, 50")));
    }
}

// The slide object is not in the display list, yet the same call gives it pixels.
TEST(DynamicCoordinateManager, TheSlideObjectIsLaidOutWithTheSlide)
{
    CSlide slide;
    Manager m(0.25, 0.25);
    m.manager.CalculateSlideCoordinates(slide, nullptr);
    EXPECT_EQ(Pixels(*slide.GetSlideObject()), (std::vector<std::optional<int>>{0, 0, 1600, 1200}));
}

// The second manager, at scale 2, leaves the 200 computed at scale 1, because the box's layout is
// already done. Only after ResetLayouts does scale 2 give 400.
TEST(DynamicCoordinateManager, ALaidOutObjectKeepsItsPixelsUntilItsLayoutsAreReset)
{
    CSlide slide;
    const auto box = Placed(slide, L"Box", {L"100", L"100", L"200", L"200"});
    Manager first(1, 1);
    first.manager.CalculateSlideCoordinates(slide, nullptr);
    Manager twice(2, 2);
    twice.manager.CalculateSlideCoordinates(slide, nullptr);
    EXPECT_EQ(box->GetPixel(EdgeC), 200);
    box->ResetLayouts();
    twice.manager.CalculateSlideCoordinates(slide, nullptr);
    EXPECT_EQ(box->GetPixel(EdgeC), 400);
}

// Only objects that come before the first ticker in drawing order count as below the ticker. The
// ticker itself and everything after it do not.
TEST(DynamicCoordinateManager, OnlyTheObjectsDrawnBeforeTheFirstTickerStayStatic)
{
    // Picture, ticker, text in drawing order: the ticker and the text drawn
    // over it change, so only the picture may go into the cached layer.
    CSlide slide;
    const auto picture = Placed(slide, L"Picture", {L"0", L"0", L"100", L"100"});
    const auto ticker = Placed(slide, L"Ticker", {L"0", L"100", L"100", L"150"});
    ticker->SetTickerPart(std::make_unique<TickerPart>(std::make_shared<TickerObject>()));
    const auto text = Placed(slide, L"Text", {L"0", L"150", L"100", L"200"});
    GiveText(*text, L"Over the ticker");

    Manager m;
    m.manager.CalculateSlideCoordinates(slide, nullptr);
    EXPECT_TRUE(picture->IsBelowTicker());
    EXPECT_FALSE(ticker->IsBelowTicker());
    EXPECT_FALSE(text->IsBelowTicker());

    // A copy starts static again, for its own layout.
    EXPECT_TRUE(text->CloneInstance()->IsBelowTicker());
}

// Edge C has the range [100:300]. The needed width is kept within the range: 150 stays 150, 400 is
// capped at 300, and 50 is raised to 100.
TEST(DynamicCoordinateManager, ARangeFitsTheTextOfEveryDisplayState)
{
    struct Case {
        int needed;
        int right;
    };
    for (const Case c : {Case{150, 150}, Case{400, 300}, Case{50, 100}}) {
        SCOPED_TRACE(c.needed);
        CSlide slide;
        const auto label = Placed(slide, L"Label", {L"0", L"0", L"[100:300]", L"40"});
        GiveText(*label, L"Welcome");
        // Rebuild is called before the layout; the check on documents[0] below expects the
        // renderer to receive a document.
        label->GetTextObject()->Rebuild(0, true);
        FakeTextRenderer renderer;
        renderer.neededWidth = c.needed;

        Manager m;
        m.manager.CalculateSlideCoordinates(slide, &renderer);
        EXPECT_EQ(label->GetPixel(EdgeC), c.right);
        // Laid out in the widest rectangle the range allows, once per state.
        ASSERT_EQ(renderer.rects.size(), 3u);
        EXPECT_EQ(renderer.rects[0].right, 300);
        EXPECT_NE(renderer.documents[0], nullptr);
    }
}

// With pass 1, a wrapping text whose size comes from a range is skipped: no layout is requested,
// although its fixed edges are still evaluated. Pass 0 then lays it out, and the needed height of
// 60 falls inside [10:90].
TEST(DynamicCoordinateManager, AWrappingTextWithARangeWaitsForTheSecondPass)
{
    CSlide slide;
    const auto label = Placed(slide, L"Label", {L"0", L"0", L"200", L"[10:90]"});
    GiveText(*label, L"A text that wraps");
    label->GetOwnDesign()->GetStyle().textWrap = 1;
    FakeTextRenderer renderer;
    renderer.neededHeight = 60;

    Manager m;
    m.manager.CalculateCoordinates(slide, &renderer, 1, *label);
    EXPECT_FALSE(label->IsLayoutDone());
    EXPECT_TRUE(renderer.rects.empty());
    EXPECT_EQ(label->GetLogical(EdgeC), 200); // evaluated, for the objects that refer to it

    m.manager.CalculateCoordinates(slide, &renderer, 0, *label);
    EXPECT_TRUE(label->IsLayoutDone());
    EXPECT_EQ(label->GetPixel(EdgeD), 60);
}

// The image is 200x100, so a box 50 high needs a width of 100. EdgeA is the edge given to
// SetContentAspect and the one that moves, so A = 400 - 100 = 300. Both slides share one content
// object; only the cleared size map makes the second case different.
TEST(DynamicCoordinateManager, APictureSizesItsRangeToItsAspect)
{
    CSlide slide;
    const auto logo = Placed(slide, L"Logo", {L"[0:1000]", L"0", L"400", L"50"});
    auto content = std::make_shared<ContentObjectImage>();
    content->SetSource(std::make_shared<Text>(L"logo.png"));
    logo->SetImagePart(std::make_unique<ImagePart>(content));
    logo->SetContentAspect(EdgeA);

    Manager m;
    m.sizes.images[L"logo.png"] = SIZE{200, 100};
    m.manager.CalculateSlideCoordinates(slide, nullptr);
    EXPECT_EQ(Pixels(*logo), (std::vector<std::optional<int>>{300, 0, 400, 50}));

    // A picture whose size cannot be read leaves the coordinates as given.
    CSlide other;
    const auto missing = Placed(other, L"Missing", {L"[0:1000]", L"0", L"400", L"50"});
    missing->SetImagePart(std::make_unique<ImagePart>(content));
    missing->SetContentAspect(EdgeA);
    m.sizes.images.clear();
    m.manager.CalculateSlideCoordinates(other, nullptr);
    EXPECT_EQ(missing->GetPixel(EdgeA), 0);
}

// The polygon has no edge coordinates of its own. Its box is the minimum and maximum of its
// points, here 7000..7200 by 100..200 at scale 1.
TEST(DynamicCoordinateManager, APolygonGetsTheBoxOfItsPoints)
{
    CSlide slide;
    auto polygon = std::make_shared<Object>();
    polygon->SetShape(QvCommon::SHAPE_POLY);
    polygon->AddPoint(std::make_unique<DynamicPoint>(Coordinate(L"7000"), Coordinate(L"100")));
    polygon->AddPoint(std::make_unique<DynamicPoint>(Coordinate(L"7200"), Coordinate(L"200")));
    slide.GetDisplayObjects().push_back(polygon);

    Manager m;
    m.manager.CalculateSlideCoordinates(slide, nullptr);
    EXPECT_EQ(Pixels(*polygon), (std::vector<std::optional<int>>{7000, 100, 7200, 200}));
    EXPECT_TRUE(polygon->IsLayoutDone());
    EXPECT_EQ(polygon->GetPolygonPoints().size(), 2u);
}
