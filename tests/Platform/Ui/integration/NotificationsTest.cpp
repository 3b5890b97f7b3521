#include "Platform/Ui/Notifications.h"

#include "support/dbus/DBusMock.h"

#include <gtest/gtest.h>

using QvTest::PrivateBus;

namespace {

constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

struct ApplicationNameScope {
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
    EXPECT_EQ(calls.back().firstText, "Lumivue");
}

TEST(DesktopNotifications, NoServerMeansNoToasts)
{
    PrivateBus bus(PrivateBus::Session);
    ASSERT_TRUE(bus.Ready());
    EXPECT_FALSE(QvPlatform::NotificationServerAnswers());
    EXPECT_FALSE(QvPlatform::SendDesktopNotification("Title", "Text", 1000));
}
