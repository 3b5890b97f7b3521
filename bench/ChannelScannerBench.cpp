// Scanning a large channel file: loading it (read, decode, header) and
// reading every token, against the floor of reading the same bytes and
// decoding them to wide text. "floor_ratio" is how many times the floor the
// scan costs; the whole reader is meant to stay within 5 of it.

#include "Lib/reader/ChannelScanner.h"
#include "Platform/Win/Encoding.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

// About 10 MB of slides with every kind of token the writers put out.
class ChannelFile {
public:
    ChannelFile()
    {
        char pattern[] = "/tmp/qv-scannerbench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        m_path = (m_folder / "channel.chn").string();
        std::string text = "CHNL 1003\r\nTITLE \"Benchmark\"\r\n";
        for (int slide = 0; text.size() < 10'000'000; ++slide) {
            const std::string n = std::to_string(slide);
            text += "SLIDE " + n + " BEGIN\r\n  ID " + n + "\r\n  SECONDS 12.5\r\n"
                    "  TRANSITION 3 DURATION 0.75\r\n"
                    "  VAR_BEGIN\r\n    NUMBER $price 12.5\r\n    TEXT $title \"Caf\xC3\xA9 ^\"Sp\xC3\xA9" "cial^\"\"\r\n"
                    "  VAR_END\r\n"
                    "  OBJECT_BEGIN\r\n    NAME \"Headline " + n + "\"\r\n"
                    "    RECTANGLE FROM (A+10, [B/2]) TO (6400, 4800)\r\n"
                    "    FONT \"Liberation Sans\" 48 BPEN 0xFF00FF COLOR 255 255 255\r\n"
                    "    EXTTEXT \"Today only: $SALE(HH:MM:SS left)\" + $title\r\n"
                    "    BIMAGE \"media/background-" + n + ".png\" BPOS 5\r\n"
                    "    DELAY 500 ERASE -1\r\n"
                    "  OBJECT_END\r\n"
                    "  % a comment the author left\r\n"
                    "END\r\n";
        }
        std::ofstream(m_path, std::ios::binary) << text;
        m_bytes = text.size();
    }
    ~ChannelFile() { fs::remove_all(m_folder); }

    const std::string& Path() const { return m_path; }
    std::size_t Bytes() const { return m_bytes; }

private:
    fs::path m_folder;
    std::string m_path;
    std::size_t m_bytes = 0;
};

const ChannelFile& File()
{
    static const ChannelFile file;
    return file;
}

std::size_t ReadAndDecode(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return QvPlatform::Utf8ToWide(bytes).size();
}

std::size_t LoadAndScan(const CStringW& path)
{
    QvLib::ChannelScanner scanner;
    if (!scanner.LoadFile(path)) throw std::runtime_error("channel not loaded");
    std::size_t tokens = 0;
    while (scanner.ScanToken() != QvLib::ChannelToken::kEnd)
        ++tokens;
    return tokens;
}

void BM_ReadAndDecode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAndDecode(File().Path()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().Bytes()));
}

void BM_LoadAndScan(benchmark::State& state)
{
    const CStringW path(QvPlatform::Utf8ToWide(File().Path()));
    const auto floorStart = std::chrono::steady_clock::now();
    constexpr int kFloorRuns = 5;
    for (int run = 0; run < kFloorRuns; ++run)
        benchmark::DoNotOptimize(ReadAndDecode(File().Path()));
    const std::chrono::duration<double> floor = (std::chrono::steady_clock::now() - floorStart) / kFloorRuns;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadAndScan(path));
    const std::chrono::duration<double> scan = (std::chrono::steady_clock::now() - start) / state.iterations();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().Bytes()));
    state.counters["floor_ratio"] = scan / floor;
}

BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndScan)->Unit(benchmark::kMillisecond);

} // namespace
