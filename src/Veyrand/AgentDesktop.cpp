/*
 * Carries out the launch desktop's requests for the agent. Screensavers are stopped by posting a
 * right-button press to every endpoint window of the screensaver class on both desktops.
 * Minimising goes to the display's window interface given at construction. Opening goes to the
 * shell helper.
 */
#include "Veyrand/AgentDesktop.h"

#include "Platform/Ipc/Endpoint.h"
#include "Utils/Log.h"
#include "Utils/ShellUtils.h"
#include "Veyrand/DesktopWindows.h"

#include <strings.h>

namespace QvVeyrand {

int StopScreenSaverWindows()
{
    int reached = 0;
    for (const QvPlatform::Ipc::Desktop desktop : {QvPlatform::Ipc::Desktop::Default,
                                                   QvPlatform::Ipc::Desktop::ScreenSaver}) {
        for (const QvPlatform::Ipc::EndpointEntry& entry : QvPlatform::Ipc::ListEndpoints(desktop)) {
            // Class names are compared without regard to case; only posts that succeed are
            // counted.
            if (::strcasecmp(entry.className.c_str(), kScreenSaverClass) != 0) continue;
            if (QvPlatform::Ipc::PostToWindow(entry.handle, kScreenSaverStopMessage, 0, 0)) ++reached;
        }
    }
    return reached;
}

AgentDesktop::AgentDesktop(IDesktopWindows* windows) : m_windows(windows) {}

bool AgentDesktop::MinimizeAllWindows()
{
    if (!m_windows) {
        if (g_pLog) g_pLog->Printf("MinimizeAllWindows: not supported without an X display");
        return false;
    }
    return m_windows->MinimizeAll();
}

void AgentDesktop::StopScreenSavers() { StopScreenSaverWindows(); }

void AgentDesktop::Open(const std::string& target, int showCommand)
{
    QvUtils::CallShellExecute(target.c_str(), showCommand);
}

} // namespace QvVeyrand
