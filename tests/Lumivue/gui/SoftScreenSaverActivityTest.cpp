#include "Lumivue/DesktopServices.h"

#include "Lumivue/StandInMainWindow.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/Ui/Cursors.h"
#include "Platform/Desktop/DesktopScreenSaver.h"
#include "Platform/Win/Messages.h"
#include "support/PrivateXServer.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

namespace QvLumivue {
namespace {

constexpr UINT kInputDone = WM_APP + 1;

// Starts xdotool with the command after a moment of idleness; false when
// it cannot run.
GSubprocess* StartXdotool(const char* command)
{
    gchar** arguments = nullptr;
    if (!g_shell_parse_argv((std::string("xdotool sleep 0.6 ") + command).c_str(), nullptr, &arguments, nullptr))
        return nullptr;
    GSubprocess* input = g_subprocess_newv(arguments, G_SUBPROCESS_FLAGS_NONE, nullptr);
    g_strfreev(arguments);
    return input;
}

// Idles a moment in another program and waits for it, so that the idle
// counter has grown before the test's own input.
void IdleAMoment()
{
    GSubprocess* idle = StartXdotool("sleep 0");
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(g_subprocess_wait_check(idle, nullptr, nullptr));
    g_object_unref(idle);
}

struct Input {
    const char* xdotool; // what another program does
    bool activity;       // whether the screensaver gets a key for it
    friend void PrintTo(const Input& input, std::ostream* out) { *out << input.xdotool; }
};

// The soft screensaver's watch on the real X server, polling on its timer
// in the thread's message loop as in the program, while another program
// (xdotool) uses the keyboard, a button or the pointer.
class SoftScreenSaverActivity : public ::testing::TestWithParam<Input> {
protected:
    // On an X server of the suite's own: other tests on the shared display
    // move the pointer and restart the idle counter (a display request, a
    // pointer warped onto itself), which the watch would take for a key. It
    // lives until the process ends, since GTK stays bound to it.
    static void SetUpTestSuite()
    {
        static QvTest::PrivateXServer server;
        ASSERT_TRUE(server.Running()) << "no X server of our own";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    }

    QvLumivueTest::StandInMainWindow m_mainWindow;
};

TEST_P(SoftScreenSaverActivity, InputElsewhereIsSeenWithoutReadingKeys)
{
    ASSERT_TRUE(XServerReadings().idleMilliseconds()) << "no X idle counter";
    const HWND window = m_mainWindow.window;
    const DesktopWatch watch(window, true, false);
    GSubprocess* input = StartXdotool(GetParam().xdotool);
    ASSERT_NE(input, nullptr);
    std::thread waiter([input, window] {
        g_subprocess_wait(input, nullptr, nullptr);
        PostMessageW(window, kInputDone, 0, 0);
    });

    // Until the input is done and the watch has polled once more; then
    // what that poll posted.
    int keys = 0;
    const auto count = [&](const MSG& m) {
        keys += m.hwnd == window && m.message == WM_KEYDOWN && m.wParam == kActivityKey;
    };
    bool done = false;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        done = done || (message.hwnd == window && message.message == kInputDone);
        count(message);
        DispatchMessageW(&message);
        if (done && !message.hwnd && message.message == WM_TIMER) break;
    }
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE))
        count(message);
    waiter.join();
    EXPECT_TRUE(g_subprocess_get_successful(input));
    g_object_unref(input);
    EXPECT_EQ(keys, GetParam().activity ? 1 : 0) << GetParam().xdotool;
}

INSTANTIATE_TEST_SUITE_P(KeysButtonsAndPointer, SoftScreenSaverActivity,
                         ::testing::Values(Input{"key shift", true}, Input{"key a", true}, Input{"click 1", true},
                                           // the window judges pointer motion itself
                                           Input{"mousemove_relative 7 5", false}));

TEST_F(SoftScreenSaverActivity, ItsOwnInputIsNoActivity)
{
    ASSERT_TRUE(QvPlatform::RegisterDesktopExports());
    const HWND window = m_mainWindow.window;
    DesktopWatch watch(window, true, false);
    const auto keys = [window] {
        int count = 0;
        MSG message;
        while (PeekMessageW(&message, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
            ++count;
        return count;
    };
    // A one-shot display request restarts the X idle count.
    IdleAMoment();
    watch.Poll();
    ASSERT_NE(SetThreadExecutionState(ES_DISPLAY_REQUIRED), 0u);
    watch.Poll();
    EXPECT_EQ(keys(), 0) << "restarted idle count";
    // Parking the pointer moves it.
    IdleAMoment();
    watch.Poll();
    ASSERT_TRUE(SetCursorPos(3, 4));
    watch.Poll();
    EXPECT_EQ(keys(), 0) << "parked pointer";
    QvPlatform::SetExecutionStateListener({});
}

} // namespace
} // namespace QvLumivue
