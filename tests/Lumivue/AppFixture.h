// An application object on a message-only window, with a desktop that
// records what is done to it, on a manual clock: the application's rules run
// without a display, and what it posts to its window is read back from the
// queue.
#pragma once

#include "Common/update/MediaCacheManager.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/StartUp.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "Utils/Globals.h"
#include "support/MessageWindowFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace QvLumivueTest {

using QvLumivue::IAppWindow;
using QvLumivue::MenuItem;
using QvLumivue::WindowShow;

class RecordingDesktop final : public IAppWindow {
public:
    bool hidden = false;
    RECT rect{100, 100, 900, 700};
    RECT work{0, 0, 1920, 1040};
    bool topmost = false;
    int beeps = 0;
    bool controlHeld = false;
    bool screenSaverRunning = false;
    bool screenSaverEnabled = true;
    DWORD keptAway = 0;
    DWORD switchedBy = 0; // the inhibit methods of the last switch
    int screensaversStarted = 0;
    int pointerHidden = 0;
    UINT menuChoice = 0;
    std::vector<MenuItem> lastMenu;
    std::function<void()> onTrack; // runs while the menu is open
    std::vector<std::string> shows; // "hide", "restore", "maximize"
    std::vector<RECT> placed;

    bool IsMinimizedOrHidden(HWND) override { return hidden; }
    void Show(HWND, WindowShow how) override
    {
        shows.push_back(how == WindowShow::Hide ? "hide" : how == WindowShow::Restore ? "restore" : "maximize");
        hidden = how == WindowShow::Hide;
    }
    bool SetTopmost(HWND, bool on) override
    {
        topmost = on;
        return true;
    }
    bool Place(HWND, const RECT& to, bool on) override
    {
        placed.push_back(to);
        rect = to;
        topmost = on;
        return true;
    }
    RECT GetRect(HWND) override { return rect; }
    RECT GetWorkArea() override { return work; }
    void Beep() override { ++beeps; }
    void SetForeground(HWND) override {}
    bool IsControlHeld() override { return controlHeld; }
    UINT TrackMenu(HWND, const std::vector<MenuItem>& menu, int, int) override
    {
        lastMenu = menu;
        if (onTrack) onTrack();
        return menuChoice;
    }
    void HidePointer() override { ++pointerHidden; }
    bool IsScreenSaverRunning() override { return screenSaverRunning; }
    bool IsScreenSaverEnabled() override { return screenSaverEnabled; }
    void SetScreenSaverEnabled(DWORD flags, bool enabled) override
    {
        screenSaverEnabled = enabled;
        switchedBy = flags;
    }
    void KeepScreenSaverAway(DWORD flags) override { keptAway |= flags; }
    void StartScreensaver() override { ++screensaversStarted; }
    void OpenDocument(const std::string&) override {}
};

// A whole run of the player program on windows without a display that ends
// by SIGTERM once its message loop runs: the first application object made
// starts a thread that sends the signal as soon as the window answers a
// message sent from that thread (so the loop and its signal handling run).
class TerminatedRun {
public:
    TerminatedRun()
    {
        QvPlatform::UseHeadlessWindows();
        QvLumivue::SetAppFactory([this](bool) -> std::unique_ptr<QvLumivue::LumivueApp> {
            m_signaller = std::thread([window = QvLumivue::Process().mainWindow] {
                SendMessageW(window, WM_NULL, 0, 0);
                kill(getpid(), SIGTERM);
            });
            QvLumivue::LumivueAppServices services;
            services.window = std::make_unique<RecordingDesktop>();
            return std::make_unique<QvLumivue::LumivueAppPlayer>(g_Globals, std::move(services));
        });
    }
    ~TerminatedRun()
    {
        if (m_signaller.joinable()) m_signaller.join();
        QvLumivue::SetAppFactory({});
        QvPlatform::SetWindowFactory({});
    }
    TerminatedRun(const TerminatedRun&) = delete;
    TerminatedRun& operator=(const TerminatedRun&) = delete;

private:
    std::thread m_signaller;
};

// A run of the whole program that is asked to end (the signal raised)
// while it is still starting: while its main window is made, before its
// loop runs.
class TerminatedDuringStart {
public:
    explicit TerminatedDuringStart(int signal)
    {
        QvPlatform::UseHeadlessWindows();
        QvLumivue::SetAppFactory([signal](bool) -> std::unique_ptr<QvLumivue::LumivueApp> {
            raise(signal);
            QvLumivue::LumivueAppServices services;
            services.window = std::make_unique<RecordingDesktop>();
            return std::make_unique<QvLumivue::LumivueAppPlayer>(g_Globals, std::move(services));
        });
    }
    ~TerminatedDuringStart()
    {
        QvLumivue::SetAppFactory({});
        QvPlatform::SetWindowFactory({});
    }
    TerminatedDuringStart(const TerminatedDuringStart&) = delete;
    TerminatedDuringStart& operator=(const TerminatedDuringStart&) = delete;
};

struct Posted {
    UINT message;
    WPARAM wParam;
    bool operator==(const Posted&) const = default;
    friend void PrintTo(const Posted& posted, std::ostream* out)
    {
        *out << "{" << posted.message << ", " << posted.wParam << "}";
    }
};

// A player or screensaver application object on its own message-only window.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvTest::MessageRecorder::Register();
        window = QvTest::CreateMessageWindow();
        ASSERT_NE(window, nullptr);
        QvCommon::InstallMediaCacheManager();
        globals.CreateManagers();
    }

    void TearDown() override
    {
        app.reset();
        if (IsWindow(window)) DestroyWindow(window);
        TakePosted();
        QvTest::MessageRecorder::Instance().Reset();
    }

    // A new application object of the build on the window, with the engine
    // or none.
    void Make(bool screensaver, QvCommon::IPlayerEngine* engine = nullptr,
              std::unique_ptr<QvCommon::IPlayerMediaFactory> media = nullptr)
    {
        auto owned = std::make_unique<RecordingDesktop>();
        desktop = owned.get();
        QvLumivue::LumivueAppServices services;
        services.window = std::move(owned);
        services.media = std::move(media);
        if (screensaver)
            app = std::make_unique<QvLumivue::LumivueAppScreensaver>(globals, std::move(services));
        else
            app = std::make_unique<QvLumivue::LumivueAppPlayer>(globals, std::move(services));
        app->Initialize(window, nullptr, engine);
    }

    // What was posted to the window since the last call, oldest first.
    std::vector<Posted> TakePosted()
    {
        std::vector<Posted> posted;
        MSG message;
        while (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
            if (message.message != WM_TIMER && message.message != WM_PAINT) posted.push_back({message.message, message.wParam});
        return posted;
    }

    // Settings written by one test are not seen by the next.
    QvTest::TempDir home;
    QvTest::ScopedEnv homeEnv{"QV_HOME", home.path().string()};
    QvPlatform::ManualClock clock;
    QvPlatform::ScopedClock scopedClock{clock};
    QvUtils::CGlobals globals;
    HWND window = nullptr;
    RecordingDesktop* desktop = nullptr;
    std::unique_ptr<QvLumivue::LumivueApp> app;
};

} // namespace QvLumivueTest
