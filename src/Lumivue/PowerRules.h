// The power rules of the player: whether the screensaver may close now, what
// monitor power events do, and the periodic check that keeps the monitor on
// while the power settings ask for it (CPowerSettings of the global
// configuration).
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvUtils {
class CPowerSettings;
}

namespace QvLumivue {

class IPowerRules {
public:
    virtual bool MayScreenSaverBeClosed() = 0;
    // The screensaver window starts, and its power timer.
    virtual void CheckPowerStatus(HWND window) = 0;
    virtual void EventMonitorPowerOn(HWND window) = 0;
    // off: 1 low power only, 0 off.
    virtual void EventMonitorPowerOff(HWND window, int off) = 0;
    // The window is being made visible: the monitor goes on.
    virtual void ApplyPowerToMonitor() = 0;
    virtual ~IPowerRules() = default;
};

// The rules of a CPowerSettings (the global configuration's by default).
class PowerRules final : public IPowerRules {
public:
    PowerRules();
    explicit PowerRules(QvUtils::CPowerSettings& settings) : m_settings(&settings) {}

    bool MayScreenSaverBeClosed() override;
    void CheckPowerStatus(HWND window) override;
    void EventMonitorPowerOn(HWND window) override;
    void EventMonitorPowerOff(HWND window, int off) override;
    void ApplyPowerToMonitor() override;

private:
    QvUtils::CPowerSettings* m_settings;
};

} // namespace QvLumivue
