// Web pages: a page loaded (WEBKIT_LOAD_FINISHED) through the factory's
// browser cache (StartBrowser, the host, its frame and the web core's view),
// against a bare WebKitWebView loading the same page in the same run; and
// the player process's memory over 500 hide, suspend and show cycles and
// 100 create and release cycles after a warm-up, in rounds (a leak grows
// each round alike, a filling cache in the first ones), resident and as the
// allocator's bytes in use, with the web processes' memory beside it; and
// the bytes in use per create cycle of a bare view against a host, which
// tells WebKit's share from ours. Needs a display (scripts/bench gives one).
#include "Common/media/BrowserCache.h"
#include "Common/media/BrowserPage.h"
#include "Common/media/BrowserWindowEdge.h"
#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ShapedObject.h"
#include "Platform/Web/WebView.h"
#include "ServedFolder.h"
#include "support/web/BrowserStage.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <dirent.h>
#include <malloc.h>

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kPage = "<html><body style='margin:0;background:#00ff00'><p>page</p></body></html>";

bool Display()
{
    static const bool ready = [] {
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

void RunUntil(const std::function<bool()>& done)
{
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

std::unique_ptr<QvCommon::Object> WebObject(const std::string& url)
{
    auto content = std::make_shared<QvLib::ContentObjectBrowser>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(std::wstring(url.begin(), url.end()).c_str())));
    auto object = std::make_unique<QvCommon::Object>();
    object->SetName(CStringW(L"web"));
    object->SetBrowserPart(std::make_unique<BrowserPart>(content));
    QvLib::ObjectEdges edges = object->GetEdges();
    const int values[] = {100, 50, 300, 200};
    for (std::size_t i = 0; i < edges.size(); ++i) edges[i].pixel = edges[i].pixelFloat = values[i];
    object->SetEdges(edges);
    return object;
}

// Stopped with the program's static objects, so no server outlives it.
QvBench::ServedFolder& Pages()
{
    static QvBench::ServedFolder served("qv-web-bench");
    static const bool written = static_cast<bool>(std::ofstream(served.Root() / "page.html") << kPage);
    (void)written;
    return served;
}

std::string PageUrl() { return Pages().Url("typed/page.html"); }

// A bare WebKitWebView in the stage loads the page and goes.
void LoadBareView(const QvTest::BrowserStage& stage, const std::string& url)
{
    GtkWidget* view = webkit_web_view_new_with_context(QvPlatform::Web::WebContext());
    gtk_widget_set_size_request(view, 200, 150);
    gtk_fixed_put(GTK_FIXED(stage.Fixed()), view, 100, 50);
    gtk_widget_show(view);
    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    RunUntil([&] { return finished; });
    gtk_widget_destroy(view);
}

void BM_BareWebViewLoad(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no display");
    QvTest::BrowserStage stage;
    const std::string url = PageUrl();
    for (auto _ : state) LoadBareView(stage, url);
}
// Each load starts a web process: a fixed number of loads keeps the run short.
BENCHMARK(BM_BareWebViewLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_StartBrowserLoad(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no display");
    QvTest::BrowserStage stage;
    QvCommon::BrowserCache cache(nullptr);
    cache.Configure(true, false, L"");
    auto object = WebObject(PageUrl());
    for (auto _ : state) {
        cache.StartBrowser(nullptr, object.get(), L"", L"");
        auto* host = static_cast<QvCommon::BrowserWindowEdge*>(cache.Hosts().back().get());
        RunUntil([&] { return host->Page()->FinishedLoads() > 0; });
        cache.ReleaseAll();
    }
}
BENCHMARK(BM_StartBrowserLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Resident kilobytes of a process (VmRSS of /proc/PID/status).
double ResidentKb(const std::string& pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// The web processes are this process's children named WebKit*.
double WebProcessesKb()
{
    double total = 0;
    const std::string self = std::to_string(::getpid());
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos || line.find("(WebKit") == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            std::string state, parent;
            rest >> state >> parent;
            if (parent == self) total += ResidentKb(pid);
        }
        ::closedir(proc);
    }
    return total;
}

// Bytes the allocator has handed out and not taken back (mallinfo2), in
// kilobytes: what a leak of the program's own allocations would grow.
double HeapInUseKb()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// The host cycles of the memory goal, over one object of the page.
class HostCycles {
public:
    HostCycles() : m_cache(nullptr), m_object(WebObject(PageUrl())) { m_cache.Configure(true, false, L""); }

    // Hide, suspend and show of one host, the scripts they start run out.
    void Show(int cycles)
    {
        m_cache.StartBrowser(nullptr, m_object.get(), L"", L"");
        auto* host = static_cast<QvCommon::BrowserWindowEdge*>(m_cache.Hosts().back().get());
        RunUntil([&] { return host->Page()->FinishedLoads() > 0; });
        for (int i = 0; i < cycles; ++i) {
            host->HideBrowser();
            host->Suspend();
            host->ShowBrowser();
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
        m_cache.ReleaseAll();
        Settle();
    }
    // A host made, its page loaded, and the host released.
    void Create(int cycles)
    {
        for (int i = 0; i < cycles; ++i) {
            m_cache.StartBrowser(nullptr, m_object.get(), L"", L"");
            auto* made = static_cast<QvCommon::BrowserWindowEdge*>(m_cache.Hosts().back().get());
            RunUntil([&] { return made->Page()->FinishedLoads() > 0; });
            m_cache.ReleaseAll();
        }
        Settle();
    }

private:
    static void Settle()
    {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    QvCommon::BrowserCache m_cache;
    std::unique_ptr<QvCommon::Object> m_object;
};

struct Memory {
    double rss = 0, heap = 0;
    static Memory Now()
    {
        return {ResidentKb(std::to_string(::getpid())), HeapInUseKb()};
    }
};

void BM_HostCyclesMemory(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no display");
    QvTest::BrowserStage stage;
    HostCycles cycles;
    cycles.Show(20); // warm-up
    cycles.Create(5);
    // Rounds of the goal's cycles: a leak grows by the same each round, a
    // cache that fills up grows in the first only.
    const int rounds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Memory start = Memory::Now();
        for (int round = 1; round <= rounds; ++round) {
            const Memory before = Memory::Now();
            cycles.Show(500);
            const Memory shown = Memory::Now();
            cycles.Create(100);
            const Memory made = Memory::Now();
            const std::string n = std::to_string(round);
            state.counters["r" + n + "_show_rss_kb"] = shown.rss - before.rss;
            state.counters["r" + n + "_show_heap_kb"] = shown.heap - before.heap;
            state.counters["r" + n + "_create_rss_kb"] = made.rss - shown.rss;
            state.counters["r" + n + "_create_heap_kb"] = made.heap - shown.heap;
        }
        const Memory end = Memory::Now();
        state.counters["rss_drift_kb"] = (end.rss - start.rss) / rounds;
        state.counters["heap_drift_kb"] = (end.heap - start.heap) / rounds;
    }
    state.counters["web_processes_kb"] = WebProcessesKb();
}
BENCHMARK(BM_HostCyclesMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(3);

// Where the memory of a created and released page goes: the allocator's
// bytes in use over 100 create cycles of a bare WebKitWebView loading the
// page (WebKit's and GTK's own share) against 100 of a host through the
// cache (the same plus ours), per cycle.
void BM_CreateCyclesHeap(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no display");
    QvTest::BrowserStage stage;
    const std::string url = PageUrl();
    HostCycles hosts;
    const bool bare = state.range(0) == 0;
    const auto one = [&] {
        if (!bare) return hosts.Create(1);
        LoadBareView(stage, url);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    };
    for (int i = 0; i < 5; ++i) one(); // warm-up
    constexpr int kCycles = 100;
    for (auto _ : state) {
        const Memory before = Memory::Now();
        for (int i = 0; i < kCycles; ++i) one();
        const Memory after = Memory::Now();
        state.counters["heap_kb_per_cycle"] = (after.heap - before.heap) / kCycles;
        state.counters["rss_kb_per_cycle"] = (after.rss - before.rss) / kCycles;
    }
    state.SetLabel(bare ? "bare WebKitWebView" : "host through the cache");
}
BENCHMARK(BM_CreateCyclesHeap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(0)->Arg(1);

} // namespace

