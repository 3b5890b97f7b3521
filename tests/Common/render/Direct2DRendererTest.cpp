/*
 * Tests Direct2DRenderer in three uses: drawing slides onto offscreen targets, drawing into a back
 * buffer that a presenter shows, and making slide pictures through a WicUtility. Pictures and text
 * go through fakes. FakeImages and FakeText record each draw, with its key, destination, pass and
 * object counter, while fills, borders and backgrounds are painted by the renderer, so tests check
 * both the recorded calls and the pixels read back. The factory's fault injector fails or records
 * chosen operations to drive error paths such as refused atlas sizes and failed EndDraw. Tickers
 * read a small RSS file and are checked frame by frame as their scroll position is set.
 */
#include "Common/render/Direct2DRenderer.h"

#include "Common/render/WicUtility.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/Design.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextDocument.h"
#include "Lib/model/Ticker.h"
#include "PixelProbes.h"
#include "RendererFakes.h"
#include "SlideFixtures.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using QvCommon::Direct2DRenderer;
using QvCommon::Object;
using QvCommon::Slide;
using QvGfx::RectF;

// The fakes, fixtures and pixel probes.
using namespace QvTest;

// Owns a 200 × 100 renderer at 96 DPI. The images and text pointers point at the fakes after their
// ownership moves into the renderer, and stay usable while it lives. The WicUtility is set before
// Initialize; without one, Initialize returns S_FALSE and makes no target.
class Direct2DRendererTest : public ::testing::Test {
protected:
    Direct2DRendererTest()
    {
        auto ownedImages = std::make_unique<FakeImages>();
        auto ownedText = std::make_unique<FakeText>();
        images = ownedImages.get();
        text = ownedText.get();
        renderer =
            std::make_unique<Direct2DRenderer>(kWidth, kHeight, 96.0F, std::move(ownedImages), std::move(ownedText));
        renderer->SetWicUtility(&wic);
        EXPECT_EQ(renderer->Initialize(), S_OK);
        slide = std::make_shared<Slide>();
        // A transparent background, so that what objects leave out shows.
        SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(0, 0, 0, 0)});
    }

    // The pass of the slide drawn on a transparent target of the renderer's
    // size, as the player draws its layers.
    QvGfx::Bitmap Draw(int pass = QvCommon::kPassAll, const ChannelModel* channel = nullptr,
                       RectF slideRect = {0, 0, kWidth, kHeight})
    {
        // A compatible target of the renderer's own size, so pixel coordinates equal DIPs at 96
        // DPI.
        std::shared_ptr<QvGfx::BitmapRenderTarget> target;
        EXPECT_EQ(renderer->GetRenderTarget()->CreateCompatibleRenderTarget({}, &target), S_OK);
        target->BeginDraw();
        // No clip rectangle, so no object is skipped for lying outside one.
        renderer->RenderSlide(slide, channel, nullptr, slideRect, &window, pass, target.get());
        EXPECT_EQ(target->EndDraw(), S_OK);
        return target->ReadPixels();
    }

    static constexpr unsigned kWidth = 200;
    static constexpr unsigned kHeight = 100;
    // The renderer is given this object's address; declared before renderer, it is destroyed after
    // it.
    WicUtility wic;
    QvTest::FakeSlideWindow window;
    FakeImages* images = nullptr;
    FakeText* text = nullptr;
    std::unique_ptr<Direct2DRenderer> renderer;
    std::shared_ptr<Slide> slide;
};

TEST_F(Direct2DRendererTest, ABackgroundWithoutColoursIsBlueAndKeepsItInTheSlidesOwnRecord)
{
    // Two slides use one design whose fill has no colours.
    auto shared = std::make_shared<QvLib::DesignObject>();
    // Fill type 1 with no colours, the case the renderer paints blue.
    shared->EnsureFill(QvLib::OBJECT_STATE_NORMAL).SetType(1);
    auto other = std::make_shared<Slide>();
    for (const auto& user : {slide, other}) {
        QvLib::DesignManager& designs = *user->GetSlideObject()->GetDesignManager();
        designs.EnsureOwnDesign().SetFill(QvLib::OBJECT_STATE_NORMAL, nullptr);
        designs.SetUsedDesign(shared);
    }

    // Drawing writes a single blue colour into this slide's own fill record.
    EXPECT_TRUE(Near(Draw().At(100, 50), kBlue));
    const FillSpec* written = slide->GetSlideObject()->GetStateFill();
    ASSERT_EQ(written->GetColors().size(), 1u);
    EXPECT_EQ(written->GetColors()[0]->GetColor()->GetBlue(), 255);
    // The shared design is as it was, so the other slide is blue by itself.
    EXPECT_TRUE(shared->GetFill(QvLib::OBJECT_STATE_NORMAL)->GetColors().empty());
    // The other slide's record stays empty until that slide is drawn itself.
    EXPECT_EQ(other->GetSlideObject()->GetStateFill()->GetColors().size(), 0u);
    slide = other;
    EXPECT_TRUE(Near(Draw().At(100, 50), kBlue));
}

TEST_F(Direct2DRendererTest, ABackgroundOfNoFillIsDrawnSolid)
{
    // A FILL_NONE background is drawn as a solid fill and rewritten to FILL_PLAIN.
    SetFill(*slide->GetSlideObject(), FILL_NONE, {Color(255, 0, 0)});
    EXPECT_TRUE(Near(Draw().At(100, 50), kRed));
    EXPECT_EQ(slide->GetSlideObject()->GetStateFill()->GetType(), FILL_PLAIN);
}

TEST_F(Direct2DRendererTest, ABackgroundPictureThatFillsTheSlideReplacesTheFill)
{
    QvTest::TempDir folder;
    QvTest::WriteFile(folder.path() / "photo.png", "any bytes: only its presence counts here");
    // The fake paints nothing, so any colour seen comes from the background fill.
    images->paints = false;
    struct Case {
        std::filesystem::path source;
        std::int32_t sizeMode;
        Rgba drawn;
    };
    // Stretch and crop cover the whole slide, so the red fill is skipped. For fit, and for a file
    // that does not exist, the fill is still painted.
    for (const Case& c : {Case{folder.path() / "photo.png", IMAGE_STRETCH, kNothing},
                          Case{folder.path() / "photo.png", IMAGE_CROP, kNothing},
                          Case{folder.path() / "photo.png", IMAGE_FIT, kRed}, // may leave bands
                          Case{folder.path() / "missing.png", IMAGE_STRETCH, kRed}}) {
        auto content = std::make_shared<QvLib::ContentObjectImage>();
        content->SetSource(std::make_shared<QvLib::Text>(CStringW(c.source.wstring())));
        content->GetImageLayout().GetPosition().SetSizeMode(c.sizeMode, true);
        slide->GetSlideObject()->SetImagePart(std::make_unique<ImagePart>(content));
        SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 0, 0)});
        EXPECT_TRUE(Near(Draw().At(100, 50), c.drawn)) << c.source;
        // The picture is drawn either way, over the whole slide.
        ASSERT_FALSE(images->drawn.empty());
        // Even for the missing file the picture call is made, with the whole slide as its
        // destination.
        EXPECT_EQ(images->drawn.back().dest, (RectF{0, 0, kWidth, kHeight}));
    }
}

TEST_F(Direct2DRendererTest, ALetterboxedSlideKeepsToItsArea)
{
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 0, 0)});
    slide->GetDisplayObjects().push_back(WithImage(Shape(L"wide", -50, 0, 150, 50)));
    // The slide is drawn into x 40 to 160 only. Outside that band (x 30 and 170) nothing shows;
    // inside it the shape's green picture and the red background show.
    const QvGfx::Bitmap picture = Draw(QvCommon::kPassAll, nullptr, {40, 0, 160, 100});
    EXPECT_TRUE(Near(picture.At(30, 20), kNothing));
    EXPECT_TRUE(Near(picture.At(45, 20), kGreen));
    EXPECT_TRUE(Near(picture.At(45, 80), kRed));
    EXPECT_TRUE(Near(picture.At(170, 80), kNothing));
}

TEST_F(Direct2DRendererTest, AMasterGivesItsBackgroundAndDrawsItsObjectsFirst)
{
    auto master = std::make_shared<Slide>();
    // The slide finds its master by this id through the channel, which therefore holds both
    // slides.
    master->SetId(7);
    SetFill(*master->GetSlideObject(), FILL_PLAIN, {Color(0, 0, 255)});
    auto under = Shape(L"master object", 10, 10, 60, 60);
    SetFill(*under, FILL_PLAIN, {Color(255, 0, 0)});
    master->GetDisplayObjects().push_back(under);
    slide->SetMasterId(7);
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 255, 255)});
    auto over = Shape(L"own object", 30, 30, 80, 80);
    SetFill(*over, FILL_PLAIN, {Color(0, 255, 0)});
    slide->GetDisplayObjects().push_back(over);
    ChannelModel channel;
    channel.AddSlide(master);
    channel.AddSlide(slide);

    const QvGfx::Bitmap picture = Draw(QvCommon::kPassAll, &channel);
    // The master's background is drawn in place of the slide's own white fill.
    EXPECT_TRUE(Near(picture.At(150, 50), kBlue)); // the master's background
    EXPECT_TRUE(Near(picture.At(20, 20), kRed));   // the master's object
    EXPECT_TRUE(Near(picture.At(40, 40), kGreen)); // the slide's object over it
}

TEST_F(Direct2DRendererTest, ObjectsAreCountedAcrossMasterAndSlide)
{
    auto master = std::make_shared<Slide>();
    master->SetId(3);
    master->GetDisplayObjects().push_back(Shape(L"m1", 0, 0, 10, 10));
    master->GetDisplayObjects().push_back(Shape(L"m2", 0, 0, 10, 10));
    slide->SetMasterId(3);
    slide->GetDisplayObjects().push_back(Shape(L"s1", 0, 0, 10, 10));
    ChannelModel channel;
    channel.AddSlide(master);
    channel.AddSlide(slide);
    // Every object shows a picture: the order of the pictures is the order
    // of drawing.
    for (auto* list : {&master->GetDisplayObjects(), &slide->GetDisplayObjects()}) {
        for (auto& object : *list)
            object->SetImagePart(std::make_unique<ImagePart>());
    }
    Draw(QvCommon::kPassAll, &channel);
    std::vector<std::wstring> order;
    for (const auto& drawn : images->drawn)
        order.emplace_back(drawn.key.GetString());
    EXPECT_EQ(order, (std::vector<std::wstring>{L"m1", L"m2", L"s1"}));
    // One counter runs on from the master's objects to the slide's; each
    // object's text is drawn once, the background's (the master's slide
    // object) first.
    std::vector<int> counters;
    for (const auto& t : text->texts)
        counters.push_back(t.counter);
    // Counter 0 goes to the master's slide object, then m1, m2 and s1 take 1 to 3.
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Direct2DRendererTest, BorderWidthAndInsetFollowTheScale)
{
    // THICKNESS 3 at scale 0.1 is 3 DIPs; the fill and picture sit 1 DIP in.
    window.scaleX = 0.1;
    auto object = WithImage(Shape(L"bordered", 20, 20, 80, 60));
    SetBorder(*object, 1, 3, 255, 0, 0);
    slide->GetDisplayObjects().push_back(object);
    const QvGfx::Bitmap picture = Draw();
    ASSERT_EQ(images->drawn.size(), 1u);
    // The picture is inset by 1 DIP on each side of (20, 20, 80, 60).
    EXPECT_EQ(images->drawn[0].dest, (RectF{21, 21, 79, 59}));
    // The stroke, centred on the inner rectangle, runs from 19.5 to 22.5.
    EXPECT_TRUE(Near(picture.At(19, 40), {128, 0, 0, 128}, 1));
    EXPECT_TRUE(Near(picture.At(20, 40), kRed));
    EXPECT_TRUE(Near(picture.At(21, 40), kRed));
    EXPECT_TRUE(Near(picture.At(22, 40), {128, 127, 0, 255}, 1)); // half over the green picture
    EXPECT_TRUE(Near(picture.At(23, 40), kGreen));
}

TEST_F(Direct2DRendererTest, ARaisedBorderLightsTheUpperLeftHalf)
{
    window.scaleX = 0.1;
    auto object = Shape(L"raised", 20, 20, 80, 60, QvCommon::SHAPE_ROUNDRECT);
    SetBorder(*object, 2, 4, 255, 0, 0);
    slide->GetDisplayObjects().push_back(object);
    const QvGfx::Bitmap picture = Draw();
    // The probes expect the top and left edges white and the bottom and right edges in the
    // border's red, with no fill inside.
    EXPECT_TRUE(Near(picture.At(40, 21), kWhite)); // top edge, left part
    EXPECT_TRUE(Near(picture.At(70, 21), kWhite)); // still above the diagonal
    EXPECT_TRUE(Near(picture.At(21, 40), kWhite)); // left edge
    EXPECT_TRUE(Near(picture.At(50, 58), kRed));   // bottom edge
    EXPECT_TRUE(Near(picture.At(78, 40), kRed));   // right edge
    EXPECT_TRUE(Near(picture.At(50, 40), kNothing));
}

TEST_F(Direct2DRendererTest, FillKinds)
{
    struct Case {
        int kind;
        std::vector<std::shared_ptr<QvLib::ColorWithAlpha>> colors;
        Rgba centre;
        Rgba nearLeftRim;
    };
    // Kind 2 gives an even mix at the centre and nearly pure red near the rim, kind 5 draws
    // nothing, and with one colour kind 1 is solid. The centre is compared within 4, the pixel 2
    // in from the left edge within 3.
    const Case cases[] = {
        {4, {Color(255, 0, 0), Color(0, 0, 255)}, kBlue, {249, 0, 6, 255}}, // radial: last colour in the centre
        {1, {Color(0, 255, 0)}, kGreen, kGreen},                            // one colour is solid
        {5, {Color(255, 0, 0), Color(0, 0, 255)}, kNothing, kNothing},      // draws nothing
        {2, {Color(255, 0, 0), Color(0, 0, 255)}, {127, 0, 128, 255}, {252, 0, 3, 255}},
        {0, {Color(255, 0, 0), Color(0, 0, 255)}, kRed, kRed}, // plain: the first colour
    };
    for (const Case& c : cases) {
        slide->GetDisplayObjects().clear();
        auto object = Shape(L"filled", 0, 0, 200, 100);
        SetFill(*object, c.kind, c.colors);
        slide->GetDisplayObjects().push_back(object);
        const QvGfx::Bitmap picture = Draw();
        EXPECT_TRUE(Near(picture.At(100, 50), c.centre, 4)) << c.kind;
        EXPECT_TRUE(Near(picture.At(2, 50), c.nearLeftRim, 3)) << c.kind;
    }
}

TEST_F(Direct2DRendererTest, GradientDirections)
{
    // Red to blue over a 200 x 100 object; each probe at a pixel centre,
    // with its share of blue there.
    struct Probe {
        int x, y;
        double blue;
    };
    struct Case {
        int kind;
        std::vector<Probe> probes;
    };
    // Each share is the pixel centre's projection on the gradient line. For kind 6, from (0, 0) to
    // (200, 100), (2.5 × 200 + 2.5 × 100) / (200² + 100²) = 750 / 50000 = 0.015, and (0.5, 99.5)
    // gives 10050 / 50000 = 0.201. Kind 3 matches the smaller of the distances to the nearer edge
    // over half the height and over half the width: (100, 2.5) gives 2.5 / 50 = 0.05 and (2.5, 50)
    // gives 2.5 / 100 = 0.025.
    const Case cases[] = {
        {1, {{100, 2, 0.025}, {100, 97, 0.975}}},                                 // top to bottom
        {6, {{2, 2, 0.015}, {197, 97, 0.985}, {0, 99, 0.201}}},                   // top left to bottom right
        {10, {{197, 2, 0.015}, {2, 97, 0.985}, {199, 99, 0.201}}},                // top right to bottom left
        {3, {{100, 2, 0.05}, {100, 45, 0.91}, {2, 50, 0.025}, {197, 50, 0.025}}}, // from the edges in
    };
    for (const Case& c : cases) {
        slide->GetDisplayObjects().clear();
        auto object = Shape(L"gradient", 0, 0, 200, 100);
        SetFill(*object, c.kind, {Color(255, 0, 0), Color(0, 0, 255)});
        slide->GetDisplayObjects().push_back(object);
        const QvGfx::Bitmap picture = Draw();
        for (const Probe& probe : c.probes) {
            // A share of 0.201 becomes blue 51 and red 204, compared within a tolerance of 2.
            const int blue = static_cast<int>(std::lround(255 * probe.blue));
            EXPECT_TRUE(Near(picture.At(probe.x, probe.y), {255 - blue, 0, blue, 255}, 2))
                << c.kind << " at " << probe.x << "," << probe.y;
        }
    }
}

TEST_F(Direct2DRendererTest, ATwoPointPolygonHidesItsPicture)
{
    // A polygon of two points encloses no area.
    auto flat = WithImage(QvTest::LaidOutPolygon({{10, 10}, {60, 60}}));
    flat->SetName(L"flat");
    SetFill(*flat, FILL_PLAIN, {Color(255, 0, 0)});
    auto triangle = WithImage(QvTest::LaidOutPolygon({{100, 10}, {190, 10}, {100, 90}}));
    triangle->SetName(L"triangle");
    slide->GetDisplayObjects().push_back(std::move(flat));
    slide->GetDisplayObjects().push_back(std::move(triangle));
    const QvGfx::Bitmap picture = Draw();
    // Both pictures are passed to the image fake; the pixels show how much of each is seen.
    EXPECT_EQ(images->drawn.size(), 2u);
    EXPECT_TRUE(Near(picture.At(30, 30), kNothing));  // neither filled nor showing its picture
    EXPECT_TRUE(Near(picture.At(110, 20), kGreen));   // inside the triangle
    EXPECT_TRUE(Near(picture.At(180, 80), kNothing)); // outside it, inside its box
}

TEST_F(Direct2DRendererTest, PassesSplitTheStaticPrefixFromTheRest)
{
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 255, 255)});
    for (const wchar_t* name : {L"a", L"b", L"c"})
        slide->GetDisplayObjects().push_back(WithImage(Shape(name, 0, 0, 10, 10)));
    // With c no longer below the ticker, the static prefix is a and b.
    slide->GetDisplayObjects()[2]->ClearBelowTickerFlag();
    struct Case {
        int pass;
        std::vector<std::wstring> drawn;
        std::vector<int> counters;
        bool background;
    };
    // The static pass draws the background with a and b, and the dynamic pass draws c alone on a
    // transparent target. Counters keep their place in the whole list, so c is 3 in either pass.
    for (const Case& c : {Case{QvCommon::kPassStatic, {L"a", L"b"}, {1, 2}, true},
                          Case{QvCommon::kPassDynamic, {L"c"}, {3}, false},
                          Case{QvCommon::kPassAll, {L"a", L"b", L"c"}, {1, 2, 3}, true}}) {
        images->drawn.clear();
        text->texts.clear();
        const QvGfx::Bitmap picture = Draw(c.pass);
        std::vector<std::wstring> drawn;
        for (const auto& d : images->drawn) {
            drawn.emplace_back(d.key.GetString());
            // Each picture is drawn with the pass that was asked for.
            EXPECT_EQ(d.pass, c.pass);
        }
        EXPECT_EQ(drawn, c.drawn) << c.pass;
        std::vector<int> counters;
        for (const auto& t : text->texts) {
            if (t.object != L"") counters.push_back(t.counter); // the background's object has no name
        }
        EXPECT_EQ(counters, c.counters) << c.pass;
        EXPECT_EQ(Near(picture.At(100, 50), kWhite), c.background) << c.pass;
    }
}

TEST_F(Direct2DRendererTest, ObjectsWhollyOutsideTheRepaintedPartAreSkipped)
{
    slide->GetDisplayObjects().push_back(WithImage(Shape(L"left", 0, 0, 40, 40)));
    slide->GetDisplayObjects().push_back(WithImage(Shape(L"right", 100, 0, 140, 40)));
    struct Case {
        RectF clip;
        std::vector<std::wstring> drawn;
    };
    // The objects are (0, 0, 40, 40) and (100, 0, 140, 40). A clip that only touches an edge at x
    // 40 or x 100 still draws the object, while a clip from x 41 to 99 draws neither.
    for (const Case& c : {Case{{0, 0, 50, 50}, {L"left"}}, Case{{120, 30, 130, 90}, {L"right"}},
                          Case{{40, 40, 100, 60}, {L"left", L"right"}}, // touching edges count
                          Case{{41, 0, 99, 100}, {}}}) {
        images->drawn.clear();
        std::shared_ptr<QvGfx::BitmapRenderTarget> target;
        ASSERT_EQ(renderer->GetRenderTarget()->CreateCompatibleRenderTarget({}, &target), S_OK);
        target->BeginDraw();
        renderer->RenderSlide(slide, nullptr, &c.clip, {0, 0, kWidth, kHeight}, &window, QvCommon::kPassAll,
                              target.get());
        EXPECT_EQ(target->EndDraw(), S_OK);
        std::vector<std::wstring> drawn;
        for (const auto& d : images->drawn)
            drawn.emplace_back(d.key.GetString());
        EXPECT_EQ(drawn, c.drawn);
    }
}

TEST_F(Direct2DRendererTest, CachesAreClearedForANewSlideAndDeviceResourcesDiscarded)
{
    // A brush made with a target is cached; asking with a null target only looks in the cache, as
    // the resize test also shows.
    const auto brush = renderer->GetBrush(RGB(9, 9, 9), renderer->GetRenderTarget().get());
    renderer->ClearResourceCaches();
    EXPECT_EQ(images->cacheClears, 1);
    EXPECT_EQ(text->layoutCacheClears, 1);
    // After one clear each, the image and text fakes have been reset and the brush cache is empty.
    EXPECT_FALSE(renderer->GetBrush(RGB(9, 9, 9), nullptr));

    // Discarding drops the render target and tells the text drawer once.
    renderer->DiscardDeviceResources();
    EXPECT_EQ(text->discards, 1);
    EXPECT_FALSE(renderer->GetRenderTarget());
    // Made again on demand.
    EXPECT_EQ(renderer->CreateDeviceResources(), S_OK);
    EXPECT_TRUE(renderer->GetRenderTarget());
}

TEST_F(Direct2DRendererTest, APictureThatChangesByItselfLeavesTheStaticLayer)
{
    // The fake's picture reports that it changes by itself.
    images->changesByItself = true;
    slide->GetDisplayObjects().push_back(WithImage(Shape(L"gif", 0, 0, 10, 10)));
    Draw(QvCommon::kPassAll);
    // Drawing takes such an object out of the static layer by clearing its below-ticker state.
    EXPECT_FALSE(slide->GetDisplayObjects()[0]->IsBelowTicker());
}

TEST_F(Direct2DRendererTest, TheGifAtlasHalvesWhileItIsRefused)
{
    struct Case {
        HRESULT refusal;
        unsigned largestAccepted;
        std::vector<unsigned> tried;
        unsigned made; // 0: none
    };
    // E_OUTOFMEMORY and the texture-size error halve the width and try again, while E_FAIL stops
    // at once with no atlas. The last case halves from 8192 down to 64, the first width below 100,
    // and then gives up.
    const Case cases[] = {
        {E_OUTOFMEMORY, 1024, {8192, 4096, 2048, 1024}, 1024},
        {QvGfx::D2DERR_MAX_TEXTURE_SIZE_EXCEEDED, 4096, {8192, 4096}, 4096},
        {E_FAIL, 1024, {8192}, 0},                                          // not a size problem
        {E_OUTOFMEMORY, 0, {8192, 4096, 2048, 1024, 512, 256, 128, 64}, 0}, // down to 100
    };
    for (const Case& c : cases) {
        auto ownedImages = std::make_unique<FakeImages>();
        ownedImages->animated = true;
        ownedImages->gifWidth = 8187; // one GIF and its gap of 5: 8192
        ownedImages->gifHeight = 100;
        // A 64 × 64 renderer of its own per case, so each case starts without an atlas.
        Direct2DRenderer gifs(64, 64, 96.0F, std::move(ownedImages), std::make_unique<FakeText>());
        gifs.SetWicUtility(&wic);
        ASSERT_EQ(gifs.Initialize(), S_OK);
        std::vector<unsigned> tried;
        // Records the width of each compatible target asked for, and refuses those above
        // largestAccepted with the case's error.
        gifs.GetFactory()->SetFaultInjector([&](QvGfx::GfxOperation operation, QvGfx::SizeU size) {
            if (operation != QvGfx::GfxOperation::CreateCompatibleTarget) return S_OK;
            tried.push_back(size.width);
            return size.width > c.largestAccepted ? c.refusal : S_OK;
        });
        QvTest::CapturingLog log;
        auto gifSlide = std::make_shared<Slide>();
        gifSlide->GetDisplayObjects().push_back(WithImage(Shape(L"gif", 0, 0, 10, 10)));
        gifs.PreloadSlideImages(gifSlide);
        EXPECT_EQ(gifs.CreateDeviceResources(), S_OK);
        EXPECT_EQ(tried, c.tried);
        const auto& atlas = gifs.GetAnimatedGifTarget();
        EXPECT_EQ(atlas ? atlas->GetPixelSize().width : 0u, c.made);
        const auto texts = log.Texts();
        // Each refusal is logged once.
        const auto refusals = std::count_if(texts.begin(), texts.end(), [](const std::string& line) {
            return line.starts_with("Direct2DRenderer::CreateDeviceResources:CreateCompatibleRenderTarget Animated Gif "
                                    "Error: ");
        });
        // Every width tried is refused except an accepted one, so the refusals are the tries less
        // one when an atlas is made.
        EXPECT_EQ(static_cast<std::size_t>(refusals), c.tried.size() - (c.made != 0 ? 1 : 0));
        // The null-atlas line appears only when no width was accepted.
        EXPECT_EQ(std::count(texts.begin(), texts.end(),
                             "Direct2DRenderer::CreateDeviceResources: AnimatedGifRenderTarget is null"),
                  c.made == 0 ? 1 : 0);
    }
}

TEST_F(Direct2DRendererTest, TheAtlasGrowsWithTheGifsAndNeverShrinks)
{
    images->animated = true;
    images->gifWidth = 40;
    images->gifHeight = 95; // the larger side counts: 100 with the gap
    for (const wchar_t* name : {L"a", L"b", L"c"})
        slide->GetDisplayObjects().push_back(WithImage(Shape(name, 0, 0, 10, 10)));
    renderer->PreloadSlideImages(slide);
    // Three cells of 100 need two per side, a grid of 4 cells, so the atlas is 200 wide.
    ASSERT_EQ(renderer->CreateDeviceResources(), S_OK);
    ASSERT_TRUE(renderer->GetAnimatedGifTarget());
    EXPECT_EQ(renderer->GetAnimatedGifTarget()->GetPixelSize().width, 200u); // two per side
    const auto* first = renderer->GetAnimatedGifTarget().get();

    slide->GetDisplayObjects().resize(1);
    renderer->PreloadSlideImages(slide);
    // With one GIF left, preloading keeps the same, larger atlas object.
    EXPECT_EQ(renderer->GetAnimatedGifTarget().get(), first);
}

TEST_F(Direct2DRendererTest, APictureWhoseDrawingFailedIsNotGivenOut)
{
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 0, 0)});
    const auto good = renderer->RenderSlideToWicBitmap(slide, nullptr, {0, 0, kWidth, kHeight}, &window);
    ASSERT_TRUE(good);
    EXPECT_TRUE(Near(good->At(100, 50), kRed));

    // From here every EndDraw fails with D2DERR_RECREATE_TARGET.
    renderer->GetFactory()->SetFaultInjector([](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::EndDraw ? QvGfx::D2DERR_RECREATE_TARGET : S_OK;
    });
    QvTest::CapturingLog log;
    EXPECT_FALSE(renderer->RenderSlideToWicBitmap(slide, nullptr, {0, 0, kWidth, kHeight}, &window));
    // The failure is logged once, with the HRESULT in hex without a prefix, and no picture is
    // returned.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Direct2DRenderer::EndDraw Error: 8899000c"}));
}

TEST_F(Direct2DRendererTest, AnEmptySlidePictureIsBlueWithItsGifsStill)
{
    // The picture renderer has GIFs off; the window renderer tested below has them on.
    EXPECT_EQ(images->gifsEnabled, false);
    const auto picture = renderer->RenderSlideToWicBitmap(slide, nullptr, {0, 0, kWidth, kHeight}, &window);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 200);
    // The fixture's transparent fill still comes out blue in this picture.
    EXPECT_TRUE(Near(picture->At(100, 50), kBlue));
}

TEST_F(Direct2DRendererTest, BrushesAreCachedByColourWithTheirAlpha)
{
    const auto target = renderer->GetRenderTarget().get();
    const auto red = renderer->GetBrush(RGB(255, 0, 0), target);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->GetColor(), (QvGfx::ColorF{1, 0, 0, 1}));
    // Brushes are keyed by colour with alpha: plain RGB, a shared colour and alpha 255 all give
    // one brush, while alpha 51 gives a separate brush of alpha 51 / 255 = 0.2.
    EXPECT_EQ(renderer->GetBrush(*MakeSharedColor(255, 0, 0), target), red);
    EXPECT_EQ(renderer->GetBrush(QvLib::ColorWithAlpha(255, 0, 0, 255), target), red);
    const auto translucent = renderer->GetBrush(QvLib::ColorWithAlpha(255, 0, 0, 51), target);
    EXPECT_NE(translucent, red);
    EXPECT_FLOAT_EQ(translucent->GetColor().a, 0.2F);
    // A missing colour is opaque white.
    const auto white = renderer->GetBrush(QvLib::ColorWithAlpha::FromColor(nullptr, 10), target);
    EXPECT_EQ(white->GetColor(), (QvGfx::ColorF{1, 1, 1, 1}));
    // The text fake was handed the renderer itself as its source of brushes.
    EXPECT_EQ(text->brushes, renderer.get());
}

} // namespace

namespace {

// An object running a right-to-left or rising ticker over a feed of three
// items, placed at (0, 0, 100, 20) DIPs: its design rectangle is that at the
// window's scales.
class TickerRendering : public Direct2DRendererTest {
protected:
    // Writes a three-item feed, builds the object, reads the feed into its ticker, and returns the
    // ticker's instance with its first line prepared.
    std::shared_ptr<QvLib::TickerObject> RunTicker(int direction)
    {
        QvTest::WriteFile(feedFolder.path() / "feed.xml",
                          "<rss><channel><item><title>A</title></item><item><title>B</title></item>"
                          "<item><title>C</title></item></channel></rss>");
        auto ticker = std::make_shared<QvLib::TickerObject>();
        ticker->SetSource(std::make_shared<QvLib::Text>(CStringW((feedFolder.path() / "feed.xml").wstring())));
        ticker->SetDirection(direction);
        object = Shape(L"ticker", 0, 0, 100, 20);
        QvLib::ObjectEdges edges = object->GetEdges();
        // Design units are DIPs divided by the window's scales, for example 100 / 0.125 = 800.
        // Each edge takes the matching entry, rounded, as its logical value.
        const double design[] = {0, 0, 100 / window.scaleX, 20 / window.scaleY};
        for (std::size_t i = 0; i < edges.size(); ++i)
            edges[i].logical = static_cast<int>(std::lround(design[i]));
        object->SetEdges(edges);
        object->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
        object->LinkParts();
        // One step prepares the first line before any drawing.
        object->TickerStep(false, false, false); // the first line
        slide->GetDisplayObjects().push_back(object);
        return object->GetTickerInstance();
    }

    QvTest::TempDir feedFolder;
    std::shared_ptr<Object> object;
};

TEST_F(TickerRendering, RightToLeftLinesAreAddedAndRemovedAsTheyScroll)
{
    // Every line lays out 60 wide; with the gap of 100 design units at scale
    // 0.1 each takes 70.
    window.scaleX = window.scaleY = 0.1;
    text->lineWidth = 60;
    text->lineHeight = 10;
    const auto ticker = RunTicker(QvLib::TICKER_RIGHT_LEFT);
    ASSERT_EQ(ticker->GetLines().size(), 1u);
    const CStringW firstId = ticker->GetLines()[0]->id;

    struct Frame {
        float position;
        std::vector<LONG> drawnAt; // x of each line drawn
        std::size_t linesAfter;    // a line is added when the last one ends inside
        std::size_t removedAfter;  // and the first removed once it has left
        float positionAfter;
    };
    // A line is drawn at x = 100 − position. At 80 it spans 20 to 80 and, with its gap of 10, ends
    // at 90 inside the box, so the next line is added. At 175 the first line ends at −75 + 70 = −5
    // and is removed.
    const Frame frames[] = {
        {0, {100}, 1, 0, 0},         // the first line enters at the right edge
        {50, {50}, 1, 0, 50},        // ends at 120, beyond the edge
        {80, {20}, 2, 0, 80},        // ends at 90: the next line follows
        {120, {-20, 50}, 2, 0, 120}, // the new line is laid out and drawn after it
        {175, {-75, -5}, 2, 1, 0},   // the first has left: removed, scroll back to 0, and a third line
    };
    // Each frame sets the position and draws once. text->lines is cleared per frame, while
    // text->removed keeps every line removed so far.
    for (const Frame& frame : frames) {
        ticker->SetScrollPosition(frame.position);
        text->lines.clear();
        Draw();
        std::vector<LONG> drawnAt;
        for (const auto& line : text->lines)
            drawnAt.push_back(line.origin.x);
        EXPECT_EQ(drawnAt, frame.drawnAt) << frame.position;
        EXPECT_EQ(ticker->GetLines().size(), frame.linesAfter) << frame.position;
        EXPECT_EQ(text->removed.size(), frame.removedAfter) << frame.position;
        EXPECT_EQ(ticker->GetScrollPosition(), frame.positionAfter) << frame.position;
    }
    ASSERT_EQ(text->removed.size(), 1u);
    EXPECT_EQ(text->removed[0], firstId);
    // The first line is now a new one, not the removed line.
    EXPECT_NE(ticker->GetLines()[0]->id, firstId);
}

TEST_F(TickerRendering, LinesAreLaidOutInTheObjectsBoxInDips)
{
    // At scale 0.125 the design rectangle (0, 0, 800, 160) is the object's
    // 100 x 20 DIPs; a line 10 high is centred 5 down in it.
    window.scaleX = window.scaleY = 0.125;
    text->lineWidth = 60;
    text->lineHeight = 10;
    const auto ticker = RunTicker(QvLib::TICKER_RIGHT_LEFT);
    Draw();
    ASSERT_EQ(text->layoutRects.size(), 1u);
    EXPECT_EQ(text->layoutRects[0].right, 100);
    EXPECT_EQ(text->layoutRects[0].bottom, 20);
    const QvLib::TickerLineObject& line = *ticker->GetLines().at(0);
    // (20 − 10) / 2 = 5 centres the 10-high line in the 20-DIP box.
    EXPECT_EQ(line.document->verticalOffset, 5);
    EXPECT_EQ(line.height, 20);
    // 100 design units at 0.125 are 12.5 DIPs, and 60 + 12.5 rounds to 73.
    EXPECT_EQ(line.width, 73); // 60 and the gap of 100 design units
}

TEST_F(TickerRendering, ARisingLineIsReplacedOnceItHasLeftTheBox)
{
    text->lineWidth = 50;
    text->lineHeight = 12;
    const auto ticker = RunTicker(QvLib::TICKER_BOTTOM_TOP);
    const CStringW firstId = ticker->GetLines()[0]->id;
    // The line rises (12 + 20) x position: at 0.5 it is 16 above the bottom.
    ticker->SetScrollPosition(0.5F);
    Draw();
    ASSERT_EQ(text->lines.size(), 1u);
    // The line's origin is 20 − 16 = 4 below the box's top.
    EXPECT_EQ(text->lines[0].origin.y, 4);
    EXPECT_TRUE(text->removed.empty());

    // Scrolling out, it is gone at (12 + 20) / 32 = 1: a new line, phase and
    // position back to 0.
    ticker->SetPhase(QvLib::TICKER_SCROLLING_OUT);
    ticker->SetScrollPosition(0.99F);
    Draw();
    // At 0.99 the line has not fully left, so nothing is removed.
    EXPECT_TRUE(text->removed.empty());
    ticker->SetScrollPosition(1.0F);
    Draw();
    ASSERT_EQ(text->removed.size(), 1u);
    EXPECT_EQ(text->removed[0], firstId);
    EXPECT_EQ(ticker->GetPhase(), QvLib::TICKER_SCROLLING_IN);
    EXPECT_EQ(ticker->GetScrollPosition(), 0.0F);
    ASSERT_EQ(ticker->GetLines().size(), 1u);
    EXPECT_NE(ticker->GetLines()[0]->id, firstId);
}

} // namespace

namespace {

TEST(Direct2DWindowRenderer, DrawsAliasedIntoABackBufferThePresenterShows)
{
    FakePresenter presenter;
    auto ownedImages = std::make_unique<FakeImages>();
    const FakeImages* images = ownedImages.get();
    // Built on a presenter, the renderer draws into a back buffer and hands each good frame to the
    // presenter at EndDraw.
    Direct2DRenderer renderer(&presenter, std::move(ownedImages), std::make_unique<FakeText>());
    ASSERT_EQ(renderer.Initialize(), S_OK);
    const auto& target = renderer.GetRenderTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetPixelSize(), (QvGfx::SizeU{120, 80}));
    EXPECT_EQ(target->GetAntialiasMode(), QvGfx::AntialiasMode::Aliased);
    EXPECT_EQ(images->gifsEnabled, true);

    target->BeginDraw();
    target->Clear({0, 0, 0, 1});
    target->FillRectangle({10.3F, 10, 20.3F, 20}, *renderer.GetBrush(RGB(255, 0, 0), target.get()));
    EXPECT_EQ(renderer.EndDraw(), S_OK);
    ASSERT_EQ(presenter.frames.size(), 1u);
    // Aliased, the rectangle from 10.3 to 20.3 fills pixel 10 (centre 10.5) fully and leaves pixel
    // 20 (centre 20.5) black, with no partial pixels.
    EXPECT_TRUE(Near(presenter.frames[0].At(10, 15), kRed)); // aliased: whole pixels
    EXPECT_TRUE(Near(presenter.frames[0].At(20, 15), {0, 0, 0, 255}));

    // A failed frame is not presented.
    renderer.GetFactory()->SetFaultInjector([](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::EndDraw ? QvGfx::D2DERR_RECREATE_TARGET : S_OK;
    });
    target->BeginDraw();
    // EndDraw returns the error, and the presenter gets no second frame.
    EXPECT_EQ(renderer.EndDraw(), QvGfx::D2DERR_RECREATE_TARGET);
    EXPECT_EQ(presenter.frames.size(), 1u);
}

TEST(Direct2DWindowRenderer, AResizeMakesANewBackBufferAndAsksForAFullRepaint)
{
    FakePresenter presenter;
    Direct2DRenderer renderer(&presenter, std::make_unique<FakeImages>(), std::make_unique<FakeText>());
    ASSERT_EQ(renderer.Initialize(), S_OK);
    const auto brush = renderer.GetBrush(RGB(1, 2, 3), renderer.GetRenderTarget().get());
    // Resizing to the current size neither asks for a repaint nor drops cached brushes.
    renderer.OnResize(120, 80);
    EXPECT_EQ(presenter.invalidations, 0);
    EXPECT_EQ(renderer.GetBrush(RGB(1, 2, 3), nullptr), brush); // still cached

    // A new size makes a new aliased back buffer, asks the presenter for one full repaint and
    // drops the brushes made for the old target.
    renderer.OnResize(300, 200);
    EXPECT_EQ(presenter.invalidations, 1);
    EXPECT_EQ(renderer.GetRenderTarget()->GetPixelSize(), (QvGfx::SizeU{300, 200}));
    EXPECT_EQ(renderer.GetRenderTarget()->GetAntialiasMode(), QvGfx::AntialiasMode::Aliased);
    EXPECT_FALSE(renderer.GetBrush(RGB(1, 2, 3), nullptr)); // the brushes went with the old size
}

TEST_F(Direct2DRendererTest, ASlideBitmapIsDrawnOnBlack)
{
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(0, 0, 0, 0)});
    slide->GetDisplayObjects().push_back(WithImage(Shape(L"picture", 10, 10, 50, 50)));
    const auto bitmap = renderer->RenderSlideToBitmap(slide, nullptr, {0, 0, kWidth, kHeight}, &window);
    ASSERT_TRUE(bitmap);
    const QvGfx::Bitmap pixels = bitmap->ReadPixels();
    // Where nothing is drawn, the bitmap is opaque black even though the slide's fill is
    // transparent.
    EXPECT_TRUE(Near(pixels.At(100, 80), {0, 0, 0, 255}));
    EXPECT_TRUE(Near(pixels.At(30, 30), kGreen));
    // A null slide gives no bitmap.
    EXPECT_FALSE(renderer->RenderSlideToBitmap(nullptr, nullptr, {0, 0, kWidth, kHeight}, &window));
}

TEST(Direct2DPictureRenderer, DrawsInDipsAtAHigherDpi)
{
    // 300 x 150 pixels at 144 DPI are 200 x 100 DIPs.
    WicUtility wic;
    QvTest::FakeSlideWindow window;
    Direct2DRenderer renderer(300, 150, 144.0F, std::make_unique<FakeImages>(), std::make_unique<FakeText>());
    renderer.SetWicUtility(&wic);
    ASSERT_EQ(renderer.Initialize(), S_OK);
    auto slide = std::make_shared<Slide>();
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 0, 0)});
    // At 1.5 pixels per DIP the shape's (20, 20, 80, 60) DIPs cover pixels 30 to 120 across and 30
    // to 90 down; the probes sit on either side of x 30 and x 120.
    slide->GetDisplayObjects().push_back(WithImage(Shape(L"picture", 20, 20, 80, 60)));
    const auto picture = renderer.RenderSlideToWicBitmap(slide, nullptr, {0, 0, 200, 100}, &window);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 300);
    EXPECT_TRUE(Near(picture->At(29, 45), kRed));
    EXPECT_TRUE(Near(picture->At(30, 45), kGreen));
    EXPECT_TRUE(Near(picture->At(119, 89), kGreen));
    EXPECT_TRUE(Near(picture->At(120, 89), kRed));
}

TEST(Direct2DPictureRenderer, WithoutAWicUtilityThereIsNoTarget)
{
    Direct2DRenderer renderer(64, 64, 96.0F, std::make_unique<FakeImages>(), std::make_unique<FakeText>());
    QvTest::CapturingLog log;
    EXPECT_EQ(renderer.Initialize(), S_FALSE);
    EXPECT_FALSE(renderer.GetRenderTarget());
    QvTest::FakeSlideWindow window;
    // Without a target, rendering gives no picture.
    EXPECT_FALSE(renderer.RenderSlideToWicBitmap(std::make_shared<Slide>(), nullptr, {0, 0, 64, 64}, &window));
}

} // namespace

namespace {

TEST(Direct2DWindowRenderer, CurvedShapesAloneAreAntialiased)
{
    FakePresenter presenter;
    // The client area matches the slide rectangle drawn below.
    presenter.client = {100, 60};
    Direct2DRenderer renderer(&presenter, std::make_unique<FakeImages>(), std::make_unique<FakeText>());
    ASSERT_EQ(renderer.Initialize(), S_OK);
    QvTest::FakeSlideWindow window;
    auto slide = std::make_shared<Slide>();
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(0, 0, 0, 0)});
    auto ellipse = Shape(L"ellipse", 0, 0, 60, 60, QvCommon::SHAPE_ELLIPSE);
    SetFill(*ellipse, FILL_PLAIN, {Color(255, 0, 0)});
    slide->GetDisplayObjects().push_back(ellipse);

    const auto& target = renderer.GetRenderTarget();
    target->BeginDraw();
    target->Clear({0, 0, 0, 0});
    renderer.RenderSlide(slide, nullptr, nullptr, {0, 0, 100, 60}, &window, QvCommon::kPassAll, target.get());
    // Antialiasing is turned on for the ellipse and set back to aliased afterwards.
    EXPECT_EQ(target->GetAntialiasMode(), QvGfx::AntialiasMode::Aliased); // restored after the ellipse
    ASSERT_EQ(renderer.EndDraw(), S_OK);
    const QvGfx::Bitmap& frame = presenter.frames.at(0);
    // Along the ellipse's edge some pixels are partly covered.
    int partial = 0;
    // On row 5, near the ellipse's top, edge pixels with alpha strictly between 0 and 255 show
    // that the ellipse was antialiased.
    for (int x = 0; x < 60; ++x) {
        const std::uint32_t alpha = frame.At(x, 5) >> 24;
        if (alpha > 0 && alpha < 255) ++partial;
    }
    EXPECT_GE(partial, 2);
    EXPECT_TRUE(Near(frame.At(30, 30), kRed));
}

} // namespace

namespace {

TEST_F(Direct2DRendererTest, HiddenUnplacedAndEmptyObjectsDrawNothing)
{
    auto hidden = WithImage(Shape(L"hidden", 0, 0, 10, 10));
    hidden->SetHidden(true);
    // A default object has no place; the log captures the line it writes.
    auto unplaced = WithImage(std::make_shared<Object>());
    // Its left and right are both 10, so it has no width.
    auto empty = WithImage(Shape(L"empty", 10, 10, 10, 30));
    auto shown = WithImage(Shape(L"shown", 0, 0, 10, 10));
    for (const auto& object : {hidden, unplaced, empty, shown})
        slide->GetDisplayObjects().push_back(object);
    QvTest::CapturingLog log; // an unplaced object logs that it is
    Draw();
    // Only "shown" reaches the image fake.
    ASSERT_EQ(images->drawn.size(), 1u);
    EXPECT_EQ(images->drawn[0].key, L"shown");
    // The counter still counts every object.
    EXPECT_EQ(text->texts.back().counter, 4);
}

} // namespace
