// What the player costs while a slide stands on the screen, against the same
// message loop running a window without the player (PlayerWindowBench.h):
// CPU milliseconds per wall second ("cpu_ms_per_s"), its multiple of the
// bare window's ("per_window", goal: at most 2) and the frames presented per
// second ("frames_per_s").
//
// Two slides with a headline on a plain background: a still one (no run
// time, so no progress band: nothing on it changes, and nothing should be
// drawn), and the same slide with the default run time of 20 seconds, whose
// progress band grows and is redrawn every 33 ms.

#include "PlayerWindowBench.h"

namespace {

using namespace QvBench;

const BenchHome& TheHome()
{
    static BenchHome home;
    return home;
}

std::string StillChannel(const char* runTime)
{
    return std::string("CHNL 1002\r\n"
                       "SLIDE \"still\" ") +
           runTime +
           "OBJECT_BEGIN \"headline\" TEXT \"Welcome to the lobby\" "
           "FONT \"Liberation Sans\" 30 APEN 255 255 255 "
           "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END "
           "COLOR 20 20 60 TYPE 0 END";
}

void Bare(benchmark::State& state)
{
    TheHome();
    WindowWithoutApplication(state);
}

void Player(benchmark::State& state, const char* channelName, const char* runTime)
{
    const auto channel = TheHome().Write(channelName, StillChannel(runTime));
    PlayerRun run(TheHome(), channel.string(), false);
    if (!run.AwaitSlide(L"still")) {
        state.SkipWithError("the slide is not shown");
        return;
    }
    LoopCost cost;
    for (auto _ : state) cost = run.Measure();
    ReportPlayer(state, cost);
}

void PlayerShowingAStillSlide(benchmark::State& state) { Player(state, "still.chn", "SECONDS 0 "); }

void PlayerShowingAStaticSlideWithItsProgressBand(benchmark::State& state) { Player(state, "banded.chn", ""); }

} // namespace

BENCHMARK(Bare)->Name("WindowWithoutApplication")->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerShowingAStillSlide)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerShowingAStaticSlideWithItsProgressBand)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
