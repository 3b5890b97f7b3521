// Reading a large channel file into the slide model: loading it (read,
// decode, header) and parsing every slide, against the floor of reading the
// same bytes and decoding them to wide text. The reader is meant to read at
// least 50 MB/s and stay within 5 times the floor ("floor_ratio").

#include "ChannelBenchFile.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"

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

void BM_ParseChannelFile(benchmark::State& state) { QvBench::MeasureAgainstFloor(state, ReadChannel); }

BENCHMARK(QvBench::BM_ReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseChannelFile)->Unit(benchmark::kMillisecond);

} // namespace
