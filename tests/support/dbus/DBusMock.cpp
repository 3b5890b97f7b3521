/*
 * PrivateBus runs a dbus-daemon whose socket lives in its own TempDir, reads the bus address from
 * the daemon's first output line, exports it under the role's variable and opens the test's
 * connection. StartMock then launches dbusmock on that bus and waits on a private main loop until
 * the requested name has an owner. Call, CallsOn and EmitSignal all go through that connection to
 * the mock's name. The destructor stops the mock, closes the connection and stops the daemon;
 * member destruction afterwards restores the environment and removes the folder.
 */
#include "support/dbus/DBusMock.h"

#include <gio/gio.h>

#include <csignal>

namespace QvTest {

namespace {

constexpr guint kMockStartSeconds = 10;

// A bus of the test's own: no service directories, so nothing the machine
// has installed is started on it; anyone may own any name.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@FOLDER@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Terminates and reaps the child before dropping the reference, then nulls the pointer, so a
// process that never started or was already stopped is left alone.
void Stop(GSubprocess*& process)
{
    if (!process) return;
    g_subprocess_send_signal(process, SIGTERM);
    g_subprocess_wait(process, nullptr, nullptr);
    g_object_unref(process);
    process = nullptr;
}

struct NameWait {
    GMainLoop* loop;
    bool appeared = false;
};

} // namespace

PrivateBus::PrivateBus(Role role) : m_role(role)
{
    std::string config = kBusConfig;
    // Replaces the eight-character @FOLDER@ placeholder, so the daemon's socket is created inside
    // m_folder.
    config.replace(config.find("@FOLDER@"), 8, m_folder.path().string());
    const std::string configFile = (m_folder / "bus.conf").string();
    WriteFile(configFile, config);
    GError* error = nullptr;
    // --nofork keeps the daemon a direct child that Stop can signal and reap; stdout is piped only
    // to read the address.
    m_daemon = g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error, "dbus-daemon",
                                ("--config-file=" + configFile).c_str(), "--nofork", "--print-address", nullptr);
    g_clear_error(&error);
    if (!m_daemon) return;
    // dbus-daemon prints its address once it listens.
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(m_daemon));
    // Blocks until the daemon prints its address; null when its output ends first, which leaves
    // Ready() false.
    gchar* line = g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr);
    g_object_unref(lines);
    if (!line) return;
    m_address = line;
    g_free(line);
    m_environment = std::make_unique<ScopedEnv>(
        role == System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS", m_address);
    // Connects as a bus client, authenticating and registering with the daemon; on failure
    // m_connection stays null and every later call returns early.
    m_connection = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
}

PrivateBus::~PrivateBus()
{
    Stop(m_mock);
    if (m_connection) {
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    Stop(m_daemon);
}

bool PrivateBus::StartMock(const char* templateName, const char* busName, const std::string& parameters)
{
    if (!m_connection) return false;
    m_busName = busName;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    // Points the mock at this bus under the role's variable; --system or --session below tells
    // dbusmock which one to read.
    g_subprocess_launcher_setenv(launcher, m_role == System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS",
                                 m_address.c_str(), TRUE);
    GError* error = nullptr;
    // Debian's interpreter, which sees the python3-* packages.
    // Its log of calls goes to a file of the test's folder, not the output.
    const std::string log = (m_folder / (std::string(templateName) + ".log")).string();
    m_mock = g_subprocess_launcher_spawn(launcher, &error, "/usr/bin/python3", "-m", "dbusmock",
                                         m_role == System ? "--system" : "--session", "--template", templateName,
                                         "--logfile", log.c_str(), "--parameters",
                                         parameters.empty() ? "{}" : parameters.c_str(), nullptr);
    g_object_unref(launcher);
    g_clear_error(&error);
    if (!m_mock) return false;

    // Waits for the bus to announce the name's owner, on a context of its own.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    NameWait wait{g_main_loop_new(context, FALSE)};
    // Fires when busName has an owner, including one that owned it already, and ends the wait with
    // appeared set.
    const guint watch = g_bus_watch_name_on_connection(
        m_connection, busName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            auto* w = static_cast<NameWait*>(data);
            w->appeared = true;
            g_main_loop_quit(w->loop);
        },
        nullptr, &wait, nullptr);
    // After kMockStartSeconds the loop quits with appeared still false.
    GSource* timeout = g_timeout_source_new_seconds(kMockStartSeconds);
    g_source_set_callback(
        timeout,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        wait.loop, nullptr);
    g_source_attach(timeout, context);
    g_main_loop_run(wait.loop);
    // The timeout is destroyed in case the name appeared first, so it cannot fire later; the
    // context is popped only after the watch is removed.
    g_source_destroy(timeout);
    g_source_unref(timeout);
    g_bus_unwatch_name(watch);
    g_main_loop_unref(wait.loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.appeared;
}

// Sends to m_busName, which StartMock sets, and waits at most 5000 ms; any error, a timeout
// included, gives null and the error is dropped.
GVariant* PrivateBus::Call(const char* path, const char* interface, const char* method, GVariant* arguments)
{
    if (!m_connection) return nullptr;
    return g_dbus_connection_call_sync(m_connection, m_busName.c_str(), path, interface, method, arguments, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

std::vector<PrivateBus::MockCall> PrivateBus::CallsOn(const char* path)
{
    std::vector<MockCall> calls;
    GVariant* reply = Call(path, "org.freedesktop.DBus.Mock", "GetCalls", nullptr);
    if (!reply) return calls;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(tsav))", &iter);
    guint64 when = 0;
    const gchar* method = nullptr;
    GVariantIter* arguments = nullptr;
    // iter_loop frees the previous record's values on each step, so method is copied into the
    // MockCall within this body.
    while (g_variant_iter_loop(iter, "(t&sav)", &when, &method, &arguments)) {
        MockCall call{method, {}, {}, {}};
        bool first = true;
        while (GVariant* argument = g_variant_iter_next_value(arguments)) {
            // Example: arguments ("a", 3, ["x", "y"], "b") give firstText "a", texts a and b, and
            // listTexts x and y; other types are skipped but still clear first.
            GVariant* inner = g_variant_get_variant(argument);
            if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING)) {
                call.texts.emplace_back(g_variant_get_string(inner, nullptr));
                if (first) call.firstText = call.texts.back();
            } else if (g_variant_is_of_type(inner, G_VARIANT_TYPE_STRING_ARRAY)) {
                // The array borrows its strings from inner, so only the array itself is freed,
                // after the strings were copied.
                const gchar** list = g_variant_get_strv(inner, nullptr);
                for (const gchar** item = list; item && *item; ++item) call.listTexts.emplace_back(*item);
                g_free(list);
            }
            first = false;
            g_variant_unref(inner);
            g_variant_unref(argument);
        }
        calls.push_back(std::move(call));
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return calls;
}

bool PrivateBus::EmitSignal(const char* path, const char* interface, const char* name, const char* signature,
                            GVariant* argumentArray)
{
    // dbusmock's EmitSignal takes interface, signal name, signature and the arguments as av; any
    // reply counts as success.
    GVariant* reply = Call(path, "org.freedesktop.DBus.Mock", "EmitSignal",
                           g_variant_new("(sss@av)", interface, name, signature, argumentArray));
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

} // namespace QvTest
