// Scanning a large channel file: loading it (read, decode, header) and
// reading every token, against the floor of reading the same bytes and
// decoding them to wide text.

#include "ChannelBenchFile.h"

#include "Lib/reader/ChannelScanner.h"

#include <stdexcept>

namespace {

std::size_t LoadAndScan(const std::string& path)
{
    QvLib::ChannelScanner scanner;
    if (!scanner.LoadFile(CStringW(QvPlatform::Utf8ToWide(path)))) throw std::runtime_error("channel not loaded");
    std::size_t tokens = 0;
    while (scanner.ScanToken() != QvLib::ChannelToken::kEnd)
        ++tokens;
    return tokens;
}

void BM_LoadAndScan(benchmark::State& state) { QvBench::MeasureAgainstFloor(state, LoadAndScan); }

BENCHMARK(QvBench::BM_ReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndScan)->Unit(benchmark::kMillisecond);

} // namespace
