#include "Platform/Desktop/SystemBus.h"

#include <gio/gio.h>

namespace QvPlatform {

namespace {

// A session bus the environment or the runtime folder names. Without one
// GIO would have dbus-launch start a bus for the display, which outlives
// the program.
bool SessionBusNamed()
{
    if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    gchar* socket = g_build_filename(runtime, "bus", nullptr);
    const bool exists = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return exists;
}

} // namespace

GDBusConnection* OpenBus(Bus bus)
{
    if (bus == Bus::Session && !SessionBusNamed()) return nullptr;
    GError* error = nullptr;
    gchar* address =
        g_dbus_address_get_for_bus_sync(bus == Bus::System ? G_BUS_TYPE_SYSTEM : G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* connection = nullptr;
    if (address) {
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    g_clear_error(&error);
    if (connection) g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

} // namespace QvPlatform
