// The threads that take work which may block for good (tear-downs, media
// descriptions): never more threads than the bound, however much work
// waits, and the rest in turn; Finish waits at most its bound on the current
// clock, joins the idle threads and leaves one still inside its job to the
// process's end, and work posted later starts threads anew.
#include "Platform/Media/WorkerPool.h"

#include "Platform/Time/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using QvPlatform::Media::WorkerPool;

namespace {

// A count that jobs raise and the test waits for, and a gate that holds
// jobs until the test opens it.
class Signals {
public:
    void Raise()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    // Waits until the count reaches the number, at most a generous bound
    // that only keeps a faulty build from hanging.
    bool AwaitCount(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= count; });
    }
    int Count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitOpen()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
    bool m_open = false;
};

// Opens the gate when the test ends, however it ends, so that the pool's
// threads can be joined.
struct OpenAtExit {
    Signals& gate;
    ~OpenAtExit() { gate.Open(); }
};

// Jobs posted at once, before any thread has taken one, each get a thread
// up to the bound: a job that blocks holds no other up.
TEST(WorkerPool, NoMoreThreadsThanItsBoundAndTheRestWaitsItsTurn)
{
    Signals started, ended;
    WorkerPool pool(2);
    const OpenAtExit open{started};
    for (int job = 0; job < 5; ++job)
        pool.Post([&] {
            started.Raise();
            started.WaitOpen();
            ended.Raise();
        });
    ASSERT_TRUE(started.AwaitCount(2));
    EXPECT_EQ(pool.Threads(), 2u);
    EXPECT_EQ(pool.Pending(), 5u);
    EXPECT_EQ(started.Count(), 2) << "a third job ran beside the two blocked ones";

    started.Open();
    ASSERT_TRUE(ended.AwaitCount(5));
    EXPECT_TRUE(pool.Await(std::chrono::seconds(30)));
    EXPECT_EQ(pool.Pending(), 0u);
    EXPECT_EQ(pool.Threads(), 2u) << "threads stay for the next job";
}

TEST(WorkerPool, FinishJoinsTheIdleThreadsAndLeavesOneStillInItsJob)
{
    // A thread left in its job still uses its pool when the job returns.
    static Signals blocked;
    static WorkerPool pool(2);
    const OpenAtExit open{blocked};
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    Signals quick;
    pool.Post([&] {
        blocked.Raise();
        blocked.WaitOpen();
        blocked.Raise();
    });
    ASSERT_TRUE(blocked.AwaitCount(1));
    pool.Post([&] { quick.Raise(); });
    ASSERT_TRUE(quick.AwaitCount(1));
    ASSERT_EQ(pool.Threads(), 2u);

    // Finish waits its bound of the current clock, and no longer.
    auto finished = std::async(std::launch::async, [] { return pool.Finish(std::chrono::seconds(1)); });
    ASSERT_TRUE(clock.AwaitWaiters(1));
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.Advance(std::chrono::seconds(1));
    EXPECT_FALSE(finished.get()) << "a thread still in its job cannot have been joined";
    EXPECT_EQ(pool.Threads(), 0u);
    EXPECT_EQ(blocked.Count(), 1) << "the job is still blocked";

    // Work posted after the end starts a thread of its own.
    Signals later;
    pool.Post([&] { later.Raise(); });
    EXPECT_TRUE(later.AwaitCount(1));
    EXPECT_EQ(pool.Threads(), 1u);

    blocked.Open();
    EXPECT_TRUE(blocked.AwaitCount(2));
    EXPECT_TRUE(pool.Finish(std::chrono::seconds(30)));
}

} // namespace
