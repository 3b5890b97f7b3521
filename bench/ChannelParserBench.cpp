// Reading a large channel file into the slide model: loading it (read,
// decode, header) and parsing every slide, against the floor of reading the
// same bytes and decoding them to wide text, in processor time of the
// thread ("floor_ratio"; goal: at most 2.5). And the heap a read holds at
// its highest, per byte of the file ("bytes_per_byte"; goal: at most 6).

#include "BenchGoal.h"
#include "ChannelBenchFile.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::size_t ReadChannel(const std::string& path)
{
    ChannelModel channel;
    QvLib::SlideList slides;
    QvLib::CParser parser;
    if (parser.ParseChannelFile(&channel, slides, CStringW(QvPlatform::Utf8ToWide(path))) != 0)
        throw std::runtime_error("channel not loaded");
    return slides.size();
}

void BM_ParseChannelFile(benchmark::State& state)
{
    QvBench::MeasureAgainstFloor(state, ReadChannel);
    QvBench::ReportGoal(state, "floor_ratio", state.counters["floor_ratio"], 2.5);
}

void BM_ParseChannelFileMemory(benchmark::State& state)
{
    const QvBench::ChannelBenchFile& file = QvBench::ChannelBenchFile::Get();
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, QvBench::HeapOfRead(file.Path()));
    QvBench::ReportGoal(state, "bytes_per_byte", peak / static_cast<double>(file.Bytes()), 6.0);
}

BENCHMARK(QvBench::BM_ReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseChannelFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseChannelFileMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
