/*
 * Drives the desktop exports looked up in user32 (SystemParametersInfoA, GetCursorPos,
 * SetCursorPos), along with SetThreadExecutionState, and checks their effects through a second
 * Xlib connection of its own, as any other X client would see them. SetUp registers the exports
 * before anything is looked up and saves the server's four screensaver settings. TearDown writes
 * those settings back, so the time-outs a test sets do not outlast it. Every test needs a display.
 * The DPMS test skips itself when the server has no power management.
 */
#include "Platform/Ui/DesktopScreenSaver.h"

#include "Platform/System/DesktopExports.h"
#include "Platform/System/LoaderExports.h"
#include "Platform/System/Module.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool) would rename GoogleTest's names; the X
// protocol's BOOL is renamed while it is read.
#define BOOL X11_BOOL
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#undef BOOL

namespace {

// Loads user32 by name, looks the export up and frees the handle before returning; callers check
// the result for null themselves.
template <class Proc> Proc Export(const char* name)
{
    const HMODULE user32 = LoadLibraryA("user32");
    const auto proc = reinterpret_cast<Proc>(GetProcAddress(user32, name));
    FreeLibrary(user32);
    return proc;
}

// The X server as another client sees it.
class DesktopScreenSaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr) << "no display";
        ASSERT_TRUE(QvPlatform::RegisterDesktopExports());
        // All four server settings are saved, so TearDown can restore the interval, blanking and
        // exposures along with the time-out.
        XGetScreenSaver(m_display, &m_saved.timeout, &m_saved.interval, &m_saved.blanking, &m_saved.exposures);
        m_parameters = Export<SystemParametersInfoProc>("SystemParametersInfoA");
        ASSERT_NE(m_parameters, nullptr);
    }
    void TearDown() override
    {
        XSetScreenSaver(m_display, m_saved.timeout, m_saved.interval, m_saved.blanking, m_saved.exposures);
        XCloseDisplay(m_display);
    }
    // Asks the server for its current settings and keeps only the time-out; the other three values
    // are read and dropped.
    int ServerTimeout()
    {
        int timeout, interval, blanking, exposures;
        XGetScreenSaver(m_display, &timeout, &interval, &blanking, &exposures);
        return timeout;
    }

    Display* m_display = nullptr;
    // The settings in force before the test, written back unchanged in TearDown.
    struct {
        int timeout, interval, blanking, exposures;
    } m_saved{};
    SystemParametersInfoProc m_parameters = nullptr;
};

} // namespace

TEST_F(DesktopScreenSaver, TheActiveFlagIsTheServersTimeOutAndKeepsIt)
{
    // The time-out is stored first and reaches the server only when the screensaver is made
    // active, so the server shows 420 seconds after the second call.
    ASSERT_TRUE(m_parameters(SPI_SETSCREENSAVETIMEOUT, 420, nullptr, 0));
    ASSERT_TRUE(m_parameters(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE));
    EXPECT_EQ(ServerTimeout(), 420);

    // Deactivating sets the server's time-out to 0, yet the stored value stays 420, as the two
    // reads that follow confirm.
    ASSERT_TRUE(m_parameters(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE));
    EXPECT_EQ(ServerTimeout(), 0);
    BOOL active = TRUE;
    ASSERT_TRUE(m_parameters(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_FALSE(active);
    int timeout = 0;
    ASSERT_TRUE(m_parameters(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0));
    EXPECT_EQ(timeout, 420) << "an inactive screensaver keeps its time-out";

    ASSERT_TRUE(m_parameters(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE));
    EXPECT_EQ(ServerTimeout(), 420);
    ASSERT_TRUE(m_parameters(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_TRUE(active);
    // An action number the exports do not handle makes the call fail.
    EXPECT_FALSE(m_parameters(0x1234, 0, nullptr, 0));
}

TEST_F(DesktopScreenSaver, MovesThePointer)
{
    const auto getPos = Export<GetCursorPosProc>("GetCursorPos");
    const auto setPos = Export<SetCursorPosProc>("SetCursorPos");
    ASSERT_TRUE(setPos(40, 30));
    POINT point{};
    ASSERT_TRUE(getPos(&point));
    EXPECT_EQ(point.x, 40);
    EXPECT_EQ(point.y, 30);
    // Moving one pixel away from the position read back above shows that the new position, not an
    // old one, is what the server reports.
    ASSERT_TRUE(setPos(41, 30));
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &wx, &wy, &mask);
    EXPECT_EQ(x, 41) << "other clients see the move";
}

// A lasting display request holds off the screensaver through the
// suspension, which the server ends with this client; DPMS stays switched on
// for the whole server, so a killed player leaves it as it found it.
TEST_F(DesktopScreenSaver, ALastingDisplayRequestLeavesDisplayPowerManagementOn)
{
    // Both the event base and the error base land in the same unused variable; only the return
    // value matters.
    int dummy = 0;
    if (!DPMSQueryExtension(m_display, &dummy, &dummy) || !DPMSCapable(m_display))
        GTEST_SKIP() << "the display has no display power management";
    const auto enabled = [&] {
        CARD16 level = 0;
        X11_BOOL on = False;
        DPMSInfo(m_display, &level, &on);
        return on == True;
    };
    // The server-wide DPMS state is remembered, so it can be switched off again at the end if it
    // was off.
    const bool wasEnabled = enabled();
    DPMSEnable(m_display);
    // XSync makes the server handle the enable before the state is read back.
    XSync(m_display, False);
    ASSERT_TRUE(enabled());

    // A lasting request for the display must hold off the screensaver without touching the
    // server's DPMS switch; clearing the request must leave it on as well.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    EXPECT_TRUE(enabled()) << "DPMS was switched off for the whole server";
    SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_TRUE(enabled());

    // DPMS goes back to the state it was found in, and XSync makes sure the server gets that
    // before TearDown.
    if (!wasEnabled) DPMSDisable(m_display);
    XSync(m_display, False);
}
