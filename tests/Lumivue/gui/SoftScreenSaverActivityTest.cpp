#include "Lumivue/DesktopServices.h"

#include "Lumivue/StandInMainWindow.h"
#include "Lumivue/StartUp.h"
#include "Platform/Ui/Cursors.h"
#include "Platform/Win/Messages.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace QvLumivue {
namespace {

using QvTest::MessageRecorder;
using QvTest::Received;

constexpr UINT_PTR kGiveUpTimer = 77;
constexpr UINT kGiveUpMilliseconds = 10000;

// The soft screensaver's watch on the real X server, its timer running in
// the thread's message loop, while another program (xdotool) uses the
// keyboard or the pointer after a moment of idleness.
class SoftScreenSaverActivity : public ::testing::TestWithParam<const char*> {
protected:
    // Dispatches until the window received the activity key or the give-up
    // timer; true for the key.
    bool RunUntilActivity()
    {
        SetTimer(m_window, kGiveUpTimer, kGiveUpMilliseconds, nullptr);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
            if (message.hwnd != m_window) continue;
            if (message.message == WM_KEYDOWN && message.wParam == kActivityKey) break;
            if (message.message == WM_TIMER && message.wParam == kGiveUpTimer) break;
        }
        KillTimer(m_window, kGiveUpTimer);
        const std::vector<Received> received = MessageRecorder::Instance().Taken();
        return std::any_of(received.begin(), received.end(),
                           [](const Received& r) { return r.message == WM_KEYDOWN && r.wParam == kActivityKey; });
    }

    QvLumivueTest::StandInMainWindow m_mainWindow;
    const HWND m_window = m_mainWindow.window;
};

TEST_P(SoftScreenSaverActivity, InputInAnotherProgramEndsTheScreensaverWithoutItsKeysBeingRead)
{
    ASSERT_TRUE(XServerReadings().idleMilliseconds()) << "no X idle counter";
    const DesktopWatch watch(m_window, true, false);

    // xdotool waits first, so that the idle counter has grown over a few
    // polls when the input comes.
    GError* error = nullptr;
    gchar** arguments = nullptr;
    ASSERT_TRUE(g_shell_parse_argv((std::string("xdotool sleep 0.6 ") + GetParam()).c_str(), nullptr, &arguments,
                                   &error));
    GSubprocess* input = g_subprocess_newv(arguments, G_SUBPROCESS_FLAGS_NONE, &error);
    g_strfreev(arguments);
    ASSERT_NE(input, nullptr) << (error ? error->message : "");

    EXPECT_TRUE(RunUntilActivity()) << "no activity seen for: " << GetParam();
    EXPECT_TRUE(g_subprocess_wait_check(input, nullptr, nullptr));
    g_object_unref(input);
}

INSTANTIATE_TEST_SUITE_P(KeyAndPointer, SoftScreenSaverActivity,
                         ::testing::Values("key shift", "mousemove_relative 7 5"));

TEST(SoftScreenSaverQuiet, ItsOwnParkedPointerIsNoActivity)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    QvLumivueTest::StandInMainWindow mainWindow;
    const HWND window = mainWindow.window;
    {
        // Only the screensaver parks the pointer: its own faked input.
        const DesktopWatch watch(window, true, false);
        ASSERT_TRUE(SetCursorPos(3, 4)) << "the desktop's pointer";
        for (int poll = 0; poll < 3; ++poll) {
            MSG message;
            ASSERT_GT(GetMessageW(&message, nullptr, 0, 0), 0);
            DispatchMessageW(&message);
        }
    }
    const std::vector<Received> received = MessageRecorder::Instance().Taken();
    EXPECT_FALSE(std::any_of(received.begin(), received.end(), [](const Received& r) { return r.message == WM_KEYDOWN; }));
}

} // namespace
} // namespace QvLumivue
