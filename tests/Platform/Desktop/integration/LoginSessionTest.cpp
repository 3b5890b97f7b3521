/*
 * Tests the logind client against python-dbusmock's logind template on a private system bus. It
 * covers which session the client names, locks or ends, how it turns PrepareForSleep signals into
 * resumes, and how it holds the sleep inhibitor. The Logind fixture starts the mock in SetUp.
 * Plain tests use a private bus without the mock to show behaviour when logind is absent. Signals
 * arrive through the default GLib main context, which RunUntil spins.
 */
#include "Platform/Desktop/LoginSession.h"

#include "support/TestEnvironment.h"
#include "support/dbus/DBusMock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

using QvPlatform::LoginManager;
using QvPlatform::ResumeWatch;
using QvTest::PrivateBus;
using QvTest::ScopedEnv;

namespace {

// Object path and interface of logind's manager; kMock is the interface dbusmock adds for steering
// the mock itself.
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";

// logind as dbusmock's template gives it, on a private system bus.
class Logind : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.Ready()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_bus.StartMock("logind", "org.freedesktop.login1")) << "python3-dbusmock did not start";
    }
    // Returns the first text argument of each call of method recorded on the manager object, in
    // order of the calls.
    std::vector<std::string> ManagerCalls(const char* method)
    {
        std::vector<std::string> sessions;
        for (const PrivateBus::MockCall& call : m_bus.CallsOn(kManagerPath))
            if (call.method == method) sessions.push_back(call.firstText);
        return sessions;
    }

    PrivateBus m_bus{PrivateBus::System};
};

// Runs the default main context until done() holds, for at most five
// seconds of real time (a signal crosses two processes).
template <class Done> bool RunUntil(Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE) || g_main_context_iteration(nullptr, TRUE);
    // Checked once more after the loop, so a condition met on the last pass still counts.
    return done();
}

} // namespace

TEST_F(Logind, LocksAndTerminatesTheSessionNamedByTheEnvironment)
{
    ScopedEnv session("XDG_SESSION_ID", "c7");
    LoginManager logind;
    ASSERT_EQ(logind.CurrentSession(), "c7");
    EXPECT_TRUE(logind.LockSession("c7"));
    EXPECT_TRUE(logind.TerminateSession("c7"));
    EXPECT_EQ(ManagerCalls("LockSession"), std::vector<std::string>{"c7"});
    EXPECT_EQ(ManagerCalls("TerminateSession"), std::vector<std::string>{"c7"});
    // The session id comes from XDG_SESSION_ID, so the client must not have asked logind for it.
    EXPECT_TRUE(ManagerCalls("GetSessionByPID").empty()) << "the environment names the session";
}

TEST_F(Logind, WithoutTheEnvironmentAsksLogindForTheSessionOfTheProcess)
{
    ScopedEnv unset("XDG_SESSION_ID", std::nullopt);
    // Adds session c9 on seat0 for this process's user id, marked active.
    GVariant* added = m_bus.Call(kManagerPath, kMock, "AddSession",
                                 g_variant_new("(ssusb)", "c9", "seat0", static_cast<guint32>(getuid()), "viewer", TRUE));
    ASSERT_NE(added, nullptr);
    g_variant_unref(added);
    // Teaches the mock's manager a GetSessionByPID that takes a uint and returns c9's object path;
    // CurrentSession must turn that path into "c9".
    GVariant* method = m_bus.Call(kManagerPath, kMock, "AddMethod",
                                  g_variant_new("(sssss)", kManager, "GetSessionByPID", "u", "o",
                                                "ret = dbus.ObjectPath('/org/freedesktop/login1/session/c9')"));
    ASSERT_NE(method, nullptr);
    g_variant_unref(method);

    LoginManager logind;
    EXPECT_EQ(logind.CurrentSession(), "c9");
    const std::vector<PrivateBus::MockCall> calls = m_bus.CallsOn(kManagerPath);
    ASSERT_FALSE(calls.empty());
    // The session lookup must be the last call made on the manager.
    EXPECT_EQ(calls.back().method, "GetSessionByPID");
}

TEST(LoginManager, WithoutLogindNothingIsKnownAndNothingIsDone)
{
    // A private system bus with no mock: no logind name is on it, so every request fails.
    PrivateBus bus(PrivateBus::System);
    ASSERT_TRUE(bus.Ready());
    ScopedEnv unset("XDG_SESSION_ID", std::nullopt);
    LoginManager logind;
    EXPECT_EQ(logind.CurrentSession(), "");
    EXPECT_FALSE(logind.LockSession("c7"));
    EXPECT_FALSE(logind.TerminateSession("c7"));
}

TEST_F(Logind, ResumeIsTheEndOfSleepNotItsStart)
{
    int resumes = 0;
    ResumeWatch watch([&] { ++resumes; });
    ASSERT_TRUE(watch.Watching());
    // The test's own connection sees the same signals: once it has both,
    // the watch's connection has had them too.
    int seen = 0;
    const guint subscription = g_dbus_connection_signal_subscribe(
        m_bus.Connection(), nullptr, kManager, "PrepareForSleep", kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer count) {
            ++*static_cast<int*>(count);
        },
        &seen, nullptr);
    const auto emit = [&](gboolean sleeping) {
        GVariant* argument = g_variant_new_variant(g_variant_new_boolean(sleeping));
        // dbusmock's EmitSignal takes the arguments as an array of variants, so the boolean is
        // wrapped in a variant first.
        return m_bus.EmitSignal(kManagerPath, kManager, "PrepareForSleep", "b",
                                g_variant_new_array(G_VARIANT_TYPE_VARIANT, &argument, 1));
    };
    // TRUE announces going to sleep; FALSE announces waking, the only one that should count as a
    // resume.
    ASSERT_TRUE(emit(TRUE));
    ASSERT_TRUE(emit(FALSE));
    EXPECT_TRUE(RunUntil([&] { return seen == 2 && resumes > 0; })) << "no resume seen";
    // Dispatches whatever is still pending, so a resume wrongly raised by the TRUE signal would
    // show up in the count below.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(resumes, 1) << "going to sleep is no resume";
    // A FALSE signal with no TRUE before it still counts as a resume.
    ASSERT_TRUE(emit(FALSE));
    EXPECT_TRUE(RunUntil([&] { return resumes == 2; }));
    g_dbus_connection_signal_unsubscribe(m_bus.Connection(), subscription);
}

// The sleep inhibitor is logind's lock in "block" mode, held as the file
// descriptor logind hands out, and given back by closing it.
TEST_F(Logind, TheSleepInhibitorHoldsLogindsLockUntilReleased)
{
    QvPlatform::SleepInhibitor inhibitor;
    EXPECT_FALSE(inhibitor.Held());
    ASSERT_TRUE(inhibitor.Acquire("Quorvanta", "signage"));
    EXPECT_TRUE(inhibitor.Held());
    // A second Acquire while held reports success without asking logind again, as the single
    // listed lock below shows.
    EXPECT_TRUE(inhibitor.Acquire("Quorvanta", "signage")) << "held already";

    GVariant* reply = m_bus.Call(kManagerPath, kManager, "ListInhibitors", nullptr);
    ASSERT_NE(reply, nullptr);
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a(ssssuu))", &iter);
    std::vector<std::string> locks;
    const gchar *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    guint32 uid = 0, pid = 0;
    // The &s strings are borrowed from the variant and valid only until the next pass, so each is
    // copied into a std::string at once.
    while (g_variant_iter_loop(iter, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid))
        locks.push_back(std::string(what) + " " + who + " " + mode);
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    EXPECT_EQ(locks, std::vector<std::string>{"sleep Quorvanta block"}) << "one lock, asked for once";

    inhibitor.Release();
    EXPECT_FALSE(inhibitor.Held());
}

TEST(SleepInhibitorWithoutLogind, IsNotHeld)
{
    PrivateBus bus(PrivateBus::System);
    ASSERT_TRUE(bus.Ready());
    QvPlatform::SleepInhibitor inhibitor;
    // Without logind the request fails and nothing is held afterwards.
    EXPECT_FALSE(inhibitor.Acquire("Quorvanta", "signage"));
    EXPECT_FALSE(inhibitor.Held());
}
