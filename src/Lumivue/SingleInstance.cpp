#include "Lumivue/SingleInstance.h"

#include "Lumivue/MainWindow.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/Win/Error.h"
#include "Utils/Log.h"
#include "Utils/OtherProcessWindows.h"

namespace QvLumivue {

using QvPlatform::Ipc::Desktop;
using QvPlatform::Ipc::Endpoint;

MainWindowEndpoint::MainWindowEndpoint() = default;

MainWindowEndpoint::~MainWindowEndpoint() = default;

bool MainWindowEndpoint::Claim(RunRole role, bool screenSaverBuild, bool softScreenSaver)
{
    const bool screenSaverRun = role == RUNROLE_SCREENSAVER;
    QvPlatform::Ipc::SetCurrentDesktop(screenSaverRun && !softScreenSaver ? Desktop::ScreenSaver : Desktop::Default);
    const char* className = screenSaverBuild ? kScreenSaverClassName : kPlayerClassName;
    const bool oneInstance = screenSaverRun || (role == RUNROLE_PLAYER && !screenSaverBuild);
    m_endpoint = Endpoint::Open(className, oneInstance, QvUtils::LogEndpointNotice);
    if (m_endpoint) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_ERROR,
                       "SingleInstance: no endpoint for class %s (error %lu); other programs will not find this one",
                       className, static_cast<unsigned long>(error));
    return true;
}

void MainWindowEndpoint::Attach(HWND mainWindow)
{
    if (m_endpoint) m_endpoint->Attach(mainWindow);
}

void MainWindowEndpoint::Release() { m_endpoint.reset(); }

bool MainWindowEndpoint::IsPlayerRunning() { return QvUtils::IsOtherApplicationRunning(kPlayerClassName, nullptr); }

} // namespace QvLumivue
