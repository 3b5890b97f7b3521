// What the player costs while a static slide stands on the screen: the
// process's CPU time (user and system, getrusage) per second of wall time
// while the message loop runs the main window with its application object
// (timers, repaint thread, painting) against the same loop running a window
// without one. Both report "cpu_ms_per_s"; the player also reports the
// difference ("above_window_ms_per_s"). Windows are the window layer's
// headless ones, so the figure is the player's own work, not the X server's.

#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/StartUp.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr UINT kMeasuredMilliseconds = 2000;
constexpr UINT kSettleMilliseconds = 1500; // the channel is read and its slide painted
constexpr UINT_PTR kQuitTimer = 1;

double g_windowCpuMsPerSecond = -1;

// A home of its own (QV_HOME), removed at exit, whose configured channel is
// one static slide: a headline and a plain background, nothing that moves.
class Home {
public:
    Home()
    {
        char pattern[] = "/tmp/qvbench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        m_folder = pattern;
        ::setenv("QV_HOME", m_folder.c_str(), 1);
        Write("static.chn", "CHNL 1002\r\n"
                            "SLIDE \"still\" "
                            "OBJECT_BEGIN \"headline\" TEXT \"Welcome to the lobby\" "
                            "FONT \"Liberation Sans\" 30 APEN 255 255 255 "
                            "RECTANGLE \"headline\" 200 200 6200 1400 OBJECT_END "
                            "COLOR 20 20 60 TYPE 0 END");
        std::filesystem::create_directories(m_folder / "config/quorvanta");
        Write("config/quorvanta/Quorvan.ini",
              "[Screen Saver]\nChannel=" + (m_folder / "static.chn").string() + "\n[Player]\nShowToolbar=0\n");
    }
    ~Home()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

private:
    void Write(const char* name, const std::string& text) { std::ofstream(m_folder / name) << text; }

    std::filesystem::path m_folder;
};

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ends the loop when its timer fires.
LRESULT StopperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kQuitTimer) {
        KillTimer(window, kQuitTimer);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow(const wchar_t* className, WNDPROC procedure)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
}

// Runs the message loop for the time; the CPU milliseconds it took per wall second.
double RunLoop(HWND stopper, UINT milliseconds)
{
    SetTimer(stopper, kQuitTimer, milliseconds, nullptr);
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return (CpuSeconds() - cpuBefore) * 1000.0 / wall;
}

Home& TheHome()
{
    static Home home;
    return home;
}

void WindowWithoutApplication(benchmark::State& state)
{
    TheHome();
    QvPlatform::UseHeadlessWindows();
    HWND stopper = MakeWindow(L"QvBenchStopper", &StopperProc);
    HWND window = MakeWindow(L"QvBenchPlainWindow", &DefWindowProcW);
    double cpu = 0;
    for (auto _ : state) cpu = RunLoop(stopper, kMeasuredMilliseconds);
    DestroyWindow(window);
    DestroyWindow(stopper);
    g_windowCpuMsPerSecond = cpu;
    state.counters["cpu_ms_per_s"] = cpu;
}

void PlayerShowingAStaticSlide(benchmark::State& state)
{
    TheHome();
    QvPlatform::UseHeadlessWindows();
    g_Globals.CreateManagers();
    QvLumivue::Process().screenSaverBuild = false;
    QvLumivue::Process().role = QvLumivue::RUNROLE_PLAYER;
    if (!QvLumivue::RegisterMainWindowClass(nullptr, "")) throw std::runtime_error("window class");
    HWND stopper = MakeWindow(L"QvBenchStopper", &StopperProc);
    HWND player = CreateWindowExW(0, L"Lumivue", L"", WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
    if (!player) throw std::runtime_error("player window");
    ShowWindow(player, SW_SHOW); // starts the repaint thread
    RunLoop(stopper, kSettleMilliseconds);
    QvLumivue::LumivueApp* app = QvLumivue::MainWindow().app;
    if (!app || !app->GetSlideHelper().GetCurrentSlide()) state.SkipWithError("the slide is not shown");
    double cpu = 0;
    for (auto _ : state) cpu = RunLoop(stopper, kMeasuredMilliseconds);
    DestroyWindow(player);
    QvLumivue::ReleaseMainWindow();
    DestroyWindow(stopper);
    state.counters["cpu_ms_per_s"] = cpu;
    if (g_windowCpuMsPerSecond >= 0) state.counters["above_window_ms_per_s"] = cpu - g_windowCpuMsPerSecond;
}

} // namespace

BENCHMARK(WindowWithoutApplication)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlayerShowingAStaticSlide)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
