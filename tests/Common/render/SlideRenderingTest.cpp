// The slide renderer with the real picture and text renderers and the
// Liberation fonts: texts and ticker lines draw ink inside their objects and
// nowhere else, and composite slides match their golden pictures.
#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/WicUtility.h"
#include "ImageFixtures.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "RendererFakes.h"
#include "SlideFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TextFonts.h"
#include "support/golden/GoldenImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QvCommon::Direct2DRenderer;
using QvCommon::Object;
using QvCommon::Slide;

// Pictures are not part of these slides.
class NoImages final : public QvCommon::ISlideImageRenderer {
public:
    // Every hook is empty, so the renderer draws no pictures here and any ink counted below comes
    // from text and fills alone.
    void SetWicUtility(WicUtility*) override {}
    void SetAnimatedGifsEnabled(bool) override {}
    // Returning false reports that nothing was cached, and the two size out-parameters are left
    // untouched.
    bool AddBitmapToCache(ImagePart*, int, QvGfx::RenderTarget*, unsigned*, unsigned*) override { return false; }
    void RenderImage(ImagePart*, const QvGfx::RectF&, const QvGfx::RectF&, int, const int*, bool*, const CStringW&,
                     QvGfx::RenderTarget*, QvGfx::BitmapRenderTarget*) override
    {
    }
    void ClearCaches() override {}
    void ClearBitmaps() override {}
};

// Pixel counts split by a box: the tests below want plenty inside and none outside.
struct Ink {
    int inside = 0;
    int outside = 0;
};

// Pixels that are not the white background, inside and outside the box.
Ink InkAround(const QvGfx::Bitmap& picture, RECT box)
{
    Ink ink;
    // Every pixel is visited once; opaque white, the slide's plain fill, is skipped and each other
    // pixel counts towards exactly one side.
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) == 0xFFFFFFFFu) continue;
            // The box is half-open like a RECT: for {20, 10, 280, 90}, x = 279 counts as inside
            // and x = 280 as outside.
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            (inside ? ink.inside : ink.outside)++;
        }
    }
    return ink;
}

// A 300 x 100 renderer at 96 DPI with the real text renderer and no pictures, over a slide whose
// own fill is plain white, so any pixel that is not white is ink.
class SlideTextRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the test body too, so none of these tests runs without the
        // fonts.
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
        // The fonts member is constructed before SetUp runs, so FONTCONFIG_FILE already names the
        // Liberation configuration when the text renderer is made.
        renderer = std::make_unique<Direct2DRenderer>(300, 100, 96.0F, std::make_unique<NoImages>(),
                                                      std::make_unique<QvCommon::D2DTextRenderer>());
        // The renderer keeps this pointer; wic is declared before renderer, so it is destroyed
        // after the renderer is.
        renderer->SetWicUtility(&wic);
        ASSERT_EQ(renderer->Initialize(), S_OK);
        // Design units of a 10th: a font size of 50 is 25 DIPs.
        window.scaleX = window.scaleY = 0.05;
        // The slide object's own normal fill is set to one opaque white colour, with any earlier
        // colours cleared first, so the background matches the value InkAround skips.
        FillSpec& background =
            slide->GetSlideObject()->GetDesignManager()->EnsureOwnDesign().EnsureFill(QvLib::OBJECT_STATE_NORMAL);
        background.SetType(FILL_PLAIN);
        background.GetColors().clear();
        background.AddColor(std::make_shared<QvLib::ColorWithAlpha>(255, 255, 255, 255));
    }

    // An object "greeting" at (20, 10, 280, 90) showing the text, on the slide.
    std::shared_ptr<Object> AddGreeting(const wchar_t* greeting)
    {
        auto object = std::make_shared<Object>();
        object->SetName(L"greeting");
        // The object's rectangle is the same box the ink checks use.
        QvTest::Place(*object, 20, 10, 280, 90);
        // The fixture's window carries the 0.05 scale set in SetUp; it belongs to the fixture and
        // outlives the slide that holds this object.
        object->SetWindowInfo(&window, nullptr);
        auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
        text->SetText(greeting);
        object->SetTextObject(std::move(text));
        object->LinkParts();
        slide->GetDisplayObjects().push_back(object);
        return object;
    }

    QvGfx::Bitmap Picture()
    {
        // Renders the whole 300 x 100 area through the fixture's window.
        const auto picture = renderer->RenderSlideToWicBitmap(slide, nullptr, {0, 0, 300, 100}, &window);
        EXPECT_TRUE(picture);
        // A failed render is recorded by EXPECT_TRUE and a default bitmap comes back instead of
        // dereferencing an empty result.
        return picture ? *picture : QvGfx::Bitmap();
    }

    // Members are destroyed in reverse: slide, renderer, window, wic, then fonts, so the
    // environment variable is restored only after the renderer is gone.
    QvTest::ScopedEnv fonts{"FONTCONFIG_FILE", QvTest::LiberationFontConfig().string()};
    WicUtility wic;
    QvTest::FakeSlideWindow window;
    std::unique_ptr<Direct2DRenderer> renderer;
    std::shared_ptr<Slide> slide = std::make_shared<Slide>();
};

TEST_F(SlideTextRendering, ATextObjectDrawsInsideItsRectangle)
{
    const auto object = AddGreeting(L"Hello");

    const Ink ink = InkAround(Picture(), {20, 10, 280, 90});
    // More than 100 inside guards against a blank picture passing the zero-outside check.
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
}

// A text object drawn by the slide renderer is the text drawn once: a second
// draw over the first would darken every antialiased edge.
TEST_F(SlideTextRendering, ATextObjectLooksAsItsDocumentDrawnOnce)
{
    const auto object = AddGreeting(L"Hello");
    // The reference picture: the whole slide renderer draws background and text.
    const QvGfx::Bitmap drawn = Picture();

    // The same laid-out document, drawn once on the same background.
    QvCommon::D2DTextRenderer once;
    ASSERT_EQ(once.CreateDeviceIndependentResources(), S_OK);
    once.SetRenderer(renderer.get());
    std::shared_ptr<QvGfx::BitmapRenderTarget> target;
    ASSERT_EQ(renderer->GetFactory()->CreateRenderTarget({300, 100}, 96.0F, &target), S_OK);
    target->BeginDraw();
    // {1, 1, 1, 1} is opaque white in float components, the same as the slide's fill, so only the
    // text can make the two pictures differ.
    target->Clear({1, 1, 1, 1});
    // The object's own text document is drawn straight, with the same rectangle, display list and
    // window the slide renderer used.
    once.DrawObjectText(object->GetTextDocument(), {20, 10, 280, 90}, *object, 1, slide->GetDisplayObjects(), &window,
                        target.get());
    ASSERT_EQ(target->EndDraw(), S_OK);
    const QvGfx::Bitmap single = target->ReadPixels();

    ASSERT_EQ(drawn.width, single.width);
    ASSERT_EQ(drawn.height, single.height);
    // Every pixel must match exactly: a second pass of antialiased text would change the partly
    // covered edge pixels.
    int differing = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            if (drawn.At(x, y) != single.At(x, y)) ++differing;
    EXPECT_EQ(differing, 0);
    // Guards against both pictures being blank and so equal for nothing.
    EXPECT_GT(InkAround(single, {20, 10, 280, 90}).inside, 100);
}

// A text is laid out (shaped) once per change of its content or style: the
// following frames reuse the layout, a new text or colour makes a new one.
TEST_F(SlideTextRendering, FramesReuseATextLayoutUntilItsTextOrStyleChanges)
{
    // The reference is taken before the move empties the unique_ptr; it stays valid only while
    // renderer owns the text renderer.
    auto textRenderer = std::make_unique<QvCommon::D2DTextRenderer>();
    const QvCommon::D2DTextRenderer& layouts = *textRenderer;
    // Replaces the fixture's renderer, so the layout count read below belongs to the renderer that
    // draws.
    renderer = std::make_unique<Direct2DRenderer>(300, 100, 96.0F, std::make_unique<NoImages>(), std::move(textRenderer));
    renderer->SetWicUtility(&wic);
    ASSERT_EQ(renderer->Initialize(), S_OK);

    const auto object = AddGreeting(L"Hello");
    QvLib::TextObject& textPart = *object->GetTextObject();
    QvLib::DesignObject& design = object->GetDesignManager()->EnsureOwnDesign();
    // Set after AddGreeting but before the first picture, so the first layout already includes
    // this face and colour.
    design.GetStyle().face = L"Liberation Sans";
    design.GetStyle().normalPens.text = std::make_shared<QvLib::Color>(0, 0, 0);

    const QvGfx::Bitmap first = Picture();
    // GetLayoutsMade is a running count; an unchanged frame must leave it where it is.
    const std::uint64_t afterFirst = layouts.GetLayoutsMade();
    EXPECT_GT(afterFirst, 0u);
    const QvLib::TextDocument* document = object->GetTextDocument();
    const QvGfx::Bitmap second = Picture();
    EXPECT_EQ(layouts.GetLayoutsMade(), afterFirst);
    // The same document pointer shows the second frame did not rebuild the text document.
    EXPECT_EQ(object->GetTextDocument(), document);
    EXPECT_TRUE(first.pixels == second.pixels);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Each change works on the live objects through the captured references; after it, the next
    // frame must make a layout and look different, and the frame after that must make none and
    // look the same.
    const Change changes[] = {
        {"new text", [&] { textPart.SetText(L"Goodbye"); }},
        {"new colour", [&] { design.GetStyle().normalPens.text = std::make_shared<QvLib::Color>(200, 0, 0); }},
    };
    // Each change is compared with the frame just before it, so the colour change is judged
    // against the already changed text.
    QvGfx::Bitmap previous = second;
    for (const Change& change : changes) {
        const std::uint64_t before = layouts.GetLayoutsMade();
        change.make();
        const QvGfx::Bitmap changed = Picture();
        EXPECT_GT(layouts.GetLayoutsMade(), before) << change.what;
        EXPECT_FALSE(changed.pixels == previous.pixels) << change.what;
        const std::uint64_t laidOut = layouts.GetLayoutsMade();
        const QvGfx::Bitmap again = Picture();
        EXPECT_EQ(layouts.GetLayoutsMade(), laidOut) << change.what;
        EXPECT_TRUE(again.pixels == changed.pixels) << change.what;
        previous = changed;
    }
}

TEST_F(SlideTextRendering, TickerLinesAreClippedToTheirObject)
{
    QvTest::TempDir folder;
    QvTest::WriteFile(folder.path() / "feed.xml", "<rss><channel><item><title>Breaking news of the day</title></item>"
                                                  "<item><title>More</title></item></channel></rss>");
    auto ticker = std::make_shared<QvLib::TickerObject>();
    // The ticker takes its lines from the RSS file written just above.
    ticker->SetSource(std::make_shared<QvLib::Text>(CStringW((folder.path() / "feed.xml").wstring())));
    ticker->SetDirection(QvLib::TICKER_RIGHT_LEFT);
    auto object = std::make_shared<Object>();
    object->SetName(L"ticker");
    QvLib::ObjectEdges edges = object->GetEdges();
    const int box[] = {50, 20, 250, 80}; // design units and DIPs alike
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // For example 50 x 20 = 1000 design units, which the 0.05 scale turns back into 50 DIPs,
        // so the logical and pixel edges name the same box.
        edges[i].logical = box[i] * 20; // at scale 0.05
        edges[i].pixel = box[i];
    }
    object->SetEdges(edges);
    object->SetWindowInfo(&window, nullptr);
    object->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
    object->LinkParts();
    object->TickerStep(false, false, false);
    slide->GetDisplayObjects().push_back(object);

    // Half way in: the line crosses the object's left edge.
    object->GetTickerInstance()->SetScrollPosition(300);
    // The box is the object's pixel rectangle; with the line crossing its left edge, any ink left
    // of x = 50 would count as outside.
    const Ink ink = InkAround(Picture(), {50, 20, 250, 80});
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
}

} // namespace

namespace {

using QvTest::Color;
using QvTest::SetBorder;
using QvTest::SetFill;

// Composite slides drawn by the picture renderer with everything real.
class SlideRenderingGolden : public ::testing::Test {
protected:
    // A 320 x 180 renderer with the real picture renderer as well as the text renderer, so image
    // parts draw too.
    void SetUp() override
    {
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
        renderer = std::make_unique<Direct2DRenderer>(320, 180, 96.0F, std::make_unique<QvCommon::D2DImageRenderer>(),
                                                      std::make_unique<QvCommon::D2DTextRenderer>());
        renderer->SetWicUtility(&wic);
        ASSERT_EQ(renderer->Initialize(), S_OK);
        window.scaleX = window.scaleY = 0.05;
        // The slide's own fill, kind 1 with two colours, forms the background that the goldens
        // record.
        SetFill(*slide->GetSlideObject(), 1, {Color(20, 40, 90), Color(200, 220, 240)});
    }

    // A 40 x 40 picture of four quadrants: red, green / blue, yellow.
    std::filesystem::path Quadrants()
    {
        std::vector<std::uint32_t> pixels(40 * 40);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool right = x >= 20;
                const bool bottom = y >= 20;
                // Each word holds red in its top byte and alpha in its low byte: 0xFF0000FF is the
                // red top-left quadrant. Rendered pictures are read with alpha on top, so red
                // comes back as 0xFFFF0000 below.
                pixels[y * 40 + x] =
                    !bottom ? (right ? 0x00FF00FFu : 0xFF0000FFu) : (right ? 0xFFFF00FFu : 0x0000FFFFu);
            }
        }
        // The PNG goes into the fixture's folder, which is declared before renderer and so
        // outlives it.
        const std::filesystem::path path = folder.path() / "quadrants.png";
        QvTest::WriteFile(path, QvTest::MakePng(40, 40, pixels));
        return path;
    }

    std::shared_ptr<Object> WithPicture(std::shared_ptr<Object> object, const std::filesystem::path& file)
    {
        auto content = std::make_shared<QvLib::ContentObjectImage>();
        content->SetSource(std::make_shared<QvLib::Text>(CStringW(file.wstring())));
        // Stretching makes the picture fill the object's whole box, which the quadrant checks
        // below depend on.
        content->GetImageLayout().GetPosition().SetSizeMode(IMAGE_STRETCH, true);
        object->SetImagePart(std::make_unique<ImagePart>(content));
        object->LinkParts();
        return object;
    }

    QvGfx::Bitmap Picture()
    {
        const auto picture = renderer->RenderSlideToWicBitmap(slide, nullptr, {0, 0, 320, 180}, &window);
        EXPECT_TRUE(picture);
        return picture ? *picture : QvGfx::Bitmap();
    }

    QvTest::ScopedEnv fonts{"FONTCONFIG_FILE", QvTest::LiberationFontConfig().string()};
    QvTest::TempDir folder;
    WicUtility wic;
    QvTest::FakeSlideWindow window;
    std::unique_ptr<Direct2DRenderer> renderer;
    std::shared_ptr<Slide> slide = std::make_shared<Slide>();
};

TEST_F(SlideRenderingGolden, ShapesFillsBordersAndAPictureInAnEllipse)
{
    const auto photo = Quadrants();
    // The ellipse's box is 120 x 90, so the stretched 40 x 40 picture splits its quadrants at x =
    // 80 and y = 65.
    auto ellipse = WithPicture(QvTest::Shape(L"photo", 20, 20, 140, 110, QvCommon::SHAPE_ELLIPSE), photo);
    SetBorder(*ellipse, 1, 10, 255, 255, 255);
    auto rounded = QvTest::Shape(L"panel", 160, 20, 300, 90, QvCommon::SHAPE_ROUNDRECT);
    rounded->SetCornerSize({200, 200});
    SetFill(*rounded, 4, {Color(255, 0, 0), Color(255, 255, 0)});
    SetBorder(*rounded, 2, 8, 60, 60, 60);
    auto triangle = QvTest::LaidOutPolygon({{170, 170}, {300, 170}, {235, 100}});
    triangle->SetName(L"triangle");
    SetFill(*triangle, 6, {Color(0, 128, 0), Color(0, 0, 128)});
    auto band = QvTest::Shape(L"band", 20, 130, 150, 165);
    SetFill(*band, 3, {Color(255, 255, 255), Color(128, 0, 128)});
    for (const auto& object : std::vector<std::shared_ptr<Object>>{ellipse, rounded, std::move(triangle), band})
        slide->GetDisplayObjects().push_back(object);

    const QvGfx::Bitmap picture = Picture();
    // The golden covers the whole picture; the pixel checks below pin what the ellipse must do on
    // its own.
    EXPECT_TRUE(QvTest::MatchesGolden(picture, "slide-shapes"));
    // The picture shows inside the ellipse, quadrant by quadrant, and not in
    // the corner of its box.
    EXPECT_EQ(picture.At(60, 50), 0xFFFF0000u);
    // (60, 50) lies left of 80 and above 65, the red quadrant; (100, 80) lies right and below, the
    // yellow one.
    EXPECT_EQ(picture.At(100, 80), 0xFFFFFF00u);
    // (24, 24) is inside the box but outside the ellipse, where the red quadrant would show if the
    // picture filled the box.
    EXPECT_NE(picture.At(24, 24), 0xFFFF0000u);
}

TEST_F(SlideRenderingGolden, TextInABorderedBox)
{
    auto box = QvTest::Shape(L"title", 20, 20, 300, 160);
    SetFill(*box, FILL_PLAIN, {Color(255, 255, 255)});
    SetBorder(*box, 1, 10, 0, 0, 128);
    // The face is set on the object's own design, so the text uses Liberation Sans from the
    // configured fonts.
    box->GetDesignManager()->EnsureOwnDesign().GetStyle().face = L"Liberation Sans";
    box->SetWindowInfo(&window, nullptr);
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetText(L"Hello, slide");
    box->SetTextObject(std::move(text));
    box->LinkParts();
    slide->GetDisplayObjects().push_back(box);
    EXPECT_TRUE(QvTest::MatchesGolden(Picture(), "slide-text"));
}

TEST_F(SlideRenderingGolden, ATickerFrameInItsBand)
{
    QvTest::WriteFile(folder.path() / "feed.xml", "<rss><channel><item><title>Markets open higher</title></item>"
                                                  "<item><title>Rain later today</title></item></channel></rss>");
    auto ticker = std::make_shared<QvLib::TickerObject>();
    ticker->SetSource(std::make_shared<QvLib::Text>(CStringW((folder.path() / "feed.xml").wstring())));
    ticker->SetDirection(QvLib::TICKER_RIGHT_LEFT);
    auto band = QvTest::Shape(L"ticker", 0, 130, 320, 170);
    // Tickers lay their lines out in the design rectangle: 20 units a DIP.
    QvLib::ObjectEdges edges = band->GetEdges();
    for (auto& edge : edges)
        edge.logical = *edge.pixel * 20;
    band->SetEdges(edges);
    SetFill(*band, FILL_PLAIN, {Color(20, 20, 20)});
    QvLib::DesignObject& design = band->GetDesignManager()->EnsureOwnDesign();
    design.GetStyle().face = L"Liberation Sans";
    design.GetStyle().normalPens.text = std::make_shared<QvLib::Color>(255, 220, 0);
    band->SetWindowInfo(&window, nullptr);
    band->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
    band->LinkParts();
    band->TickerStep(false, false, false);
    slide->GetDisplayObjects().push_back(band);

    // A frame part way through: the first headline has entered the band.
    band->GetTickerInstance()->SetScrollPosition(200);
    // The position is set after the step and before drawing, so the golden shows that one fixed
    // frame.
    EXPECT_TRUE(QvTest::MatchesGolden(Picture(), "slide-ticker"));
}

} // namespace

namespace {

TEST(SlideRenderingWindow, AnAnimatedGifShowsItsFramesThroughTheAtlas)
{
    // A 10 x 10 GIF: a red frame, then a green one.
    QvTest::TempDir folder;
    QvTest::GifPicture gif;
    gif.width = gif.height = 10;
    gif.loops = 0;
    // Two 10 x 10 frames, each filled with one palette index, 100 pixels apiece.
    for (const std::uint8_t index : {std::uint8_t{1}, std::uint8_t{2}}) {
        QvTest::GifFrameSpec frame;
        frame.width = frame.height = 10;
        frame.delay = 10;
        frame.indexes.assign(100, index);
        gif.frames.push_back(frame);
    }
    QvTest::WriteFile(folder.path() / "blink.gif", QvTest::MakeGif(gif));

    // The presenter reports a 200 x 100 client, and the checks below read the frames it holds
    // after each paint.
    QvTest::FakePresenter presenter;
    presenter.client = {200, 100};
    WicUtility wic;
    QvTest::FakeSlideWindow window;
    Direct2DRenderer renderer(&presenter, std::make_unique<QvCommon::D2DImageRenderer>(),
                              std::make_unique<QvCommon::D2DTextRenderer>());
    renderer.SetWicUtility(&wic);
    ASSERT_EQ(renderer.Initialize(), S_OK);
    auto slide = std::make_shared<Slide>();
    QvTest::SetFill(*slide->GetSlideObject(), FILL_PLAIN, {QvTest::Color(255, 255, 255)});
    auto object = QvTest::Shape(L"blink", 20, 20, 60, 60);
    auto content = std::make_shared<QvLib::ContentObjectImage>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW((folder.path() / "blink.gif").wstring())));
    content->GetImageLayout().GetPosition().SetSizeMode(IMAGE_STRETCH, true);
    object->SetImagePart(std::make_unique<ImagePart>(content));
    object->LinkParts();
    slide->GetDisplayObjects().push_back(object);

    // As the player paints: preload on the slide change, then each frame
    // makes what is missing and draws.
    renderer.PreloadSlideImages(slide);
    // The first paint must show the red frame and the second, after the state change, the green
    // one.
    for (int paint = 0; paint < 2; ++paint) {
        // Device resources are checked on every paint, as in the player, and the target is fetched
        // after that.
        ASSERT_EQ(renderer.CreateDeviceResources(), S_OK);
        const auto& target = renderer.GetRenderTarget();
        target->BeginDraw();
        renderer.RenderSlide(slide, nullptr, nullptr, {0, 0, 200, 100}, &window, QvCommon::kPassAll, target.get());
        ASSERT_EQ(renderer.EndDraw(), S_OK);
        // The frame timer fired: the next paint composes the next frame.
        for (const auto& shown : wic.AnimatedGifs())
            shown->state = 1;
    }
    // Asserted first, so the dereference below never runs on a null target.
    ASSERT_TRUE(renderer.GetAnimatedGifTarget());
    EXPECT_EQ(renderer.GetAnimatedGifTarget()->GetPixelSize().width, 15u); // one GIF of 10 and its gap
    ASSERT_EQ(presenter.frames.size(), 2u);
    // (40, 40) lies inside the object at 20, 20, 60, 60; (100, 40) lies to its right on the white
    // slide.
    EXPECT_EQ(presenter.frames[0].At(40, 40), 0xFFFF0000u);
    EXPECT_EQ(presenter.frames[1].At(40, 40), 0xFF00FF00u);
    EXPECT_EQ(presenter.frames[1].At(100, 40), 0xFFFFFFFFu);
    EXPECT_FALSE(object->IsBelowTicker()); // it changes by itself: the dynamic layer
}

} // namespace
