// The channel file of the reader's benchmarks: about 10 MB of slides in
// the form the writers give them, with every kind of object, block and
// token, written to a temporary folder once per process. And the floor
// every reader is measured against: reading the same bytes and decoding
// them to wide text.
#pragma once

#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/reader/Parser.h"
#include "Platform/Win/Encoding.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace QvBench {

class ChannelBenchFile {
public:
    static const ChannelBenchFile& Get()
    {
        static const ChannelBenchFile file;
        return file;
    }

    const std::string& Path() const { return m_path; }
    std::size_t Bytes() const { return m_bytes; }

    // The floor: the whole file read and decoded from UTF-8; the length of
    // the wide text.
    std::size_t ReadAndDecode() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::string bytes(m_bytes, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return QvPlatform::Utf8ToWide(bytes).size();
    }

private:
    ChannelBenchFile() : m_path((m_folder.Path() / "channel.chn").string())
    {
        std::string text = "CHNL 1003\r\nTITLE \"Benchmark\"\r\nAUTHOR \"Bench\"\r\n";
        for (int slide = 1; text.size() < 10'000'000; ++slide)
            AppendSlide(text, std::to_string(slide));
        std::ofstream(m_path, std::ios::binary) << text;
        m_bytes = text.size();
    }

    static void AppendSlide(std::string& text, const std::string& n)
    {
        text += "%-- Slide No " + n + " ----------\r\n"
                "SLIDE \"Slide " + n + "\"\r\nRATIO 16:9\r\nBEGIN\r\n  ID " + n + "\r\n\r\n"
                "  VAR_BEGIN\r\n    NUMBER $price {12}\r\n    TEXT $title {\"Caf\xC3\xA9 ^\"Sp\xC3\xA9" "cial^\"\"}\r\n"
                "    COLOR $accent {255 128 0}\r\n    COUNTER $SALE {18:00:00;HH:MM:SS left;down}\r\n  VAR_END\r\n"
                "  WIDGET_XML_BEGIN\r\n    WIDGET_NAME \"news" + n + "\"\r\n    XML_FEED \"feeds/news.xml\"\r\n"
                "    XML_ROOT_ELEMENT \"/rss/channel\"\r\n    XML_ELEMENT_REPLICATE \"item\"\r\n"
                "    SHOWED_ELEMENTS 3\r\n    DURATION 10\r\n  WIDGET_XML_END\r\n\r\n"
                "  CONTENT_BEGIN \r\n    NAME \"promo" + n + "\"\r\n    BIMAGE \"media/promo.jpg\"\r\n"
                "  CONTENT_END \r\n\r\n"
                "  DESIGN_BEGIN\r\n    DESIGN_NAME \"Headline\"\r\n    COLOR 10 20 30 TO 40 50 60\r\n"
                "    FONT \"Liberation Sans\" 48\r\n    STYLE 1\r\n    JUSTIFY CENTER VCENTER\r\n"
                "    APEN 255 255 255\r\n    PADDING 4\r\n  DESIGN_END\r\n\r\n"
                "  IF (Device.Kind.Equals(TV))\r\n"
                "  OBJECT_BEGIN\r\n    USE_DESIGN \"Headline\"\r\n    FLAGS 2048\r\n"
                "    EXTTEXT \"Today only: $SALE(HH:MM:SS left)\" + $title\r\n"
                "    RECTANGLE \"Headline " + n + "\" [\"Clip\"a+10] [100:300] 6400 4800\r\n  OBJECT_END\r\n"
                "  ELSE\r\n"
                "  OBJECT_BEGIN\r\n    BIMAGE \"media/background-" + n + ".png\"\r\n    BPOS 5\r\n"
                "    BRANCH \"Next Slide\"\r\n    ROUNDRECT \"Picture\" 0 0 3200 2400 20 20\r\n  OBJECT_END\r\n"
                "  ENDIF\r\n\r\n"
                "  OBJECT_BEGIN\r\n    MCIFILE \"media/clip.mp4\"\r\n    MCITIME 0.000000 12.500000\r\n"
                "    ELLIPSE \"Clip\" 100 100 900 900\r\n  OBJECT_END\r\n\r\n"
                "  OBJECT_BEGIN\r\n    IS_GLOBAL 1\r\n    TICKER \"feeds/ticker.rss\"\r\n"
                "    TICKER_DIRECTION \"left\"\r\n    TICKER_SPEED 3\r\n    TICKER_PAUSEITEM 2\r\n"
                "    RECTANGLE \"Ticker\" 0 4400 6400 4800\r\n  OBJECT_END\r\n\r\n"
                "  OBJECT_BEGIN\r\n    CLOCK_FORMAT \"HH:mm\"\r\n    RECTANGLE \"Clock\" 5000 0 6400 400\r\n"
                "  OBJECT_END\r\n\r\n"
                "  OBJECT_BEGIN\r\n    TIME_INPUT \"2026-12-24 18:00:00\"\r\n    TIME_OUTPUT_FORMAT \"dddd, MMMM d\"\r\n"
                "    RECTANGLE \"Date\" 5000 400 6400 800\r\n  OBJECT_END\r\n\r\n"
                "  OBJECT_BEGIN\r\n    BROWSER_URL \"https://example.invalid/board\"\r\n"
                "    BROWSER_REFRESH_TIME 60\r\n    RECTANGLE \"Board\" 0 0 100 100\r\n  OBJECT_END\r\n\r\n"
                "  OBJECT_BEGIN\r\n    USE_WIDGET \"news" + n + "\"\r\n    XML_OFFSET 1\r\n"
                "    XML_ELEMENT_EXTTEXT \"title\"\r\n    POLY \"Feed\" FROM 0 0 TO 100 0 TO 50 80\r\n"
                "  OBJECT_END\r\n\r\n"
                "  FUNCTION_BEGIN\r\n    total = total + price\r\n  FUNCTION_END\r\n"
                "  % a comment the author left\r\n"
                "  %  -- Object (i.e. the Slide itself) --\r\n  COLOR 0 0 0\r\n\r\n"
                "  SECONDS 12\r\n  TRANSITION \"fade\" DURATION 750\r\nEND\r\n";
    }

    TempFolder m_folder{"qv-channelbench"};
    std::string m_path;
    std::size_t m_bytes = 0;
};

// The seconds of one read of a channel file into the slide model in a fresh
// process, as a starting player reads it: the heap new, every page faulted
// in. The caller must not have read channels itself, whose freed heap the
// child would reuse.
inline double ReadChannelInChild(const std::string& path)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::close(pipeEnds[0]);
        const auto start = std::chrono::steady_clock::now();
        ChannelModel model;
        QvLib::SlideList slides;
        const int result = QvLib::CParser().ParseChannelFile(&model, slides, CStringW(QvPlatform::Utf8ToWide(path)));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != 0 || slides.empty()) seconds = -1;
        const bool written = ::write(pipeEnds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    double seconds = -1;
    const bool got = ::read(pipeEnds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    if (!got || seconds < 0) throw std::runtime_error("the channel was not read");
    return seconds;
}

// The heap in use (malloc's view), in bytes.
inline double HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The heap a read of the file holds at its end, while the reader still
// holds the file's text: the most it holds at any time, since the model only
// grows while the file is read.
inline double HeapOfRead(const std::string& path)
{
    const double before = HeapInUse();
    QvLib::CParser parser;
    ChannelModel model;
    QvLib::SlideList slides;
    if (parser.ParseChannelFile(&model, slides, CStringW(QvPlatform::Utf8ToWide(path))) != 0 || slides.empty())
        throw std::runtime_error("the channel was not read");
    return HeapInUse() - before;
}

// The floor alone, in MB/s.
inline void BM_ReadAndDecode(benchmark::State& state)
{
    const ChannelBenchFile& file = ChannelBenchFile::Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(file.ReadAndDecode());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes()));
}

// The processor time of the calling thread: on a shared machine it moves
// far less with the load than the wall clock does.
inline double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs the benchmark's loop over the file with 'read' (the file's path in,
// anything out) and reports the bytes per second and "floor_ratio": how
// many times the floor one read costs, the floor timed just before the
// loop in the same process.
template <class Read> void MeasureAgainstFloor(benchmark::State& state, Read read)
{
    const ChannelBenchFile& file = ChannelBenchFile::Get();
    constexpr int kFloorRuns = 3;
    const double floorStart = ThreadSeconds();
    for (int run = 0; run < kFloorRuns; ++run)
        benchmark::DoNotOptimize(file.ReadAndDecode());
    const double floor = (ThreadSeconds() - floorStart) / kFloorRuns;

    const double start = ThreadSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(read(file.Path()));
    const double one = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Bytes()));
    state.counters["floor_ratio"] = one / floor;
}

} // namespace QvBench
