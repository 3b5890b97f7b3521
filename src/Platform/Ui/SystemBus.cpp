/*
 * OpenBus makes a new private connection to the system or session bus, authenticated as a client.
 * It returns null when the address or connection fails, dropping the error, and does not let the
 * bus closing end the process.
 */
#include "Platform/Ui/SystemBus.h"

#include <gio/gio.h>

namespace QvPlatform {

GDBusConnection* OpenBus(Bus bus)
{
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
