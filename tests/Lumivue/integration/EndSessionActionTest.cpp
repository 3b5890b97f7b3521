/*
 * Runs EndSessionAction against python3-dbusmock's logind template on a private system bus, once
 * for each row of a table that pairs the soft-screensaver flag with ActionAfterClosing. For each
 * row it keeps only the calls the mock gained on the manager's path and the lines that were
 * logged, then compares both with the row. The session id comes from XDG_SESSION_ID, held at c7
 * for the test. Both globals it changes are reset at the end.
 */
#include "Lumivue/StartUp.h"

#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"
#include "support/TestEnvironment.h"
#include "support/dbus/DBusMock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QvLumivue {
namespace {

using QvTest::PrivateBus;

// The soft screensaver's end of session against logind (python3-dbusmock's
// template on a private system bus).
TEST(EndSessionAction, TheSoftScreensaverLocksOrTerminatesItsSessionThroughLogind)
{
    PrivateBus bus(PrivateBus::System);
    ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
    ASSERT_TRUE(bus.StartMock("logind", "org.freedesktop.login1")) << "python3-dbusmock did not start";
    QvTest::ScopedEnv session("XDG_SESSION_ID", "c7");

    struct Case {
        bool soft;
        int action;
        const char* request; // the manager's method; none: nothing is asked
        const char* logged;  // none: nothing is logged
    };
    // With the soft screensaver, action 2 asks TerminateSession and 3 asks LockSession, each
    // naming c7. Action 1 only logs that disconnecting is not supported, and 0 and 4 do nothing.
    // Without the soft screensaver, even 3 asks for nothing.
    const Case cases[] = {
        {true, 2, "TerminateSession", "Logged Off Session: c7"},
        {true, 3, "LockSession", "Lock Session: c7"},
        {true, 1, nullptr, "Disconnecting Session c7 is not supported"},
        {true, 0, nullptr, nullptr},
        {true, 4, nullptr, nullptr},
        {false, 3, nullptr, nullptr},
    };
    const int savedAction = g_Globals.ActionAfterClosing;
    for (const Case& c : cases) {
        // The mock's record grows over the whole loop. Counting it here lets the erase below drop
        // earlier rows' calls, so the LockSession row sees one call and not two.
        const std::size_t before = bus.CallsOn("/org/freedesktop/login1").size();
        Process().softScreenSaver = c.soft;
        g_Globals.ActionAfterClosing = c.action;
        // Made inside the loop so each row captures only the lines of its own call.
        QvTest::CapturingLog log;
        EndSessionAction();

        std::vector<PrivateBus::MockCall> calls = bus.CallsOn("/org/freedesktop/login1");
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(before));
        if (c.request) {
            ASSERT_EQ(calls.size(), 1u) << c.action;
            EXPECT_EQ(calls[0].method, c.request);
            EXPECT_EQ(calls[0].firstText, "c7");
        } else {
            EXPECT_TRUE(calls.empty()) << c.action;
        }
        EXPECT_EQ(log.Texts(), c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{}) << c.action;
    }
    g_Globals.ActionAfterClosing = savedAction;
    Process().softScreenSaver = false;
}

// No mock is started, so logind is absent from this bus and both requests fail.
TEST(EndSessionAction, ARefusedRequestIsNotReportedAsDone)
{
    // A bus without logind: the request fails and nothing claims success.
    PrivateBus bus(PrivateBus::System);
    ASSERT_TRUE(bus.Ready());
    QvTest::ScopedEnv session("XDG_SESSION_ID", "c7");
    const int savedAction = g_Globals.ActionAfterClosing;
    Process().softScreenSaver = true;
    for (const int action : {2, 3}) {
        g_Globals.ActionAfterClosing = action;
        QvTest::CapturingLog log;
        EndSessionAction();
        // Neither "Logged Off Session: c7" nor "Lock Session: c7" may appear, and no other line
        // either.
        EXPECT_TRUE(log.lines.empty()) << action;
    }
    g_Globals.ActionAfterClosing = savedAction;
    Process().softScreenSaver = false;
}

} // namespace
} // namespace QvLumivue
