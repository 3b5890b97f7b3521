#include "Common/render/D2DImageRenderer.h"

#include "ImageFixtures.h"
#include "ImageRendererSupport.h"
#include "support/golden/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QvGfx::RectF;
using QvTest::kGreen;
using QvTest::kRed;
using QvTest::Near;
using QvTest::Placement;

constexpr std::int32_t kCentre = 0, kLeft = 1;
constexpr std::int32_t kTop = 1;

// Every kind of picture side by side on one background, drawn at the
// target's DPI: a fitted PNG, tiles, a cropped JPEG turned by its
// orientation, a blurred picture, a recoloured SVG and an animated GIF's
// second frame from the atlas.
class ImageScene : public QvTest::ImageRendererFixture {
protected:
    QvGfx::Bitmap DrawScene()
    {
        std::vector<std::uint32_t> rings;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const int d = std::max(std::abs(2 * x - 31), std::abs(2 * y - 23)) / 6;
                rings.push_back(d % 2 ? 0xFFB000FF : 0x3060C0FF);
            }
        const auto png = Write("rings.png", QvTest::MakePng(32, 24, rings));
        std::vector<std::uint32_t> stripes;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                stripes.push_back(x < 20 ? 0xE02020 : x < 40 ? 0x20A020 : 0x2020E0);
        const auto jpeg = Write("stripes.jpg", QvTest::MakeJpeg(60, 30, stripes, 6));
        const auto svg = Write("badge.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">)"
                                            R"(<circle cx="10" cy="10" r="8" stroke-width="2"/>)"
                                            R"(<rect x="7" y="7" width="6" height="6" fill="white"/></svg>)");
        QvTest::GifPicture picture;
        picture.width = 16;
        picture.height = 16;
        picture.backgroundIndex = 0;
        QvTest::GifFrameSpec first;
        first.width = 16;
        first.height = 16;
        first.delay = 10;
        first.indexes.assign(256, 1);
        QvTest::GifFrameSpec second = first;
        second.left = 4;
        second.top = 4;
        second.width = 8;
        second.height = 8;
        second.indexes.assign(64, 2);
        picture.frames = {first, second};
        const auto gif = Write("blink.gif", QvTest::MakeGif(picture));

        std::shared_ptr<QvGfx::BitmapRenderTarget> atlas;
        EXPECT_EQ(target->CreateCompatibleRenderTarget({64, 64}, &atlas), S_OK);
        target->BeginDraw();
        std::shared_ptr<QvGfx::SolidColorBrush> paper;
        target->CreateSolidColorBrush({0.95f, 0.93f, 0.88f, 1}, &paper);
        target->FillRectangle({0, 0, 200, 120}, *paper);
        const auto draw = [&](const std::filesystem::path& file, const Placement& placement, const RectF& dest,
                              const wchar_t* key, void (*adjust)(ImagePart&) = nullptr) {
            ImagePart part = QvTest::PartShowing(file, placement);
            if (adjust) adjust(part);
            bool isStatic = true;
            const int pass = 0;
            renderer.RenderImage(&part, dest, dest, 0, &pass, &isStatic, key, target.get(), atlas.get());
        };
        draw(png, {IMAGE_FIT}, {5, 5, 65, 55}, L"fit");
        draw(png, {IMAGE_TILE, kCentre, kTop}, {70, 5, 130, 55}, L"tiles");
        draw(jpeg, {IMAGE_CROP, kLeft}, {135, 5, 195, 55}, L"crop");
        draw(png, {IMAGE_STRETCH, {}, {}, 2}, {5, 60, 65, 115}, L"blur");
        draw(svg, {IMAGE_FIT}, {70, 60, 130, 115}, L"svg", [](ImagePart& part) {
            part.GetImageContent()->GetImageLayout().SetSvgFill(std::make_shared<QvLib::Color>(200, 30, 60));
            part.GetImageContent()->GetImageLayout().SetSvgStroke(std::make_shared<QvLib::Color>(20, 20, 20));
        });
        draw(gif, {IMAGE_STRETCH}, {135, 60, 195, 115}, L"gif");
        wic.FindAnimatedGif(CStringW(gif.string().c_str()))->state = 1;
        draw(gif, {IMAGE_STRETCH}, {135, 60, 195, 115}, L"gif");
        EXPECT_EQ(target->EndDraw(), S_OK);
        return target->ReadPixels();
    }
};

class ImageScene96 : public ImageScene {
protected:
    ImageScene96()
    {
        width = 200;
        height = 120;
    }
};

class ImageScene144 : public ImageScene {
protected:
    ImageScene144()
    {
        width = 300;
        height = 180;
        dpi = 144;
    }
};

TEST_F(ImageScene96, AllKindsOfPictures)
{
    const QvGfx::Bitmap scene = DrawScene();
    // The GIF's second frame is green in the middle of its red first one.
    EXPECT_TRUE(Near(scene.At(165, 87), kGreen));
    EXPECT_TRUE(Near(scene.At(140, 65), kRed));
    EXPECT_TRUE(QvTest::MatchesGolden(scene, "image-scene-96dpi"));
}

TEST_F(ImageScene144, AllKindsOfPictures)
{
    const QvGfx::Bitmap scene = DrawScene();
    // The same DIPs cover one and a half times the pixels.
    EXPECT_TRUE(Near(scene.At(165 * 3 / 2, 87 * 3 / 2), kGreen));
    EXPECT_TRUE(Near(scene.At(140 * 3 / 2, 65 * 3 / 2), kRed));
    // The turned JPEG shows its middle stripe, green, across the crop; its
    // red one (stored on the left) is turned to the top and cut away.
    EXPECT_TRUE(Near(scene.At(165 * 3 / 2, 30 * 3 / 2), QvTest::Rgba{32, 160, 32, 255}, 40));
    EXPECT_TRUE(QvTest::MatchesGolden(scene, "image-scene-144dpi"));
}

} // namespace
