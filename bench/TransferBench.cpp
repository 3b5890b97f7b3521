// What a poll of an unchanged classic channel costs: 500 CompareFiles of
// files whose cached copies are current, through the file copier against a
// local http server on loopback, for each http flavour. The server's journal
// gives the requests by method: every compare must be one HEAD and no GET
// ("gets" stays 0, "heads_per_compare" 1). The time is reported against one
// GET of a small file through the same copier in the same run
// ("ratio_to_one_get": the 500 compares cost that many single downloads).

#include "Common/update/FileCopier.h"
#include "Common/update/TransferHelpers.h"
#include "ServedFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QvBench::NsPerIteration;

namespace {

constexpr int kFiles = 500;

// The served files, their cached copies and the server, made once.
class Site {
public:
    Site() : m_served("qv-transfer-bench", kFiles) {}

    std::string Url(int i) const { return m_served.FileUrl(i); }
    std::string Cached(int i) const { return m_served.Cached(i).string(); }
    QvTest::LocalServer& Server() { return m_served.Server(); }

private:
    QvBench::ServedFiles m_served;
};

Site& TheSite()
{
    static Site site;
    return site;
}

std::unique_ptr<QvReplicationUtils::CReplicateGeneral> MakeCopier(bool winHttp)
{
    return QvReplicationUtils::Create_CReplicateGeneral(L"QvBench", L"", false, true, winHttp, false);
}

double g_getNs[2] = {0, 0};

// The baseline: one GET of a small file into the cache.
void BM_CopierGetSmallFile(benchmark::State& state)
{
    const bool winHttp = state.range(0) != 0;
    Site& site = TheSite();
    auto copier = MakeCopier(winHttp);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!copier->CopyA(site.Url(0).c_str(), site.Cached(0).c_str(), false)) state.SkipWithError("GET failed");
    g_getNs[winHttp] = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_CopierGetSmallFile)->ArgName("winhttp")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CopierCompareUnchangedFiles(benchmark::State& state)
{
    const bool winHttp = state.range(0) != 0;
    Site& site = TheSite();
    auto copier = MakeCopier(winHttp);
    for (int i = 0; i < kFiles; ++i)
        if (!copier->CopyA(site.Url(i).c_str(), site.Cached(i).c_str(), false)) state.SkipWithError("setup GET failed");
    site.Server().ClearJournal();

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kFiles; ++i) {
            bool same = false;
            if (!QvReplicationUtils::CompareFiles(copier.get(), site.Cached(i).c_str(), site.Url(i).c_str(), same) ||
                !same)
                state.SkipWithError("a current copy compared as changed");
        }
    }
    const double compareNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    const double compares = static_cast<double>(state.iterations()) * kFiles;
    state.counters["gets"] = static_cast<double>(site.Server().JournalWhere("method", "GET").size());
    state.counters["heads_per_compare"] =
        static_cast<double>(site.Server().JournalWhere("method", "HEAD").size()) / compares;
    if (g_getNs[winHttp] > 0) state.counters["ratio_to_one_get"] = compareNs / g_getNs[winHttp];
}
BENCHMARK(BM_CopierCompareUnchangedFiles)->ArgName("winhttp")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
