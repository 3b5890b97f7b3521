#include "Platform/Desktop/DesktopScreenSaver.h"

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
        XGetScreenSaver(m_display, &m_saved.timeout, &m_saved.interval, &m_saved.blanking, &m_saved.exposures);
        m_parameters = Export<SystemParametersInfoProc>("SystemParametersInfoA");
        ASSERT_NE(m_parameters, nullptr);
    }
    void TearDown() override
    {
        XSetScreenSaver(m_display, m_saved.timeout, m_saved.interval, m_saved.blanking, m_saved.exposures);
        XCloseDisplay(m_display);
    }
    int ServerTimeout()
    {
        int timeout, interval, blanking, exposures;
        XGetScreenSaver(m_display, &timeout, &interval, &blanking, &exposures);
        return timeout;
    }

    Display* m_display = nullptr;
    struct {
        int timeout, interval, blanking, exposures;
    } m_saved{};
    SystemParametersInfoProc m_parameters = nullptr;
};

} // namespace

TEST_F(DesktopScreenSaver, TheActiveFlagIsTheServersTimeOutAndKeepsIt)
{
    ASSERT_TRUE(m_parameters(SPI_SETSCREENSAVETIMEOUT, 420, nullptr, 0));
    ASSERT_TRUE(m_parameters(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_SENDCHANGE));
    EXPECT_EQ(ServerTimeout(), 420);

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
    int dummy = 0;
    if (!DPMSQueryExtension(m_display, &dummy, &dummy) || !DPMSCapable(m_display))
        GTEST_SKIP() << "the display has no display power management";
    const auto enabled = [&] {
        CARD16 level = 0;
        X11_BOOL on = False;
        DPMSInfo(m_display, &level, &on);
        return on == True;
    };
    const bool wasEnabled = enabled();
    DPMSEnable(m_display);
    XSync(m_display, False);
    ASSERT_TRUE(enabled());

    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    EXPECT_TRUE(enabled()) << "DPMS was switched off for the whole server";
    SetThreadExecutionState(ES_CONTINUOUS);
    EXPECT_TRUE(enabled());

    if (!wasEnabled) DPMSDisable(m_display);
    XSync(m_display, False);
}

// The idle time left is the X screensaver's time-out less the server's idle
// time; without a time-out there is no idle timer.
TEST_F(DesktopScreenSaver, TheIdleTimeLeftFollowsTheServersTimeOut)
{
    const auto remaining = Export<IdleTimeRemainingProc>("GetSystemIdleTimeRemaining");
    ASSERT_NE(remaining, nullptr);
    XSetScreenSaver(m_display, 0, 0, DefaultBlanking, DefaultExposures);
    XSync(m_display, False);
    UINT seconds = 99;
    EXPECT_FALSE(remaining(&seconds));

    XSetScreenSaver(m_display, 3600, 0, DefaultBlanking, DefaultExposures);
    XResetScreenSaver(m_display);
    XSync(m_display, False);
    ASSERT_TRUE(remaining(&seconds));
    // Just reset: (nearly) the whole hour is left, however loaded the machine.
    EXPECT_LE(seconds, 3600u);
    EXPECT_GT(seconds, 3000u);
}

// The monitor's time-out is the first display power management time-out
// that is set, while it is enabled; disabled, the monitor never goes off,
// and it is not forced off either.
TEST_F(DesktopScreenSaver, TheMonitorTimeOutIsDisplayPowerManagements)
{
    int dummy = 0;
    if (!DPMSQueryExtension(m_display, &dummy, &dummy) || !DPMSCapable(m_display))
        GTEST_SKIP() << "the display has no display power management";
    CARD16 standby = 0, suspend = 0, off = 0, level = 0;
    DPMSGetTimeouts(m_display, &standby, &suspend, &off);
    X11_BOOL wasEnabled = False;
    DPMSInfo(m_display, &level, &wasEnabled);
    const auto timeouts = Export<VideoTimeoutsProc>("GetVideoTimeouts");
    const auto monitorOff = Export<MonitorPowerOffProc>("MonitorPowerOff");
    ASSERT_NE(timeouts, nullptr);
    ASSERT_NE(monitorOff, nullptr);

    struct Case {
        CARD16 standby, suspend, off;
        UINT expected;
    } cases[] = {{600, 900, 1200, 600}, {0, 900, 1200, 900}, {0, 0, 1200, 1200}, {0, 0, 0, 0}};
    DPMSEnable(m_display);
    for (const Case& c : cases) {
        DPMSSetTimeouts(m_display, c.standby, c.suspend, c.off);
        XSync(m_display, False);
        UINT mains = 1, batteries = 1;
        ASSERT_TRUE(timeouts(&mains, &batteries));
        EXPECT_EQ(mains, c.expected);
        EXPECT_EQ(batteries, c.expected);
    }
    DPMSDisable(m_display);
    XSync(m_display, False);
    UINT mains = 1, batteries = 1;
    ASSERT_TRUE(timeouts(&mains, &batteries));
    EXPECT_EQ(mains, 0u);
    EXPECT_FALSE(monitorOff());

    DPMSSetTimeouts(m_display, standby, suspend, off);
    if (wasEnabled) DPMSEnable(m_display);
    XSync(m_display, False);
}
