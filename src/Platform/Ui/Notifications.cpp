#include "Platform/Ui/Notifications.h"

#include "Platform/Desktop/SystemBus.h"

#include <gio/gio.h>

#include <functional>
#include <mutex>
#include <optional>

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

// A reply of the notification server: its values (unref them) and the
// unique bus name of the connection that sent it, the server's own (the
// bus sets it).
struct ServerReply {
    GVariant* values = nullptr;
    std::string sender;
};

// Calls the notification server on the connection; its reply of the type
// (none for a reply without values), or nothing.
std::optional<ServerReply> CallOn(GDBusConnection* bus, const char* method, GVariant* arguments,
                                  const GVariantType* replyType)
{
    GDBusMessage* call = g_dbus_message_new_method_call(kServerName, kServerPath, kServerInterface, method);
    if (arguments) g_dbus_message_set_body(call, arguments);
    GError* error = nullptr;
    GDBusMessage* reply = g_dbus_connection_send_message_with_reply_sync(
        bus, call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, kNotificationCallMilliseconds, nullptr, nullptr, &error);
    g_object_unref(call);
    g_clear_error(&error);
    if (!reply) return std::nullopt;
    std::optional<ServerReply> result;
    GVariant* values = g_dbus_message_get_body(reply);
    const char* sender = g_dbus_message_get_sender(reply);
    const bool typed = replyType ? values && g_variant_is_of_type(values, replyType) : true;
    if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && typed && sender)
        result = ServerReply{values ? g_variant_ref(values) : nullptr, sender};
    g_object_unref(reply);
    return result;
}

// Whether the server reads markup in a notification's body (its
// "body-markup" capability).
bool ReadsBodyMarkup(GDBusConnection* bus)
{
    const std::optional<ServerReply> reply = CallOn(bus, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"));
    if (!reply) return false;
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    const gchar* capability = nullptr;
    g_variant_get(reply->values, "(as)", &capabilities);
    while (g_variant_iter_next(capabilities, "&s", &capability))
        if (g_strcmp0(capability, "body-markup") == 0) markup = true;
    g_variant_iter_free(capabilities);
    g_variant_unref(reply->values);
    return markup;
}

// The protocol reads the summary as plain text and the body as markup when
// the server says so: the body's text is then escaped, so that it shows as
// it is.
std::string BodyFor(GDBusConnection* bus, const std::string& text)
{
    return ReadsBodyMarkup(bus) ? EscapeNotificationMarkup(text) : text;
}

// Calls the notification server on a connection of its own; true when it
// replied with the type.
bool CallServer(const char* method, const std::function<GVariant*(GDBusConnection*)>& arguments,
                const GVariantType* replyType)
{
    GDBusConnection* bus = OpenBus(Bus::Session);
    if (!bus) return false;
    const std::optional<ServerReply> reply = CallOn(bus, method, arguments ? arguments(bus) : nullptr, replyType);
    g_object_unref(bus);
    if (!reply) return false;
    if (reply->values) g_variant_unref(reply->values);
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
    return CallServer(
        "Notify",
        [&](GDBusConnection* bus) {
            const std::string body = BodyFor(bus, text);
            return g_variant_new("(susss@as@a{sv}i)", name.c_str(), 0u, "dialog-information", title.c_str(),
                                 body.c_str(), g_variant_new_strv(nullptr, 0),
                                 g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                                 static_cast<gint32>(timeoutMilliseconds));
        },
        G_VARIANT_TYPE("(u)"));
}

bool NotificationServerAnswers()
{
    return CallServer("GetServerInformation", {}, G_VARIANT_TYPE("(ssss)"));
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
    // Any sender may send a signal of this path and interface; OnSignal
    // takes only those of the server that took the notifications.
    m_subscription = g_dbus_connection_signal_subscribe(m_bus, nullptr, kServerInterface, nullptr, kServerPath, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, &NotificationClient::OnSignal, this,
                                                        nullptr);
}

NotificationClient::~NotificationClient()
{
    if (!m_bus) return;
    if (m_subscription) g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    g_object_unref(m_bus);
}

void NotificationClient::OnSignal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                                  GVariant* parameters, void* self)
{
    auto* client = static_cast<NotificationClient*>(self);
    // Only the server's own unique name, which the bus puts on what it sends.
    if (client->m_server.empty() || g_strcmp0(sender, client->m_server.c_str()) != 0) return;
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
    const std::string body = BodyFor(m_bus, request.body);
    const std::optional<ServerReply> reply =
        CallOn(m_bus, "Notify",
               g_variant_new("(susssasa{sv}i)", request.applicationName.c_str(), 0u, request.icon.c_str(),
                             request.summary.c_str(), body.c_str(), &actions, &hints, request.timeoutMilliseconds),
               G_VARIANT_TYPE("(u)"));
    if (!reply) return 0;
    guint32 id = 0;
    g_variant_get(reply->values, "(u)", &id);
    g_variant_unref(reply->values);
    // The server that took it is the one whose signals tell of it.
    m_server = reply->sender;
    return id;
}

bool NotificationClient::Close(std::uint32_t id)
{
    if (!m_bus) return false;
    const std::optional<ServerReply> reply = CallOn(m_bus, "CloseNotification", g_variant_new("(u)", id), nullptr);
    if (!reply) return false;
    if (reply->values) g_variant_unref(reply->values);
    return true;
}

} // namespace QvPlatform
