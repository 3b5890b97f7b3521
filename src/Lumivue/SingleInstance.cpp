/*
 * Implements the endpoint that places the main window among the processes. ClaimRole picks the
 * desktop and the window class from the role and the build, opens the endpoint and turns a failed
 * open into a Claim. Attach later hands the endpoint the main window, and Release drops it.
 * ClaimRole must run first: Attach does nothing while no endpoint is open.
 */
#include "Lumivue/SingleInstance.h"

#include "Lumivue/MainWindow.h"
#include "Lumivue/ProcessNotifications.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Error.h"
#include "Utils/Log.h"
#include "Utils/OtherProcessWindows.h"

#include <optional>
#include <string>

namespace QvLumivue {

using QvPlatform::Ipc::Desktop;
using QvPlatform::Ipc::Endpoint;

MainWindowEndpoint::MainWindowEndpoint() = default;

MainWindowEndpoint::~MainWindowEndpoint() = default;

Claim MainWindowEndpoint::ClaimRole(RunRole role, bool screenSaverBuild, bool softScreenSaver)
{
    const bool screenSaverRun = role == RUNROLE_SCREENSAVER;
    QvPlatform::Ipc::SetCurrentDesktop(screenSaverRun && !softScreenSaver ? Desktop::ScreenSaver : Desktop::Default);
    const char* className = screenSaverBuild ? kScreenSaverClassName : kPlayerClassName;
    // Only the screensaver run and the player build's player role open exclusively; the
    // screensaver build's player role, for example, opens without the one-instance flag.
    const bool oneInstance = screenSaverRun || (role == RUNROLE_PLAYER && !screenSaverBuild);
    m_endpoint = Endpoint::Open(className, oneInstance, MessagesFromOtherProcesses(screenSaverBuild),
                                QvUtils::LogEndpointNotice);
    if (m_endpoint) return Claim::Taken;
    // Read right after the failed open, before any logging call can change the thread's last
    // error.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return Claim::HeldByOther;
    if (error == ERROR_FILE_EXISTS) {
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_ERROR,
                           "SingleInstance: the name of class %s is held by a file that is no instance and cannot "
                           "be removed; ending",
                           className);
        return Claim::Blocked;
    }
    // Without a log, every remaining failure goes on as Taken with nothing reported.
    if (!g_pLog) return Claim::Taken;
    if (error == ERROR_ACCESS_DENIED) {
        // The folder's refusal reason when one is found; otherwise the message falls back to
        // saying the folder is not this user's alone.
        const std::optional<std::string> refusal = QvPlatform::Ipc::RuntimeFolderRefusal();
        g_pLog->Printf(QvUtils::LOGFLAG_ERROR,
                       "SingleInstance: the runtime folder is refused (%s); running as the only instance, which "
                       "other programs will not find",
                       refusal ? refusal->c_str() : "it is not this user's alone");
    } else {
        g_pLog->Printf(QvUtils::LOGFLAG_ERROR,
                       "SingleInstance: no endpoint for class %s (error %lu); other programs will not find this one",
                       className, static_cast<unsigned long>(error));
    }
    return Claim::Taken;
}

void MainWindowEndpoint::Attach(HWND mainWindow)
{
    if (m_endpoint) m_endpoint->Attach(mainWindow);
}

void MainWindowEndpoint::Release() { m_endpoint.reset(); }

bool MainWindowEndpoint::IsPlayerRunning() { return QvUtils::IsOtherApplicationRunning(kPlayerClassName, nullptr); }

} // namespace QvLumivue
