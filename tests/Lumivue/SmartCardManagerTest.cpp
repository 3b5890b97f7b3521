// The smart-card watcher over a card source of the test: the first change of
// a reader's state after the start posts WM_CLOSE once, a card present at
// the start closes nothing, set-up failures are logged and start no thread,
// and destruction ends a waiting thread at once, also when its cancel comes
// before the thread's wait. The program's PC/SC source without a daemon
// fails like a machine without the smart-card service.
#include "Lumivue/SmartCardManager.h"
#include "SmartCardWatcherFixture.h"

#include "support/TestEnvironment.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace {

using QvLumivue::ISmartCardSource;
using QvLumivue::WinSmartCardManager;
namespace fs = std::filesystem;

// Bit flags that the fake source ORs into a reader's event state beside the kEmpty and kPresent
// states of ISmartCardSource; a change is reported with kChanged set.
constexpr std::uint32_t kChanged = 0x0002;
constexpr std::uint32_t kUnavailable = 0x0008;
constexpr std::uint32_t kEmpty = ISmartCardSource::kStateEmpty;
constexpr std::uint32_t kPresent = ISmartCardSource::kStatePresent;
// Every wait on the worker thread is bounded by this, so a hung thread fails an assertion instead
// of blocking the test run.
constexpr auto kBound = std::chrono::seconds(10);

// What the card source did and will do; shared between the test and the
// source, which the manager owns.
struct CardWorld {
    // Guards every field below; the test and the manager's thread both read and write them.
    std::mutex lock;
    // Notified after each change, so that predicates waited on by WaitFor, GetStatusChange and the
    // gate are checked again.
    std::condition_variable changed;

    // Set-up answers.
    std::uint32_t establish = ISmartCardSource::kSuccess;
    std::uint32_t listSize = ISmartCardSource::kSuccess;
    std::uint32_t listRead = ISmartCardSource::kSuccess;
    // Reader names as a multi-string: each name ends in a NUL, and a second NUL ends the list. The
    // length 19 (8 + 1 + 8 + 1 + 1) is given because constructing from the literal alone would
    // stop at the first NUL.
    std::string readers = std::string("Reader A\0Reader B\0\0", 19);
    // The states the first (learning) wait finds, or its failure.
    std::vector<std::uint32_t> initial;
    // Returned by the wait with a finite timeout, after it has filled in the initial states.
    std::uint32_t firstResult = ISmartCardSource::kSuccess;
    // The changes later waits find, in order.
    std::deque<std::vector<std::uint32_t>> events;
    // Holds the next endless wait at its start, before it waits, until opened.
    bool holdBeforeWait = false;
    // Set once the thread has reached the gate, so the test knows it is before its endless wait.
    bool heldAtGate = false;

    // What was seen.
    std::vector<std::vector<ISmartCardSource::ReaderState>> waitsGiven;
    // One entry per GetStatusChange call, in order; its size is the number of waits made.
    std::vector<std::uint32_t> timeouts;
    // True only while a call is blocked in the endless wait; Cancel has an effect only then.
    bool waiting = false;
    bool cancelRequested = false;
    int cancels = 0;
    int releases = 0;

    // Returns false if the predicate still does not hold after kBound.
    template <class Pred> bool WaitFor(Pred pred)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, kBound, pred);
    }
    // Applies the change under the lock and wakes every waiter, so a predicate never misses it.
    void Update(const std::function<void(CardWorld&)>& change)
    {
        std::lock_guard guard(lock);
        change(*this);
        changed.notify_all();
    }
};

class FakeCardSource final : public ISmartCardSource {
public:
    // The world is shared, so it outlives the source that the manager destroys.
    explicit FakeCardSource(std::shared_ptr<CardWorld> world) : m_world(std::move(world)) {}

    std::uint32_t EstablishContext() override { return m_world->establish; }

    // Two calls: a null buffer asks for the size (the full multi-string length, with listSize as
    // the result), then the buffer is filled. An empty name list yields size 0 with success.
    std::uint32_t ListReaders(char* buffer, std::uint32_t& size) override
    {
        std::lock_guard guard(m_world->lock);
        if (!buffer) {
            size = static_cast<std::uint32_t>(m_world->readers.size());
            return m_world->listSize;
        }
        // Only the second, reading call can fail through listRead.
        if (m_world->listRead != kSuccess) return m_world->listRead;
        // At most the size the caller offers is copied, and size is set to what was written.
        const std::size_t count = std::min<std::size_t>(size, m_world->readers.size());
        std::copy_n(m_world->readers.data(), count, buffer);
        size = static_cast<std::uint32_t>(count);
        return kSuccess;
    }

    std::uint32_t GetStatusChange(std::uint32_t timeout, std::vector<ReaderState>& states) override
    {
        CardWorld& w = *m_world;
        std::unique_lock guard(w.lock);
        // A copy of the states is recorded before they are filled in, so the tests see exactly
        // what the manager passed.
        w.waitsGiven.push_back(states);
        w.timeouts.push_back(timeout);
        // A finite timeout is the learning wait (1000 in the first test). It fills eventState from
        // initial and returns at once.
        if (timeout != kInfinite) {
            for (std::size_t i = 0; i < states.size() && i < w.initial.size(); ++i) states[i].eventState = w.initial[i];
            w.changed.notify_all();
            return w.firstResult;
        }
        // The gate: the wait is held before waiting is set, so a Cancel made now finds no wait to
        // cancel.
        if (w.holdBeforeWait) {
            w.heldAtGate = true;
            w.changed.notify_all();
            w.changed.wait(guard, [&] { return !w.holdBeforeWait; });
        }
        w.waiting = true;
        w.changed.notify_all();
        // Blocks until a cancel or a queued event arrives.
        w.changed.wait(guard, [&] { return w.cancelRequested || !w.events.empty(); });
        w.waiting = false;
        // A cancel without an event returns kCancelled and clears the request, so the next wait
        // blocks again.
        if (w.events.empty()) {
            w.cancelRequested = false;
            return kCancelled;
        }
        // When both are pending, the event wins and the cancel is dropped.
        w.cancelRequested = false;
        const std::vector<std::uint32_t> event = w.events.front();
        w.events.pop_front();
        w.changed.notify_all();
        // Only eventState is written; currentState stays as the manager gave it.
        for (std::size_t i = 0; i < states.size() && i < event.size(); ++i) states[i].eventState = event[i];
        return kSuccess;
    }

    // Like PC/SC: only a wait already begun is cancelled.
    std::uint32_t Cancel() override
    {
        // Every call is counted, but the request is set only while a wait is blocked; a cancel
        // before the wait is lost.
        m_world->Update([](CardWorld& w) {
            ++w.cancels;
            if (w.waiting) w.cancelRequested = true;
        });
        return kSuccess;
    }

    std::uint32_t ReleaseContext() override
    {
        m_world->Update([](CardWorld& w) { ++w.releases; });
        return kSuccess;
    }

private:
    std::shared_ptr<CardWorld> m_world;
};

class SmartCardManagerTest : public QvLumivueTest::SmartCardWatcherTest {
protected:
    std::unique_ptr<WinSmartCardManager> Start()
    {
        // The manager takes ownership of the source; this fixture's world is the one the source
        // shares.
        return std::make_unique<WinSmartCardManager>(m_window, std::make_unique<FakeCardSource>(m_world));
    }

    bool WaitingEndlessly()
    {
        // True once the thread has finished learning and blocks in its endless wait.
        return m_world->WaitFor([&] { return m_world->waiting; });
    }

    std::shared_ptr<CardWorld> m_world = std::make_shared<CardWorld>();
};

TEST_F(SmartCardManagerTest, ACardPresentAtTheStartClosesNothingAndItsRemovalClosesOnce)
{
    // Reader A holds a card and B is empty, both flagged changed as a first wait reports them.
    m_world->initial = {kPresent | kChanged, kEmpty | kChanged};
    auto manager = Start();
    ASSERT_TRUE(manager->IsWatching());
    ASSERT_TRUE(WaitingEndlessly());
    EXPECT_EQ(Closes(), 0) << "the first wait only learns the states";

    // Reader A goes empty; as the first change after the start, it posts one close.
    m_world->Update([](CardWorld& w) { w.events.push_back({kEmpty | kChanged, kEmpty}); });
    // Waits until the thread has taken the event before destroying the manager.
    ASSERT_TRUE(m_world->WaitFor([&] { return m_world->events.empty(); }));
    manager.reset(); // joins the thread, which posts before it ends
    EXPECT_EQ(Closes(), 1);
    EXPECT_EQ(m_world->releases, 1);

    // Exactly two waits: the learning one and the endless one that got the removal. The thread
    // ends after posting, so there is no third wait.
    ASSERT_EQ(m_world->waitsGiven.size(), 2u);
    EXPECT_EQ(m_world->timeouts, (std::vector<std::uint32_t>{1000, ISmartCardSource::kInfinite}));
    const auto& first = m_world->waitsGiven[0];
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].reader, "Reader A");
    EXPECT_EQ(first[1].reader, "Reader B");
    EXPECT_EQ(first[0].currentState, ISmartCardSource::kStateUnaware);
    const auto& second = m_world->waitsGiven[1];
    EXPECT_EQ(second[0].currentState, kPresent | kChanged) << "the learned state is the current one";
    EXPECT_EQ(second[1].currentState, kEmpty | kChanged);
    // The second wait is given eventState 0, not the value the first wait reported.
    EXPECT_EQ(second[0].eventState, 0u);

    const std::string log = Log();
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:Thread starts"), std::string::npos) << log;
    EXPECT_NE(log.find("WinSmartCardManager::PrintReaderStates: Name: Reader A State: 22"), std::string::npos);
    EXPECT_NE(log.find("WinSmartCardManager::PrintReaderStates: Name: Reader B State: 12"), std::string::npos);
    EXPECT_NE(log.find("WinSmartCardManager::PrintReaderStates: Name: Reader A State: 12"), std::string::npos);
    EXPECT_EQ(log.find("Thread ends"), std::string::npos) << "the close ends the thread without a line";
}

TEST_F(SmartCardManagerTest, ACardInsertedIntoAnEmptyReaderCloses)
{
    // A single reader, "Only": 4 + 1 + 1 = 6 bytes.
    m_world->readers = std::string("Only\0\0", 6);
    m_world->initial = {kEmpty};
    auto manager = Start();
    ASSERT_TRUE(WaitingEndlessly());
    m_world->Update([](CardWorld& w) { w.events.push_back({kPresent | kChanged}); });
    manager.reset();
    EXPECT_EQ(Closes(), 1);
}

TEST_F(SmartCardManagerTest, AChangeWithoutCardOrNoCardIsTakenAsTheNewStateAndWatchingGoesOn)
{
    m_world->readers = std::string("Only\0\0", 6);
    m_world->initial = {kEmpty};
    auto manager = Start();
    ASSERT_TRUE(WaitingEndlessly());
    // A change to unavailable is neither card present nor card absent, so it closes nothing.
    m_world->Update([](CardWorld& w) { w.events.push_back({kUnavailable | kChanged}); });
    // Three waits: learning, the one that got kUnavailable, and a new endless wait now blocked.
    ASSERT_TRUE(m_world->WaitFor([&] { return m_world->waitsGiven.size() == 3 && m_world->waiting; }));
    EXPECT_EQ(Closes(), 0);
    EXPECT_EQ(m_world->waitsGiven[2][0].currentState, kUnavailable | kChanged)
        << "the next wait is given the new state, so that it does not return at once";
    m_world->Update([](CardWorld& w) { w.events.push_back({kPresent | kChanged}); });
    manager.reset();
    EXPECT_EQ(Closes(), 1);
}

TEST_F(SmartCardManagerTest, DestructionEndsTheWaitingThreadAtOnce)
{
    m_world->initial = {kEmpty, kEmpty};
    auto manager = Start();
    ASSERT_TRUE(WaitingEndlessly());
    manager.reset();
    // At least one cancel, because the destructor may cancel more than once.
    EXPECT_GE(m_world->cancels, 1);
    EXPECT_EQ(m_world->releases, 1);
    EXPECT_EQ(Closes(), 0);
    const std::string log = Log();
    // The cancelled wait comes back as kCancelled and is logged as a failed wait before the thread
    // ends.
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:SCardGetStatusChangeW failed with errorcode 80100002"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:Thread ends"), std::string::npos);
}

TEST_F(SmartCardManagerTest, ACancelMadeBeforeTheThreadWaitsIsMadeAgain)
{
    m_world->initial = {kEmpty, kEmpty};
    // The thread will stop at the gate of its first endless wait.
    m_world->holdBeforeWait = true;
    auto manager = Start();
    // The thread is between its stop check and its endless wait.
    ASSERT_TRUE(m_world->WaitFor([&] { return m_world->heldAtGate; }));
    // Destroyed on another thread, because the destructor blocks until the worker ends.
    auto destroyed = std::async(std::launch::async, [&] { manager.reset(); });
    // The first cancel reaches the source while the thread is held, so it is counted but lost.
    ASSERT_TRUE(m_world->WaitFor([&] { return m_world->cancels >= 1; }));
    // Opens the gate: the thread now blocks, and only a repeated cancel ends it.
    m_world->Update([](CardWorld& w) { w.holdBeforeWait = false; });
    const bool ended = destroyed.wait_for(kBound) == std::future_status::ready;
    // If the destructor hangs, an event frees the thread so destroyed.wait() returns instead of
    // hanging the suite.
    if (!ended) m_world->Update([](CardWorld& w) { w.events.push_back({kEmpty, kEmpty}); }); // let it go
    EXPECT_TRUE(ended) << "the cancel was lost and not repeated";
    destroyed.wait();
    // The lost cancel plus at least one repeat.
    EXPECT_GE(m_world->cancels, 2);
    EXPECT_EQ(m_world->releases, 1);
}

TEST_F(SmartCardManagerTest, AFailedFirstWaitEndsTheThread)
{
    // The learning wait fails with a timeout, so no endless wait follows.
    m_world->firstResult = ISmartCardSource::kTimeout;
    auto manager = Start();
    // Set-up succeeded, so the manager reports watching even though its thread ends at once.
    ASSERT_TRUE(manager->IsWatching());
    manager.reset();
    EXPECT_EQ(m_world->timeouts.size(), 1u);
    EXPECT_EQ(Closes(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:SCardGetStatusChangeW first time failed with "
                       "errorcode 8010000A"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("WinSmartCardManager::CheckForSmartCardEvent:Thread ends"), std::string::npos);
}

// Each set-up failure: its line, no thread, and the context released only
// when it was established.
TEST_F(SmartCardManagerTest, SetUpFailuresAreLoggedAndStartNoThread)
{
    struct Case {
        const char* what;
        std::function<void(CardWorld&)> arrange;
        const char* line;
        int releases;
    };
    // A failed EstablishContext releases nothing (0). The later failures release the established
    // context once (1).
    const Case cases[] = {
        {"no service", [](CardWorld& w) { w.establish = ISmartCardSource::kNoService; },
         "WinSmartCardManager::WinSmartCardManager:SCardEstablishContext failed with errorcode 8010001D", 0},
        {"no reader", [](CardWorld& w) { w.listSize = ISmartCardSource::kNoReaders; },
         "WinSmartCardManager::WinSmartCardManager:SCardListReaders failed to read buffer size with errorcode 8010002E",
         1},
        {"empty list", [](CardWorld& w) { w.readers.clear(); },
         "WinSmartCardManager::WinSmartCardManager:SCardListReaders failed to read buffer size with errorcode 0", 1},
        {"list unreadable", [](CardWorld& w) { w.listRead = 0x80100008; },
         "WinSmartCardManager::WinSmartCardManager:SCardListReaders failed to read buffer with errorcode 80100008", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh world for each case, so counts and answers from the previous case do not carry
        // over.
        m_world = std::make_shared<CardWorld>();
        c.arrange(*m_world);
        auto manager = Start();
        EXPECT_FALSE(manager->IsWatching());
        manager.reset();
        // No case reaches GetStatusChange.
        EXPECT_TRUE(m_world->timeouts.empty());
        EXPECT_EQ(m_world->releases, c.releases);
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find("Thread starts"), std::string::npos);
        // Log() left a log with no file in g_pLog; each case gets its own file, so earlier lines
        // cannot satisfy a later case.
        m_log = m_dir / (std::string(c.what) + ".log");
        delete std::exchange(g_pLog, QvUtils::CreateLog(m_log.c_str(), false, 0xFFFFFFFF));
        g_pLog->SetTimestamps(false);
    }
}

TEST_F(SmartCardManagerTest, OnlyEmptyNamesInTheListStartNoThread)
{
    // The size is 2, not 0, so listing succeeds; only the lack of any named reader keeps the
    // thread from starting.
    m_world->readers = std::string("\0\0", 2);
    auto manager = Start();
    EXPECT_FALSE(manager->IsWatching());
}

// The program's source against a daemon that is not there: the socket the
// client library connects to is one that does not exist.
TEST_F(SmartCardManagerTest, WithoutThePcscDaemonTheContextFailsAsWithoutTheService)
{
    // The manager built with only the window uses the program's PC/SC source; the socket path
    // points into the empty temp dir.
    QvTest::ScopedEnv socket("PCSCLITE_CSOCK_NAME", (m_dir / "no-pcscd.comm").string());
    auto manager = std::make_unique<WinSmartCardManager>(m_window);
    EXPECT_FALSE(manager->IsWatching());
    manager.reset();
    EXPECT_EQ(Closes(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find("WinSmartCardManager::WinSmartCardManager:SCardEstablishContext failed with errorcode 8010001D"),
              std::string::npos)
        << log;
}

} // namespace
