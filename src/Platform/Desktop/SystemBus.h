// Connections to the message buses of the desktop (D-Bus, through GIO).
// Each is a connection of its own, opened at the address the environment
// names now (DBUS_SYSTEM_BUS_ADDRESS, DBUS_SESSION_BUS_ADDRESS, else the
// standard places; a session bus is never started for the display): GIO's
// shared connection keeps the first address for the life of the process,
// and one that the bus closes would end the process.
#pragma once

typedef struct _GDBusConnection GDBusConnection;

namespace QvPlatform {

enum class Bus { System, Session };

// A new connection, or null when the bus cannot be reached; the caller
// unrefs it (g_object_unref).
GDBusConnection* OpenBus(Bus bus);

} // namespace QvPlatform
