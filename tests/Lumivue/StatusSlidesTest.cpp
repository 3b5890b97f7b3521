/*
 * Builds status slides and channels from player settings and checks their content, style and
 * drawing. Each slide has five objects: a logo picture at index 1, a kind-dependent icon at 2, the
 * title at 3 and the text at 4. Pictures resolve under the Resources folder of the settings' Path.
 * The fixture keeps the settings in an ini inside a temp dir and changes Path through the local
 * general settings. Helpers fetch objects by index and read their first picture source or state
 * text, returning a marker when there is none. The last test renders a slide offscreen and checks
 * pixel colours.
 */
#include "Lumivue/StatusSlides.h"

#include "NavigationFixture.h"

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WicUtility.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Platform/Win/Encoding.h"
#include "Utils/PlayerSettingsManager.h"
#include "support/TestEnvironment.h"
#include "support/TextFonts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using QvCommon::Object;
using QvCommon::Slide;

class StatusSlides : public ::testing::Test {
protected:
    void SetPath(const std::wstring& path)
    {
        // Copies the local general settings, changes Path and stores them back; the resources
        // folder follows Path.
        QvUtils::GeneralSettings general = m_settings.GetGeneralSettingsManager().GetLocal();
        general.Path = path;
        m_settings.GetGeneralSettingsManager().SetLocal(general);
    }

    static Object& ObjectAt(const Slide& slide, std::size_t index)
    {
        // at() throws on a bad index and the reference dynamic_cast throws std::bad_cast on a
        // non-Object, so a changed layout fails the test instead of crashing.
        return dynamic_cast<Object&>(*slide.GetAllObjects().at(index));
    }

    static std::string PictureOf(const Slide& slide, std::size_t index)
    {
        const ImagePart* part = ObjectAt(slide, index).GetImagePart();
        // "(no picture)" means no image part at all, which differs from a part whose source is
        // empty ("").
        return part ? QvPlatform::WideToUtf8(part->GetImageSource(0).Str()) : "(no picture)";
    }

    static std::string TextOf(const Slide& slide, std::size_t index)
    {
        const QvLib::TextObject* text = ObjectAt(slide, index).GetTextObject();
        return text ? QvPlatform::WideToUtf8(text->GetStateText(0, true).Str()) : "(no text)";
    }

    QvTest::NoToolbarBand m_noToolbar;
    QvTest::TempDir m_dir;
    // Declared after m_dir, so the temp dir exists before the ini path is built; members
    // initialise in declaration order.
    QvUtils::PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
};

TEST_F(StatusSlides, EachKindShowsItsIconBesideTheLogo)
{
    SetPath(L"/opt/quorvanta");
    struct Case {
        int kind;
        const char* icon;
    };
    // Kinds 0 to 2 have icons; 3 and -1 have none, yet the slide still holds all five objects.
    const Case cases[] = {{0, "/opt/quorvanta/Resources/no_presentation.png"},
                          {1, "/opt/quorvanta/Resources/wait.png"},
                          {2, "/opt/quorvanta/Resources/error.png"},
                          {3, "(no picture)"},
                          {-1, "(no picture)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto slide = StatusSlideBuilder(&m_settings, "Title", "Text", c.kind);
        ASSERT_EQ(slide->GetAllObjects().size(), 5u) << "every object is there whatever the kind";
        EXPECT_TRUE(slide->IsForcedInclude());
        EXPECT_EQ(PictureOf(*slide, 1), "/opt/quorvanta/Resources/logo_small.png");
        EXPECT_EQ(PictureOf(*slide, 2), c.icon);
        EXPECT_EQ(TextOf(*slide, 3), "Title");
        EXPECT_EQ(TextOf(*slide, 4), "Text");
    }
    // A Path that ends in a separator gets no second one.
    SetPath(L"/opt/quorvanta/");
    EXPECT_EQ(PictureOf(*MakeNoPresentationSlide(&m_settings), 1), "/opt/quorvanta/Resources/logo_small.png");
}

TEST_F(StatusSlides, WithoutAPathTheSlideHasNoPictures)
{
    // An empty Path would otherwise make the pictures absolute paths at the
    // root of the file system.
    SetPath(L"");
    const auto slide = MakeDownloadErrorSlide(&m_settings);
    // With an empty Path, the picture parts exist but their sources are empty.
    EXPECT_EQ(PictureOf(*slide, 1), "");
    EXPECT_EQ(PictureOf(*slide, 2), "");
    EXPECT_EQ(m_settings.GetGeneralSettingsManager().GetResourcesFolder(), L"");
    // Null settings likewise give an empty logo source.
    EXPECT_EQ(PictureOf(*MakeNoPresentationSlide(nullptr), 1), "");
}

TEST_F(StatusSlides, TextsAreLeftJustifiedTahomaOverTheCentredDefaults)
{
    const auto slide = MakeNoPresentationSlide(&m_settings);
    const StyleBlock& title = ObjectAt(*slide, 3).GetOwnDesign()->GetStyle();
    const StyleBlock& text = ObjectAt(*slide, 4).GetOwnDesign()->GetStyle();
    EXPECT_EQ(title.face, L"Tahoma");
    EXPECT_EQ(title.horizontalJustify, 1);
    EXPECT_EQ(title.size->GetValue(), 25);
    EXPECT_EQ(text.horizontalJustify, 1);
    EXPECT_EQ(text.size->GetValue(), 20);
    // Grey text ink (red 102) and white title ink (red 255); the render test looks for these
    // colours.
    EXPECT_EQ(text.normalPens.text->GetRed(), 102);
    EXPECT_EQ(title.normalPens.text->GetRed(), 255);

    // The plain status text, as SetStatusText leaves it.
    Object object;
    SetStatusText(object, 30, L"plain", 2);
    const StyleBlock& plain = object.GetOwnDesign()->GetStyle();
    EXPECT_EQ(plain.face, L"Arial");
    EXPECT_EQ(plain.horizontalJustify, 0);
    EXPECT_EQ(plain.verticalJustify, 2);
    EXPECT_EQ(plain.shadowX, 1);
    // The plain status text has no fill behind it.
    EXPECT_EQ(object.GetOwnDesign()->GetFill(0)->GetType(), FILL_NONE);
}

TEST_F(StatusSlides, ChannelsHoldTheirOneSlide)
{
    // The info channel's number picks the slide, as the titles show: 0 wait, 2 no server, 7 error.
    const std::pair<std::unique_ptr<ChannelModel>, const char*> channels[] = {
        {MakeWaitChannel(&m_settings), "Please Wait While Downloading Presentation"},
        {MakeNoServerConnectionChannel(&m_settings), "No Server Connection"},
        {MakeDownloadErrorChannel(&m_settings), "Error Downloading Presentation"},
        {MakeInfoChannel(0, &m_settings), "Please Wait While Downloading Presentation"},
        {MakeInfoChannel(2, &m_settings), "No Server Connection"},
        {MakeInfoChannel(7, &m_settings), "Error Downloading Presentation"},
    };
    for (const auto& [channel, title] : channels) {
        SCOPED_TRACE(title);
        ASSERT_EQ(channel->GetSlides().size(), 1u);
        EXPECT_EQ(TextOf(*channel->GetSlides()[0], 3), title);
        // Every play list takes a status slide, even the most selective.
        channel->RebuildPlayList(10, 2, nullptr);
        EXPECT_EQ(channel->GetPlayList().size(), 1u);
    }
}

// The colour of a picture pixel.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

Rgb PixelAt(const QvGfx::Bitmap& picture, int x, int y)
{
    const std::uint32_t p = picture.At(x, y);
    // Unpacks 0x..RRGGBB, ignoring the top byte: 0xFF282828 gives {40, 40, 40}.
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

TEST_F(StatusSlides, AStatusSlideDrawsOffscreen)
{
    // FONTCONFIG_FILE points font lookup at the Liberation configuration, so the same fonts draw
    // the text on every machine.
    if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is not installed";
    QvTest::ScopedEnv fonts{"FONTCONFIG_FILE", QvTest::LiberationFontConfig().string()};
    const auto slide = StatusSlideBuilder(&m_settings, "Title of the status", "The explaining text", kStatusError);

    WicUtility wic;
    QvCommon::Direct2DRenderer renderer(640, 480, 96.0F, std::make_unique<QvCommon::D2DImageRenderer>(),
                                        std::make_unique<QvCommon::D2DTextRenderer>());
    renderer.SetWicUtility(&wic);
    ASSERT_EQ(renderer.Initialize(), S_OK);
    QvTest::Dpi96 dpi;
    QvCommon::CSlideWindowInfo window(nullptr, &dpi);
    // The slide is fitted to the 640 x 480 picture before build and layout, which use that fit.
    window.FitSlideToRect({0, 0, 640, 480}, slide.get());
    QvLib::FunctionProcessor processor;
    // Build, link and coordinate calculation all come before rendering; layout is done against the
    // renderer that draws.
    slide->Build(processor);
    slide->SetObjectsRepaintTarget(&window, nullptr);
    slide->LinkObjects();
    QvLib::DynamicCoordinateManager layout;
    layout.SetContext(&window, nullptr);
    layout.CalculateSlideCoordinates(*slide, &renderer);
    const auto picture = renderer.RenderSlideToWicBitmap(slide, nullptr, {0, 0, 640, 480}, &window);
    ASSERT_TRUE(picture);

    // The header bar (design rows 0 to 325 of 4800: the top 32 pixels) is
    // dark grey; the middle of the slide is black.
    EXPECT_EQ(PixelAt(*picture, 600, 10), (Rgb{40, 40, 40}));
    EXPECT_EQ(PixelAt(*picture, 320, 200), (Rgb{0, 0, 0}));
    // The title (design 600..6300 x 4000..4250) has white ink, the text
    // below it grey ink.
    int white = 0;
    int grey = 0;
    // Design rows 4000 to 4250 of 4800 map to pixel rows 400 to 425 at a height of 480. White is
    // counted above row 425 and grey below it.
    for (int y = 400; y < 450; ++y) {
        for (int x = 60; x < 630; ++x) {
            const Rgb p = PixelAt(*picture, x, y);
            if (y < 425 && p.r > 200 && p.g > 200 && p.b > 200) ++white;
            if (y >= 425 && p == (Rgb{102, 102, 102})) ++grey;
        }
    }
    // More than 20 pixels of each colour are needed, so a few stray pixels do not pass.
    EXPECT_GT(white, 20);
    EXPECT_GT(grey, 20);
}

} // namespace
