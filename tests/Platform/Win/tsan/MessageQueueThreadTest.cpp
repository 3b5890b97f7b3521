/*
 * Runs the emulated message queue across threads under a ManualClock installed by the fixture, so
 * a thread blocked in GetMessageW shows up as a waiter on the clock that the test can await with
 * AwaitWaiters. The tests cover a timer that wakes a blocked owner, posts from other threads that
 * wake the owner and call its wake handler, the per-thread order of concurrent posts, SendMessageW
 * blocking until the owner answers or the window goes, and which calls only the owning thread may
 * make. TearDown clears the wake handler because the handlers capture locals of the finished test.
 */
#include "Platform/Time/Clock.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/MessageQueue.h"
#include "Platform/Win/Messages.h"

#include "support/MessageWindowFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>
#include <vector>

using QvPlatform::ManualClock;
using QvPlatform::MessageQueue;
using QvPlatform::ScopedClock;
using QvTest::MessageRecorder;
using namespace std::chrono_literals;

namespace {

constexpr UINT kPing = WM_USER + 1;

class MessageThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the recording class and resets the recorder so each test starts from an empty
        // record.
        MessageRecorder::Register();
        MessageRecorder::Instance().Reset();
    }
    void TearDown() override
    {
        MessageQueue::OfCurrentThread()->SetWakeHandler({});
        QvTest::PumpWaiting();
        MessageRecorder::Instance().Reset();
    }

    // Declared before m_scoped, so the clock outlives the scope that installs it.
    ManualClock m_clock;
    ScopedClock m_scoped{m_clock};
};

TEST_F(MessageThreads, GetMessageWaitsForTheTimerOnTheClock)
{
    std::promise<HWND> created;
    // The window, its timer and the wait all belong to the owner thread; only the handle is handed
    // back through the promise.
    std::thread owner([&] {
        const HWND w = QvTest::CreateMessageWindow();
        SetTimer(w, 5, 1000, nullptr);
        created.set_value(w);
        MSG msg{};
        EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        EXPECT_EQ(msg.message, WM_TIMER);
        EXPECT_EQ(msg.wParam, 5u);
        // The clock said 1000 ms when the message was taken.
        EXPECT_EQ(msg.time, 1000u);
        // Destroyed here because only its owning thread may destroy it.
        DestroyWindow(w);
    });
    const HWND w = created.get_future().get();
    // Returns once a thread waits on the clock, which here is the owner blocked in GetMessageW.
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    m_clock.Advance(999ms);
    // Still waiting: a millisecond short of the timer.
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_TRUE(IsWindow(w));
    // Reaching 1000 ms makes timer 5 due, so GetMessageW returns and the owner finishes.
    m_clock.Advance(1ms);
    owner.join();
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(MessageThreads, PostFromAnotherThreadWakesTheWaitingOwnerAndCallsTheWakeHandler)
{
    std::promise<HWND> created;
    std::atomic<int> wakes{0};
    std::thread owner([&] {
        // Installed on the owner's own queue; it counts each wake caused from another thread.
        MessageQueue::OfCurrentThread()->SetWakeHandler([&] { ++wakes; });
        const HWND w = QvTest::CreateMessageWindow();
        created.set_value(w);
        MSG msg{};
        EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        EXPECT_EQ(msg.message, kPing);
        EXPECT_EQ(msg.lParam, 77);
        DestroyWindow(w);
    });
    const HWND w = created.get_future().get();
    // No timer: the owner waits without a deadline until something arrives.
    ASSERT_TRUE(m_clock.AwaitWaiters(1));
    EXPECT_TRUE(PostMessageW(w, kPing, 0, 77));
    owner.join();
    // One post from another thread, one call of the wake handler.
    EXPECT_EQ(wakes.load(), 1);
}

TEST_F(MessageThreads, PostsOfSeveralThreadsKeepEachThreadsOrder)
{
    const HWND w = QvTest::CreateMessageWindow();
    ASSERT_TRUE(w);
    constexpr int kThreads = 4;
    constexpr int kEach = 250;
    std::vector<std::thread> posters;
    // Each poster sends its index as wParam and 0..249 as lParam; posts from different threads may
    // interleave in any way.
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([w, t] {
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(PostMessageW(w, kPing, static_cast<WPARAM>(t), i));
        });
    std::map<WPARAM, std::vector<LPARAM>> byThread;
    MSG msg;
    // The main thread owns w and takes all 4 × 250 = 1000 messages, grouping the lParam values by
    // poster.
    for (int n = 0; n < kThreads * kEach; ++n) {
        ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        byThread[msg.wParam].push_back(msg.lParam);
    }
    for (auto& p : posters) p.join();
    ASSERT_EQ(byThread.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [thread, sequence] : byThread) {
        ASSERT_EQ(sequence.size(), static_cast<std::size_t>(kEach));
        // Within each poster the values must come out as 0, 1, ..., 249.
        for (int i = 0; i < kEach; ++i) EXPECT_EQ(sequence[i], i) << "thread " << thread;
    }
    DestroyWindow(w);
}

TEST_F(MessageThreads, SendFromAnotherThreadWaitsForTheOwnerAndGetsZeroWhenTheWindowGoes)
{
    const HWND w = QvTest::CreateMessageWindow();
    ASSERT_TRUE(w);
    MessageRecorder::Instance().React(kPing, [](HWND, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam * 2); });

    std::atomic<int> arrivals{0};
    // The main thread owns w; each arrival from another thread bumps the count and wakes anything
    // blocked in arrivals.wait.
    MessageQueue::OfCurrentThread()->SetWakeHandler([&] {
        ++arrivals;
        arrivals.notify_all();
    });

    // The sender waits until the owner answers inside GetMessageW, which
    // then returns the posted message that follows.
    std::future<LRESULT> answer = std::async(std::launch::async, [w] { return SendMessageW(w, kPing, 21, 0); });
    // std::atomic::wait blocks only while the count still equals its argument, so this returns
    // after the first arrival.
    arrivals.wait(0);
    // The sender is still blocked because nothing has yet taken its message.
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
    PostMessageW(w, WM_USER + 2, 0, 0);
    MSG msg;
    // GetMessageW runs the sent kPing through the procedure, answering 21 * 2 = 42, before it
    // returns the posted message.
    ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 2u);
    EXPECT_EQ(answer.get(), 42);

    // A send still waiting when its window is destroyed is answered 0.
    std::future<LRESULT> orphan = std::async(std::launch::async, [w] { return SendMessageW(w, kPing, 5, 0); });
    arrivals.wait(2);
    // Destroying the window answers the still-pending send with 0.
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(orphan.get(), 0);
    MessageQueue::OfCurrentThread()->SetWakeHandler({});
    EXPECT_EQ(MessageRecorder::Instance().Taken().size(), 3u); // kPing once, WM_DESTROY, WM_NCDESTROY
}

TEST_F(MessageThreads, OnlyTheOwningThreadDestroysOrSetsTimers)
{
    const HWND w = QvTest::CreateMessageWindow();
    ASSERT_TRUE(w);
    std::thread other([w] {
        EXPECT_FALSE(DestroyWindow(w));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        EXPECT_EQ(SetTimer(w, 1, 100, nullptr), 0u);
        EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
        // Posting is for any thread, and lands in the owner's queue, not here.
        EXPECT_TRUE(PostMessageW(w, kPing, 0, 0));
        MSG msg;
        EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    });
    other.join();
    EXPECT_TRUE(IsWindow(w));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, kPing);
    EXPECT_TRUE(DestroyWindow(w));
}

} // namespace
