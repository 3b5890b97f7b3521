// The engine's monitor thread, run for real on a manual clock: a scripted
// update step stands in for the replicators, and the test thread owns the
// notify window, so it receives the engine's posts with GetMessageW.
#include "Common/update/PlayerEngineOrvex.h"

#include "../NotifyWindow.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using QvCommon::PlayerEngineOrvex;
using QvCommon::PusherMessage;
using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;
using ::testing::Contains;
using QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE;
using QvUtils::QV_READSLIDES;
using namespace std::chrono_literals;

namespace {

// Waits in a correct build end at once; the bound keeps a faulty one from hanging.
constexpr auto kBound = 10s;
// A message the engine does not post. NextPost's watchdog posts it to wake GetMessageW when
// nothing arrives within kBound.
constexpr UINT kTimedOut = WM_APP + 99;

// One scripted Update. Once the script is used up, Update plays a default Step, which returns
// NoChanges, neither throws nor stalls.
struct Step {
    int result = QvCommon::enUpdateAction_NoChanges;
    bool throws = false;
    bool stalls = false; // until released or aborted
};

// An engine whose update step plays a script and tells what happened.
class ScriptedEngine final : public PlayerEngineOrvex {
public:
    // The script goes into a deque so that Update can take steps from its front.
    explicit ScriptedEngine(std::vector<Step> script) : m_script(script.begin(), script.end()) {}
    // The derived destructor runs before the members are destroyed, so the monitor thread ends
    // while the members Update uses still exist.
    ~ScriptedEngine() override { StopMonitorThread(); }

    // Each call records its force and whether FinishUpdateMarked came first, then notifies so that
    // AwaitUpdates sees the start. A step may stall and then throw, because the throw comes after
    // the wait.
    int Update(BYTE force) override
    {
        std::unique_lock lock(m_mutex);
        m_forces.push_back(force);
        m_finishedAtStart.push_back(m_finished);
        m_changed.notify_all();
        const Step step = m_script.empty() ? Step{} : m_script.front();
        if (!m_script.empty()) m_script.pop_front();
        // wait_for releases the mutex while it waits, so Release and AbortUpdate can take it and
        // end the stall. After kBound the stall ends anyway.
        if (step.stalls) m_changed.wait_for(lock, kBound, [&] { return m_released || m_aborted; });
        if (step.throws) throw std::runtime_error("replicator failed");
        return step.result;
    }
    void AbortUpdate() override
    {
        std::lock_guard lock(m_mutex);
        m_aborted = true;
        m_changed.notify_all();
    }
    // Records each flag the engine resets, so a test can check what a failure cleared.
    void ResetStateFlag(int flag) override
    {
        std::lock_guard lock(m_mutex);
        m_resets.push_back(flag);
    }
    // Each run is counted and announced. The tests use this count to tell when a wake-up of the
    // thread has happened.
    void RunSelfHealing() override
    {
        std::lock_guard lock(m_mutex);
        ++m_healings;
        m_changed.notify_all();
    }

    // Returns false if fewer than count updates have started within kBound.
    bool AwaitUpdates(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_forces.size() >= count; });
    }
    bool AwaitHealings(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kBound, [&] { return m_healings >= count; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Marks the updates that start from now on as started after FinishUpdate.
    void FinishUpdateMarked()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        FinishUpdate();
    }

    // Each accessor returns a copy taken under the lock, so the test can read it while the thread
    // runs.
    std::vector<BYTE> Forces()
    {
        std::lock_guard lock(m_mutex);
        return m_forces;
    }
    std::vector<bool> FinishedAtStart()
    {
        std::lock_guard lock(m_mutex);
        return m_finishedAtStart;
    }
    std::vector<int> Resets()
    {
        std::lock_guard lock(m_mutex);
        return m_resets;
    }
    int Healings()
    {
        std::lock_guard lock(m_mutex);
        return m_healings;
    }
    bool Aborted()
    {
        std::lock_guard lock(m_mutex);
        return m_aborted;
    }

private:
    std::mutex m_mutex;
    // One condition variable serves every wait. Each notify wakes all waiters, and each rechecks
    // its own predicate.
    std::condition_variable m_changed;
    std::deque<Step> m_script;
    std::vector<BYTE> m_forces;
    std::vector<bool> m_finishedAtStart;
    std::vector<int> m_resets;
    int m_healings = 0;
    bool m_finished = false;
    bool m_released = false;
    bool m_aborted = false;
};

struct Post {
    UINT message;
    WPARAM wParam;
    bool operator==(const Post&) const = default;
};

// Fixture with a notify window on the test thread. Its settings trigger self-healing and enable
// screensaver alerting, which is what the self-healing test requires for RunSelfHealing to run.
class EngineThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window = QvTest::CreateNotifyWindow();
        ASSERT_TRUE(m_window);
        m_settings.GetGeneralSettingsManager().SetTriggerSelfHealing(true);
        QvUtils::ScreenSaverRecord screenSaver;
        screenSaver.EnableScreensaverAlerting = true;
        m_settings.SetBaseScreenSaver(screenSaver);
    }
    void TearDown() override { DestroyWindow(m_window); }

    void Attach(ScriptedEngine& engine)
    {
        engine.SetNotifyWindow(m_window, QV_READSLIDES);
        engine.SetSettingsManager(&m_settings);
    }

    // The next message the engine posts, or kTimedOut when none comes.
    Post NextPost()
    {
        // GetMessageW blocks. The watchdog posts kTimedOut after kBound unless got has been set
        // first. got is set under the mutex before the notify, so the watchdog either sees it or
        // is woken by the notify.
        std::mutex mutex;
        std::condition_variable done;
        bool got = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!done.wait_for(lock, kBound, [&] { return got; })) PostMessageW(m_window, kTimedOut, 0, 0);
        });
        MSG msg{};
        GetMessageW(&msg, nullptr, 0, 0);
        {
            std::lock_guard lock(mutex);
            got = true;
        }
        done.notify_all();
        // Joining the watchdog before returning keeps its references to these locals valid.
        watchdog.join();
        return Post{msg.message, msg.wParam};
    }

    // Every message waiting now.
    static std::vector<Post> Waiting()
    {
        // Drains the queue without waiting; the result is empty when nothing is queued.
        std::vector<Post> posts;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) posts.push_back(Post{msg.message, msg.wParam});
        return posts;
    }

    // One wake-up of the monitor thread for a request, seen through the
    // self-healing that every wake-up runs when it is pending.
    static void RequestAndAwaitWakeUp(ScriptedEngine& engine, int healingsBefore)
    {
        // Self-healing is requested first, so the wake-up that RequestUpdate causes runs a healing
        // that can be awaited. The awaited count is the count after that wake-up: a caller passing
        // 0 waits for 1.
        engine.RequestSelfHealing();
        engine.RequestUpdate(false);
        ASSERT_TRUE(engine.AwaitHealings(healingsBefore + 1));
    }

    ManualClock m_clock;
    ScopedClock m_scoped{m_clock};
    QvTest::TempDir m_dir;
    QvUtils::PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
    HWND m_window = nullptr;
};

// The post for a failed update. With SetNoServerConnection(true), the failure is posted with
// wParam 2 instead.
constexpr Post kFailed{QV_NOTIFICATION_NEW_ERRORMESSAGE, 1};

// For each result, checks which posts the first update makes and whether a second request waits
// for FinishUpdate. Error posts a failure, NoChanges and the unknown code 7 post nothing, and only
// the two change results hold the second request.
TEST_F(EngineThread, ResultsArePostedAndOnlyChangesWaitForFinishUpdate)
{
    struct Case {
        int result;
        bool noServer;
        std::vector<Post> posts;
        bool waits;
    };
    const Case cases[] = {
        {QvCommon::enUpdateAction_Error, false, {kFailed}, false},
        {QvCommon::enUpdateAction_Error, true, {{QV_NOTIFICATION_NEW_ERRORMESSAGE, 2}}, false},
        {QvCommon::enUpdateAction_NoChanges, false, {}, false},
        {7, false, {}, false},
        // New content withdraws the status slide (code 3 posts nothing) and asks for a re-read.
        {QvCommon::enUpdateAction_FilesInChannelChanged, false, {{QV_READSLIDES, 1}}, true},
        {QvCommon::enUpdateAction_ChannelStructureChanged, false, {{QV_READSLIDES, 2}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " no server " << c.noServer);
        // The second step is always Error, so the second update posts kFailed, which NextPost can
        // wait for.
        ScriptedEngine engine({{c.result}, {QvCommon::enUpdateAction_Error}});
        Attach(engine);
        engine.SetNoServerConnection(c.noServer);
        engine.StartMonitorThread();
        RequestAndAwaitWakeUp(engine, 0);
        EXPECT_EQ(Waiting(), c.posts);

        // A second request runs at once, or only once the player has finished the first update.
        engine.SetNoServerConnection(false);
        RequestAndAwaitWakeUp(engine, 1);
        // For a change result the second wake-up runs no update, leaving one force. For
        // FilesInChannelChanged that gives 1, and for NoChanges it gives 2.
        EXPECT_EQ(engine.Forces().size(), c.waits ? 1u : 2u);
        if (c.waits) engine.FinishUpdateMarked();
        EXPECT_EQ(NextPost(), kFailed);
        // The second update started after FinishUpdateMarked exactly in the cases that had to
        // wait.
        EXPECT_EQ(engine.FinishedAtStart(), (std::vector<bool>{false, c.waits}));
        engine.StopMonitorThread();
        // After the second update's post, stopping adds no further update.
        EXPECT_EQ(engine.Forces().size(), 2u);
    }
}

// The three requests made while a structure change is unfinished lead to exactly one more update
// once FinishUpdate is called.
TEST_F(EngineThread, ThreeRequestsDuringAnUnfinishedUpdateRunExactlyOneMoreAfterFinishUpdate)
{
    ScriptedEngine engine({{QvCommon::enUpdateAction_ChannelStructureChanged},
                           {QvCommon::enUpdateAction_FilesInChannelChanged}});
    Attach(engine);
    engine.StartMonitorThread();
    RequestAndAwaitWakeUp(engine, 0);
    EXPECT_EQ(NextPost(), (Post{QV_READSLIDES, 2}));
    // i is the number of healings so far, so the waits are for 2, 3 and 4.
    for (int i = 1; i <= 3; ++i) RequestAndAwaitWakeUp(engine, i);
    EXPECT_EQ(engine.Forces().size(), 1u);

    engine.FinishUpdateMarked();
    EXPECT_EQ(NextPost(), (Post{QV_READSLIDES, 1}));
    engine.StopMonitorThread();
    EXPECT_EQ(engine.FinishedAtStart(), (std::vector<bool>{false, true}));
}

// The first step stalls with NoChanges. The forced request arrives while that step is running.
// After Release, the next update runs with force 1, and its Error result posts kFailed.
TEST_F(EngineThread, ForcedRequestDuringAnUpdateForcesTheNext)
{
    ScriptedEngine engine({{QvCommon::enUpdateAction_NoChanges, false, true}, {QvCommon::enUpdateAction_Error}});
    Attach(engine);
    engine.StartMonitorThread();
    engine.RequestUpdate(false);
    ASSERT_TRUE(engine.AwaitUpdates(1));
    engine.RequestUpdate(true);
    engine.Release();
    EXPECT_EQ(NextPost(), kFailed);
    engine.StopMonitorThread();
    EXPECT_EQ(engine.Forces(), (std::vector<BYTE>{0, 1}));
}

// The first step throws after a result of 0. The engine posts kFailed, resets the downloading
// flag, and logs both a crash and an Error result. The next request still runs and posts
// QV_READSLIDES with wParam 1.
TEST_F(EngineThread, ExceptionOutOfUpdateIsReportedAsAFailureAndTheThreadGoesOn)
{
    QvTest::CapturingLog log;
    ScriptedEngine engine({{0, true}, {QvCommon::enUpdateAction_FilesInChannelChanged}});
    Attach(engine);
    engine.StartMonitorThread();
    engine.RequestUpdate(false);
    EXPECT_EQ(NextPost(), kFailed);
    EXPECT_EQ(engine.Resets(), (std::vector<int>{QvCommon::enPlayerStateDownloading}));
    engine.RequestUpdate(false);
    EXPECT_EQ(NextPost(), (Post{QV_READSLIDES, 1}));
    engine.StopMonitorThread();
    EXPECT_THAT(log.Texts(), Contains("Crash in PlayerEngineOrvex::MonitorThreadImpl"));
    EXPECT_THAT(log.Texts(), Contains("PlayerEngineOrvex::MonitorThreadImpl:Update result: Error"));
}

// Stopping sets m_aborted through AbortUpdate, which ends the stalled Update. Its files-changed
// result is already queued by the time StopMonitorThread returns.
TEST_F(EngineThread, StopAbortsAStalledUpdateAndJoinsTheThread)
{
    ScriptedEngine engine({{QvCommon::enUpdateAction_FilesInChannelChanged, false, true}});
    Attach(engine);
    engine.StartMonitorThread();
    engine.RequestUpdate(false);
    ASSERT_TRUE(engine.AwaitUpdates(1));
    engine.StopMonitorThread();
    EXPECT_TRUE(engine.Aborted());
    // The update ended before the stop: its result was still reported.
    EXPECT_EQ(Waiting(), (std::vector<Post>{{QV_READSLIDES, 1}}));
}

// Only the exact event name "slide.updated" requests an update. A different case, a trailing space
// or another event requests none.
TEST_F(EngineThread, OnlySlideUpdatedPushEventsRequestAnUpdate)
{
    struct Case {
        const wchar_t* event;
        std::size_t updates;
    };
    const Case cases[] = {{L"slide.updated", 1}, {L"Slide.Updated", 0}, {L"slide.updated ", 0}, {L"pusher:ping", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << testing::PrintToString(std::wstring(c.event)));
        ScriptedEngine engine({});
        Attach(engine);
        engine.StartMonitorThread();
        // Waiting for the clock waiter first means the message reaches a thread that is idle.
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        engine.OnMessage(PusherMessage{L"player", c.event, L"{}"});
        // The next wake-up, a request's or else the time-out's, shows whether an update ran.
        m_clock.Advance(1s);
        // Self-healing is pending from the start, so the first wake-up heals in every case.
        // Awaiting it shows that the wake-up ran before Forces is read.
        ASSERT_TRUE(engine.AwaitHealings(1));
        engine.StopMonitorThread();
        EXPECT_EQ(engine.Forces().size(), c.updates);
    }
}

// Healing runs only when settings are attached, the trigger is set, and alerting or messaging is
// on. A single missing condition gives 0.
TEST_F(EngineThread, SelfHealingRunsOnlyWhenTriggeredForAnAlertingOrMessagingScreenSaver)
{
    struct Case {
        bool settings, trigger, alerting, messaging;
        int healings;
    };
    const Case cases[] = {
        {true, true, true, false, 1},  {true, true, false, true, 1},  {true, true, true, true, 1},
        {true, true, false, false, 0}, {true, false, true, true, 0}, {false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings << c.trigger << c.alerting << c.messaging);
        // Each case builds a new settings object and sets every flag explicitly.
        QvUtils::PlayerSettingsManager settings((m_dir / "gate.ini").wstring());
        settings.GetGeneralSettingsManager().SetTriggerSelfHealing(c.trigger);
        QvUtils::ScreenSaverRecord screenSaver;
        screenSaver.EnableScreensaverAlerting = c.alerting;
        screenSaver.EnableScreensaverMessaging = c.messaging;
        settings.SetBaseScreenSaver(screenSaver);
        ScriptedEngine engine({});
        // In the case without settings the engine is given none, and the expected count is 0.
        if (c.settings) engine.SetSettingsManager(&settings);
        engine.StartMonitorThread();
        // Pending from the start: the first wake-up heals. Then only after a new request.
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        // Two advances give two wake-ups. A count of 1 shows that the second wake-up, which had no
        // new request, did not heal again.
        m_clock.Advance(1s);
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        m_clock.Advance(1s);
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        engine.StopMonitorThread();
        EXPECT_EQ(engine.Healings(), c.healings);
    }
}

} // namespace
