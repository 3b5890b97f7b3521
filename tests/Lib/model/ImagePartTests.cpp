/*
 * Checks how ImagePart places an image into a destination and which settings it reads. Each case
 * builds a ContentObjectImage through PartWith, whose placement Apply writes into the content's
 * image layout, or into a DesignManager's own design through DesignWith. It then calls
 * FitImageRectF, FitImageRect, GetImageScale, GetImageSource or the placement and style getters.
 * Most fit tables go through CheckFitRows, which runs every row twice: once asking for the whole
 * scaled image and once without it. RECT results are compared edge by edge with SameRect, and
 * RectF failures print through a PrintTo overload.
 */
#include "Lib/model/ImagePart.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace {

using QvLib::ContentObjectImage;
using QvLib::RectF;
using QvTest::Num;
using QvTest::Txt;
using Opt = std::optional<std::int32_t>;

// kUnset leaves a setting absent, so Apply passes has_value() false for it and the part falls back
// to its default, which the rows show to be centring.
constexpr Opt kUnset = std::nullopt;
// The vertical codes reuse the values 1 and 2 of the horizontal ones; which axis a value means
// depends only on the Placement field that holds it.
constexpr std::int32_t kCenter = 0, kLeft = 1, kRight = 2;
constexpr std::int32_t kTop = 1, kBottom = 2;

// One row's placement: an optional size mode, optional horizontal and vertical alignment, and a
// focus point whose two coordinates may each be null; focus says whether a focus point is set at
// all, so "no focus point" differs from "a focus point with null coordinates".
struct Placement {
    Opt mode;
    Opt horizontal;
    Opt vertical;
    std::shared_ptr<QvLib::INumber> focusX = nullptr;
    std::shared_ptr<QvLib::INumber> focusY = nullptr;
    bool focus = false;
};

// The size mode is set only when present, while the alignment is always set, with the has_value
// flags telling the position which axes are really given; the focus point is added only when the
// row asks for one.
void Apply(ImagePosition& position, const Placement& placement)
{
    if (placement.mode) position.SetSizeMode(*placement.mode, true);
    position.SetAlignment(placement.horizontal.value_or(0), placement.horizontal.has_value(),
                          placement.vertical.value_or(0), placement.vertical.has_value());
    if (placement.focus)
        position.SetFocusPoint(std::make_shared<QvLib::FocusPoint>(placement.focusX, placement.focusY));
}

// A null source leaves the content without any source text, which FitImageRect treats as having no
// image and so returns the destination unchanged.
ImagePart PartWith(const Placement& placement, const wchar_t* source = L"a.png")
{
    auto content = std::make_shared<ContentObjectImage>();
    if (source) content->SetSource(Txt(source));
    Apply(content->GetImageLayout().GetPosition(), placement);
    return ImagePart(content);
}

// The placement goes into the manager's own design, which is where PlacementPrecedenceTable
// expects a design's placement to come from.
std::shared_ptr<QvLib::DesignManager> DesignWith(const Placement& placement)
{
    auto manager = std::make_shared<QvLib::DesignManager>();
    Apply(manager->EnsureOwnDesign().GetImageLayout().GetPosition(), placement);
    return manager;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// Each edge must be neither infinite nor NaN; the degenerate rows check this for both output
// rectangles.
bool IsFinite(const RectF& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

} // namespace

// Readable failure output.
namespace QvLib {
// PrintTo sits in QvLib, the namespace of RectF, so googletest finds it by argument-dependent
// lookup and prints the four edges instead of raw bytes.
static void PrintTo(const RectF& r, std::ostream* out)
{
    *out << '(' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ')';
}
} // namespace QvLib

namespace {

// One FitImageRectF case: the source rectangle in image pixels and the destination go in and are
// both changed in place, and expectedWhole is where the whole scaled image would lie, which may
// reach past the destination.
struct FitRow {
    const char* what;
    Placement placement;
    RECT image;
    RectF destination;
    RECT expectedImage;
    RectF expectedDestination;
    RectF expectedWhole;
};

void CheckFitRows(const std::vector<FitRow>& rows)
{
    for (const FitRow& row : rows) {
        const ImagePart part = PartWith(row.placement);
        RECT image = row.image;
        RectF destination = row.destination;
        // No expected whole rectangle in the tables has all four edges at -1, so a call that
        // leaves this unwritten fails the comparison.
        RectF whole{-1, -1, -1, -1};
        part.FitImageRectF(image, destination, &whole);
        EXPECT_TRUE(SameRect(image, row.expectedImage)) << row.what << ": " << Show(image);
        EXPECT_EQ(destination, row.expectedDestination) << row.what;
        EXPECT_EQ(whole, row.expectedWhole) << row.what;
        EXPECT_TRUE(IsFinite(destination) && IsFinite(whole)) << row.what;

        // The optional rectangle may be left out.
        RECT again = row.image;
        RectF againDestination = row.destination;
        part.FitImageRectF(again, againDestination, nullptr);
        EXPECT_TRUE(SameRect(again, row.expectedImage)) << row.what << ": " << Show(again);
        EXPECT_EQ(againDestination, row.expectedDestination) << row.what;
    }
}

// Fit scales by the smaller ratio and aligns the spare space: a 200 x 100 image into 100 x 100
// scales by 0.5 to 100 x 50, leaving 50 rows free, so centre puts it at 25 to 75, top at 0 and
// bottom at 50. In every row here the source rectangle stays as given and the whole rectangle
// equals the destination. Stretch, tile and no mode leave all three rectangles as they came.
TEST(ImagePart, FitTable)
{
    const RECT wide{0, 0, 200, 100};
    const RECT square{0, 0, 100, 100};
    const RectF box{0, 0, 100, 100};
    // In the band, a square image scales by 1 and has 100 spare columns, so centre starts at 10 +
    // 50 = 60, left at 10 and right at 110. With one spare column in "odd free space" the offset
    // is 0, not 0.5.
    const RectF band{10, 20, 210, 120};
    CheckFitRows({
        {"centre", {IMAGE_FIT, kCenter, kCenter}, wide, box, wide, {0, 25, 100, 75}, box},
        {"unset alignment centres", {IMAGE_FIT, kUnset, kUnset}, wide, box, wide, {0, 25, 100, 75}, box},
        {"top", {IMAGE_FIT, kCenter, kTop}, wide, box, wide, {0, 0, 100, 50}, box},
        {"bottom", {IMAGE_FIT, kCenter, kBottom}, wide, box, wide, {0, 50, 100, 100}, box},
        {"centre in a band", {IMAGE_FIT, kCenter, kCenter}, square, band, square, {60, 20, 160, 120}, band},
        {"left", {IMAGE_FIT, kLeft, kCenter}, square, band, square, {10, 20, 110, 120}, band},
        {"right", {IMAGE_FIT, kRight, kCenter}, square, band, square, {110, 20, 210, 120}, band},
        {"odd free space",
         {IMAGE_FIT, kCenter, kCenter},
         square,
         {0, 0, 101, 100},
         square,
         {0, 0, 100, 100},
         {0, 0, 101, 100}},
        {"image rectangle with an origin",
         {IMAGE_FIT, kCenter, kCenter},
         {5, 5, 205, 105},
         box,
         {5, 5, 205, 105},
         {0, 25, 100, 75},
         box},
        {"stretch changes nothing", {IMAGE_STRETCH, kLeft, kTop}, wide, box, wide, box, box},
        {"tile changes nothing", {IMAGE_TILE, kCenter, kCenter}, wide, box, wide, box, box},
        {"no size mode changes nothing", {kUnset, kLeft, kTop}, wide, box, wide, box, box},
    });
}

// Crop scales by the larger ratio and cuts the source so the destination is filled. A 200 x 100
// image into 100 x 100 keeps scale 1, so 100 of its 200 columns show: left keeps 0 to 100, right
// 100 to 200 and centre 50 to 150. The whole scaled image moves the other way, to -100 or -50, and
// an unset alignment cuts like centre.
TEST(ImagePart, AlignmentCropTable)
{
    const RECT wide{0, 0, 200, 100};
    const RECT tall{0, 0, 100, 200};
    const RectF box{0, 0, 100, 100};
    // In "origins" the cut is measured from the image's own left edge, 10 + 50 = 60, and the whole
    // image starts 50 before the destination, 5 - 50 = -45. "same aspect" scales 50 x 50 by 2 and
    // cuts nothing. In "odd cut truncates" half of the 101 spare columns, 50.5, becomes 50 for the
    // integer cut, while the whole rectangle keeps the exact -50.5.
    CheckFitRows({
        {"wide, left", {IMAGE_CROP, kLeft, kCenter}, wide, box, {0, 0, 100, 100}, box, {0, 0, 200, 100}},
        {"wide, right", {IMAGE_CROP, kRight, kCenter}, wide, box, {100, 0, 200, 100}, box, {-100, 0, 100, 100}},
        {"wide, centre", {IMAGE_CROP, kCenter, kTop}, wide, box, {50, 0, 150, 100}, box, {-50, 0, 150, 100}},
        {"wide, unset", {IMAGE_CROP, kUnset, kUnset}, wide, box, {50, 0, 150, 100}, box, {-50, 0, 150, 100}},
        {"tall, centre", {IMAGE_CROP, kLeft, kCenter}, tall, box, {0, 50, 100, 150}, box, {0, -50, 100, 150}},
        {"tall, top", {IMAGE_CROP, kCenter, kTop}, tall, box, {0, 0, 100, 100}, box, {0, 0, 100, 200}},
        {"tall, bottom", {IMAGE_CROP, kCenter, kBottom}, tall, box, {0, 100, 100, 200}, box, {0, -100, 100, 100}},
        {"origins",
         {IMAGE_CROP, kCenter, kCenter},
         {10, 20, 210, 120},
         {5, 5, 105, 105},
         {60, 20, 160, 120},
         {5, 5, 105, 105},
         {-45, 5, 155, 105}},
        {"same aspect", {IMAGE_CROP, kRight, kBottom}, {0, 0, 50, 50}, box, {0, 0, 50, 50}, box, box},
        {"odd cut truncates",
         {IMAGE_CROP, kCenter, kCenter},
         {0, 0, 201, 100},
         box,
         {50, 0, 150, 100},
         box,
         {-50.5f, 0, 150.5f, 100}},
    });
}

// With a focus point the cut centres on a percentage of the image: for "x 60" on a 200-wide image
// with 100 columns shown, 60 percent of 200 is 120, less half of 100 gives 70. The cut stays
// inside the image, so 0 gives 0 and both 100 and 250 give 100, and an absent coordinate acts as
// 50. The kLeft and kTop that the helper sets do not pull the cut to the start.
TEST(ImagePart, FocusCropTable)
{
    const RECT wide{0, 0, 200, 100};
    const RECT tall{0, 0, 100, 200};
    const RectF box{0, 0, 100, 100};
    // Every row made here uses crop mode, kLeft, kTop and a focus point, so only the two
    // coordinates vary.
    const auto focus = [](std::shared_ptr<QvLib::INumber> x, std::shared_ptr<QvLib::INumber> y) {
        return Placement{IMAGE_CROP, kLeft, kTop, std::move(x), std::move(y), true};
    };
    CheckFitRows({
        // A focus of 50 cuts the image like the centred alignment crop; the
        // whole scaled image then ends at the far edge.
        {"x 50", focus(Num(50), Num(0)), wide, box, {50, 0, 150, 100}, box, {-100, 0, 100, 100}},
        {"x 0", focus(Num(0), nullptr), wide, box, {0, 0, 100, 100}, box, {-100, 0, 100, 100}},
        {"x 60", focus(Num(60), nullptr), wide, box, {70, 0, 170, 100}, box, {-100, 0, 100, 100}},
        {"x 100", focus(Num(100), nullptr), wide, box, {100, 0, 200, 100}, box, {-100, 0, 100, 100}},
        {"x 250 stays inside", focus(Num(250), nullptr), wide, box, {100, 0, 200, 100}, box, {-100, 0, 100, 100}},
        {"x absent is 50", focus(nullptr, Num(0)), wide, box, {50, 0, 150, 100}, box, {-100, 0, 100, 100}},
        {"y 60", focus(Num(0), Num(60)), tall, box, {0, 70, 100, 170}, box, {0, -100, 100, 100}},
        {"y absent is 50", focus(Num(0), nullptr), tall, box, {0, 50, 100, 150}, box, {0, -100, 100, 100}},
        // 50.5 rounds half away from zero.
        {"odd cut rounds", focus(Num(50), nullptr), {0, 0, 201, 100}, box, {51, 0, 151, 100}, box, {-101, 0, 100, 100}},
    });
    // With sides 200 and 100 at 60 percent the offset is 120 - 50 = 70; with the sides swapped at
    // 50 percent it is 50 - 100 = -100 and is not raised to 0, while a negative percentage gives
    // 0.
    EXPECT_FLOAT_EQ(QvLib::FocusOffset(200, 100, 60), 70);
    EXPECT_FLOAT_EQ(QvLib::FocusOffset(100, 200, 50), -100);
    EXPECT_FLOAT_EQ(QvLib::FocusOffset(200, 100, -40), 0);
}

// For fit and crop, with and without a focus point, an image with no width, no height or a
// negative width, and a destination that is empty, under a pixel thick or inverted, all leave
// image and destination as they came, with whole equal to the destination.
TEST(ImagePart, EmptyImagesAndDestinationsChangeNothingAndStayFinite)
{
    const RectF box{0, 0, 100, 100};
    std::vector<FitRow> rows;
    for (const Opt mode : {Opt(IMAGE_FIT), Opt(IMAGE_CROP)}) {
        const Placement placement{mode, kCenter, kCenter};
        const Placement focused{mode, kCenter, kCenter, Num(50), Num(50), true};
        for (const Placement& p : {placement, focused}) {
            rows.push_back({"right 0", p, {0, 0, 0, 100}, box, {0, 0, 0, 100}, box, box});
            rows.push_back({"bottom 0", p, {0, 0, 100, 0}, box, {0, 0, 100, 0}, box, box});
            rows.push_back({"no width", p, {5, 5, 5, 50}, box, {5, 5, 5, 50}, box, box});
            rows.push_back({"no height", p, {5, 5, 50, 5}, box, {5, 5, 50, 5}, box, box});
            rows.push_back({"negative width", p, {10, 0, 5, 10}, box, {10, 0, 5, 10}, box, box});
            rows.push_back(
                {"empty destination", p, {0, 0, 200, 100}, {7, 7, 7, 7}, {0, 0, 200, 100}, {7, 7, 7, 7}, {7, 7, 7, 7}});
            rows.push_back({"destination thinner than a pixel",
                            p,
                            {0, 0, 200, 100},
                            {0, 0, 100, 0.5f},
                            {0, 0, 200, 100},
                            {0, 0, 100, 0.5f},
                            {0, 0, 100, 0.5f}});
            rows.push_back({"inverted destination",
                            p,
                            {0, 0, 200, 100},
                            {100, 100, 0, 0},
                            {0, 0, 200, 100},
                            {100, 100, 0, 0},
                            {100, 100, 0, 0}});
        }
    }
    CheckFitRows(rows);

    // A shown part of at least one pixel, also for an extreme aspect.
    const ImagePart crop = PartWith({IMAGE_CROP, kCenter, kCenter});
    // Crop of a 10000 x 10 image into 1 x 1000 scales by the larger ratio, 100, so one destination
    // column covers a hundredth of an image column; the cut must still be at least one column wide
    // and end inside the image.
    RECT image{0, 0, 10000, 10};
    RectF destination{0, 0, 1, 1000};
    RectF whole{};
    crop.FitImageRectF(image, destination, &whole);
    EXPECT_GE(image.right - image.left, 1);
    EXPECT_LE(image.right, 10000);
    EXPECT_TRUE(IsFinite(whole));

    float horizontal = 0, vertical = 0;
    // A zero-sized image reports a scale of 1 on both axes.
    PartWith({IMAGE_FIT, kCenter, kCenter}).GetImageScale({3, 3, 3, 3}, box, horizontal, vertical);
    EXPECT_EQ(horizontal, 1.0f);
    EXPECT_EQ(vertical, 1.0f);
}

// Image sides near the int range (an SVG's author sets its size) and
// rectangles from INT_MIN to INT_MAX: the shown part is exact, and where the
// whole scaled image lies is right within single precision.
TEST(ImagePart, HugeSidesAndWideRectanglesTable)
{
    constexpr LONG kMin = std::numeric_limits<LONG>::min();
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    const RectF pixel{0, 0, 1, 1};
    const RectF box{0, 0, 100, 100};
    const auto focusX = [](std::int32_t x) { return Placement{IMAGE_CROP, kLeft, kTop, Num(x), nullptr, true}; };
    // The expected whole rectangle is kept in double because values such as 4294967294 do not fit
    // an int, and the float result is compared within a relative tolerance.
    struct Exact {
        double left, top, right, bottom;
    };
    // For "INT_MAX tall, centre" the shown row lies at (2147483647 - 1) / 2 = 1073741823. The
    // INT_MIN to INT_MAX rows have a side of 4294967295, wider than an int, and centring cuts at
    // INT_MIN + 2147483647 = -1. In the fit rows the scale 100 / 4294967295 shrinks the other side
    // far below a pixel, so the destination collapses to a line at its centre, 50, or at its left,
    // 0.
    const struct {
        const char* what;
        Placement placement;
        RECT image;
        RectF destination;
        RECT expectedImage;
        RectF expectedDestination;
        Exact whole;
    } rows[] = {
        {"43 million wide, right",
         {IMAGE_CROP, kRight, kCenter},
         {0, 0, 43'000'000, 1},
         pixel,
         {42'999'999, 0, 43'000'000, 1},
         pixel,
         {-42'999'999, 0, 1, 1}},
        {"43 million tall, bottom",
         {IMAGE_CROP, kCenter, kBottom},
         {0, 0, 1, 43'000'000},
         pixel,
         {0, 42'999'999, 1, 43'000'000},
         pixel,
         {0, -42'999'999, 1, 1}},
        {"INT_MAX tall, centre",
         {IMAGE_CROP, kCenter, kCenter},
         {0, 0, 1, kMax},
         pixel,
         {0, 1'073'741'823, 1, 1'073'741'824},
         pixel,
         {0, -1'073'741'823.0, 1, 1'073'741'824.0}},
        {"INT_MIN to INT_MAX wide, centre",
         {IMAGE_CROP, kCenter, kCenter},
         {kMin, 0, kMax, 1},
         pixel,
         {-1, 0, 0, 1},
         pixel,
         {-2'147'483'647.0, 0, 2'147'483'648.0, 1}},
        {"INT_MIN to INT_MAX tall, bottom",
         {IMAGE_CROP, kCenter, kBottom},
         {0, kMin, 1, kMax},
         pixel,
         {0, kMax - 1, 1, kMax},
         pixel,
         {0, -4'294'967'294.0, 1, 1}},
        {"INT_MIN to INT_MAX wide, focus at the right edge",
         focusX(100),
         {kMin, 0, kMax, 1},
         pixel,
         {kMax - 1, 0, kMax, 1},
         pixel,
         {-4'294'967'294.0, 0, 1, 1}},
        // In single precision the focus offset lies past the image's end.
        {"43000003 wide, focus at the right edge",
         focusX(100),
         {0, 0, 43'000'003, 1},
         pixel,
         {43'000'002, 0, 43'000'003, 1},
         pixel,
         {-43'000'002, 0, 1, 1}},
        {"fit INT_MIN to INT_MAX wide",
         {IMAGE_FIT, kCenter, kCenter},
         {kMin, 0, kMax, 1},
         box,
         {kMin, 0, kMax, 1},
         {0, 50, 100, 50},
         {0, 0, 100, 100}},
        {"fit INT_MIN to INT_MAX tall",
         {IMAGE_FIT, kLeft, kBottom},
         {0, kMin, 1, kMax},
         box,
         {0, kMin, 1, kMax},
         {0, 0, 0, 100},
         {0, 0, 100, 100}},
    };
    for (const auto& row : rows) {
        const ImagePart part = PartWith(row.placement);
        RECT image = row.image;
        RectF destination = row.destination;
        RectF whole{};
        part.FitImageRectF(image, destination, &whole);
        EXPECT_TRUE(SameRect(image, row.expectedImage)) << row.what << ": " << Show(image);
        EXPECT_EQ(destination, row.expectedDestination) << row.what;
        const Exact& exact = row.whole;
        // The tolerance is one millionth of the largest expected magnitude and never below 1e-6,
        // so rows near 4.3 billion allow an error of about 4300 while small rows stay tight.
        const double tolerance = 1e-6 * std::max({1.0, std::abs(exact.left), std::abs(exact.top), std::abs(exact.right),
                                                  std::abs(exact.bottom)});
        EXPECT_NEAR(whole.left, exact.left, tolerance) << row.what;
        EXPECT_NEAR(whole.top, exact.top, tolerance) << row.what;
        EXPECT_NEAR(whole.right, exact.right, tolerance) << row.what;
        EXPECT_NEAR(whole.bottom, exact.bottom, tolerance) << row.what;
    }

    // tiny is 100 destination pixels over 4294967295, the span from INT_MIN to INT_MAX.
    const float tiny = 100.0f / 4'294'967'295.0f;
    // Without a mode each axis scales on its own, like stretch; fit takes the smaller ratio for
    // both axes and crop the larger, so a 1-wide, full-range-tall image under crop gets 100 / 1 =
    // 100 on both.
    const struct {
        Opt mode;
        RECT image;
        float horizontal, vertical;
    } scales[] = {
        {kUnset, {kMin, 0, kMax, 1}, tiny, 100.0f},
        {IMAGE_FIT, {kMin, 0, kMax, 1}, tiny, tiny},
        {IMAGE_CROP, {0, kMin, 1, kMax}, 100.0f, 100.0f},
        {kUnset, {kMin, kMin, kMax, kMax}, tiny, tiny},
    };
    for (const auto& row : scales) {
        float horizontal = 0, vertical = 0;
        PartWith({row.mode, kUnset, kUnset}).GetImageScale(row.image, box, horizontal, vertical);
        EXPECT_FLOAT_EQ(horizontal, row.horizontal) << Show(row.image);
        EXPECT_FLOAT_EQ(vertical, row.vertical) << Show(row.image);
    }
}

// A 200 x 100 image into 100 x 100 gives 0.5 across and 1 down; no mode matches stretch, fit uses
// the smaller 0.5 for both axes and crop the larger 1.
TEST(ImagePart, ScaleTable)
{
    const struct {
        Opt mode;
        float horizontal, vertical;
    } rows[] = {
        {kUnset, 0.5f, 1.0f},
        {IMAGE_STRETCH, 0.5f, 1.0f},
        {IMAGE_FIT, 0.5f, 0.5f},
        {IMAGE_CROP, 1.0f, 1.0f},
    };
    for (const auto& row : rows) {
        float horizontal = 0, vertical = 0;
        PartWith({row.mode, kUnset, kUnset}).GetImageScale({10, 10, 210, 110}, {0, 0, 100, 100}, horizontal, vertical);
        EXPECT_EQ(horizontal, row.horizontal);
        EXPECT_EQ(vertical, row.vertical);
    }
}

// The integer FitImageRect moves the result only in fit mode; crop, a missing source, a default
// part and a zero image size all return the destination unchanged. For 100 x 100 into 50 x 200 at
// (10, 10) with bottom alignment, the image becomes 50 x 50 and its 150 spare rows put it at 160
// to 210.
TEST(ImagePart, FitImageRectRoundsTheFitPlacementOnly)
{
    const RECT destination{0, 0, 101, 101};
    EXPECT_TRUE(
        SameRect(PartWith({IMAGE_FIT, kCenter, kCenter}).FitImageRect(200, 100, destination), RECT{0, 25, 101, 75}));
    EXPECT_TRUE(SameRect(PartWith({IMAGE_FIT, kRight, kBottom}).FitImageRect(100, 100, RECT{10, 10, 60, 210}),
                         RECT{10, 160, 60, 210}));
    EXPECT_TRUE(SameRect(PartWith({IMAGE_CROP, kCenter, kCenter}).FitImageRect(200, 100, destination), destination));
    EXPECT_TRUE(
        SameRect(PartWith({IMAGE_FIT, kCenter, kCenter}, nullptr).FitImageRect(200, 100, destination), destination))
        << "no image source";
    EXPECT_TRUE(SameRect(ImagePart().FitImageRect(200, 100, destination), destination));
    EXPECT_TRUE(SameRect(PartWith({IMAGE_FIT, kCenter, kCenter}).FitImageRect(0, 0, destination), destination));
}

// State 0 is the main source, falling back to the QR code text. States 1 and 2 use the hover and
// clicked images when these are set, even to an empty text, and otherwise repeat state 0. State 3
// matches state 0 in every row, and without content every state is empty.
TEST(ImagePart, ImageSourceTable)
{
    const auto content = [](const wchar_t* main, const wchar_t* hover, const wchar_t* clicked, const wchar_t* qr) {
        auto image = std::make_shared<ContentObjectImage>();
        if (main) image->SetSource(Txt(main));
        if (hover) image->SetHoverImage(Txt(hover));
        if (clicked) image->SetClickedImage(Txt(clicked));
        if (qr) image->SetQrCode(Txt(qr));
        return image;
    };
    const struct {
        std::shared_ptr<ContentObjectImage> image;
        const wchar_t* states[4]; // states 0, 1, 2 and 3
    } rows[] = {
        {nullptr, {L"", L"", L"", L""}},
        {content(nullptr, nullptr, nullptr, nullptr), {L"", L"", L"", L""}},
        {content(L"b", L"h", L"c", L"q"), {L"b", L"h", L"c", L"b"}},
        {content(L"b", nullptr, nullptr, L"q"), {L"b", L"b", L"b", L"b"}},
        {content(nullptr, nullptr, nullptr, L"q"), {L"q", L"q", L"q", L"q"}},
        {content(nullptr, L"h", nullptr, L"q"), {L"q", L"h", L"q", L"q"}},
        {content(L"b", L"", nullptr, nullptr), {L"b", L"", L"b", L"b"}},
    };
    for (const auto& row : rows) {
        const ImagePart part(row.image);
        for (int state = 0; state < 4; ++state)
            EXPECT_EQ(part.GetImageSource(state), row.states[state]) << state;
    }
}

// The content's placement wins unless the use-design flag is set and a design manager is present.
// Content without a placement, or no content at all, falls back to the design; with neither, mode
// and alignment stay unset.
TEST(ImagePart, PlacementPrecedenceTable)
{
    const Placement own{IMAGE_CROP, kLeft, kTop};
    const Placement design{IMAGE_TILE, kRight, kBottom};
    const Placement none{};
    const struct {
        const char* what;
        bool content;
        Placement contentPlacement;
        bool designManager;
        bool useDesign;
        Opt expectedMode;
        Opt expectedHorizontal;
    } rows[] = {
        {"own placement", true, own, true, false, IMAGE_CROP, kLeft},
        {"design wins with the use-design flag", true, own, true, true, IMAGE_TILE, kRight},
        {"use-design without a design manager", true, own, false, true, IMAGE_CROP, kLeft},
        {"content without placement", true, none, true, false, IMAGE_TILE, kRight},
        {"no content", false, none, true, false, IMAGE_TILE, kRight},
        {"nothing at all", false, none, false, false, kUnset, kUnset},
        {"content without placement, no design", true, none, false, false, kUnset, kUnset},
    };
    for (const auto& row : rows) {
        ImagePart part = row.content ? PartWith(row.contentPlacement) : ImagePart();
        if (row.designManager) part.SetDesignManager(DesignWith(design));
        part.SetUseDesign(row.useDesign);
        const ImagePosition position = part.GetImagePosition();
        EXPECT_EQ(position.GetSizeMode(), row.expectedMode) << row.what;
        EXPECT_EQ(position.GetHorizontalAlign(), row.expectedHorizontal) << row.what;
    }

    // A design manager without any placement answers its default, stretch.
    ImagePart plain = PartWith(none);
    plain.SetDesignManager(std::make_shared<QvLib::DesignManager>());
    EXPECT_EQ(plain.GetImagePosition().GetSizeMode(), Opt(IMAGE_STRETCH));
    // IsNotFit is true here for the design's stretch and for an unset mode, and false only for
    // fit.
    EXPECT_TRUE(plain.IsNotFit());
    EXPECT_FALSE(PartWith({IMAGE_FIT, kUnset, kUnset}).IsNotFit());
    EXPECT_TRUE(PartWith(none).IsNotFit());
}

// Blur and SVG colours come first from the content's own image layout and otherwise from the
// design; with neither set, the blur is 0 and both colours are empty.
TEST(ImagePart, BlurAndSvgColoursComeFromTheContentThenTheDesign)
{
    ImagePart part = PartWith({});
    EXPECT_EQ(part.GetBlurDeviation(), 0);
    EXPECT_FALSE(part.GetSvgFillColor());
    EXPECT_FALSE(part.GetSvgStrokeColor());

    auto manager = std::make_shared<QvLib::DesignManager>();
    auto& layout = manager->EnsureOwnDesign().GetImageLayout();
    layout.SetBlurDeviation(Num(7));
    layout.SetSvgFill(QvTest::Rgb(1, 0, 0));
    layout.SetSvgStroke(QvTest::Rgb(2, 0, 0));
    part.SetDesignManager(manager);
    EXPECT_EQ(part.GetBlurDeviation(), 7);
    EXPECT_EQ(QvTest::RedOf(part.GetSvgFillColor()), 1);
    EXPECT_EQ(QvTest::RedOf(part.GetSvgStrokeColor()), 2);

    auto& own = part.GetImageContent()->GetImageLayout();
    own.SetBlurDeviation(Num(3));
    own.SetSvgFill(QvTest::Rgb(10, 0, 0));
    own.SetSvgStroke(QvTest::Rgb(20, 0, 0));
    part.SetUseDesign(true); // the flag chooses the placement only
    EXPECT_EQ(part.GetBlurDeviation(), 3);
    EXPECT_EQ(QvTest::RedOf(part.GetSvgFillColor()), 10);
    EXPECT_EQ(QvTest::RedOf(part.GetSvgStrokeColor()), 20);
}

// A copy keeps the use-design flag but not the design manager, bitmap, SVG and animation flags or
// orientation, and gets its own content, so changing the copy's source leaves "a.png" in the
// original. A part with no content copies to one with no content.
TEST(ImagePart, CopyMakesANewContentAndDropsLinksAndRendererState)
{
    ImagePart source = PartWith({IMAGE_FIT, kLeft, kTop});
    source.SetUseDesign(true);
    source.SetDesignManager(std::make_shared<QvLib::DesignManager>());
    // Any non-null value serves here; the copy must come back with a null bitmap.
    source.SetBitmap(reinterpret_cast<ID2D1Bitmap*>(&source));
    source.SetSvg(true);
    source.SetAnimated(true);
    source.SetOrientation(90);

    const ImagePart copy(source);
    EXPECT_TRUE(copy.GetUseDesign());
    EXPECT_FALSE(copy.GetDesignManager());
    EXPECT_EQ(copy.GetBitmap(), nullptr);
    EXPECT_FALSE(copy.IsSvg());
    EXPECT_FALSE(copy.IsAnimated());
    EXPECT_EQ(copy.GetOrientation(), 0);
    ASSERT_NE(copy.GetImageContent(), source.GetImageContent());
    copy.GetImageContent()->GetSource()->SetText(L"other.png");
    EXPECT_EQ(source.GetImageSource(0), L"a.png");
    EXPECT_FALSE(ImagePart(ImagePart()).GetImageContent());
}

} // namespace
