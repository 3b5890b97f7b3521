// What drawing a slide costs, as multiples of the cheapest full-screen
// drawing there is: one plain Cairo fill of the same 1920 x 1080 surface,
// measured first in the same run. Each benchmark reports its time per frame
// in milliseconds ("ms") and that multiple ("per_fill").
//   - a typical slide without text (a gradient background, a 4000 x 3000
//     photo fitted from the bitmap cache, three bordered shapes and an
//     animated GIF composing a frame each time): goal 30 ms on one core;
//   - an elliptical radial fill of the whole surface, and a blurred
//     full-screen photo (drawn afresh, and from the effect cache): goal 120 ms;
//   - one frame of a disposal-3 GIF in an atlas of four, against copying
//     that GIF's area of the atlas ("per_copy"), which should stay near 1.

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/Design.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Platform/Gfx/JpegWriter.h"

#include "Common/render/fixtures/ImageFixtures.h"
#include "Lib/model/ObjectTestSupport.h"

#include "FillBaseline.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double g_copyNs = 0;
using QvBench::g_fillNs;
using QvBench::NsPerIteration;
using QvBench::Report;

// A folder of its own for the pictures, removed at exit.
class Pictures {
public:
    Pictures()
    {
        char pattern[] = "/tmp/qvbench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        m_folder = pattern;
    }
    ~Pictures()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // A photo-like picture: smooth gradients with some texture.
    std::filesystem::path Photo(int width, int height)
    {
        QvGfx::Bitmap pixels(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.At(x, y) = QvGfx::PremultipliedPixel(static_cast<std::uint8_t>(x * 255 / width),
                                                            static_cast<std::uint8_t>(y * 255 / height),
                                                            static_cast<std::uint8_t>((x ^ y) & 0xFF), 255);
        const auto path = m_folder / ("photo" + std::to_string(width) + ".jpg");
        if (FAILED(QvGfx::WriteJpegFile(path.string(), pixels, 0.9f))) throw std::runtime_error("photo");
        return path;
    }

    // A 200 x 150 GIF of four frames, each redrawing its middle; with
    // disposal 3 each frame is taken back before the next.
    std::filesystem::path Gif(const std::string& name, int disposal)
    {
        QvTest::GifPicture picture;
        picture.width = 200;
        picture.height = 150;
        for (int i = 0; i < 4; ++i) {
            QvTest::GifFrameSpec frame;
            frame.left = 20 + 10 * i;
            frame.top = 20;
            frame.width = 140;
            frame.height = 110;
            frame.delay = 10;
            frame.disposal = disposal;
            frame.indexes.assign(static_cast<std::size_t>(frame.width) * frame.height,
                                 static_cast<std::uint8_t>(1 + i % 3));
            picture.frames.push_back(frame);
        }
        const auto path = m_folder / name;
        std::ofstream(path, std::ios::binary) << QvTest::MakeGif(picture);
        return path;
    }

private:
    std::filesystem::path m_folder;
};

Pictures& Files()
{
    static Pictures pictures;
    return pictures;
}

std::shared_ptr<QvLib::ColorWithAlpha> Color(BYTE r, BYTE g, BYTE b)
{
    return std::make_shared<QvLib::ColorWithAlpha>(r, g, b, 255);
}

ImagePart* ShowPicture(QvCommon::ObjectBase& object, const std::filesystem::path& file, std::int32_t mode,
                       std::int32_t blur = 0)
{
    auto content = std::make_shared<QvLib::ContentObjectImage>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(file.string().c_str())));
    content->GetImageLayout().GetPosition().SetSizeMode(mode, true);
    if (blur) content->GetImageLayout().SetBlurDeviation(std::make_shared<QvLib::Number>(blur));
    object.SetImagePart(std::make_unique<ImagePart>(content));
    return object.GetImagePart();
}

std::shared_ptr<QvCommon::Object> Shape(const wchar_t* name, int left, int top, int right, int bottom)
{
    auto object = std::make_shared<QvCommon::Object>();
    object->SetName(name);
    object->SetShape(QvCommon::SHAPE_ROUNDRECT);
    QvTest::Place(*object, left, top, right, bottom);
    return object;
}

class ScreenPresenter final : public QvCommon::IFramePresenter {
public:
    SIZE GetClientSize() const override { return {kWidth, kHeight}; }
    float GetDpi() const override { return 96; }
    HRESULT Present(const QvGfx::DeviceBitmap&, const RECT*) override { return S_OK; }
    void InvalidateAll() override {}
};

BENCHMARK(QvBench::PlainFill)->Unit(benchmark::kMillisecond);

void TypicalSlideWithoutText(benchmark::State& state)
{
    WicUtility wic;
    ScreenPresenter presenter;
    auto images = std::make_unique<QvCommon::D2DImageRenderer>();
    images->SetScreenSize({kWidth, kHeight});
    QvCommon::Direct2DRenderer renderer(&presenter, std::move(images), std::make_unique<QvCommon::D2DTextRenderer>());
    renderer.SetWicUtility(&wic);
    if (FAILED(renderer.Initialize())) throw std::runtime_error("renderer");

    auto slide = std::make_shared<QvCommon::Slide>();
    FillSpec& background =
        slide->GetSlideObject()->GetDesignManager()->EnsureOwnDesign().EnsureFill(QvLib::OBJECT_STATE_NORMAL);
    background.SetType(1); // top to bottom
    background.GetColors() = {Color(20, 40, 120), Color(200, 220, 255)};
    auto photo = Shape(L"photo", 60, 60, 1260, 1020);
    ShowPicture(*photo, Files().Photo(4000, 3000), IMAGE_FIT);
    slide->GetDisplayObjects().push_back(photo);
    for (int i = 0; i < 3; ++i) {
        auto shape = Shape(L"shape", 1320, 60 + 320 * i, 1860, 340 + 320 * i);
        QvLib::DesignObject& design = shape->GetDesignManager()->EnsureOwnDesign();
        FillSpec& fill = design.EnsureFill(QvLib::OBJECT_STATE_NORMAL);
        fill.SetType(FILL_PLAIN);
        fill.GetColors() = {Color(250, 250, 240)};
        design.GetBorder().kind = 1;
        design.GetBorder().thickness = 6;
        design.GetBorder().pen = MakeSharedColor(40, 40, 40);
        slide->GetDisplayObjects().push_back(shape);
    }
    auto gif = Shape(L"gif", 1320, 700, 1520, 850);
    const std::filesystem::path gifFile = Files().Gif("slide.gif", 1);
    ShowPicture(*gif, gifFile, IMAGE_STRETCH);
    slide->GetDisplayObjects().push_back(gif);

    QvTest::FakeSlideWindow window;
    renderer.PreloadSlideImages(slide);
    if (FAILED(renderer.CreateDeviceResources())) throw std::runtime_error("device resources");
    QvGfx::BitmapRenderTarget* target = renderer.GetRenderTarget().get();
    const QvGfx::RectF slideRect{0, 0, kWidth, kHeight};
    const auto frame = [&] {
        // The GIF is due: each frame composes its next frame.
        if (const auto animated = wic.FindAnimatedGif(CStringW(gifFile.string().c_str()))) animated->state = 1;
        target->BeginDraw();
        renderer.RenderSlide(slide, nullptr, nullptr, slideRect, &window, QvCommon::kPassAll, target);
        if (FAILED(target->EndDraw())) throw std::runtime_error("frame");
    };
    frame(); // the GIF finds its place in the atlas
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        frame();
    Report(state, NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()));
}
BENCHMARK(TypicalSlideWithoutText)->Unit(benchmark::kMillisecond);

void EllipticalRadialFill(benchmark::State& state)
{
    const auto factory = QvGfx::Factory::Create();
    std::shared_ptr<QvGfx::BitmapRenderTarget> target;
    if (FAILED(factory->CreateRenderTarget({kWidth, kHeight}, 96, &target))) throw std::runtime_error("target");
    const QvGfx::GradientStop stops[] = {{0, {1, 0, 0, 1}}, {0.5f, {0, 1, 0, 1}}, {1, {0, 0, 1, 1}}};
    std::shared_ptr<QvGfx::GradientStopCollection> collection;
    std::shared_ptr<QvGfx::RadialGradientBrush> brush;
    if (FAILED(target->CreateGradientStopCollection(stops, QvGfx::ExtendMode::Clamp, &collection)) ||
        FAILED(target->CreateRadialGradientBrush({kWidth / 2.0f, kHeight / 2.0f}, {}, kWidth / 2.0f, kHeight / 2.0f,
                                                 *collection, &brush)))
        throw std::runtime_error("brush");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        target->BeginDraw();
        target->FillRectangle({0, 0, kWidth, kHeight}, *brush);
        if (FAILED(target->EndDraw())) throw std::runtime_error("fill");
    }
    Report(state, NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()));
}
BENCHMARK(EllipticalRadialFill)->Unit(benchmark::kMillisecond);

// arg 0: drawn afresh each frame (decoded, scaled and blurred); 1: from the
// effect cache.
void BlurredFullScreenPhoto(benchmark::State& state)
{
    const bool cached = state.range(0) == 1;
    WicUtility wic;
    QvCommon::D2DImageRenderer renderer;
    renderer.SetWicUtility(&wic);
    const auto factory = QvGfx::Factory::Create();
    std::shared_ptr<QvGfx::BitmapRenderTarget> target;
    if (FAILED(factory->CreateRenderTarget({kWidth, kHeight}, 96, &target))) throw std::runtime_error("target");
    QvCommon::Object object;
    ImagePart* part = ShowPicture(object, Files().Photo(kWidth, kHeight), IMAGE_STRETCH, 12);
    const QvGfx::RectF screen{0, 0, kWidth, kHeight};
    const int pass = QvCommon::kPassAll;
    bool isStatic = true;
    const auto draw = [&] {
        target->BeginDraw();
        renderer.RenderImage(part, screen, screen, 0, &pass, &isStatic, L"photo", target.get(), nullptr);
        if (FAILED(target->EndDraw())) throw std::runtime_error("photo");
    };
    draw();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!cached) renderer.ClearCaches();
        draw();
    }
    Report(state, NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()));
}
BENCHMARK(BlurredFullScreenPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Four GIFs in their atlas; the first takes each frame back (disposal 3).
struct GifAtlas {
    GifAtlas()
    {
        if (FAILED(factory->CreateRenderTarget({1024, 1024}, 96, &atlas)) ||
            FAILED(factory->CreateRenderTarget({kWidth, kHeight}, 96, &target)))
            throw std::runtime_error("targets");
        renderer.SetWicUtility(&wic);
        for (int i = 0; i < 4; ++i) {
            const auto file = Files().Gif("atlas" + std::to_string(i) + ".gif", i == 0 ? 3 : 1);
            ShowPicture(objects[i], file, IMAGE_STRETCH);
            const int pass = QvCommon::kPassAll;
            bool isStatic = true;
            target->BeginDraw();
            renderer.RenderImage(objects[i].GetImagePart(), {0, 0, 200, 150}, {0, 0, 200, 150}, 0, &pass, &isStatic,
                                 L"gif", target.get(), atlas.get());
            target->EndDraw();
            if (i == 0) first = wic.FindAnimatedGif(CStringW(file.string().c_str()));
        }
        if (!first) throw std::runtime_error("gif");
    }

    WicUtility wic;
    QvCommon::D2DImageRenderer renderer;
    std::shared_ptr<QvGfx::Factory> factory = QvGfx::Factory::Create();
    std::shared_ptr<QvGfx::BitmapRenderTarget> atlas;
    std::shared_ptr<QvGfx::BitmapRenderTarget> target;
    QvCommon::Object objects[4];
    std::shared_ptr<QvLib::AnimatedGifInfo> first;
};

void CopyGifArea(benchmark::State& state)
{
    GifAtlas gifs;
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    gifs.atlas->GetBitmap(&bitmap);
    const QvGfx::RectU area{gifs.first->originX, gifs.first->originY, gifs.first->originX + gifs.first->pixelWidth,
                            gifs.first->originY + gifs.first->pixelHeight};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QvGfx::Bitmap pixels = bitmap->ReadPixels(&area);
        bitmap->CopyFromMemory(&area, pixels.pixels.data(), static_cast<std::uint32_t>(pixels.Stride()));
    }
    g_copyNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    Report(state, g_copyNs);
}
BENCHMARK(CopyGifArea)->Unit(benchmark::kMillisecond);

void DisposalThreeGifFrame(benchmark::State& state)
{
    GifAtlas gifs;
    const QvCommon::AnimatedGifRenderer composer;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        composer.AdvanceFrame(*gifs.atlas, *gifs.first, gifs.wic);
    const double ns = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    Report(state, ns);
    if (g_copyNs > 0) state.counters["per_copy"] = ns / g_copyNs;
}
BENCHMARK(DisposalThreeGifFrame)->Unit(benchmark::kMillisecond);

} // namespace
