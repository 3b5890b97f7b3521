// What a window message costs when it crosses to another process, against
// one posted and dispatched within the process, in the same run.
//
// - BM_PostInProcess (the baseline): PostMessageW to a window of the thread,
//   then GetMessageW and DispatchMessageW.
// - BM_PostToAnotherProcess: a forked echo process whose window answers
//   each message by posting it back; one iteration is the round trip (two
//   messages, each posted through the socket, received by the endpoint's
//   thread, queued, taken and dispatched). "per_in_process" is the time of
//   one such message as a multiple of the baseline's.
//
// Both sides use a runtime folder of their own below a temporary QV_HOME.

#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Messages.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace QvPlatform::Ipc;

namespace {

constexpr UINT kPing = WM_USER + 1;
// The only message the two sides send each other.
constexpr UINT kAccepted[] = {kPing};
double g_inProcessNs = 0;

LRESULT CountingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPing) return lParam + 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// The echo process's window: the reply goes to the endpoint named in wParam.
LRESULT EchoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kPing) {
        PostToWindow(reinterpret_cast<HWND>(wParam), kPing, 0, lParam);
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MessageWindow(const wchar_t* className, WNDPROC procedure)
{
    const WNDCLASSW windowClass{0, procedure, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, className};
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

double TimedLoop(benchmark::State& state, auto body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return state.iterations() ? elapsed.count() / static_cast<double>(state.iterations()) : 0;
}

void TakeAndDispatch()
{
    MSG message;
    GetMessageW(&message, nullptr, 0, 0);
    benchmark::DoNotOptimize(DispatchMessageW(&message));
}

// A temporary QV_HOME for the run, removed at the end.
class ScopedHome {
public:
    ScopedHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-ipcbench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        m_folder = pattern;
        ::setenv("QV_HOME", m_folder.c_str(), 1);
    }
    ~ScopedHome()
    {
        ::unsetenv("QV_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::filesystem::path m_folder;
};

// The echo process, forked before this process starts any thread of its
// own; it reports its endpoint handle through a pipe and ends when the pipe
// of its input closes.
class EchoProcess {
public:
    EchoProcess()
    {
        int handle[2], stop[2];
        if (::pipe(handle) != 0 || ::pipe(stop) != 0) throw std::runtime_error("no pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(handle[0]);
            ::close(stop[1]);
            RunEcho(handle[1], stop[0]);
        }
        ::close(handle[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        if (::read(handle[0], &m_handle, sizeof m_handle) != sizeof m_handle) throw std::runtime_error("no echo");
        ::close(handle[0]);
    }
    ~EchoProcess()
    {
        ::close(m_stop);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    HWND Handle() const { return m_handle; }

private:
    [[noreturn]] static void RunEcho(int handleOut, int stopIn)
    {
        auto endpoint = Endpoint::Open("IpcBenchEcho", false, kAccepted);
        const HWND window = MessageWindow(L"IpcBenchEcho", EchoProcedure);
        endpoint->Attach(window);
        const HWND handle = endpoint->Handle();
        if (::write(handleOut, &handle, sizeof handle) != sizeof handle) std::_Exit(1);
        std::thread watch([stopIn, window] {
            char byte;
            while (::read(stopIn, &byte, 1) > 0) {
            }
            PostMessageW(window, WM_CLOSE, 0, 0);
        });
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        watch.join();
        endpoint.reset();
        std::_Exit(0);
    }

    pid_t m_pid = -1;
    int m_stop = -1;
    HWND m_handle = nullptr;
};

void BM_PostInProcess(benchmark::State& state)
{
    const HWND window = MessageWindow(L"IpcBenchLocal", CountingProcedure);
    g_inProcessNs = TimedLoop(state, [&] {
        PostMessageW(window, kPing, 0, 1);
        TakeAndDispatch();
    });
    DestroyWindow(window);
}
BENCHMARK(BM_PostInProcess);

void BM_PostToAnotherProcess(benchmark::State& state)
{
    const ScopedHome home;
    const EchoProcess echo;
    auto endpoint = Endpoint::Open("IpcBench", false, kAccepted);
    const HWND window = MessageWindow(L"IpcBenchHere", CountingProcedure);
    endpoint->Attach(window);
    const auto replyTo = reinterpret_cast<WPARAM>(endpoint->Handle());
    const double ns = TimedLoop(state, [&] {
        if (!PostToWindow(echo.Handle(), kPing, replyTo, 1)) state.SkipWithError("the echo process is gone");
        TakeAndDispatch();
    });
    endpoint.reset();
    DestroyWindow(window);
    if (ns > 0 && g_inProcessNs > 0) state.counters["per_in_process"] = ns / 2 / g_inProcessNs;
}
BENCHMARK(BM_PostToAnotherProcess);

} // namespace
