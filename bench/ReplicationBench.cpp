// What an update of a classic channel costs, through the classic engine and
// replicator against an http server inside the benchmark (FolderHttpServer,
// whose answers cost microseconds, so that the figures are the client's):
// on loopback, and with every answer 10 ms away, as from a server across a
// network. The channel names 500 monitored pictures, cached by a first
// update.
//
// - BM_GetSmallFile: the yardstick, one GET of a small file through a copier.
// - BM_UpdateUnchangedChannel: an update that finds nothing new must only
//   check times: "gets" stays 0 and "heads" is one per monitored file plus
//   the channel file; "connections" counts those the server accepted per
//   update. Its time is reported against one GET of the same server in the
//   same run ("ratio_to_one_get"; goal: at most 20).
// - BM_UpdateOneChangedFile: one picture changes on the server before each
//   update; "gets_per_update" must be 1.

#include "Common/update/FileCopier.h"
#include "Common/update/PlayerEngineFactory.h"
#include "Platform/Win/Encoding.h"
#include "BenchGoal.h"
#include "FolderHttpServer.h"
#include "TempFolder.h"
#include "Utils/PlayerSettingsManager.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QvBench::NsPerIteration;

namespace {

constexpr int kPictures = 500;

std::string PictureName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.png", i);
    return name;
}

// The served channel, the server, and an engine whose cache holds the channel.
class Site {
public:
    explicit Site(std::chrono::microseconds latency) : m_server(Root(m_folder), latency)
    {
        fs::create_directories(m_folder.Path() / "cache");
        std::ofstream channel(Root(m_folder) / "main.chn");
        channel << "CHNL 1003\n";
        for (int i = 0; i < kPictures; ++i) {
            channel << "SLIDE \"s" << i << "\"\nBIMAGE \"" << PictureName(i) << "\"\nRECTANGLE 0 0 10 10\nEND\n";
            WritePicture(i, 0);
        }
        channel.close();

        const std::string url = m_server.Url("main.chn");
        m_settings = std::make_unique<QvUtils::PlayerSettingsManager>((m_folder.Path() / "Quorvan.ini").wstring());
        m_settings->GetGeneralSettingsManager().SetChannel(QvPlatform::Utf8ToWide(url));
        m_engine = QvCommon::CreatePlayerEngine(*m_settings, false);
        m_engine->Set(L"", url.c_str(), (m_folder.Path() / "cache").c_str());
        if (Update() != QvCommon::enUpdateAction_ChannelStructureChanged) std::abort();
    }

    // An update, finished as the player finishes one that brought changes.
    int Update()
    {
        const int result = m_engine->Update(0);
        if (result > 0) m_engine->FinishUpdate();
        return result;
    }
    // The next picture in turn gets a new version: the framework runs a
    // benchmark more than once, so the count lives here.
    void ChangePicture()
    {
        ++m_changes;
        WritePicture(m_changes % kPictures, m_changes);
    }
    std::string PictureUrl(int i) const { return m_server.Url(PictureName(i)); }
    fs::path Scratch() const { return m_folder.Path() / "scratch.png"; }
    QvBench::FolderHttpServer& Server() { return m_server; }

private:
    // What the server serves, made before the server starts.
    static fs::path Root(const QvBench::TempFolder& folder)
    {
        fs::create_directories(folder.Path() / "root");
        return folder.Path() / "root";
    }
    // A version of a picture: its bytes, and a time an hour after the last.
    void WritePicture(int i, int version)
    {
        const fs::path path = m_folder.Path() / "root" / PictureName(i);
        std::ofstream(path) << std::string(100, static_cast<char>('a' + version % 26));
        const auto time = std::chrono::file_clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(1700000000LL + 3600LL * version)));
        fs::last_write_time(path, time);
    }

    QvBench::TempFolder m_folder{"qv-replication-bench"};
    QvBench::FolderHttpServer m_server;
    std::unique_ptr<QvUtils::PlayerSettingsManager> m_settings;
    std::unique_ptr<QvCommon::CPlayerEngine> m_engine;
    int m_changes = 0;
};

// The site of a benchmark's first argument: 0 loopback, 1 answers 10 ms away.
Site& SiteOf(const benchmark::State& state)
{
    if (state.range(0) == 0) {
        static Site loopback(std::chrono::microseconds(0));
        return loopback;
    }
    static Site distant(std::chrono::milliseconds(10));
    return distant;
}

double g_getNs[2] = {0, 0};

// The baseline: one GET of a small file.
void BM_GetSmallFile(benchmark::State& state)
{
    Site& site = SiteOf(state);
    auto copier = QvReplicationUtils::Create_CReplicateGeneral(L"QvBench", L"", true, true, false, false);
    const std::string url = site.PictureUrl(0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!copier->CopyA(url.c_str(), site.Scratch().c_str(), false)) state.SkipWithError("GET failed");
    g_getNs[state.range(0)] = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_GetSmallFile)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

void BM_UpdateUnchangedChannel(benchmark::State& state)
{
    Site& site = SiteOf(state);
    site.Server().ClearCounts();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (site.Update() != QvCommon::enUpdateAction_NoChanges) state.SkipWithError("an unchanged channel changed");
    const double updateNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    const double updates = static_cast<double>(state.iterations());
    state.counters["gets"] = static_cast<double>(site.Server().Gets());
    state.counters["heads"] = static_cast<double>(site.Server().Heads()) / updates;
    state.counters["connections"] = static_cast<double>(site.Server().Connections()) / updates;
    const double getNs = g_getNs[state.range(0)];
    if (getNs > 0)
        QvBench::ReportGoal(state, state.range(0) ? "ratio_to_one_get_10ms_away" : "ratio_to_one_get_loopback",
                            updateNs / getNs, 20);
}
BENCHMARK(BM_UpdateUnchangedChannel)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void BM_UpdateOneChangedFile(benchmark::State& state)
{
    Site& site = SiteOf(state);
    site.Server().ClearCounts();
    for (auto _ : state) {
        state.PauseTiming();
        site.ChangePicture();
        state.ResumeTiming();
        if (site.Update() != QvCommon::enUpdateAction_FilesInChannelChanged) {
            state.SkipWithError("a changed picture was not downloaded");
            break;
        }
    }
    state.counters["gets_per_update"] = static_cast<double>(site.Server().Gets()) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateOneChangedFile)->Unit(benchmark::kMillisecond)->Arg(0);

} // namespace
