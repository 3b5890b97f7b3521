// Toasts on a notification server of the test's own (python3-dbusmock's
// notification daemon on a private session bus): one notification per toast
// with its texts as written, clicks the server reports come back as slide
// names (another program's signals do not), stale toasts are closed, and
// without a server nothing fails.
#include "Lumivue/ToastManager.h"

#include "Platform/Win/Encoding.h"
#include "support/dbus/DBusMock.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>

using QvTest::PrivateBus;

namespace {

constexpr const char* kPath = "/org/freedesktop/Notifications";

std::vector<PrivateBus::MockCall> CallsOf(PrivateBus& bus, const std::string& method)
{
    std::vector<PrivateBus::MockCall> calls = bus.CallsOn(kPath);
    std::erase_if(calls, [&](const PrivateBus::MockCall& call) { return call.method != method; });
    return calls;
}

// Runs the GUI thread's loop until done holds; the guard only ends a test
// that would otherwise hang.
template <class Done> bool PumpUntil(Done done)
{
    bool expired = false;
    const guint guard = g_timeout_add_seconds(20, [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(guard);
    return done();
}

class ToastNotifications : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.Ready()) << "dbus-daemon did not start";
        ASSERT_TRUE(m_bus.StartMock("notification_daemon", "org.freedesktop.Notifications"));
    }
    PrivateBus m_bus{PrivateBus::Session};
};

TEST_F(ToastNotifications, OneNotificationPerToastWithTheLogoAndTheShowAction)
{
    ASSERT_TRUE(QvLumivue::ToastsAvailable());
    QvLumivue::ToastManager toasts;
    EXPECT_EQ(toasts.ShowToast(CStringW(L"First"), CStringW(L"Body"), CStringW(L"S1"), CStringW(L"/opt/q")), S_OK);
    EXPECT_EQ(toasts.ShowToast(CStringW(L"Second"), CStringW(), CStringW(L"S2"), CStringW(L"/opt/q")), S_OK);

    const auto notes = CallsOf(m_bus, "Notify");
    ASSERT_EQ(notes.size(), 2u);
    // app_name, app_icon, summary, body.
    ASSERT_EQ(notes[0].texts.size(), 4u);
    EXPECT_EQ(notes[0].texts[0], "Quorvanta.Player");
    EXPECT_EQ(notes[0].texts[1], "/opt/q/Resources/toast_logo.png");
    EXPECT_EQ(notes[0].texts[2], "First");
    EXPECT_EQ(notes[0].listTexts, (std::vector<std::string>{"default", "Show"}));
    EXPECT_EQ(notes[1].texts[2], "Second");
}

// The protocol reads the summary as plain text and the body as markup only
// where the server offers "body-markup": the title goes as it is written,
// the body escaped for a server that reads markup and as written for one
// that does not; either way the user reads the texts as written.
TEST(ToastTexts, TheTitleGoesAsWrittenAndTheBodyByTheServersCapabilities)
{
    const std::wstring title = L"Sale <b>now</b> & ]]> more";
    const std::wstring body = L"5 > 3 & <i> 'x' \"y\"";
    const struct {
        const char* parameters;
        const char* body;
    } servers[] = {
        {R"({"capabilities": "body body-markup actions"})", "5 &gt; 3 &amp; &lt;i&gt; &apos;x&apos; &quot;y&quot;"},
        {R"({"capabilities": "body actions"})", "5 > 3 & <i> 'x' \"y\""},
    };
    for (const auto& server : servers) {
        SCOPED_TRACE(server.parameters);
        PrivateBus bus(PrivateBus::Session);
        ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
        ASSERT_TRUE(bus.StartMock("notification_daemon", "org.freedesktop.Notifications", server.parameters));
        QvLumivue::ToastManager toasts;
        ASSERT_EQ(toasts.ShowToast(CStringW(title.c_str()), CStringW(body.c_str()), CStringW(L"S"), CStringW(L"/q")),
                  S_OK);
        const auto notes = CallsOf(bus, "Notify");
        ASSERT_EQ(notes.size(), 1u);
        ASSERT_EQ(notes[0].texts.size(), 4u);
        EXPECT_EQ(notes[0].texts[2], QvPlatform::WideToUtf8(title));
        EXPECT_EQ(notes[0].texts[3], server.body);
        EXPECT_FALSE(CallsOf(bus, "GetCapabilities").empty()) << "the server is asked";
    }
}

TEST_F(ToastNotifications, AClickGivesTheSlideName)
{
    std::vector<CStringW> activated;
    QvLumivue::SetToastActivationTarget([&](const CStringW& name) { activated.push_back(name); });
    QvLumivue::RegisterActivator();
    QvLumivue::ToastManager toasts;
    const CStringW name(L"Tom & <Jerry> ]]> SlideName=x");
    ASSERT_EQ(toasts.ShowToast(CStringW(L"T"), CStringW(L"B"), CStringW(L"Other"), CStringW(L"/q")), S_OK);
    ASSERT_EQ(toasts.ShowToast(CStringW(L"T"), CStringW(L"B"), name, CStringW(L"/q")), S_OK);
    // Another program on the bus sends the server's signal for the second
    // toast: it is no click. The bus passes it on before the server's own
    // signal, which the test asks for after it.
    GError* error = nullptr;
    ASSERT_TRUE(g_dbus_connection_emit_signal(m_bus.Connection(), nullptr, kPath, "org.freedesktop.Notifications",
                                              "ActionInvoked", g_variant_new("(us)", 2u, "default"), &error));
    ASSERT_TRUE(g_dbus_connection_flush_sync(m_bus.Connection(), nullptr, &error));
    // The mock numbers its notifications from 1.
    ASSERT_TRUE(m_bus.EmitSignal(kPath, "org.freedesktop.Notifications", "ActionInvoked", "us",
                                 g_variant_new_parsed("[<uint32 1>, <'default'>]")));
    EXPECT_TRUE(PumpUntil([&] { return !activated.empty(); }));
    EXPECT_EQ(activated, std::vector<CStringW>{CStringW(L"Other")}) << "the other program's signal was taken";
    activated.clear();
    ASSERT_TRUE(m_bus.EmitSignal(kPath, "org.freedesktop.Notifications", "ActionInvoked", "us",
                                 g_variant_new_parsed("[<uint32 2>, <'default'>]")));
    EXPECT_TRUE(PumpUntil([&] { return !activated.empty(); }));
    // A notification this process did not show is no toast of its own.
    ASSERT_TRUE(m_bus.EmitSignal(kPath, "org.freedesktop.Notifications", "ActionInvoked", "us",
                                 g_variant_new_parsed("[<uint32 77>, <'default'>]")));
    ASSERT_TRUE(m_bus.EmitSignal(kPath, "org.freedesktop.Notifications", "ActionInvoked", "us",
                                 g_variant_new_parsed("[<uint32 1>, <'default'>]")));
    EXPECT_TRUE(PumpUntil([&] { return activated.size() >= 2; }));
    QvLumivue::UnregisterActivator();
    QvLumivue::SetToastActivationTarget(nullptr);
    EXPECT_EQ(activated, (std::vector<CStringW>{name, CStringW(L"Other")}));
}

TEST_F(ToastNotifications, RemovingClosesExactlyTheStaleToasts)
{
    QvLumivue::ToastManager toasts;
    for (const wchar_t* slide : {L"A", L"B", L"C"})
        ASSERT_EQ(toasts.ShowToast(CStringW(L"T"), CStringW(), CStringW(slide), CStringW(L"/q")), S_OK);
    EXPECT_EQ(toasts.RemoveToastsNotIn({CStringW(L"A"), CStringW(L"B"), CStringW(L"C")}), S_OK);
    EXPECT_TRUE(CallsOf(m_bus, "CloseNotification").empty());
    EXPECT_EQ(toasts.RemoveToastsNotIn({CStringW(L"B")}), S_OK);
    EXPECT_EQ(CallsOf(m_bus, "CloseNotification").size(), 2u);
    EXPECT_EQ(toasts.RemoveToastsNotIn({CStringW(L"B")}), S_OK);
    EXPECT_EQ(CallsOf(m_bus, "CloseNotification").size(), 2u) << "closed once only";
    EXPECT_EQ(toasts.RemoveToastsNotIn({}), S_OK);
    EXPECT_EQ(CallsOf(m_bus, "CloseNotification").size(), 3u);
}

TEST(ToastNotificationsWithoutServer, NothingIsShownAndNothingFails)
{
    PrivateBus bus(PrivateBus::Session);
    ASSERT_TRUE(bus.Ready());
    EXPECT_FALSE(QvLumivue::ToastsAvailable());
    QvLumivue::ToastManager toasts;
    EXPECT_EQ(toasts.ShowToast(CStringW(L"T"), CStringW(L"B"), CStringW(L"S"), CStringW(L"/q")), E_FAIL);
    EXPECT_EQ(toasts.RemoveToastsNotIn({}), S_OK);
}

} // namespace
