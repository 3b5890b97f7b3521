// What a frame costs, as multiples of the least a frame of the same size
// can cost, measured in turns with it: one plain Cairo fill of the surface
// and one blit of it to another surface, as the window's copy of a frame
// ("per_fill_and_blit", of the medians).
//   - a whole frame of a typical slide (a gradient, a photo, three shapes, an
//     animated GIF composing its next frame) with five text objects (one
//     shrunk to fit, one outlined) and a ticker moving on, drawn and blitted:
//     goal <= 6 times the fill and blit at 1920 x 1080, <= 2.5 times at
//     3840 x 2160 (the label says whether it was met);
//   - one ticker step as the player paints it: the 1920 x 120 band copied
//     from the slide's static layer, then the ticker drawn over it with its
//     layouts cached ("p99_ms": the 99th percentile).

#include "FillBaseline.h"
#include "Goal.h"
#include "SlideBenchSupport.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/model/TextObject.h"
#include "Lib/model/Ticker.h"
#include "Lib/logic/Values.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cairo.h>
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

// Design units per DIP of the slide window at 1920 x 1080: a font size of
// 50 is 50 DIPs.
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

RECT Times(RECT box, int f) { return {box.left * f, box.top * f, box.right * f, box.bottom * f}; }

// A right-to-left ticker over the box, started.
std::shared_ptr<QvCommon::Object> Ticker(QvBench::ScreenRenderer& screen, RECT box, double scale)
{
    const std::filesystem::path feed = Files().Folder() / "feed.xml";
    std::ofstream(feed) << "<rss><channel><item><title>Markets open higher as trading resumes</title></item>"
                           "<item><title>Rain expected later today in the west</title></item>"
                           "<item><title>Museum extends its opening hours</title></item></channel></rss>";
    auto ticker = std::make_shared<QvLib::TickerObject>();
    ticker->SetSource(std::make_shared<QvLib::Text>(CStringW(feed.wstring())));
    ticker->SetDirection(QvLib::TICKER_RIGHT_LEFT);
    auto band = Shape(L"ticker", box.left, box.top, box.right, box.bottom);
    // Tickers lay their lines out in the design rectangle.
    QvLib::ObjectEdges edges = band->GetEdges();
    for (auto& edge : edges)
        edge.logical = static_cast<int>(*edge.pixel / scale);
    band->SetEdges(edges);
    StyleOf(*band).size = std::make_shared<QvLib::Number>(600);
    band->SetWindowInfo(&screen.window, nullptr);
    band->SetTickerPart(std::make_unique<QvLib::TickerPart>(ticker));
    band->LinkParts();
    band->ClearTickerFlag(); // as the layout marks a ticker: drawn over the static layer
    band->TickerStep(false, false, true);
    return band;
}

// The typical slide with a title, a caption, a text in each shape and a
// ticker along the bottom; f times the places of a 1920 x 1080 screen.
std::shared_ptr<QvCommon::Slide> SlideWithText(QvBench::ScreenRenderer& screen, const std::filesystem::path& gif,
                                               int f)
{
    auto slide = QvBench::TypicalSlide(gif, f);
    auto title = TextObject(screen, L"title", Times({100, 80, 1220, 260}, f), L"Quarterly results", 900);
    StyleBlock& titleStyle = StyleOf(*title);
    titleStyle.outline = 3;
    titleStyle.normalPens.outline = std::make_shared<QvLib::Color>(0, 0, 0);
    auto caption = TextObject(screen, L"caption", Times({100, 860, 1220, 1000}, f),
                              L"Sales grew in every region this quarter, led by the new stores in the north, "
                              L"while costs stayed flat and the outlook for next year improved again.",
                              600);
    StyleOf(*caption).scaleToFit = 1;
    std::vector<std::shared_ptr<QvCommon::Object>> texts{title, caption};
    const wchar_t* notes[] = {L"Revenue up 12 %", L"Margin steady at 31 %", L"Four new stores opened"};
    for (int i = 0; i < 3; ++i)
        texts.push_back(TextObject(screen, L"note", Times({1340, 80 + 320 * i, 1840, 320 + 320 * i}, f), notes[i], 450));
    for (const auto& object : texts) {
        object->LinkParts();
        slide->GetDisplayObjects().push_back(object);
    }
    slide->GetDisplayObjects().push_back(Ticker(screen, Times({0, 1020, 1920, 1080}, f), kScale / f));
    return slide;
}

// One surface blitted to another of the same size, the window's copy of a
// frame.
struct Blit {
    Blit(int width, int height)
        : from(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          to(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr(cairo_create(to))
    {
    }
    ~Blit()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(to);
        cairo_surface_destroy(from);
    }
    Blit(const Blit&) = delete;
    Blit& operator=(const Blit&) = delete;

    void From(cairo_surface_t* surface)
    {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_surface_flush(to);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(to));
    }

    cairo_surface_t* from;
    cairo_surface_t* to;
    cairo_t* cr;
};


// The least a frame of the size can cost: one plain fill of the surface and
// its blit to the window's surface.
class FillAndBlitFrame {
public:
    FillAndBlitFrame(int width, int height) : m_blit(width, height), m_fill(cairo_create(m_blit.from))
    {
        Draw(); // the surfaces' pages are touched once, as a frame's are
    }
    ~FillAndBlitFrame() { cairo_destroy(m_fill); }
    FillAndBlitFrame(const FillAndBlitFrame&) = delete;
    FillAndBlitFrame& operator=(const FillAndBlitFrame&) = delete;

    void Draw()
    {
        cairo_set_source_rgb(m_fill, 0.2, 0.4, 0.6);
        cairo_paint(m_fill);
        m_blit.From(m_blit.from);
    }

private:
    Blit m_blit;
    cairo_t* m_fill;
};

void FillAndBlit(benchmark::State& state)
{
    FillAndBlitFrame baseline(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        baseline.Draw();
    state.counters["ms"] = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations()) / 1e6;
}
BENCHMARK(FillAndBlit)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The frame and its baseline take turns, so that whatever else the machine
// does meanwhile weighs on both; the ratio is of their medians.
void FrameWithTextsPhotoGifAndTicker(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int f = width / QvBench::kWidth;
    QvBench::ScreenRenderer screen(width, height);
    screen.window.scaleX = screen.window.scaleY = kScale * f;
    const std::filesystem::path gif = Files().Gif("slide.gif", 1);
    const auto slide = SlideWithText(screen, gif, f);
    const auto ticker = slide->GetDisplayObjects().back();
    screen.Prepare(slide);
    Blit window(width, height);
    const auto frame = [&] {
        ticker->TickerStep(true, false, false);
        screen.DrawFrame(slide, gif);
        std::shared_ptr<QvGfx::DeviceBitmap> drawn;
        if (FAILED(screen.target->GetBitmap(&drawn))) throw std::runtime_error("frame");
        window.From(drawn->GetSurface());
    };
    FillAndBlitFrame baseline(width, height);
    // Lays the texts out, places the GIF in its atlas and, drawn a second
    // time at its size, keeps the photo's scaled picture: the frames timed
    // are the steady ones (a transition's).
    frame();
    frame();
    std::vector<double> frames;
    std::vector<double> baselines;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const auto drawn = std::chrono::steady_clock::now();
        baseline.Draw();
        frames.push_back(std::chrono::duration<double, std::nano>(drawn - start).count());
        baselines.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - drawn).count());
    }
    const double ns = Median(frames);
    const double baselineNs = Median(baselines);
    state.counters["ms"] = ns / 1e6;
    state.counters["fill_and_blit_ms"] = baselineNs / 1e6;
    if (baselineNs > 0) {
        const double ratio = ns / baselineNs;
        state.counters["per_fill_and_blit"] = ratio;
        QvBench::ReportGoal(state, "frame", ratio, width > QvBench::kWidth ? 2.5 : 6, "x a fill and blit");
    }
}
BENCHMARK(FrameWithTextsPhotoGifAndTicker)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

BENCHMARK(QvBench::PlainFill)->Unit(benchmark::kMillisecond);

void TickerStep(benchmark::State& state)
{
    QvBench::ScreenRenderer screen;
    screen.window.scaleX = screen.window.scaleY = kScale;
    const std::filesystem::path gif = Files().Gif("ticker.gif", 1);
    const auto slide = QvBench::TypicalSlide(gif);
    const RECT box{0, QvBench::kHeight - 120, QvBench::kWidth, QvBench::kHeight};
    const auto band = Ticker(screen, box, kScale);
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
