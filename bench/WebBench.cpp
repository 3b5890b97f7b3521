// Web pages: a page loaded (WEBKIT_LOAD_FINISHED) through the factory's
// browser cache (StartBrowser, the host, its frame and the web core's view),
// against a bare WebKitWebView loading the same page in the same run; and
// the player process's resident memory over 500 hide, suspend and show
// cycles and 100 create and release cycles after a warm-up, with the web
// processes' memory beside it. Needs a display (scripts/bench gives one).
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

#include <fstream>
#include <sstream>

namespace {

// The page every load benchmark fetches; Pages() writes it to page.html.
constexpr const char* kPage = "<html><body style='margin:0;background:#00ff00'><p>page</p></body></html>";

// Runs gtk_init_check once per process, after setting WEBKIT_DISABLE_COMPOSITING_MODE, and caches
// whether a display was found; every benchmark skips with an error when it was not.
bool Display()
{
    static const bool ready = [] {
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        return gtk_init_check(nullptr, nullptr) != FALSE;
    }();
    return ready;
}

// There is no time limit: the call returns only once done() holds after some dispatched event.
void RunUntil(const std::function<bool()>& done)
{
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// The URL is widened byte by byte, which keeps an ASCII URL unchanged; each edge gets its value in
// both pixel and pixelFloat, in the order GetEdges returns them.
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
    // The initializer of written runs only on the first call, and the temporary stream closes at
    // the end of that expression, so the page is complete before any URL is handed out.
    static const bool written = static_cast<bool>(std::ofstream(served.Root() / "page.html") << kPage);
    (void)written;
    return served;
}

std::string PageUrl() { return Pages().Url("typed/page.html"); }

void BM_BareWebViewLoad(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no display");
    QvTest::BrowserStage stage;
    const std::string url = PageUrl();
    // Each iteration pays for a new view in the shared web context, placed at 100, 50 with a 200
    // by 150 size request, and destroys it after WEBKIT_LOAD_FINISHED.
    for (auto _ : state) {
        GtkWidget* view = webkit_web_view_new_with_context(QvPlatform::Web::WebContext());
        gtk_widget_set_size_request(view, 200, 150);
        gtk_fixed_put(GTK_FIXED(stage.Fixed()), view, 100, 50);
        gtk_widget_show(view);
        bool finished = false;
        // The unary + turns the capture-free lambda into the function pointer G_CALLBACK needs;
        // data points at this iteration's flag, which outlives the view.
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                         }),
                         &finished);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
        RunUntil([&] { return finished; });
        gtk_widget_destroy(view);
    }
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
    // Each iteration starts a host, waits until its page reports a finished load and releases
    // every host; the last entry of Hosts() is taken as the host to wait on.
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
    // std::stod skips the spaces after "VmRSS:" and stops at " kB", so "VmRSS:   20480 kB" gives
    // 20480; an unreadable file or a missing line gives 0.
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// The web processes are this process's children named WebKit*.
double WebProcessesKb()
{
    // Only direct children of this process count, and only those whose stat line holds "(WebKit".
    double total = 0;
    const std::string self = std::to_string(::getpid());
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const std::string pid = entry->d_name;
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat("/proc/" + pid + "/stat");
            std::string line;
            std::getline(stat, line);
            // The last ')' is taken because a name can hold one; after it come a space, the state
            // and the parent id, so "412 (WebKitWebProcess) S 400" gives parent "400".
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

void BM_HostCyclesMemory(benchmark::State& state)
{
    if (!Display()) return state.SkipWithError("no display");
    QvTest::BrowserStage stage;
    QvCommon::BrowserCache cache(nullptr);
    cache.Configure(true, false, L"");
    auto object = WebObject(PageUrl());
    // One round is showCycles hide, suspend and show passes on one host, then createCycles full
    // start, load and release passes.
    const auto cycles = [&](int showCycles, int createCycles) {
        cache.StartBrowser(nullptr, object.get(), L"", L"");
        auto* host = cache.Hosts().back().get();
        for (int i = 0; i < showCycles; ++i) {
            host->HideBrowser();
            host->Suspend();
            host->ShowBrowser();
            // With may_block FALSE the call returns FALSE once nothing is pending, so this loop
            // drains events without waiting.
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
        cache.ReleaseAll();
        for (int i = 0; i < createCycles; ++i) {
            cache.StartBrowser(nullptr, object.get(), L"", L"");
            auto* made = static_cast<QvCommon::BrowserWindowEdge*>(cache.Hosts().back().get());
            RunUntil([&] { return made->Page()->FinishedLoads() > 0; });
            cache.ReleaseAll();
        }
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    };
    // The warm-up puts first-use allocations before the baseline, so the drift counts only what
    // the measured round leaves behind.
    cycles(20, 5); // warm-up
    const std::string self = std::to_string(::getpid());
    const double before = ResidentKb(self);
    for (auto _ : state) cycles(500, 100);
    state.counters["rss_drift_kb"] = ResidentKb(self) - before;
    // Unlike rss_drift_kb, this is the children's total at the end, not a difference.
    state.counters["web_processes_kb"] = WebProcessesKb();
}
BENCHMARK(BM_HostCyclesMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
