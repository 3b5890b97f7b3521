// Closing the user's applications when a screensaver starts, against real
// windows of helper processes on the test's X display, with and without a
// window manager: a window that closes on request is never signalled, a
// process that outlives the request gets SIGTERM and, when it ignores that,
// SIGKILL; windows that are no application windows, the system's own, and
// windows without a known local process get no signal, nor does a process
// that a window only claims to be (the X server names another client); a
// shut-down during the waits ends the run at once.
#include "Veyrand/CloseApplications.h"

#include "Platform/Time/Clock.h"
#include "Utils/CapturingLog.h"
#include "Veyrand/DesktopWindows.h"
#include "support/PeerProcess.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using QvTest::PeerProcess;

// A window manager of the test on an X server of its own, running until the
// end of the suite. The shared display of the test run also carries windows
// and grabs of other tests running at the same time, which a window manager
// would take over and which could hold up its mapping of our helpers.
class WindowManager {
public:
    WindowManager()
    {
        if (!m_server.Running()) return;
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        m_peer = std::make_unique<PeerProcess>("/usr/bin/openbox", std::vector<std::string>{"--sm-disable"});
        // Ready once it announces itself on the root window; bounded, so a
        // broken set-up fails instead of hanging.
        for (int i = 0; i < 1000 && !m_ready; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &data);
            m_ready = data && count == 1;
            if (data) XFree(data);
            if (!m_ready) ::poll(nullptr, 0, 10);
        }
        if (m_ready) m_ready = MapsAWindow(display);
        XCloseDisplay(display);
    }
    ~WindowManager()
    {
        if (!m_peer) return;
        m_peer->Kill(SIGTERM);
        m_peer->Wait();
    }
    bool Ready() const { return m_ready; }
    pid_t Pid() const { return m_peer ? m_peer->Pid() : -1; }

private:
    // Openbox announces itself before it has finished starting, and a map
    // request arriving in between is lost: the window stays unmapped for
    // good. It is ready once it maps a probe window, asked again while not.
    static bool MapsAWindow(Display* display)
    {
        XSetWindowAttributes attributes{};
        attributes.event_mask = StructureNotifyMask;
        const Window probe = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, CopyFromParent,
                                           InputOutput, CopyFromParent, CWEventMask, &attributes);
        bool mapped = false;
        for (int i = 0; i < 1000 && !mapped; ++i) {
            if (i % 50 == 0) XMapWindow(display, probe);
            XEvent event{};
            mapped = XCheckTypedWindowEvent(display, probe, MapNotify, &event);
            if (!mapped) ::poll(nullptr, 0, 10);
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
        return mapped;
    }

    QvTest::PrivateXServer m_server;
    std::unique_ptr<PeerProcess> m_peer;
    bool m_ready = false;
};

// A helper window; ready once its window is mapped.
struct Helper {
    Helper(const std::string& windowClass, std::vector<std::string> kinds)
    {
        this->windowClass = windowClass;
        kinds.insert(kinds.begin(), windowClass);
        peer = std::make_unique<PeerProcess>(QV_WINDOW_PEER, kinds);
        // A window manager under load can take its time to map the window.
        const std::string line = peer->ReadLine(30000);
        ready = line.rfind("ready ", 0) == 0;
        if (ready) window = std::stoull(line.substr(6));
    }
    // A helper left running by a failed test must not hang its end.
    ~Helper()
    {
        if (Running()) peer->Kill(SIGKILL);
    }
    // Whether the process still runs (not reaped yet).
    bool Running() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(peer->Pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    std::string windowClass;
    std::uint64_t window = 0;
    std::unique_ptr<PeerProcess> peer;
    bool ready = false;
};

class CloseApplications : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_windows = QvVeyrand::OpenX11DesktopWindows();
        ASSERT_TRUE(m_windows) << "no X display";
    }
    void RequestThenSigtermThenSigkillReachOnlyTheProcessesThatNeedThem();
    void AShutDownDuringTheWaitEndsTheRunAtOnce();
    void AProcessAWindowOnlyClaimsIsNeverSignalled(const std::vector<pid_t>& claimed);

    // Waits, bounded, until the display lists the helpers' windows: a
    // window manager publishes its client list on its own time.
    bool AwaitListed(const std::vector<const Helper*>& helpers)
    {
        for (int i = 0; i < 1000; ++i) {
            const std::vector<QvVeyrand::DesktopWindow> windows = m_windows->ApplicationWindows();
            const bool all = std::all_of(helpers.begin(), helpers.end(), [&](const Helper* helper) {
                return std::any_of(windows.begin(), windows.end(),
                                   [&](const auto& window) { return window.id == helper->window; });
            });
            if (all) return true;
            ::poll(nullptr, 0, 10);
        }
        return false;
    }

    QvTest::TempDir m_home;
    QvTest::ScopedEnv m_qvHome{"QV_HOME", m_home.path().string()};
    std::unique_ptr<QvVeyrand::IDesktopWindows> m_windows;
    QvPlatform::ManualClock m_clock;
};

void CloseApplications::RequestThenSigtermThenSigkillReachOnlyTheProcessesThatNeedThem()
{
    QvTest::CapturingLog log;
    QvPlatform::ScopedClock useClock(m_clock);
    Helper closes("Editor", {"delete"});
    Helper staysUp("Viewer", {"ignore-delete"});
    Helper stubborn("Stubborn", {"ignore-delete", "ignore-term"});
    Helper transient("Dialog", {"ignore-delete", "transient"});
    Helper utility("Palette", {"ignore-delete", "utility"});
    Helper overrideRedirect("Popup", {"ignore-delete", "override"});
    Helper player("lumivue", {"ignore-delete"});
    Helper foreign("Remote", {"ignore-delete", "foreign"});
    Helper pidless("Anonymous", {"ignore-delete", "no-pid"});
    for (Helper* helper : {&closes, &staysUp, &stubborn, &transient, &utility, &overrideRedirect, &player, &foreign,
                           &pidless}) {
        ASSERT_TRUE(helper->ready) << helper->windowClass;
    }
    ASSERT_TRUE(AwaitListed({&closes, &staysUp, &stubborn, &player, &foreign, &pidless}));

    QvVeyrand::CVeyrand worker(L"", m_windows.get());
    worker.StartThread();
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    // Pass 1: the close request, to application windows only.
    EXPECT_EQ(closes.peer->ReadLine(), "deleted");
    EXPECT_EQ(closes.peer->Wait(), 0) << "closed on the request, never signalled";
    for (Helper* asked : {&staysUp, &stubborn, &foreign, &pidless})
        EXPECT_EQ(asked->peer->ReadLine(), "deleted") << asked->windowClass;

    m_clock.Advance(std::chrono::milliseconds(QvVeyrand::kClosePassMilliseconds));
    EXPECT_EQ(staysUp.peer->Wait(), 128 + SIGTERM);
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    m_clock.Advance(std::chrono::milliseconds(QvVeyrand::kClosePassMilliseconds));
    EXPECT_EQ(stubborn.peer->Wait(), 128 + SIGKILL);
    worker.JoinThread();

    for (Helper* spared : {&transient, &utility, &overrideRedirect, &player, &foreign, &pidless})
        EXPECT_TRUE(spared->Running());
    const std::vector<std::string> texts = log.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "  skipping lumivue"), texts.end());
}

void CloseApplications::AShutDownDuringTheWaitEndsTheRunAtOnce()
{
    QvPlatform::ScopedClock useClock(m_clock);
    Helper staysUp("Viewer", {"ignore-delete"});
    ASSERT_TRUE(staysUp.ready);
    ASSERT_TRUE(AwaitListed({&staysUp}));
    {
        QvVeyrand::CVeyrand worker(L"", m_windows.get());
        worker.StartThread();
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        EXPECT_EQ(staysUp.peer->ReadLine(), "deleted");
    } // joins without the clock moving
    EXPECT_TRUE(staysUp.Running()) << "no signal after the shut-down";
}

// Windows that stay up and claim (_NET_WM_PID) another process than their
// own: each is asked to close, and neither the claimed process nor the
// window's own is signalled, while an honest window's process is.
void CloseApplications::AProcessAWindowOnlyClaimsIsNeverSignalled(const std::vector<pid_t>& claimed)
{
    QvPlatform::ScopedClock useClock(m_clock);
    std::vector<std::unique_ptr<Helper>> impostors;
    for (const pid_t pid : claimed) {
        impostors.push_back(std::make_unique<Helper>(
            "Impostor", std::vector<std::string>{"ignore-delete", "claim=" + std::to_string(pid)}));
        ASSERT_TRUE(impostors.back()->ready);
    }
    Helper honest("Viewer", {"ignore-delete"});
    ASSERT_TRUE(honest.ready);
    std::vector<const Helper*> listed{&honest};
    for (const auto& impostor : impostors)
        listed.push_back(impostor.get());
    ASSERT_TRUE(AwaitListed(listed));

    QvTest::CapturingLog log; // what the run writes
    QvVeyrand::CVeyrand worker(L"", m_windows.get());
    worker.StartThread();
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    for (const auto& impostor : impostors)
        EXPECT_EQ(impostor->peer->ReadLine(), "deleted") << "asked to close";
    EXPECT_EQ(honest.peer->ReadLine(), "deleted");
    m_clock.Advance(std::chrono::milliseconds(QvVeyrand::kClosePassMilliseconds));
    EXPECT_EQ(honest.peer->Wait(), 128 + SIGTERM);
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    m_clock.Advance(std::chrono::milliseconds(QvVeyrand::kClosePassMilliseconds));
    worker.JoinThread();

    const std::vector<std::string> texts = log.Texts();
    const auto signalled = [&](const Helper& helper) {
        return std::count(texts.begin(), texts.end(),
                          "  SIGTERM to the process of window " + std::to_string(helper.window));
    };
    EXPECT_EQ(signalled(honest), 1);
    for (std::size_t i = 0; i < impostors.size(); ++i) {
        const Helper& impostor = *impostors[i];
        SCOPED_TRACE("claiming " + std::to_string(claimed[i]));
        EXPECT_TRUE(impostor.Running());
        EXPECT_EQ(signalled(impostor), 0);
        EXPECT_EQ(std::count(texts.begin(), texts.end(),
                             "  window " + std::to_string(impostor.window) + " claims process " +
                                 std::to_string(claimed[i]) + ", but its client is process " +
                                 std::to_string(impostor.peer->Pid()) + ": it is only asked to close"),
                  1);
        EXPECT_EQ(::kill(claimed[i], 0), 0) << "the claimed process is gone";
    }
}

// The windows of a display without a window manager: the root's children.
class CloseApplicationsWithoutWindowManager : public CloseApplications {};

TEST_F(CloseApplicationsWithoutWindowManager, RequestThenSigtermThenSigkillReachOnlyTheProcessesThatNeedThem)
{
    RequestThenSigtermThenSigkillReachOnlyTheProcessesThatNeedThem();
}

TEST_F(CloseApplicationsWithoutWindowManager, AShutDownDuringTheWaitEndsTheRunAtOnce)
{
    AShutDownDuringTheWaitEndsTheRunAtOnce();
}

TEST_F(CloseApplicationsWithoutWindowManager, AProcessAWindowOnlyClaimsIsNeverSignalled)
{
    // A process of the user without a window of its own.
    PeerProcess bystander("/bin/cat", {});
    AProcessAWindowOnlyClaimsIsNeverSignalled({bystander.Pid()});
    bystander.CloseInput();
    EXPECT_EQ(bystander.Wait(), 0) << "ended by itself, not by a signal";
}

// The client list of a window manager that reparents its windows; one
// openbox on one X server of its own for the suite.
class CloseApplicationsUnderOpenbox : public CloseApplications {
protected:
    static void SetUpTestSuite() { s_manager = new WindowManager; }
    static void TearDownTestSuite()
    {
        delete s_manager;
        s_manager = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_manager && s_manager->Ready()) << "openbox did not start";
        CloseApplications::SetUp();
    }
    static WindowManager* s_manager;
};
WindowManager* CloseApplicationsUnderOpenbox::s_manager = nullptr;

TEST_F(CloseApplicationsUnderOpenbox, RequestThenSigtermThenSigkillReachOnlyTheProcessesThatNeedThem)
{
    RequestThenSigtermThenSigkillReachOnlyTheProcessesThatNeedThem();
}

TEST_F(CloseApplicationsUnderOpenbox, AShutDownDuringTheWaitEndsTheRunAtOnce)
{
    AShutDownDuringTheWaitEndsTheRunAtOnce();
}

// The window manager's own process and a bystander's, claimed by windows.
TEST_F(CloseApplicationsUnderOpenbox, AProcessAWindowOnlyClaimsIsNeverSignalled)
{
    PeerProcess bystander("/bin/cat", {});
    AProcessAWindowOnlyClaimsIsNeverSignalled({s_manager->Pid(), bystander.Pid()});
    bystander.CloseInput();
    EXPECT_EQ(bystander.Wait(), 0) << "ended by itself, not by a signal";
}

// Minimising shows the desktop; asking again keeps it shown, where a toggle
// would bring the windows back.
TEST_F(CloseApplicationsUnderOpenbox, MinimisingShowsTheDesktopAndKeepsItShown)
{
    Helper window("Editor", {"ignore-delete"});
    ASSERT_TRUE(window.ready);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    const Atom showing = XInternAtom(display, "_NET_SHOWING_DESKTOP", False);
    // Bounded: the window manager answers on its own time.
    const auto shown = [&] {
        for (int i = 0; i < 1000; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, DefaultRootWindow(display), showing, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data);
            const bool on = data && count == 1 && *reinterpret_cast<const unsigned long*>(data) == 1;
            if (data) XFree(data);
            if (on) return true;
            ::poll(nullptr, 0, 10);
        }
        return false;
    };
    EXPECT_TRUE(m_windows->MinimizeAll());
    EXPECT_TRUE(shown());
    EXPECT_TRUE(m_windows->MinimizeAll());
    XSync(display, False);
    EXPECT_TRUE(shown());
    // And a later request still finds it shown: the second asked for
    // "shown", not for the other state.
    EXPECT_TRUE(m_windows->MinimizeAll());
    EXPECT_TRUE(shown());
    EXPECT_FALSE(m_windows->IsApplicationWindow(window.window)) << "the window is hidden with the desktop shown";
    XCloseDisplay(display);
}

} // namespace
