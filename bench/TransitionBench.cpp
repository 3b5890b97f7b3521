// What one frame of a slide transition costs on a 1920 x 1080 target, as
// a multiple of one plain Cairo fill of a surface of that size, measured
// first in the same run. Each kind reports its time per frame in
// milliseconds ("ms") and that multiple ("per_fill"); the goal is 20 ms
// (50 frames a second) on one core for every kind, the shape included. The
// frames are drawn halfway through a transition, on a manual clock.

#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DTextRenderer.h"
#include "Common/render/Direct2DRenderer.h"
#include "Common/render/WicUtility.h"
#include "Common/render/WipeManager.h"
#include "Lib/model/SlideTransition.h"
#include "Platform/Time/Clock.h"

#include "FillBaseline.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <functional>
#include <stdexcept>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using QvCommon::WipeManager;

using QvBench::g_fillNs;
using QvBench::NsPerIteration;
using QvBench::Report;

BENCHMARK(QvBench::PlainFill)->Unit(benchmark::kMillisecond);

class NoWindow final : public QvCommon::ITransitionSink {
public:
    bool InvalidateWindow(DWORD) override { return true; }
    void PostWindowMessage(UINT, WPARAM, LPARAM) override {}
};

// A slide-like picture: gradients with some texture.
QvGfx::Bitmap Picture(int shift)
{
    QvGfx::Bitmap pixels(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.At(x, y) = QvGfx::PremultipliedPixel(static_cast<std::uint8_t>((x + shift) * 255 / (kWidth + shift)),
                                                        static_cast<std::uint8_t>(y * 255 / kHeight),
                                                        static_cast<std::uint8_t>((x ^ y) & 0xFF), 255);
    return pixels;
}

void TransitionFrame(benchmark::State& state)
{
    QvPlatform::ManualClock clock(QvPlatform::ManualClock::kDefaultStart, 0);
    const QvPlatform::ScopedClock scoped(clock);
    WicUtility wic;
    QvCommon::Direct2DRenderer renderer(kWidth, kHeight, 96.0F, std::make_unique<QvCommon::D2DImageRenderer>(),
                                        std::make_unique<QvCommon::D2DTextRenderer>());
    renderer.SetWicUtility(&wic);
    if (FAILED(renderer.Initialize())) throw std::runtime_error("renderer");
    NoWindow window;
    QvCommon::WipeManager wipe(&window, &renderer, nullptr, true);
    if (!wipe.Initialize()) throw std::runtime_error("transitions");
    std::shared_ptr<QvGfx::DeviceBitmap> oldSlide;
    std::shared_ptr<QvGfx::DeviceBitmap> newSlide;
    if (FAILED(renderer.GetRenderTarget()->CreateBitmap(Picture(0), 96, &oldSlide)) ||
        FAILED(renderer.GetRenderTarget()->CreateBitmap(Picture(500), 96, &newSlide)))
        throw std::runtime_error("slides");
    wipe.SetSlideBitmap(oldSlide, true);
    wipe.SetSlideBitmap(newSlide, false);
    bool started = false;
    switch (state.range(0)) {
    case WipeManager::kFade: started = wipe.StartTransition_Fade(10000); break;
    case WipeManager::kWipe: started = wipe.StartTransition_Wipe(10000, 20, DIRECTION_FROM_LEFT); break;
    case WipeManager::kPush: started = wipe.StartTransition_Push(10000, 30, 30, DIRECTION_FROM_LEFT); break;
    case WipeManager::kReveal: started = wipe.StartTransition_Zoom(10000, DIRECTION_FROM_LEFT, 150); break;
    default: started = wipe.StartTransition_Shape(10000, 20, DIRECTION_OUT); break;
    }
    if (!started) throw std::runtime_error("start");
    clock.SetMonotonicNanoseconds(5'000'000'000ULL);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!wipe.Render()) throw std::runtime_error("ended");
    Report(state, NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()));
}
BENCHMARK(TransitionFrame)
    ->Arg(WipeManager::kFade)
    ->Arg(WipeManager::kWipe)
    ->Arg(WipeManager::kPush)
    ->Arg(WipeManager::kReveal)
    ->Arg(WipeManager::kShape)
    ->Unit(benchmark::kMillisecond);

} // namespace
