// A channel's own font draws its text: a WOFF or WOFF2 file exactly as the
// font it was made from, a damaged one logged and drawn with the default
// face, and the bold marks of its HTML bolder even when the channel brings
// no bold face. The system here has only Liberation Sans, so the channel's
// Liberation Serif is seen in the drawing whenever it is used.
#include "TextRendererFixture.h"

#include "Lib/logic/Variables.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/HtmlToTextDocument.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/CapturingLog.h"

#include "support/fonts/WebFontFixtures.h"

#include <algorithm>
#include <string>

using namespace QvTest;
namespace fs = std::filesystem;

namespace {

class ChannelFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
        for (const char* face : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
            fs::copy_file(LiberationFolder() / face, system / face);
        WriteFile(system / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + system.path().string() +
                                             "</dir><cachedir>" + (system / "cache").string() +
                                             "</cachedir></fontconfig>\n");
        ScopedEnv fonts("FONTCONFIG_FILE", (system / "fonts.conf").string());
        ASSERT_EQ(renderer.CreateDeviceIndependentResources(), S_OK);
        renderer.SetRenderer(&brushes);
        serif = ReadFile(LiberationFolder() / "LiberationSerif-Regular.ttf");
    }

    // The channel brings the file as its font "Liberation Serif".
    void LoadChannelFont(const std::string& name, const std::string& bytes)
    {
        WriteFile(channelFolder / name, bytes);
        ChannelModel channel;
        auto slide = std::make_shared<QvCommon::Slide>();
        slide->GetVariables().AddFont(std::make_shared<QvLib::FontVariable>(
            L"font", L"Liberation Serif", CStringW((channelFolder / name).wstring().c_str())));
        channel.AddSlide(slide);
        renderer.SetFontFiles(channel);
    }

    // The HTML of a text object whose design's face is the one given, drawn
    // in the object's box.
    QvGfx::Bitmap DrawHtml(const std::wstring& html, const wchar_t* face = L"Liberation Serif")
    {
        QvLib::TextDocument document;
        const auto defaultRun = TextRunOf(L"", 36, face);
        QvLib::HtmlTextConverter converter(&document, defaultRun.get(), std::make_shared<QvLib::TextParagraph>());
        converter.Convert(CStringW(html.c_str()));
        auto object = std::make_shared<QvCommon::Object>();
        Place(*object, 0, 0, 400, 60);
        const QvLib::SlideObjectList objects{object};
        FakeSlideWindow window = WindowAt(kScale20);
        std::shared_ptr<QvGfx::BitmapRenderTarget> target;
        EXPECT_EQ(drawing->CreateRenderTarget(QvGfx::SizeU{400, 60}, 96, &target), S_OK);
        target->BeginDraw();
        renderer.DrawObjectText(&document, QvGfx::RectF{0, 0, 400, 60}, *object, 1, objects, &window, target.get());
        EXPECT_EQ(target->EndDraw(), S_OK);
        return target->ReadPixels();
    }

    static long Ink(const QvGfx::Bitmap& bitmap)
    {
        long sum = 0;
        for (const std::uint32_t pixel : bitmap.pixels) sum += pixel >> 24;
        return sum;
    }

    TempDir system;
    TempDir channelFolder;
    std::string serif;
    BrushSource brushes;
    QvCommon::D2DTextRenderer renderer;
    std::shared_ptr<QvGfx::Factory> drawing = QvGfx::Factory::Create();
};

const wchar_t* const kText = L"Quizzical jackdaws 0123";

TEST_F(ChannelFontTest, WebFontsDrawAsThePlainFontTheyWereMadeFrom)
{
    LoadChannelFont("serif.ttf", serif);
    const QvGfx::Bitmap plain = DrawHtml(kText);
    ASSERT_GT(Ink(plain), 255 * 300) << "glyphs drawn";
    ASSERT_NE(plain.pixels, DrawHtml(kText, L"Liberation Sans").pixels) << "the channel's face, not the default";

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"serif.woff", WoffOf(serif)}, {"Serif.WOFF2", Woff2Of(serif)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturingLog log;
        LoadChannelFont(c.name, c.bytes);
        EXPECT_EQ(DrawHtml(kText).pixels, plain.pixels);
        const auto texts = log.Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "D2DTextRenderer::IterateFonts: Liberation Serif"), texts.end());
    }
}

TEST_F(ChannelFontTest, DamagedWebFontIsLoggedAndItsTextDrawnWithTheDefaultFace)
{
    std::string woff = WoffOf(serif);
    const std::size_t glyphs = WoffTableOf(woff, "glyf");
    const std::size_t at = WoffFieldAt(glyphs, WoffField::CompLength);
    Set32(woff, at, Get32(woff, at) - 16); // its zlib stream cut short
    CapturingLog log;
    LoadChannelFont("damaged.woff", woff);

    const QvGfx::Bitmap drawn = DrawHtml(kText);
    EXPECT_GT(Ink(drawn), 255 * 300) << "glyphs drawn";
    EXPECT_EQ(drawn.pixels, DrawHtml(kText, L"Liberation Sans").pixels);
    const auto texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "FontLoader::MoveNext Error: 8007000d"), texts.end());
    const std::string why = "FontLoader::MoveNext: " + (channelFolder / "damaged.woff").string() +
                            " is not used: the WOFF table 'glyf' does not inflate to its " +
                            std::to_string(Get32(woff, WoffFieldAt(glyphs, WoffField::OrigLength))) + " bytes";
    EXPECT_NE(std::find(texts.begin(), texts.end(), why), texts.end()) << why;
}

// The channel's font has a regular face only: each bold mark of the HTML
// draws visibly more ink than the plain text.
TEST_F(ChannelFontTest, BoldMarksDrawBolderInAChannelFontWithoutABoldFace)
{
    LoadChannelFont("serif.ttf", serif);
    const long plain = Ink(DrawHtml(kText));
    ASSERT_GT(plain, 255 * 300);
    for (const std::wstring& html : {std::wstring(L"<b>") + kText + L"</b>",
                                    std::wstring(L"<strong>") + kText + L"</strong>",
                                    std::wstring(L"<span style=\"font-weight: bold\">") + kText + L"</span>"}) {
        SCOPED_TRACE(QvPlatform::WideToUtf8(html));
        EXPECT_GT(Ink(DrawHtml(html)), plain * 115 / 100);
    }
}

} // namespace
