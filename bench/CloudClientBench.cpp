// What the cloud client's routine work costs.
// - A poll of unchanged external files: 200 DownloadExternalItem of files
//   whose cached copies are current, against a local http server on
//   loopback. The journal gives the requests by method: each poll is one
//   HEAD and no GET ("gets" 0, "heads_per_item" 1). The time is reported
//   against one GET of a small file in the same run ("ratio_to_one_get").
// - The cached-item map of 2,000 items: LoadMap and SaveMap against reading
//   and writing the same bytes ("ratio_to_bytes").
// - ReadOrvexContent of a slide document of 200 thingies against RapidJSON
//   parsing the same bytes ("ratio_to_parse").

#include "Common/cloud/CachedItemManager.h"
#include "Common/cloud/ContentDocument.h"
#include "Common/cloud/HttpRequest.h"
#include "ServedFolder.h"
#include "Utils/OrvexSettings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using QvBench::NsPerIteration;

namespace {

// The number of served files, each polled once per iteration of the unchanged-poll benchmark; the
// small-file GET always uses file 0.
constexpr int kFiles = 200;
constexpr int kMapItems = 2000;

// Holds the served files for the whole run, and hands out cache entries that pair the URL of
// served file i with its cached path.
class Site {
public:
    Site() : m_served("qv-cloud-bench", kFiles) {}
    // Each call builds a fresh item, so a caller that keeps the item (as the poll does) carries
    // whatever the download manager records in it from one call to the next.
    Orvex::CachedItem Item(int i) const
    {
        Orvex::CachedItem item;
        item.SetOriginalLocation(fs::path(m_served.FileUrl(i)).wstring());
        item.SetCachedLocation(m_served.Cached(i).wstring());
        return item;
    }
    QvTest::LocalServer& Server() { return m_served.Server(); }
    const fs::path& Folder() const { return m_served.Folder(); }

private:
    QvBench::ServedFiles m_served;
};

// A function-local static: the served folder and its server start on first use and are shared by
// every benchmark below until the process ends.
Site& TheSite()
{
    static Site site;
    return site;
}

// Set by the small-file GET benchmark and read by the poll. It stays 0 when that benchmark is
// filtered out, and the ratio counter is then left out rather than divided by zero.
double g_getNs = 0;

void BM_DownloadSmallFile(benchmark::State& state)
{
    Site& site = TheSite();
    QvUtils::OrvexSettings cloud;
    Orvex::OrvexDownloadManager manager(cloud, L"QvBench");
    Orvex::CachedItem item = site.Item(0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!manager.DownloadExternalItem(item, true)) state.SkipWithError("GET failed");
    g_getNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_DownloadSmallFile)->Unit(benchmark::kMicrosecond);

// The setup downloads every item once with true, so each cached copy exists. Clearing the journal
// afterwards leaves only the polls' own requests to be counted.
void BM_DownloadExternalItemUnchanged(benchmark::State& state)
{
    Site& site = TheSite();
    QvUtils::OrvexSettings cloud;
    Orvex::OrvexDownloadManager manager(cloud, L"QvBench");
    std::vector<Orvex::CachedItem> items;
    for (int i = 0; i < kFiles; ++i) {
        items.push_back(site.Item(i));
        if (!manager.DownloadExternalItem(items.back(), true)) state.SkipWithError("setup GET failed");
    }
    site.Server().ClearJournal();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (Orvex::CachedItem& item : items)
            if (manager.DownloadExternalItem(item, false)) state.SkipWithError("a current copy was downloaded");
    const double pollNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    // The number of single-item polls, e.g. 3 iterations × 200 files = 600. With 600 HEADs in the
    // journal, heads_per_item is 1.
    const double polls = static_cast<double>(state.iterations()) * kFiles;
    // A total since the journal was cleared, not a per-poll rate: any GET at all shows up as a
    // nonzero count.
    state.counters["gets"] = static_cast<double>(site.Server().JournalWhere("method", "GET").size());
    state.counters["heads_per_item"] = static_cast<double>(site.Server().JournalWhere("method", "HEAD").size()) / polls;
    // One whole poll of all 200 items, compared with the time of one GET.
    if (g_getNs > 0) state.counters["ratio_to_one_get"] = pollNs / g_getNs;
}
BENCHMARK(BM_DownloadExternalItemUnchanged)->Unit(benchmark::kMillisecond);

// A map of kMapItems items, saved once.
const fs::path& MapFolder()
{
    // Built once, on first use. Each item gets a distinct time stamp and last-seen time through
    // +i, and the process aborts if the save fails, since the map benchmarks cannot run without
    // the file.
    static const fs::path folder = [] {
        const fs::path path = TheSite().Folder() / "map";
        fs::create_directories(path / "Store");
        Orvex::CachedItemManager map(path.wstring());
        for (int i = 0; i < kMapItems; ++i) {
            auto item = std::make_unique<Orvex::CachedItem>();
            item->SetOriginalLocation(L"https://cdn.example/media/" + std::to_wstring(i) + L".png?v=1");
            item->SetCachedLocation((path / "Store" / (std::to_string(i) + ".png")).wstring());
            item->SetTimestamp(133485408000000000LL + i);
            item->SetLastTimeInSlide(1700000000 + i);
            item->SetId(L"media-" + std::to_wstring(i));
            map.AddItem(std::move(item));
        }
        if (!map.SaveMap()) std::abort();
        return path;
    }();
    return folder;
}

// Reads the saved map file whole into a string. This is the byte-level baseline that LoadMap is
// compared against.
std::string MapBytes()
{
    std::ifstream in(MapFolder() / "replicationmap.json", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double g_readNs = 0;
double g_writeNs = 0;

void BM_ReadMapBytes(benchmark::State& state)
{
    // Called before the clock starts, so that building and saving the map on first use is not
    // timed.
    MapFolder();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(MapBytes());
    g_readNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_ReadMapBytes)->Unit(benchmark::kMicrosecond);

void BM_LoadMap(benchmark::State& state)
{
    Orvex::CachedItemManager map(MapFolder().wstring());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!map.ReloadMap() || map.Items().size() != kMapItems) state.SkipWithError("the map did not load");
    const double ns = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    // Uses the read time from BM_ReadMapBytes, which is registered just before; the counter is
    // omitted if that benchmark did not run.
    if (g_readNs > 0) state.counters["ratio_to_bytes"] = ns / g_readNs;
}
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMicrosecond);

void BM_WriteMapBytes(benchmark::State& state)
{
    const std::string bytes = MapBytes();
    // Writes to a separate file, so the saved map stays intact for the load and save benchmarks.
    const fs::path file = MapFolder() / "copy.json";
    const auto start = std::chrono::steady_clock::now();
    // The stream is opened with truncation and closed at the end of each iteration, so opening,
    // writing and closing all fall inside the timing.
    for (auto _ : state) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    g_writeNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_WriteMapBytes)->Unit(benchmark::kMicrosecond);

void BM_SaveMap(benchmark::State& state)
{
    Orvex::CachedItemManager map(MapFolder().wstring());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!map.SaveMap()) state.SkipWithError("the map was not saved");
    const double ns = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    // Compared with writing the same bytes in BM_WriteMapBytes, and only when that benchmark ran.
    if (g_writeNs > 0) state.counters["ratio_to_bytes"] = ns / g_writeNs;
}
BENCHMARK(BM_SaveMap)->Unit(benchmark::kMicrosecond);

// A slide document of 200 thingies, each with variables, media and a widget.
const fs::path& ContentFile()
{
    // Written once, to the site's folder: 200 thingies with ids t0 to t199, each pointing at the
    // single included template "tpl".
    static const fs::path file = [] {
        std::string text = R"({"data":[)";
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(i);
            text += (i ? "," : "") + std::string(R"({"type":"thingie","id":"t)") + n +
                    R"(","attributes":{"duration":10,"outputs":["tv","screensaver"],"variables":[)"
                    R"({"attributes":{"key":"title","value":"Slide )" + n + R"(","type":"text"}},)"
                    R"({"attributes":{"key":"count","value":)" + n + R"(,"type":"number"}}],)"
                    R"("media":[{"attributes":{"key":"Picture","file_url":"https://cdn.example/)" + n +
                    R"(.jpg","mime_type":"image/jpeg","options":{"object_fit":"fill","position_x":0.5}}}],)"
                    R"("widgets":[{"attributes":{"key":"News","url":"https://feed.example/)" + n +
                    R"(","item_root_path":"items","field_mappings":[{"title":"items/title"}]}}]},)"
                    R"("relationships":{"template":{"data":{"id":"tpl"}}}})";
        }
        text += R"(],"included":[{"type":"template","id":"tpl","attributes":{"file_url":"https://cdn.example/t.zip"}}]})";
        const fs::path path = TheSite().Folder() / "thingies.json";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }();
    return file;
}

double g_parseNs = 0;

void BM_ParseContentBytes(benchmark::State& state)
{
    std::ifstream in(ContentFile(), std::ios::binary);
    // The file is read before the clock starts, and a fresh document is parsed on each iteration,
    // so only parsing is timed.
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(bytes.c_str(), bytes.size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    g_parseNs = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
}
BENCHMARK(BM_ParseContentBytes)->Unit(benchmark::kMicrosecond);

void BM_ReadOrvexContent(benchmark::State& state)
{
    const std::wstring path = ContentFile().wstring();
    const auto start = std::chrono::steady_clock::now();
    // A result holding anything other than 200 thingies marks the run as failed.
    for (auto _ : state)
        if (Orvex::ReadOrvexContent(path)->Thingies().size() != 200) state.SkipWithError("the document did not read");
    const double ns = NsPerIteration(std::chrono::steady_clock::now() - start, state.iterations());
    // The ratio against the plain JSON parse from BM_ParseContentBytes, omitted if that benchmark
    // did not run.
    if (g_parseNs > 0) state.counters["ratio_to_parse"] = ns / g_parseNs;
}
BENCHMARK(BM_ReadOrvexContent)->Unit(benchmark::kMicrosecond);

} // namespace
