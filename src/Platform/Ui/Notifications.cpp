#include "Platform/Ui/Notifications.h"

#include "Platform/Ui/SystemBus.h"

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

// Calls the notification server; true when it replied with the type.
bool CallServer(const char* method, GVariant* arguments, const GVariantType* replyType)
{
    GDBusConnection* bus = OpenBus(Bus::Session);
    if (!bus) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return false;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications",
                                                  "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                                  method, arguments, replyType, G_DBUS_CALL_FLAGS_NONE,
                                                  kNotificationCallMilliseconds, nullptr, &error);
    g_object_unref(bus);
    g_clear_error(&error);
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

} // namespace QvPlatform
