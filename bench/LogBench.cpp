// What logging costs a caller. Two pairs, each measured in the same run:
//
// - A message whose category is masked out must cost about one test of the
//   mask, because Printf tests the mask before it touches its arguments.
//   Baseline: the test asked of the logger through its interface (IsEnabled,
//   one virtual call). On the masked Printf, "per_is_enabled" says how many
//   IsEnabled calls it costs: about 1 is right, far above means formatting
//   crept in before the test.
// - A written line (time stamp, text, CR LF, one write that has reached the
//   file when the call returns) against formatting the same text without
//   writing it. "per_format" on the written line says how many times the
//   formatting alone it costs, that is what every line adds for being on disk
//   at once.
//
// Each measured benchmark runs after its baselines and divides by their last
// time per iteration.

#include "Platform/Win/Format.h"
#include "Utils/Log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using namespace QvUtils;

namespace {

constexpr DWORD kEnabled = LOGFLAG_REPLICATOR | LOGFLAG_DISPLAYSLIDE_PROGFLOW;
constexpr DWORD kMaskedOut = LOGFLAG_MCI;

// A typical message: a method name, a text, a number and a wide name.
constexpr const char* kFormat = "CReplicator::CopyFile: \"%s\" copied, %d bytes (%ls)";
constexpr const char* kFile = "Slides/Welcome/background.jpg";
constexpr int kBytes = 1048576;
constexpr const wchar_t* kChannel = L"Empfang Gebäude 3";

// Runs the benchmark's loop over body; the time per iteration it took.
template <class Body> double TimedLoop(benchmark::State& state, Body body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return state.iterations() ? elapsed.count() / static_cast<double>(state.iterations()) : 0;
}

void ReportRatio(benchmark::State& state, const char* name, double ns, double baselineNs)
{
    if (ns > 0 && baselineNs > 0) state.counters[name] = ns / baselineNs;
}

// The process logger on a file of its own in a fresh folder; both go again
// at the end of the run.
class ScopedLog {
public:
    ScopedLog()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-logbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        g_pLog = CreateLog((m_folder / "QvPlay.log").c_str(), false, kEnabled);
    }
    ~ScopedLog()
    {
        delete g_pLog;
        g_pLog = nullptr;
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    ScopedLog(const ScopedLog&) = delete;
    ScopedLog& operator=(const ScopedLog&) = delete;

private:
    fs::path m_folder;
};

double g_isEnabledNs = 0;
double g_formatNs = 0;

// The baseline: the mask test asked of the process logger, as a call site may.
void BM_IsEnabled(benchmark::State& state)
{
    const ScopedLog log;
    g_isEnabledNs = TimedLoop(state, [] {
        bool enabled = g_pLog && g_pLog->IsEnabled(kMaskedOut);
        benchmark::DoNotOptimize(enabled);
    });
}
BENCHMARK(BM_IsEnabled);

// A masked-out message as call sites write it: the global tested, then Printf.
void BM_MaskedOutPrintf(benchmark::State& state)
{
    const ScopedLog log;
    const double ns = TimedLoop(state, [] {
        if (g_pLog) g_pLog->Printf(kMaskedOut, kFormat, kFile, kBytes, kChannel);
    });
    ReportRatio(state, "per_is_enabled", ns, g_isEnabledNs);
}
BENCHMARK(BM_MaskedOutPrintf);

// The baseline: the text of the line, formatted and not written.
void BM_FormatOnly(benchmark::State& state)
{
    g_formatNs = TimedLoop(state, [] {
        std::string text = QvPlatform::fmt::Narrow(kFormat, kFile, kBytes, kChannel);
        benchmark::DoNotOptimize(text.data());
    });
}
BENCHMARK(BM_FormatOnly);

// The same text as a line of the log file.
void BM_WrittenLine(benchmark::State& state)
{
    const ScopedLog log;
    if (!g_pLog->IsFileOpen()) {
        state.SkipWithError("the log file could not be opened");
        return;
    }
    const double ns = TimedLoop(state, [] { g_pLog->Printf(kEnabled, kFormat, kFile, kBytes, kChannel); });
    ReportRatio(state, "per_format", ns, g_formatNs);
}
BENCHMARK(BM_WrittenLine);

} // namespace
