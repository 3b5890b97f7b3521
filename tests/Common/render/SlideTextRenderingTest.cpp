// The slide renderer with the real text renderer and the Liberation fonts:
// texts and ticker lines draw ink inside their objects and nowhere else.
#include "../../Lib/model/ObjectTestSupport.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/WicUtility.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/Design.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "support/TestEnvironment.h"
#include "support/TextFonts.h"

#include <gtest/gtest.h>

namespace {

using QvCommon::Direct2DRenderer;
using QvCommon::Object;
using QvCommon::Slide;

// Pictures are not part of these slides.
class NoImages final : public QvCommon::ISlideImageRenderer {
public:
    // Every hook is empty, so no picture is drawn and the counted ink comes from text and fills.
    void SetWicUtility(WicUtility*) override {}
    void SetAnimatedGifsEnabled(bool) override {}
    bool AddBitmapToCache(ImagePart*, int, QvGfx::RenderTarget*, unsigned*, unsigned*) override { return false; }
    void RenderImage(ImagePart*, const QvGfx::RectF&, const QvGfx::RectF&, int, const int*, bool*, const CStringW&,
                     QvGfx::RenderTarget*, QvGfx::BitmapRenderTarget*) override
    {
    }
    void ClearCaches() override {}
    void ClearBitmaps() override {}
};

struct Ink {
    int inside = 0;
    int outside = 0;
};

// Pixels that are not the white background, inside and outside the box.
Ink InkAround(const QvGfx::Bitmap& picture, RECT box)
{
    // Counts start at zero; a picture with no pixels gives zero on both sides.
    Ink ink;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Opaque white is the slide's plain fill; every other pixel counts once, inside or
            // outside the half-open box.
            if (picture.At(x, y) == 0xFFFFFFFFu) continue;
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            (inside ? ink.inside : ink.outside)++;
        }
    }
    return ink;
}

class SlideTextRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp skips the test body too; the fonts member was built before SetUp, so
        // FONTCONFIG_FILE is set when the text renderer is made.
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
        renderer = std::make_unique<Direct2DRenderer>(300, 100, 96.0F, std::make_unique<NoImages>(),
                                                      std::make_unique<QvCommon::D2DTextRenderer>());
        renderer->SetWicUtility(&wic);
        ASSERT_EQ(renderer->Initialize(), S_OK);
        // Design units of a 10th: a font size of 50 is 25 DIPs.
        window.scaleX = window.scaleY = 0.05;
        // The slide's own normal fill becomes one opaque white colour, cleared first so no earlier
        // colour stays.
        FillSpec& background =
            slide->GetSlideObject()->GetDesignManager()->EnsureOwnDesign().EnsureFill(QvLib::OBJECT_STATE_NORMAL);
        background.SetType(FILL_PLAIN);
        background.GetColors().clear();
        background.AddColor(std::make_shared<QvLib::ColorWithAlpha>(255, 255, 255, 255));
    }

    QvGfx::Bitmap Picture()
    {
        const auto picture = renderer->RenderSlideToWicBitmap(slide, nullptr, {0, 0, 300, 100}, &window);
        // A failed render is recorded and a default bitmap returned instead of dereferencing an
        // empty result.
        EXPECT_TRUE(picture);
        return picture ? *picture : QvGfx::Bitmap();
    }

    // Declared first and destroyed last, after the renderer; wic likewise outlives the renderer
    // that holds its pointer.
    QvTest::ScopedEnv fonts{"FONTCONFIG_FILE", QvTest::LiberationFontConfig().string()};
    WicUtility wic;
    QvTest::FakeSlideWindow window;
    std::unique_ptr<Direct2DRenderer> renderer;
    std::shared_ptr<Slide> slide = std::make_shared<Slide>();
};

TEST_F(SlideTextRendering, ATextObjectDrawsInsideItsRectangle)
{
    auto object = std::make_shared<Object>();
    object->SetName(L"greeting");
    QvTest::Place(*object, 20, 10, 280, 90);
    object->SetWindowInfo(&window, nullptr);
    auto text = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    text->SetText(L"Hello");
    object->SetTextObject(std::move(text));
    // Linked after the text object is set, with nullptr as the argument.
    object->LinkParts(nullptr);
    slide->GetDisplayObjects().push_back(object);

    const Ink ink = InkAround(Picture(), {20, 10, 280, 90});
    // More than 100 inside guards against a blank picture passing the zero-outside check.
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
}

TEST_F(SlideTextRendering, TickerLinesAreClippedToTheirObject)
{
    QvTest::TempDir folder;
    QvTest::WriteFile(folder.path() / "feed.xml", "<rss><channel><item><title>Breaking news of the day</title></item>"
                                                  "<item><title>More</title></item></channel></rss>");
    auto ticker = std::make_shared<QvLib::TickerObject>();
    ticker->SetSource(std::make_shared<QvLib::Text>(CStringW((folder.path() / "feed.xml").wstring())));
    ticker->SetDirection(QvLib::TICKER_RIGHT_LEFT);
    auto object = std::make_shared<Object>();
    object->SetName(L"ticker");
    QvLib::ObjectEdges edges = object->GetEdges();
    const int box[] = {50, 20, 250, 80}; // design units and DIPs alike
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // 50 x 20 = 1000 design units, which the 0.05 scale brings back to 50 DIPs, matching the
        // pixel edge.
        edges[i].logical = box[i] * 20; // at scale 0.05
        edges[i].pixel = box[i];
    }
    object->SetEdges(edges);
    object->SetWindowInfo(&window, nullptr);
    object->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
    object->LinkParts(nullptr);
    object->TickerStep(false, false, false);
    slide->GetDisplayObjects().push_back(object);

    // Half way in: the line crosses the object's left edge.
    object->GetTickerInstance()->SetScrollPosition(300);
    // The box is the object's pixel rectangle; with the line crossing its left edge, ink left of x
    // = 50 would count as outside.
    const Ink ink = InkAround(Picture(), {50, 20, 250, 80});
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
}

} // namespace
