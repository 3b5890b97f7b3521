// The agent's window: a message-only window of the core queue (never shown,
// no GTK) of class "VEYRAND", reached by other processes through its
// endpoint on the desktop "default". It takes from other processes only
// QV_LAUNCH_URL (1024), QV_SCREENSAVER_NOTIFICATION (1048) and
// QV_PLAYER_NOTIFICATION (1056), and only from this user (the endpoint's
// check). Timer 1 (1000 ms, on the current clock) drops a finished launch
// follow-up. A termination signal arrives as kTerminateMessage and runs the
// end of the session (self-healing), then destroys the window.
#pragma once

#include "Common/branch/BranchTargets.h"
#include "Platform/Win/WinTypes.h"
#include "Veyrand/CloseApplications.h"
#include "Veyrand/LaunchRequest.h"

#include <memory>
#include <span>
#include <string>

namespace QvUtils {
class CGlobals;
}

namespace QvVeyrand {

class IDesktopWindows;
class IdleScreenSaver;

constexpr const char* kAgentClassName = "VEYRAND";
constexpr const char* kPlayerClassName = "Lumivue";
constexpr UINT QV_SCREENSAVER_NOTIFICATION = WM_USER + 24;
constexpr UINT QV_PLAYER_NOTIFICATION = WM_USER + 32;
constexpr UINT WM_ENDSESSION = 0x0016;
// Posted to the window when a termination signal (SIGTERM, SIGHUP) arrived.
constexpr UINT kTerminateMessage = WM_APP + 1;
constexpr UINT_PTR kAgentTimer = 1;
// Probes of the old player's window before a restart, one a second.
constexpr int kPlayerProbes = 60;

// The messages the agent takes from other processes.
std::span<const UINT> AgentMessagesFromOtherProcesses();

// Waits (on the current clock) while a window of the player's class exists
// on this desktop, at most kPlayerProbes seconds, then starts
// "<moduleFolder>Lumivue" with QV_SHOWCMD 0 (SW_HIDE) for wParam 1, else 1
// (SW_SHOWNORMAL). False (logged) when it cannot be started.
bool RestartPlayer(const std::string& moduleFolder, WPARAM wParam);

// What the window works with; nothing owned.
struct AgentSetup {
    std::string moduleFolder; // ending with a separator
    std::string iniPath;
    QvUtils::CGlobals* globals = nullptr; // the data folder and the launch request path
    IDesktopWindows* windows = nullptr;   // null without an X display
    ILaunchDesktop* desktop = nullptr;
    IdleScreenSaver* idle = nullptr;      // starts the screensaver on idle; none in tests of the window alone
};

// Registers the class (once) and creates the window of the calling thread;
// null when it cannot be created. The window's WM_CREATE logs the desktops,
// makes the worker, runs the self-healing, starts the idle watch and timer 1.
HWND CreateAgentWindow(const AgentSetup& setup);

// The worker of the live window (null when there is none); for tests.
CVeyrand* AgentWorker();

// The program: single instance, configuration, log, window, message loop.
// Returns the exit code.
int AgentMain();

} // namespace QvVeyrand
