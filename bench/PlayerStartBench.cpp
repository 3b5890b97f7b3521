// From exec to the first paint of the built player on the display (Xvfb
// under scripts/bench), each run in a home of its own with an empty cache:
// the player is started on a channel file, its update copies the channel
// into the cache, and the time counted ends when the first slide's colour
// shows in the middle of the screen (the player full screen, no toolbar).
//
// - BM_BareWindow: the yardstick, a GTK window that paints the same colour
//   full screen (BareWindow.cpp).
// - BM_PlayerOneSlide: a channel of one slide; goal: at most 1.5 times the
//   bare window ("ratio_to_bare_window").
// - BM_OneRead: one read of a channel of 10,000 slides into the slide model
//   in a fresh process, as the player reads it.
// - BM_PlayerTenThousandSlides: the player on that channel; goal: at most 1.3
//   times one read ("ratio_to_one_read").
//
// Times are the median of the runs, wall clock: the start of a program is
// what a user waits for.

#include "BenchGoal.h"
#include "ChannelBenchFile.h"
#include "TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros would rename names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The colour of every first slide and of the bare window.
constexpr unsigned long kFirstSlideColour = 0xC81E1E; // 200 30 30
constexpr auto kPatience = std::chrono::seconds(120);

void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A slide of the many-slide channel: variables, a design, a condition,
// texts, shapes, a clock, a time display and a function, and no file, so
// that the update copies the channel file only. The first slide comes
// without a transition: the time counted is that of the read, not of a fade.
std::string ManySlide(int n)
{
    const std::string id = std::to_string(n);
    return "SLIDE \"Slide " + id + "\"\nRATIO 16:9\nBEGIN\n  ID " + id + "\n"
           "  VAR_BEGIN\n    NUMBER $price {12}\n    TEXT $title {\"Caf\xC3\xA9 ^\"Sp\xC3\xA9" "cial^\"\"}\n"
           "    COLOR $accent {255 128 0}\n    COUNTER $SALE {18:00:00;HH:MM:SS left;down}\n  VAR_END\n"
           "  DESIGN_BEGIN\n    DESIGN_NAME \"Headline\"\n    COLOR 10 20 30 TO 40 50 60\n"
           "    FONT \"Liberation Sans\" 48\n    STYLE 1\n    JUSTIFY CENTER VCENTER\n    APEN 255 255 255\n"
           "  DESIGN_END\n"
           "  IF (Device.Kind.Equals(TV))\n  OBJECT_BEGIN\n    USE_DESIGN \"Headline\"\n"
           "    EXTTEXT \"Today only: $SALE(HH:MM:SS left)\" + $title\n"
           "    RECTANGLE \"Headline " + id + "\" [\"Clip\"a+10] [100:300] 6400 4800\n  OBJECT_END\n"
           "  ELSE\n  OBJECT_BEGIN\n    COLOR 0 0 0 TYPE 0\n    FONT \"Liberation Sans\" 40\n    TEXT \"Picture\"\n"
           "    ROUNDRECT \"Picture\" 0 0 3200 2400 20 20\n  OBJECT_END\n  ENDIF\n"
           "  OBJECT_BEGIN\n    COLOR 0 0 0 TYPE 0\n    TEXT \"Clip\"\n    ELLIPSE \"Clip\" 100 100 900 900\n  OBJECT_END\n"
           "  OBJECT_BEGIN\n    CLOCK_FORMAT \"HH:mm\"\n    RECTANGLE \"Clock\" 5000 0 6400 400\n  OBJECT_END\n"
           "  OBJECT_BEGIN\n    TIME_INPUT \"2026-12-24 18:00:00\"\n    TIME_OUTPUT_FORMAT \"dddd, MMMM d\"\n"
           "    RECTANGLE \"Date\" 5000 400 6400 800\n  OBJECT_END\n"
           "  OBJECT_BEGIN\n    COLOR 30 30 30 TYPE 0\n    POLY \"Shape\" FROM 0 0 TO 100 0 TO 50 80\n  OBJECT_END\n"
           "  FUNCTION_BEGIN\n    total = total + price\n  FUNCTION_END\n"
           "  COLOR 200 30 30 TYPE 0\n  SECONDS 600\n" +
           (n == 1 ? "" : "  TRANSITION \"fade\" DURATION 750\n") + "END\n";
}

// The channels, written once per process.
class Channels {
public:
    static const Channels& Get()
    {
        static const Channels channels;
        return channels;
    }
    const fs::path& OneSlide() const { return m_oneSlide; }
    const fs::path& ManySlides() const { return m_manySlides; }

private:
    Channels()
    {
        WriteText(m_oneSlide, "CHNL 1003\nTITLE \"Start\"\nSLIDE \"First\"\nBEGIN\n  ID 1\n"
                              "  COLOR 200 30 30 TYPE 0\n  SECONDS 600\nEND\n");
        std::string text = "CHNL 1003\nTITLE \"Many\"\n";
        for (int n = 1; n <= 10000; ++n)
            text += ManySlide(n);
        WriteText(m_manySlides, text);
    }

    QvBench::TempFolder m_folder{"qvbench-start"};
    fs::path m_oneSlide = m_folder.Path() / "one/one.chn";
    fs::path m_manySlides = m_folder.Path() / "many/many.chn";
};

// The screen, read as another client of the X server.
class ScreenProbe {
public:
    ScreenProbe() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display) throw std::runtime_error("no display");
    }
    ~ScreenProbe() { XCloseDisplay(m_display); }
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // The colour (0xRRGGBB) at the middle of the screen.
    unsigned long Middle() const
    {
        const int screen = DefaultScreen(m_display);
        XImage* image = XGetImage(m_display, RootWindow(m_display, screen), DisplayWidth(m_display, screen) / 2,
                                  DisplayHeight(m_display, screen) / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

private:
    Display* m_display;
};

// Waits until the test holds, polling; false when the patience ran out.
template <class Test> bool PollUntil(Test test)
{
    const auto end = Clock::now() + kPatience;
    while (!test()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Starts the program, measures until the first slide's colour shows, ends it.
double SecondsToFirstPaint(const ScreenProbe& screen, std::vector<std::string> command,
                           const std::vector<std::string>& extraEnvironment)
{
    if (!PollUntil([&] { return screen.Middle() != kFirstSlideColour; }))
        throw std::runtime_error("the screen still shows the colour");
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    std::vector<char*> argv, envp;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + command[0]);
    const bool shown = PollUntil([&] { return screen.Middle() == kFirstSlideColour; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::kill(pid, SIGTERM);
    int status = 0;
    const bool ended = PollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (!shown) throw std::runtime_error(command[0] + " showed nothing");
    return seconds;
}

// The player on the channel in a fresh home: full screen, no toolbar.
double PlayerSecondsToFirstPaint(const ScreenProbe& screen, const fs::path& channel)
{
    const QvBench::TempFolder home("qvbench-home");
    WriteText(home.Path() / "config/quorvanta/Quorvan.ini", "[Player]\nStyle=2\nPlayOptions=32\n");
    return SecondsToFirstPaint(screen, {QV_LUMIVUE_PROGRAM, channel.string()}, {"QV_HOME=" + home.Path().string()});
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the measure once per iteration, the median reported.
template <class Measure> double MedianOfRuns(benchmark::State& state, Measure measure)
{
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds.push_back(measure());
        state.SetIterationTime(seconds.back());
    }
    const double median = Median(seconds);
    state.counters["median_ms"] = median * 1000;
    return median;
}

double g_bareSeconds = 0;
double g_readSeconds = 0;

void BM_BareWindow(benchmark::State& state)
{
    const ScreenProbe screen;
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06lx", kFirstSlideColour);
    g_bareSeconds = MedianOfRuns(state, [&] { return SecondsToFirstPaint(screen, {QV_BARE_WINDOW_PROGRAM, colour}, {}); });
}
BENCHMARK(BM_BareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The player's start on the channel, against the baseline measured before.
void MeasurePlayer(benchmark::State& state, const fs::path& channel, double baseline, const char* figure,
                   double goal)
{
    const ScreenProbe screen;
    const double player = MedianOfRuns(state, [&] { return PlayerSecondsToFirstPaint(screen, channel); });
    if (baseline > 0) QvBench::ReportGoal(state, figure, player / baseline, goal);
}

void BM_PlayerOneSlide(benchmark::State& state)
{
    MeasurePlayer(state, Channels::Get().OneSlide(), g_bareSeconds, "ratio_to_bare_window", 1.5);
}
BENCHMARK(BM_PlayerOneSlide)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_OneRead(benchmark::State& state)
{
    g_readSeconds = MedianOfRuns(
        state, [&] { return QvBench::ReadChannelInChild(Channels::Get().ManySlides().string()); });
}
BENCHMARK(BM_OneRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PlayerTenThousandSlides(benchmark::State& state)
{
    MeasurePlayer(state, Channels::Get().ManySlides(), g_readSeconds, "ratio_to_one_read", 1.3);
}
BENCHMARK(BM_PlayerTenThousandSlides)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
