// What text costs in a frame, as multiples of one plain Cairo fill of the
// same 1920 x 1080 surface, measured first in the same run:
//   - a whole frame of a typical slide (a gradient, a photo, three shapes, an
//     animated GIF) with five text objects, one shrunk to fit and one
//     outlined: goal 30 ms on one core;
//   - one ticker step as the player paints it: the 1920 x 120 band copied
//     from the slide's static layer, then the ticker drawn over it with its
//     layouts cached: goal 4 ms for the 99th percentile ("p99_ms").

#include "FillBaseline.h"
#include "SlideBenchSupport.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/logic/Values.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

using QvBench::Files;
using QvBench::NsPerIteration;
using QvBench::Report;
using QvBench::Shape;

// Design units per DIP of the slide window: a font size of 50 is 50 DIPs.
constexpr double kScale = 0.1;

StyleBlock& StyleOf(QvCommon::Object& object)
{
    StyleBlock& style = object.GetDesignManager()->EnsureOwnDesign().GetStyle();
    style.face = L"Liberation Sans";
    return style;
}

std::shared_ptr<QvCommon::Object> TextObject(QvBench::ScreenRenderer& screen, const wchar_t* name, RECT box,
                                             const wchar_t* text, int size)
{
    auto object = Shape(name, box.left, box.top, box.right, box.bottom);
    StyleOf(*object).size = std::make_shared<QvLib::Number>(size);
    object->SetWindowInfo(&screen.window, nullptr);
    auto content = std::make_unique<QvLib::TextObject>(std::make_shared<QvLib::ContentObjectText>());
    content->SetText(text);
    object->SetTextObject(std::move(content));
    return object;
}

// The typical slide with a title, a caption and a text in each shape.
std::shared_ptr<QvCommon::Slide> SlideWithText(QvBench::ScreenRenderer& screen, const std::filesystem::path& gif)
{
    auto slide = QvBench::TypicalSlide(gif);
    auto title = TextObject(screen, L"title", {100, 80, 1220, 260}, L"Quarterly results", 900);
    StyleBlock& titleStyle = StyleOf(*title);
    titleStyle.outline = 3;
    titleStyle.normalPens.outline = std::make_shared<QvLib::Color>(0, 0, 0);
    auto caption = TextObject(screen, L"caption", {100, 860, 1220, 1000},
                              L"Sales grew in every region this quarter, led by the new stores in the north, "
                              L"while costs stayed flat and the outlook for next year improved again.",
                              600);
    StyleOf(*caption).scaleToFit = 1;
    std::vector<std::shared_ptr<QvCommon::Object>> texts{title, caption};
    const wchar_t* notes[] = {L"Revenue up 12 %", L"Margin steady at 31 %", L"Four new stores opened"};
    for (int i = 0; i < 3; ++i)
        texts.push_back(TextObject(screen, L"note", {1340, 80 + 320 * i, 1840, 320 + 320 * i}, notes[i], 450));
    for (const auto& object : texts) {
        object->LinkParts();
        slide->GetDisplayObjects().push_back(object);
    }
    return slide;
}

BENCHMARK(QvBench::PlainFill)->Unit(benchmark::kMillisecond);

void TypicalSlideWithText(benchmark::State& state)
{
    QvBench::ScreenRenderer screen;
    screen.window.scaleX = screen.window.scaleY = kScale;
    const std::filesystem::path gif = Files().Gif("slide.gif", 1);
    const auto slide = SlideWithText(screen, gif);
    screen.Prepare(slide);
    screen.DrawFrame(slide, gif); // lays the texts out and places the GIF in its atlas
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        screen.DrawFrame(slide, gif);
    Report(state, NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()));
}
BENCHMARK(TypicalSlideWithText)->Unit(benchmark::kMillisecond);

void TickerStep(benchmark::State& state)
{
    QvBench::ScreenRenderer screen;
    screen.window.scaleX = screen.window.scaleY = kScale;
    const std::filesystem::path gif = Files().Gif("ticker.gif", 1);
    const auto slide = QvBench::TypicalSlide(gif);

    const std::filesystem::path feed = Files().Folder() / "feed.xml";
    std::ofstream(feed) << "<rss><channel><item><title>Markets open higher as trading resumes</title></item>"
                           "<item><title>Rain expected later today in the west</title></item>"
                           "<item><title>Museum extends its opening hours</title></item></channel></rss>";
    auto ticker = std::make_shared<QvLib::TickerObject>();
    ticker->SetSource(std::make_shared<QvLib::Text>(CStringW(feed.wstring())));
    ticker->SetDirection(QvLib::TICKER_RIGHT_LEFT);
    const RECT box{0, QvBench::kHeight - 120, QvBench::kWidth, QvBench::kHeight};
    auto band = Shape(L"ticker", box.left, box.top, box.right, box.bottom);
    // Tickers lay their lines out in the design rectangle.
    QvLib::ObjectEdges edges = band->GetEdges();
    for (auto& edge : edges)
        edge.logical = static_cast<int>(*edge.pixel / kScale);
    band->SetEdges(edges);
    StyleOf(*band).size = std::make_shared<QvLib::Number>(600);
    band->SetWindowInfo(&screen.window, nullptr);
    band->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
    band->LinkParts();
    band->ClearTickerFlag(); // as the layout marks a ticker: drawn over the static layer
    band->TickerStep(false, false, true);
    slide->GetDisplayObjects().push_back(band);
    screen.Prepare(slide);

    // The static layer, drawn once as the player keeps it.
    std::shared_ptr<QvGfx::BitmapRenderTarget> layer;
    if (FAILED(screen.target->CreateCompatibleRenderTarget({QvBench::kWidth, QvBench::kHeight}, &layer)))
        throw std::runtime_error("static layer");
    layer->BeginDraw();
    screen.renderer->RenderSlide(slide, nullptr, nullptr, {0, 0, QvBench::kWidth, QvBench::kHeight}, &screen.window,
                                 QvCommon::kPassStatic, layer.get());
    if (FAILED(layer->EndDraw())) throw std::runtime_error("static layer");
    std::shared_ptr<QvGfx::DeviceBitmap> staticLayer;
    layer->GetBitmap(&staticLayer);

    const QvGfx::RectF area{static_cast<float>(box.left), static_cast<float>(box.top), static_cast<float>(box.right),
                            static_cast<float>(box.bottom)};
    const auto step = [&] {
        band->TickerStep(true, false, false);
        screen.target->BeginDraw();
        screen.target->DrawBitmap(*staticLayer, &area, 1, QvGfx::InterpolationMode::NearestNeighbor, &area);
        screen.renderer->RenderSlide(slide, nullptr, &area, {0, 0, QvBench::kWidth, QvBench::kHeight},
                                     &screen.window, QvCommon::kPassDynamic, screen.target);
        if (FAILED(screen.target->EndDraw())) throw std::runtime_error("ticker step");
    };
    step(); // lays the lines out
    // A step that draws no text over the band would measure nothing.
    const QvGfx::RectU pixels{static_cast<std::uint32_t>(box.left), static_cast<std::uint32_t>(box.top),
                              static_cast<std::uint32_t>(box.right), static_cast<std::uint32_t>(box.bottom)};
    if (screen.target->ReadPixels(&pixels).pixels == staticLayer->ReadPixels(&pixels).pixels)
        throw std::runtime_error("the ticker drew nothing");
    std::vector<double> steps;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        steps.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    if (steps.empty()) return;
    double total = 0;
    for (const double ns : steps)
        total += ns;
    Report(state, total / static_cast<double>(steps.size()));
    const auto p99 = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 99 / 100);
    std::nth_element(steps.begin(), p99, steps.end());
    state.counters["p99_ms"] = *p99 / 1e6;
}
BENCHMARK(TickerStep)->Unit(benchmark::kMillisecond);

} // namespace
