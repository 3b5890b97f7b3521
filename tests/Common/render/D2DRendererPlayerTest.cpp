#include "Common/render/D2DRendererPlayer.h"

#include "Lib/logic/Values.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/PlayedSlide.h"
#include "PixelProbes.h"
#include "RendererFakes.h"
#include "SlideFixtures.h"

#include <gtest/gtest.h>

#include <optional>

static bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

using QvCommon::D2DRendererPlayer;
using QvCommon::Slide;
using QvGfx::RectF;
using namespace QvTest;


// The slide area of the fake window, with a progress band that a case sets.
class BandWindow final : public FakeSlideWindow {
public:
    QvLib::RectF* GetBottomBandRect(QvLib::RectF* rect) const override
    {
        *rect = band;
        return rect;
    }

    QvLib::RectF band{};
};

class FixedElapsed final : public QvCommon::ISlideElapsedTime {
public:
    std::uint32_t GetElapsedMs() const override { return ms; }
    std::uint32_t ms = 0;
};

class D2DRendererPlayerTest : public ::testing::Test {
protected:
    D2DRendererPlayerTest()
    {
        presenter.client = {200, 100};
        auto ownedImages = std::make_unique<FakeImages>();
        images = ownedImages.get();
        renderer = std::make_unique<D2DRendererPlayer>(&presenter, std::move(ownedImages), std::make_unique<FakeText>());
        EXPECT_EQ(renderer->Initialize(), S_OK);
        renderer->SetContext(nullptr, &elapsed);
        slide = std::make_shared<Slide>();
        SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(255, 255, 255)});
        // A picture of the static layer, and one that changes by itself.
        slide->GetDisplayObjects().push_back(WithImage(Shape(L"still", 10, 10, 60, 60)));
        slide->GetDisplayObjects().push_back(WithImage(Shape(L"moving", 100, 10, 150, 60)));
        slide->GetDisplayObjects()[1]->ClearBelowTickerFlag();
    }

    HRESULT Paint(const RectF& paint, bool renderAll = false)
    {
        bool flag = renderAll;
        const HRESULT hr = renderer->OnRender(slide, &channel, paint, kSlideRect, &window, &flag);
        lastRenderAll = flag;
        return hr;
    }

    // The names of the pictures drawn since the last call, with their pass.
    std::vector<std::pair<std::wstring, int>> TakeDrawn()
    {
        std::vector<std::pair<std::wstring, int>> drawn;
        for (const auto& d : images->drawn)
            drawn.emplace_back(d.key.GetString(), d.pass);
        images->drawn.clear();
        return drawn;
    }

    // Paints the back buffer red, as if something else had drawn there.
    void Scribble()
    {
        const auto& target = renderer->GetRenderTarget();
        target->BeginDraw();
        target->Clear({1, 0, 0, 1});
        ASSERT_EQ(target->EndDraw(), S_OK);
    }

    static constexpr RectF kSlideRect{0, 0, 200, 100};
    static constexpr RectF kWhole{0, 0, 200, 100};
    FakePresenter presenter;
    FakeImages* images = nullptr;
    FixedElapsed elapsed;
    std::unique_ptr<D2DRendererPlayer> renderer;
    std::shared_ptr<Slide> slide;
    ChannelModel channel;
    BandWindow window;
    bool lastRenderAll = true;
};

using Drawn = std::vector<std::pair<std::wstring, int>>;

TEST_F(D2DRendererPlayerTest, TheFirstPaintIsAFullFrameEvenWithoutTheRenderAllFlag)
{
    EXPECT_FALSE(renderer->GetStaticLayer());
    ASSERT_EQ(Paint({100, 10, 150, 60}), S_OK);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassStatic}, {L"moving", QvCommon::kPassDynamic}}));
    EXPECT_TRUE(renderer->GetStaticLayer());
    ASSERT_EQ(presenter.frames.size(), 1u);
    EXPECT_FALSE(presenter.dirtyRects[0]); // the whole window
    const QvGfx::Bitmap& frame = presenter.frames[0];
    EXPECT_TRUE(Near(frame.At(30, 30), kGreen));
    EXPECT_TRUE(Near(frame.At(120, 30), kGreen));
    EXPECT_TRUE(Near(frame.At(80, 80), kWhite));

    // The static layer holds the background and the still picture only.
    const QvGfx::Bitmap layer = renderer->GetStaticLayer()->ReadPixels();
    EXPECT_TRUE(Near(layer.At(30, 30), kGreen));
    EXPECT_TRUE(Near(layer.At(120, 30), kWhite));
}

TEST_F(D2DRendererPlayerTest, ARepaintCopiesTheStaticLayerAndDrawsOnlyTheDynamicObjectsInItsRectangle)
{
    ASSERT_EQ(Paint(kWhole), S_OK);
    TakeDrawn();
    Scribble();
    // Half of the still picture and all of the moving one.
    ASSERT_EQ(Paint({40, 0, 160, 70}), S_OK);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"moving", QvCommon::kPassDynamic}}));
    ASSERT_EQ(presenter.frames.size(), 2u);
    ASSERT_TRUE(presenter.dirtyRects[1]);
    EXPECT_EQ(*presenter.dirtyRects[1], (RECT{40, 0, 160, 70}));
    const QvGfx::Bitmap& frame = presenter.frames[1];
    EXPECT_TRUE(Near(frame.At(50, 30), kGreen));  // the still picture, from the layer
    EXPECT_TRUE(Near(frame.At(70, 30), kWhite));  // the background, from the layer
    EXPECT_TRUE(Near(frame.At(120, 30), kGreen)); // drawn again
    EXPECT_TRUE(Near(frame.At(30, 30), kRed));    // outside: left as it was
    EXPECT_TRUE(Near(frame.At(100, 80), kRed));

    // A moving object wholly outside the repainted rectangle is not drawn.
    ASSERT_EQ(Paint({0, 70, 50, 100}), S_OK);
    EXPECT_TRUE(TakeDrawn().empty());
}

// A repaint that an opaque band drawn after the static layer covers whole
// (a ticker on its plain background) copies none of the layer, which would
// not show there: the frame is the band all the same. A band that leaves a
// pixel of the repaint uncovered, lets it show through or lies in the layer
// itself has the layer copied.
TEST_F(D2DRendererPlayerTest, AnOpaqueBandOverTheWholeRepaintCopiesNoneOfTheStaticLayer)
{
    struct Case {
        const char* name;
        BYTE alpha;
        RectF paint;
        bool inTheLayer;
        bool copied;
    };
    const Case cases[] = {
        {"an opaque band over the repaint", 255, {0, 70, 200, 90}, false, false},
        {"a repaint between pixels inside the band", 255, {10.5F, 70.25F, 150.5F, 89.5F}, false, false},
        {"a repaint touching a pixel beyond the band", 255, {0, 69.5F, 200, 90}, false, true},
        {"a translucent band", 128, {0, 70, 200, 90}, false, true},
        {"a band of the static layer", 255, {0, 70, 200, 90}, true, true},
    };
    const Rgba navy{0, 0, 128, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto band = Shape(L"band", 0, 70, 200, 90);
        SetFill(*band, FILL_PLAIN, {Color(0, 0, 128, c.alpha)});
        if (!c.inTheLayer) band->ClearBelowTickerFlag();
        slide->GetDisplayObjects().push_back(band);
        ASSERT_EQ(Paint(kWhole, true), S_OK);
        Scribble();
        const std::uint64_t copies = renderer->GetStaticLayerCopies();
        ASSERT_EQ(Paint(c.paint), S_OK);
        EXPECT_EQ(renderer->GetStaticLayerCopies() - copies, c.copied ? 1u : 0u);
        const QvGfx::Bitmap& frame = presenter.frames.back();
        if (c.alpha == 255) EXPECT_TRUE(Near(frame.At(50, 80), navy));
        EXPECT_TRUE(Near(frame.At(30, 30), kRed)); // outside: left as it was
        slide->GetDisplayObjects().pop_back();
    }
}

// The flag has the static layer drawn again: inside the repainted rectangle
// while the layer shows the same slide (whatever changed invalidated what it
// changed), whole for a paint of the whole window; it is cleared.
TEST_F(D2DRendererPlayerTest, TheRenderAllFlagDrawsTheStaticLayerAgainAndIsCleared)
{
    ASSERT_EQ(Paint(kWhole), S_OK);
    const auto firstLayer = renderer->GetStaticLayer();
    TakeDrawn();
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(0, 0, 255)});

    // The still picture's corner changed: only it is drawn again.
    ASSERT_EQ(Paint({0, 0, 20, 20}, true), S_OK);
    EXPECT_FALSE(lastRenderAll);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassStatic}}));
    EXPECT_EQ(renderer->GetStaticLayer(), firstLayer) << "the layer is kept";
    ASSERT_TRUE(presenter.dirtyRects.back());
    EXPECT_EQ(*presenter.dirtyRects.back(), (RECT{0, 0, 20, 20}));
    EXPECT_TRUE(Near(presenter.frames.back().At(5, 5), kBlue));
    EXPECT_TRUE(Near(presenter.frames.back().At(15, 15), kGreen));

    // The whole window: the layer is made anew and presented whole.
    ASSERT_EQ(Paint(kWhole, true), S_OK);
    EXPECT_FALSE(lastRenderAll);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassStatic}, {L"moving", QvCommon::kPassDynamic}}));
    EXPECT_NE(renderer->GetStaticLayer(), firstLayer);
    EXPECT_FALSE(presenter.dirtyRects.back());
    EXPECT_TRUE(Near(presenter.frames.back().At(80, 80), kBlue));

    // Without the flag the new layer serves.
    ASSERT_EQ(Paint({70, 70, 90, 90}), S_OK);
    EXPECT_TRUE(TakeDrawn().empty());
    EXPECT_TRUE(Near(presenter.frames.back().At(80, 80), kBlue));
}

TEST_F(D2DRendererPlayerTest, APaintWithoutASlideCopiesTheStaticLayerIntoItsRectangle)
{
    // Before any layer there is nothing to copy, but the frame is still made.
    Scribble();
    bool renderAll = true;
    ASSERT_EQ(renderer->OnRender(nullptr, &channel, kWhole, kSlideRect, &window, &renderAll), S_OK);
    EXPECT_TRUE(renderAll); // only a full frame clears it
    ASSERT_EQ(presenter.frames.size(), 1u);
    EXPECT_TRUE(Near(presenter.frames[0].At(80, 80), kRed));

    ASSERT_EQ(Paint(kWhole), S_OK);
    Scribble();
    ASSERT_EQ(renderer->OnRender(nullptr, &channel, {0, 0, 100, 100}, kSlideRect, &window, &renderAll), S_OK);
    EXPECT_TRUE(Near(presenter.frames.back().At(30, 30), kGreen));
    EXPECT_TRUE(Near(presenter.frames.back().At(80, 80), kWhite));
    EXPECT_TRUE(Near(presenter.frames.back().At(120, 30), kRed)); // outside; the moving picture is not drawn
}

TEST_F(D2DRendererPlayerTest, AfterAResizeTheNextPaintIsAFullFrame)
{
    ASSERT_EQ(Paint(kWhole), S_OK);
    TakeDrawn();
    renderer->OnResize(300, 200);
    EXPECT_FALSE(renderer->GetStaticLayer());
    ASSERT_EQ(Paint({0, 0, 10, 10}), S_OK);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassStatic}, {L"moving", QvCommon::kPassDynamic}}));
    EXPECT_EQ(renderer->GetStaticLayer()->GetPixelSize(), (QvGfx::SizeU{300, 200}));
    EXPECT_FALSE(presenter.dirtyRects.back());
}

TEST_F(D2DRendererPlayerTest, ALostTargetIsDiscardedAndTheNextPaintIsAFullFrame)
{
    ASSERT_EQ(Paint(kWhole), S_OK);
    TakeDrawn();
    renderer->GetFactory()->SetFaultInjector([](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::EndDraw ? QvGfx::D2DERR_RECREATE_TARGET : S_OK;
    });
    EXPECT_EQ(Paint({0, 0, 10, 10}), S_OK); // not passed on
    EXPECT_EQ(presenter.invalidations, 1);
    EXPECT_EQ(presenter.frames.size(), 1u); // the lost frame is not shown
    EXPECT_FALSE(renderer->GetRenderTarget());
    EXPECT_FALSE(renderer->GetStaticLayer());

    renderer->GetFactory()->SetFaultInjector({});
    TakeDrawn();
    ASSERT_EQ(Paint({0, 0, 10, 10}), S_OK);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassStatic}, {L"moving", QvCommon::kPassDynamic}}));
    ASSERT_EQ(presenter.frames.size(), 2u);
    EXPECT_TRUE(Near(presenter.frames.back().At(30, 30), kGreen));
}

TEST_F(D2DRendererPlayerTest, ATargetThatCannotBeMadeFailsThePaintBeforeDrawing)
{
    renderer->DiscardDeviceResources();
    renderer->GetFactory()->SetFaultInjector([](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::CreateTarget ? E_OUTOFMEMORY : S_OK;
    });
    EXPECT_EQ(Paint(kWhole), E_OUTOFMEMORY);
    EXPECT_TRUE(TakeDrawn().empty());
    EXPECT_TRUE(presenter.frames.empty());
    EXPECT_TRUE(lastRenderAll == false); // untouched: it was passed false
}

TEST_F(D2DRendererPlayerTest, WithoutRoomForTheStaticLayerTheWholeSlideIsDrawnAndTheLayerTriedAgain)
{
    renderer->GetFactory()->SetFaultInjector([](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::CreateCompatibleTarget ? E_OUTOFMEMORY : S_OK;
    });
    ASSERT_EQ(Paint(kWhole), S_OK);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassAll}, {L"moving", QvCommon::kPassAll}}));
    EXPECT_TRUE(Near(presenter.frames.back().At(30, 30), kGreen));
    EXPECT_FALSE(renderer->GetStaticLayer());

    renderer->GetFactory()->SetFaultInjector({});
    ASSERT_EQ(Paint({0, 0, 10, 10}), S_OK);
    EXPECT_EQ(TakeDrawn(), (Drawn{{L"still", QvCommon::kPassStatic}, {L"moving", QvCommon::kPassDynamic}}));
    EXPECT_TRUE(renderer->GetStaticLayer());
}

TEST_F(D2DRendererPlayerTest, AHalfDrawnStaticLayerIsNotKept)
{
    // The layer's EndDraw is the first of the frame; the window's succeeds.
    int endDraws = 0;
    renderer->GetFactory()->SetFaultInjector([&endDraws](QvGfx::GfxOperation operation, QvGfx::SizeU) {
        return operation == QvGfx::GfxOperation::EndDraw && ++endDraws == 1 ? E_FAIL : S_OK;
    });
    ASSERT_EQ(Paint(kWhole), S_OK);
    EXPECT_FALSE(renderer->GetStaticLayer());
    EXPECT_TRUE(Near(presenter.frames.back().At(30, 30), kGreen));
    EXPECT_TRUE(Near(presenter.frames.back().At(120, 30), kGreen));
}

// ---- the progress bar ------------------------------------------------------------------------------

struct ProgressCase {
    const char* name;
    std::optional<int> seconds;  // SECONDS
    bool forced;                 // a forced status slide
    std::uint32_t longestMedia;  // seconds of the longest media object; 0 none
    std::uint32_t elapsedMs;
    std::optional<int> barEnd;   // the filled bar's right edge in pixels; none: no band
};

class D2DRendererPlayerProgress : public D2DRendererPlayerTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(D2DRendererPlayerProgress, FillsTheElapsedShareOfTheSlidesTime)
{
    const ProgressCase& c = GetParam();
    slide->SetSeconds(c.seconds ? std::make_shared<QvLib::Number>(*c.seconds) : nullptr);
    slide->SetForcedInclude(c.forced);
    if (c.longestMedia) {
        auto media = Shape(L"media", 0, 0, 0, 0);
        media->SetMediaPart(std::make_unique<MediaPart>());
        media->GetMediaPart()->SetDuration(c.longestMedia);
        slide->GetAllObjects().push_back(media);
    }
    elapsed.ms = c.elapsedMs;
    channel.SetBackgroundColor(MakeSharedColor(255, 255, 255), 255);
    channel.SetForegroundColor(MakeSharedColor(0, 0, 255), 255);
    window.band = {0, 80, 200, 100};
    ASSERT_EQ(Paint(kWhole), S_OK);
    const QvGfx::Bitmap& frame = presenter.frames.back();

    // The rest of the band: the foreground at half opacity over the background.
    constexpr Rgba kBandRest{127, 127, 255, 255};
    if (!c.barEnd) {
        EXPECT_TRUE(Near(frame.At(199, 90), kWhite));
        EXPECT_TRUE(Near(frame.At(0, 90), kWhite));
        return;
    }
    if (*c.barEnd > 0) {
        EXPECT_TRUE(Near(frame.At(*c.barEnd - 1, 90), kBlue));
    }
    if (*c.barEnd < 200) {
        EXPECT_TRUE(Near(frame.At(*c.barEnd, 90), kBandRest, 1));
    }
    EXPECT_TRUE(Near(frame.At(100, 79), kWhite)); // above the band
}

INSTANTIATE_TEST_SUITE_P(
    Cases, D2DRendererPlayerProgress,
    ::testing::Values(ProgressCase{"HalfOfNineSeconds", 9, false, 0, 4500, 100},
                      ProgressCase{"JustStarted", 9, false, 0, 0, 0},
                      ProgressCase{"WithoutSecondsTheLongestMediaCounts", std::nullopt, false, 12, 3000, 50},
                      ProgressCase{"ForcedSlidesFollowTheirMedia", 9, true, 12, 6000, 100},
                      ProgressCase{"PastItsTimeTheBarRunsOver", 9, false, 0, 18000, 200},
                      ProgressCase{"NeitherSecondsNorMediaDrawNoBand", std::nullopt, false, 0, 4500, std::nullopt},
                      ProgressCase{"NegativeSecondsDrawNoBand", -5, false, 12, 4500, std::nullopt},
                      ProgressCase{"ForcedWithoutMediaDrawsNoBand", 9, true, 0, 4500, std::nullopt}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// ---- the alert frame -------------------------------------------------------------------------------

TEST_F(D2DRendererPlayerTest, TheAlertFrameIsOneSeventyFifthOfTheSlideWideAndBlinks)
{
    slide->GetAlertInfo().SetAlertFrame(true);
    slide->GetAlertInfo().SetAlertColor(std::make_unique<QvLib::ColorWithAlpha>(255, 0, 0, 255));
    slide->SetAlertFramePhase(true);
    // 150 DIPs wide: a frame of 2, its outer edge on the slide area's edge.
    bool renderAll = true;
    ASSERT_EQ(renderer->OnRender(slide, &channel, kWhole, {0, 0, 150, 100}, &window, &renderAll), S_OK);
    const QvGfx::Bitmap& on = presenter.frames.back();
    for (const auto& [x, y] : {std::pair{0, 50}, {1, 50}, {148, 50}, {149, 50}, {80, 0}, {80, 99}})
        EXPECT_TRUE(Near(on.At(x, y), kRed)) << x << "," << y;
    for (const auto& [x, y] : {std::pair{2, 50}, {147, 50}, {80, 2}, {80, 97}})
        EXPECT_FALSE(Near(on.At(x, y), kRed)) << x << "," << y;

    // The other phase of the blink shows the slide's own edge. The frame is
    // an overlay, so an ordinary repaint draws or leaves it too.
    slide->SetAlertFramePhase(false);
    ASSERT_EQ(renderer->OnRender(slide, &channel, kWhole, {0, 0, 150, 100}, &window, &renderAll), S_OK);
    EXPECT_TRUE(Near(presenter.frames.back().At(0, 50), kWhite));
}

TEST_F(D2DRendererPlayerTest, TheAlertFrameNeedsItsFlagAndItsColour)
{
    struct Case {
        bool frame;
        bool colour;
        bool phase;
        bool drawn;
    };
    for (const Case& c : {Case{true, true, true, true}, Case{false, true, true, false}, Case{true, false, true, false},
                          Case{true, true, false, false}}) {
        slide->GetAlertInfo().SetAlertFrame(c.frame);
        slide->GetAlertInfo().SetAlertColor(c.colour ? std::make_unique<QvLib::ColorWithAlpha>(255, 0, 0, 128)
                                                     : nullptr);
        slide->SetAlertFramePhase(c.phase);
        ASSERT_EQ(Paint(kWhole, true), S_OK);
        // The colour's own alpha: half red over the white background.
        EXPECT_EQ(Near(presenter.frames.back().At(0, 50), {255, 127, 127, 255}, 1), c.drawn)
            << c.frame << c.colour << c.phase;
    }
}

TEST(D2DRendererPlayerAlert, ANarrowSlideKeepsAThinFrame)
{
    // 50 DIPs give a frame of 2/3 DIP: only widths of 0 or less become 1.
    FakePresenter presenter;
    presenter.client = {50, 50};
    D2DRendererPlayer renderer(&presenter, std::make_unique<FakeImages>(), std::make_unique<FakeText>());
    ASSERT_EQ(renderer.Initialize(), S_OK);
    renderer.GetRenderTarget()->SetAntialiasMode(QvGfx::AntialiasMode::PerPrimitive);
    auto slide = std::make_shared<Slide>();
    SetFill(*slide->GetSlideObject(), FILL_PLAIN, {Color(0, 0, 0)});
    slide->GetAlertInfo().SetAlertFrame(true);
    slide->GetAlertInfo().SetAlertColor(std::make_unique<QvLib::ColorWithAlpha>(255, 255, 255, 255));
    slide->SetAlertFramePhase(true);
    FakeSlideWindow window;
    bool renderAll = true;
    ASSERT_EQ(renderer.OnRender(slide, nullptr, {0, 0, 50, 50}, {0, 0, 50, 50}, &window, &renderAll), S_OK);
    // Two thirds of the edge pixels' coverage, nothing beyond them.
    EXPECT_TRUE(Near(presenter.frames.back().At(0, 25), {170, 170, 170, 255}, 2));
    EXPECT_TRUE(Near(presenter.frames.back().At(1, 25), kBlack));
}

} // namespace
