// What the zip reader costs on top of the decompression itself: one 8 MB
// deflate entry read through ZipEntryReader (file reads, the declared-size
// and CRC-32 checks), against zlib inflating the same raw stream from memory
// in the same run. The reader reports how many times slower it is than the
// bare inflate ("per_inflate"), which should stay close to 1.

#include "Platform/Zip/ZipArchive.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both benchmarks read into an output buffer of this size, 65,536 bytes.
constexpr std::size_t kBlock = 64 * 1024;

// Little-endian: 0x1234 is written as 0x34 then 0x12; Put32 writes its low half first.
void Put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}
void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A one-entry archive of content that compresses about as well as template
// files do (text with some binary noise), written with zlib's raw deflate.
class Archive {
public:
    // The fixed seed 11 gives the same content on each run; lines plus 16 random bytes are
    // appended until the text reaches 8 MiB, so it ends slightly above 8,388,608 bytes.
    Archive()
    {
        std::mt19937 random(11);
        while (m_content.size() < (8u << 20)) {
            m_content += "<slide name=\"" + std::to_string(random() % 1000) + "\" duration=\"10\"/>\n";
            for (int i = 0; i < 16; ++i)
                m_content += static_cast<char>(random());
        }
        m_stream.resize(compressBound(static_cast<uLong>(m_content.size())));
        z_stream z{};
        // Negative window bits give a raw deflate stream with no zlib header or trailer; an output
        // buffer of compressBound bytes lets the single Z_FINISH call end the stream, and anything
        // else throws.
        if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        z.next_in = reinterpret_cast<Bytef*>(m_content.data());
        z.avail_in = static_cast<uInt>(m_content.size());
        z.next_out = m_stream.data();
        z.avail_out = static_cast<uInt>(m_stream.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
        m_stream.resize(z.total_out);
        deflateEnd(&z);

        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m_content.data()), static_cast<uInt>(m_content.size())));
        const std::string name = "content.xml";
        // Both headers share the middle fields, with flags, time and extra length 0; the central
        // one adds a second version field in front and comment, disk, attribute and offset fields
        // after.
        const auto header = [&](bool central) {
            std::string h;
            Put32(h, central ? 0x02014b50 : 0x04034b50);
            if (central) Put16(h, 20);
            Put16(h, 20);
            Put16(h, 0);
            Put16(h, 8);
            Put32(h, 0); // time and date
            Put32(h, crc);
            Put32(h, static_cast<std::uint32_t>(m_stream.size()));
            Put32(h, static_cast<std::uint32_t>(m_content.size()));
            Put16(h, static_cast<unsigned>(name.size()));
            Put16(h, 0);
            if (central) {
                Put32(h, 0); // comment length and disk number
                Put16(h, 0); // internal attributes
                Put32(h, 0); // external attributes
                Put32(h, 0); // local header offset
            }
            return h + name;
        };
        std::string file = header(false);
        file.append(reinterpret_cast<const char*>(m_stream.data()), m_stream.size());
        const std::string central = header(true);
        // This offset is taken before the central header is appended, so it equals the size of the
        // local header, the name and the stream.
        const auto directoryOffset = static_cast<std::uint32_t>(file.size());
        file += central;
        // The closing record gives disk numbers 0, one entry on this disk and in all, the
        // directory's size and offset, and no comment.
        Put32(file, 0x06054b50);
        Put32(file, 0);
        Put16(file, 1);
        Put16(file, 1);
        Put32(file, static_cast<std::uint32_t>(central.size()));
        Put32(file, directoryOffset);
        Put16(file, 0);

        // mkdtemp fills in the XXXXXX in place; the destructor removes the folder with the archive
        // in it.
        char pattern[] = "/tmp/qv-zipbench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        m_path = (m_folder / "bench.zip").string();
        std::ofstream(m_path, std::ios::binary) << file;
    }
    ~Archive()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // A copy would remove the same folder a second time when it is destroyed.
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& Path() const { return m_path; }
    const std::vector<Bytef>& Stream() const { return m_stream; }
    std::size_t ContentSize() const { return m_content.size(); }

private:
    std::string m_content;
    std::vector<Bytef> m_stream;
    fs::path m_folder;
    std::string m_path;
};

// Built on first use by whichever benchmark runs first, shared by both, and destroyed at exit.
Archive& TheArchive()
{
    static Archive archive;
    return archive;
}

// Written by BM_ZlibInflate and read by BM_ZipEntryRead; it stays 0, and per_inflate is left out,
// when the inflate benchmark has not run first in this process.
double g_inflateNs = 0;

// Gives the mean over the whole timed loop, or 0 for no iterations: 1.2 s over 40 iterations gives
// 30,000,000 ns.
double NsPerIteration(std::chrono::steady_clock::duration elapsed, benchmark::IterationCount iterations)
{
    return iterations ? std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(iterations) : 0;
}

// The baseline: the raw stream inflated from memory in blocks of the same size.
void BM_ZlibInflate(benchmark::State& state)
{
    const Archive& archive = TheArchive();
    std::vector<Bytef> block(kBlock);
    // Timed with steady_clock around the loop, not through the library's timer, so both benchmarks
    // feed the ratio the same measure.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = const_cast<Bytef*>(archive.Stream().data());
        z.avail_in = static_cast<uInt>(archive.Stream().size());
        int result = Z_OK;
        // inflate returns Z_OK while it makes progress; each pass refills the block from its
        // start, and the loop ends at Z_STREAM_END or an error.
        while (result == Z_OK) {
            z.next_out = block.data();
            z.avail_out = static_cast<uInt>(block.size());
            result = inflate(&z, Z_NO_FLUSH);
            benchmark::DoNotOptimize(block.data());
        }
        const bool complete = result == Z_STREAM_END && z.total_out == archive.ContentSize();
        inflateEnd(&z);
        if (!complete) {
            state.SkipWithError("the stream did not inflate");
            break;
        }
    }
    g_inflateNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.ContentSize()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// The entry opened and read through the reader, the archive opened once.
void BM_ZipEntryRead(benchmark::State& state)
{
    const Archive& archive = TheArchive();
    std::string error;
    // The archive is opened once, so the per-iteration time excludes opening it; the error text
    // becomes the skip message.
    const auto zip = QvPlatform::Zip::ZipArchive::Open(archive.Path(), 10, &error);
    if (!zip) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> block(kBlock);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto reader = zip->OpenEntry(zip->Entries().front(), &error);
        std::size_t total = 0;
        // A null reader reads 0 bytes and falls through to the failure check below.
        while (const std::size_t n = reader ? reader->Read(block.data(), block.size()) : 0) {
            total += n;
            benchmark::DoNotOptimize(block.data());
        }
        if (!reader || !reader->Complete() || total != archive.ContentSize()) {
            state.SkipWithError("the entry did not read back");
            break;
        }
    }
    const double readNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    // For 33 ms per read and 30 ms per inflate, the ratio is 1.1.
    if (g_inflateNs > 0 && readNs > 0) state.counters["per_inflate"] = readNs / g_inflateNs;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * archive.ContentSize()));
}
BENCHMARK(BM_ZipEntryRead)->Unit(benchmark::kMillisecond);

} // namespace
