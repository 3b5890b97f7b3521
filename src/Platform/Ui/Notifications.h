// Desktop notifications (org.freedesktop.Notifications on the session bus):
// the tray's balloons and the test whether the desktop shows toasts at all.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace QvPlatform {

// The application name notifications are sent under, as libnotify's
// notify_init names it; "Quorvanta" until set.
void InitNotifications(const std::string& applicationName);

// Shows a notification of plain texts; true when the server took it.
bool SendDesktopNotification(const std::string& title, const std::string& text, UINT timeoutMilliseconds);

// True when a notification server answers on the session bus now (its
// server information), so toasts can be shown.
bool NotificationServerAnswers();

// Text as the simple markup that servers with the "body-markup" capability
// read in a body: & < > ' " escaped.
std::string EscapeNotificationMarkup(std::string_view text);

// One notification as org.freedesktop.Notifications' Notify takes it.
struct NotificationRequest {
    std::string applicationName;
    // An icon name or the path of a picture file.
    std::string icon;
    std::string summary;
    std::string body;
    // Action keys with their labels; "default" is the click on the
    // notification itself.
    std::vector<std::pair<std::string, std::string>> actions;
    // -1: the server's own time-out; 0: never.
    std::int32_t timeoutMilliseconds = -1;
};

// A connection of its own to the notification server, on which it shows and
// closes notifications and hears of their actions and closing. Servers may
// send those signals to the sending connection only, so one client does
// all three. The handlers run in the GLib main context that was the
// thread-default one when the client was made (the GUI thread's loop), and
// hear only signals sent by the server that took the client's last
// notification (its unique bus name): another program on the bus cannot
// click a toast. Summary and body are plain text, shown as they are: the
// summary is sent as it is, as the protocol reads it, the body escaped
// when the server reads markup in bodies (its "body-markup" capability).
class NotificationClient {
public:
    using ActionHandler = std::function<void(std::uint32_t id, const std::string& actionKey)>;
    using ClosedHandler = std::function<void(std::uint32_t id)>;

    NotificationClient(ActionHandler onAction, ClosedHandler onClosed);
    ~NotificationClient();
    NotificationClient(const NotificationClient&) = delete;
    NotificationClient& operator=(const NotificationClient&) = delete;

    // False when the session bus cannot be reached.
    bool Connected() const { return m_bus != nullptr; }
    // The server's id of the notification, 0 when it did not take it.
    std::uint32_t Notify(const NotificationRequest& request);
    bool Close(std::uint32_t id);

private:
    static void OnSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                         GVariant* parameters, void* self);

    GDBusConnection* m_bus = nullptr;
    unsigned m_subscription = 0;
    std::string m_server; // the unique bus name of the server that took the last notification
    ActionHandler m_onAction;
    ClosedHandler m_onClosed;
};

} // namespace QvPlatform
