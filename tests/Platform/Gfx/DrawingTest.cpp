/*
 * Tests the 2D drawing layer, which reports results with Direct2D's codes, by drawing and reading
 * back pixels. The tests cover target sizes and DPI, the maximum bitmap size, injected failures,
 * EndDraw's reports, antialiasing, clips, layers, gradients, fill rules, strokes, bitmaps and
 * brushes. The fixture makes one factory per test. MakeTarget creates a target and begins drawing;
 * the test then draws, Finish ends the frame and caches the read-back pixels, and Pixel probes
 * that cache. Pixels are 32-bit values with alpha in the top byte; Channels splits them and Near
 * compares them with a tolerance.
 */
#include "Platform/Gfx/Drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using namespace QvGfx;

struct Rgba {
    int r, g, b, a;
};

// Red comes from bits 16 to 23, green from 8 to 15, blue from 0 to 7 and alpha from the top byte.
Rgba Channels(std::uint32_t pixel)
{
    return {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
            static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
}

::testing::AssertionResult Near(std::uint32_t actual, Rgba expected, int tolerance)
{
    const Rgba got = Channels(actual);
    if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
        std::abs(got.b - expected.b) <= tolerance && std::abs(got.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") expected (" << expected.r << "," << expected.g << "," << expected.b
                                         << "," << expected.a << ") +-" << tolerance;
}

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kNothing{0, 0, 0, 0};

class DrawingTest : public ::testing::Test {
protected:
    void MakeTarget(std::uint32_t width, std::uint32_t height, float dpi = 96)
    {
        ASSERT_EQ(factory->CreateRenderTarget({width, height}, dpi, &target), S_OK);
        target->BeginDraw();
    }
    std::shared_ptr<SolidColorBrush> Solid(const ColorF& color)
    {
        std::shared_ptr<SolidColorBrush> brush;
        EXPECT_EQ(target->CreateSolidColorBrush(color, &brush), S_OK);
        return brush;
    }
    std::uint32_t Pixel(int x, int y)
    {
        // The target is read on the first probe, and an empty Bitmap counts as not read yet.
        // Finish refreshes the cache, so probes made after Finish always see that frame.
        if (!pixels || pixels->width == 0) pixels = target->ReadPixels();
        return pixels->At(x, y);
    }
    void Finish()
    {
        ASSERT_EQ(target->EndDraw(), S_OK);
        pixels = target->ReadPixels();
    }
    // Each inner vector starts a figure at its first point and adds lines through the rest, so a
    // figure must have at least one point. Every figure is closed. An empty outer vector gives a
    // path with no figure.
    std::shared_ptr<PathGeometry> Path(const std::vector<std::vector<PointF>>& figures, FillMode mode)
    {
        std::shared_ptr<PathGeometry> path;
        EXPECT_EQ(factory->CreatePathGeometry(&path), S_OK);
        std::shared_ptr<GeometrySink> sink;
        EXPECT_EQ(path->Open(&sink), S_OK);
        sink->SetFillMode(mode);
        for (const auto& figure : figures) {
            sink->BeginFigure(figure.front());
            sink->AddLines(std::span(figure).subspan(1));
            sink->EndFigure(FigureEnd::Closed);
        }
        EXPECT_EQ(sink->Close(), S_OK);
        return path;
    }

    // The factory is made afresh per test, so the maximum size and injectors a test sets do not
    // reach other tests.
    std::shared_ptr<Factory> factory = Factory::Create();
    std::shared_ptr<BitmapRenderTarget> target;
    std::optional<Bitmap> pixels;
};

TEST_F(DrawingTest, TargetSizesFollowTheDpi)
{
    struct Case {
        SizeU pixels;
        float dpi;
        SizeF dips;
    };
    // At 144 DPI, 300 x 150 pixels are 300 * 96 / 144 = 200 by 100 DIPs. A DPI of 0 gives pixels
    // equal to DIPs, as at 96.
    for (const Case& c :
         {Case{{200, 100}, 96, {200, 100}}, Case{{300, 150}, 144, {200, 100}}, Case{{64, 32}, 0, {64, 32}}}) {
        std::shared_ptr<BitmapRenderTarget> made;
        ASSERT_EQ(factory->CreateRenderTarget(c.pixels, c.dpi, &made), S_OK);
        EXPECT_EQ(made->GetPixelSize(), c.pixels);
        EXPECT_EQ(made->GetSize(), c.dips);
        // A compatible target of a DIP size has the same DPI.
        std::shared_ptr<BitmapRenderTarget> compatible;
        ASSERT_EQ(made->CreateCompatibleRenderTarget({10, 6}, &compatible), S_OK);
        EXPECT_EQ(compatible->GetSize(), (SizeF{10, 6}));
        // An empty size makes the compatible target as large in pixels as its parent.
        ASSERT_EQ(made->CreateCompatibleRenderTarget({}, &compatible), S_OK);
        EXPECT_EQ(compatible->GetPixelSize(), c.pixels);
    }
}

// An opaque target ignores alpha: its pixels read as opaque, and drawn onto
// another target they replace what was there, whatever was drawn into it.
TEST_F(DrawingTest, AnOpaqueTargetDrawsItsPixelsAsTheyAre)
{
    MakeTarget(20, 10);
    target->Clear({0, 0, 1, 1});
    std::shared_ptr<BitmapRenderTarget> opaque;
    // AlphaMode::Ignore makes the compatible target opaque.
    ASSERT_EQ(target->CreateCompatibleRenderTarget({}, &opaque, AlphaMode::Ignore), S_OK);
    opaque->BeginDraw();
    // Clearing an opaque target to transparent black gives opaque black, alpha 255.
    opaque->Clear({0, 0, 0, 0}); // no alpha to keep: black
    std::shared_ptr<SolidColorBrush> red;
    ASSERT_EQ(opaque->CreateSolidColorBrush({1, 0, 0, 1}, &red), S_OK);
    opaque->FillRectangle({0, 0, 10, 10}, *red);
    ASSERT_EQ(opaque->EndDraw(), S_OK);
    const Bitmap layer = opaque->ReadPixels();
    EXPECT_TRUE(Near(layer.At(5, 5), kRed, 0));
    EXPECT_TRUE(Near(layer.At(15, 5), {0, 0, 0, 255}, 0));

    std::shared_ptr<DeviceBitmap> bitmap;
    ASSERT_EQ(opaque->GetBitmap(&bitmap), S_OK);
    const RectF area{4, 2, 16, 8};
    // Source and destination are the same area with nearest-neighbour sampling, so the layer is
    // copied 1:1. Pixel 15 lies in 4..16 and takes the layer's black, while pixel 17 lies outside
    // and keeps the blue.
    target->DrawBitmap(*bitmap, &area, 1, InterpolationMode::NearestNeighbor, &area);
    Finish();
    EXPECT_TRUE(Near(Pixel(5, 5), kRed, 0));
    EXPECT_TRUE(Near(Pixel(15, 5), {0, 0, 0, 255}, 0)) << "the layer's black replaced the blue";
    EXPECT_TRUE(Near(Pixel(17, 5), kBlue, 0));
}

TEST_F(DrawingTest, SizesBeyondTheMaximumAreRefused)
{
    // With the maximum at 64, a side of 64 is accepted. 65 on either side, or a target of width
    // 100, is refused with D2DERR_MAX_TEXTURE_SIZE_EXCEEDED and leaves the output empty. A new
    // factory's maximum is 16384.
    factory->SetMaximumBitmapSize(64);
    MakeTarget(64, 64);
    std::shared_ptr<BitmapRenderTarget> compatible;
    EXPECT_EQ(target->CreateCompatibleRenderTarget({64, 64}, &compatible), S_OK);
    EXPECT_EQ(target->CreateCompatibleRenderTarget({65, 10}, &compatible), D2DERR_MAX_TEXTURE_SIZE_EXCEEDED);
    EXPECT_FALSE(compatible);
    std::shared_ptr<DeviceBitmap> bitmap;
    EXPECT_EQ(target->CreateBitmap(Bitmap(10, 65), 96, &bitmap), D2DERR_MAX_TEXTURE_SIZE_EXCEEDED);
    std::shared_ptr<BitmapRenderTarget> other;
    EXPECT_EQ(factory->CreateRenderTarget({100, 1}, 96, &other), D2DERR_MAX_TEXTURE_SIZE_EXCEEDED);
    EXPECT_EQ(Factory::Create()->GetMaximumBitmapSize(), 16384u);
}

TEST_F(DrawingTest, TheFaultInjectorFailsTheOperationsItNames)
{
    MakeTarget(50, 50);
    std::vector<SizeU> asked;
    // The injector sees each operation with its size, and the code it returns is the operation's
    // result. asked records only the compatible-target requests, in call order. Width 40 is over
    // 20 and fails; width 20 passes.
    factory->SetFaultInjector([&](GfxOperation operation, SizeU size) {
        if (operation == GfxOperation::CreateCompatibleTarget) asked.push_back(size);
        if (operation == GfxOperation::CreateCompatibleTarget && size.width > 20) return E_OUTOFMEMORY;
        if (operation == GfxOperation::CreateLayer) return E_FAIL;
        return S_OK;
    });
    std::shared_ptr<BitmapRenderTarget> compatible;
    EXPECT_EQ(target->CreateCompatibleRenderTarget({40, 40}, &compatible), E_OUTOFMEMORY);
    EXPECT_EQ(target->CreateCompatibleRenderTarget({20, 20}, &compatible), S_OK);
    EXPECT_EQ(asked, (std::vector<SizeU>{{40, 40}, {20, 20}}));
    std::shared_ptr<Layer> layer;
    EXPECT_EQ(target->CreateLayer(&layer), E_FAIL);
    EXPECT_FALSE(layer);
    std::shared_ptr<SolidColorBrush> brush;
    // Operations the injector does not name get S_OK, so the brush is still made.
    EXPECT_EQ(target->CreateSolidColorBrush({}, &brush), S_OK);
}

TEST_F(DrawingTest, EndDrawReportsTheFirstFailure)
{
    MakeTarget(20, 20);
    // The clip is never popped, so EndDraw reports the imbalance.
    target->PushAxisAlignedClip({0, 0, 10, 10}, AntialiasMode::Aliased);
    EXPECT_EQ(target->EndDraw(), D2DERR_PUSH_POP_UNBALANCED);
    // The clip left pushed is gone: a new frame fills everything.
    target->BeginDraw();
    target->FillRectangle({0, 0, 20, 20}, *Solid({1, 0, 0, 1}));
    EXPECT_EQ(target->EndDraw(), S_OK);
    EXPECT_TRUE(Near(target->ReadPixels().At(15, 15), kRed, 0));

    // A second EndDraw with no BeginDraw is D2DERR_WRONG_STATE. A pop with nothing pushed is
    // D2DERR_PUSH_POP_UNBALANCED.
    EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_STATE);
    target->BeginDraw();
    target->PopLayer();
    EXPECT_EQ(target->EndDraw(), D2DERR_PUSH_POP_UNBALANCED);

    // An injected EndDraw failure is returned as the frame's result.
    factory->SetFaultInjector([](GfxOperation operation, SizeU) {
        return operation == GfxOperation::EndDraw ? D2DERR_RECREATE_TARGET : S_OK;
    });
    target->BeginDraw();
    EXPECT_EQ(target->EndDraw(), D2DERR_RECREATE_TARGET);
}

TEST_F(DrawingTest, AliasedAndAntialiasedEdges)
{
    // A rectangle from 10.3 to 20.3: aliased it covers pixels 10 to 19
    // whole; antialiased pixel 10 is 70 % covered and pixel 20 30 %.
    MakeTarget(40, 10);
    // Aliased, a pixel is filled when its centre lies inside: centres 10.5 to 19.5 lie within
    // 10.3..20.3. Antialiased, the coverage becomes alpha: 0.7 * 255 = 178.5 gives 179, and 0.3 *
    // 255 = 76.5 gives 77. The red equals the alpha because the colour is premultiplied.
    target->SetAntialiasMode(AntialiasMode::Aliased);
    target->FillRectangle({10.3F, 0, 20.3F, 5}, *Solid({1, 0, 0, 1}));
    target->SetAntialiasMode(AntialiasMode::PerPrimitive);
    target->FillRectangle({10.3F, 5, 20.3F, 10}, *Solid({1, 0, 0, 1}));
    Finish();
    EXPECT_TRUE(Near(Pixel(9, 2), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(10, 2), kRed, 0));
    EXPECT_TRUE(Near(Pixel(19, 2), kRed, 0));
    EXPECT_TRUE(Near(Pixel(20, 2), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(10, 7), {179, 0, 0, 179}, 3));
    EXPECT_TRUE(Near(Pixel(15, 7), kRed, 0));
    EXPECT_TRUE(Near(Pixel(20, 7), {77, 0, 0, 77}, 3));
}

TEST_F(DrawingTest, UserSpaceIsInDipsAtEveryDpi)
{
    // At 144 DPI, 60 pixels are 40 DIPs, and the rectangle from 10 to 20 DIPs covers pixels 15 to
    // 29.
    MakeTarget(60, 60, 144); // 40 x 40 DIPs
    target->FillRectangle({10, 10, 20, 20}, *Solid({0, 0, 1, 1}));
    Finish();
    EXPECT_TRUE(Near(Pixel(14, 20), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(15, 15), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(29, 29), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(30, 20), kNothing, 0));
}

TEST_F(DrawingTest, StopsOutsideTheRangeBecomeInterpolatedEndStops)
{
    const ColorF red{1, 0, 0, 1};
    const ColorF blue{0, 0, 1, 1};
    const ColorF green{0, 1, 0, 1};
    struct Case {
        std::vector<GradientStop> stops;
        std::vector<GradientStop> expected;
    };
    const Case cases[] = {
        {{{0, red}, {1, blue}}, {{0, red}, {1, blue}}},
        {{{1, blue}, {0, red}}, {{0, red}, {1, blue}}},                 // sorted
        {{{-1, red}, {1, blue}}, {{0, {0.5F, 0, 0.5F, 1}}, {1, blue}}}, // below 0
        {{{0, red}, {2, blue}}, {{0, red}, {1, {0.5F, 0, 0.5F, 1}}}},   // above 1
        {{{-1, red}, {0.5F, green}, {3, blue}},
         {{0, {1.0F / 3, 2.0F / 3, 0, 1}}, {0.5F, green}, {1, {0, 0.8F, 0.2F, 1}}}},
        {{{-2, red}, {-1, blue}}, {{0, blue}}},                     // all below: the last colour
        {{{0.5F, red}, {0.5F, blue}}, {{0.5F, red}, {0.5F, blue}}}, // a hard edge keeps its order
    };
    for (const Case& c : cases) {
        const std::vector<GradientStop> got = NormalizeGradientStops(c.stops);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].position, c.expected[i].position, 1e-6);
            EXPECT_NEAR(got[i].color.r, c.expected[i].color.r, 1e-5);
            EXPECT_NEAR(got[i].color.g, c.expected[i].color.g, 1e-5);
            // Alpha is not compared; every stop here is opaque.
            EXPECT_NEAR(got[i].color.b, c.expected[i].color.b, 1e-5);
        }
    }
}

TEST_F(DrawingTest, LinearGradientsInterpolateSrgbValuesAndKeepOutOfRangeStops)
{
    MakeTarget(100, 20);
    const GradientStop inRange[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    const GradientStop wide[] = {{-1, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    std::shared_ptr<GradientStopCollection> stops;
    std::shared_ptr<LinearGradientBrush> brush;
    // The Clamp extend mode holds the end colours beyond the gradient line.
    ASSERT_EQ(target->CreateGradientStopCollection(inRange, ExtendMode::Clamp, &stops), S_OK);
    ASSERT_EQ(target->CreateLinearGradientBrush({0, 0}, {100, 0}, *stops, &brush), S_OK);
    target->FillRectangle({0, 0, 100, 10}, *brush);
    ASSERT_EQ(target->CreateGradientStopCollection(wide, ExtendMode::Clamp, &stops), S_OK);
    ASSERT_EQ(target->CreateLinearGradientBrush({0, 0}, {100, 0}, *stops, &brush), S_OK);
    target->FillRectangle({0, 10, 100, 20}, *brush);
    Finish();
    // Half way is 128, not the 188 of a linear-light blend.
    EXPECT_TRUE(Near(Pixel(50, 5), {127, 0, 128, 255}, 2));
    // A quarter of the way the blend is 0.75 * 255 ≈ 191 red and 64 blue, again in sRGB values.
    EXPECT_TRUE(Near(Pixel(25, 5), {191, 0, 64, 255}, 2));
    // From -1 to 1 the gradient is half way at 0 and three quarters at 50.
    EXPECT_TRUE(Near(Pixel(0, 15), {127, 0, 128, 255}, 2));
    // The brush uses the normalised stops: position 0.5 lies half way between the interpolated
    // stop at 0 and blue at 1.
    EXPECT_TRUE(Near(Pixel(50, 15), {64, 0, 191, 255}, 2));
}

TEST_F(DrawingTest, RadialGradientsAreElliptical)
{
    MakeTarget(100, 60);
    const GradientStop stops[] = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    std::shared_ptr<GradientStopCollection> collection;
    std::shared_ptr<RadialGradientBrush> brush;
    ASSERT_EQ(target->CreateGradientStopCollection(stops, ExtendMode::Clamp, &collection), S_OK);
    // The centre at 50.5, 30.5 lies on a pixel centre. Pixel 70's centre is 20 away, half of the
    // radius 40; pixel row 40 is 10 away, half of 20. Pixel 95 and row 55 lie beyond the radii and
    // are clamped to blue.
    ASSERT_EQ(target->CreateRadialGradientBrush({50.5F, 30.5F}, {}, 40, 20, *collection, &brush), S_OK);
    target->FillRectangle({0, 0, 100, 60}, *brush);
    Finish();
    // Half the radius on either axis is half way through the stops (the
    // centre lies on the pixel centres probed).
    EXPECT_TRUE(Near(Pixel(70, 30), {127, 0, 128, 255}, 2));
    EXPECT_TRUE(Near(Pixel(50, 40), {127, 0, 128, 255}, 2));
    EXPECT_TRUE(Near(Pixel(50, 30), kRed, 0));
    EXPECT_TRUE(Near(Pixel(95, 30), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(50, 55), kBlue, 0));
}

TEST_F(DrawingTest, PathsFillEvenOddUnlessTheyWind)
{
    // Two squares drawn the same way round, one inside the other: the inner
    // one is a hole under the default rule and filled when winding.
    const std::vector<std::vector<PointF>> squares{{{0, 0}, {40, 0}, {40, 40}, {0, 40}},
                                                   {{10, 10}, {30, 10}, {30, 30}, {10, 30}}};
    MakeTarget(80, 40);
    target->FillGeometry(*Path(squares, FillMode::Alternate), *Solid({1, 0, 0, 1}));
    // The translation moves the winding copy to the right half, so both rules can be probed in one
    // frame.
    target->SetTransform(Matrix3x2::Translation(40, 0));
    target->FillGeometry(*Path(squares, FillMode::Winding), *Solid({1, 0, 0, 1}));
    Finish();
    EXPECT_TRUE(Near(Pixel(5, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(20, 20), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(45, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(60, 20), kRed, 0));
}

TEST_F(DrawingTest, PathGeometriesAreWrittenOnce)
{
    std::shared_ptr<PathGeometry> path;
    ASSERT_EQ(factory->CreatePathGeometry(&path), S_OK);
    std::shared_ptr<GeometrySink> sink;
    ASSERT_EQ(path->Open(&sink), S_OK);
    sink->BeginFigure({0, 0});
    // Close with a figure still open is refused, and the sink stays usable: ending the figure then
    // lets Close succeed. Once closed, the path cannot be opened again.
    EXPECT_EQ(sink->Close(), D2DERR_WRONG_STATE); // a figure is open
    sink->EndFigure(FigureEnd::Closed);
    EXPECT_EQ(sink->Close(), S_OK);
    EXPECT_EQ(path->GetFigureCount(), 1u);
    std::shared_ptr<GeometrySink> again;
    EXPECT_EQ(path->Open(&again), D2DERR_WRONG_STATE);
}

TEST_F(DrawingTest, AxisAlignedClips)
{
    MakeTarget(40, 20);
    // Clips snap like fills. Aliased, pixel centres 10.5 to 19.5 are inside. Antialiased, the edge
    // pixels get the 179 and 77 coverage of the rectangle example.
    target->PushAxisAlignedClip({10.3F, 0, 20.3F, 10}, AntialiasMode::Aliased);
    target->FillRectangle({0, 0, 40, 20}, *Solid({1, 0, 0, 1}));
    target->PopAxisAlignedClip();
    target->PushAxisAlignedClip({10.3F, 10, 20.3F, 20}, AntialiasMode::PerPrimitive);
    target->FillRectangle({0, 0, 40, 20}, *Solid({1, 0, 0, 1}));
    target->PopAxisAlignedClip();
    Finish();
    EXPECT_TRUE(Near(Pixel(9, 5), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(10, 5), kRed, 0));
    EXPECT_TRUE(Near(Pixel(19, 5), kRed, 0));
    EXPECT_TRUE(Near(Pixel(20, 5), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(10, 15), {179, 0, 0, 179}, 3));
    EXPECT_TRUE(Near(Pixel(20, 15), {77, 0, 0, 77}, 3));
}

TEST_F(DrawingTest, AliasedClipsSnapInDevicePixels)
{
    // At 144 DPI the DIP edge 10.2 is pixel edge 15.3: pixels 15 on are inside.
    MakeTarget(60, 30, 144);
    // The right edge of 20 DIPs is pixel 30, so pixels up to 29 are inside.
    target->PushAxisAlignedClip({10.2F, 0, 20, 20}, AntialiasMode::Aliased);
    target->FillRectangle({0, 0, 40, 20}, *Solid({0, 0, 1, 1}));
    target->PopAxisAlignedClip();
    Finish();
    EXPECT_TRUE(Near(Pixel(14, 10), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(15, 10), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(29, 10), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(30, 10), kNothing, 0));
}

TEST_F(DrawingTest, TheTransformSurvivesClipsAndLayers)
{
    MakeTarget(40, 20);
    // The translation set before the clip still applies after it is popped, so the fill lands on
    // pixels 20 to 29.
    target->SetTransform(Matrix3x2::Translation(20, 0));
    target->PushAxisAlignedClip({0, 0, 40, 20}, AntialiasMode::Aliased);
    target->PopAxisAlignedClip();
    target->FillRectangle({0, 0, 10, 10}, *Solid({1, 0, 0, 1}));
    Finish();
    EXPECT_TRUE(Near(Pixel(5, 5), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(25, 5), kRed, 0));
}

TEST_F(DrawingTest, LayersMaskByTheirGeometry)
{
    MakeTarget(90, 40);
    std::shared_ptr<Layer> layer;
    ASSERT_EQ(target->CreateLayer(&layer), S_OK);
    std::shared_ptr<EllipseGeometry> ellipse;
    // Pixel 3, 3 has its centre 3.5, 3.5 about 23 from the circle's centre, beyond the radius 20.
    ASSERT_EQ(factory->CreateEllipseGeometry({{20, 20}, 20, 20}, &ellipse), S_OK);
    LayerParameters parameters;
    parameters.geometricMask = ellipse;
    target->PushLayer(parameters, *layer);
    target->FillRectangle({0, 0, 90, 40}, *Solid({1, 0, 0, 1}));
    target->PopLayer();

    // A path with no figure hides everything drawn in its layer.
    parameters.geometricMask = Path({}, FillMode::Alternate);
    target->PushLayer(parameters, *layer);
    target->FillRectangle({40, 0, 60, 40}, *Solid({1, 0, 0, 1}));
    target->PopLayer();

    // Opacity applies to the layer's content as a whole.
    LayerParameters translucent;
    translucent.opacity = 0.5F;
    // The two opaque fills merge inside the layer, and the opacity is then applied once: 0.5 * 255
    // gives 128. Two separate half-opaque fills would give about 191.
    target->PushLayer(translucent, *layer);
    target->FillRectangle({60, 0, 90, 40}, *Solid({0, 0, 1, 1}));
    target->FillRectangle({60, 0, 90, 40}, *Solid({0, 0, 1, 1}));
    target->PopLayer();
    Finish();
    EXPECT_TRUE(Near(Pixel(20, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(3, 3), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(50, 20), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(75, 20), {0, 0, 128, 128}, 1));
}

TEST_F(DrawingTest, ALayerOfAnotherTargetIsWrongState)
{
    MakeTarget(10, 10);
    std::shared_ptr<BitmapRenderTarget> other;
    ASSERT_EQ(target->CreateCompatibleRenderTarget({}, &other), S_OK);
    std::shared_ptr<Layer> foreign;
    ASSERT_EQ(other->CreateLayer(&foreign), S_OK);
    // The push of a layer made by another target is accepted; the failure surfaces at EndDraw.
    target->PushLayer({}, *foreign);
    EXPECT_EQ(target->EndDraw(), D2DERR_WRONG_STATE);
}

TEST_F(DrawingTest, RoundedRectanglesAndEllipses)
{
    MakeTarget(100, 40);
    // The corner arc has radius 10 about 10, 10. Pixel 1's centre, 1.5, 1.5, is about 12 from it,
    // so it lies outside. The ellipse has radii 30 by 10, so row 5, whose centre is 14.5 above 20,
    // lies outside.
    target->FillRoundedRectangle({{0, 0, 40, 40}, 10, 10}, *Solid({1, 0, 0, 1}));
    target->FillEllipse({{70, 20}, 30, 10}, *Solid({0, 0, 1, 1}));
    Finish();
    EXPECT_TRUE(Near(Pixel(1, 1), kNothing, 0)); // outside the corner arc
    EXPECT_TRUE(Near(Pixel(12, 2), kRed, 0));    // beside it
    EXPECT_TRUE(Near(Pixel(2, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(45, 20), kBlue, 0));   // 25 of 30 across
    EXPECT_TRUE(Near(Pixel(70, 5), kNothing, 0)); // beyond the short radius
    EXPECT_TRUE(Near(Pixel(70, 27), kBlue, 0));
}

TEST_F(DrawingTest, StrokesAreCentredOnTheOutline)
{
    MakeTarget(40, 40);
    // A width of 4 centred on x = 10 covers 8 to 12: pixels 8 to 11 are red, while 7 and 12 are
    // not.
    target->DrawRectangle({10, 10, 30, 30}, *Solid({1, 0, 0, 1}), 4);
    Finish();
    EXPECT_TRUE(Near(Pixel(7, 20), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(8, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(11, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(12, 20), kNothing, 0));
}

// Columns below width / 2 are red and the rest blue, so an odd width puts its middle column in
// blue.
Bitmap TwoColumns(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bitmap.At(x, y) = x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    return bitmap;
}

TEST_F(DrawingTest, ScaledBitmapsHaveNoTranslucentFringeAndStayInTheirRectangle)
{
    MakeTarget(60, 40);
    std::shared_ptr<DeviceBitmap> bitmap;
    // The 2 x 2 picture is scaled 20 times across and 10 down. Corner pixels of the rectangle must
    // be fully red or blue, and pixel 9, pixel 50 and row 30 must stay empty.
    ASSERT_EQ(target->CreateBitmap(TwoColumns(2, 2), 96, &bitmap), S_OK);
    const RectF dest{10, 10, 50, 30};
    target->DrawBitmap(*bitmap, &dest);
    Finish();
    EXPECT_TRUE(Near(Pixel(10, 10), kRed, 0));
    EXPECT_TRUE(Near(Pixel(15, 20), kRed, 0));
    EXPECT_TRUE(Near(Pixel(49, 29), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(9, 20), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(50, 20), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(20, 30), kNothing, 0));
}

TEST_F(DrawingTest, ASourceAreaIsDrawnWithoutItsNeighbours)
{
    // Either half of a red | blue bitmap, scaled up: nothing of the other
    // half bleeds in. At 144 DPI a half is 2 DIPs of 3 pixels.
    struct Case {
        int width, height;
        float dpi;
        RectF source;
        Rgba color;
    };
    // Source areas are in DIPs. At 144 DPI, the 6 x 3 picture is 4 x 2 DIPs, so DIP 2 is pixel 3,
    // the boundary between its halves. Even with linear interpolation, edge probes must show no
    // trace of the other half.
    for (const Case& c : {Case{4, 2, 96, {0, 0, 2, 2}, kRed}, Case{4, 2, 96, {2, 0, 4, 2}, kBlue},
                          Case{6, 3, 144, {0, 0, 2, 2}, kRed}, Case{6, 3, 144, {2, 0, 4, 2}, kBlue}}) {
        MakeTarget(40, 20);
        std::shared_ptr<DeviceBitmap> bitmap;
        ASSERT_EQ(target->CreateBitmap(TwoColumns(c.width, c.height), c.dpi, &bitmap), S_OK);
        const RectF dest{0, 0, 40, 20};
        target->DrawBitmap(*bitmap, &dest, 1, InterpolationMode::Linear, &c.source);
        Finish();
        for (const auto& [x, y] : {std::pair{0, 0}, {39, 10}, {0, 10}, {20, 19}, {39, 19}})
            EXPECT_TRUE(Near(Pixel(x, y), c.color, 0)) << c.dpi << " at " << x << "," << y;
    }
}

// An area of whole pixels drawn at its own size, as a layer is copied back
// into its frame, arrives pixel for pixel, at whatever DPI and offset, and
// nothing lands outside its rectangle.
TEST_F(DrawingTest, AnAreaOfWholePixelsIsCopiedPixelForPixel)
{
    struct Case {
        float dpi;
        RectF source;
        RectF dest;
        Matrix3x2 transform;
    };
    const Case cases[] = {
        {96, {2, 1, 9, 6}, {2, 1, 9, 6}, Matrix3x2::Identity()},
        {96, {0, 0, 12, 8}, {5, 3, 17, 11}, Matrix3x2::Identity()},
        {96, {3, 2, 7, 5}, {1, 1, 5, 4}, Matrix3x2::Translation(4, 2)},
        {144, {2, 2, 6, 4}, {4, 2, 8, 4}, Matrix3x2::Identity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI, source at " << c.source.left << "," << c.source.top);
        // The picture is 12 x 8 DIPs in pixels of this DPI: 12 x 8 at 96, 18 x 12 at 144.
        const double scale = c.dpi / 96.0;
        const auto width = static_cast<std::uint32_t>(std::lround(12 * scale));
        const auto height = static_cast<std::uint32_t>(std::lround(8 * scale));
        Bitmap source(static_cast<int>(width), static_cast<int>(height));
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                source.At(static_cast<int>(x), static_cast<int>(y)) = 0xFF000000u | (x * 20) << 16 | (y * 30) << 8 | 0x40;
        MakeTarget(40, 30, c.dpi);
        std::shared_ptr<DeviceBitmap> bitmap;
        ASSERT_EQ(target->CreateBitmap(source, c.dpi, &bitmap), S_OK);
        target->SetTransform(c.transform);
        target->DrawBitmap(*bitmap, &c.dest, 1, InterpolationMode::Linear, &c.source);
        Finish();
        // This maps a DIP edge plus the translation to a device pixel by rounding. In the 144 DPI
        // case, destination left 4 becomes pixel 6 and source left 2 becomes pixel 3.
        const auto pixel = [scale](float dip, float offset) { return static_cast<int>(std::lround((dip + offset) * scale)); };
        const int left = pixel(c.dest.left, c.transform.dx);
        const int top = pixel(c.dest.top, c.transform.dy);
        const int right = pixel(c.dest.right, c.transform.dx);
        const int bottom = pixel(c.dest.bottom, c.transform.dy);
        const int fromLeft = pixel(c.source.left, 0);
        const int fromTop = pixel(c.source.top, 0);
        ASSERT_TRUE(pixels);
        int wrong = 0;
        for (int y = 0; y < pixels->height; ++y)
            for (int x = 0; x < pixels->width; ++x) {
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                // Inside the destination, each pixel must equal the source pixel at the same
                // offset from the source corner. Outside it, pixels must stay 0, the value of a
                // target never cleared.
                const std::uint32_t expected = inside ? source.At(x - left + fromLeft, y - top + fromTop) : 0u;
                if (pixels->At(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A picture drawn scaled twice in a row at one size keeps its scaled
// pixels: later drawings copy them and look exactly as drawing it scaled
// does, at any DPI or offset; a change of its pixels is scaled afresh. A
// translucent drawing is always scaled.
TEST_F(DrawingTest, APictureDrawnScaledAgainCopiesItsKeptScaledPixels)
{
    Bitmap pixels(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            pixels.At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(x * 36) << 16 | static_cast<std::uint32_t>(y * 60) << 8 | 0x20;
    pixels.At(3, 2) = 0x80400000u; // translucent
    struct Case {
        float dpi;
        RectF dest;
        Matrix3x2 transform;
        float opacity;
        InterpolationMode interpolation;
    };
    const Case cases[] = {
        {96, {3, 2, 38, 27}, Matrix3x2::Identity(), 1, InterpolationMode::Linear},
        {96, {0, 0, 40, 30}, Matrix3x2::Translation(-5, 4), 1, InterpolationMode::Linear},
        {96, {3, 2, 38, 27}, Matrix3x2::Identity(), 0.5F, InterpolationMode::Linear},
        {144, {2, 2, 30, 20}, Matrix3x2::Identity(), 1, InterpolationMode::NearestNeighbor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // This target only creates the bitmap; every drawing goes into a fresh 60 x 45 target made
        // by draw.
        MakeTarget(10, 10, c.dpi);
        std::shared_ptr<DeviceBitmap> bitmap;
        ASSERT_EQ(target->CreateBitmap(pixels, 96, &bitmap), S_OK);
        // Each drawing starts from a new target cleared to one opaque colour, so successive
        // results can be compared directly.
        const auto draw = [&] {
            std::shared_ptr<BitmapRenderTarget> drawn;
            EXPECT_EQ(factory->CreateRenderTarget({60, 45}, c.dpi, &drawn), S_OK);
            drawn->BeginDraw();
            drawn->Clear({0.2F, 0.3F, 0.4F, 1});
            drawn->SetTransform(c.transform);
            drawn->DrawBitmap(*bitmap, &c.dest, c.opacity, c.interpolation);
            EXPECT_EQ(drawn->EndDraw(), S_OK);
            return drawn->ReadPixels().pixels;
        };
        // Pixels whose channels differ by more than one step (the rounding of
        // a scaling that starts at another pixel).
        const auto differing = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
            // The result is -1 when the sizes differ, so both EXPECT_EQ(…, 0) and EXPECT_GT(…, 0)
            // fail in that case. Only whole pixels are counted, each once.
            int count = a.size() == b.size() ? 0 : -1;
            for (std::size_t i = 0; count >= 0 && i < a.size(); ++i)
                for (const int shift : {0, 8, 16, 24})
                    if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)) > 1) {
                        ++count;
                        break;
                    }
            return count;
        };
        // ScaledPicturesMade is a running count, so the test compares differences from its value
        // here. An opaque drawing makes one kept picture, by the second drawing; a translucent
        // one, with opacity 0.5, keeps none.
        const std::uint64_t made = DeviceBitmap::ScaledPicturesMade();
        const std::uint64_t kept = c.opacity >= 1 ? 1 : 0;
        const auto scaled = draw();
        EXPECT_EQ(differing(draw(), scaled), 0) << "second drawing";
        EXPECT_EQ(DeviceBitmap::ScaledPicturesMade() - made, kept);
        EXPECT_EQ(differing(draw(), scaled), 0) << "copied";
        EXPECT_EQ(DeviceBitmap::ScaledPicturesMade() - made, kept) << "kept";

        // New pixels: drawn scaled afresh, and kept again from the second drawing.
        const std::uint32_t white = 0xFFFFFFFFu;
        const RectU corner{0, 0, 1, 1};
        // Writing one pixel changes the picture, so the next drawing differs from the kept one.
        // The kept count then rises once more, to 2 * kept in all.
        ASSERT_EQ(bitmap->CopyFromMemory(&corner, &white, 4), S_OK);
        const auto changed = draw();
        EXPECT_GT(differing(changed, scaled), 0);
        EXPECT_EQ(differing(draw(), changed), 0);
        EXPECT_EQ(differing(draw(), changed), 0);
        EXPECT_EQ(DeviceBitmap::ScaledPicturesMade() - made, 2 * kept);
    }
}

// A rectangle filled with an opaque gradient that changes along one axis is
// filled run by run of one colour, which must look exactly as the gradient
// filled over the same rectangle as a geometry does: at any DPI, offset,
// fraction of a pixel, clip or brush transform; other gradients are drawn
// as gradients.
TEST_F(DrawingTest, AGradientAlongOneAxisFillsAsTheGradientDoes)
{
    struct Case {
        const char* name;
        float dpi;
        PointF start;
        PointF end;
        RectF rect;
        Matrix3x2 transform;
        Matrix3x2 brushTransform;
        std::optional<RectF> clip;
        // Alpha 0.5 makes the gradient translucent, which is one of the cases to be drawn as a
        // gradient.
        float alpha; // of the last stop
    };
    const Case cases[] = {
        {"down", 96, {0, 10}, {0, 170}, {0, 0, 120, 90}, Matrix3x2::Identity(), Matrix3x2::Identity(), {}, 1},
        {"across, between pixels", 96, {-20, 0}, {90, 0}, {3.5F, 2.25F, 101.75F, 60.5F}, Matrix3x2::Identity(),
         Matrix3x2::Identity(), {}, 1},
        {"up, moved and clipped", 96, {0, 80}, {0, 5}, {10, 10, 110, 80}, Matrix3x2::Translation(-7, 6),
         Matrix3x2::Identity(), RectF{20, 15, 70, 60}, 1},
        {"down at 144 DPI", 144, {0, 0}, {0, 60}, {2, 3, 70, 55.5F}, Matrix3x2::Identity(), Matrix3x2::Identity(), {}, 1},
        {"a scaled brush", 96, {0, 0}, {0, 10}, {0, 0, 120, 90}, Matrix3x2::Identity(), Matrix3x2::Scale(1, 7), {}, 1},
        {"diagonal", 96, {0, 0}, {100, 80}, {0, 0, 120, 90}, Matrix3x2::Identity(), Matrix3x2::Identity(), {}, 1},
        {"translucent", 96, {0, 0}, {0, 90}, {0, 0, 120, 90}, Matrix3x2::Identity(), Matrix3x2::Identity(), {}, 0.5F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = [&](bool asRectangle) {
            MakeTarget(130, 100, c.dpi);
            // The clear is opaque red, unlike either stop, so any pixel the two fills treat
            // differently shows.
            target->Clear({0.9F, 0.1F, 0.1F, 1});
            const GradientStop stops[] = {{0, {0.08F, 0.16F, 0.47F, 1}}, {1, {0.78F, 0.86F, 1, c.alpha}}};
            std::shared_ptr<GradientStopCollection> collection;
            std::shared_ptr<LinearGradientBrush> brush;
            EXPECT_EQ(target->CreateGradientStopCollection(stops, ExtendMode::Clamp, &collection), S_OK);
            EXPECT_EQ(target->CreateLinearGradientBrush(c.start, c.end, *collection, &brush), S_OK);
            brush->SetTransform(c.brushTransform);
            target->SetTransform(c.transform);
            if (c.clip) target->PushAxisAlignedClip(*c.clip, AntialiasMode::Aliased);
            if (asRectangle) {
                target->FillRectangle(c.rect, *brush);
            } else {
                std::shared_ptr<RectangleGeometry> geometry;
                EXPECT_EQ(factory->CreateRectangleGeometry(c.rect, &geometry), S_OK);
                target->FillGeometry(*geometry, *brush);
            }
            if (c.clip) target->PopAxisAlignedClip();
            Finish();
            return pixels->pixels;
        };
        // The geometry fill is drawn first as the reference. The rectangle fill must then match it
        // exactly, pixel for pixel.
        const auto asGeometry = fill(false);
        const auto asRectangle = fill(true);
        ASSERT_EQ(asRectangle.size(), asGeometry.size());
        int differing = 0;
        for (std::size_t i = 0; i < asGeometry.size(); ++i)
            if (asRectangle[i] != asGeometry[i]) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(DrawingTest, BitmapsDrawAtTheirDipSize)
{
    // A 144-DPI bitmap of 30 pixels is 20 DIPs: on a 96-DPI target 20 pixels.
    MakeTarget(40, 10);
    std::shared_ptr<DeviceBitmap> bitmap;
    // At 144 DPI, 30 x 6 pixels are 20 x 4 DIPs, so on the 96 DPI target the picture covers pixels
    // 0 to 19. Its 15 red columns are 10 DIPs, so 5 is red, 15 blue and 25 empty.
    ASSERT_EQ(target->CreateBitmap(TwoColumns(30, 6), 144, &bitmap), S_OK);
    EXPECT_EQ(bitmap->GetSize(), (SizeF{20, 4}));
    target->DrawBitmap(*bitmap);
    Finish();
    EXPECT_TRUE(Near(Pixel(5, 2), kRed, 0));
    EXPECT_TRUE(Near(Pixel(15, 2), kBlue, 0));
    EXPECT_TRUE(Near(Pixel(25, 2), kNothing, 0));
}

TEST_F(DrawingTest, ABitmapTakesThePixelsItIsGivenAndOutlivesThem)
{
    MakeTarget(10, 10);
    std::shared_ptr<DeviceBitmap> bitmap;
    {
        Bitmap pixels(3, 2);
        pixels.pixels = {1, 2, 3, 4, 5, 6};
        // The pixels are moved in, leaving the local Bitmap empty. At 192 DPI, 3 x 2 pixels are
        // 1.5 x 1 DIPs.
        ASSERT_EQ(target->CreateBitmap(std::move(pixels), 192, &bitmap), S_OK);
        EXPECT_TRUE(pixels.pixels.empty());
    }
    EXPECT_EQ(bitmap->ReadPixels().pixels, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bitmap->GetSize(), (SizeF{1.5F, 1}));
    const std::vector<std::uint32_t> block{7, 8};
    const RectU area{1, 1, 3, 2};
    // The area is row 1, columns 1 to 2, and a pitch of 8 bytes is 2 pixels, so 7 and 8 replace
    // the 5 and 6 at indices 4 and 5.
    ASSERT_EQ(bitmap->CopyFromMemory(&area, block.data(), 8), S_OK);
    EXPECT_EQ(bitmap->ReadPixels().pixels, (std::vector<std::uint32_t>{1, 2, 3, 4, 7, 8}));

    // A refused bitmap keeps nothing of the pixels.
    factory->SetFaultInjector([](GfxOperation operation, SizeU) {
        return operation == GfxOperation::CreateBitmap ? E_OUTOFMEMORY : S_OK;
    });
    Bitmap kept(2, 1);
    kept.pixels = {9, 10};
    EXPECT_EQ(target->CreateBitmap(std::move(kept), 96, &bitmap), E_OUTOFMEMORY);
    EXPECT_FALSE(bitmap);
    EXPECT_EQ(kept.pixels, (std::vector<std::uint32_t>{9, 10}));
}

TEST_F(DrawingTest, BitmapPixelsCopyInAndOut)
{
    MakeTarget(10, 10);
    std::shared_ptr<DeviceBitmap> bitmap;
    ASSERT_EQ(target->CreateBitmap(Bitmap(8, 8), 96, &bitmap), S_OK);
    const std::vector<std::uint32_t> block{1, 2, 3, 4, 5, 6};
    const RectU area{2, 3, 5, 5};
    // The area is 3 x 2 pixels, and a pitch of 12 bytes is one row of 3 pixels.
    ASSERT_EQ(bitmap->CopyFromMemory(&area, block.data(), 12), S_OK);
    EXPECT_EQ(bitmap->ReadPixels(&area).pixels, block);
    // Within one bitmap: the block moved one to the right reads as it was.
    const PointU to{3, 3};
    // Source and destination overlap within one bitmap, and the moved block still reads as
    // written. Column 2 lies outside the destination, so it keeps the 1.
    ASSERT_EQ(bitmap->CopyFromBitmap(&to, *bitmap, &area), S_OK);
    const RectU moved{3, 3, 6, 5};
    EXPECT_EQ(bitmap->ReadPixels(&moved).pixels, block);
    EXPECT_EQ(bitmap->ReadPixels(&area).pixels[0], 1u);

    const RectU outside{6, 6, 9, 8};
    // A right edge of 9 passes the 8-pixel width, and a block of 3 x 2 placed at 7, 7 would too;
    // both are E_INVALIDARG.
    EXPECT_EQ(bitmap->CopyFromMemory(&outside, block.data(), 12), E_INVALIDARG);
    const PointU far{7, 7};
    EXPECT_EQ(bitmap->CopyFromBitmap(&far, *bitmap, &area), E_INVALIDARG);
}

TEST_F(DrawingTest, ATargetsBitmapSeesLaterDrawing)
{
    MakeTarget(10, 10);
    std::shared_ptr<DeviceBitmap> bitmap;
    // The bitmap shares the target's pixels, so drawing done after GetBitmap shows in it, and it
    // stays readable after the target is released.
    ASSERT_EQ(target->GetBitmap(&bitmap), S_OK);
    target->Clear({0, 0, 1, 1});
    Finish();
    EXPECT_TRUE(Near(bitmap->ReadPixels().At(5, 5), kBlue, 0));
    // And it outlives the target.
    target.reset();
    EXPECT_TRUE(Near(bitmap->ReadPixels().At(5, 5), kBlue, 0));
}

TEST_F(DrawingTest, ClearKeepsToTheClipAndIgnoresTheTransform)
{
    MakeTarget(20, 20);
    // Clear ignores the transform, so the translation does not move it and the whole target turns
    // red. Under the clip, only the left 10 columns are cleared to transparent.
    target->SetTransform(Matrix3x2::Translation(100, 100));
    target->Clear({1, 0, 0, 1});
    target->SetTransform(Matrix3x2::Identity());
    target->PushAxisAlignedClip({0, 0, 10, 20}, AntialiasMode::Aliased);
    target->Clear({0, 0, 0, 0});
    target->PopAxisAlignedClip();
    Finish();
    EXPECT_TRUE(Near(Pixel(5, 5), kNothing, 0));
    EXPECT_TRUE(Near(Pixel(15, 5), kRed, 0));
}

} // namespace

namespace {

TEST_F(DrawingTest, BitmapBrushesTileFromTheirOriginInDips)
{
    // A red | blue pair of pixels tiled along a row, shifted one pixel by the
    // brush transform; then red red blue blue at 192 DPI, which is the same
    // pair of DIPs.
    MakeTarget(8, 4);
    Bitmap pair(2, 1);
    pair.pixels = {0xFFFF0000u, 0xFF0000FFu};
    std::shared_ptr<DeviceBitmap> bitmap;
    ASSERT_EQ(target->CreateBitmap(pair, 96, &bitmap), S_OK);
    std::shared_ptr<BitmapBrush> brush;
    ASSERT_EQ(target->CreateBitmapBrush(*bitmap, ExtendMode::Wrap, ExtendMode::Wrap, InterpolationMode::NearestNeighbor,
                                        &brush),
              S_OK);
    // The brush moves the tile one DIP right, so pixel 0 shows the wrapped blue and odd pixels
    // show red.
    brush->SetTransform(Matrix3x2::Translation(1, 0));
    target->FillRectangle({0, 0, 8, 2}, *brush);

    Bitmap quad(4, 1);
    quad.pixels = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
    std::shared_ptr<DeviceBitmap> dense;
    // At 192 DPI, the 4-pixel row is 2 DIPs: one red DIP and one blue, so on the 96 DPI target
    // even pixels are red and odd ones blue.
    ASSERT_EQ(target->CreateBitmap(quad, 192, &dense), S_OK);
    ASSERT_EQ(target->CreateBitmapBrush(*dense, ExtendMode::Wrap, ExtendMode::Wrap, InterpolationMode::NearestNeighbor,
                                        &brush),
              S_OK);
    target->FillRectangle({0, 2, 8, 4}, *brush);
    Finish();
    for (int x = 0; x < 8; ++x) {
        EXPECT_TRUE(Near(Pixel(x, 0), x % 2 == 0 ? kBlue : kRed, 0)) << x;
        EXPECT_TRUE(Near(Pixel(x, 3), x % 2 == 0 ? kRed : kBlue, 0)) << x;
    }
}

} // namespace
