#include "Platform/Ui/MessageLoop.h"

#include "Platform/System/Termination.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"
#include "support/MessageWindowFixture.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

using QvPlatform::MessageLoop;
using QvTest::MessageRecorder;
using QvTest::Received;
using namespace std::chrono_literals;

namespace {

constexpr UINT kFirst = WM_USER + 1;
constexpr UINT kSecond = WM_USER + 2;
constexpr UINT kDestroyOther = WM_USER + 3;

// Every test runs the loop on the test program's thread with a context of
// its own and leaves the thread's queue empty again.
class MessageLoopTest : public QvTest::MessageWindowTest {
protected:
    void TearDown() override
    {
        if (m_helper.joinable()) m_helper.join();
        MessageWindowTest::TearDown();
        g_main_context_unref(m_context);
    }

    HWND SizedWindow() { return MessageWindowTest::SizedWindow(RECT{0, 0, 100, 50}); }

    // The messages of one kind received, in order.
    static std::vector<UINT> Kinds(const std::vector<Received>& received)
    {
        std::vector<UINT> kinds;
        for (const Received& r : received) kinds.push_back(r.message);
        return kinds;
    }

    // Runs steps on a helper thread while the loop runs here. Should the
    // loop never end (a fault), the helper ends it after a bound of real
    // time, so that the test fails instead of hanging.
    int RunWith(HWND anchor, std::function<void()> steps)
    {
        m_helper = std::thread([this, anchor, steps = std::move(steps)] {
            steps();
            std::unique_lock lock(m_doneMutex);
            if (!m_doneChanged.wait_for(lock, 10s, [this] { return m_done; })) PostMessageW(anchor, WM_QUIT, 99, 0);
        });
        const int code = m_loop.Run();
        {
            std::lock_guard lock(m_doneMutex);
            m_done = true;
        }
        m_doneChanged.notify_all();
        m_helper.join();
        return code;
    }

    // Makes the window procedure answer message by counting it; the
    // helper waits for a count with Await.
    void Count(UINT message, std::function<void(HWND)> then = {})
    {
        MessageRecorder::Instance().React(message, [this, then](HWND w, WPARAM, LPARAM) -> LRESULT {
            if (then) then(w);
            {
                std::lock_guard lock(m_doneMutex);
                ++m_counted;
            }
            m_doneChanged.notify_all();
            return 0;
        });
    }
    bool Await(int count)
    {
        std::unique_lock lock(m_doneMutex);
        return m_doneChanged.wait_for(lock, 10s, [&] { return m_counted >= count; });
    }

    GMainContext* m_context = g_main_context_new();
    MessageLoop m_loop{m_context};
    std::thread m_helper;
    std::mutex m_doneMutex;
    std::condition_variable m_doneChanged;
    bool m_done = false;
    int m_counted = 0;
};

TEST_F(MessageLoopTest, PostFromAnotherThreadWakesTheLoopAndQuitEndsItWithTheExitCode)
{
    const HWND w = Window();
    MessageRecorder::Instance().React(kSecond, [](HWND, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(7);
        return 0;
    });
    const int code = RunWith(w, [w] {
        PostMessageW(w, kFirst, 1, 2);
        PostMessageW(w, kSecond, 3, 4);
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(MessageRecorder::Instance().Taken(),
              (std::vector<Received>{{w, kFirst, 1, 2}, {w, kSecond, 3, 4}}));
}

TEST_F(MessageLoopTest, MessagesPostedBeforeTheLoopRunsAreDispatched)
{
    const HWND w = Window();
    PostMessageW(w, kFirst, 0, 0);
    PostQuitMessage(3);
    EXPECT_EQ(m_loop.Run(), 3);
    EXPECT_EQ(Kinds(MessageRecorder::Instance().Taken()), std::vector<UINT>{kFirst});
}

TEST_F(MessageLoopTest, SendFromAnotherThreadIsAnsweredByTheLoop)
{
    const HWND w = Window();
    MessageRecorder::Instance().React(kFirst, [](HWND, WPARAM wParam, LPARAM) -> LRESULT {
        return static_cast<LRESULT>(wParam * 2);
    });
    LRESULT answer = 0;
    const int code = RunWith(w, [&] {
        answer = SendMessageW(w, kFirst, 21, 0);
        PostMessageW(w, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(answer, 42);
}

TEST_F(MessageLoopTest, AdvancingTheClockWakesTheLoopForADueTimer)
{
    const HWND w = Window();
    std::vector<ULONGLONG> firedAt;
    ASSERT_EQ(SetTimer(w, 5, 1000, nullptr), 5u);
    Count(WM_TIMER, [&](HWND) { firedAt.push_back(m_clock.MonotonicNanoseconds() / 1'000'000); });
    RunWith(w, [&] {
        ASSERT_TRUE(m_clock.AwaitWaiters(1)); // the watcher waits for the timer
        m_clock.Advance(1000ms);
        ASSERT_TRUE(Await(1));
        PostMessageW(w, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(firedAt, std::vector<ULONGLONG>{1000});
}

TEST_F(MessageLoopTest, ATimerRestartedInItsHandlerIsFollowedToItsNewDueTime)
{
    const HWND w = Window();
    std::vector<ULONGLONG> firedAt;
    ASSERT_EQ(SetTimer(w, 5, 100, nullptr), 5u);
    Count(WM_TIMER, [&](HWND window) {
        firedAt.push_back(m_clock.MonotonicNanoseconds() / 1'000'000);
        if (firedAt.size() == 1) SetTimer(window, 5, 500, nullptr);
    });
    RunWith(w, [&] {
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        m_clock.Advance(100ms);
        ASSERT_TRUE(Await(1));
        ASSERT_TRUE(m_clock.AwaitWaiters(1));
        m_clock.Advance(500ms);
        ASSERT_TRUE(Await(2));
        PostMessageW(w, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(firedAt, (std::vector<ULONGLONG>{100, 600}));
}

// Other threads post while the clock moves the loop's timer on again and
// again: no posted message or due timer may be left waiting in the queue
// while the loop sleeps. Each step waits for the loop's answer, so a lost
// wake-up ends the test at the bound instead of passing.
TEST_F(MessageLoopTest, PostsFromOtherThreadsAndDueTimersAreNeverLeftWaiting)
{
    constexpr int kRounds = 300;
    constexpr int kPosters = 3;
    constexpr int kPostsEach = 1000;
    const HWND w = Window();
    ASSERT_EQ(SetTimer(w, 5, 10, nullptr), 5u);
    Count(WM_TIMER);
    const auto countInto = [this](int& count) {
        return [this, &count](HWND, WPARAM, LPARAM) -> LRESULT {
            {
                std::lock_guard lock(m_doneMutex);
                ++count;
            }
            m_doneChanged.notify_all();
            return 0;
        };
    };
    int posts = 0;
    int echoes = 0;
    MessageRecorder::Instance().React(kFirst, countInto(posts));
    MessageRecorder::Instance().React(kSecond, countInto(echoes));
    RunWith(w, [&] {
        std::vector<std::jthread> others;
        for (int p = 0; p < kPosters; ++p)
            others.emplace_back([w] {
                for (int i = 0; i < kPostsEach; ++i)
                    PostMessageW(w, kFirst, 0, 0);
            });
        // One more posts each message only once the one before was taken:
        // it lands just as the loop finishes a turn.
        others.emplace_back([&, w] {
            for (int i = 1; i <= kPostsEach; ++i) {
                PostMessageW(w, kSecond, 0, 0);
                std::unique_lock lock(m_doneMutex);
                if (!m_doneChanged.wait_for(lock, 10s, [&] { return echoes >= i; })) return;
            }
        });
        for (int round = 1; round <= kRounds; ++round) {
            m_clock.Advance(10ms);
            ASSERT_TRUE(Await(round)) << "tick " << round << " was left waiting";
        }
        others.clear();
        std::unique_lock lock(m_doneMutex);
        ASSERT_TRUE(
            m_doneChanged.wait_for(lock, 10s, [&] { return posts == kPosters * kPostsEach && echoes == kPostsEach; }))
            << posts << " of " << kPosters * kPostsEach << " posts and " << echoes << " of " << kPostsEach
            << " paced posts taken";
        lock.unlock();
        PostMessageW(w, WM_QUIT, 0, 0);
    });
    std::lock_guard lock(m_doneMutex);
    EXPECT_EQ(m_counted, kRounds);
    EXPECT_EQ(posts, kPosters * kPostsEach);
}

TEST_F(MessageLoopTest, PostedMessagesComeBeforePaintingAndPaintingBeforeTimers)
{
    const HWND w = SizedWindow();
    ASSERT_EQ(SetTimer(w, 1, 10, nullptr), 1u);
    m_clock.Advance(10ms);
    InvalidateRect(w, nullptr, FALSE);
    PostMessageW(w, kFirst, 0, 0);
    PostMessageW(w, kSecond, 0, 0);
    MessageRecorder::Instance().React(WM_TIMER, [](HWND window, WPARAM, LPARAM) -> LRESULT {
        KillTimer(window, 1);
        PostQuitMessage(0);
        return 0;
    });
    m_loop.Run();
    EXPECT_EQ(Kinds(MessageRecorder::Instance().Taken()), (std::vector<UINT>{kFirst, kSecond, WM_PAINT, WM_TIMER}));
}

TEST_F(MessageLoopTest, AWindowDestroyedInTheLoopGetsNoneOfItsWaitingMessagesOrTimers)
{
    const HWND doomed = SizedWindow();
    const HWND killer = Window();
    ASSERT_EQ(SetTimer(doomed, 1, 10, nullptr), 1u);
    m_clock.Advance(10ms);
    InvalidateRect(doomed, nullptr, FALSE);
    PostMessageW(killer, kDestroyOther, 0, 0);
    PostMessageW(doomed, kFirst, 0, 0);
    PostMessageW(killer, kSecond, 0, 0);
    MessageRecorder::Instance().React(kDestroyOther, [doomed](HWND, WPARAM, LPARAM) -> LRESULT {
        DestroyWindow(doomed);
        return 0;
    });
    MessageRecorder::Instance().React(kSecond, [](HWND, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    m_loop.Run();
    EXPECT_EQ(MessageRecorder::Instance().Taken(), (std::vector<Received>{{killer, kDestroyOther, 0, 0},
                                                                          {doomed, WM_DESTROY, 0, 0},
                                                                          {doomed, WM_NCDESTROY, 0, 0},
                                                                          {killer, kSecond, 0, 0}}));
}

TEST_F(MessageLoopTest, AWindowThatKeepsPostingToItselfLeavesOtherSourcesTheirTurn)
{
    const HWND w = Window();
    bool idleRan = false;
    // The window posts to itself until another source of the loop has run.
    MessageRecorder::Instance().React(kFirst, [&idleRan](HWND window, WPARAM, LPARAM) -> LRESULT {
        if (idleRan)
            PostQuitMessage(0);
        else
            PostMessageW(window, kFirst, 0, 0);
        return 0;
    });
    PostMessageW(w, kFirst, 0, 0);
    GSource* idle = g_idle_source_new();
    g_source_set_priority(idle, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        idle,
        [](gpointer ran) -> gboolean {
            *static_cast<bool*>(ran) = true;
            return G_SOURCE_REMOVE;
        },
        &idleRan, nullptr);
    g_source_attach(idle, m_context);
    g_source_unref(idle);
    EXPECT_EQ(m_loop.Run(), 0);
    EXPECT_TRUE(idleRan);
}

// SIGTERM, SIGINT and SIGHUP reach the loop as the shut-down, not as the
// default action that would end the process.
class MessageLoopSignal : public MessageLoopTest, public ::testing::WithParamInterface<int> {};

TEST_P(MessageLoopSignal, RunsTheShutDownHandlerOnTheLoopsThread)
{
    const HWND w = Window();
    const std::thread::id loopThread = std::this_thread::get_id();
    std::thread::id handledOn;
    m_loop.SetShutDownHandler([&] {
        handledOn = std::this_thread::get_id();
        PostMessageW(w, kFirst, 0, 0);
        PostQuitMessage(5);
    });
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_EQ(m_loop.Run(), 5);
    EXPECT_EQ(handledOn, loopThread);
    EXPECT_EQ(Kinds(MessageRecorder::Instance().Taken()), std::vector<UINT>{kFirst});
}

TEST_P(MessageLoopSignal, WithoutAHandlerQuitsTheLoopWithExitCodeZero)
{
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_EQ(m_loop.Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, MessageLoopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// A request that came while the program was still starting, before its loop
// existed, is carried out by the loop once it runs, and once only.
TEST(MessageLoopStart, ARequestFromBeforeTheLoopIsCarriedOutOnceItRuns)
{
    QvPlatform::InstallTerminationHandlers();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(raise(signal), 0);
        EXPECT_EQ(QvPlatform::PendingTermination(), signal);
        GMainContext* context = g_main_context_new();
        int handled = 0;
        {
            MessageLoop loop(context);
            loop.SetShutDownHandler([&] {
                ++handled;
                PostQuitMessage(3);
            });
            EXPECT_EQ(loop.Run(), 3);
        }
        g_main_context_unref(context);
        EXPECT_EQ(handled, 1);
        EXPECT_EQ(QvPlatform::PendingTermination(), 0) << "the request was taken";
    }
}

} // namespace
