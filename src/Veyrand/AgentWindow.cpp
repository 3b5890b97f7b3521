/*
 * Runs the agent process. AgentMain keeps to one instance through the endpoint, reads the
 * configuration and the optional log, builds the desktop helpers, then creates a message-only
 * window and pumps its messages until WM_DESTROY posts the quit. All window state lives in one
 * heap AgentState reached through g_agent. CreateAgentWindow fills it before the window exists, so
 * WM_CREATE already sees the setup, and WM_NCDESTROY deletes it. A TerminationWatch thread turns a
 * termination signal into a posted message, so every handler runs on the window thread.
 */
#include "Veyrand/AgentWindow.h"

#include "Platform/Desktop/DesktopScreenSaver.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Profile/PrivateProfile.h"
#include "Platform/System/Environment.h"
#include "Platform/System/Process.h"
#include "Platform/System/Termination.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/ShellUtils.h"
#include "Veyrand/AgentDesktop.h"
#include "Veyrand/DesktopWindows.h"
#include "Veyrand/IdleScreenSaver.h"
#include "Veyrand/ScreenSaverSettings.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace QvVeyrand {
namespace {

// Does nothing until AgentMain sets g_pLog, and nothing at all when logging is off.
template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

constexpr const wchar_t* kAgentClassWide = L"VEYRAND";

// The state of the one agent window of the process (window thread only,
// apart from the worker's own thread).
struct AgentState {
    AgentSetup setup;
    HWND window = nullptr;
    std::unique_ptr<CVeyrand> worker;
    std::unique_ptr<CLaunchParameters> pending;
    bool justLaunchedAUrl = false; // s_bJustLaunchedAUrl
};
// Set by CreateAgentWindow and cleared on WM_NCDESTROY or on failed creation; while it is
// non-null, no second window can be created.
AgentState* g_agent = nullptr;

bool IniFlag(const wchar_t* key, const std::wstring& iniPath)
{
    // Only an explicit 1 counts: a missing key reads as the default 0, and any other value, such
    // as 2, is false as well.
    return GetPrivateProfileIntW(L"Screen Saver", key, 0, iniPath.c_str()) == 1;
}

// Where a target of this request may lead, from the settings read anew.
QvCommon::BranchPolicy CurrentPolicy(const QvUtils::PlayerSettingsManager& settings, const AgentSetup& setup)
{
    QvCommon::BranchPolicy policy;
    // Branching to programs is allowed only when the general settings' ad-run value is exactly 1.
    policy.allowPrograms = settings.GetGeneralSettingsManager().GetAdRun() == 1;
    const std::string channel = QvPlatform::WideToUtf8(QvPlatform::ExpandEnvironment(
        std::wstring_view(settings.GetGeneralSettingsManager().GetChannelUnexpanded())));
    // The document folder is restricted only when globals exist and the expanded channel is an
    // http address; otherwise the policy keeps its default.
    if (setup.globals && QvUtils::IsHttpUrlA(channel.c_str())) {
        // A channel from a server opens documents only from its cache.
        const std::string store = QvPlatform::WideToUtf8(setup.globals->GetLocalStoreFolder());
        // Falls back to the unconverted store path when the native conversion yields no value.
        policy.documentFolder = QvPlatform::NativePath(std::string_view(store)).value_or(store);
    }
    return policy;
}

void OnLaunchUrl(AgentState& agent)
{
    // Set first, so that a screensaver stop arriving after this request does not also open the
    // default address.
    agent.justLaunchedAUrl = true;
    Log("--> QV_LAUNCH_URL (hWnd = %p)", static_cast<const void*>(agent.window));
    // Any earlier request still held is dropped before the new one replaces it.
    agent.pending.reset();
    // Zero-filled, so the path stays empty without globals and the check below stops before
    // anything is executed.
    char path[MAX_PATH] = {};
    if (agent.setup.globals) agent.setup.globals->GetLaunchRequestPath(path, sizeof path);
    agent.pending = std::make_unique<CLaunchParameters>(path, agent.window);
    agent.pending->CreateLaunchMethod();
    const std::wstring iniPath = QvPlatform::Utf8ToWide(agent.setup.iniPath);
    // The settings are read anew for each request, so edits to the ini file apply without
    // restarting the agent.
    QvUtils::PlayerSettingsManager settings(iniPath);
    settings.Initialize();
    agent.pending->m_bMinimizeOpenWindowsOnBranch = IniFlag(L"MinimizeOpenWindowsOnBranch", iniPath);
    agent.pending->m_bLaunchFullScreen = IniFlag(L"LaunchFullScreen", iniPath);
    agent.pending->m_policy = CurrentPolicy(settings, agent.setup);
    // The request object is kept even on this early return; the timer drops it once it reports
    // that it has finished.
    if (!path[0]) {
        Log("QV_LAUNCH_URL: no data folder for the request");
        return;
    }
    // When ExecuteBranchDefaultDesktop returns true, the window is destroyed, which posts the quit
    // and ends AgentMain's loop.
    if (agent.setup.desktop && ExecuteBranchDefaultDesktop(*agent.pending, *agent.setup.desktop))
        DestroyWindow(agent.window);
}

void OnScreenSaverNotification(AgentState& agent, WPARAM wParam, LPARAM lParam)
{
    // Ignored before WM_CREATE has made the worker and after WM_DESTROY has reset it.
    if (!agent.worker) return;
    // A non-zero lParam means the screensaver started. StartThread first joins any earlier close
    // run, so the window thread may block until that run ends.
    if (lParam != 0) {
        Log("QV_SCREENSAVER_NOTIFICATION (hWndScreenSaver=%p, bScreenSaverRunning=%d)",
            reinterpret_cast<const void*>(wParam), 1);
        agent.justLaunchedAUrl = false;
        Log("s_bJustLaunchedAUrl = %d (QV_SCREENSAVER_NOTIFICATION, bScreenSaverRunning = %d)", 0, 1);
        agent.worker->StartThread();
        return;
    }
    // A zero lParam means the screensaver stopped. The default address opens only when the worker
    // set launch-on-stop and no launch request has arrived since the last start.
    if (agent.worker->LaunchOnStop() && !agent.justLaunchedAUrl) {
        Log("s_bJustLaunchedAUrl = %d (QV_SCREENSAVER_NOTIFICATION, bScreenSaverRunning = %d)", 0, 0);
        agent.worker->LaunchDefaultUrl();
    }
}

void OnEndSession(AgentState& agent)
{
    Log("WM_ENDSESSION");
    // Skipped when there is no worker, since the ini path comes from it.
    if (agent.worker) TriggerSelfHealing(agent.worker->IniPath(), agent.setup.moduleFolder);
}

LRESULT AgentWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AgentState* agent = g_agent;
    // Messages that arrive while no state exists, such as after WM_NCDESTROY, get default
    // handling.
    if (!agent) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        // Stored here because CreateWindowExW has not returned yet, and the handlers that run
        // during creation need the handle.
        agent->window = window;
        for (const QvPlatform::Ipc::Desktop desktop : QvPlatform::Ipc::kDesktops)
            Log("Desktop %s", QvPlatform::Ipc::DesktopName(desktop));
        // The display windows may be null; the worker then logs that closing is not supported.
        agent->worker =
            std::make_unique<CVeyrand>(QvPlatform::Utf8ToWide(agent->setup.iniPath), agent->setup.windows);
        TriggerSelfHealing(agent->worker->IniPath(), agent->setup.moduleFolder);
        if (agent->setup.idle) agent->setup.idle->Start(window);
        // A one-second timer that polls whether the pending launch request has finished.
        SetTimer(window, kAgentTimer, 1000, nullptr);
        return 0;
    case WM_TIMER:
        // Only a finished request is dropped; an unfinished one is checked again on the next tick.
        if (wParam == kAgentTimer && agent->pending && agent->pending->IsFinished()) agent->pending.reset();
        return 0;
    case WM_ENDSESSION: OnEndSession(*agent); return 0;
    // A termination signal runs the same session end as WM_ENDSESSION, then destroys the window to
    // end the loop.
    case kTerminateMessage:
        OnEndSession(*agent);
        DestroyWindow(window);
        return 0;
    case QV_LAUNCH_URL: OnLaunchUrl(*agent); return 0;
    case kSessionIdleMessage:
        if (agent->setup.idle) agent->setup.idle->OnSessionIdle(wParam);
        return 0;
    case QV_SCREENSAVER_NOTIFICATION: OnScreenSaverNotification(*agent, wParam, lParam); return 0;
    case QV_PLAYER_NOTIFICATION:
        Log("QV_PLAYER_NOTIFICATION %d", static_cast<int>(wParam));
        // Blocks this thread for up to kPlayerProbes seconds while the old player window exists;
        // no other message is handled meanwhile.
        RestartPlayer(agent->setup.moduleFolder, wParam);
        return 0;
    // Stops the timer and the idle watch, then resets the worker, whose destructor cuts short and
    // joins a running close thread. The AgentState itself lives on until WM_NCDESTROY.
    case WM_DESTROY:
        Log("WM_DESTROY");
        KillTimer(window, kAgentTimer);
        if (agent->setup.idle) agent->setup.idle->Stop();
        agent->worker.reset();
        agent->pending.reset();
        agent->window = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // Freed here because WM_NCDESTROY is the last message the window receives.
        delete g_agent;
        g_agent = nullptr;
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Turns a termination signal into kTerminateMessage for the window; ends
// when the signal came or when stopped.
class TerminationWatch {
public:
    // When the pipe cannot be made, no thread starts; the destructor then finds nothing to join
    // and skips the -1 descriptors.
    explicit TerminationWatch(HWND window)
    {
        if (::pipe2(m_stop, O_CLOEXEC) != 0) return;
        m_thread = std::thread([this, window] {
            // Waits without a timeout on both the termination event and the read end of the stop
            // pipe.
            pollfd waits[2] = {{QvPlatform::TerminationEvent(), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            for (;;) {
                // A poll interrupted by a signal is restarted.
                if (::poll(waits, 2, -1) < 0 && errno == EINTR) continue;
                // The stop pipe is checked first, so when both descriptors are ready no message is
                // posted.
                if (waits[1].revents) return;
                if (waits[0].revents) {
                    // Posted rather than handled here, so that the session-end work runs on the
                    // window thread.
                    PostMessageW(window, kTerminateMessage, 0, 0);
                    return;
                }
            }
        });
    }
    ~TerminationWatch()
    {
        // One byte written to the stop pipe wakes the thread. It is joined before the descriptors
        // are closed, so it never polls a closed descriptor.
        if (m_thread.joinable()) {
            const char stop = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (const int fd : m_stop)
            if (fd >= 0) ::close(fd);
    }
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    // -1 marks an unopened end, so the destructor closes only real descriptors.
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace

std::span<const UINT> AgentMessagesFromOtherProcesses()
{
    // Static storage keeps the returned span valid after the function returns.
    static constexpr UINT kAccepted[] = {QV_LAUNCH_URL, QV_SCREENSAVER_NOTIFICATION, QV_PLAYER_NOTIFICATION};
    return kAccepted;
}

bool RestartPlayer(const std::string& moduleFolder, WPARAM wParam)
{
    // Checks once a second while a player-class window exists, at most kPlayerProbes times (60 s),
    // and starts the new player regardless afterwards.
    for (int probe = 0; probe < kPlayerProbes && FindWindowA(kPlayerClassName, nullptr); ++probe)
        QvPlatform::CurrentClock().Sleep(1000);
    QvPlatform::ProcessStart start;
    start.program = moduleFolder + "Lumivue";
    // The show command of a Windows program start: SW_HIDE or SW_SHOWNORMAL.
    start.environment = {wParam == 1 ? "QV_SHOWCMD=0" : "QV_SHOWCMD=1"};
    start.newSession = true;
    HANDLE process = QvPlatform::StartProcess(start);
    if (!process) {
        Log("ShellExecute: Error %d", static_cast<int>(GetLastError()));
        return false;
    }
    // The handle is closed at once; the player is not waited for.
    CloseHandle(process);
    return true;
}

HWND CreateAgentWindow(const AgentSetup& setup)
{
    // The static initializer registers the class once per process; a failed registration stays 0
    // for every later call.
    static const ATOM registered = [] {
        const WNDCLASSW windowClass{0, AgentWindowProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    kAgentClassWide};
        return RegisterClassW(&windowClass);
    }();
    // Allows only one agent window: a call made while g_agent exists returns null.
    if (!registered || g_agent) return nullptr;
    // Allocated and filled before CreateWindowExW, because WM_CREATE reads the setup during that
    // call.
    g_agent = new AgentState;
    g_agent->setup = setup;
    // The HWND_MESSAGE parent makes a message-only window of zero size.
    const HWND window = CreateWindowExW(0, kAgentClassWide, L"Veyrand", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr);
    // On failure, the state is freed and g_agent cleared, so a later call may try again.
    if (!window) {
        delete g_agent;
        g_agent = nullptr;
    }
    return window;
}

CVeyrand* AgentWorker() { return g_agent ? g_agent->worker.get() : nullptr; }

int AgentMain()
{
    auto endpoint =
        QvPlatform::Ipc::Endpoint::Open(kAgentClassName, true, AgentMessagesFromOtherProcesses(), [](const std::string& line) {
            if (g_pLog) g_pLog->Write(line.c_str());
        });
    // Captured right after Open, before later calls can overwrite the last error.
    const DWORD endpointError = endpoint ? 0 : GetLastError();
    // Another agent owns the endpoint, so this process exits with 0. Any other failure continues
    // without an endpoint and is logged once the log exists.
    if (endpointError == ERROR_ALREADY_EXISTS) return 0; // one agent per desktop

    char folder[MAX_PATH] = {};
    // An unknown module folder becomes empty, and the ini path is derived from it as it stands.
    const std::string moduleFolder = QvUtils::GetModuleFolder(folder, sizeof folder) ? folder : "";
    const std::string iniPath = QvUtils::IniPathForProgramFolder(moduleFolder.c_str());

    QvUtils::CGlobals globals;
    globals.CreateManagers();
    globals.ReadIniFile(iniPath.c_str(), false);
    const QvUtils::PlayerSettingsManager* settings = globals.GetSettingsManager();
    std::unique_ptr<QvUtils::ILog> log;
    // A log is made only when settings exist and LOGFLAG_VEYRAND is set; its folder is created
    // first.
    if (settings && (settings->GetLogFlags() & QvUtils::LOGFLAG_VEYRAND)) {
        const std::wstring data = globals.GetLocalStoreFolder();
        QvUtils::CreateRecursiveDirectory(data);
        wchar_t logPath[MAX_PATH] = {};
        if (QvUtils::CombinePathW(logPath, MAX_PATH, data.c_str(), L"Veyrand.log")) {
            // A flood of messages from other processes leaves a few lines and a count.
            log.reset(QvUtils::CreateLogW(logPath, false, 0, true));
            // g_pLog borrows the log owned by this function. It is cleared before return, when the
            // log is destroyed.
            g_pLog = log.get();
        }
    }
    if (!endpoint) Log("Veyrand: no endpoint, other processes cannot reach this agent (error %u)", endpointError);
    Log("Location of Veyrand: %s", moduleFolder.c_str());

    // The screensaver's registration reaches the X server through them.
    if (!QvPlatform::RegisterDesktopExports()) Log("Veyrand: no X display, so no desktop functions");
    // May be null without an X display. The setup holds raw pointers to these locals, which all
    // outlive the message loop.
    std::unique_ptr<IDesktopWindows> windows = OpenX11DesktopWindows();
    AgentDesktop desktop(windows.get());
    IdleScreenSaver idle(moduleFolder);
    AgentSetup setup{moduleFolder, iniPath, &globals, windows.get(), &desktop, &idle};
    const HWND window = CreateAgentWindow(setup);
    int exitCode = 0;
    if (window) {
        // Attached only once the window exists, so that messages from other processes have a
        // target.
        if (endpoint) endpoint->Attach(window);
        // Scoped to the loop: its thread is stopped and joined before the window's helpers are
        // destroyed.
        TerminationWatch watch(window);
        MSG message{};
        // Ends on WM_QUIT (0) or on an error (-1); the exit code is WM_QUIT's wParam, which is 0
        // from PostQuitMessage(0).
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        exitCode = static_cast<int>(message.wParam);
    }
    // The endpoint is closed before g_pLog is cleared, because its log callback may still write.
    endpoint.reset();
    g_pLog = nullptr;
    return exitCode;
}

} // namespace QvVeyrand
