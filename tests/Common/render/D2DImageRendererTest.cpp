/*
 * Checks where and how the D2D image renderer puts a picture into a destination rectangle, by
 * sampling pixels of the drawn bitmap against expected colours. Each test writes a generated PNG,
 * JPEG or SVG file through the fixture and wraps it with QvTest::PartShowing in an ImagePart
 * carrying the placement under test. It then draws the part with the fixture's Draw and compares
 * chosen probe points using Near with a small tolerance. The cases cover fit, stretch, crop, tile
 * and screen-proportional placement, EXIF orientation with and without preloading, the maximum
 * bitmap size, blur and its caching, SVG sizing and SVG recolouring.
 */
#include "Common/render/D2DImageRenderer.h"

#include "ImageFixtures.h"
#include "ImageRendererSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QvGfx::RectF;
using QvTest::kBlack;
using QvTest::kBlue;
using QvTest::kGreen;
using QvTest::kNothing;
using QvTest::kRed;
using QvTest::kWhite;
using QvTest::Near;
using QvTest::Placement;
using QvTest::Rgba;

// The horizontal values fill the placement's second field and the vertical ones its third; 0 means
// centred on both axes, so kLeft and kTop share the value 1.
constexpr std::int32_t kCentre = 0, kLeft = 1, kRight = 2;
constexpr std::int32_t kTop = 1, kBottom = 2;

// One sampled pixel: the position in the drawn bitmap and the colour expected there.
struct Probe {
    int x;
    int y;
    Rgba color;
};

// 40 x 20: red upper left, green upper right, blue lower left, white lower right.
std::vector<std::uint32_t> Quadrants(int width, int height, std::uint32_t tl, std::uint32_t tr, std::uint32_t bl,
                                     std::uint32_t br)
{
    // Pixels are pushed row by row from the top, and each half boundary uses integer division, so
    // with an odd size the right or lower quadrant gets the extra column or row.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(y < height / 2 ? (x < width / 2 ? tl : tr) : (x < width / 2 ? bl : br));
    return pixels;
}

std::string QuadrantPng()
{
    // The quadrant colour values are written as RGBA with full alpha.
    return QvTest::MakePng(40, 20, Quadrants(40, 20, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF));
}

class ImagePlacement : public QvTest::ImageRendererFixture {};

TEST_F(ImagePlacement, EveryModeAndAlignmentPlacesTheQuadrants)
{
    const auto file = Write("quadrants.png", QuadrantPng());
    struct Case {
        const char* name;
        Placement placement;
        RectF dest;
        std::optional<RectF> reference;
        std::vector<Probe> probes;
    };
    const RectF square{0, 0, 100, 100};
    const RectF band{0, 0, 100, 90};
    // Worked numbers for square: fit scales 40 x 20 by 2.5 to 100 x 50, so when centred it spans y
    // 25..75 and y 10 and 90 stay empty. Crop scales by 5 to 200 x 100: the left crop keeps source
    // x 0..100, so red reaches x 75; the middle crop keeps 50..150, so the colour split stays at x
    // 50. Tiles keep the picture's own 40 x 20 size, so from the upper left, x 45 and 85 are red
    // again and y 25 starts a second row.
    const Case cases[] = {
        {"fit, centred",
         {IMAGE_FIT},
         square,
         {},
         {{25, 37, kRed}, {75, 37, kGreen}, {25, 62, kBlue}, {75, 62, kWhite}, {50, 10, kNothing}, {50, 90, kNothing}}},
        {"fit, at the top",
         {IMAGE_FIT, kCentre, kTop},
         square,
         {},
         {{25, 12, kRed}, {75, 37, kWhite}, {50, 60, kNothing}}},
        {"fit, at the bottom",
         {IMAGE_FIT, kCentre, kBottom},
         square,
         {},
         {{25, 62, kRed}, {75, 87, kWhite}, {50, 40, kNothing}}},
        {"stretch", {IMAGE_STRETCH}, square, {}, {{25, 25, kRed}, {75, 25, kGreen}, {25, 75, kBlue}, {75, 75, kWhite}}},
        {"crop keeps the left part",
         {IMAGE_CROP, kLeft},
         square,
         {},
         {{25, 25, kRed}, {75, 25, kRed}, {75, 75, kBlue}}},
        {"crop keeps the right part", {IMAGE_CROP, kRight}, square, {}, {{25, 25, kGreen}, {75, 75, kWhite}}},
        {"crop keeps the middle",
         {IMAGE_CROP, kCentre},
         square,
         {},
         {{25, 25, kRed}, {75, 25, kGreen}, {75, 75, kWhite}}},
        {"tiles from the upper left",
         {IMAGE_TILE, kLeft, kTop},
         band,
         {},
         {{5, 5, kRed},
          {25, 5, kGreen},
          {45, 5, kRed},
          {85, 5, kRed},
          {5, 15, kBlue},
          {5, 25, kRed},
          {50, 95, kNothing}}},
        // Three columns of 120 centred on 100 start at -10; five rows of 100
        // centred on 90 start at -5.
        {"tiles centred",
         {IMAGE_TILE, kCentre, kCentre},
         band,
         {},
         {{5, 2, kRed}, {12, 2, kGreen}, {5, 8, kBlue}, {32, 8, kBlue}}},
        {"tiles from the lower right", {IMAGE_TILE, kRight, kBottom}, band, {}, {{5, 5, kWhite}, {5, 15, kGreen}}},
        // Half the screen's size as reference: the picture at half its size,
        // centred in the destination.
        {"screen-proportional",
         {IMAGE_LEGACY_BPOS3},
         square,
         RectF{0, 0, 500, 250},
         {{44, 47, kRed}, {56, 47, kGreen}, {44, 52, kBlue}, {56, 52, kWhite}, {35, 50, kNothing}, {50, 42, kNothing}}},
    };
    // SCOPED_TRACE puts the case's name on every failure inside this iteration, because all the
    // cases share one set of assertions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePart part = QvTest::PartShowing(file, c.placement);
        const QvGfx::Bitmap pixels = Draw(part, c.dest, c.reference);
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(pixels.At(p.x, p.y), p.color, 3)) << "at " << p.x << "," << p.y;
    }
}

TEST_F(ImagePlacement, APhotoIsTurnedByItsOrientationPreloadedOrNot)
{
    // 40 x 20, red on the left, blue on the right, as stored.
    std::vector<std::uint32_t> halves;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            halves.push_back(x < 20 ? 0xFF0000 : 0x0000FF);
    struct Case {
        int exif;
        Placement placement;
        RectF dest;
        std::vector<Probe> probes;
    };
    // The stretched destinations for orientations 6 and 8 are 40 x 80, because those rotate by a
    // quarter turn and swap width and height. Orientation 3 is a half turn and keeps 80 x 40 with
    // the halves swapped.
    const Case cases[] = {
        {1, {IMAGE_STRETCH}, {0, 0, 80, 40}, {{20, 20, kRed}, {60, 20, kBlue}}},
        // Turned clockwise: the left side comes to the top.
        {6, {IMAGE_STRETCH}, {0, 0, 40, 80}, {{20, 20, kRed}, {20, 60, kBlue}}},
        {8, {IMAGE_STRETCH}, {0, 0, 40, 80}, {{20, 20, kBlue}, {20, 60, kRed}}},
        {3, {IMAGE_STRETCH}, {0, 0, 80, 40}, {{20, 20, kBlue}, {60, 20, kRed}}},
        // Fitted with width and height exchanged: 50 x 100, centred.
        {6, {IMAGE_FIT}, {0, 0, 100, 100}, {{10, 50, kNothing}, {90, 50, kNothing}, {50, 25, kRed}, {50, 75, kBlue}}},
    };
    // Each case runs once drawing directly from the file and once after an explicit
    // AddBitmapToCache, so both routes have to apply the orientation.
    for (const bool preload : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("EXIF " + std::to_string(c.exif) + (preload ? ", preloaded" : ""));
            // Clearing the caches first stops a bitmap kept by an earlier case from serving this
            // one; each orientation also gets its own file name.
            renderer.ClearCaches();
            const auto file =
                Write("photo" + std::to_string(c.exif) + ".jpg", QvTest::MakeJpeg(40, 20, halves, c.exif));
            ImagePart part = QvTest::PartShowing(file, c.placement);
            unsigned maxWidth = 0, maxHeight = 0;
            if (preload) {
                EXPECT_FALSE(renderer.AddBitmapToCache(&part, 0, target.get(), &maxWidth, &maxHeight));
            }
            // Each case is painted twice, so a second paint that reuses whatever the first kept
            // must still come out turned the same way. The tolerance of 12 allows for JPEG's lossy
            // compression.
            for (int paint = 0; paint < 2; ++paint) {
                const QvGfx::Bitmap pixels = Draw(part, c.dest);
                for (const Probe& p : c.probes)
                    EXPECT_TRUE(Near(pixels.At(p.x, p.y), p.color, 12))
                        << "paint " << paint << " at " << p.x << "," << p.y;
            }
        }
    }
}

TEST_F(ImagePlacement, APictureWiderThanTheMaximumBitmapSizeIsScaledDown)
{
    // With a limit of 20 the 40-pixel-wide picture has to be reduced before upload, yet stretching
    // it to 100 x 100 must still put each quadrant in its own corner.
    factory->SetMaximumBitmapSize(20);
    const auto file = Write("quadrants.png", QuadrantPng());
    ImagePart part = QvTest::PartShowing(file, {IMAGE_STRETCH});
    const QvGfx::Bitmap pixels = Draw(part, {0, 0, 100, 100});
    for (const Probe& p : std::vector<Probe>{{25, 25, kRed}, {75, 25, kGreen}, {25, 75, kBlue}, {75, 75, kWhite}})
        EXPECT_TRUE(Near(pixels.At(p.x, p.y), p.color, 3)) << "at " << p.x << "," << p.y;
}

// ---- blur ----------------------------------------------------------------------------

class ImageBlur : public QvTest::ImageRendererFixture {
protected:
    // 80 x 40: black on the left half, white on the right.
    std::filesystem::path Halves()
    {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x)
                pixels.push_back(x < 40 ? 0x000000FF : 0xFFFFFFFF);
        return Write("halves.png", QvTest::MakePng(80, 40, pixels));
    }
};

TEST_F(ImageBlur, FlatRegionsKeepTheirColourAndTheEdgeStaysInPlace)
{
    // The destination {10, 10, 90, 50} is 80 x 40, the picture's own size, so the source edge at x
    // 40 lands at x 50.
    ImagePart part = QvTest::PartShowing(Halves(), {IMAGE_STRETCH, {}, {}, 3});
    const QvGfx::Bitmap pixels = Draw(part, {10, 10, 90, 50});
    EXPECT_TRUE(Near(pixels.At(20, 30), kBlack, 4));
    EXPECT_TRUE(Near(pixels.At(80, 30), kWhite, 4));
    // The edge between the halves lies at x = 50: the grey there is half way.
    int crossing = -1;
    // Scans one colour channel from x 20 for the first value at or above 128; on a black-to-white
    // edge that is the midpoint. It must fall within one pixel of 50.
    for (int x = 20; x < 80 && crossing < 0; ++x)
        if (((pixels.At(x, 30) >> 16) & 0xFF) >= 128) crossing = x;
    EXPECT_GE(crossing, 49);
    EXPECT_LE(crossing, 51);
    // Three pixels left of the edge the value has to be above 10 but still below half, which shows
    // that the blur spreads at least that far without moving the edge.
    const int nearEdge = static_cast<int>((pixels.At(47, 30) >> 16) & 0xFF);
    EXPECT_GT(nearEdge, 10) << "blurred";
    EXPECT_LT(nearEdge, 128);
    // Outside the picture nothing is drawn.
    EXPECT_TRUE(Near(pixels.At(50, 5), kNothing));
    EXPECT_TRUE(Near(pixels.At(95, 30), kNothing));
}

TEST_F(ImageBlur, TheResultIsKeptPerSizeUntilTheCachesAreCleared)
{
    const auto file = Halves();
    ImagePart part = QvTest::PartShowing(file, {IMAGE_STRETCH, {}, {}, 3});
    const QvGfx::Bitmap first = Draw(part, {10, 10, 90, 50});
    // The file is gone: the same drawing comes from the cache.
    std::filesystem::remove(file);
    const QvGfx::Bitmap again = Draw(part, {10, 10, 90, 50});
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(again.At(x, y), first.At(x, y)) << x << "," << y;
    // Another size needs the file again.
    EXPECT_TRUE(Near(Draw(part, {0, 0, 40, 20}).At(10, 10), kNothing));
    renderer.ClearCaches();
    // After ClearCaches even the size that was cached draws nothing.
    EXPECT_TRUE(Near(Draw(part, {10, 10, 90, 50}).At(20, 30), kNothing));
}

// ---- SVG -----------------------------------------------------------------------------

class SvgPictures : public QvTest::ImageRendererFixture {};

TEST_F(SvgPictures, SizeComesFromTheViewBoxFirst)
{
    struct Case {
        const char* document;
        bool loads;
        float width;
        float height;
    };
    // A viewBox outranks width and height. A lone width gives a height of 0, and a document with
    // no size still loads with 0 x 0; only text that is not SVG fails to load and leaves the part
    // not marked as SVG.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 20" width="400" height="300"/>)", true, 40, 20},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="10"/>)", true, 30, 10},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="30"/>)", true, 30, 0},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)", true, 0, 0},
        {"no drawing at all", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const auto file = Write("size.svg", c.document);
        ImagePart part = QvTest::PartShowing(file);
        // Starting from -1 makes the expected zeros prove that GetImageSize wrote both outputs,
        // including when loading fails.
        float width = -1, height = -1;
        EXPECT_EQ(QvCommon::SvgRenderer::GetImageSize(&part, CStringW(file.string().c_str()), &width, &height),
                  c.loads);
        EXPECT_EQ(part.IsSvg(), c.loads);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(SvgPictures, DrawnByTheirOwnAspectAndNeverStretchedWithoutAViewBox)
{
    struct Case {
        const char* name;
        const char* document;
        Placement placement;
        std::vector<Probe> probes;
    };
    // The 40 x 20 view box fitted into 100 x 100 becomes 100 x 50 at y 25..75. The 50-unit square
    // without a view box covers only 0..50 even though STRETCH is asked for.
    const Case cases[] = {
        {"a view box is fitted into the viewport",
         R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 20">)"
         R"(<rect width="20" height="20" fill="red"/><rect x="20" width="20" height="20" fill="blue"/></svg>)",
         {IMAGE_FIT},
         {{25, 50, kRed}, {75, 50, kBlue}, {50, 10, kNothing}, {50, 90, kNothing}}},
        {"without a view box one unit is one DIP",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="50"><rect width="50" height="50" fill="red"/></svg>)",
         {IMAGE_STRETCH},
         {{25, 25, kRed}, {75, 75, kNothing}, {75, 25, kNothing}}},
        {"without any size nothing is drawn",
         R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="100" height="100" fill="red"/></svg>)",
         {IMAGE_STRETCH},
         {{25, 25, kNothing}, {75, 75, kNothing}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer.ClearCaches();
        ImagePart part = QvTest::PartShowing(Write("drawing.svg", c.document), c.placement);
        const QvGfx::Bitmap pixels = Draw(part, {0, 0, 100, 100});
        for (const Probe& p : c.probes)
            EXPECT_TRUE(Near(pixels.At(p.x, p.y), p.color, 3)) << "at " << p.x << "," << p.y;
    }
}

TEST_F(SvgPictures, TheRecolourReachesTheRootNotAChildWithItsOwnColour)
{
    // Scaled by 3 into 90 x 30, the first rect has no fill of its own and the path no stroke of
    // its own, so only they take the root's recolour; the blue rect keeps its own fill.
    const auto file = Write("icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 10">)"
                                        R"(<rect width="10" height="10" stroke-width="0"/>)"
                                        R"(<rect x="10" width="10" height="10" fill="blue" stroke-width="0"/>)"
                                        R"(<path d="M20 5 H30" stroke-width="4"/></svg>)");
    ImagePart part = QvTest::PartShowing(file, {IMAGE_STRETCH});
    part.GetImageContent()->GetImageLayout().SetSvgFill(std::make_shared<QvLib::Color>(0, 255, 0));
    part.GetImageContent()->GetImageLayout().SetSvgStroke(std::make_shared<QvLib::Color>(255, 0, 0));
    const QvGfx::Bitmap pixels = Draw(part, {0, 0, 90, 30});
    EXPECT_TRUE(Near(pixels.At(15, 15), kGreen, 3));
    EXPECT_TRUE(Near(pixels.At(45, 15), kBlue, 3));
    EXPECT_TRUE(Near(pixels.At(75, 15), kRed, 3));
    // The stroke of width 4 around y 5 covers y 3..7 in units, which is 9..21 in pixels, so y 3
    // stays empty.
    EXPECT_TRUE(Near(pixels.At(75, 3), kNothing, 3));
}

} // namespace
