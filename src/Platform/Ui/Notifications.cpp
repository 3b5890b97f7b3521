#include "Platform/Ui/Notifications.h"

#include "Platform/Desktop/SystemBus.h"

#include <gio/gio.h>

#include <mutex>

namespace QvPlatform {

namespace {

constexpr int kNotificationCallMilliseconds = 2000;

struct ApplicationName {
    std::mutex lock;
    std::string name = "Quorvanta";
};

ApplicationName& Application()
{
    static ApplicationName application;
    return application;
}

std::string CurrentApplicationName()
{
    ApplicationName& application = Application();
    std::lock_guard lock(application.lock);
    return application.name;
}

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";

// Calls the notification server on the connection; its reply of the type
// (unref it), or null.
GVariant* CallOn(GDBusConnection* bus, const char* method, GVariant* arguments, const GVariantType* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kServerName, kServerPath, kServerInterface, method, arguments,
                                                  replyType, G_DBUS_CALL_FLAGS_NONE, kNotificationCallMilliseconds,
                                                  nullptr, &error);
    g_clear_error(&error);
    return reply;
}

// Calls the notification server on a connection of its own; true when it
// replied with the type.
bool CallServer(const char* method, GVariant* arguments, const GVariantType* replyType)
{
    GDBusConnection* bus = OpenBus(Bus::Session);
    if (!bus) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return false;
    }
    GVariant* reply = CallOn(bus, method, arguments, replyType);
    g_object_unref(bus);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

} // namespace

void InitNotifications(const std::string& applicationName)
{
    ApplicationName& application = Application();
    std::lock_guard lock(application.lock);
    application.name = applicationName;
}

bool SendDesktopNotification(const std::string& title, const std::string& text, UINT timeoutMilliseconds)
{
    const std::string name = CurrentApplicationName();
    return CallServer("Notify",
                      g_variant_new("(susss@as@a{sv}i)", name.c_str(), 0u, "dialog-information", title.c_str(),
                                    text.c_str(), g_variant_new_strv(nullptr, 0),
                                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                    static_cast<gint32>(timeoutMilliseconds)),
                      G_VARIANT_TYPE("(u)"));
}

bool NotificationServerAnswers()
{
    return CallServer("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"));
}

std::string EscapeNotificationMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

NotificationClient::NotificationClient(ActionHandler onAction, ClosedHandler onClosed)
    : m_bus(OpenBus(Bus::Session)), m_onAction(std::move(onAction)), m_onClosed(std::move(onClosed))
{
    if (!m_bus) return;
    // No sender filter: the well-known name stands for the server's unique
    // name, which GDBus does not compare here; the path and interface are
    // the server's own.
    m_subscription = g_dbus_connection_signal_subscribe(m_bus, nullptr, kServerInterface, nullptr, kServerPath, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE,
                                                        &NotificationClient::OnSignal,
                                                        this, nullptr);
}

NotificationClient::~NotificationClient()
{
    if (!m_bus) return;
    if (m_subscription) g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    g_object_unref(m_bus);
}

void NotificationClient::OnSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                                  GVariant* parameters, void* self)
{
    auto* client = static_cast<NotificationClient*>(self);
    if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        if (client->m_onAction) client->m_onAction(id, key);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        if (client->m_onClosed) client->m_onClosed(id);
    }
}

std::uint32_t NotificationClient::Notify(const NotificationRequest& request)
{
    if (!m_bus) return 0;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& [key, label] : request.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // A picture file is also offered as the notification's image.
    if (!request.icon.empty() && request.icon.front() == '/')
        g_variant_builder_add(&hints, "{sv}", "image-path", g_variant_new_string(request.icon.c_str()));
    GVariant* reply = CallOn(m_bus, "Notify",
                             g_variant_new("(susssasa{sv}i)", request.applicationName.c_str(), 0u,
                                           request.icon.c_str(), request.summary.c_str(), request.body.c_str(),
                                           &actions, &hints, request.timeoutMilliseconds),
                             G_VARIANT_TYPE("(u)"));
    if (!reply) return 0;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    return id;
}

bool NotificationClient::Close(std::uint32_t id)
{
    if (!m_bus) return false;
    GVariant* reply = CallOn(m_bus, "CloseNotification", g_variant_new("(u)", id), nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

} // namespace QvPlatform
