// What a cloud update costs on loopback: the cloud replicator, one run per
// update as the cloud engine makes it, against the tests' mock cloud service
// (cloud_mock.py), started here on 127.0.0.1. The slide document holds 200
// slides (thingies of one template), each with a picture on the service; a
// first run caches everything.
//
// - BM_UpdateNoChange: a run that finds nothing new. The mock's journal gives
//   its requests by method per run ("get", "head", "post", "patch") and the
//   downloads of files per run ("file_gets", which must be 0: the documents
//   are the only GETs). Its time is reported against one GET of a small file
//   of the same service in the same run ("ratio_to_one_get").
// - BM_UpdateOneChangedMedia: one picture gets a new time stamp and new bytes
//   before each run; "file_gets" per run must be 1.

#include "Common/cloud/HttpRequest.h"
#include "Common/cloud/OrvexReplicator.h"
#include "ServedFolder.h"
#include "Platform/Win/Encoding.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PlayerInfoManager.h"
#include "Utils/PlayerSettingsManager.h"
#include "servers/LocalServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using QvBench::NsPerIteration;

namespace {

constexpr int kSlides = 200;

std::wstring Wide(const fs::path& path) { return path.wstring(); }

// The service with its documents and files, and the settings of a cloud
// edition whose store holds the result of a first run.
class Site {
public:
    Site()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-cloud-replication-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        m_folder = pattern;
        // Everything the program would keep in the home folder stays here.
        ::setenv("QV_HOME", (m_folder / "home").c_str(), 1);
        fs::create_directories(Files());
        std::ofstream(m_folder / "control.json") << R"({"paths": {}})";
        m_server = std::make_unique<QvTest::LocalServer>(
            "cloud_mock.py", std::vector<std::string>{"--root", Root().string(), "--control",
                                                      (m_folder / "control.json").string()});
        if (m_server->Port() == 0) std::abort();

        const std::string zipScript = "import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('template.chn', sys.argv[2])\n";
        const std::string channel = "CHNL 1003\nSLIDE \"[title]\"\nBEGIN\n  COLOR 0 0 255 TYPE 0\n  SECONDS 10\nEND\n";
        if (!QvTest::RunProgram({"/usr/bin/python3", "-c", zipScript, (Files() / "tpl.zip").string(), channel}))
            std::abort();
        std::ofstream(Files() / "small.txt") << std::string(100, 's');
        std::ofstream(Root() / "branding.json") << R"({"data":{"attributes":{"foreground_color":"#ffffff"}}})";
        m_stamps.assign(kSlides, 1700000000);
        for (int i = 0; i < kSlides; ++i)
            WritePicture(i);
        WriteDocument();

        std::ofstream(m_folder / "machine-id") << "0123456789abcdef0123456789abcdef\n";
        QvUtils::PlayerInfoManager::SetMachineIdFile((m_folder / "machine-id").string());
        m_settings = std::make_unique<QvUtils::PlayerSettingsManager>(Wide(m_folder / "Quorvan.ini"));
        QvUtils::GeneralSettings general = m_settings->GetGeneralSettingsManager().GetLocal();
        general.SetOrvexPlayer(true);
        general.InstallationId = L"BENCH";
        general.TransferConnectTimeout = 5;
        general.TransferStallTimeout = 5;
        m_settings->GetGeneralSettingsManager().SetLocal(general);
        m_settings->GetGeneralSettingsManager().SetDataFolder(Wide(m_folder / "data"));
        QvUtils::OrvexSettings& orvex = m_settings->GetOrvexSettings();
        orvex.SetApiUrl(QvPlatform::Utf8ToWide(Origin() + "/acme/"));
        orvex.SetCredentialKey(L"0123456789abcdef");
        orvex.SetCredentialsFolder(Wide(m_folder / "data" / "Store"));

        Update();
        if (FileGets() < kSlides) std::abort(); // at least the pictures
    }
    ~Site()
    {
        m_server.reset();
        QvUtils::PlayerInfoManager::SetMachineIdFile("");
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    Site(const Site&) = delete;
    Site& operator=(const Site&) = delete;

    void Update()
    {
        Orvex::OrvexReplicator replicator;
        replicator.Init(m_settings.get());
        replicator.Update(false);
    }
    // The next picture in turn gets a new time stamp and new bytes: the
    // framework runs a benchmark more than once, so the count lives here.
    void ChangePicture()
    {
        const int i = m_changes++ % kSlides;
        ++m_stamps[i];
        WritePicture(i);
        WriteDocument();
    }

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(m_server->Port()); }
    QvTest::LocalServer& Server() { return *m_server; }
    long FileGets() const
    {
        long count = 0;
        for (const std::string& line : m_server->JournalWhere("method", "GET"))
            count += QvTest::JournalField(line, "path").rfind("/files/", 0) == 0 ? 1 : 0;
        return count;
    }
    const QvUtils::OrvexSettings& Cloud() { return m_settings->GetOrvexSettings(); }
    fs::path Scratch() const { return m_folder / "scratch.txt"; }

private:
    fs::path Root() const { return m_folder / "root"; }
    fs::path Files() const { return Root() / "files"; }
    void WritePicture(int i) const
    {
        std::ofstream(Files() / ("m" + std::to_string(i) + ".jpg"))
            << std::string(2000, static_cast<char>('a' + m_stamps[i] % 26));
    }
    void WriteDocument() const
    {
        const std::string files = Origin() + "/files/";
        std::string text = R"({"data":[)";
        for (int i = 0; i < kSlides; ++i) {
            const std::string n = std::to_string(i);
            text += (i ? "," : "") + std::string(R"({"type":"thingie","id":"t)") + n +
                    R"(","attributes":{"duration":10,"variables":[{"attributes":{"key":"title","value":"Slide )" + n +
                    R"(","type":"text"}}],"media":[{"attributes":{"key":"Picture","file_url":")" + files + "m" + n +
                    R"(.jpg","mime_type":"image/jpeg","id":"m)" + n + R"(","is_uploaded_at":)" +
                    std::to_string(m_stamps[i]) + R"(}}]},"relationships":{"template":{"data":{"type":"template","id":"tpl"}}}})";
        }
        text += R"(],"included":[{"type":"template","id":"tpl","attributes":{"file_url":")" + files +
                R"(tpl.zip","updated_at":5}}]})";
        std::ofstream(Root() / "thingies.json", std::ios::trunc) << text;
    }

    fs::path m_folder;
    std::unique_ptr<QvTest::LocalServer> m_server;
    std::unique_ptr<QvUtils::PlayerSettingsManager> m_settings;
    std::vector<long long> m_stamps;
    int m_changes = 0;
};

Site& TheSite()
{
    static Site site;
    return site;
}

double g_getNs = 0;

// The baseline: one GET of a small file of the service.
void BM_GetSmallFile(benchmark::State& state)
{
    Site& site = TheSite();
    Orvex::OrvexDownloadManager manager(site.Cloud(), L"QvBench");
    Orvex::CachedItem item;
    item.SetOriginalLocation(QvPlatform::Utf8ToWide(site.Origin() + "/files/small.txt"));
    item.SetCachedLocation(Wide(site.Scratch()));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!manager.DownloadExternalItem(item, true)) state.SkipWithError("GET failed");
    g_getNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_GetSmallFile)->Unit(benchmark::kMicrosecond);

void BM_UpdateNoChange(benchmark::State& state)
{
    Site& site = TheSite();
    site.Server().ClearJournal();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        site.Update();
    const double updateNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    const double runs = static_cast<double>(state.iterations());
    for (const char* method : {"GET", "HEAD", "POST", "PATCH"}) {
        std::string name = method;
        for (char& c : name)
            c = static_cast<char>(c - 'A' + 'a');
        state.counters[name] = static_cast<double>(site.Server().JournalWhere("method", method).size()) / runs;
    }
    state.counters["file_gets"] = static_cast<double>(site.FileGets()) / runs;
    if (g_getNs > 0) state.counters["ratio_to_one_get"] = updateNs / g_getNs;
}
BENCHMARK(BM_UpdateNoChange)->Unit(benchmark::kMillisecond);

void BM_UpdateOneChangedMedia(benchmark::State& state)
{
    Site& site = TheSite();
    site.Server().ClearJournal();
    for (auto _ : state) {
        state.PauseTiming();
        site.ChangePicture();
        state.ResumeTiming();
        site.Update();
    }
    state.counters["file_gets"] = static_cast<double>(site.FileGets()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateOneChangedMedia)->Unit(benchmark::kMillisecond);

} // namespace
