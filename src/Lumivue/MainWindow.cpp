/*
 * Runs the program's one main window for both builds: the slide player and the screensaver.
 * Dispatch sends each message to a handler, and many handlers take one branch for the screensaver
 * and another for the player. All handlers share one static MainWindowState and the app object
 * that OnCreate makes. Ending goes through WM_CLOSE, then WM_DESTROY, then QV_DESTROY: a
 * screensaver that is not idle enters STATE_DESTROY and sets deferredEnd, so QV_DESTROY destroys
 * the window once the slide change has returned. The functions that register the class and create
 * the player or screensaver window sit at the end, and they pass the player through the creation
 * parameters to OnCreate.
 */
#include "Lumivue/MainWindow.h"

#include "Common/render/D2DRendererPlayer.h"
#include "Common/render/SlideWindowInfo.h"
#include "Common/render/WipeManager.h"
#include "Lumivue/Commands.h"
#include "Lumivue/DesktopServices.h"
#include "Lumivue/LumivueApp.h"
#include "Lumivue/MainWindowTimers.h"
#include "Lumivue/ProcessNotifications.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/PlayerToolbar.h"
#include "Lumivue/PowerRules.h"
#include "Lumivue/SingleInstance.h"
#include "Lumivue/StartUp.h"
#include "Lumivue/TrayMenu.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/System/MessageBox.h"
#include "Platform/System/Process.h"
#include "Platform/Time/Time.h"
#include "Platform/Ui/Cursors.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Resources.h"
#include "Utils/DialogUtils.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"

#include <gtk/gtk.h>

namespace QvLumivue {

namespace {

using QvUtils::LOGFLAG_INTERACTION_PLAYER_SAVER;
using QvUtils::LOGFLAG_QV_MESSAGES;
using QvUtils::LOGFLAG_REPLICATOR;
using QvUtils::LOGFLAG_SHOW_HIDE;
using QvUtils::SetPlayerState;
using QvUtils::STATE_DESTROY;
using QvUtils::STATE_IDLE;
using QvUtils::STATE_INIT;
using QvUtils::STATE_SIZE;
using QvUtils::STATE_WAIT;

// The string resources of the quit question and the window title.
constexpr UINT IDS_QUIT_QUESTION = 148;
constexpr UINT IDS_PLAYER_TITLE = 149;

// The main window's own strings, which Windows kept in the program's resources.
constexpr QvPlatform::StringResource kStrings[] = {
    {IDS_QUIT_QUESTION, L"Do you want to quit the\nQuorvanta Slide Player?"},
    {IDS_PLAYER_TITLE, L"Quorvanta Slide Player"},
};

// How far a touch pan moves sideways, in pixels, before it steps a slide.
constexpr LONG kPanStep = 100;

// The inhibit flag that lets a started screensaver end at once.
constexpr DWORD kInhibitLetScreensaverReturn = 0x20;

constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_MOVE = 0x0003;
// The background audio's events.
constexpr UINT WM_AUDIO_EVENT = WM_APP + 1;

// A function-local static, so the factory exists on first use; it stays empty until SetAppFactory
// assigns one.
AppFactory& Factory()
{
    static AppFactory factory;
    return factory;
}

// A factory that has been set wins over the two built-in classes; without one, the build alone
// picks the screensaver or player app.
std::unique_ptr<LumivueApp> MakeApp(bool screenSaverBuild)
{
    if (Factory()) return Factory()(screenSaverBuild);
    if (screenSaverBuild) return std::make_unique<LumivueAppScreensaver>(g_Globals);
    return std::make_unique<LumivueAppPlayer>(g_Globals);
}

// Dereferences the settings manager without a check, so every caller relies on it being set up
// before the window gets messages.
QvUtils::PlayerSettingsManager& Settings()
{
    return *g_Globals.GetSettingsManager();
}

bool ScreenSaverBuild()
{
    return Process().screenSaverBuild;
}

// Formats nothing when no log exists, so handlers can log freely before or after logging is set
// up.
template <class... A> void Log(DWORD mask, const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(mask, format, args...);
}

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

// Joins the two 32-bit halves into one count of 100-nanosecond ticks: high 1 and low 5 give
// 4294967301. Two results can be subtracted to get an interval.
LONGLONG FileTimeTicks(const FILETIME& time)
{
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

// The current system time as a FILETIME, for the tick arithmetic of the mouse checks.
FILETIME Now()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

// Null both for a null app and for an app that shows no slide yet.
QvCommon::Slide* CurrentSlide(LumivueApp* app)
{
    return app ? app->GetSlideHelper().GetCurrentSlide().get() : nullptr;
}

// Fits the current slide (or an empty one) to the window's client area;
// true when the slide area changed.
bool FitSlideToWindow(HWND window, LumivueApp& app)
{
    // The rectangle is copied before and after the fit, so the caller learns whether anything
    // moved and can skip a resize and relayout when it did not.
    QvCommon::CSlideWindowInfo& info = app.GetWindowInfo();
    const RECT before = info.GetSlideRect();
    info.FitSlideToWindow(window, CurrentSlide(&app));
    const RECT after = info.GetSlideRect();
    return before.left != after.left || before.top != after.top || before.right != after.right ||
           before.bottom != after.bottom;
}

void InvalidateWholeWindow(HWND window, bool erase)
{
    InvalidateRect(window, nullptr, erase ? TRUE : FALSE);
}

// ---- creation ---------------------------------------------------------------------------------------

// The SchedulingPriority setting (a priority class) on the process; normal changes nothing.
void ApplySchedulingPriority()
{
    // The setting holds a Windows priority class value, which is cast straight to the DWORD that
    // SetPriorityClass takes.
    const auto priorityClass = static_cast<DWORD>(Settings().GetGeneralSettingsManager().GetSchedulingPriority());
    if (priorityClass == NORMAL_PRIORITY_CLASS) return;
    Log("SetPriorityClass(%d = \"%s\")", static_cast<int>(priorityClass), QvUtils::GetPriorityClassName(priorityClass));
    // A failed change is only logged; the process keeps its current priority and creation goes on.
    if (!SetPriorityClass(GetCurrentProcess(), priorityClass) && g_pLog) g_pLog->LogLastError("SetPriorityClass", nullptr);
}

// Player creation: sets up the player, the toolbar and the timers, then posts the first read so
// that it runs after WM_CREATE has returned.
void HandlePlayerWM_CREATE(HWND window, LumivueApp& app)
{
    Log(LOGFLAG_INTERACTION_PLAYER_SAVER, "WM_CREATE hWnd = %p", static_cast<void*>(window));
    // The player is null when the window was created without one in its creation parameters.
    if (QvPlay::IPlayer* player = MainWindow().player)
        player->Initialize(g_Globals.Instance, window, QvUtils::QV_READSLIDES, QvUtils::QV_NOTIFYICON);
    IPlayerToolbar& toolbar = *Services().toolbar;
    toolbar.Create(window, g_Globals.Instance);
    // The mute button starts in the pressed state when sound is already off.
    toolbar.SetButtonState(CMD_TB_MUTE, g_Globals.IsSoundOff());
    app.StartTimers();
    // Without an engine, neither the priority change nor the monitor thread applies.
    if (QvCommon::IPlayerEngine* engine = Process().engine) {
        ApplySchedulingPriority();
        engine->StartMonitorThread();
    }
    // Handled as QV_FIRSTTIME_READING_SLIDES, which reads the slides, pops the window up if needed
    // and shows the channel read.
    PostMessageW(window, QvUtils::QV_FIRSTTIME_READING_SLIDES, 0, 0);
}

// Screensaver creation: works out whether a running player does the replication, starts the run,
// and records its start time.
void HandleScreensaverWM_CREATE(HWND window, LumivueApp& app)
{
    QvCommon::IPlayerEngine* engine = Process().engine;
    if (engine) engine->SetNotifyWindow(window, QvUtils::QV_READSLIDES);
    // A preview never updates and always lets WM_CLOSE pass.
    if (Process().role == RUNROLE_PREVIEW) g_Globals.Updates = 0;
    // When a player replicates for the screensaver, it is told that the screensaver runs (2 for
    // the soft screensaver, 1 otherwise), and the engine's own monitor thread is not started (see
    // below).
    const bool playerReplicates = Settings().PlayerRunsReplicatorForScreensaver;
    if (playerReplicates) NotifyPlayerScreenSaverIsRunning(window, Process().softScreenSaver ? 2 : 1);

    app.SetPaused(false);
    FitSlideToWindow(window, app);

    RECT rect{};
    GetWindowRect(window, &rect);
    // A window narrower than the screen is taken as a preview inside the display settings. That
    // flag also suppresses the close-all notification here and in HandleWM_DESTROY.
    if (rect.right - rect.left < GetSystemMetrics(SM_CXSCREEN)) {
        MainWindow().runningWithinDisplayProperties = true;
        Log("pbRunningWithinDisplayProperties = %d", 1);
    }
    app.doReadSlides();
    if (!playerReplicates && engine) engine->StartMonitorThread();
    app.StartTimers();
    Services().powerRules->CheckPowerStatus(window);
    if (engine) ApplySchedulingPriority();
    // The agent closes the user's applications now and opens its address
    // after the run (a preview inside the settings is no run).
    if (g_Globals.ScreenSaverShouldCloseAllRunningApplications && !MainWindow().runningWithinDisplayProperties) {
        Log("NotifyVeyrand, pbRunningWithinDisplayProperties = %d", 0);
        NotifyVeyrandScreenSaverIsRunning(window, true);
    }

    // With this inhibit bit set, the screensaver posts its own WM_DESTROY at once, so the end
    // sequence starts before any slide shows.
    if (Settings().GetGeneralSettingsManager().GetInhibitScreensaver() & kInhibitLetScreensaverReturn)
        PostMessageW(window, WM_DESTROY, 0, 0);
    // The start time lets HandleWM_MOUSEMOVE judge moves by how long the screensaver has run.
    MainWindow().screensaverStart = Now();
}

// Resets the shared state to its defaults first, so nothing from an earlier window carries over.
LRESULT OnCreate(HWND window, LPARAM lParam)
{
    MainWindow() = MainWindowState{};
    Process().mainWindow = window;
    // Before the screensaver announces itself, so that the window it sends
    // across is its endpoint.
    Services().singleInstance->Attach(window);
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // CreatePlayerWindow passes the player as the creation parameter; the screensaver windows pass
    // null, so their player is null.
    MainWindow().player = create ? static_cast<QvPlay::IPlayer*>(create->lpCreateParams) : nullptr;
    // Ownership moves to the raw pointer in MainWindow().app, and DeleteApp deletes it.
    LumivueApp* app = MakeApp(ScreenSaverBuild()).release();
    MainWindow().app = app;
    app->Initialize(window, MainWindow().player, Process().engine);
    if (ScreenSaverBuild())
        HandleScreensaverWM_CREATE(window, *app);
    else
        HandlePlayerWM_CREATE(window, *app);
    return 0;
}

// ---- ending ---------------------------------------------------------------------------------------

// True when the end was deferred: a slide change runs and must return first.
bool HandleWM_DESTROY(HWND window)
{
    // Returning true keeps the app alive and skips PostQuitMessage; QV_DESTROY or OnNcDestroy then
    // finishes the end.
    Log(LOGFLAG_QV_MESSAGES, "WM_DESTROY");
    if (ScreenSaverBuild()) {
        // A screensaver in the middle of a slide change switches to STATE_DESTROY and waits for it
        // to return.
        if (g_Globals.CurrentState != STATE_IDLE) {
            SetPlayerState(STATE_DESTROY, 29);
            Log("HandleWM_DESTROY::Wait until idle");
            MainWindow().deferredEnd = true;
            return true;
        }
        // The static flag sends the end notifications once per process, even if WM_DESTROY arrives
        // again, for example once posted and once from the real destruction.
        static bool notified = false;
        if (!notified) {
            notified = true;
            if (g_Globals.ScreenSaverShouldCloseAllRunningApplications && !MainWindow().runningWithinDisplayProperties) {
                Log("NotifyVeyrand, s_bRunningWithinDisplayProperties = %d", 0);
                NotifyVeyrandScreenSaverIsRunning(window, false);
            }
            // Sends 0 where creation sent 1 or 2.
            NotifyPlayerScreenSaverIsRunning(window, 0);
        }
    } else if (Settings().GetPlayerSectionSettings().GetStyle() != QvUtils::NS_FULLSCREEN) {
        SavePlayerWindowRect(window);
    }
    Log(LOGFLAG_QV_MESSAGES, "WM_DESTROY: calling PostQuitMessage");
    PostQuitMessage(0);
    return false;
}

void DeleteApp(HWND window)
{
    // Kills the timers before freeing the app, so no WM_TIMER can reach a deleted object. The
    // pointer is cleared before the delete, so messages sent during destruction see no app.
    LumivueApp* app = MainWindow().app;
    if (!app) return;
    KillAllTimers(window, *app);
    MainWindow().app = nullptr;
    delete app;
}

LRESULT OnDestroy(HWND window)
{
    // The screensaver posts WM_DESTROY to itself; the window's own
    // destruction later finds the work done.
    if (!MainWindow().app) return 0;
    // A deferred end keeps the app until QV_DESTROY calls DestroyWindow and this handler runs
    // again with the state idle.
    if (!HandleWM_DESTROY(window)) DeleteApp(window);
    return 0;
}

LRESULT OnNcDestroy(HWND window)
{
    // Clears the process's window handle only if it still points at this window.
    if (Process().mainWindow == window) Process().mainWindow = nullptr;
    // The window goes while a slide change still runs: the change ends at
    // its next look at the queue, and the loop then ends the program.
    if (MainWindow().deferredEnd && MainWindow().app) PostQuitMessage(0);
    return DefWindowProcW(window, WM_NCDESTROY, 0, 0);
}

// Screensaver checks, in order: the power rules, then whether closing is allowed, then the state.
// Only an idle screensaver passes WM_CLOSE on to destroy the window; a busy one enters
// STATE_DESTROY and eats the message.
LRESULT HandleWM_CLOSE(HWND window, LumivueApp* app)
{
    if (ScreenSaverBuild()) {
        if (!Services().powerRules->MayScreenSaverBeClosed()) {
            Log(" eating WM_CLOSE (1)");
            return 0;
        }
        // For example, an unpreviewed run that shows a slide, without QuitOnWM_CLOSE set and
        // without QV_CLOSE having marked it closing, eats the close.
        const bool mayClose = g_Globals.QuitOnWM_CLOSE || Process().role == RUNROLE_PREVIEW || !CurrentSlide(app) ||
                              (app && app->IsClosing());
        if (!mayClose) {
            Log(" eating WM_CLOSE (2)");
            return 0;
        }
        if (g_Globals.CurrentState == STATE_IDLE) {
            Log(" pass WM_CLOSE");
            return DefWindowProcW(window, WM_CLOSE, 0, 0);
        }
        SetPlayerState(STATE_DESTROY, 28);
        Log(" eating WM_CLOSE (3), but entering STATE_DESTROY");
        return 0;
    }

    Log(LOGFLAG_QV_MESSAGES, "WM_CLOSE");
    // Roles other than the player close through the default handling without any question.
    if (Process().role != RUNROLE_PLAYER) return DefWindowProcW(window, WM_CLOSE, 0, 0);
    if (!Settings().GetPlayerSectionSettings().GetPlayerMayExit()) {
        // A player that may not exit hides itself through the toolbar's hide command.
        PostMessageW(window, WM_COMMAND, CMD_TB_HIDE, 0);
        return 0;
    }
    if (Settings().GetPlayerSectionSettings().GetBase().ConfirmExit) {
        // While the question shows, the right-click and tray-icon handlers open no menu.
        MainWindow().modalBox = true;
        const int reply = QvUtils::MessageBoxFromResource(window, g_Globals.Instance, IDS_QUIT_QUESTION, "Lumivue",
                                                          MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL);
        MainWindow().modalBox = false;
        if (reply != IDYES) return 0;
    }
    // Entering STATE_DESTROY before DestroyWindow lets state checks made during destruction see
    // the end.
    SetPlayerState(STATE_DESTROY, 25);
    DestroyWindow(window);
    return 0;
}

void HandleQV_CLOSE(HWND window, LumivueApp* app)
{
    // With no app there is nothing to close.
    Log("QV_CLOSE");
    if (!app) return;
    if (ScreenSaverBuild()) {
        // The closing mark makes a later WM_CLOSE pass the mayClose check in HandleWM_CLOSE.
        app->SetClosing(true);
        PostMessageW(window, WM_DESTROY, 0, 0);
    } else {
        app->MinimizeApplication(window);
    }
}

LRESULT HandleQV_DESTROY(HWND window)
{
    // The player destroys its window at once; only the screensaver needs the deferred path.
    if (!ScreenSaverBuild()) {
        DestroyWindow(window);
        return 0;
    }
    // Logged only when the end has not already been logged through STATE_DESTROY.
    if (g_Globals.CurrentState != STATE_DESTROY) Log("QV_DESTROY");
    // The end that WM_DESTROY put off until the slide change returned.
    if (MainWindow().deferredEnd) {
        MainWindow().deferredEnd = false;
        DestroyWindow(window);
        return 0;
    }
    // Without a deferred end, the message gets the default handling.
    return DefWindowProcW(window, QvUtils::QV_DESTROY, 0, 0);
}

// ---- size, style, toolbar, configuration ----------------------------------------------------------

void HandleWM_SIZE(HWND window, WPARAM kind, LPARAM size, LumivueApp& app)
{
    // The size arrives as two 16-bit values, width in the low word and height in the high word.
    Log(LOGFLAG_SHOW_HIDE, "-- WM_SIZE %d, %d", static_cast<int>(LOWORD(size)), static_cast<int>(HIWORD(size)));
    if (kind == SIZE_MINIMIZED) {
        Log(LOGFLAG_SHOW_HIDE, "  SIZE_MINIMIZED");
        // Minimising hands over to the app's minimise handling, which the tray-icon and QV_CLOSE
        // paths use as well.
        app.MinimizeApplication(window);
    } else {
        Log(LOGFLAG_SHOW_HIDE, kind == SIZE_MAXIMIZED ? "  SIZE_MAXIMIZED" : "  SIZE_RESTORED");
    }
    // The band follows the window's width at once, whatever the slide does
    // with the new size (a slide change replays it later, and a slide whose
    // place did not change stops here below).
    RECT client{};
    GetClientRect(window, &client);
    IPlayerToolbar& toolbar = *Services().toolbar;
    // The client rectangle starts at 0, so client.right is the full width that the toolbar band
    // spans.
    if (toolbar.Exists()) toolbar.Move(client.right, app.GetWindowInfo().GetToolbarHeight());
    // During a slide change the size is recorded and replayed when the change
    // ends; a recorded end or reconfiguration outranks it and stays.
    if (g_Globals.CurrentState != STATE_IDLE) {
        // Only a state below STATE_SIZE is raised to it.
        if (g_Globals.CurrentState < STATE_SIZE) SetPlayerState(STATE_SIZE, 21);
        return;
    }
    // An unchanged slide area needs neither a renderer resize nor a new layout.
    if (!FitSlideToWindow(window, app)) return;

    // The renderer may not exist yet, and then only the layout is redone.
    if (auto* renderer = app.GetRenderer())
        renderer->OnResize(static_cast<unsigned>(client.right), static_cast<unsigned>(client.bottom));
    app.LayOutShownSlideAgain();
}

void HandleQV_SETTOOLBAR(HWND window, LumivueApp& app)
{
    // Shows or hides the toolbar to match the setting.
    Log("QV_SETTOOLBAR");
    IPlayerToolbar& toolbar = *Services().toolbar;
    const bool show = Settings().GetPlayerSectionSettings().GetShowToolbar();
    toolbar.Show(show);
    // During a slide change, the window is not resized; the slide is fitted and STATE_INIT makes
    // the change start over, unless an end is under way.
    if (g_Globals.CurrentState != STATE_IDLE) {
        FitSlideToWindow(window, app);
        if (g_Globals.CurrentState != STATE_DESTROY) SetPlayerState(STATE_INIT, 19);
        return;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    // When idle, the window grows or shrinks by the toolbar's height so the slide keeps its area:
    // a 600-pixel-tall window becomes 630 tall with a 30-pixel toolbar shown, and 570 tall with it
    // hidden.
    const int change = show ? toolbar.GetHeight() : -toolbar.GetHeight();
    if (change != 0) MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top + change, TRUE);
    FitSlideToWindow(window, app);
    // Forces a full redraw, which OnRender reads through the pointer PaintSlide passes.
    g_bRenderAll = true;
    InvalidateWholeWindow(window, true);
}

void HandleQV_CHANGESTYLE(HWND window)
{
    // Applies the style and always-on-top settings.
    Log("QV_CHANGESTYLE");
    const QvUtils::PlayerSectionSettings& player = Settings().GetPlayerSectionSettings();
    const HWND insertAfter = player.GetBase().AlwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST;
    const QvUtils::PlayerWindowStyle style = player.GetStyle();
    if (style == QvUtils::NS_FULLSCREEN) {
        // Saved before going full screen, so the floating or fixed rectangle survives for the next
        // start.
        SavePlayerWindowRect(window);
        SetWindowLongPtrW(window, GWL_STYLE, WS_VISIBLE | WS_CLIPCHILDREN);
        ShowWindow(window, SW_SHOWMAXIMIZED);
        SetWindowPos(window, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    ShowWindow(window, SW_RESTORE);
    // Only the floating style gets a frame; the fixed style is a bare visible window.
    const DWORD frame = style == QvUtils::NS_FLOATING ? WS_OVERLAPPEDWINDOW : 0;
    SetWindowLongPtrW(window, GWL_STYLE, WS_VISIBLE | WS_CLIPCHILDREN | frame);
    RECT rect{};
    GetWindowRect(window, &rect);
    // With an aspect ratio set and a rectangle that needed adjusting, the size changes too;
    // otherwise only the frame and z-order are refreshed, and SWP_FRAMECHANGED applies the new
    // style bits.
    if (g_Globals.HasAspectRatio() &&
        Services().toolbar->AdjustWindowRectToAspectRatio(rect, WS_VISIBLE | WS_CLIPCHILDREN | frame, 0, 0)) {
        SetWindowPos(window, insertAfter, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_FRAMECHANGED);
    } else {
        SetWindowPos(window, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    }
}

void HandlePlayerQV_CONFIGURE(HWND window, UINT message, LumivueApp& app)
{
    // Handles both the configuration dialog and a reread of the settings file, then posts a
    // follow-up message for each setting that changed.
    QvUtils::PlayerSectionSettings& player = Settings().GetPlayerSectionSettings();
    const QvUtils::PlayerState keptState = g_Globals.CurrentState;
    // Waits for the duration of the dialog or the reread, then puts the earlier state back
    // whatever the outcome.
    SetPlayerState(STATE_WAIT, 17);
    const QvUtils::PlayerWindowStyle keptStyle = player.GetStyle();
    const bool keptOnTop = player.GetBase().AlwaysOnTop;
    // An unset toolbar setting reads as its default.
    const bool keptToolbar = player.GetShowToolbar();
    // Copied by value, so the comparison below sees the channel as it was before the change.
    const std::wstring keptChannel = Settings().GetGeneralSettingsManager().GetChannelUnexpanded();

    bool changed = false;
    if (message == QvUtils::QV_CONFIGURE) {
        Log("HandlePlayerQV_CONFIGURE::QV_CONFIGURE");
        g_Globals.SetPropertySheet(Services().propertySheet);
        // The dialog reports through changed whether anything was altered.
        g_Globals.OpenPropertiesIfAllowed(window, &changed, nullptr);
        FitSlideToWindow(window, app);
    } else {
        Log("HandlePlayerQV_CONFIGURE::QV_RECONFIGURE");
        // A reread always counts as a change, since the code does not compare the values read.
        Settings().ReadChannelFromIni();
        g_Globals.ReadConfiguration(nullptr);
        g_Globals.LogConfiguration();
        changed = true;
    }
    SetPlayerState(keptState, 18);
    if (!changed) return;

    app.ApplySlideFilterSetting();
    // A style or topmost change posts only QV_CHANGESTYLE, and a toolbar change is then not posted
    // separately.
    if (player.GetStyle() != keptStyle || player.GetBase().AlwaysOnTop != keptOnTop)
        PostMessageW(window, QvUtils::QV_CHANGESTYLE, 0, 0);
    else if (player.GetShowToolbar() != keptToolbar)
        PostMessageW(window, QvUtils::QV_SETTOOLBAR, 0, 0);
    const CStringW channel(Settings().GetGeneralSettingsManager().GetChannelUnexpanded().c_str());
    // Channels are compared ignoring case, so a change of case alone does not start a new channel.
    if (channel.CompareNoCase(keptChannel.c_str()) != 0) PostMessageW(window, QvUtils::QV_INITCHANNEL, 2, 0);
    InvalidateWholeWindow(window, true);
}

// ---- content ----------------------------------------------------------------------------------------

// Without an engine a channel is read where it lies: asking for a download
// reads it again at once.
void DownloadChannel(HWND window, bool force)
{
    // A forced download passes 1 to the engine, and a normal one passes 0.
    if (QvCommon::IPlayerEngine* engine = Process().engine)
        engine->DownloadChannel(force ? 1 : 0);
    else
        PostMessageW(window, QvUtils::QV_READSLIDES, 0, 0);
}

void HandleQV_READSLIDES(HWND window, LumivueApp& app)
{
    // The player reads and shows at once; the screensaver only marks the slides for rereading.
    Log(LOGFLAG_QV_MESSAGES, "QV_READSLIDES");
    if (!ScreenSaverBuild()) {
        app.MarkForReRead(true);
        // Read at once rather than at the next tick, and show the first
        // slide of what was read.
        ReadMarkedSlides(app);
        ShowReadChannelAtOnce(window, app);
        return;
    }
    QvUtils::PlayerSettingsManager& settings = Settings();
    // Checks once whether a player has started meanwhile; once the flag is true it stays set for
    // the rest of the run.
    if (!settings.PlayerRunsReplicatorForScreensaver) {
        settings.PlayerRunsReplicatorForScreensaver = Services().singleInstance->IsPlayerRunning();
        Log("HandleQV_READSLIDES::PlayerRunsReplicatorForScreensaver = %d",
            static_cast<int>(settings.PlayerRunsReplicatorForScreensaver.load()));
        if (settings.PlayerRunsReplicatorForScreensaver) {
            // The engine's monitor thread stops, because the player now replicates for the
            // screensaver.
            if (Process().engine) Process().engine->StopMonitorThread();
            NotifyPlayerScreenSaverIsRunning(window, Process().softScreenSaver ? 2 : 1);
        }
    }
    app.MarkForReRead(true);
    // A channel chosen by a branch is applied as the preferred channel, handed to the engine as
    // UTF-8, and the branch mark is cleared, so it is applied once.
    if (QvUtils::ReadChannelSetFromBranch()) {
        if (g_Globals.ApplyPreferredChannel() && Process().engine) Process().engine->SetChannel(
            QvPlatform::WideToUtf8(settings.GetGeneralSettingsManager().GetChannelUnexpanded()).c_str());
        QvUtils::ClearChannelSetFromBranch();
    }
}

void HandleQV_DIRECTSHOW_NOTIFICATION(HWND window, WPARAM wParam, LPARAM lParam, LumivueApp& app)
{
    // Only a notification that the media factory reports as finished acts on the slides.
    Log(LOGFLAG_QV_MESSAGES, "QV_DIRECTSHOW_NOTIFICATION");
    if (!app.GetMediaFactory().IsFinished(window, wParam, lParam)) return;
    SlideHelper& slides = app.GetSlideHelper();
    const SlideHelper::SlidePtr current = slides.GetCurrentSlide();
    // A pending channel switch takes priority and runs as a slide change right away.
    if (slides.GetPendingChannel()) {
        app.HandleQV_CHANGESLIDE(window, current.get());
        return;
    }
    // A forced-include slide stays on screen however its media ends.
    if (current && current->IsForcedInclude()) return;
    ChannelModel* channel = slides.GetCurrentChannel();
    const bool single = channel && channel->HasSinglePlayableSlide();
    // With wParam 1 and more than one playable slide, the next slide becomes both current and next
    // without posting a change.
    if (wParam == 1 && !single) {
        if (auto next = slides.StepToSlide(kStepNext, channel, current.get(), app.GetWipeManager())) {
            slides.SetCurrentSlide(next);
            slides.SetNextSlide(next);
        }
        return;
    }
    // wParam 1 on a single-slide channel, and wParam 2 on one, both keep the slide; wParam 2 with
    // several slides goes on to the next slide.
    if (wParam == 1 || (wParam == 2 && single)) return;
    if (ScreenSaverBuild())
        app.GoSlideInDirection(1);
    else if (!app.IsPaused())
        PostMessageW(window, WM_COMMAND, CMD_TB_NEXTSLIDE, 0);
}

// ---- pointer ----------------------------------------------------------------------------------------

void HandleWM_LBUTTONDOWN(HWND window, LPARAM lParam, LumivueApp& app)
{
    // Ignores clicks while no slide shows.
    const SlideHelper::SlidePtr slide = app.GetSlideHelper().GetCurrentSlide();
    if (!slide) return;
    // Casting the words to short keeps coordinates signed, so points left of or above the window
    // come out negative.
    int x = static_cast<short>(LOWORD(lParam));
    int y = static_cast<short>(HIWORD(lParam));
    app.GetWindowInfo().WindowToSlidePoint(&x, &y);
    const bool taken = app.GetSlideHelper().HandleClick(window, slide, x, y, ScreenSaverBuild(),
                                                        &app.GetBranchManager(),
                                                        app.GetSlideHelper().GetCurrentChannel());
    // In the screensaver, a click that the slide does not take closes the run.
    if (ScreenSaverBuild() && !taken) PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
}

void HandleWM_RBUTTONDOWN(HWND window, LPARAM lParam, LumivueApp& app)
{
    // Any right click ends the screensaver.
    if (ScreenSaverBuild()) {
        Log("WM_RBUTTONDOWN");
        PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
        return;
    }
    if (MainWindow().modalBox) return;
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ClientToScreen(window, &point);
    // The menu opens at the click's screen position; the tray icon passes false for the same
    // argument.
    ShowTrayMenu(window, point.x, point.y, true, app);
}

// True when the move was eaten.
bool HandleWM_MOUSEMOVE(HWND window, LPARAM lParam, LumivueApp& app)
{
    // Returning true makes Dispatch return 0 and skip the default handling, which is how a move
    // counts as eaten.
    int x = static_cast<short>(LOWORD(lParam));
    int y = static_cast<short>(HIWORD(lParam));
    SlideHelper& slides = app.GetSlideHelper();
    QvCommon::Slide* slide = CurrentSlide(&app);
    // The player only updates the cursor shape over the slide, and never eats the move.
    if (!ScreenSaverBuild()) {
        if (!slide) return false;
        app.GetWindowInfo().WindowToSlidePoint(&x, &y);
        slides.UpdateCursorAt(window, slide, x, y, slides.GetCurrentChannel());
        return false;
    }

    MainWindowState& state = MainWindow();
    const FILETIME now = Now();
    // The time since the last move, in 100-nanosecond ticks, goes with the distance into the
    // significance test.
    const LONGLONG interval = FileTimeTicks(now) - FileTimeTicks(state.previousMouseMove);
    state.previousMouseMove = now;
    ScreensaverPointer& pointer = slides.GetPointer();
    // INT_MAX marks that no position has been seen, so the first move seeds it and measures no
    // distance.
    if (pointer.lastX == INT_MAX) {
        pointer.lastX = x;
        pointer.lastY = y;
    }
    const ULONGLONG sinceStart = static_cast<ULONGLONG>(FileTimeTicks(now) - FileTimeTicks(state.screensaverStart));
    auto insignificant = [&] {
        return SlideHelper::IsInsignificantMouseMove(sinceStart, x, y, pointer.lastX, pointer.lastY,
                                                     static_cast<ULONGLONG>(interval));
    };
    // While the pointer is hidden, small moves are eaten; a real move makes it visible again
    // without closing.
    if (pointer.hidden) {
        if (insignificant()) {
            if (g_pLog) g_pLog->DebugPrintf("Mouse should be hidden: eat it\n");
            return true;
        }
        if (g_pLog) g_pLog->DebugPrintf("Mouse should be hidden: set it back\n");
        pointer.hidden = false;
        return false;
    }
    // An interactive screensaver with a slide never closes on movement; the move counts as
    // activity.
    if (slide && Settings().GetInteractiveScreensaver()) {
        app.GetWindowInfo().WindowToSlidePoint(&x, &y);
        slides.UpdateCursorAt(window, slide, x, y, slides.GetCurrentChannel());
        state.lastMouseActivity = now;
        pointer.lastX = x;
        pointer.lastY = y;
        return false;
    }
    // A non-interactive screensaver eats small moves, and a real move posts QV_CLOSE.
    if (insignificant()) {
        if (g_pLog) g_pLog->DebugPrintf("Mouse is not hidden: eat it\n");
        return true;
    }
    if (g_pLog) g_pLog->DebugPrintf("Mouse is not hidden: quit\n");
    PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
    return false;
}

// A touch pan steps once per gesture, when it moved more than 100 pixels
// sideways: to the right back to the previous slide, to the left on to the next.
void HandleWM_GESTURE(LPARAM lParam, LumivueApp& app)
{
    // Example: a pan that begins at x 400 and reaches 520 has moved 120, more than 100, so
    // direction 2 goes back one slide. panStepped then blocks further steps until the next
    // GF_BEGIN.
    const auto handle = reinterpret_cast<HGESTUREINFO>(lParam);
    GESTUREINFO gesture{};
    gesture.cbSize = sizeof(GESTUREINFO);
    if (!GetGestureInfo(handle, &gesture)) {
        if (g_pLog) g_pLog->LogLastError("WM_GESTURE", nullptr);
        return;
    }
    if (gesture.dwID == GID_PAN) {
        const POINT at{gesture.ptsLocation.x, gesture.ptsLocation.y};
        Log("WM_GESTURE: PAN Flags %d; X: %d; Y: %d", static_cast<int>(gesture.dwFlags), static_cast<int>(at.x),
            static_cast<int>(at.y));
        MainWindowState& state = MainWindow();
        // A new pan resets the step flag and takes its start point.
        if (gesture.dwFlags & GF_BEGIN) {
            state.panStepped = false;
            state.panStart = at;
        } else if (!state.panStepped) {
            const LONG moved = at.x - state.panStart.x;
            int direction = 0;
            if (moved > kPanStep) {
                Log("WM_GESTURE: Prev diff %d", static_cast<int>(moved));
                direction = 2;
            } else if (moved < -kPanStep) {
                Log("WM_GESTURE: Next diff %d", static_cast<int>(-moved));
                direction = 1;
            }
            if (direction) {
                state.panStepped = true;
                // The start moves to the stepping point, though panStepped already stops any
                // second step in this gesture.
                state.panStart = at;
                app.GoSlideInDirection(direction);
            }
        }
    }
    CloseGestureInfoHandle(handle);
}

void HandleQV_NOTIFYICON(HWND window, LPARAM lParam, LumivueApp& app)
{
    // lParam carries the mouse message on the icon: a left press shows the window, and a right
    // release opens the menu at the cursor.
    if (lParam == WM_LBUTTONDOWN) {
        PostMessageW(window, WM_COMMAND, CMD_TB_SHOW, 0);
    } else if (lParam == WM_RBUTTONUP && !MainWindow().modalBox) {
        POINT cursor{};
        GetCursorPos(&cursor);
        ShowTrayMenu(window, cursor.x, cursor.y, false, app);
    }
}

// ---- painting ---------------------------------------------------------------------------------------

// Steps the navigation's next slide onto the screen when none shows yet,
// lays the slide out and has the renderer draw the repainted rectangle.
void PaintSlide(HWND window, const RECT& dirty, LumivueApp& app)
{
    // The first paint after a slide change promotes the next slide to current, selects its
    // variable scope, and builds its master before the slide itself.
    SlideHelper& slides = app.GetSlideHelper();
    ChannelModel* channel = slides.GetCurrentChannel();
    bool newlyShown = false;
    if (!slides.GetCurrentSlide() && slides.GetNextSlide()) {
        const SlideHelper::SlidePtr next = slides.GetNextSlide();
        slides.SetCurrentSlide(next);
        if (channel) channel->SelectVariableScope(next.get());
        if (QvCommon::Slide* master = channel ? channel->GetMasterSlide(*next) : nullptr)
            master->Build(app.GetFunctionProcessor());
        next->Build(app.GetFunctionProcessor());
        FitSlideToWindow(window, app);
        newlyShown = true;
    }
    const SlideHelper::SlidePtr slide = slides.GetCurrentSlide();
    QvCommon::D2DRendererPlayer* renderer = app.GetRenderer();
    if (!slide || !renderer) return;
    // The master's coordinates are computed before the slide's, since the master is laid out under
    // the slide.
    if (QvCommon::Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr)
        master->CalculateObjectCoordinates(app.GetDynamicCoordinates(), renderer);
    // Under the slide's lock: the repaint thread reads the coordinates of
    // the tickers it moves.
    slide->CalculateObjectCoordinates(app.GetDynamicCoordinates(), renderer);

    QvCommon::CSlideWindowInfo& info = app.GetWindowInfo();
    float left = 0, top = 0, width = 0, height = 0;
    info.GetSlideOrigin(&left, &top);
    info.GetSlideSize(&width, &height);
    const QvGfx::RectF slideRect{left, top, left + width, top + height};
    // The window's pixels in the renderer's device-independent units.
    const auto dipX = [&](LONG x) { return static_cast<float>(x / info.GetDpiScaleX()); };
    const auto dipY = [&](LONG y) { return static_cast<float>(y / info.GetDpiScaleY()); };
    const QvGfx::RectF paintRect{dipX(dirty.left), dipY(dirty.top), dipX(dirty.right), dipY(dirty.bottom)};
    // Images are preloaded only on the first paint of a newly shown slide.
    if (newlyShown) renderer->PreloadSlideImages(slide);
    renderer->OnRender(slide, channel, paintRect, slideRect, &info, &g_bRenderAll);
    // GIF timers start after each render, once the frame has been drawn.
    if (QvCommon::AnimatedGifTimers* gifs = app.GetGifTimers()) gifs->StartTimers();
}

// True when a transition painted the frame.
bool HandleWM_PAINT(HWND window, LumivueApp& app)
{
    // A running transition draws the whole frame itself, and the window is validated so no second
    // paint follows.
    if (QvCommon::WipeManager* transitions = app.GetWipeManager(); transitions && transitions->IsRunning()) {
        transitions->Render();
        ValidateRect(window, nullptr);
        return true;
    }
    // A minimised or hidden player returns false, so the default handling deals with the paint.
    if (!ScreenSaverBuild() && app.GetAppWindow().IsMinimizedOrHidden(window)) return false;

    RECT dirty{};
    // The dirty rectangle must be read before ValidateRect, which empties the update region.
    GetUpdateRect(window, &dirty, FALSE);
    ValidateRect(window, nullptr);
    // One frame per round of the repaint thread: a second paint within the
    // round is drawn with the next round's frame.
    if (app.TakeFrame(dirty)) PaintSlide(window, dirty, app);
    // Returns true even when the frame was skipped, since the window has already been validated.
    return true;
}

LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The app is read once before the switch, so during WM_CREATE it is null and OnCreate sets it.
    LumivueApp* app = MainWindow().app;
    const bool screensaver = ScreenSaverBuild();
    // A case that returns has handled the message; a case that breaks also passes it to
    // DefWindowProcW.
    switch (message) {
    case WM_CREATE: OnCreate(window, lParam); break;
    case WM_DESTROY: return OnDestroy(window);
    case WM_NCDESTROY: return OnNcDestroy(window);
    case WM_MOVE: return 0;
    case WM_SIZE:
        if (app) HandleWM_SIZE(window, wParam, lParam, *app);
        return 0;
    case WM_PAINT:
        if (app && HandleWM_PAINT(window, *app)) return 0;
        break;
    case WM_CLOSE: return HandleWM_CLOSE(window, app);
    // Returning 1 reports the background as erased, so the default erase does not paint over the
    // slide.
    case WM_ERASEBKGND: return 1;
    case WM_SHOWWINDOW:
        if (screensaver) break;
        // Showing the player starts the repaint thread and clears the unseen-channel flag.
        if (wParam && app) {
            app->StartRepaintThread();
            if (app->GetPlayer()) app->GetPlayer()->ResetStateFlag(QvPlay::enPlayerStateUnseenChannel);
        }
        return 0;
    case WM_DISPLAYCHANGE:
        if (app) app->OnDisplayChange(wParam, lParam);
        break;
    case WM_KEYDOWN:
        if (app) app->HandleWM_KEYDOWN(static_cast<UINT>(wParam), window);
        return 0;
    case WM_KEYUP:
        if (screensaver) Log("WM_KEYUP");
        break;
    case WM_COMMAND:
        if (app) app->OnCommand(LOWORD(wParam), window);
        return 0;
    case WM_SYSCOMMAND:
        if (HandleWM_SYSCOMMAND(window, wParam, lParam, app)) return 0;
        break;
    // The screensaver accepts every power broadcast; the player hands it to OnPowerResume.
    case WM_POWERBROADCAST: return screensaver ? TRUE : OnPowerResume(wParam, app);
    case WM_TIMER:
        // The build picks the timer handler, and both get the same arguments.
        if (app) (screensaver ? HandleScreensaverWM_TIMER : HandlePlayerWM_TIMER)(window, wParam, *app);
        return 0;
    case WM_MOUSEMOVE:
        if (app && HandleWM_MOUSEMOVE(window, lParam, *app)) return 0;
        break;
    case WM_LBUTTONDOWN:
        if (app) HandleWM_LBUTTONDOWN(window, lParam, *app);
        return 0;
    case WM_GESTURE:
        if (app) HandleWM_GESTURE(lParam, *app);
        break;
    case WM_RBUTTONDOWN:
        if (app) HandleWM_RBUTTONDOWN(window, lParam, *app);
        break;
    case WM_MBUTTONDOWN:
        if (screensaver) {
            Log("WM_MBUTTONDOWN");
            PostMessageW(window, QvUtils::QV_CLOSE, 0, 0);
        }
        break;
    case QvUtils::QV_INITCHANNEL:
        // These player-only messages fall through to the default handling in the screensaver.
        if (screensaver) break;
        Log("QV_INITCHANNEL");
        DownloadChannel(window, false);
        return 0;
    case QvUtils::QV_CHANGESTYLE:
        if (screensaver) break;
        HandleQV_CHANGESTYLE(window);
        return 0;
    case QvUtils::QV_SETTOOLBAR:
        if (screensaver) break;
        // The toolbar is set only in the player role.
        if (app && Process().role == RUNROLE_PLAYER) HandleQV_SETTOOLBAR(window, *app);
        return 0;
    case QvUtils::QV_CONFIGURE:
    case QvUtils::QV_RECONFIGURE:
        if (screensaver) break;
        if (app) HandlePlayerQV_CONFIGURE(window, message, *app);
        return 0;
    case QvUtils::QV_NOTIFYICON:
        if (screensaver) break;
        if (app) HandleQV_NOTIFYICON(window, lParam, *app);
        return 0;
    case QvUtils::QV_DESTROY: return HandleQV_DESTROY(window);
    case QvUtils::QV_CHANGESLIDE:
        // The slide pointer travels in lParam.
        if (app) app->HandleQV_CHANGESLIDE(window, reinterpret_cast<QvCommon::Slide*>(lParam));
        return 0;
    case QvUtils::QV_PLAY:
        if (app) app->HandleQV_PLAY(window);
        return 0;
    case QvUtils::QV_PAUSE:
        if (app) app->HandleQV_PAUSE();
        return 0;
    case QvUtils::QV_UPDATE:
        if (!screensaver) {
            Log(LOGFLAG_REPLICATOR, "HandleQV_UPDATE");
            // wParam 1 forces the download.
            DownloadChannel(window, wParam == 1);
        }
        return 0;
    case QvUtils::QV_CLOSE:
        HandleQV_CLOSE(window, app);
        // After QV_CLOSE, the screensaver also passes the message to the default handling.
        if (screensaver) break;
        return 0;
    case QvUtils::QV_READSLIDES:
        if (app) HandleQV_READSLIDES(window, *app);
        return 0;
    case QvUtils::QV_SCREENSAVER_NOTIFICATION:
        if (screensaver) break;
        if (app) app->HandlePlayerQV_SCREENSAVER_NOTIFICATION(reinterpret_cast<HWND>(wParam), lParam, window);
        return 0;
    case QvUtils::QV_DIRECTSHOW_NOTIFICATION:
        if (app) HandleQV_DIRECTSHOW_NOTIFICATION(window, wParam, lParam, *app);
        return 0;
    case QvUtils::QV_FIRSTTIME_READING_SLIDES:
        if (screensaver) break;
        Log("QV_FIRSTTIME_READING_SLIDES");
        if (app) {
            app->doReadSlides();
            app->PopUpIfNeeded(true);
            ShowReadChannelAtOnce(window, *app);
        }
        return 0;
    case QvUtils::QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL:
        if (screensaver) break;
        Log(LOGFLAG_INTERACTION_PLAYER_SAVER, "QV_SCREENSAVER_NOTIFICATION_REPLICATE_NEW_CHANNEL");
        Log("ReplicateChannelBranchedToFromScreenSaver");
        if (g_Globals.ApplyPreferredChannel() && Process().engine)
            Process().engine->SetChannel(
                QvPlatform::WideToUtf8(Settings().GetGeneralSettingsManager().GetChannelUnexpanded()).c_str());
        return 0;
    case QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE:
        if (app) app->HandleQV_NOTIFICATION_NEW_ERRORMESSAGE(wParam);
        return 0;
    case QvUtils::QV_WIPE_ENDED:
        Log("QV_WIPE_ENDED");
        // After a transition, the current slide starts again without a transition, together with
        // its master if it has one.
        if (app && app->GetSlideHelper().GetCurrentSlide()) {
            SlideHelper& slides = app->GetSlideHelper();
            const SlideHelper::SlidePtr slide = slides.GetCurrentSlide();
            ChannelModel* channel = slides.GetCurrentChannel();
            slides.StartSlideWithoutTransition(app->GetSlideStartServices(), slide,
                                               channel ? channel->GetMasterSlide(*slide) : nullptr);
        }
        return 0;
    case QvUtils::QV_PLAYER_NOTIFICATION:
        if (app) app->HandleQV_PLAYER_NOTIFICATION(wParam);
        break;
    case QV_ACTIVATE:
        Log(LOGFLAG_SHOW_HIDE, "QV_ACTIVATE");
        // Restored only when minimised or hidden, then brought to the front.
        if (IsIconic(window) || !IsWindowVisible(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return 0;
    case QV_SETTINGS_CHANGED:
        if (app) app->HandleQV_SETTINGS_CHANGED();
        return 0;
    case QvCommon::QV_POST_BRANCH_RAN:
        if (app) app->GetBranchManager().CompletePostBranches();
        return 0;
    case QV_GUI_TASKS:
        if (app) app->RunGuiTasks();
        return 0;
    case WM_AUDIO_EVENT:
        if (app) app->GetMediaFactory().HandleAudioEvent(wParam);
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// The one state shared by all the window's handlers, created on first use.
MainWindowState& MainWindow()
{
    static MainWindowState state;
    return state;
}

// Must be set before the window is created, because MakeApp reads the factory only during
// WM_CREATE.
void SetAppFactory(AppFactory factory)
{
    Factory() = std::move(factory);
}

bool RegisterMainWindowClass(HINSTANCE instance, const std::string& iconFile)
{
    // The class icon becomes the icon of the program's windows; without a
    // readable icon file they have none, which is no reason not to start.
    if (!iconFile.empty() && gdk_display_get_default() &&
        !gtk_window_set_default_icon_from_file(iconFile.c_str(), nullptr))
        Log("RegisterMainWindowClass: no icon in \"%s\"", iconFile.c_str());
    // Registering the table lets LoadStringW and MessageBoxFromResource find the title and the
    // quit question.
    QvPlatform::RegisterStringTable(instance, kStrings);
    const std::wstring name = QvPlatform::Utf8ToWide(ScreenSaverBuild() ? kScreenSaverClassName : kPlayerClassName);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name.c_str();
    // Returns false when the class could not be registered.
    return RegisterClassW(&windowClass) != 0;
}

DWORD PlayerWindowStyleFlags(int playerWindowStyle)
{
    // Any value outside the three known styles gets the plain window style.
    switch (playerWindowStyle) {
    case QvUtils::NS_FLOATING: return kFloatingWindowStyle;
    case QvUtils::NS_INPLACE: return kFixedWindowStyle;
    case QvUtils::NS_FULLSCREEN: return kFullScreenWindowStyle;
    default: return kPlainWindowStyle;
    }
}

PlayerWindowPlacement GetPlayerWindowRect()
{
    int x = 0, y = 0, width = 0, height = 0;
    // The stored rectangle is clamped, which may enforce a minimum size, and then checked against
    // the screen.
    Settings().GetPlayerSectionSettings().GetWindowRect(x, y, width, height);
    RECT rect{x, y, x + width, y + height};
    Services().toolbar->ClampPlayerWindowRect(rect, g_Globals.EnableMinimumSize);
    PlayerWindowPlacement placement{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    // Example: on a 1920-wide screen, an 800-wide window at x 1200 would overhang, since 1200 is
    // more than 1120, so both x and y become CW_USEDEFAULT while the size is kept.
    if (placement.x < 0 || placement.x > GetSystemMetrics(SM_CXSCREEN) - placement.width || placement.y < 0 ||
        placement.y > GetSystemMetrics(SM_CYSCREEN) - placement.height) {
        placement.x = placement.y = CW_USEDEFAULT;
    }
    return placement;
}

void SavePlayerWindowRect(HWND window)
{
    RECT rect{};
    LumivueApp* app = MainWindow().app;
    // Prefers the app's remembered rectangle, and falls back to the window's rectangle when there
    // is no app or the remembered one is empty.
    const RECT& remembered = app ? app->RememberedWindowRect() : rect;
    if (remembered.right > remembered.left && remembered.bottom > remembered.top) {
        rect = remembered;
    } else {
        GetWindowRect(window, &rect);
        // A window whose origin is negative saves nothing and leaves the old setting in place.
        if (rect.left < 0 || rect.top < 0) return;
    }
    g_Globals.SavePlayerWindowRect(rect);
}

HWND CreatePlayerWindow(HINSTANCE instance, int showCommand, bool startMinimised, QvPlay::IPlayer* player)
{
    PlayerWindowPlacement placement = GetPlayerWindowRect();
    const QvUtils::PlayerSectionSettings& settings = Settings().GetPlayerSectionSettings();
    const QvUtils::PlayerWindowStyle windowStyle = settings.GetStyle();
    Log(LOGFLAG_SHOW_HIDE, "WinMain(nCmdShow                       = %d)", showCommand);
    Log(LOGFLAG_SHOW_HIDE, "WinMain(g_Globals.m_nPlayerWindowStyle = %d)", static_cast<int>(windowStyle));

    const DWORD exStyle = settings.GetBase().AlwaysOnTop ? WS_EX_TOPMOST : 0;
    DWORD style = PlayerWindowStyleFlags(windowStyle);
    // The window starts visible unless a minimised start is asked for, either by the flag or by a
    // minimising show command.
    if (!startMinimised && showCommand != SW_MINIMIZE && showCommand != SW_SHOWMINNOACTIVE) {
        style |= WS_VISIBLE;
    } else {
        // Fixed and full-screen windows start hidden rather than minimised:
        // a compositing desktop shows a minimised undecorated window oddly.
        style &= ~(WS_VISIBLE | WS_MAXIMIZE);
        // Only the floating style starts minimised; the other styles start hidden.
        if (windowStyle == QvUtils::NS_FLOATING) style |= WS_MINIMIZE;
    }
    // The aspect ratio changes only the size; the position from the settings stays.
    if (g_Globals.HasAspectRatio()) {
        RECT rect{0, 0, placement.width, placement.height};
        Services().toolbar->AdjustWindowRectToAspectRatio(rect, style, exStyle, 0);
        placement.width = rect.right - rect.left;
        placement.height = rect.bottom - rect.top;
    }

    const std::wstring name = QvPlatform::Utf8ToWide(kPlayerClassName);
    HWND window = CreateWindowExW(exStyle, name.c_str(), name.c_str(), style, placement.x, placement.y,
                                  placement.width, placement.height, nullptr, nullptr, instance, player);
    if (!window) return nullptr;
    wchar_t title[256] = {};
    // The class name serves as the first title until the string table's title replaces it, which
    // is at most 255 characters.
    if (LoadStringW(instance, IDS_PLAYER_TITLE, title, 256) > 0)
        QvPlatform::WithLiveWindow(window, [&](HWND__& w) { w.SetText(title); });
    return window;
}

namespace {

// The screensaver's hold of keyboard and pointer: a grab that another client
// kept from it lets keys through to the windows below.
void LogScreenGrab(bool taken, unsigned attempts)
{
    // A failed grab is logged as an error, a grab that needed retries as information, and a
    // first-try grab not at all.
    if (!taken)
        Log(QvUtils::LOGFLAG_ERROR, "CreateScreensaverWindow: keyboard and pointer could not be grabbed (%u attempts); "
            "keys may reach the windows below", attempts);
    else if (attempts > 1)
        Log("CreateScreensaverWindow: keyboard and pointer grabbed after %u attempts", attempts);
}

} // namespace

HWND CreateScreensaverWindow(HINSTANCE instance, std::uintptr_t previewParent, int showCommand)
{
    const std::wstring name = QvPlatform::Utf8ToWide(kScreenSaverClassName);
    // A preview becomes a child filling the client area of the given foreign window, and fails
    // with null when that window cannot be found.
    if (Process().role == RUNROLE_PREVIEW) {
        HWND parent = QvPlatform::ForeignWindow(static_cast<unsigned long>(previewParent));
        if (!parent) return nullptr;
        RECT client{};
        GetClientRect(parent, &client);
        return CreateWindowExW(0, name.c_str(), name.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                               client.bottom, parent, nullptr, instance, nullptr);
    }
    const std::vector<QvPlatform::MonitorArea> monitors = QvPlatform::CurrentMonitors();
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // A nonzero display mode spans the virtual screen over all monitors. Otherwise the primary
    // monitor is used, or the screen metrics when no primary monitor is found.
    if (Settings().GetScreensaverDisplayMode()) {
        area = QvPlatform::VirtualScreen(monitors);
    } else if (const auto primary = QvPlatform::PrimaryMonitor(monitors)) {
        area = primary->monitor;
    }
    HWND window = CreateWindowExW(WS_EX_TOPMOST, name.c_str(), name.c_str(), (WS_POPUP | WS_CLIPCHILDREN), area.left,
                                  area.top, area.right - area.left, area.bottom - area.top, nullptr, nullptr, instance,
                                  nullptr);
    if (!window) return nullptr;
    // The screensaver run holds the screen; the soft screensaver only stays
    // above the desktop's other windows.
    if (!Process().softScreenSaver) QvPlatform::HoldScreen(window, LogScreenGrab);
    // After showing and painting once, the window is put back on top and takes focus so that keys
    // reach it.
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(window);
    return window;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The window class procedure, which only forwards to Dispatch.
    return Dispatch(window, message, wParam, lParam);
}

void ReleaseMainWindow()
{
    // Frees an app that is still left after the message loop; with no window, timers are killed by
    // the app alone, and the deferred end is dropped.
    if (!MainWindow().app) return;
    DeleteApp(nullptr);
    MainWindow().deferredEnd = false;
}

} // namespace QvLumivue
