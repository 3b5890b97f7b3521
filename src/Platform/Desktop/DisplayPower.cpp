#include "Platform/Desktop/DisplayPower.h"

namespace QvPlatform {

std::optional<LPARAM> DisplayPowerChanges::Sample(MonitorPower power)
{
    const std::optional<MonitorPower> last = m_last;
    m_last = power;
    if (!last || *last == power) return std::nullopt;
    switch (power) {
    case MonitorPower::On: return kMonitorPowerOn;
    case MonitorPower::LowPower: return kMonitorLowPower;
    case MonitorPower::Off: return kMonitorPowerOff;
    }
    return std::nullopt;
}

} // namespace QvPlatform
