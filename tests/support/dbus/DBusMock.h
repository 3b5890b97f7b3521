// Desktop services on a private message bus: a dbus-daemon of the test's
// own, with python3-dbusmock's templates (logind, notification_daemon)
// serving on it. The bus stands in for the system bus or the session bus
// through DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS for the
// fixture's life, so the code under test finds it as it would the real one.
#pragma once

#include "support/TestEnvironment.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GSubprocess GSubprocess;
typedef struct _GVariant GVariant;

namespace QvTest {

class PrivateBus {
public:
    enum Role { System, Session };
    // Starts the bus and names it in the environment for the role; Ready()
    // is false when dbus-daemon could not start.
    explicit PrivateBus(Role role);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Ready() const { return m_connection != nullptr; }
    const std::string& Address() const { return m_address; }
    // The test's own connection to the bus.
    GDBusConnection* Connection() const { return m_connection; }

    // Starts "python3 -m dbusmock" with the template on this bus, with the
    // template's parameters (a JSON object, such as a notification server's
    // "capabilities"), and waits (at most ten seconds) until it owns busName;
    // false when it does not.
    bool StartMock(const char* templateName, const char* busName, const std::string& parameters = {});

    // A method call on the mock's bus name; the reply (unref it) or null.
    // arguments may be null; a floating reference is taken.
    GVariant* Call(const char* path, const char* interface, const char* method, GVariant* arguments);

    // The methods called on the object so far, oldest first, each with its
    // first argument when that is a text (dbusmock's call log).
    struct MockCall {
        std::string method;
        std::string firstText;
        // Every text argument in order, and the texts of every text-list
        // argument one after another.
        std::vector<std::string> texts;
        std::vector<std::string> listTexts;
    };
    std::vector<MockCall> CallsOn(const char* path);
    // Has the mock's object emit a signal (dbusmock's EmitSignal).
    bool EmitSignal(const char* path, const char* interface, const char* name, const char* signature,
                    GVariant* argumentArray);

private:
    Role m_role;
    TempDir m_folder;
    std::string m_busName;
    std::unique_ptr<ScopedEnv> m_environment;
    GSubprocess* m_daemon = nullptr;
    GSubprocess* m_mock = nullptr;
    std::string m_address;
    GDBusConnection* m_connection = nullptr;
};

} // namespace QvTest
