// The player's own window (headless) with its application object, on a
// manual clock, drawing into a presenter that counts the frames it is given.
// The repaint thread can be held after each of its rounds, so that a test
// dispatches what the window has due between two rounds and sees what each
// round draws; held or not, nothing waits for real time to pass.
#pragma once

#include "AppFixture.h"

#include "Common/render/Direct2DRenderer.h"
#include "Common/update/MediaCacheManager.h"
#include "Lumivue/MainWindowTimers.h"
#include "Lumivue/PlayerServices.h"
#include "Platform/System/MessageBox.h"
#include "Platform/Win/Encoding.h"
#include "Utils/GlobalsTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace QvLumivueTest {

// The frames of a window that is not on a display: when each was presented
// (the manual clock's monotonic nanoseconds). GUI thread only.
class CountingPresenter final : public QvCommon::IFramePresenter {
public:
    explicit CountingPresenter(HWND window) : m_window(window) {}

    SIZE GetClientSize() const override
    {
        RECT client{};
        GetClientRect(m_window, &client);
        return {client.right, client.bottom};
    }
    float GetDpi() const override { return 96.0f; }
    HRESULT Present(const QvGfx::DeviceBitmap&, const RECT*) override
    {
        presented.push_back(QvPlatform::CurrentClock().MonotonicNanoseconds());
        return S_OK;
    }
    void InvalidateAll() override { InvalidateRect(m_window, nullptr, FALSE); }

    std::vector<ULONGLONG> presented;

private:
    HWND m_window;
};

// Holds the repaint thread in its sleep after each round until the test
// lets it go on; open, it runs freely (on the manual clock, as fast as it can).
class RoundGate {
public:
    // The repaint thread's sleep hook.
    void OnSleep()
    {
        std::unique_lock lock(m_mutex);
        ++m_rounds;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_released >= m_rounds; });
    }
    // Waits until a round has slept and is held; false when none came
    // within the bound of real time (a thread that does not run).
    bool AwaitRound()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open || m_rounds > m_released; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = m_rounds;
        m_changed.notify_all();
    }
    void SetOpen(bool open)
    {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_released = m_rounds;
        m_changed.notify_all();
    }
    std::uint64_t Rounds()
    {
        std::lock_guard lock(m_mutex);
        return m_rounds;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_rounds = 0;
    std::uint64_t m_released = 0;
    bool m_open = true;
};

class PlayerWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvPlatform::SetMessageBoxProvider(&m_boxes);
        QvPlatform::UseHeadlessWindows();
        QvLumivue::SetAppFactory([this](bool) -> std::unique_ptr<QvLumivue::LumivueApp> {
            QvLumivue::LumivueAppServices services;
            services.window = std::make_unique<RecordingDesktop>();
            services.makePresenter = [this](HWND window, float) {
                m_presenter = std::make_shared<CountingPresenter>(window);
                return m_presenter;
            };
            return std::make_unique<QvLumivue::LumivueAppPlayer>(g_Globals, std::move(services));
        });
        m_clock.SetSleepHook([this](DWORD) { m_gate.OnSleep(); });
    }

    void TearDown() override
    {
        m_gate.SetOpen(true);
        if (IsWindow(m_window)) DestroyWindow(m_window);
        QvLumivue::ReleaseMainWindow();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
        UnregisterClassW(QvPlatform::Utf8ToWide(QvLumivue::kPlayerClassName).c_str(), nullptr);
        QvLumivue::SetAppFactory({});
        QvPlatform::SetWindowFactory({});
        QvPlatform::SetMessageBoxProvider(nullptr);
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
        QvLumivue::Process().mainWindow = nullptr;
        m_clock.SetSleepHook({});
    }

    // A file beside the channel.
    std::filesystem::path Write(const std::string& name, const std::string& text)
    {
        const auto path = m_installation.Home() / name;
        QvTest::WriteFile(path, text);
        return path;
    }

    // Plays the slides in the player window (640 x 360, no toolbar) with
    // the repaint thread stopped: the first slide shown and its first
    // frame drawn.
    void Play(const std::string& slides)
    {
        const auto channel = Write("play.chn", "CHNL 1002\r\n" + slides);
        QvTest::WriteFile(m_installation.IniFile(),
                          "[Screen Saver]\nChannel=" + channel.string() + "\n[Player]\nShowToolbar=0\n");
        QvCommon::InstallMediaCacheManager();
        g_Globals.CreateManagers();
        g_Globals.CurrentState = QvUtils::STATE_IDLE;
        QvLumivue::Process().screenSaverBuild = false;
        QvLumivue::Process().role = QvLumivue::RUNROLE_PLAYER;
        ASSERT_TRUE(QvLumivue::RegisterMainWindowClass(nullptr, ""));
        m_window = CreateWindowExW(0, QvPlatform::Utf8ToWide(QvLumivue::kPlayerClassName).c_str(), L"", 0, 0, 0, 640,
                                   360, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        ASSERT_NE(QvLumivue::MainWindow().app, nullptr);
        ASSERT_NE(m_presenter, nullptr);
        App().StopTimer(); // WM_CREATE started it; the test starts it when it is ready
        Pump();            // the first reading of the channel, which WM_CREATE posted
        QvLumivue::HandlePlayerWM_TIMER(m_window, QvLumivue::kMainTimer, App());
        Pump();
        ASSERT_NE(App().GetSlideHelper().GetCurrentSlide(), nullptr);
        ASSERT_FALSE(m_presenter->presented.empty());
    }

    // Dispatches everything the window has due now: posted messages, paints
    // and the timers the manual clock has reached. The number of messages.
    int Pump()
    {
        int dispatched = 0;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
            ++dispatched;
        }
        return dispatched;
    }

    // Runs the repaint thread round by round for the span of the manual
    // clock, dispatching what is due after each round; the rounds run.
    // The clock is read only while the thread is held at the gate, where it
    // stands still: read while the released thread runs on, it may or may not
    // have slept once more, and the count would vary by a round at each end.
    std::uint64_t RunRounds(std::chrono::milliseconds span)
    {
        std::optional<ULONGLONG> end;
        std::uint64_t rounds = 0;
        for (;;) {
            if (!m_gate.AwaitRound()) {
                ADD_FAILURE() << "the repaint thread ran no round";
                break;
            }
            const ULONGLONG now = m_clock.MonotonicNanoseconds();
            if (!end) end = now + static_cast<ULONGLONG>(span.count()) * 1000000;
            else if (now >= *end) break;
            Pump();
            ++rounds;
            m_gate.Release();
        }
        return rounds;
    }

    // Waits, bounded in real time, until the repaint thread does that.
    bool AwaitActivity(QvLumivue::LumivueApp::RepaintActivity activity)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (App().GetRepaintActivity() != activity) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    QvLumivue::LumivueApp& App() { return *QvLumivue::MainWindow().app; }

    QvTest::Installation m_installation;
    QvPlatform::ScriptedMessageBoxes m_boxes;
    QvPlatform::ManualClock m_clock;
    QvPlatform::ScopedClock m_scopedClock{m_clock};
    RoundGate m_gate;
    std::shared_ptr<CountingPresenter> m_presenter;
    HWND m_window = nullptr;
};

} // namespace QvLumivueTest
