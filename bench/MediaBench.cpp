// Media through the Media Foundation engine (its "MF Window" over a main
// window, the media core's playbin) against a bare playbin with the same
// sinks (gtksink in a GtkFixed at the same place and size, sound into a
// clocked fakesink) in the same run:
// - the first video frame drawn, from Play to the sink widget's first draw
//   that shows a frame ("ratio_to_bare", goal at most 1.2);
// - the process's CPU time over 10 s of a generated 1080p clip played to
//   its end ("cpu_ratio_to_bare", goal at most 1.15);
// - the resident memory after 20 warm-up loops of a 0.5 s clip, then after
//   500 more loops ("rss_loops_drift_kb") and 200 open and close cycles
//   ("rss_drift_kb", goal under 1024), each with nothing open; beside it the
//   same cycles of a bare playbin, for what GStreamer and GTK keep.
// Needs a display (scripts/bench gives one).
#include "Common/media/MfPlayerManager.h"
#include "Lib/logic/Values.h"
#include "Lib/model/ContentObjects.h"
#include "Lib/model/ShapedObject.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/Runtime.h"
#include "Platform/Ui/MessageLoop.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "support/media/MediaFixtures.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr RECT kVideo{100, 50, 420, 290};
constexpr RECT kLargeVideo{0, 0, 640, 360};

// The clips, written once into a folder of their own: the red 320 x 240
// clip of 2 s, the 0.5 s clip, and 10 s of 1080p.
struct Clips {
    Clips()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-media-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        folder = pattern;
        red = folder / "red.ogg";
        shortClip = folder / "short.ogg";
        large = folder / "large.ogg";
        ready = QvTest::WriteOggClip(red, 2.0) && QvTest::WriteOggClip(shortClip, 0.5) &&
                QvTest::WriteOggClip(large, 10.0, 1920, 1080, "smpte");
    }
    ~Clips()
    {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    static Clips& Get()
    {
        static Clips clips;
        return clips;
    }

    std::filesystem::path folder, red, shortClip, large;
    bool ready = false;
};

// GTK, the thread's message loop on GLib's, and a shown main window of a
// class that counts the engine's notices.
struct Stage {
    // Null without a display. The stage goes before the window layer's own
    // statics, which it was made after.
    static Stage* Get()
    {
        static const bool display = [] {
            g_setenv("NO_AT_BRIDGE", "1", TRUE);
            return gtk_init_check(nullptr, nullptr) != FALSE;
        }();
        if (!display) return nullptr;
        static Stage stage;
        return &stage;
    }

    Stage()
    {
        QvPlatform::Media::OverrideAudioOutput(false);
        QvPlatform::UseGtkWindows();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Stage::Procedure;
        windowClass.lpszClassName = L"MediaBenchWindow";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, L"MediaBenchWindow", L"bench", WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0,
                                 800, 600, nullptr, nullptr, nullptr, nullptr);
        RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(QvPlatform::GtkWindowOf(window))) != FALSE; });
        // The bare playbin's window: the same size, its widget at the same place.
        bare = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_default_size(GTK_WINDOW(bare), 800, 600);
        fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(bare), fixed);
        gtk_widget_show_all(bare);
        RunUntil([&] { return gtk_widget_get_mapped(bare) != FALSE; });
    }

    ~Stage()
    {
        DestroyWindow(window);
        gtk_widget_destroy(bare);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == QvCommon::QV_DIRECTSHOW_NOTIFICATION) {
            ++Get()->notices;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Runs GLib's loop, which dispatches the thread's messages too.
    static void RunUntil(const std::function<bool()>& done)
    {
        while (!done()) g_main_context_iteration(nullptr, TRUE);
    }

    QvPlatform::MessageLoop loop;
    HWND window = nullptr;
    GtkWidget* bare = nullptr;
    GtkWidget* fixed = nullptr;
    int notices = 0;
};

std::unique_ptr<QvCommon::Object> MediaObject(const std::filesystem::path& path, int event, RECT rect)
{
    auto content = std::make_shared<QvLib::ContentObjectMedia>();
    content->SetSource(std::make_shared<QvLib::Text>(CStringW(path.wstring().c_str())));
    content->SetEventKind(event);
    auto object = std::make_unique<QvCommon::Object>();
    object->SetMediaPart(std::make_unique<MediaPart>(content));
    QvLib::ObjectEdges edges = object->GetEdges();
    const int values[] = {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                          static_cast<int>(rect.bottom)};
    for (std::size_t i = 0; i < edges.size(); ++i) edges[i].pixel = edges[i].pixelFloat = values[i];
    object->SetEdges(edges);
    return object;
}

// Frames the video sink has rendered (its stats).
std::uint64_t RenderedFrames(GstElement* sink)
{
    GstStructure* stats = nullptr;
    g_object_get(sink, "stats", &stats, nullptr);
    guint64 rendered = 0;
    if (stats) {
        gst_structure_get_uint64(stats, "rendered", &rendered);
        gst_structure_free(stats);
    }
    return rendered;
}

// Watches a sink widget for its first draw after the sink rendered a frame
// of playback: the same test for the engine's player and the bare playbin.
class FirstFrame {
public:
    FirstFrame(GtkWidget* widget, std::function<std::uint64_t()> rendered)
        : m_widget(widget), m_rendered(std::move(rendered))
    {
        m_handler = g_signal_connect_after(widget, "draw", G_CALLBACK(&FirstFrame::OnDraw), this);
    }
    ~FirstFrame() { g_signal_handler_disconnect(m_widget, m_handler); }
    FirstFrame(const FirstFrame&) = delete;
    FirstFrame& operator=(const FirstFrame&) = delete;
    bool Drawn() const { return m_drawn; }

private:
    static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer data)
    {
        auto* self = static_cast<FirstFrame*>(data);
        if (self->m_rendered() > 0) self->m_drawn = true;
        return FALSE;
    }
    GtkWidget* m_widget;
    std::function<std::uint64_t()> m_rendered;
    gulong m_handler = 0;
    bool m_drawn = false;
};

// A bare playbin as the core builds one (video, audio and soft volume; the
// aspect kept), with the same sinks, its widget where the engine puts its
// video; playing from construction.
class BarePlaybin {
public:
    BarePlaybin(const std::filesystem::path& path, RECT rect)
    {
        m_pipeline = gst_element_factory_make("playbin", nullptr);
        gst_object_ref_sink(m_pipeline);
        m_sink = gst_element_factory_make("gtksink", nullptr);
        g_object_set(m_sink, "force-aspect-ratio", TRUE, nullptr);
        g_object_get(m_sink, "widget", &m_widget, nullptr);
        GstElement* audio = gst_element_factory_make("fakesink", nullptr);
        g_object_set(audio, "sync", TRUE, nullptr);
        gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
        constexpr guint kVideoAudioSoftVolume = 0x1 | 0x2 | 0x10;
        g_object_set(m_pipeline, "uri", uri, "flags", kVideoAudioSoftVolume, "force-aspect-ratio", TRUE,
                     "video-sink", m_sink, "audio-sink", audio, nullptr);
        g_free(uri);
        gtk_widget_set_size_request(m_widget, rect.right - rect.left, rect.bottom - rect.top);
        gtk_fixed_put(GTK_FIXED(Stage::Get()->fixed), m_widget, rect.left, rect.top);
        gtk_widget_show(m_widget);
        GstBus* bus = gst_element_get_bus(m_pipeline);
        m_watch = gst_bus_add_watch(bus, &BarePlaybin::OnMessage, this);
        gst_object_unref(bus);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~BarePlaybin()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        g_source_remove(m_watch);
        gtk_widget_destroy(m_widget);
        g_object_unref(m_widget);
        gst_object_unref(m_pipeline);
    }
    BarePlaybin(const BarePlaybin&) = delete;
    BarePlaybin& operator=(const BarePlaybin&) = delete;

    GtkWidget* Widget() const { return m_widget; }
    std::uint64_t Rendered() const { return RenderedFrames(m_sink); }
    bool Ended() const { return m_ended; }

private:
    static gboolean OnMessage(GstBus*, GstMessage* message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            static_cast<BarePlaybin*>(data)->m_ended = true;
        return TRUE;
    }
    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
    GtkWidget* m_widget = nullptr;
    guint m_watch = 0;
    bool m_ended = false;
};

// The engine's only player.
const QvCommon::MfPlayerObject* OnlyPlayer(const QvCommon::MfPlayerManager& engine)
{
    const auto players = engine.Players();
    return players.size() == 1 ? players.front() : nullptr;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
    return 0;
}

// Lets GTK and the message queue finish what closing left.
void Settle()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool Ready(benchmark::State& state)
{
    if (!Stage::Get()) {
        state.SkipWithError("no display");
        return false;
    }
    if (!Clips::Get().ready) {
        state.SkipWithError("GStreamer could not write the clips");
        return false;
    }
    return true;
}

double Ns(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double, std::nano>(elapsed).count();
}

double g_bareFirstFrameNs = 0;
double g_bareCpuSeconds = 0;

// First, while nothing else has played in the process: what a looping
// medium and open and close cycles leave resident.
void BM_EngineLoopsAndCyclesMemory(benchmark::State& state)
{
    if (!Ready(state)) return;
    QvCommon::MfPlayerManager engine;
    auto looping = MediaObject(Clips::Get().shortClip, QvCommon::kMediaLoop, kVideo);
    const auto loopsUntil = [&](std::uint64_t loops) {
        const QvCommon::MfPlayerObject* player = OnlyPlayer(engine);
        Stage::RunUntil([&] { return !player || player->Core()->LoopCount() >= loops || player->IsFinished(); });
        return player && player->Core()->LoopCount() >= loops;
    };
    for (auto _ : state) {
        // Both figures are taken with nothing open.
        engine.Play(Stage::Get()->window, looping.get());
        if (!loopsUntil(20)) return state.SkipWithError("the clip did not loop");
        engine.CloseAll();
        Settle();
        const double before = ResidentKb();
        engine.Play(Stage::Get()->window, looping.get());
        if (!loopsUntil(500)) return state.SkipWithError("the clip stopped looping");
        engine.CloseAll();
        Settle();
        state.counters["rss_loops_drift_kb"] = ResidentKb() - before;
        for (int i = 0; i < 200; ++i) {
            engine.Play(Stage::Get()->window, looping.get());
            Settle();
            engine.CloseAll();
        }
        Settle();
        state.counters["rss_before_kb"] = before;
        state.counters["rss_drift_kb"] = ResidentKb() - before;
    }
}
BENCHMARK(BM_EngineLoopsAndCyclesMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same open and close cycles of a bare playbin (to its first frame
// drawn, as the engine's Play prerolls), after 20 of them as a warm-up.
void BM_BarePlaybinCyclesMemory(benchmark::State& state)
{
    if (!Ready(state)) return;
    const auto cycles = [](int count) {
        for (int i = 0; i < count; ++i) {
            BarePlaybin bare(Clips::Get().shortClip, kVideo);
            FirstFrame first(bare.Widget(), [&] { return bare.Rendered(); });
            Stage::RunUntil([&] { return first.Drawn() || bare.Ended(); });
        }
        Settle();
    };
    for (auto _ : state) {
        cycles(20);
        const double before = ResidentKb();
        cycles(200);
        state.counters["rss_drift_kb"] = ResidentKb() - before;
    }
}
BENCHMARK(BM_BarePlaybinCyclesMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One bare playbin of the red clip until its first frame is drawn; the
// time it took.
double BareFirstFrameNs()
{
    const auto start = std::chrono::steady_clock::now();
    BarePlaybin bare(Clips::Get().red, kVideo);
    {
        FirstFrame first(bare.Widget(), [&] { return bare.Rendered(); });
        Stage::RunUntil([&] { return first.Drawn() || bare.Ended(); });
    }
    return Ns(std::chrono::steady_clock::now() - start);
}

void BM_BarePlaybinFirstFrame(benchmark::State& state)
{
    if (!Ready(state)) return;
    // The plugins and the sink's first widget load once per process.
    BareFirstFrameNs();
    Settle();
    double total = 0;
    for (auto _ : state) {
        total += BareFirstFrameNs();
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
    }
    g_bareFirstFrameNs = total / static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = g_bareFirstFrameNs / 1e6;
}
BENCHMARK(BM_BarePlaybinFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The engine's Play of the red clip until its first frame is drawn; the
// time it took, or nothing when the clip did not open. The medium stays.
std::optional<double> EngineFirstFrameNs(QvCommon::MfPlayerManager& engine, QvCommon::Object& object)
{
    const auto start = std::chrono::steady_clock::now();
    engine.Play(Stage::Get()->window, &object);
    const QvCommon::MfPlayerObject* player = OnlyPlayer(engine);
    if (!player || !player->Core()->VideoWidget()) return std::nullopt;
    FirstFrame first(static_cast<GtkWidget*>(player->Core()->VideoWidget()),
                     [player] { return player->Core()->RenderedFrames(); });
    Stage::RunUntil([&] { return first.Drawn() || player->IsFinished(); });
    return Ns(std::chrono::steady_clock::now() - start);
}

void BM_EngineFirstFrame(benchmark::State& state)
{
    if (!Ready(state)) return;
    QvCommon::MfPlayerManager engine;
    auto object = MediaObject(Clips::Get().red, QvCommon::kMediaPlayOnce, kVideo);
    // As for the bare playbin: a first play outside the measure.
    EngineFirstFrameNs(engine, *object);
    engine.CloseAll();
    Settle();
    double total = 0;
    for (auto _ : state) {
        const std::optional<double> ns = EngineFirstFrameNs(engine, *object);
        if (!ns) return state.SkipWithError("the clip did not open");
        total += *ns;
        state.PauseTiming();
        engine.CloseAll();
        Settle();
        state.ResumeTiming();
    }
    const double ns = total / static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = ns / 1e6;
    if (g_bareFirstFrameNs > 0) state.counters["ratio_to_bare"] = ns / g_bareFirstFrameNs;
}
BENCHMARK(BM_EngineFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_BarePlaybinCpu1080p(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        {
            BarePlaybin bare(Clips::Get().large, kLargeVideo);
            Stage::RunUntil([&] { return bare.Ended(); });
        }
        Settle();
        g_bareCpuSeconds = CpuSeconds() - cpu;
    }
    state.counters["cpu_s"] = g_bareCpuSeconds;
}
BENCHMARK(BM_BarePlaybinCpu1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_EngineCpu1080p(benchmark::State& state)
{
    if (!Ready(state)) return;
    QvCommon::MfPlayerManager engine;
    auto object = MediaObject(Clips::Get().large, QvCommon::kMediaPlayOnce, kLargeVideo);
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        const int notices = Stage::Get()->notices;
        engine.Play(Stage::Get()->window, object.get());
        Stage::RunUntil([&] { return Stage::Get()->notices > notices; });
        engine.CloseAll();
        Settle();
        cpuSeconds = CpuSeconds() - cpu;
    }
    state.counters["cpu_s"] = cpuSeconds;
    if (g_bareCpuSeconds > 0) state.counters["cpu_ratio_to_bare"] = cpuSeconds / g_bareCpuSeconds;
}
BENCHMARK(BM_EngineCpu1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);


} // namespace
