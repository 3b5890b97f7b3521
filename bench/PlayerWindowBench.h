// What the running player costs: its main window with the application object
// (timers, repaint thread, painting) driven by the message loop for a stretch
// of wall time, measured as the process's CPU time (user and system,
// getrusage) per wall second and the frames presented per wall second, next
// to the same loop running a window without the player. Windows are the
// window layer's headless ones, so the figures are the player's own work,
// not the X server's; a frame is counted where the player hands it to the
// window.
#pragma once

#include "Common/render/Direct2DRenderer.h"
#include "Common/update/MediaCacheManager.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/StartUp.h"
#include "Lumivue/WindowPresenter.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "Utils/PathUtils.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace QvBench {

constexpr UINT kMeasuredMilliseconds = 2000;
constexpr UINT_PTR kQuitTimer = 1;

// A home of its own (QV_HOME), removed at exit.
class BenchHome {
public:
    BenchHome()
    {
        char pattern[] = "/tmp/qvbench-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
        m_folder = pattern;
        ::setenv("QV_HOME", m_folder.c_str(), 1);
        std::filesystem::create_directories(m_folder / "config/quorvanta");
    }
    ~BenchHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    std::filesystem::path Write(const std::string& name, const std::string& text) const
    {
        const auto path = m_folder / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    // The player's settings: the channel and no toolbar.
    void Configure(const std::string& channel) const
    {
        Write("config/quorvanta/Quorvan.ini", "[Screen Saver]\nChannel=" + channel + "\n[Player]\nShowToolbar=0\n");
    }

private:
    std::filesystem::path m_folder;
};

inline double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Ends the loop when its timer fires.
inline LRESULT StopperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kQuitTimer) {
        KillTimer(window, kQuitTimer);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

inline HWND MakeWindow(const wchar_t* className, WNDPROC procedure)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
}

// The frames the player hands to its window.
inline std::atomic<long> g_frames{0};

// The program's presenter, counting what it is given.
class CountingWindowPresenter final : public QvCommon::IFramePresenter {
public:
    CountingWindowPresenter(HWND window, float dpi) : m_window(window, dpi) {}
    SIZE GetClientSize() const override { return m_window.GetClientSize(); }
    float GetDpi() const override { return m_window.GetDpi(); }
    HRESULT Present(const QvGfx::DeviceBitmap& frame, const RECT* dirty) override
    {
        ++g_frames;
        return m_window.Present(frame, dirty);
    }
    void InvalidateAll() override { m_window.InvalidateAll(); }

private:
    QvLumivue::WindowPresenter m_window;
};

// What a stretch of the message loop cost.
struct LoopCost {
    double cpuMsPerSecond = 0;
    double framesPerSecond = 0;
};

// Runs the message loop for the time.
inline LoopCost RunLoop(HWND stopper, UINT milliseconds)
{
    SetTimer(stopper, kQuitTimer, milliseconds, nullptr);
    const long framesBefore = g_frames.load();
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    return {(CpuSeconds() - cpuBefore) * 1000.0 / wall, static_cast<double>(g_frames.load() - framesBefore) / wall};
}

// Runs the loop in short stretches until the condition holds; false when
// it did not within the time.
inline bool RunLoopUntil(HWND stopper, const std::function<bool()>& condition, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        RunLoop(stopper, 100);
    }
    return true;
}

// The bare window's figure, measured first (WindowWithoutApplication).
inline double g_windowCpuMsPerSecond = -1;

inline void WindowWithoutApplication(benchmark::State& state)
{
    QvPlatform::UseHeadlessWindows();
    HWND stopper = MakeWindow(L"QvBenchStopper", &StopperProc);
    HWND window = MakeWindow(L"QvBenchPlainWindow", &DefWindowProcW);
    LoopCost cost;
    for (auto _ : state) cost = RunLoop(stopper, kMeasuredMilliseconds);
    DestroyWindow(window);
    DestroyWindow(stopper);
    g_windowCpuMsPerSecond = cost.cpuMsPerSecond;
    state.counters["cpu_ms_per_s"] = cost.cpuMsPerSecond;
}

// The player's window on the channel (the configured one, or the engine's
// when a channel for an engine is given), shown, until the slide of that
// name is on screen; then the loop is measured.
class PlayerRun {
public:
    PlayerRun(const BenchHome& home, const std::string& channel, bool throughEngine)
    {
        QvPlatform::UseHeadlessWindows();
        home.Configure(throughEngine ? "" : channel);
        QvCommon::InstallMediaCacheManager();
        g_Globals.CreateManagers();
        g_Globals.IsScreenSaver = false;
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
        QvLumivue::Process().screenSaverBuild = false;
        QvLumivue::Process().role = QvLumivue::RUNROLE_PLAYER;
        QvLumivue::SetAppFactory([](bool) -> std::unique_ptr<QvLumivue::LumivueApp> {
            QvLumivue::LumivueAppServices services = QvLumivue::MakeDefaultServices();
            services.makePresenter = [](HWND window, float dpi) {
                return std::make_shared<CountingWindowPresenter>(window, dpi);
            };
            return std::make_unique<QvLumivue::LumivueAppPlayer>(g_Globals, std::move(services));
        });
        if (throughEngine) {
            // The classic engine replicates the channel into the cache, and
            // the player reads it from there, as the program does.
            QvUtils::CreateRecursiveDirectory(g_Globals.GetLocalStoreFolder());
            QvLumivue::CreatePlayerEngine(channel.c_str());
        }
        if (!QvLumivue::RegisterMainWindowClass(nullptr, "")) throw std::runtime_error("window class");
        m_stopper = MakeWindow(L"QvBenchStopper", &StopperProc);
        m_player = CreateWindowExW(0, QvPlatform::Utf8ToWide(QvLumivue::kPlayerClassName).c_str(), L"", WS_VISIBLE, 0,
                                   0, 1920, 1080, nullptr, nullptr, g_Globals.Instance, QvLumivue::PlayerInterface());
        if (!m_player) throw std::runtime_error("player window");
        ShowWindow(m_player, SW_SHOW);
    }
    ~PlayerRun()
    {
        DestroyWindow(m_player);
        QvLumivue::ReleaseMainWindow();
        DestroyWindow(m_stopper);
        QvLumivue::DeletePlayerEngine();
        QvLumivue::SetAppFactory({});
        UnregisterClassW(QvPlatform::Utf8ToWide(QvLumivue::kPlayerClassName).c_str(), nullptr);
    }
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    QvLumivue::LumivueApp* App() const { return QvLumivue::MainWindow().app; }

    // Runs the loop until the slide shows and has been painted; false when
    // it did not come within the time.
    bool AwaitSlide(const wchar_t* name)
    {
        const bool shown = RunLoopUntil(
            m_stopper,
            [&] {
                QvLumivue::LumivueApp* app = App();
                const auto slide = app ? app->GetSlideHelper().GetCurrentSlide() : nullptr;
                return slide && slide->GetName() == name;
            },
            std::chrono::seconds(60));
        if (shown) RunLoop(m_stopper, 1000); // its first frames, its first second
        return shown;
    }

    LoopCost Measure() { return RunLoop(m_stopper, kMeasuredMilliseconds); }

private:
    HWND m_stopper = nullptr;
    HWND m_player = nullptr;
};

// The counters of a measured player: its CPU and frames per wall second,
// and its CPU above and as a multiple of the bare window's.
inline void ReportPlayer(benchmark::State& state, const LoopCost& cost)
{
    state.counters["cpu_ms_per_s"] = cost.cpuMsPerSecond;
    state.counters["frames_per_s"] = cost.framesPerSecond;
    if (g_windowCpuMsPerSecond > 0) {
        state.counters["above_window_ms_per_s"] = cost.cpuMsPerSecond - g_windowCpuMsPerSecond;
        state.counters["per_window"] = cost.cpuMsPerSecond / g_windowCpuMsPerSecond;
    }
}

} // namespace QvBench
