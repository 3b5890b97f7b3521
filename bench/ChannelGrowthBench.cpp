// How the channel reader's time grows with hostile shapes of channel text:
// each shape is read at a size and at twice that size, and "growth" is the
// processor time of the larger over that of the smaller, both timed in the
// same run (the fastest of each). Reading is meant to be linear: growth near
// 2, never near 4. Processor time on a loaded machine stays noisy; under
// callgrind the instructions of one size and the next tell the growth
// exactly (--benchmark_filter=<name>/<size>, one run per size).
//
// The shapes: a variable reference of many '(' without a ')', a coordinate
// group of one long sum, and one slide of many objects.

#include "ChannelBenchFile.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

namespace {

using Shape = std::function<std::wstring(int)>;

std::wstring OpenParentheses(int count)
{
    return L"SLIDE \"s\"\nBEGIN\n  TEXT $a" + std::wstring(static_cast<std::size_t>(count), L'(') + L"\nEND\n";
}

std::wstring LongSum(int count)
{
    std::wstring sum;
    sum.reserve(static_cast<std::size_t>(count) * 2);
    for (int i = 0; i < count; ++i)
        sum += L"1+";
    return L"SLIDE \"s\"\nBEGIN\n  RECTANGLE \"sum\" [" + sum + L"1] 0 10 10\nEND\n";
}

std::wstring ManyObjects(int count)
{
    std::wstring text = L"SLIDE \"s\"\nBEGIN\n";
    for (int i = 0; i < count; ++i)
        text += L"  OBJECT_BEGIN\n    RECTANGLE \"o" + std::to_wstring(i) + L"\" 0 0 100 100\n  OBJECT_END\n";
    return text + L"END\n";
}

std::size_t Read(const std::wstring& text)
{
    ChannelModel channel;
    QvLib::SlideList slides;
    QvLib::CParser().ParseChannelText(&channel, slides, text);
    return slides.size();
}

// The processor time of one read.
double TimedRead(const std::wstring& text)
{
    const double start = QvBench::ThreadSeconds();
    benchmark::DoNotOptimize(Read(text));
    return QvBench::ThreadSeconds() - start;
}

// The state's argument is the smaller size. The reads alternate in order,
// and each size counts with its fastest read: the allocator's state (pages
// given back after one read and faulted in again by the next) moves single
// reads far more than the reader does.
void MeasureGrowth(benchmark::State& state, const Shape& shape)
{
    const int count = static_cast<int>(state.range(0));
    const std::wstring small = shape(count), large = shape(2 * count);
    double smallSeconds = std::numeric_limits<double>::max(), largeSeconds = smallSeconds;
    bool smallFirst = true;
    for (auto _ : state) {
        if (smallFirst) smallSeconds = std::min(smallSeconds, TimedRead(small));
        largeSeconds = std::min(largeSeconds, TimedRead(large));
        if (!smallFirst) smallSeconds = std::min(smallSeconds, TimedRead(small));
        smallFirst = !smallFirst;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (small.size() + large.size())));
    state.counters["growth"] = largeSeconds / smallSeconds;
}

void BM_VariableWithOpenParentheses(benchmark::State& state) { MeasureGrowth(state, OpenParentheses); }
void BM_CoordinateSum(benchmark::State& state) { MeasureGrowth(state, LongSum); }
void BM_ObjectsInOneSlide(benchmark::State& state) { MeasureGrowth(state, ManyObjects); }

// Two sizes each, so that the growth shows also from one size to the next
// (and, counted in instructions under callgrind, free of the machine's load).
BENCHMARK(BM_VariableWithOpenParentheses)->Arg(40'000)->Arg(80'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoordinateSum)->Arg(25'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
// Each size's fastest of five reads at the least.
BENCHMARK(BM_ObjectsInOneSlide)->Arg(38'000)->Arg(76'000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
