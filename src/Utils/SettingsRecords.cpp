/*
 * Out-of-line helpers for the records header: the throw behind Nullable::GetValue and factories
 * that wrap a predefined channel or an alert level in a shared pointer.
 */
#include "Utils/SettingsRecords.h"

#include <stdexcept>

namespace QvUtils {

void ThrowNullableNotSet() { throw std::logic_error("Value of Nullable is not set."); }

std::shared_ptr<PredefinedChannel> MakePredefinedChannel(const std::wstring& display, const std::wstring& path)
{
    return std::make_shared<PredefinedChannel>(PredefinedChannel{display, path});
}

std::shared_ptr<QvCommon::AlertLevel> MakeAlertLevel() { return std::make_shared<QvCommon::AlertLevel>(); }

} // namespace QvUtils
