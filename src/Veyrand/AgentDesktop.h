// The user's desktop as the agent acts on it: opening a target, telling the
// screensavers to close, and the windows of the X display (minimising and
// closing the user's applications). Without an X display the window
// operations log "not supported" and do nothing.
#pragma once

#include "Veyrand/LaunchRequest.h"

#include <memory>

namespace QvVeyrand {

class IDesktopWindows;

// Posted to every screensaver window: a screensaver closes on a right button
// press.
constexpr UINT kScreenSaverStopMessage = 0x0204; // WM_RBUTTONDOWN
constexpr const char* kScreenSaverClass = "WindowsScreenSaverClass";

// Posts kScreenSaverStopMessage to every endpoint of the screensaver's class
// on the desktops "default" and "screen-saver"; the number of posts that
// reached one.
int StopScreenSaverWindows();

class AgentDesktop final : public ILaunchDesktop {
public:
    // The windows of the display; null without one.
    explicit AgentDesktop(IDesktopWindows* windows);
    bool MinimizeAllWindows() override;
    void StopScreenSavers() override;
    void Open(const std::string& target, int showCommand) override;

private:
    IDesktopWindows* m_windows;
};

} // namespace QvVeyrand
