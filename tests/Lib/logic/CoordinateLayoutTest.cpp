// Object coordinates scaled into the window and range coordinates fitted to
// a text or a picture, with fake window scales and a fake text renderer.
#include "Lib/logic/CoordinateLayout.h"
#include "Lib/logic/CoordinateReader.h"

#include "Utils/CapturingLog.h"
#include "Utils/TextUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <vector>

using namespace QvLib;
using Line = QvTest::CapturingLog::Line;

namespace {

// Fixed window scales. As the expected pixels show, X scales edges A and C, and Y scales B and D.
struct Scales : ISlideWindowScales {
    Scales(double x, double y) : x(x), y(y) {}
    double GetScaleX() const override { return x; }
    double GetScaleY() const override { return y; }
    double x;
    double y;
};

// Needs a fixed size and records the rectangle it was given.
struct FakeTextSizer : ITextSizer {
    explicit FakeTextSizer(NeededSize size) : size(size) {}
    // Records the rectangle as left, top, right, bottom and returns the preset needed width and
    // height, whatever the rectangle.
    NeededSize MeasureText(double left, double top, double right, double bottom) override
    {
        rect = {left, top, right, bottom};
        return size;
    }
    NeededSize size;
    std::vector<double> rect;
};

// Objects named "Box" only; width from a settable value.
struct FakeSlide : IDynamicCoordinateHelper {
    // Gives boxWidth for Box at index 4, and 0 for any other name or index, never an empty result.
    // A boxWidth of 0 leaves a division or remainder by it without a value, as the tests show.
    std::optional<int> ResolveOperand(const CStringW& name, int index) const override
    {
        return name == L"Box" && index == 4 ? boxWidth : 0;
    }
    int boxWidth = 0;
};

// Four coordinates from their texts: a bracket group "[...]" or a number.
struct Layout {
    // Texts are taken in order for edges A, B, C and D. A bracketed text is parsed as a group
    // without its brackets, and any other is read by stoi as a constant.
    Layout(std::initializer_list<const wchar_t*> texts)
    {
        int index = 0;
        for (const wchar_t* text : texts) {
            const std::wstring t = text;
            owned.push_back(t.front() == L'[' ? ParseCoordinateGroup(t.substr(1, t.size() - 2), nullptr)
                                              : std::make_unique<DynamicCoordinate>(std::stoi(t)));
            // The edges point at coordinates held in owned, which must outlive every Run.
            edges[index++].coordinate = owned.back().get();
        }
    }
    void Run(const ISlideWindowScales& scales, const EdgeContent& content = {})
    {
        // Logo is the object name that appears in the log lines.
        LayoutObjectEdges(edges, slide, scales, content, L"Logo");
    }
    std::vector<std::optional<int>> Pixels() const
    {
        return {edges[0].pixel, edges[1].pixel, edges[2].pixel, edges[3].pixel};
    }

    std::vector<std::unique_ptr<DynamicCoordinate>> owned;
    ObjectEdges edges;
    FakeSlide slide;
};

// Text mode with the given sizer, which may be null, and the given paddings.
EdgeContent TextContent(ITextSizer* sizer, Paddings paddings = {})
{
    EdgeContent content;
    content.textMode = true;
    content.textSizer = sizer;
    content.paddings = paddings;
    return content;
}

// The picture size, and the edge that follows the picture's aspect.
EdgeContent PictureContent(int width, int height, int aspect)
{
    EdgeContent content;
    content.pictureWidth = width;
    content.pictureHeight = height;
    content.contentAspect = aspect;
    return content;
}

} // namespace

// With X at 0.25 and Y at 0.5: 100 gives 25. 101 gives 50.5, rounded to 51. 0-101 gives -25.25,
// rounded to -25. 7 gives 3.5, rounded to 4.
TEST(CoordinateLayout, ScalesAndRoundsHalvesAwayFromZero)
{
    Layout layout{L"100", L"101", L"[0-101]", L"7"};
    layout.Run(Scales(0.25, 0.5));
    EXPECT_EQ(layout.Pixels(), (std::vector<std::optional<int>>{25, 51, -25, 4}));
    EXPECT_DOUBLE_EQ(layout.edges[1].pixelFloat, 50.5);
    EXPECT_DOUBLE_EQ(layout.edges[2].pixelFloat, -25.25);
    EXPECT_EQ(layout.edges[3].logical, 7);
}

TEST(CoordinateLayout, ACoordinateWithoutValueIsLoggedAndKeepsItsPixel)
{
    QvTest::CapturingLog log;
    Layout layout{L"[100/\"Box\"w]", L"0", L"[7%\"Box\"w]", L"10"};
    layout.slide.boxWidth = 4;
    layout.Run(Scales(2, 1));
    // With Box at 4, A is 100/4 = 25 design units, which is 50 pixels at X 2. C is 7 % 4 = 3
    // design units, which is 6 pixels.
    EXPECT_EQ(layout.Pixels(), (std::vector<std::optional<int>>{50, 0, 6, 10}));

    log.Clear();
    layout.slide.boxWidth = 0;
    layout.Run(Scales(3, 1)); // kept logical values are scaled anew
    // With Box at 0 both coordinates lose their value, so 25 and 3 are kept and scaled by 3 to 75
    // and 9. Each is logged once by its letter.
    EXPECT_EQ(layout.Pixels(), (std::vector<std::optional<int>>{75, 0, 9, 10}));
    EXPECT_EQ(log.lines,
              (std::vector<Line>{
                  {QvUtils::LOGFLAG_RENDERING, "DynamicCoordinateManager::CalculateCoordinates: Object Logo, invalid coordinate A"},
                  {QvUtils::LOGFLAG_RENDERING, "DynamicCoordinateManager::CalculateCoordinates: Object Logo, invalid coordinate C"}}));

    // A coordinate that never had a value keeps neither a pixel nor a logical value.
    Layout never{L"[7/0]", L"0", L"0", L"0"};
    never.Run(Scales(1, 1));
    EXPECT_FALSE(never.edges[0].pixel);
    EXPECT_FALSE(never.edges[0].logical);
}

TEST(CoordinateLayout, HugeValuesClampInsteadOfOverflowing)
{
    Layout layout{L"[2147483647*2147483647]", L"[0-2147483647-1]", L"2147483647", L"[2147483647^2147483647]"};
    layout.Run(Scales(4, 4));
    // INT_MAX squared and INT_MAX to the INT_MAX power clamp to INT_MAX, 0-INT_MAX-1 stays
    // INT_MIN, and INT_MAX scaled by 4 clamps to INT_MAX.
    EXPECT_EQ(layout.Pixels(), (std::vector<std::optional<int>>{INT_MAX, INT_MIN, INT_MAX, INT_MAX}));
    EXPECT_EQ(layout.edges[0].logical, INT_MAX);

    // A needed size of 1e300 by -1e300 puts C at its INT_MAX maximum and D at its minimum of 0.
    FakeTextSizer sizer({1e300, -1e300});
    Layout range{L"0", L"0", L"[100:2147483647]", L"[0:300]"};
    range.Run(Scales(1, 1), TextContent(&sizer));
    EXPECT_EQ(range.Pixels(), (std::vector<std::optional<int>>{0, 0, INT_MAX, 0}));
}

TEST(CoordinateLayout, TextRangesTakeTheNeededSizeWithinMinimumAndMaximum)
{
    const struct {
        double needed;
        int right;
    } cases[] = {{150, 150}, {400, 300}, {50, 100}, {299.5, 300}, {100.4, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needed);
        FakeTextSizer sizer({c.needed, 0});
        Layout layout{L"0", L"0", L"[100:300]", L"40"};
        layout.Run(Scales(1, 1), TextContent(&sizer));
        EXPECT_EQ(layout.edges[2].pixel, c.right);
        EXPECT_EQ(layout.edges[2].logical, c.right);
        EXPECT_EQ(layout.edges[3].pixel, 40);
        // Laid out in the widest rectangle the range allows.
        EXPECT_EQ(sizer.rect, (std::vector<double>{0, 0, 300, 40}));
    }
}

TEST(CoordinateLayout, TextRangesCountPaddingsAndScales)
{
    FakeTextSizer sizer({100, 30});
    Layout layout{L"[0:1000]", L"10", L"400", L"[0:500]"};
    // Paddings left 10, top 5, right 20, bottom 15 in design units, scaled.
    layout.Run(Scales(0.5, 2), TextContent(&sizer, {5, 10, 10, 30}));
    // A is its minimum 0 plus the left padding 5. B is 10 × 2 = 20 plus the top padding 10. C is
    // 400 × 0.5 = 200 less the right padding 10. D is its maximum 500 × 2 = 1000 less the bottom
    // padding 30.
    EXPECT_EQ(sizer.rect, (std::vector<double>{5, 30, 190, 970})); // A at its minimum, D at its maximum
    // A = C - width - paddings = 200 - 100 - 15 = 85 pixels, 170 design units.
    EXPECT_EQ(layout.edges[0].pixel, 85);
    EXPECT_EQ(layout.edges[0].logical, 170);
    // D = B + height + paddings = 20 + 30 + 40 = 90 pixels, 45 design units.
    EXPECT_EQ(layout.edges[3].pixel, 90);
    EXPECT_EQ(layout.edges[3].logical, 45);

    Layout noRenderer{L"0", L"0", L"[100:300]", L"40"};
    // Without a sizer the range edge stays at its minimum of 100.
    noRenderer.Run(Scales(1, 1), TextContent(nullptr));
    EXPECT_EQ(noRenderer.edges[2].pixel, 100);
}

TEST(CoordinateLayout, PicturesKeepTheirAspectAlongTheContentAspectEdge)
{
    Layout wide{L"[0:1000]", L"0", L"400", L"50"};
    // 200 by 100 is twice as wide as it is high, so a height of 50 gives a width of 100 and A =
    // 400 - 100 = 300.
    wide.Run(Scales(1, 1), PictureContent(200, 100, EdgeA));
    EXPECT_EQ(wide.edges[0].pixel, 300); // width 100

    Layout rounded{L"0", L"0", L"[0:1000]", L"101"};
    // 300 by 200 at a height of 101 gives a width of 151.5, and C = A + width.
    rounded.Run(Scales(1, 1), PictureContent(300, 200, EdgeC));
    EXPECT_EQ(rounded.edges[2].pixel, 151); // 151.5 rounded down

    Layout tall{L"0", L"0", L"80", L"[0:1000]"};
    tall.Run(Scales(1, 1), PictureContent(200, 100, EdgeD));
    // A width of 80 gives a height of 40.
    EXPECT_EQ(tall.edges[3].pixel, 40);

    // The window extent of pixels at both ends of the 32-bit range.
    Layout huge{L"[0:1000]", L"[0-2147483647-1]", L"400", L"2147483647"};
    // The height from INT_MIN to INT_MAX makes the width far larger than 400, so A is clamped to
    // its minimum of 0.
    huge.Run(Scales(1, 1), PictureContent(200, 100, EdgeA));
    EXPECT_EQ(huge.edges[0].pixel, 0);

    // The content-aspect edge must be the range; an empty picture changes nothing.
    for (const EdgeContent& content : {PictureContent(200, 100, EdgeA), PictureContent(0, 100, EdgeC)}) {
        Layout layout{L"0", L"0", L"[0:1000]", L"50"};
        layout.Run(Scales(1, 1), content);
        EXPECT_EQ(layout.edges[2].pixel, 0);
    }
}

TEST(CoordinateLayout, ARangeWithoutAnEndIsLoggedAsACrashAndNeverThrows)
{
    QvTest::CapturingLog log;
    FakeTextSizer sizer({150, 0});
    Layout layout{L"0", L"0", L"[100:]", L"40"};
    layout.Run(Scales(1, 1), TextContent(&sizer));
    // This log line carries no flag, and D is still laid out at 40.
    EXPECT_EQ(log.lines.back(), (Line{std::nullopt, "DynamicCoordinateManager::CalculateCoordinates: Crash"}));
    EXPECT_EQ(layout.edges[3].pixel, 40);
}

TEST(CoordinateLayout, ClampRangeEdgeInDesignUnits)
{
    auto range = ParseCoordinateGroup(L"100:300", nullptr);
    // The range is evaluated first so that it has its bounds of 100 and 300.
    DynamicCoordinate::Evaluate(range.get(), FakeSlide());
    const struct {
        int pixel;
        int logical;
        int clamped;
    } cases[] = {{49, 100, 50}, {50, 100, 50}, {51, 102, 51}, {149, 298, 149}, {150, 300, 150}, {999, 300, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel);
        ObjectEdge edge{range.get(), std::nullopt, c.pixel, 0};
        ClampRangeEdge(edge, 0.5);
        EXPECT_EQ(edge.logical, c.logical);
        EXPECT_EQ(edge.pixel, c.clamped);
        EXPECT_DOUBLE_EQ(edge.pixelFloat, c.clamped);
    }
    ObjectEdge missing{range.get(), std::nullopt, std::nullopt, 0};
    // An edge without a pixel throws instead of being clamped.
    EXPECT_THROW(ClampRangeEdge(missing, 1), std::logic_error);
}

namespace {

// Each pair gives one point, with X and Y parsed as groups without brackets.
std::vector<std::unique_ptr<DynamicPoint>> Points(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> texts)
{
    std::vector<std::unique_ptr<DynamicPoint>> points;
    for (const auto& [x, y] : texts)
        points.push_back(std::make_unique<DynamicPoint>(ParseCoordinateGroup(x, nullptr), ParseCoordinateGroup(y, nullptr)));
    return points;
}

// The unrounded pixel edges.
std::vector<double> Box(const ObjectEdges& edges)
{
    return {edges[0].pixelFloat, edges[1].pixelFloat, edges[2].pixelFloat, edges[3].pixelFloat};
}

} // namespace

TEST(CoordinateLayout, PolygonBoxIsTheBoxOfItsPoints)
{
    // The box runs from the smallest to the largest X and Y, scaled and never cut to the window.
    // For example, 3000..4000 and 1800..2000 at 3 give 9000, 5400, 12000 and 6000.
    const struct {
        const char* label;
        std::vector<std::unique_ptr<DynamicPoint>> points;
        double scale;
        std::vector<double> box;
    } cases[] = {
        {"beyond the right edge", Points({{L"7000", L"100"}, {L"7200", L"200"}}), 1, {7000, 100, 7200, 200}},
        {"in a window three times the design", Points({{L"3000", L"2000"}, {L"4000", L"1800"}}), 3,
         {9000, 5400, 12000, 6000}},
        {"scaled", Points({{L"101", L"100"}, {L"300", L"50"}}), 0.5, {50.5, 25, 150, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ObjectEdges edges;
        LayoutPolygonEdges(edges, c.points, FakeSlide(), Scales(c.scale, c.scale), L"Star");
        EXPECT_EQ(Box(edges), c.box);
        // The rounded pixels follow the float box, so 50.5 gives 51.
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(edges[index].pixel, QvUtils::RoundHalfAwayFromZero(c.box[index]));
    }
}

TEST(CoordinateLayout, PolygonWithoutPointsKeepsItsEdges)
{
    ObjectEdges edges;
    // A second call with no points at all.
    LayoutPolygonEdges(edges, Points({{L"10", L"20"}, {L"30", L"40"}}), FakeSlide(), Scales(1, 1), L"Star");
    LayoutPolygonEdges(edges, Points({}), FakeSlide(), Scales(1, 1), L"Star");
    EXPECT_EQ(Box(edges), (std::vector<double>{10, 20, 30, 40}));
}

TEST(CoordinateLayout, PolygonPointWithoutValueIsLoggedAndKeepsAnEarlierOne)
{
    QvTest::CapturingLog log;
    FakeSlide slide;
    slide.boxWidth = 4;
    auto points = Points({{L"100/\"Box\"w", L"10"}, {L"7/0", L"20"}});
    ObjectEdges edges;
    // The X of point 0 is 100/4 = 25, and the X of point 1, 7/0, never has a value, so X spans 25
    // to 25.
    LayoutPolygonEdges(edges, points, slide, Scales(1, 1), L"Star");
    EXPECT_EQ(Box(edges), (std::vector<double>{25, 10, 25, 20})); // the X without value takes no part
    EXPECT_EQ(points[0]->x->pixel, 25);
    EXPECT_FALSE(points[1]->x->pixel);

    log.Clear();
    slide.boxWidth = 0;
    // With Box at 0, the X of point 0 keeps 25 and is scaled by 2 to 50. The same line is logged
    // once for each point whose X has no value.
    LayoutPolygonEdges(edges, points, slide, Scales(2, 1), L"Star");
    EXPECT_EQ(Box(edges), (std::vector<double>{50, 10, 50, 20})); // 25 kept and scaled anew
    const Line invalidX{QvUtils::LOGFLAG_RENDERING,
                        "DynamicCoordinateManager::CalculateCoordinatesPolygon: Object Star, invalidate coordinate X"};
    EXPECT_EQ(log.lines, (std::vector<Line>{invalidX, invalidX}));
}

namespace {

// Knows sizes of local paths only, so a path not relocated finds nothing.
struct FakeMediaSizes : IMediaSizes {
    // Only paths that appear exactly in the maps are found.
    std::optional<SIZE> GetImageSize(const CStringW& path) override { return Find(images, path); }
    std::optional<std::pair<float, float>> GetSvgSize(const CStringW& path) override { return Find(drawings, path); }
    std::optional<SIZE> GetVideoFrameSize(const CStringW& path) override { return Find(videos, path); }

    template <class T> static std::optional<T> Find(const std::map<std::wstring, T>& map, const CStringW& path)
    {
        const auto found = map.find(std::wstring(path.GetString()));
        return found == map.end() ? std::nullopt : std::optional(found->second);
    }

    std::map<std::wstring, SIZE> images{{L"/cache/a.png", {200, 100}}};
    std::map<std::wstring, std::pair<float, float>> drawings{{L"/cache/b.svg", {300.9f, 200.2f}},
                                                             {L"/cache/huge.svg", {1e30f, -1e30f}}};
    std::map<std::wstring, SIZE> videos{{L"/cache/c.mp4", {1920, 1080}}};
};

} // namespace

TEST(CoordinateLayout, PictureSizeFromBitmapSvgOrVideo)
{
    FakeMediaSizes sizes;
    const std::optional<CStringW> none;
    const struct {
        const char* label;
        std::optional<CStringW> picture;
        std::optional<CStringW> video;
        LONG width;
        LONG height;
    } cases[] = {
        {"bitmap", CStringW(L"/cache/a.png"), none, 200, 100},
        {"svg truncated", CStringW(L"/cache/b.svg"), none, 300, 200},
        {"svg beyond 32 bits", CStringW(L"/cache/huge.svg"), none, INT_MAX, INT_MIN},
        {"unreadable", CStringW(L"/cache/missing.png"), none, 0, 0},
        {"video replaces the picture", CStringW(L"/cache/a.png"), CStringW(L"/cache/c.mp4"), 1920, 1080},
        {"unreadable video", CStringW(L"/cache/a.png"), CStringW(L"/cache/missing.mp4"), 0, 0},
        {"nothing shown", none, none, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Svg sizes are truncated toward zero and clamped to 32 bits. An unreadable file gives 0
        // by 0. A video takes the place of the picture even when the video cannot be read. Nothing
        // shown gives 0 by 0.
        const SIZE size = ReadPictureSize(&sizes, c.picture, c.video);
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(size.cy, c.height);
    }
    // Without a size source, the result is 0.
    const SIZE noSizes = ReadPictureSize(nullptr, CStringW(L"/cache/a.png"), none);
    EXPECT_EQ(noSizes.cx, 0);
}
