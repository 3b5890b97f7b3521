// The power rules of the player: whether the screensaver may close now, and
// what monitor power events do. Until they exist the screensaver may always
// close and power events change nothing.
#pragma once

#include <atomic>

#include "Platform/Win/WinTypes.h"

namespace QvLumivue {

class IPowerRules {
public:
    virtual bool MayScreenSaverBeClosed() = 0;
    // Checked when the screensaver window starts.
    virtual void CheckPowerStatus(HWND window) = 0;
    virtual void EventMonitorPowerOn(HWND window) = 0;
    virtual void EventMonitorPowerOff(HWND window, int off) = 0;
    virtual ~IPowerRules() = default;
};

// The screensaver may close; power events are logged once and ignored.
class ScreenSaverMayClose final : public IPowerRules {
public:
    bool MayScreenSaverBeClosed() override { return true; }
    void CheckPowerStatus(HWND window) override;
    void EventMonitorPowerOn(HWND window) override;
    void EventMonitorPowerOff(HWND window, int off) override;

private:
    void LogOnce();
    std::atomic<bool> m_logged{false};
};

} // namespace QvLumivue
