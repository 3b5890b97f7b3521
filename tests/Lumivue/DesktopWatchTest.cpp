#include "Lumivue/DesktopServices.h"

#include "Lumivue/Commands.h"
#include "Lumivue/StandInMainWindow.h"
#include "Platform/Win/Messages.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QvLumivue {
namespace {

using QvPlatform::MonitorPower;

// One posted message. The defaulted == compares all three fields, and PrintTo lets gtest print the
// message in a failed comparison.
struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
    friend void PrintTo(const Posted& p, std::ostream* out)
    {
        *out << "{" << p.message << ", " << p.wParam << ", " << p.lParam << "}";
    }
};

// The watch over readings the test feeds one poll at a time, posting to a
// message window that stands for the main window.
class DesktopWatchPolls : public ::testing::Test {
protected:
    // Every test posts to this window, so a failed creation stops the test here.
    void SetUp() override { ASSERT_NE(m_window, nullptr); }

    // The lambdas capture this, so a watch already built sees later changes to the queues. The
    // last two readings are left empty here and set by the test that needs them.
    DesktopReadings Readings()
    {
        return {[this] { return Next(m_idle); }, [this] { return m_sinceOwnInput; }, [this] { return Next(m_pointer); },
                [this] { return Next(m_power); }, {}, {}};
    }
    // Pops one reading per call; an exhausted queue yields nullopt, the same as a reading that
    // failed.
    template <class T> static std::optional<T> Next(std::deque<std::optional<T>>& readings)
    {
        if (readings.empty()) return std::nullopt;
        const std::optional<T> next = readings.front();
        readings.pop_front();
        return next;
    }

    // Removes every message waiting for the window and drops WM_TIMER, so the comparisons do not
    // depend on timer timing.
    std::vector<Posted> TakePosted()
    {
        std::vector<Posted> posted;
        MSG message;
        while (PeekMessageW(&message, m_window, 0, 0, PM_REMOVE))
            if (message.message != WM_TIMER) posted.push_back({message.message, message.wParam, message.lParam});
        return posted;
    }

    QvLumivueTest::StandInMainWindow m_mainWindow;
    // Initialised from m_mainWindow, which works only because m_mainWindow is declared first.
    const HWND m_window = m_mainWindow.window;
    std::deque<std::optional<std::uint64_t>> m_idle;
    // A single value rather than a queue: every read returns it until the test changes it.
    std::optional<std::uint64_t> m_sinceOwnInput;
    std::deque<std::optional<POINT>> m_pointer; // none: unknown, so never moved
    std::deque<std::optional<MonitorPower>> m_power;
};

TEST_F(DesktopWatchPolls, TheSoftScreensaverGetsAKeyForEachFallOfTheIdleCounter)
{
    // 4000 is the baseline. 4250 rises and posts nothing, 30 falls and posts a key, 280 rises, and
    // 10 falls and posts a second key.
    m_idle = {4000, 4250, 30, 280, 10};
    DesktopWatch watch(m_window, true, false, Readings());
    EXPECT_TRUE(TakePosted().empty()) << "the first reading is the baseline";
    const Posted key{WM_KEYDOWN, kActivityKey, 0};
    const std::vector<std::vector<Posted>> expected{{}, {key}, {}, {key}};
    for (const std::vector<Posted>& after : expected) {
        watch.Poll();
        EXPECT_EQ(TakePosted(), after);
    }
}

TEST_F(DesktopWatchPolls, NoKeyForPointerMotionTheProgramsOwnInputWhileItHasTheFocusOrForAnotherRole)
{
    m_idle = {4000, 100};
    // The pointer moves between the reads, yet no key is expected, so pointer motion alone never
    // triggers one.
    m_pointer = {POINT{5, 5}, POINT{900, 700}};
    {
        DesktopWatch watch(m_window, true, false, Readings());
        watch.Poll();
        EXPECT_TRUE(TakePosted().empty()) << "the window sees the pointer's motion itself";
    }
    m_idle = {4000, 100};
    // The time since the program's own input equals the new idle value, so the fall to 100 is
    // taken as the program's own doing.
    m_sinceOwnInput = 100; // the program restarted the idle count
    {
        DesktopWatch watch(m_window, true, false, Readings());
        watch.Poll();
        EXPECT_TRUE(TakePosted().empty());
    }
    m_idle = {4000, 100};
    m_sinceOwnInput.reset();
    // hookSuspended lives in the shared Process() state, so it is cleared again below before the
    // next watch is built.
    Process().hookSuspended = true;
    {
        DesktopWatch watch(m_window, true, false, Readings());
        watch.Poll();
        EXPECT_TRUE(TakePosted().empty()) << "a window of this program has the focus";
    }
    Process().hookSuspended = false;
    m_idle = {4000, 100};
    {
        DesktopWatch watch(m_window, false, false, Readings());
        watch.Poll();
        EXPECT_TRUE(TakePosted().empty()) << "only the soft screensaver watches for activity";
        // The constructor and Poll both left the idle queue untouched.
        EXPECT_EQ(m_idle.size(), 2u) << "the counter is not even read";
    }
}

TEST_F(DesktopWatchPolls, EachChangeOfMonitorPowerIsPostedAsAMonitorPowerCommand)
{
    // The first On is read at construction as the baseline. The polls then see On (no change), Off
    // (posted) and a missing reading (nothing). The next Off matches the last known value and
    // posts nothing, so a gap does not reset it; LowPower and On are each posted.
    m_power = {MonitorPower::On, MonitorPower::On, MonitorPower::Off, std::nullopt, MonitorPower::Off,
               MonitorPower::LowPower, MonitorPower::On};
    DesktopWatch watch(m_window, false, false, Readings());
    const auto command = [](LPARAM lParam) { return std::vector<Posted>{{WM_SYSCOMMAND, SC_MONITORPOWER, lParam}}; };
    const std::vector<std::vector<Posted>> expected{{},
                                                    command(QvPlatform::kMonitorPowerOff),
                                                    {}, // no reading
                                                    {},
                                                    command(QvPlatform::kMonitorLowPower),
                                                    command(QvPlatform::kMonitorPowerOn)};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        watch.Poll();
        EXPECT_EQ(TakePosted(), expected[i]) << "poll " << i;
    }
}

// The monitor power is read only where it can change and is not announced:
// a server without power management is never asked, one that announces its
// changes is heard without a timer, and only the rest is polled.
TEST_F(DesktopWatchPolls, MonitorPowerIsPolledOnlyWhereTheServerDoesNotAnnounceIt)
{
    using QvPlatform::DisplayPowerManagement;
    // One configuration: the management kind the server reports, whether it accepts announcements,
    // the role, and whether polling is expected.
    struct Case {
        const char* name;
        DisplayPowerManagement management;
        bool announces;
        bool softScreenSaver;
        bool polls;
    };
    const Case cases[] = {
        {"no power management", DisplayPowerManagement::Absent, false, false, false},
        {"no power management, soft screensaver", DisplayPowerManagement::Absent, false, true, true},
        {"announced", DisplayPowerManagement::Announced, true, false, false},
        {"announcements refused", DisplayPowerManagement::Announced, false, false, true},
        {"asked only", DisplayPowerManagement::AskedOnly, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The queue is refilled for each case, so the Absent check can count reads from a full
        // queue of three.
        m_power = {MonitorPower::On, MonitorPower::Off, MonitorPower::Off};
        DesktopReadings readings = Readings();
        readings.powerManagement = [&c] { return c.management; };
        std::function<void(MonitorPower)> announce;
        // Refusing returns nullptr; accepting stores the listener so the test can call it and
        // returns a non-null token.
        readings.announceMonitorPower = [&](std::function<void(MonitorPower)> listener) -> std::shared_ptr<void> {
            if (!c.announces) return nullptr;
            announce = std::move(listener);
            return std::make_shared<int>(0);
        };
        DesktopWatch watch(m_window, c.softScreenSaver, false, readings);
        EXPECT_EQ(watch.Polls(), c.polls);
        if (c.management == DisplayPowerManagement::Absent) {
            EXPECT_EQ(m_power.size(), 3u) << "never read";
        }
        if (announce) {
            announce(MonitorPower::On);
            EXPECT_TRUE(TakePosted().empty()) << "no change";
            // An announced change to Off posts the same command a polled change would.
            announce(MonitorPower::Off);
            EXPECT_EQ(TakePosted(), (std::vector<Posted>{{WM_SYSCOMMAND, SC_MONITORPOWER, QvPlatform::kMonitorPowerOff}}));
        }
        // Drains anything left so the next case starts with an empty queue.
        TakePosted();
    }
}

} // namespace
} // namespace QvLumivue
