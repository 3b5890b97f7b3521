/*
 * Tests desktop notifications against a private session bus. With a mock notification daemon on
 * the bus, the server answers and its recorded Notify calls can be inspected. With no daemon, both
 * the check and the send fail. ApplicationNameScope puts the application name back when a test
 * ends, however it ends.
 */
#include "Platform/Ui/Notifications.h"

#include "support/dbus/DBusMock.h"

#include <gtest/gtest.h>

using QvTest::PrivateBus;

namespace {

constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

struct ApplicationNameScope {
    // This runs on scope exit, so even an early ASSERT return resets the name for later tests.
    ~ApplicationNameScope() { QvPlatform::InitNotifications("Quorvanta"); }
};

} // namespace

TEST(DesktopNotifications, AServerThatAnswersTakesNotificationsUnderTheInitialisedName)
{
    PrivateBus bus(PrivateBus::Session);
    ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
    ASSERT_TRUE(bus.StartMock("notification_daemon", "org.freedesktop.Notifications"));
    ApplicationNameScope restore;

    EXPECT_TRUE(QvPlatform::NotificationServerAnswers());
    QvPlatform::InitNotifications("Lumivue");
    EXPECT_TRUE(QvPlatform::SendDesktopNotification("Title", "Text", 1000));

    const std::vector<PrivateBus::MockCall> calls = bus.CallsOn(kNotificationsPath);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, "Notify");
    // The first text of the call is the application name that InitNotifications set just before.
    EXPECT_EQ(calls.back().firstText, "Lumivue");
}

// A balloon's title is plain text to the protocol; its text is escaped for a
// server that reads markup in bodies, and sent as written to one that does
// not, so that "a < b & c" shows as written on both.
TEST(DesktopNotifications, TheTextShowsAsWrittenWhetherOrNotTheServerReadsMarkup)
{
    const struct {
        const char* parameters;
        const char* body;
    } servers[] = {
        {R"({"capabilities": "body body-markup"})", "a &lt; b &amp; c"},
        {R"({"capabilities": "body"})", "a < b & c"},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.parameters);
        PrivateBus bus(PrivateBus::Session);
        ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
        ASSERT_TRUE(bus.StartMock("notification_daemon", "org.freedesktop.Notifications", server.parameters));
        EXPECT_TRUE(QvPlatform::SendDesktopNotification("Tom & Jerry", "a < b & c", 1000));
        std::vector<PrivateBus::MockCall> calls = bus.CallsOn(kNotificationsPath);
        // Other calls on the path are dropped, so exactly one Notify is counted per server.
        std::erase_if(calls, [](const PrivateBus::MockCall& call) { return call.method != "Notify"; });
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].texts.size(), 4u); // app_name, app_icon, summary, body
        EXPECT_EQ(calls[0].texts[2], "Tom & Jerry");
        EXPECT_EQ(calls[0].texts[3], server.body);
    }
}

TEST(DesktopNotifications, NoServerMeansNoToasts)
{
    PrivateBus bus(PrivateBus::Session);
    ASSERT_TRUE(bus.Ready());
    // This bus has no mock, so nothing there owns the notifications name.
    EXPECT_FALSE(QvPlatform::NotificationServerAnswers());
    EXPECT_FALSE(QvPlatform::SendDesktopNotification("Title", "Text", 1000));
}
