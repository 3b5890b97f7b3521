// The application object of the main window: it owns the services that show
// a channel in the window (renderer, transitions, window geometry, media
// factory, branch manager, function processor, per-user store), holds the
// navigation state, drives the slide change on the main timer, runs the
// repaint thread and answers the playback messages, keys and commands.
//
// The window procedure creates it in WM_CREATE (LumivueAppPlayer or
// LumivueAppScreensaver) and deletes it in WM_DESTROY. Everything runs on the
// GUI thread except the repaint thread, which reads only an immutable
// snapshot (the shown slide, the window and whether the slide is static)
// published by the GUI thread, and reaches the window only through the
// thread-safe invalidation of the message layer.
//
// Frames: the repaint thread wakes only for what must be drawn. While the
// shown slide (or its master) has a ticker, it is the window's frame clock:
// each of its rounds (16666 us) steps the tickers and asks for one frame
// covering what the round moved; the window draws at most one frame per
// round, and a paint asked for again within a round (the progress band, a
// clock, a GIF frame) is held and drawn with the next round's frame. Without
// a ticker, a clock wakes it at the clock's next visible change (the next
// second, or minute), when it has the GUI thread bring the clocks' texts up
// to date; nothing else wakes it. GIF frames come from their own timers,
// the progress band from its timer, and video and web pages draw in their
// own windows.
#pragma once

#include "Common/cloud/PushChannelManager.h"
#include "Common/cloud/PusherManager.h"
#include "Common/render/D2DImageRenderer.h"
#include "Common/render/D2DRendererPlayer.h"
#include "Common/render/MediaMetadata.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WipeManager.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/logic/FunctionProcessor.h"
#include "Lumivue/AppWindow.h"
#include "Lumivue/BranchManager.h"
#include "Common/media/MultimediaFactory.h"
#include "Lumivue/PerUserStore.h"
#include "Lumivue/Player.h"
#include "Lumivue/SlideHelper.h"
#include "Lumivue/SlideTimer.h"
#include "Lumivue/SmartCardManager.h"
#include "Lumivue/ToastManager.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class ChannelModel;
class WicUtility;

namespace QvCommon {
class IDesktop;
class IPlayerEngine;
class ImageExporter;
class IWallpaper;
class Slide;
} // namespace QvCommon

namespace QvLib {
class ICacheLocator;
} // namespace QvLib

namespace QvUtils {
class CGlobals;
}

namespace Orvex {
class PlayerInfoUpdateManager;
}

namespace QvLumivue {

// Posted to the main window when the settings changed on another thread;
// the window procedure calls LumivueApp::HandleQV_SETTINGS_CHANGED.
constexpr UINT QV_SETTINGS_CHANGED = QvUtils::QV_PLAYER_NOTIFICATION + 1;

// The services the application object uses that tests replace; empty members
// get the program's own (MakeDefaultServices).
struct LumivueAppServices {
    std::unique_ptr<IAppWindow> window;
    std::unique_ptr<QvCommon::IPlayerMediaFactory> media;
    std::unique_ptr<QvLib::IBranchManager> branches;
    std::unique_ptr<QvCommon::IPerUserStore> userStore;
    // Makes what the renderer presents its frames through, in Initialize,
    // at the screen's resolution; none leaves the application without a
    // renderer (slides are then prepared, not drawn).
    std::function<std::shared_ptr<QvCommon::IFramePresenter>(HWND window, float dpi)> makePresenter;
    // The screen's resolution for the slide area and the frames; none reads
    // the X resources. Not owned.
    QvCommon::IScreenDpiSource* dpiSource = nullptr;
    // The smart cards the screensaver build watches; none is PC/SC.
    std::unique_ptr<ISmartCardSource> smartCards;
};

// The program's services: the desktop window, no user, frames presented in
// the window. The media stay empty: the application makes its multimedia
// factory over the configuration it is given.
LumivueAppServices MakeDefaultServices();

// Wakes the main window for the tasks other threads queued for the GUI
// thread (LumivueApp::PostToGuiThread).
constexpr UINT QV_GUI_TASKS = WM_USER + 49;

class LumivueApp : public QvUtils::ISettingsObserver, public QvCommon::ILumivueApp, public QvCommon::IGuiTaskPoster {
public:
    using SlidePtr = std::shared_ptr<QvCommon::Slide>;

    // The repaint thread's round: 16666 us, sleeping 14 to 17 ms by the lead.
    static constexpr LONGLONG kRepaintPeriodMicroseconds = 16666;
    // The sleep of one repaint round for the lead (target - elapsed, microseconds).
    static DWORD RepaintSleepMilliseconds(LONGLONG leadMicroseconds);

    // What the repaint thread wakes for on a slide (with its master).
    struct RepaintPlan {
        bool tickers = false;      // a round every frame
        int clockStepSeconds = 0;  // its clocks change every this many seconds; 0 without a clock

        bool operator==(const RepaintPlan&) const = default;
    };
    static RepaintPlan PlanRepaint(const QvCommon::Slide* slide, const QvCommon::Slide* master);
    // When the repaint thread next wakes for the plan, in UTC FILETIME ticks
    // from now (utcNow): the next round for tickers, the clocks' next change,
    // or never (empty).
    static std::optional<ULONGLONG> NextRepaintWake(const RepaintPlan& plan, ULONGLONG utcNow);

    LumivueApp(QvUtils::CGlobals& globals, LumivueAppServices services);
    ~LumivueApp() override;
    LumivueApp(const LumivueApp&) = delete;
    LumivueApp& operator=(const LumivueApp&) = delete;

    // ---- settings observer (any thread) --------------------------------------------------------
    // On the GUI thread: the settings change is applied at once; from any
    // other thread it is posted to the window as QV_SETTINGS_CHANGED.
    void OnSettingsChanged() override;
    // The settings change on the GUI thread: the tray icon again, and a
    // loaded channel's play list when the play-list mode changed.
    void HandleQV_SETTINGS_CHANGED();

    // ---- life cycle -----------------------------------------------------------------------------
    // Keeps the window, the player interface and the engine (both may be
    // null) and creates the services that need the window. False when the
    // imaging utility could not start (the object works without it).
    virtual bool Initialize(HWND window, QvPlay::IPlayer* player, QvCommon::IPlayerEngine* engine);
    // Timers 1 to 5, 7 and 100 of the build, the repaint thread.
    void StartTimers();
    // Arms timer 6 for the nearest restart time; nothing without restart times.
    void StartTimerRestartApplication();
    // KillAllTimers stopped the window's timers: timer 100 is not armed again.
    void MainTimersKilled() noexcept;
    // Cloud edition: the player report's interval (update_interval_info
    // minutes; 0 in the classic edition or without one), and one report
    // started on its worker (timer 7).
    DWORD PlayerInfoIntervalMinutes() const;
    void ReportPlayerInfo();
    // The report's manager, none in the classic edition (for a caller that
    // must wait for the running report).
    Orvex::PlayerInfoUpdateManager* GetPlayerReport() const { return m_playerReport.get(); }
    // True while the shown slide draws its progress band: not a forced
    // status slide, a run time (its own, else its longest media's) and a
    // band of some height.
    bool DrawsProgressBand();

    // ---- tasks of other threads (the template push channel) ----------------------------------------
    // Queues the task and wakes the window with QV_GUI_TASKS (any thread).
    void PostToGuiThread(std::function<void()> task) override;
    // QV_GUI_TASKS: runs the queued tasks in the order they were posted.
    void RunGuiTasks();

    // ---- media files described on the probe threads ------------------------------------------------
    // The media objects that play the file get its duration, and the slide
    // on screen is laid out again when it shows the file (its frame size
    // may size the object).
    void OnMediaDescribed(const CStringW& path);
    // Lays the slide on screen (and its master) out anew for the window's
    // size and moves the media and web hosts along.
    void LayOutShownSlideAgain();

    // ---- the repaint thread ---------------------------------------------------------------------
    void StartRepaintThread();
    // Stops the repaint thread and joins it.
    void StopTimer();
    bool IsRepaintThreadRunning() const;
    // What the repaint thread does: not running, waiting for a slide that
    // moves, or pacing the frames of one.
    enum class RepaintActivity { Stopped, Waiting, Pacing, AwaitingClock };
    RepaintActivity GetRepaintActivity() const noexcept { return m_repaintActivity.load(); }
    // WM_PAINT of the window, with the rectangle to repaint (validated by
    // the caller): true when the frame is to be drawn now; false when a
    // frame was drawn in this round of the repaint thread already, and the
    // rectangle is drawn with the next round's frame instead.
    bool TakeFrame(const RECT& dirty);
    // Publishes the slide on screen to the repaint thread; after every
    // change of the current slide (GUI thread).
    void PublishRepaintSnapshot();

    // ---- slides -----------------------------------------------------------------------------------
    // The slide tick (timer 1): counts the slide's time and changes the slide when due.
    void ChangeSlide();
    // 1 next, 2 previous.
    void GoSlideInDirection(int direction);
    // A slide of the current channel to show now (sent by the branch manager).
    void HandleQV_CHANGESLIDE(HWND window, QvCommon::Slide* slide);
    // The once-a-second refresh of the shown slide.
    void UpdatePaintSlide(const SlidePtr& slide);
    // Reads the channel again (first show, after an update or a settings change).
    void doReadSlides() override;
    // A channel has been read: prepares its play list and chooses its first slide.
    void OnChannelRead(std::unique_ptr<ChannelModel> channel, const std::vector<CStringW>& newAlertIds) override;
    // The toasts of the current channel (only with a toast manager).
    void InitializeChannel();
    void SetSlideFilterMode(int mode, bool rebuild) override;
    void ApplySlideFilterSetting();
    int GetSlideFilterMode() const noexcept { return m_slideFilterMode; }

    // ---- playback, keys, commands, showing --------------------------------------------------------
    void HandleQV_PLAY(HWND window);
    void HandleQV_PAUSE();
    void HandleQV_NOTIFICATION_NEW_ERRORMESSAGE(WPARAM code);
    void HandleQV_PLAYER_NOTIFICATION(WPARAM wParam);
    void HandlePlayerQV_SCREENSAVER_NOTIFICATION(HWND sender, LPARAM lParam, HWND window);
    // Keys of the main window; always taken.
    void HandleWM_KEYDOWN(UINT virtualKey, HWND window);
    virtual void OnCommand(UINT commandId, HWND window) = 0;
    virtual void OnDisplayChange(WPARAM wParam, LPARAM lParam) = 0;
    virtual void HandleToastNotification(const CStringW& slideId) = 0;
    void PopUpIfNeeded(bool firstRead) override = 0;
    void MinimizeApplication(HWND window);
    void ShowApplication(HWND window, bool popupSizeGiven);
    virtual void EnsureVisibility(HWND window, bool keepSize);
    void ResetTopmostWhenDue(HWND window);

    // ---- state the window procedure and the timers read -------------------------------------------
    bool IsScreensaverBuild() const noexcept;
    bool IsPaused() const noexcept { return m_paused; }
    void SetPaused(bool paused) noexcept { m_paused = paused; }
    bool IsClosing() const noexcept { return m_closing; }
    void SetClosing(bool closing) noexcept { m_closing = closing; }
    bool IsScreenSaverRunning() const noexcept { return m_screenSaverRunning; }
    bool IsSoftScreenSaver() const noexcept { return m_softScreenSaver; }
    int GetSoftScreenSaverCountdown() const noexcept { return m_softScreenSaverCountdown; }
    // Counts the soft screensaver's countdown down; true when it reached 0.
    bool CountDownSoftScreenSaver();
    bool IsScreenSaverDisabledByUser() const noexcept { return m_screenSaverDisabledByUser; }
    void SetScreenSaverDisabledByUser(bool disabled) noexcept { m_screenSaverDisabledByUser = disabled; }
    // QV_READSLIDES: read the slides again (and finalise the update) at the next tick.
    void MarkForReRead(bool finaliseUpdate) noexcept;
    bool IsMarkedForReRead() const noexcept { return m_reReadMark; }
    void ClearReReadMark() noexcept { m_reReadMark = false; }
    bool IsUpdateToFinalise() const noexcept { return m_finaliseMark; }
    void SetUpdateToFinalise(bool on) noexcept { m_finaliseMark = on; }
    // The rectangle to restore after a popup; empty when none.
    RECT& RememberedWindowRect() noexcept { return m_rememberedRect; }

    // Remembers when the window was made top-most for a popup.
    void RememberTopmostSince(ULONGLONG utcNow) noexcept;
    bool IsTopmostPending() const noexcept { return m_topmostPending; }
    // While set (command 456) no channel pops the window up.
    bool ArePopupsBlocked() const;

    // ---- owned services -----------------------------------------------------------------------------
    QvUtils::CGlobals& GetGlobals() noexcept { return m_globals; }
    QvUtils::PlayerSettingsManager* GetSettings() const noexcept { return m_settings; }
    HWND GetWindow() const noexcept { return m_window; }
    QvPlay::IPlayer* GetPlayer() const noexcept { return m_player; }
    QvCommon::IPlayerEngine* GetEngine() const noexcept { return m_engine; }
    IAppWindow& GetAppWindow() noexcept { return *m_services.window; }
    QvCommon::IPlayerMediaFactory& GetMediaFactory() noexcept { return *m_services.media; }
    QvLib::IBranchManager& GetBranchManager() noexcept { return *m_services.branches; }
    QvCommon::IPerUserStore& GetUserStore() noexcept { return *m_services.userStore; }
    QvLib::FunctionProcessor& GetFunctionProcessor() noexcept { return m_functionProcessor; }
    QvLib::DynamicCoordinateManager& GetDynamicCoordinates() noexcept { return m_dynamicCoordinates; }
    QvCommon::CSlideWindowInfo& GetWindowInfo() noexcept { return m_windowInfo; }
    // Null before Initialize and when they could not be created.
    QvCommon::D2DRendererPlayer* GetRenderer() const noexcept { return m_renderer.get(); }
    QvCommon::WipeManager* GetWipeManager() const noexcept { return m_wipeManager.get(); }
    WicUtility* GetWicUtility() const noexcept { return m_wicUtility.get(); }
    // The animated GIFs' frame timers (with the imaging utility).
    QvCommon::AnimatedGifTimers* GetGifTimers() const noexcept { return m_gifTimers.get(); }
    const std::shared_ptr<QvLib::ICacheLocator>& GetCacheLocator() const noexcept { return m_cacheLocator; }
    SlideHelper& GetSlideHelper() noexcept { return m_slideHelper; }
    SlideTimer& GetSlideTimer() noexcept { return m_slideTimer; }
    // What a slide start works with (the window and the services above).
    SlideStartServices GetSlideStartServices();

protected:
    // Which build the object serves; the variants answer.
    virtual bool ScreensaverBuild() const noexcept = 0;
    // The window style setting and its file.
    void SetWindowStyleSetting(QvUtils::PlayerWindowStyle style);
    // Toggles ShowToolbar; true when the shown value changed (then stored).
    bool ToggleToolbarSetting();
    // GoSlide with this object's services, then the new slide to the repaint thread.
    void StartSlide(const SlidePtr& slide, const SlidePtr& previous, bool noTransition);
    // The smart-card source the services gave, once; then null.
    std::unique_ptr<ISmartCardSource> TakeSmartCardSource() { return std::move(m_services.smartCards); }

private:
    struct RepaintSnapshot {
        SlidePtr slide;
        SlidePtr master; // drawn under the slide, its tickers move too
        HWND window = nullptr;
        RepaintPlan plan;

        bool SameAs(const RepaintSnapshot& other) const
        {
            return slide == other.slide && master == other.master && window == other.window && plan == other.plan;
        }
    };

    // Invalidation and messages of the transitions and the window geometry.
    class WindowSink final : public QvCommon::ITransitionSink, public QvCommon::IWindowDamage,
                             public QvCommon::IGifTimerSink {
    public:
        explicit WindowSink(LumivueApp& app) : m_app(app) {}
        bool InvalidateWindow(DWORD delayMilliseconds) override;
        void PostWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
        void InvalidateWindowRect(HWND window, const RECT& rect) override;
        void SetGifTimer(UINT_PTR id, UINT milliseconds) override;
        void KillGifTimer(UINT_PTR id) override;

    private:
        LumivueApp& m_app;
    };

    // The slide timer as the progress bar reads it.
    class ElapsedTime final : public QvCommon::ISlideElapsedTime {
    public:
        explicit ElapsedTime(const SlideTimer& timer) : m_timer(timer) {}
        std::uint32_t GetElapsedMs() const override { return m_timer.GetElapsedMs(); }

    private:
        const SlideTimer& m_timer;
    };

    void DoRepaint();
    // Waits until the snapshot's clocks change next (or a new snapshot or a
    // stop comes), then has the GUI thread refresh the clocks shown.
    void AwaitClockChange(const RepaintSnapshot& snapshot);
    // One round of the repaint thread on a slide that moves: the tickers
    // step, and what they moved and what was held since the last round is
    // invalidated at once, as one frame.
    void RepaintRound(const RepaintSnapshot& snapshot);
    // The frames are no longer paced: a held rectangle is invalidated now.
    void EndPacing();
    // Timer 100 runs only while the shown slide draws a progress band, at
    // the band's own rate: every 33 ms, or every pixel the bar grows by when
    // that takes longer.
    void ArmProgressBandTimer();
    UINT ProgressBandIntervalMilliseconds();
    // The change that ChangeSlide decided on (player state idle).
    void ChangeToNextSlide();
    // The channel file to read: the engine's channel, else the configured one.
    CStringA ChannelName() const;
    // The cloud edition's read: the channel assembled from the cloud cache;
    // the player pops up the alert slides it has not shown before.
    void ReadOrvexSlides(bool screensaver);

    QvUtils::CGlobals& m_globals;
    QvUtils::PlayerSettingsManager* m_settings;
    LumivueAppServices m_services;
    // Player build, once a channel asked for toasts and a server answers.
    std::unique_ptr<ToastManager> m_toastManager;
    WindowSink m_windowSink{*this};
    QvLib::FunctionProcessor m_functionProcessor;
    QvLib::DynamicCoordinateManager m_dynamicCoordinates;
    QvCommon::CSlideWindowInfo m_windowInfo;
    SlideHelper m_slideHelper;
    SlideTimer m_slideTimer;
    ElapsedTime m_elapsed{m_slideTimer};
    // When the slide tick last gave malloc's free pages back (monotonic us).
    std::optional<LONGLONG> m_freeMemoryReleased;
    std::unique_ptr<WicUtility> m_wicUtility;
    std::shared_ptr<QvCommon::IFramePresenter> m_presenter;
    std::unique_ptr<QvCommon::MediaMetadata> m_mediaSizes;
    std::unique_ptr<QvCommon::D2DRendererPlayer> m_renderer;
    std::unique_ptr<QvCommon::WipeManager> m_wipeManager;
    std::unique_ptr<QvCommon::AnimatedGifTimers> m_gifTimers;
    std::shared_ptr<QvLib::ICacheLocator> m_cacheLocator;
    // Cloud edition: the player report, started at the end of Initialize.
    std::unique_ptr<Orvex::PlayerInfoUpdateManager> m_playerReport;
    // Tasks for the GUI thread, and the template push channel that posts
    // them (made by Initialize when a WebSocket address is configured).
    std::mutex m_guiTasksLock;
    std::deque<std::function<void()>> m_guiTasks;
    std::unique_ptr<QvCommon::PushChannelManager> m_pushChannel;
    // The cloud edition's Pusher connection (with pusher_url and a cloud engine).
    std::unique_ptr<Orvex::PusherManager> m_pusher;

    HWND m_window = nullptr;
    QvPlay::IPlayer* m_player = nullptr;
    QvCommon::IPlayerEngine* m_engine = nullptr;
    const std::thread::id m_guiThread = std::this_thread::get_id();

    RECT m_rememberedRect{};
    bool m_reReadMark = false;
    bool m_finaliseMark = false;
    bool m_screenSaverRunning = false;
    bool m_softScreenSaver = false;
    bool m_paused = false;
    bool m_pauseStateBeforeScreenSaver = false;
    int m_softScreenSaverCountdown = 0;
    bool m_closing = false;
    bool m_screenSaverDisabledByUser = false;
    bool m_topmostPending = false; // made top-most for a popup at m_topmostSince
    ULONGLONG m_topmostSince = 0;  // FILETIME ticks, UTC
    int m_slideFilterMode = 5;

    // The repaint thread and what it reads; a new snapshot or a stop is
    // signalled on m_snapshotChanged.
    std::mutex m_snapshotLock;
    std::condition_variable m_snapshotChanged;
    std::shared_ptr<const RepaintSnapshot> m_snapshot;
    std::atomic<bool> m_repaintRun{false};
    std::atomic<RepaintActivity> m_repaintActivity{RepaintActivity::Stopped};
    std::thread m_repaintThread;
    bool m_mainTimersStarted = false;
    UINT m_progressBandInterval = 0; // of timer 100; 0 while it is not armed

    // The frame pacing, between the repaint thread and WM_PAINT.
    std::mutex m_frameLock;
    bool m_pacing = false;             // the repaint thread's rounds are the frames
    std::uint64_t m_round = 0;         // rounds of the repaint thread so far
    std::uint64_t m_paintedRound = ~std::uint64_t{0}; // the round of the last frame drawn
    std::optional<RECT> m_heldDamage;  // asked for within a round already painted
};

// The player build: commands, popups and the picture export.
class LumivueAppPlayer final : public LumivueApp {
public:
    LumivueAppPlayer(QvUtils::CGlobals& globals, LumivueAppServices services = MakeDefaultServices());
    ~LumivueAppPlayer() override;

    bool Initialize(HWND window, QvPlay::IPlayer* player, QvCommon::IPlayerEngine* engine) override;
    void OnCommand(UINT commandId, HWND window) override;
    void OnDisplayChange(WPARAM wParam, LPARAM lParam) override;
    void HandleToastNotification(const CStringW& slideId) override;
    void PopUpIfNeeded(bool firstRead) override;
    void EnsureVisibility(HWND window, bool keepSize) override;
    // Then exports the pictures of the channel read, when pictures are enabled.
    void OnChannelRead(std::unique_ptr<ChannelModel> channel, const std::vector<CStringW>& newAlertIds) override;

    // The picture exporter; null unless desktop or lock-screen pictures are enabled.
    QvCommon::ImageExporter* GetImageExporter() const noexcept { return m_exporter.get(); }

protected:
    bool ScreensaverBuild() const noexcept override { return false; }

private:
    // Starts exporting the pictures of the channel, when there is an exporter
    // and the channel is not the status slide shown in place of one that
    // could not be read.
    void ExportPictures(const ChannelModel* channel);

    // What the exporter asks for monitor sizes and shows the desktop pictures
    // with; both outlive the exporter, which is destroyed first.
    std::unique_ptr<QvCommon::IDesktop> m_exportDesktop;
    std::unique_ptr<QvCommon::IWallpaper> m_wallpaper;
    std::unique_ptr<QvCommon::ImageExporter> m_exporter;

    // Makes the channel the configured one and reads it at the next tick;
    // false when it is empty or already the configured channel.
    bool SwitchChannel(const std::wstring& channel);
};

// The screensaver build: no commands; every key closes it.
class LumivueAppScreensaver final : public LumivueApp {
public:
    LumivueAppScreensaver(QvUtils::CGlobals& globals, LumivueAppServices services = MakeDefaultServices());
    ~LumivueAppScreensaver() override;

    // Then starts watching the smart-card readers for the window.
    bool Initialize(HWND window, QvPlay::IPlayer* player, QvCommon::IPlayerEngine* engine) override;
    void OnCommand(UINT, HWND) override {}
    void OnDisplayChange(WPARAM wParam, LPARAM lParam) override;
    void HandleToastNotification(const CStringW&) override {}
    void PopUpIfNeeded(bool) override {}

    // The smart-card watcher; null before Initialize.
    WinSmartCardManager* GetSmartCardManager() const noexcept { return m_smartCards.get(); }

protected:
    bool ScreensaverBuild() const noexcept override { return true; }

private:
    std::unique_ptr<WinSmartCardManager> m_smartCards;
};

// The process's application object, or null.
LumivueApp* GetLumivueApp();

// The popup rectangle for an alert level's percentages (left, top, right,
// bottom) of the work area: never of negative size, and with its origin and
// its far edges inside the work area.
RECT PopupRectangle(const RECT& workArea, int leftPercent, int topPercent, int rightPercent, int bottomPercent);
} // namespace QvLumivue
