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

#include "FillBaseline.h"
#include "Goal.h"
#include "SlideBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using QvBench::Files;
using QvBench::kHeight;
using QvBench::kWidth;
using QvBench::NsPerIteration;
using QvBench::Report;
using QvBench::ShowPicture;

double g_copyNs = 0;

BENCHMARK(QvBench::PlainFill)->Unit(benchmark::kMillisecond);

void TypicalSlideWithoutText(benchmark::State& state)
{
    QvBench::ScreenRenderer screen;
    const std::filesystem::path gif = Files().Gif("slide.gif", 1);
    const auto slide = QvBench::TypicalSlide(gif);
    screen.Prepare(slide);
    screen.DrawFrame(slide, gif); // the GIF finds its place in the atlas
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        screen.DrawFrame(slide, gif);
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
    if (g_copyNs > 0) {
        state.counters["per_copy"] = ns / g_copyNs;
        QvBench::ReportGoal(state, "GIF frame with disposal", ns / g_copyNs, 1.3, "x a copy");
    }
}
BENCHMARK(DisposalThreeGifFrame)->Unit(benchmark::kMillisecond);

} // namespace
