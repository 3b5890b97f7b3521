// Desktop notifications (org.freedesktop.Notifications on the session bus):
// the tray's balloons and the test whether the desktop shows toasts at all.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>

namespace QvPlatform {

// The application name notifications are sent under, as libnotify's
// notify_init names it; "Quorvanta" until set.
void InitNotifications(const std::string& applicationName);

// Shows a notification; true when the server took it.
bool SendDesktopNotification(const std::string& title, const std::string& text, UINT timeoutMilliseconds);

// True when a notification server answers on the session bus now (its
// server information), so toasts can be shown.
bool NotificationServerAnswers();

} // namespace QvPlatform
