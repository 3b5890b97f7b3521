// What the built player costs while it shows a slide, full screen on an X
// server of the benchmark's own (1920 x 1080), beside a bare GTK window of
// the same size on the same server in the same run (ProgramUnderX.h): CPU
// milliseconds per wall second of the program ("cpu_ms_per_s") and of the X
// server meanwhile ("xserver_ms_per_s").
//
// Goals, CPU of the player per wall second:
//   a still slide (a headline, no run time)        <= 1 ms/s
//   a clock showing seconds                         <= 3 ms/s
//   an animated GIF of 10 frames a second           <= 8 ms/s
//   a ticker moving at 60 frames a second           <= 20 ms/s
// Each benchmark's label names its goal and whether it was met.

#include "ImageFixtures.h"
#include "ProgramUnderX.h"

namespace {

using namespace QvBench;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The program settles (starts, reads, paints its first frames) before the
// stretch that is measured.
constexpr std::chrono::seconds kSettle{8};
constexpr std::chrono::milliseconds kStretch{10000};

XServer& Server()
{
    static XServer server(kWidth, kHeight);
    return server;
}

// A home of its own (QV_HOME) for one program, removed at the end.
class Home {
public:
    Home()
    {
        char pattern[] = "/tmp/qvplayercpu-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        m_folder = pattern;
    }
    ~Home()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    std::filesystem::path Write(const std::string& name, const std::string& bytes) const
    {
        const auto path = m_folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    const std::filesystem::path& Path() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// One slide, full screen: a headline and the objects given, without a run
// time (no progress band).
std::string Channel(const std::string& objects)
{
    return "CHNL 1003\n"
           "SLIDE \"measured\"\nBEGIN\n  ID 1\n"
           "  OBJECT_BEGIN\n    FONT \"Liberation Sans\" 40\n    JUSTIFY CENTER VCENTER\n    APEN 255 255 255\n"
           "    TEXT \"Welcome to the lobby\"\n    RECTANGLE \"headline\" 400 300 6000 1300\n  OBJECT_END\n" +
           objects + "  COLOR 20 20 60 TYPE 0\n  SECONDS 0\nEND\n";
}

// The player on the channel, full screen, settled; its CPU over the stretch.
Cost PlayerCost(const Home& home, const std::filesystem::path& channel)
{
    home.Write("config/quorvanta/Quorvan.ini", "[Screen Saver]\nChannel=" + channel.string() +
                                                   "\n[Player]\nStyle=2\nShowToolbar=0\n");
    Program player(QV_LUMIVUE_PROGRAM, {}, {"QV_HOME=" + home.Path().string()},
                   (home.Path() / "output.txt").string());
    std::this_thread::sleep_for(kSettle);
    if (!player.Running()) throw std::runtime_error("the player ended");
    return MeasureCpu(player.Pid(), Server().Pid(), kStretch);
}

double g_bareWindowMsPerSecond = -1;

void Report(benchmark::State& state, const Cost& cost, const char* measure, double goal)
{
    state.counters["cpu_ms_per_s"] = cost.programMsPerSecond;
    state.counters["xserver_ms_per_s"] = cost.serverMsPerSecond;
    if (g_bareWindowMsPerSecond > 0) state.counters["bare_window_ms_per_s"] = g_bareWindowMsPerSecond;
    ReportGoal(state, measure, cost.programMsPerSecond, goal, "ms/s");
}

void BareGtkWindow(benchmark::State& state)
{
    Server();
    Cost cost;
    for (auto _ : state) {
        Program window(QV_BARE_WINDOW_PROGRAM, {std::to_string(kWidth), std::to_string(kHeight)});
        std::this_thread::sleep_for(kSettle);
        cost = MeasureCpu(window.Pid(), Server().Pid(), kStretch);
        state.SetIterationTime(static_cast<double>(kStretch.count()) / 1000);
    }
    g_bareWindowMsPerSecond = cost.programMsPerSecond;
    state.counters["cpu_ms_per_s"] = cost.programMsPerSecond;
    state.counters["xserver_ms_per_s"] = cost.serverMsPerSecond;
}

void Measure(benchmark::State& state, const std::string& objects, const char* measure, double goal,
             const std::function<void(const Home&)>& files = {})
{
    Server();
    Cost cost;
    for (auto _ : state) {
        const Home home;
        if (files) files(home);
        cost = PlayerCost(home, home.Write("channel/measured.chn", Channel(objects)));
        state.SetIterationTime(static_cast<double>(kStretch.count()) / 1000);
    }
    Report(state, cost, measure, goal);
}

void StillSlide(benchmark::State& state) { Measure(state, "", "still slide", 1); }

void ClockSlide(benchmark::State& state)
{
    Measure(state,
            "  OBJECT_BEGIN\n    FONT \"Liberation Sans\" 40\n    JUSTIFY CENTER VCENTER\n    APEN 255 220 120\n"
            "    CLOCK_FORMAT \"HH:mm:ss\"\n    RECTANGLE \"clock\" 2200 3500 4200 4100\n  OBJECT_END\n",
            "clock slide", 3);
}

// A 200 x 200 GIF of 10 frames of 100 ms, a bar moving across it.
std::string TenFramesASecond()
{
    QvTest::GifPicture gif;
    gif.width = gif.height = 200;
    for (int i = 0; i < 10; ++i) {
        QvTest::GifFrameSpec frame;
        frame.width = frame.height = 200;
        frame.delay = 10;
        frame.disposal = 1;
        frame.indexes.assign(200 * 200, 3);
        for (int y = 0; y < 200; ++y)
            for (int x = i * 20; x < i * 20 + 20; ++x)
                frame.indexes[static_cast<std::size_t>(y) * 200 + x] = 1;
        gif.frames.push_back(std::move(frame));
    }
    return QvTest::MakeGif(gif);
}

void GifSlide(benchmark::State& state)
{
    Measure(state,
            "  OBJECT_BEGIN\n    BIMAGE \"anim.gif\"\n    BSIZE FIT\n    BALIGN CENTER VCENTER\n"
            "    RECTANGLE \"anim\" 2400 1600 4000 3600\n  OBJECT_END\n",
            "10 fps GIF", 8, [](const Home& home) { home.Write("channel/anim.gif", TenFramesASecond()); });
}

void TickerSlide(benchmark::State& state)
{
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += "<item><title>Headline number " + std::to_string(i) + " of the day</title></item>";
    Measure(state,
            "  OBJECT_BEGIN\n    TICKER \"feeds/news.rss\"\n    TICKER_DIRECTION \"RightLeft\"\n    TICKER_SPEED 3\n"
            "    FONT \"Liberation Sans\" 15\n    APEN 255 255 255\n    COLOR 0 0 128 TYPE 0\n"
            "    RECTANGLE \"ticker\" 0 4200 6400 4800\n  OBJECT_END\n",
            "ticker at 60 fps", 20, [&](const Home& home) {
                home.Write("channel/feeds/news.rss", "<rss><channel>" + items + "</channel></rss>");
            });
}

} // namespace

#define QV_PROGRAM_BENCHMARK(f) BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
QV_PROGRAM_BENCHMARK(BareGtkWindow);
QV_PROGRAM_BENCHMARK(StillSlide);
QV_PROGRAM_BENCHMARK(ClockSlide);
QV_PROGRAM_BENCHMARK(GifSlide);
QV_PROGRAM_BENCHMARK(TickerSlide);
