// The classic engine with its monitor thread on a manual clock and a
// scripted replicator: which updates a channel change requests, and how the
// thread reports, finishes and stops the replication.
#include "Common/update/ClassicPlayerEngine.h"

#include "../NotifyWindow.h"
#include "../ScriptedReplicator.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "Utils/CapturingLog.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"
#include "Utils/PlayerState.h"
#include "Utils/QvInfoStore.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using QvCommon::CPlayerEngine;
using QvTest::ReplicatorJournal;
using QvUtils::QV_NOTIFICATION_NEW_ERRORMESSAGE;
using QvUtils::QV_READSLIDES;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace {

// Serves the popup store a path that the test can swap between cases. It always reports that it is
// no screensaver and that it has no engine.
class StoreHost final : public QvUtils::IPopupStoreHost {
public:
    explicit StoreHost(std::string path) : m_path(std::move(path)) {}
    void SetPath(std::string path) { m_path = std::move(path); }
    bool GetPopupStorePath(char* buffer, std::size_t size) override
    {
        // The copy includes the terminating null, so the buffer must be longer than the path. A
        // 10-character path needs at least 11 bytes; otherwise the call returns false and leaves
        // the buffer untouched.
        if (m_path.size() >= size) return false;
        std::memcpy(buffer, m_path.c_str(), m_path.size() + 1);
        return true;
    }
    bool IsScreenSaver() override { return false; }
    QvCommon::IPlayerEngine* GetPlayerEngine() override { return nullptr; }

private:
    std::string m_path;
};

// Fixture in which each test writes two channel files with the same content and points the popup
// store at a file in a temporary folder. The engine is then run against the manual clock, with the
// replicator journal recording its calls.
class ClassicEngineThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        QvTest::WriteFile(m_dir / "one.chn", "CHNL 1002\n");
        QvTest::WriteFile(m_dir / "two.chn", "CHNL 1002\n");
        QvUtils::SetPopupStoreHost(&m_host);
    }
    // Clearing the host keeps the global store from holding a pointer to this fixture's host once
    // the fixture is destroyed.
    void TearDown() override { QvUtils::SetPopupStoreHost(nullptr); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    static std::string LastGoodChannel()
    {
        // The zeroed buffer gives an empty string if the read writes nothing into it.
        char buffer[2084] = {};
        QvUtils::ReadLastMainChannel(buffer, sizeof buffer);
        return buffer;
    }
    // Lets the thread take what was requested before it started, then stops it.
    void RunRequested(CPlayerEngine& engine)
    {
        engine.StartMonitorThread();
        // One waiter on the manual clock shows that the thread is idle again. Stopping earlier
        // could end the thread before it ran the requested update. A failed ASSERT here returns
        // only from this helper, not from the test.
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        engine.StopMonitorThread();
    }
    std::vector<std::string> Calls(const char* prefix)
    {
        std::vector<std::string> calls;
        // rfind with position 0 matches only at the start of a call. For example, "Update(" keeps
        // "Update(1)" but not "made Update(1)". Matching calls are kept in journal order.
        for (const std::string& call : m_journal.Calls())
            if (call.rfind(prefix, 0) == 0) calls.push_back(call);
        return calls;
    }

    QvPlatform::ManualClock m_clock;
    // m_scoped is built from m_clock, so it must be declared after it. Reverse destruction then
    // ends m_scoped before m_clock. m_host and m_settings likewise rely on m_dir being declared
    // first.
    QvPlatform::ScopedClock m_scoped{m_clock};
    QvTest::TempDir m_dir;
    StoreHost m_host{(m_dir / "QvInfo.ini").string()};
    QvUtils::PlayerSettingsManager m_settings{(m_dir / "Quorvan.ini").wstring()};
    ReplicatorJournal m_journal;
};

// Each case runs a fresh engine over its own popup store. It checks which channel ends up stored
// as the last good one, whether a fallback was logged, and which Update calls the requests ran.
// However many SetChannel calls a case makes, exactly one replicator must be made.
TEST_F(ClassicEngineThread, SetChannelTakesAReachableChannelElseTheLastGoodOne)
{
    const std::string one = Path("one.chn"), two = Path("two.chn"), missing = Path("missing.chn");
    const std::string unresolved = "%QV_TEST_NO_SUCH_VARIABLE%/c.chn";
    QvTest::ScopedEnv folder("QV_TEST_CHANNELS", m_dir.path().string());
    struct Case {
        const char* name;
        std::optional<std::string> stored; // the last good channel before
        std::vector<std::string> channels; // SetChannel, in order
        bool autoUpdate;
        bool screenSaverOfAReplicatingPlayer;
        std::string lastGood;
        std::optional<std::string> fallback; // the channel fallen back to
        std::vector<std::string> updates;    // what the requests ran
    };
    // Take "a later unreachable channel falls back": one, then missing. The stored channel stays
    // one, the log names one as the fallback, and only Update(0) runs. In the last case, two is
    // stored and the screensaver asks for one. Two is kept and named, and Update(1) runs.
    const Case cases[] = {
        {"the first call takes an unreachable channel", {}, {missing}, true, false, missing, {}, {"Update(0)"}},
        {"without auto-update nothing runs", {}, {missing}, false, false, missing, {}, {}},
        {"a later unreachable channel falls back", {}, {one, missing}, true, false, one, one, {"Update(0)"}},
        {"'%' left falls back even on the first call", two, {unresolved, two}, true, false, two, two, {"Update(0)"}},
        {"'%' left without a last good channel keeps the text",
         {},
         {unresolved},
         true,
         false,
         "",
         unresolved,
         {"Update(0)"}},
        {"environment strings are expanded",
         {},
         {"%QV_TEST_CHANNELS%/one.chn", one},
         true,
         false,
         one,
         {},
         {"Update(0)"}},
        {"the same location in other case changes nothing",
         {},
         {"file://" + one, "FILE://" + one},
         true,
         false,
         "FILE://" + one,
         {},
         {"Update(0)"}},
        {"a changed channel forces a rebuild", {}, {one, two}, true, false, two, {}, {"Update(1)"}},
        {"a replicating player's screensaver shows only a channel the player caches",
         two,
         {one},
         true,
         true,
         two,
         two,
         {"Update(1)"}},
    };
    // Each case overwrites the global screensaver flag, so it is saved here and restored after the
    // loop.
    const bool wasScreenSaver = g_Globals.IsScreenSaver;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store of its own: the store is located anew when its host is set.
        m_host.SetPath((m_dir / ("QvInfo" + std::to_string(++number) + ".ini")).string());
        QvUtils::SetPopupStoreHost(&m_host);
        // Only cases with a stored value seed the store, and they do so before the engine exists.
        if (c.stored) QvUtils::WriteLastMainChannel(c.stored->c_str());
        g_Globals.IsScreenSaver = c.screenSaverOfAReplicatingPlayer;
        m_settings.PlayerRunsReplicatorForScreensaver = c.screenSaverOfAReplicatingPlayer;
        // Clearing the journal before the engine is made lets "made" count only this case's
        // replicator.
        m_journal.Clear();
        QvTest::CapturingLog log;
        {
            // The inner block destroys the engine before the stored channel and the log are
            // checked.
            CPlayerEngine engine(m_journal.Factory());
            engine.SetSettingsManager(&m_settings);
            engine.SetUpdateSettings(c.autoUpdate, 1, 3600.0);
            for (const std::string& channel : c.channels)
                engine.SetChannel(channel.c_str());
            RunRequested(engine);
        }
        EXPECT_EQ(LastGoodChannel(), c.lastGood);
        // Without an expected fallback the check is looser: it only requires that no log line
        // begins with "Cannot open channel".
        if (c.fallback)
            EXPECT_THAT(log.Texts(), Contains("Fallback to last known good channel \"" + *c.fallback + "\""));
        else
            EXPECT_THAT(log.Texts(), Not(Contains(::testing::StartsWith("Cannot open channel"))));
        EXPECT_EQ(Calls("made").size(), 1u) << "one replicator";
        // The whole ordered list is compared, so an extra update fails a case just as a missing
        // one does.
        EXPECT_EQ(Calls("Update("), c.updates);
    }
    g_Globals.IsScreenSaver = wasScreenSaver;
    // This flag is reset to false rather than restored from a saved value.
    m_settings.PlayerRunsReplicatorForScreensaver = false;
}

// Fixture whose engine already has a notify window with QV_READSLIDES as its message, plus one
// update requested through SetChannel. Each test therefore only starts the thread and then reads
// the posts from this thread's queue.
class NotifiedEngineThread : public ClassicEngineThread {
protected:
    void SetUp() override
    {
        ClassicEngineThread::SetUp();
        // The window belongs to the test thread, so NextPost's PeekMessageW with a null window
        // receives its posts.
        m_window = QvTest::CreateNotifyWindow();
        ASSERT_TRUE(m_window);
        m_engine.SetSettingsManager(&m_settings);
        m_engine.SetNotifyWindow(m_window, QV_READSLIDES);
        m_engine.SetChannel(Path("one.chn").c_str()); // the replicator, and the first update requested
    }
    void TearDown() override
    {
        // The thread is stopped before the window is destroyed and before the base TearDown clears
        // the store host.
        m_engine.StopMonitorThread();
        DestroyWindow(m_window);
        ClassicEngineThread::TearDown();
    }
    // Defaulted equality compares message and wParam, which lets EXPECT_EQ compare posts directly.
    struct Post {
        UINT message;
        WPARAM wParam;
        bool operator==(const Post&) const = default;
    };
    // The next post of the engine; the replicator's journal tells when it is due.
    Post NextPost()
    {
        MSG msg{};
        // PeekMessageW does not wait; with nothing queued it yields {0, 0}. Callers must first
        // wait on the journal or the clock.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return {0, 0};
        return {msg.message, msg.wParam};
    }

    HWND m_window = nullptr;
    // Built during member initialisation, before SetUp runs. The journal it draws its factory from
    // is declared in the base class, so it already exists.
    CPlayerEngine m_engine{m_journal.Factory()};
};

// The first update throws, which posts the error message with wParam 1 and logs an Error result. A
// later DownloadChannel then runs Update(0), whose files-changed result posts QV_READSLIDES with
// wParam 1. This shows the thread went on after the failure.
TEST_F(NotifiedEngineThread, AnExceptionInTheReplicationShowsTheFailureAndUpdatesGoOn)
{
    m_journal.throws = true;
    QvTest::CapturingLog log;
    m_engine.StartMonitorThread();
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_EQ(NextPost(), (Post{QV_NOTIFICATION_NEW_ERRORMESSAGE, 1}));
    EXPECT_THAT(log.Texts(), Contains("PlayerEngineOrvex::MonitorThreadImpl:Update result: Error"));

    m_journal.throws = false;
    m_journal.result = QvCommon::enUpdateAction_FilesInChannelChanged;
    // Clearing the journal makes Await wait for the new Update(0) instead of matching the first
    // one.
    m_journal.Clear();
    m_engine.DownloadChannel(0);
    ASSERT_TRUE(m_journal.Await("Update(0)"));
    // Await returns once Update has started. Waiting for the clock waiter as well lets the thread
    // finish and post before NextPost peeks.
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_EQ(NextPost(), (Post{QV_READSLIDES, 1}));
}

// A structure-changed result posts QV_READSLIDES with wParam 2. After it, DownloadChannel(0) runs
// nothing until FinishUpdate, and then the queued request runs as a second Update(0).
TEST_F(NotifiedEngineThread, FinishUpdateLetsTheReplicatorFinishBeforeTheQueuedUpdate)
{
    m_journal.result = QvCommon::enUpdateAction_ChannelStructureChanged;
    m_engine.StartMonitorThread();
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_EQ(NextPost(), (Post{QV_READSLIDES, 2}));
    m_engine.DownloadChannel(0); // queued: the player has not re-read the slides yet
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_EQ(Calls("Update("), std::vector<std::string>{"Update(0)"});

    m_journal.result = QvCommon::enUpdateAction_NoChanges;
    m_engine.FinishUpdate();
    // A count of 2 waits for the second Update(0). The clock waiter then shows that update has
    // ended before the thread is stopped.
    ASSERT_TRUE(m_journal.Await("Update(0)", 2) && m_clock.AwaitWaiters(1));
    m_engine.StopMonitorThread();
    EXPECT_THAT(Calls("Update(0)"), ElementsAre("Update(0)", "Update(0)"));
    std::vector<std::string> order;
    // Filtering to these two calls ignores all others. The expected order puts the replicator's
    // FinishUpdate between the two updates.
    for (const std::string& call : m_journal.Calls())
        if (call == "FinishUpdate" || call == "Update(0)") order.push_back(call);
    EXPECT_THAT(order, ElementsAre("Update(0)", "FinishUpdate", "Update(0)"));
}

// The replicator stalls. StopMonitorThread calls Abort on it and returns only after the thread
// ends.
TEST_F(NotifiedEngineThread, StopAbortsAStalledReplicationAndJoinsTheThread)
{
    m_journal.stalls = true;
    m_journal.result = QvCommon::enUpdateAction_FilesInChannelChanged;
    m_engine.StartMonitorThread();
    ASSERT_TRUE(m_journal.Await("Update(0)"));
    m_engine.StopMonitorThread();
    EXPECT_THAT(m_journal.Calls(), Contains("Abort"));
    // The stalled update ended before the thread: its result was still reported.
    EXPECT_EQ(NextPost(), (Post{QV_READSLIDES, 1}));
}

} // namespace
