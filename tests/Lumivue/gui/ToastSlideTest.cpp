// Toast slides of the real player on a notification server of the test's
// own (python3-dbusmock's notification daemon on a private session bus, which
// the program finds as the session bus): a slide's title and body reach the
// server as the channel writes them, and a click that the server reports
// brings the player to the slide, while the same signal sent by another
// program on the bus changes nothing.
#include "PlayerProgram.h"

#include "support/dbus/DBusMock.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

using QvTest::MiddleOfWindow;
using QvTest::PlayerHome;
using QvTest::PlayerRun;
using QvTest::PrivateBus;
using QvTest::Screen;
using QvTest::WaitUntil;

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr unsigned long kRed = 0xFF0000, kGreen = 0x00FF00;

std::vector<PrivateBus::MockCall> Notifications(PrivateBus& bus)
{
    std::vector<PrivateBus::MockCall> calls = bus.CallsOn(kPath);
    std::erase_if(calls, [](const PrivateBus::MockCall& call) { return call.method != "Notify"; });
    return calls;
}

TEST(ToastSlides, TheTextsArriveAsWrittenAndOnlyTheServersClickShowsTheSlide)
{
    PrivateBus bus(PrivateBus::Session);
    ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
    ASSERT_TRUE(bus.StartMock("notification_daemon", kInterface));

    // The lobby stays; the two toast slides follow it in the play list.
    const PlayerHome home({});
    QvTest::WriteFile(home.Channel(),
                      "CHNL 1003\n"
                      "SLIDE \"Lobby\"\nBEGIN\n  ID 1\n  COLOR 255 0 0 TYPE 0\n  SECONDS 600\nEND\n"
                      "SLIDE \"Sale\"\nBEGIN\n  ID 2\n  TOASTNOTIFICATION 1\n  VAR_BEGIN\n"
                      "    TEXT $title {\"Sale <b>now</b> &amp; more\"}\n"
                      "    TEXT $body {\"5 > 3 & 2 < 4\"}\n"
                      "  VAR_END\n  COLOR 0 0 255 TYPE 0\n  SECONDS 600\nEND\n"
                      "SLIDE \"Quiz\"\nBEGIN\n  ID 3\n  TOASTNOTIFICATION 1\n  VAR_BEGIN\n"
                      "    TEXT $title {\"Quiz <i>time</i>\"}\n"
                      "  VAR_END\n  COLOR 0 255 0 TYPE 0\n  SECONDS 600\nEND\n");
    home.WriteIni("LOGFLAG_TOASTNOTIFICATION=1\n"); // one more of the logging section's flags
    const Screen screen;
    PlayerRun player(home, false, {home.Channel().string()});
    ASSERT_TRUE(WaitUntil([&] { return Notifications(bus).size() == 2; })) << home.LogText() << player.Output();
    ASSERT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kRed; }));

    // app_name, app_icon, summary, body; the server reads markup in bodies.
    const std::vector<PrivateBus::MockCall> notes = Notifications(bus);
    ASSERT_EQ(notes[0].texts.size(), 4u);
    EXPECT_EQ(notes[0].texts[2], "Sale now & more");
    EXPECT_EQ(notes[0].texts[3], "5 &gt; 3 &amp; 2 &lt; 4");
    ASSERT_EQ(notes[1].texts.size(), 4u);
    EXPECT_EQ(notes[1].texts[2], "Quiz time");

    // Another program on the bus "clicks" the Sale toast (the mock numbers
    // its notifications from 1); the bus passes it on before the server's
    // own click on the Quiz toast, which the test asks for after it.
    GError* error = nullptr;
    ASSERT_TRUE(g_dbus_connection_emit_signal(bus.Connection(), nullptr, kPath, kInterface, "ActionInvoked",
                                              g_variant_new("(us)", 1u, "default"), &error));
    ASSERT_TRUE(g_dbus_connection_flush_sync(bus.Connection(), nullptr, &error));
    ASSERT_TRUE(bus.EmitSignal(kPath, kInterface, "ActionInvoked", "us",
                               g_variant_new_parsed("[<uint32 2>, <'default'>]")));
    EXPECT_TRUE(WaitUntil([&] { return MiddleOfWindow(screen, player.Pid()) == kGreen; }))
        << std::hex << MiddleOfWindow(screen, player.Pid());
    EXPECT_THAT(home.LogLinesAfter("LumivueApp::HandleToastNotification: SlideId "), ::testing::ElementsAre("Quiz"));
    EXPECT_EQ(player.Terminate(SIGTERM), 0) << player.Output();
}

} // namespace
