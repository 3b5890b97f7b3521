#include "Lumivue/DesktopServices.h"

#include "Lumivue/StandInMainWindow.h"
#include "Platform/Win/Messages.h"
#include "support/dbus/DBusMock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>

namespace QvLumivue {
namespace {

using QvTest::PrivateBus;

// The player's watch hears logind (python3-dbusmock on a private system bus)
// announce the end of a sleep and posts the resume to its window.
TEST(PowerResume, LogindsWakeUpBecomesTheResumeBroadcastOfTheMainWindow)
{
    PrivateBus bus(PrivateBus::System);
    ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
    ASSERT_TRUE(bus.StartMock("logind", "org.freedesktop.login1")) << "python3-dbusmock did not start";
    QvLumivueTest::StandInMainWindow mainWindow;
    const DesktopReadings none{[] { return std::optional<std::uint64_t>(); },
                               [] { return std::optional<std::uint64_t>(); }, [] { return std::optional<POINT>(); },
                               [] { return std::optional<QvPlatform::MonitorPower>(); }, {}, {}};
    const DesktopWatch watch(mainWindow.window, false, true, none);

    // The watch's subscription reaches the bus on its own time: the wake-up
    // is announced again every quarter second until it is heard, and the
    // signal crosses two processes, so GLib's loop runs until the resume is
    // posted, for at most twenty seconds of real time.
    const auto announce = [&bus] {
        GVariant* awake = g_variant_new_variant(g_variant_new_boolean(FALSE));
        return bus.EmitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                              g_variant_new_array(G_VARIANT_TYPE_VARIANT, &awake, 1));
    };
    MSG message{};
    bool resumed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto nextAnnouncement = std::chrono::steady_clock::now();
    while (!resumed && std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextAnnouncement) {
            ASSERT_TRUE(announce());
            nextAnnouncement = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
        }
        g_main_context_iteration(nullptr, FALSE);
        while (!resumed && PeekMessageW(&message, mainWindow.window, 0, 0, PM_REMOVE))
            resumed = message.message == WM_POWERBROADCAST;
    }
    ASSERT_TRUE(resumed);
    EXPECT_EQ(message.wParam, PBT_APMRESUMESUSPEND);
}

} // namespace
} // namespace QvLumivue
