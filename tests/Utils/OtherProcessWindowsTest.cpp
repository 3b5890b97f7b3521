/*
 * Tests the helpers that look for windows of a named class on the caller's desktop and on the
 * screen-saver desktop, post a message to them, and tell whether the machine runs on batteries.
 * The fixture publishes receiver windows as endpoints on a chosen desktop. Received then posts one
 * guard per endpoint and pumps the thread's queue until every guard has come back, so all earlier
 * posts have arrived. TearDown drops endpoints before windows, restores the default desktop and
 * drains the queue, so no test sees another's traffic. The power tests build a fake power-supply
 * class folder in a temporary directory and point the platform layer at it for each case.
 */
#include "Utils/OtherProcessWindows.h"

#include "CapturingLog.h"
#include "Platform/Ipc/Endpoint.h"
#include "Platform/System/Power.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Messages.h"
#include "Utils/PlayerState.h"
#include "support/IpcWindows.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

using namespace QvUtils;
using namespace QvPlatform::Ipc;
using QvTest::CapturingLog;
namespace fs = std::filesystem;

namespace {

class OtherProcessWindows : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_published.clear(); // endpoints before their windows
        for (HWND w : m_windows)
            DestroyWindow(w);
        // Tests switch the current desktop, so the next test must start again on the default one.
        SetCurrentDesktop(Desktop::Default);
        // Drain whatever is still queued, such as unprocessed posts, so it cannot show up in the
        // next test's Received.
        while (QvTest::WaitingMessage()) {
        }
    }

    // Creates a receiver window, keeps it for TearDown and publishes it under className on the
    // given desktop. Messages posted to the endpoint arrive at this window, so the returned handle
    // is the key that Received's map uses.
    HWND Publish(Desktop desktop, const char* className)
    {
        const HWND window = QvTest::CreateReceiverWindow();
        m_windows.push_back(window);
        m_published.push_back(QvTest::Publish(window, desktop, className));
        return window;
    }

    // The windows that received a message, with its parameters, once the
    // guard message posted after the posts under test has come back: the
    // endpoints deliver in order, and one guard per published window
    // arrives after everything posted to that window before it.
    std::map<HWND, MSG> Received()
    {
        for (const auto& endpoint : m_published)
            PostToWindow(endpoint->Handle(), kGuard, 0, 0);
        std::map<HWND, MSG> received;
        std::size_t guards = 0;
        MSG m;
        // A 10-second thread timer bounds the wait, so a guard that never comes back ends the loop
        // instead of blocking in GetMessageW forever.
        const UINT_PTR timer = SetTimer(nullptr, 0, 10000, nullptr);
        while (guards < m_published.size() && GetMessageW(&m, nullptr, 0, 0) > 0) {
            // Only this thread timer ends the wait (null window, this id). Any other WM_TIMER is
            // ignored below.
            if (m.message == WM_TIMER && m.hwnd == nullptr && m.wParam == timer) break;
            // A later message to the same window overwrites an earlier one, so the map keeps only
            // the last message each window got.
            if (m.message == kGuard)
                ++guards;
            else if (m.message != WM_TIMER)
                received[m.hwnd] = m;
        }
        KillTimer(nullptr, timer);
        // A missing guard fails the test, but whatever did arrive is still returned.
        EXPECT_EQ(guards, m_published.size()) << "a guard message did not come back";
        return received;
    }

    // The end marker that Received counts. Every other non-timer message is recorded as received.
    static constexpr UINT kGuard = WM_USER + 99;
    std::vector<HWND> m_windows;
    std::vector<std::unique_ptr<Endpoint>> m_published;
};

} // namespace

// On the screen-saver desktop, passing the window's own handle leaves it out, so no other instance
// is found. The enumeration logs each window it visits.
TEST_F(OtherProcessWindows, TheOwnWindowAloneOnTheOtherDesktopIsNoOtherApplication)
{
    CapturingLog log;
    const HWND own = Publish(Desktop::ScreenSaver, "Lumivue");
    EXPECT_FALSE(IsOtherApplicationRunning("Lumivue", own));
    // at(0) throws when nothing was logged, which fails the test instead of reading past the end.
    const std::string line = log.Texts().at(0);
    EXPECT_EQ(line.rfind("COtherApplicationRunning::CallBackForEnumDesktopWindows, hWnd = ", 0), 0u) << line;
    // The class name matches regardless of case, and with a null own handle any window of the
    // class counts.
    EXPECT_TRUE(IsOtherApplicationRunning("LUMIVUE", nullptr)) << "any window of the class counts without an own one";
    EXPECT_FALSE(IsOtherApplicationRunning("VEYRAND", nullptr));
}

// On the caller's desktop the window is counted even though it is passed as the caller's own.
TEST_F(OtherProcessWindows, AWindowOnTheCallersDesktopCountsEvenWhenItIsTheOwn)
{
    const HWND own = Publish(Desktop::Default, "Lumivue");
    EXPECT_TRUE(IsOtherApplicationRunning("Lumivue", own));
}

// When the caller's desktop has a window of the class, only that window gets the post. The same
// class on the screen-saver desktop and another class on the caller's desktop get nothing.
TEST_F(OtherProcessWindows, PostsToTheOneWindowOnTheCallersDesktopWhenThereIsOne)
{
    CapturingLog log(LOGFLAG_QV_MESSAGES);
    const HWND here = Publish(Desktop::Default, "Lumivue");
    Publish(Desktop::ScreenSaver, "Lumivue");
    Publish(Desktop::Default, "VEYRAND");

    // The class is given in lower case and still matches the published name.
    EXPECT_TRUE(PostMessageToWindowClass(PlayerMessageName, "lumivue", QV_RECONFIGURE, 3, -4));
    const auto received = Received();
    ASSERT_EQ(received.size(), 1u);
    const MSG& m = received.at(here);
    EXPECT_EQ(m.message, QV_RECONFIGURE);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_EQ(m.lParam, -4);
    // With LOGFLAG_QV_MESSAGES exactly one line is logged. It names the message and its
    // parameters, and the class as the caller wrote it.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find("QV_RECONFIGURE, 3, -4) to class \"lumivue\""), std::string::npos)
        << log.lines[0].text;
}

// No window of the class on the caller's desktop, so the post goes to each matching window on the
// screen-saver desktop. Both saver windows receive it; the window of the other class does not.
TEST_F(OtherProcessWindows, PostsToEveryWindowOfTheClassOnBothDesktopsOtherwise)
{
    SetCurrentDesktop(Desktop::Default);
    const HWND saverA = Publish(Desktop::ScreenSaver, "WindowsScreenSaverClass");
    const HWND saverB = Publish(Desktop::ScreenSaver, "WindowsScreenSaverClass");
    Publish(Desktop::ScreenSaver, "Lumivue");

    EXPECT_TRUE(PostMessageToWindowClass(PlayerMessageName, "WindowsScreenSaverClass", QV_PAUSE, 1, 0));
    const auto received = Received();
    EXPECT_EQ(received.size(), 2u);
    EXPECT_TRUE(received.contains(saverA));
    EXPECT_TRUE(received.contains(saverB));
}

TEST_F(OtherProcessWindows, WithoutAWindowOfTheClassNothingIsPosted)
{
    Publish(Desktop::Default, "Lumivue");
    // The call returns false when no window of the class exists, and no message arrives anywhere.
    EXPECT_FALSE(PostMessageToWindowClass(PlayerMessageName, "VEYRAND", QV_PLAYER_NOTIFICATION, 0, 0));
    EXPECT_TRUE(Received().empty());
}

TEST_F(OtherProcessWindows, AFailedPostIsLogged)
{
    CapturingLog log(LOGFLAG_QV_MESSAGES);
    SetCurrentDesktop(Desktop::ScreenSaver);
    // The endpoint has no window attached, so its queue is never drained and posts to it must
    // eventually fail.
    auto unattended = Endpoint::Open("VEYRAND", false, QvTest::EveryMessage()); // no window: nothing takes its messages
    SetCurrentDesktop(Desktop::Default);
    ASSERT_TRUE(unattended);
    int posted = 0;
    // The cap of 1000 bounds the loop in case posting never fails.
    while (PostMessageToWindowClass(PlayerMessageName, "VEYRAND", QV_PLAYER_NOTIFICATION, 0, 0) && posted < 1000)
        ++posted;
    EXPECT_GT(posted, 0);
    EXPECT_LT(posted, 1000) << "the queue of a window that takes nothing fills";
    // The failing post logs one error line ending in ERROR_BUSY.
    EXPECT_EQ(log.lines.back(), (CapturingLog::Line{LOGFLAG_ERROR, "LastError PostMessage  " + std::to_string(ERROR_BUSY)}));
}

TEST_F(OtherProcessWindows, TheLayersNoticesGoToTheProcessLog)
{
    CapturingLog log(LOGFLAG_ERROR);
    const HWND window = QvTest::CreateReceiverWindow();
    m_windows.push_back(window);
    // LogEndpointNotice is given as the endpoint's notice callback, so the layer's notices land in
    // the process log.
    auto endpoint = Endpoint::Open("Lumivue", false, QvTest::EveryMessage(), LogEndpointNotice);
    ASSERT_TRUE(endpoint);
    endpoint->Attach(window);
    const std::byte junk[3] = {};
    ASSERT_EQ(QvTest::SendDatagram(endpoint->Handle(), junk), 3);
    // Delivery is in order, so once this guard has been taken, the 3-byte datagram sent before it
    // has been handled.
    ASSERT_TRUE(PostToWindow(endpoint->Handle(), kGuard, 0, 0));
    ASSERT_TRUE(QvTest::NextMessage());
    EXPECT_EQ(log.lines, (std::vector<CapturingLog::Line>{
                             {LOGFLAG_ERROR, "Endpoint: dropped a datagram of 3 bytes that is no message"}}));
}

namespace {

// A power-supply class folder: name -> (type, online or none for a missing
// value).
using Supplies = std::map<std::string, std::pair<std::string, std::optional<std::string>>>;

// Creates power_supply inside a temporary folder, with one subfolder per supply. Each subfolder
// holds a type file and, when a value is given, an online file, each ending in a newline. The
// platform is then pointed at this folder.
class ScopedPowerSupplies {
public:
    explicit ScopedPowerSupplies(const Supplies& supplies)
    {
        const fs::path folder = m_folder / "power_supply";
        fs::create_directories(folder);
        for (const auto& [name, value] : supplies) {
            fs::create_directories(folder / name);
            QvTest::WriteFile(folder / name / "type", value.first + "\n");
            if (value.second) QvTest::WriteFile(folder / name / "online", *value.second + "\n");
        }
        QvPlatform::SetPowerSupplyFolder(folder);
    }
    // Runs before m_folder is destroyed, so the platform stops using the folder before the folder
    // is deleted.
    ~ScopedPowerSupplies() { QvPlatform::SetPowerSupplyFolder({}); }

private:
    QvTest::TempDir m_folder;
};

} // namespace

// A line supply that reports online means mains. Line supplies that are all offline or unreadable
// mean batteries. No entries, or batteries only, count as mains. "One of two lines online" shows
// that one online line is enough.
TEST(RunningOnBatteries, FollowsTheLineSuppliesAndCountsAMachineWithoutThemAsMains)
{
    const struct {
        const char* name;
        Supplies supplies;
        bool onBatteries;
    } cases[] = {
        {"no supply entries", {}, false},
        {"line online", {{"AC", {"Mains", "1"}}, {"BAT0", {"Battery", std::nullopt}}}, false},
        {"line offline", {{"AC", {"Mains", "0"}}, {"BAT0", {"Battery", std::nullopt}}}, true},
        {"one of two lines online", {{"AC", {"Mains", "0"}}, {"ucsi", {"USB", "1"}}}, false},
        {"battery only", {{"BAT0", {"Battery", std::nullopt}}}, false},
        {"line status unreadable", {{"AC", {"Mains", std::nullopt}}}, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own scope, so the folder is reset and deleted before the next case
        // builds its own.
        const ScopedPowerSupplies supplies(c.supplies);
        EXPECT_EQ(IsRunningOnBatteries(), c.onBatteries) << c.name;
    }
    // A folder that does not exist at all is also read as mains.
    QvPlatform::SetPowerSupplyFolder(QvTest::Home() / "no such folder");
    EXPECT_FALSE(IsRunningOnBatteries()) << "no power-supply folder at all";
    QvPlatform::SetPowerSupplyFolder({});
}

TEST(RunningOnBatteries, LogsItsAnswer)
{
    const struct {
        Supplies supplies;
        const char* answer;
    } cases[] = {
        {{{"AC", {"Mains", "0"}}}, " yes"},
        {{{"AC", {"Mains", "1"}}}, " no"},
    };
    for (const auto& c : cases) {
        const ScopedPowerSupplies supplies(c.supplies);
        CapturingLog log(LOGFLAG_POWERMANAGEMENT);
        IsRunningOnBatteries();
        // Each answer is logged between an opening and a closing tag, with a leading space.
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{"<RunningOnBatteries>", c.answer, "</RunningOnBatteries>"}));
    }
    const ScopedPowerSupplies unreadable({{"AC", {"Mains", std::nullopt}}});
    CapturingLog log(LOGFLAG_POWERMANAGEMENT);
    IsRunningOnBatteries();
    // An unreadable line status adds a LastError line before " not sure", which gives four lines
    // in total.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[1].text.rfind("LastError GetSystemPowerStatus", 0), 0u) << log.lines[1].text;
    EXPECT_EQ(log.lines[2].text, " not sure");
}
