// A ticker as the program plays it, against a still slide played the same
// way (PlayerWindowBench.h): the classic engine replicates a folder channel
// into its cache, the player reads the channel from the cache through the
// engine's relocator and shows it, and the repaint thread paces the ticker.
// Both report CPU milliseconds per wall second ("cpu_ms_per_s") and frames
// per wall second ("frames_per_s", goal for the ticker: at most 60); the
// ticker also reports its CPU as a multiple of the still slide's
// ("per_still") and how many items it read from its feed ("ticker_items").
// The ticker's slide has a run time, so its progress band is redrawn every
// 33 ms as well, as on a real channel; the still slide has none.

#include "PlayerWindowBench.h"

#include "Lib/model/ObjectBase.h"
#include "Lib/model/Ticker.h"

namespace {

using namespace QvBench;

double g_stillCpuMsPerSecond = -1;

const BenchHome& TheHome()
{
    static BenchHome home;
    return home;
}

// A folder channel of one slide with a headline and what is given, for the
// seconds (0: no run time, no progress band); its path.
std::string WriteChannel(const std::string& folder, const std::string& slide, int seconds, const std::string& objects)
{
    const auto path = TheHome().Write(folder + "/main.chn",
                                      "CHNL 1002\r\n"
                                      "SLIDE \"" + slide + "\" SECONDS " + std::to_string(seconds) + " "
                                      "OBJECT_BEGIN \"headline\" TEXT \"Welcome to the lobby\" "
                                      "FONT \"Liberation Sans\" 30 APEN 255 255 255 "
                                      "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END " +
                                          objects + " COLOR 20 20 60 TYPE 0 END");
    return path.string();
}

// The items the shown slide's tickers hold.
std::size_t TickerItems(const QvLumivue::LumivueApp& app)
{
    std::size_t items = 0;
    const auto slide = const_cast<QvLumivue::LumivueApp&>(app).GetSlideHelper().GetCurrentSlide();
    if (!slide) return 0;
    for (const auto& object : slide->GetDisplayObjects())
        if (object && object->GetTickerInstance()) items += object->GetTickerInstance()->GetItems().size();
    return items;
}

void StillSlideThroughTheEngine(benchmark::State& state)
{
    PlayerRun run(TheHome(), WriteChannel("still", "still", 0, ""), true);
    if (!run.AwaitSlide(L"still")) {
        state.SkipWithError("the slide is not shown");
        return;
    }
    LoopCost cost;
    for (auto _ : state) cost = run.Measure();
    g_stillCpuMsPerSecond = cost.cpuMsPerSecond;
    state.counters["cpu_ms_per_s"] = cost.cpuMsPerSecond;
    state.counters["frames_per_s"] = cost.framesPerSecond;
}

void TickerThroughTheEngine(benchmark::State& state)
{
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += "<item><title>Headline number " + std::to_string(i) + " of the day</title></item>";
    TheHome().Write("ticker/feeds/news.rss", "<rss><channel>" + items + "</channel></rss>");
    PlayerRun run(TheHome(),
                  WriteChannel("ticker", "news", 600,
                               "OBJECT_BEGIN \"ticker\" TICKER \"feeds/news.rss\" TICKER_DIRECTION \"RightLeft\" "
                               "TICKER_SPEED 3 FONT \"Liberation Sans\" 15 APEN 255 255 255 COLOR 0 0 128 TYPE 0 "
                               "RECTANGLE \"ticker\" 0 4200 6400 4800 OBJECT_END"),
                  true);
    if (!run.AwaitSlide(L"news")) {
        state.SkipWithError("the slide is not shown");
        return;
    }
    LoopCost cost;
    for (auto _ : state) cost = run.Measure();
    state.counters["cpu_ms_per_s"] = cost.cpuMsPerSecond;
    state.counters["frames_per_s"] = cost.framesPerSecond;
    if (g_stillCpuMsPerSecond > 0) state.counters["per_still"] = cost.cpuMsPerSecond / g_stillCpuMsPerSecond;
    state.counters["ticker_items"] = static_cast<double>(TickerItems(*run.App()));
}

} // namespace

BENCHMARK(StillSlideThroughTheEngine)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TickerThroughTheEngine)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
