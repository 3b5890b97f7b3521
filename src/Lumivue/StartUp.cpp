#include "Lumivue/StartUp.h"

#include "Common/render/MediaMetadata.h"
#include "Common/update/MediaCacheManager.h"
#include "Common/update/PlayerEngineFactory.h"
#include "Lumivue/ClassicPlayer.h"
#include "Lumivue/CloudPlayer.h"
#include "Lumivue/DesktopServices.h"
#include "Lumivue/MainWindow.h"
#include "Lumivue/MsgBreaker.h"
#include "Lumivue/PlayerServices.h"
#include "Lumivue/ProcessNotifications.h"
#include "Lumivue/ToastManager.h"
#include "Lumivue/SignIn.h"
#include "Lumivue/SingleInstance.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Media/Runtime.h"
#include "Platform/System/Environment.h"
#include "Platform/System/MessageBox.h"
#include "Platform/System/Module.h"
#include "Platform/System/Sync.h"
#include "Platform/System/Termination.h"
#include "Platform/Desktop/DesktopScreenSaver.h"
#include "Platform/Desktop/LoginSession.h"
#include "Platform/Ui/MessageLoop.h"
#include "Platform/Ui/Notifications.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"
#include "Utils/DialogUtils.h"
#include "Utils/FunctionsAddedAfterW95.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/TextUtils.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>

namespace QvLumivue {

namespace {

// How long the end of the run waits for media threads.
constexpr std::chrono::milliseconds kMediaWorkAtExit{300};

// Deletes the process logger when start-up ends early or the program ends.
struct LoggerScope {
    LoggerScope() = default;
    LoggerScope(const LoggerScope&) = delete;
    LoggerScope& operator=(const LoggerScope&) = delete;
    ~LoggerScope()
    {
        delete g_pLog;
        g_pLog = nullptr;
    }
};

// The folder text with environment strings expanded, as 260 characters hold it.
std::wstring Expanded(const std::wstring& text)
{
    wchar_t buffer[MAX_PATH] = {};
    ExpandEnvironmentStringsW(text.c_str(), buffer, MAX_PATH);
    return buffer;
}

std::wstring ProgramFolderFile(const std::wstring& folder, const wchar_t* relative)
{
    if (folder.empty()) return {};
    std::wstring path = folder;
    if (path.back() != L'/' && path.back() != L'\\') path += L'/';
    return path + relative;
}

// What the command line says about the identity and the folders goes into
// the configuration before anything reads it.
void ApplyCommandLine(const CommandLine& line)
{
    PlayerProcess& process = Process();
    process.role = line.role;
    process.softScreenSaver = line.softScreenSaver;
    process.previewParent = line.previewParent;
    g_Globals.GetPowerSettings().SetSoftScreenSaverRun(line.softScreenSaver);

    QvUtils::PlayerInfoManager& info = g_Globals.GetPlayerInfo();
    if (line.userPrincipalName) info.SetUserPrincipalName(QvPlatform::Utf8ToWide(*line.userPrincipalName));
    if (line.userName) info.SetUserName(QvPlatform::Utf8ToWide(*line.userName));
    if (line.domainName) info.SetDomainName(QvPlatform::Utf8ToWide(*line.domainName));
    if (line.useRemoteDesktopPath) {
        QvUtils::GeneralSettingsManager& general = g_Globals.GetSettingsManager()->GetGeneralSettingsManager();
        QvUtils::GeneralSettings local = general.GetLocal();
        local.UseRD_Path = true;
        general.SetLocal(local);
    }
}

// Takes this process's place in its role, or hands the start to the
// instance that holds it; the exit code when this one is to end.
std::optional<int> HandedToRunningInstance(const CommandLine& line, bool screenSaverBuild)
{
    const Claim claim = Services().singleInstance->ClaimRole(line.role, screenSaverBuild, line.softScreenSaver);
    if (claim == Claim::Blocked) return kExitFailed;
    const bool claimed = claim == Claim::Taken;
    if (line.role == RUNROLE_SCREENSAVER) {
        if (claimed) return std::nullopt;
        if (const HWND running = FindWindowA(kScreenSaverClassName, nullptr)) ActivateRunningInstance(running);
        if (g_pLog) g_pLog->Write("Found another version of the screensaver");
        return kExitDone;
    }
    if (line.role != RUNROLE_PLAYER || (claimed && !screenSaverBuild)) return std::nullopt;
    // The screensaver build's player role holds no player name: it looks for
    // the player's window. A player that holds its name but is already
    // closing its window keeps the start all the same.
    const HWND player = FindWindowA(kPlayerClassName, nullptr);
    if (!player) return claimed ? std::nullopt : std::optional<int>(kExitDone);
    int exitCode = kExitDone;
    if (QvUtils::HasNonSpaceTextA(line.channel.c_str())) {
        if (g_pLog) g_pLog->Printf("WinMain::Player already started: Opening channel %s", line.channel.c_str());
        if (!HandOverChannelToRunningPlayer(player, QvUtils::StripChannelUrlScheme(line.channel.c_str())))
            exitCode = kExitFailed;
    }
    ActivateRunningInstance(player);
    return exitCode;
}

// The end of the run, in this order, once the loop has ended.
void ShutDown(bool screenSaverBuild)
{
    if (g_pLog) g_pLog->Write("WinMain::Stopping application");
    // A second start from now on finds no instance to hand over to, rather
    // than one that no longer reads its messages.
    Services().singleInstance->Release();
    if (Process().role == RUNROLE_PLAYER) {
        g_Globals.SaveLastDownload();
        g_Globals.WriteIniFile(false, false);
        if (auto* settings = g_Globals.GetSettingsManager()) settings->SavePlayerWindowToConfigJson();
    }
    // A window that ended the loop without being destroyed (the screensaver
    // posts WM_DESTROY to itself) goes now, with its application object.
    if (IsWindow(Process().mainWindow)) DestroyWindow(Process().mainWindow);
    ReleaseMainWindow();
    UnregisterClassW(QvPlatform::Utf8ToWide(screenSaverBuild ? kScreenSaverClassName : kPlayerClassName).c_str(),
                     g_Globals.Instance);
    DeletePlayerEngine();
    // The pipelines that closed with the window stop on tear-down threads,
    // and files may still be described: the end waits for them a moment,
    // not for as long as a stalled source or a hostile file holds them.
    if (!QvPlatform::Media::FinishMediaWork(kMediaWorkAtExit) && g_pLog)
        g_pLog->Write("WinMain: media threads still blocked in GStreamer end with the process");
    g_Globals.Uninitialize();
}

int RunMessageLoop()
{
    QvPlatform::MessageLoop loop;
    // A request to end (SIGTERM, SIGINT, SIGHUP; also one that came while
    // the program started) ends the run as closing the window from the
    // program does: the window is destroyed, which posts WM_QUIT.
    loop.SetShutDownHandler([] {
        if (g_pLog) g_pLog->Write("WinMain: termination signal, shutting down");
        if (IsWindow(Process().mainWindow))
            DestroyWindow(Process().mainWindow);
        else
            PostQuitMessage(0);
    });
    return loop.Run();
}

} // namespace

PlayerProcess& Process()
{
    static PlayerProcess process;
    return process;
}

QvPlay::IPlayer* PlayerInterface() { return dynamic_cast<QvPlay::IPlayer*>(Process().engine); }

void DeletePlayerEngine()
{
    QvCommon::SetPlayerEngine(nullptr);
    delete std::exchange(Process().engine, nullptr);
}

void ShowUsage(const char* programPath)
{
    const std::string name = std::filesystem::path(programPath).stem().string();
    const std::string text =
        "usage: " + name + " [Options] [<ChannelName>]\n\nOptions:\n\t/h:\tshow help\n\n";
    QvUtils::MessageBoxLogged(nullptr, text.c_str(), programPath, MB_OK);
}

void InitializeLogging(const std::wstring& folder, bool screenSaverBuild)
{
    const DWORD flags = g_Globals.GetSettingsManager() ? g_Globals.GetSettingsManager()->GetLogFlags() : 0;
    if (flags == 0) {
        g_pLog = QvUtils::CreateLog(nullptr, true, 0);
        return;
    }
    const std::wstring path = ProgramFolderFile(folder, screenSaverBuild ? L"QvSs.log" : L"QvPlay.log");
    g_pLog = QvUtils::CreateLogW(path.c_str(), true, flags);
    QvUtils::LogModuleVersions(nullptr, 0);
}

void CreatePlayerEngine(const char* channel)
{
    DeletePlayerEngine();
    PlayerProcess& process = Process();
    QvUtils::PlayerSettingsManager& settings = *g_Globals.GetSettingsManager();
    const bool cloud = settings.GetGeneralSettingsManager().IsOrvexPlayer();
    if (g_Globals.IsScreenSaver) {
        const bool playerRuns = Services().singleInstance->IsPlayerRunning();
        if (cloud) {
            auto engine = std::make_unique<Orvex::OrvexPlayerEngine>();
            engine->SetSettingsManager(&settings);
            settings.PlayerRunsReplicatorForScreensaver = playerRuns;
            if (g_pLog) g_pLog->Printf("PlayerRunsReplicatorForScreensaver = %d", static_cast<int>(playerRuns));
            process.engine = engine.release();
        } else {
            process.engine = QvCommon::CreatePlayerEngine(settings, playerRuns).release();
        }
    } else if (cloud) {
        process.engine = new QvPlay::PlayerOrvex();
        process.engine->SetSettingsManager(&settings);
    } else {
        process.engine = new QvPlay::CPlayer(QvCommon::ClassicReplicatorFactory());
        process.engine->SetSettingsManager(&settings);
    }
    // The configuration hands the engine its channel, cache folder and settings.
    QvCommon::SetPlayerEngine(process.engine);
    g_Globals.Instance = GetModuleHandleA(nullptr);
    g_Globals.ReadConfiguration(channel);
    g_Globals.MessagePump = &MsgBreakerPump;
    tzset();
    g_Globals.LogConfiguration();
}

void EndSessionAction()
{
    if (!Process().softScreenSaver) return;
    const int action = g_Globals.ActionAfterClosing;
    if (action < 1 || action > 3) return;
    QvPlatform::LoginManager logind;
    const std::string session = logind.CurrentSession();
    if (session.empty()) return;
    switch (action) {
    case 1:
        // A desktop session here cannot be left running without its display.
        if (g_pLog) g_pLog->Printf("Disconnecting Session %s is not supported", session.c_str());
        break;
    case 2:
        if (logind.TerminateSession(session) && g_pLog) g_pLog->Printf("Logged Off Session: %s", session.c_str());
        break;
    case 3:
        if (logind.LockSession(session) && g_pLog) g_pLog->Printf("Lock Session: %s", session.c_str());
        break;
    }
}

bool ForwardHookedKey(UINT message, WPARAM virtualKey)
{
    if (Process().hookSuspended) return false;
    return PostMessageW(Process().mainWindow, message, virtualKey, 0) != FALSE;
}

int LumivueMain(int argc, const char* const* argv, int showCommand)
{
    // A request to end from now on (main installs the handlers before this,
    // a test calling in here does it now) is carried out by the loop.
    QvPlatform::InstallTerminationHandlers();
    PlayerProcess& process = Process();
    process.screenSaverBuild = argc > 0 && IsStartedAsScreenSaver(argv[0]);
    process.role = RUNROLE_PLAYER;
    process.mainWindow = nullptr;
    process.hookSuspended = false;
    const bool screenSaverBuild = process.screenSaverBuild;
    const std::string commandLine = JoinArguments(argc, argv);
    const char* programPath = argc > 0 ? argv[0] : "Lumivue";

    QvCommon::InstallMediaCacheManager();
    QvCommon::InstallMediaDurations();
    g_Globals.CreateManagers();
    QvUtils::CreateRecursiveDirectory(
        Expanded(g_Globals.GetSettingsManager()->GetGeneralSettingsManager().GetProgramDataFolderUnexpanded()));
    g_Globals.IsScreenSaver = screenSaverBuild;
    g_Globals.GetPowerSettings().SetScreenSaverBuild(screenSaverBuild);

    const CommandLine line = ParseCommandLine(commandLine, screenSaverBuild);
    ApplyCommandLine(line);

    if (line.softScreenSaver) {
        if (g_pLog) g_pLog->Write("Start Soft Screensaver");
        // Activity is seen in the X idle counter, not in other programs'
        // keys (DesktopWatch); without the counter there is none to see.
        if (!QvPlatform::DesktopIdleMilliseconds() && g_pLog)
            g_pLog->Printf("Error setting keyboard hook %d", static_cast<int>(ERROR_NOT_SUPPORTED));
    }
    if (line.showHelp) {
        // Nothing runs yet that would have to end in order.
        QvPlatform::EndOnTermination();
        ShowUsage(programPath);
        return kExitDone;
    }

    const std::wstring storeFolder = g_Globals.GetLocalStoreFolder();
    QvUtils::CreateRecursiveDirectory(storeFolder);
    InitializeLogging(storeFolder, screenSaverBuild);
    LoggerScope logger;
    // The early ends skip the shut-down; the engine goes, before the logger, all the same.
    struct EngineScope {
        ~EngineScope() { DeletePlayerEngine(); }
    } engineScope;
    g_pLog->Printf("WinMain(lpszCmdParam='%s')", commandLine.c_str());
    // What the design reaches by name on the desktop: the screensaver's
    // active flag and time-out, the pointer, display power and the display
    // requests of the execution state, for every role (the properties
    // dialog reads them too).
    if (!QvPlatform::RegisterDesktopExports()) g_pLog->Write("No X display: the desktop functions are not offered");

    g_Globals.Initialize();
    if (g_Globals.GetSettingsManager()->GetGeneralSettingsManager().IsOrvexPlayer()) {
        // The sign-in dialog and the property sheet come before anything that
        // would have to end in order: a request to end ends them at once.
        QvPlatform::EndOnTermination();
        if (!Services().signIn->SignIn()) return kExitDone;
        QvPlatform::InstallTerminationHandlers();
    }

    if (line.role == RUNROLE_CONFIGURE) {
        // Property pages post messages to themselves: the thread's queue
        // runs inside the sheet's loop.
        QvPlatform::MessageLoop loop;
        QvPlatform::EndOnTermination();
        CreatePlayerEngine(nullptr);
        g_Globals.SetPropertySheet(Services().propertySheet);
        g_Globals.ShowPropertySheet(g_Globals.Instance, nullptr);
        g_Globals.SetPropertySheet(nullptr);
        return kExitFailed;
    }
    // Every end from here on closes the main window's endpoint.
    struct EndpointScope {
        ~EndpointScope() { Services().singleInstance->Release(); }
    } endpointScope;
    if (const std::optional<int> handedOver = HandedToRunningInstance(line, screenSaverBuild)) return *handedOver;

    QvUtils::CFunctionsAddedAfterW95* functions = QvUtils::CFunctionsAddedAfterW95::GetInstance();
    struct FunctionsReference {
        QvUtils::CFunctionsAddedAfterW95* functions;
        ~FunctionsReference() { functions->Release(); }
    } functionsReference{functions};

    // Without a resources folder the window takes the built-in icon.
    const std::wstring resources = g_Globals.GetSettingsManager()->GetGeneralSettingsManager().GetResourcesFolder();
    const std::string iconFile = resources.empty() ? std::string() : QvPlatform::WideToUtf8(resources + L"quorvanta.ico");
    if (!RegisterMainWindowClass(GetModuleHandleA(nullptr), iconFile)) return kExitFailed;

    CreatePlayerEngine(QvUtils::StripChannelUrlScheme(line.channel.c_str()));
    QvPlatform::InitNotifications("Quorvanta");
    g_pLog->Printf("Desktop notifications available = %d", QvPlatform::NotificationServerAnswers() ? 1 : 0);
    // Clicks on toasts reach the window's application object from here on.
    RegisterActivator();
    struct ActivatorScope {
        ~ActivatorScope() { UnregisterActivator(); }
    } activatorScope;

    HWND window = nullptr;
    if (screenSaverBuild) {
        if (line.role == RUNROLE_PREVIEW) {
            g_Globals.GetSettingsManager()->SetSetMouseCursorOffscreen(false);
            if (g_Globals.GetSettingsManager()->GetPlayerSectionSettings().GetBase().NoPreview)
                return kExitPreviewDisabled;
        }
        window = CreateScreensaverWindow(g_Globals.Instance, line.previewParent, showCommand);
    } else {
        window = CreatePlayerWindow(g_Globals.Instance, showCommand, line.startMinimised, PlayerInterface());
    }
    if (!window) {
        UnregisterClassW(QvPlatform::Utf8ToWide(screenSaverBuild ? kScreenSaverClassName : kPlayerClassName).c_str(),
                         g_Globals.Instance);
        return kExitFailed;
    }

    int exitCode = 0;
    {
        const DesktopWatch desktop(window, line.softScreenSaver, !screenSaverBuild);
        exitCode = RunMessageLoop();
    }
    ShutDown(screenSaverBuild);
    EndSessionAction();
    return exitCode;
}

} // namespace QvLumivue
