/*
 * Gives the program the login session through systemd-logind on the system bus: it reads the
 * current session's id, asks logind to lock or end a session, holds a sleep inhibitor and reports
 * waking from sleep. LoginManager keeps one connection for its whole life and sends every request
 * through Call, a blocking call with a five-second limit that drops the error and returns the
 * reply or null. SleepInhibitor opens a connection for the Inhibit call alone and keeps only the
 * descriptor it gets back. ResumeWatch keeps its connection open so that its signal subscription
 * stays alive.
 */
#include "Platform/Desktop/LoginSession.h"

#include "Platform/Desktop/SystemBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdlib>

namespace QvPlatform {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
// A session request at the end of the program must not hold it long.
constexpr int kCallMilliseconds = 5000;

// The reply of a call, or null; the caller unrefs it.
GVariant* Call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* arguments,
               const GVariantType* replyType)
{
    if (!bus) {
        // g_variant_new returns a floating reference, and no call will consume it here, so it is
        // sunk and dropped to free it.
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    // The call consumes the floating arguments, and it returns null when logind answers with an
    // error, times out, or replies with a type other than replyType.
    GVariant* reply = g_dbus_connection_call_sync(bus, kLogind, path, interface, method, arguments, replyType,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, &error);
    // Callers see only null; the reason is dropped.
    g_clear_error(&error);
    return reply;
}

} // namespace

LoginManager::LoginManager() : m_bus(OpenBus(Bus::System)) {}

LoginManager::~LoginManager()
{
    if (m_bus) g_object_unref(m_bus);
}

std::string LoginManager::CurrentSession()
{
    // A non-empty XDG_SESSION_ID wins and no bus call is made.
    if (const char* id = std::getenv("XDG_SESSION_ID"); id && *id) return id;
    GVariant* found = Call(m_bus, kManagerPath, kManager, "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"));
    if (!found) return {};
    const gchar* path = nullptr;
    // "&o" borrows the path from found, so found is unreferenced only after the second call has
    // used the path.
    g_variant_get(found, "(&o)", &path);
    GVariant* property = Call(m_bus, path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.freedesktop.login1.Session", "Id"), G_VARIANT_TYPE("(v)"));
    g_variant_unref(found);
    if (!property) return {};
    GVariant* value = nullptr;
    // "(v)" hands back a new reference to the inner value, which is dropped after the string is
    // copied out.
    g_variant_get(property, "(v)", &value);
    std::string session;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) session = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(property);
    return session;
}

bool LoginManager::LockSession(const std::string& session)
{
    return CallManager("LockSession", session);
}

bool LoginManager::TerminateSession(const std::string& session)
{
    return CallManager("TerminateSession", session);
}

bool LoginManager::CallManager(const char* method, const std::string& session)
{
    // A null reply type accepts any reply, so true means logind answered without an error, even
    // when the reply is an empty tuple.
    GVariant* reply = Call(m_bus, kManagerPath, kManager, method, g_variant_new("(s)", session.c_str()), nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

bool SleepInhibitor::Acquire(const char* who, const char* why)
{
    // When the lock is already held it returns true without a second Inhibit call.
    if (m_fd >= 0) return true;
    GDBusConnection* bus = OpenBus(Bus::System);
    if (!bus) return false;
    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, kLogind, kManagerPath, kManager, "Inhibit", g_variant_new("(ssss)", "sleep", who, why, "block"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallMilliseconds, nullptr, &fds, nullptr, &error);
    g_clear_error(&error);
    // The connection is dropped right away: the lock rests on the returned descriptor, not on the
    // connection.
    g_object_unref(bus);
    if (reply) {
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        // The handle is an index into the descriptor list and is checked against its length;
        // g_unix_fd_list_get returns a duplicate, so the list can be unreferenced afterwards.
        if (fds && index >= 0 && index < g_unix_fd_list_get_length(fds)) m_fd = g_unix_fd_list_get(fds, index, nullptr);
        g_variant_unref(reply);
    }
    if (fds) g_object_unref(fds);
    return m_fd >= 0;
}

void SleepInhibitor::Release()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

ResumeWatch::ResumeWatch(std::function<void()> onResume) : m_onResume(std::move(onResume)), m_bus(OpenBus(Bus::System))
{
    if (!m_bus) return;
    // The match is on sender, interface, member and path; a subscription id of 0 means nothing is
    // watched.
    m_subscription = g_dbus_connection_signal_subscribe(
        m_bus, kLogind, kManager, "PrepareForSleep", kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        reinterpret_cast<GDBusSignalCallback>(&ResumeWatch::OnPrepareForSleep), this, nullptr);
}

ResumeWatch::~ResumeWatch()
{
    if (!m_bus) return;
    // Unsubscribing before the connection is dropped keeps the callback from reaching a destroyed
    // this.
    if (m_subscription) g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    g_object_unref(m_bus);
}

void ResumeWatch::OnPrepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                                    void* parameters, void* self)
{
    auto* arguments = static_cast<GVariant*>(parameters);
    // The type is checked first because g_variant_get with a format that does not match the value
    // is an error.
    if (!g_variant_is_of_type(arguments, G_VARIANT_TYPE("(b)"))) return;
    // TRUE is the starting value so that a value that is never read cannot report a resume.
    gboolean goingToSleep = TRUE;
    g_variant_get(arguments, "(b)", &goingToSleep);
    if (!goingToSleep) static_cast<ResumeWatch*>(self)->m_onResume();
}

} // namespace QvPlatform
