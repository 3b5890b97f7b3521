/*
 * Exercises the Sync layer's events, waits, threads and critical sections, often from several
 * threads at once. Small helpers make manual- or auto-reset events, and Handles closes them when a
 * test ends. Waits are checked both for what they report and for what they consume, because an
 * auto-reset event is cleared by the wait it satisfies. Named events share one object while any
 * handle to it stays open. One test lets a real time-out run out on the steady clock. The others
 * install a ManualClock through ScopedClock and move time themselves. CreateThread handles are
 * waitable objects that become signalled when the thread exits, and critical sections are
 * recursive for their owning thread.
 */
#include "Platform/System/Sync.h"

#include "Platform/System/SystemInfo.h"
#include "Platform/System/Thread.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using QvPlatform::ManualClock;
using QvPlatform::ScopedClock;

namespace {

// A bound for waits that must end at once in a correct build; it keeps a
// faulty one from hanging the test run.
constexpr DWORD kBound = 10000;

// Closes the handles it holds.
class Handles {
public:
    // Every handle given is kept, and the destructor passes each one to CloseHandle.
    explicit Handles(std::initializer_list<HANDLE> handles) : m_handles(handles) {}
    ~Handles()
    {
        for (HANDLE h : m_handles)
            CloseHandle(h);
    }
    // Copies are deleted so that each handle is closed by one owner only.
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    HANDLE operator[](std::size_t i) const { return m_handles[i]; }
    // The handles are stored contiguously, so this pointer can go straight to
    // WaitForMultipleObjects.
    const HANDLE* data() const { return m_handles.data(); }

private:
    std::vector<HANDLE> m_handles;
};

// A TRUE second argument makes the event manual-reset, and the third argument sets its initial
// state.
HANDLE ManualEvent(bool signalled = false) { return CreateEventA(nullptr, TRUE, signalled, nullptr); }
HANDLE AutoEvent(bool signalled = false) { return CreateEventA(nullptr, FALSE, signalled, nullptr); }

// The wait uses a zero time-out, so it reports without blocking, but on an auto-reset event a true
// result also clears the event.
bool IsSignalled(HANDLE h) { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

TEST(Events, ManualResetStaysSignalledUntilReset)
{
    Handles e{ManualEvent()};
    ASSERT_NE(e[0], nullptr);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(e[0]));
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);
    // A second satisfied wait shows that a manual-reset event is not consumed.
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(e[0]));
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_TIMEOUT);
}

TEST(Events, AutoResetIsTakenByTheWaitItSatisfies)
{
    Handles e{AutoEvent()};
    EXPECT_TRUE(SetEvent(e[0]));
    EXPECT_TRUE(SetEvent(e[0])); // setting a signalled event changes nothing
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e[0], 0), WAIT_TIMEOUT);
}

TEST(Events, InitialStateIsHonoured)
{
    Handles e{ManualEvent(true), AutoEvent(true)};
    EXPECT_TRUE(IsSignalled(e[0]));
    // The manual event answers true twice and the auto event only once, because IsSignalled's own
    // wait consumes it.
    EXPECT_TRUE(IsSignalled(e[0]));
    EXPECT_TRUE(IsSignalled(e[1]));
    EXPECT_FALSE(IsSignalled(e[1]));
}

TEST(Events, NamedEventsAreSharedWithinTheProcess)
{
    // The error is primed with another code so the check below proves that creation sets
    // ERROR_SUCCESS itself.
    SetLastError(ERROR_INVALID_DATA);
    HANDLE first = CreateEventA(nullptr, FALSE, FALSE, "QvTest.Named");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // Reopened: the reset kind and the initial state of the second call do not count.
    HANDLE second = CreateEventW(nullptr, TRUE, TRUE, L"QvTest.Named");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Each call returns its own handle to the one shared object.
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsSignalled(first));

    HANDLE local = CreateEventA(nullptr, FALSE, FALSE, "Local\\QvTest.Named");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE otherCase = CreateEventA(nullptr, FALSE, FALSE, "qvtest.named");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    EXPECT_TRUE(SetEvent(second));
    EXPECT_FALSE(IsSignalled(otherCase));
    EXPECT_TRUE(IsSignalled(first));  // one object, auto-reset:
    EXPECT_FALSE(IsSignalled(local)); // taken by the wait on the first handle

    // The object lives while any handle does.
    EXPECT_TRUE(CloseHandle(first));
    // This set goes through the second handle after the first has been closed, and the still-open
    // local handle sees it.
    EXPECT_TRUE(SetEvent(second));
    CloseHandle(second);
    EXPECT_TRUE(IsSignalled(local));
    CloseHandle(local);
    CloseHandle(otherCase);

    // With every handle closed, the name makes a new event.
    Handles fresh{CreateEventA(nullptr, TRUE, FALSE, "QvTest.Named")};
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(IsSignalled(fresh[0]));
}

TEST(WaitForMultipleObjects, WaitAnyAnswersTheLowestSignalledIndexAndTakesOnlyIt)
{
    // Indexes 1 and 2 start signalled. Each zero-time wait-any returns the lowest signalled index
    // and consumes only that event, so the third call finds nothing.
    Handles e{AutoEvent(), AutoEvent(true), AutoEvent(true)};
    EXPECT_EQ(WaitForMultipleObjects(3, e.data(), FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, e.data(), FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, e.data(), FALSE, 0), WAIT_TIMEOUT);

    SetEvent(e[2]);
    SetEvent(e[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, e.data(), FALSE, 0), WAIT_OBJECT_0);
    // Only event 0 was taken, and event 2 stays signalled.
    EXPECT_TRUE(IsSignalled(e[2]));
}

TEST(WaitForMultipleObjects, WaitAllTakesEverythingOrNothing)
{
    Handles e{AutoEvent(true), ManualEvent()};
    // The manual event is not set, so the wait-all fails.
    EXPECT_EQ(WaitForMultipleObjects(2, e.data(), TRUE, 0), WAIT_TIMEOUT);
    // The auto-reset event was not consumed by the wait that failed.
    EXPECT_TRUE(IsSignalled(e[0]));

    SetEvent(e[0]);
    SetEvent(e[1]);
    EXPECT_EQ(WaitForMultipleObjects(2, e.data(), TRUE, 0), WAIT_OBJECT_0);
    EXPECT_FALSE(IsSignalled(e[0])); // auto-reset: taken
    EXPECT_TRUE(IsSignalled(e[1]));  // manual-reset: stays
}

TEST(WaitForMultipleObjects, WaitAllDoesNotHoldBackAnEventItCannotUseYet)
{
    Handles e{AutoEvent(), ManualEvent()};
    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] { result = WaitForMultipleObjects(2, e.data(), TRUE, kBound); });

    // Whether or not the waiter is blocked yet, the auto-reset event stays
    // free for others while its partner is not signalled.
    SetEvent(e[0]);
    // The main thread can take the auto event while the waiter may already be blocked on the pair.
    // After this, the event is clear again, so the waiter can finish only once both are set below.
    EXPECT_EQ(WaitForSingleObject(e[0], kBound), WAIT_OBJECT_0);

    SetEvent(e[1]);
    SetEvent(e[0]);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // The completed wait-all consumed the auto event.
    EXPECT_FALSE(IsSignalled(e[0]));
}

TEST(WaitForMultipleObjects, WakesWhenAnotherThreadSignals)
{
    Handles e{ManualEvent(), AutoEvent(), ManualEvent()};
    Handles started{ManualEvent()};

    // The signaller sets e[1] only after started has been set, and started is set just before the
    // main thread begins its wait.
    std::thread signaller([&] {
        WaitForSingleObject(started[0], kBound);
        SetEvent(e[1]);
    });
    SetEvent(started[0]);
    // With INFINITE, the only way for this wait to end is the signal, at index 1.
    EXPECT_EQ(WaitForMultipleObjects(3, e.data(), FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    signaller.join();
    // The wait-any consumed the auto event whose index it returned.
    EXPECT_FALSE(IsSignalled(e[1]));

    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread allWaiter([&] { result = WaitForMultipleObjects(3, e.data(), TRUE, kBound); });
    // Whether the wait-all thread is already blocked or not, the three sets complete it.
    SetEvent(e[0]);
    SetEvent(e[2]);
    SetEvent(e[1]);
    allWaiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

TEST(WaitForMultipleObjects, EachSetEventOfAnAutoResetEventReleasesOneWaiter)
{
    // All waiters share one auto-reset event, go. The loop waits for done before setting go again,
    // so no set lands on an already signalled event, where two sets would merge into one and a
    // waiter would be left blocked.
    constexpr int kWaiters = 4;
    Handles e{AutoEvent(), AutoEvent()};
    HANDLE go = e[0];
    HANDLE done = e[1];
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            if (WaitForSingleObject(go, kBound) == WAIT_OBJECT_0) ++released;
            SetEvent(done);
        });
    for (int i = 0; i < kWaiters; ++i) {
        SetEvent(go);
        ASSERT_EQ(WaitForSingleObject(done, kBound), WAIT_OBJECT_0);
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, kWaiters);
    // Every set was taken by exactly one waiter.
    EXPECT_FALSE(IsSignalled(go));
}

TEST(WaitForMultipleObjects, TimesOutOnTheSystemClock)
{
    Handles e{ManualEvent()};
    // The one test that lets a time-out run out; kept to a few milliseconds.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e[0], 5), WAIT_TIMEOUT);
    // The wait must have lasted at least the 5 ms it asked for.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
}

// A wait on a thread of its own; result stays kPending until it returns.
class WaitingThread {
public:
    static constexpr DWORD kPending = 0xDEADu;

    // The thread starts in the constructor. m_result is declared before m_thread, so it already
    // holds kPending before the thread can write to it.
    explicit WaitingThread(std::function<DWORD()> wait) : m_thread([this, wait] { m_result = wait(); }) {}
    ~WaitingThread() { Join(); }
    // This reads the result without joining, so it still shows kPending while the wait is blocked.
    DWORD Result() const { return m_result; }
    DWORD Join()
    {
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }

private:
    std::atomic<DWORD> m_result{kPending};
    std::thread m_thread;
};

TEST(WaitForMultipleObjects, TimeOutsEndWhenAManualClockIsAdvancedAndNotBefore)
{
    // The waits below run on this clock, so their time moves only by Advance.
    ManualClock clock;
    ScopedClock scope(clock);
    Handles e{ManualEvent(), ManualEvent()};
    const HANDLE both[] = {e[0], e[1]};

    WaitingThread fiveSeconds([&] { return WaitForSingleObject(e[0], 5'000); });
    WaitingThread tenSeconds([&] { return WaitForSingleObject(e[0], 10'000); });
    WaitingThread minute([&] { return WaitForMultipleObjects(2, both, FALSE, 60'000); });
    WaitingThread forever([&] { return WaitForSingleObject(e[0], INFINITE); });
    constexpr DWORD kPending = WaitingThread::kPending;

    // The timed waits wait on the clock; a millisecond short of a deadline
    // none of them ends.
    EXPECT_TRUE(clock.AwaitWaiters(3));
    clock.Advance(std::chrono::milliseconds(4'999));
    // At 4999 ms no wait has ended, and all three are back waiting on the clock.
    EXPECT_TRUE(clock.AwaitWaiters(3));
    EXPECT_EQ(fiveSeconds.Result(), kPending);

    clock.Advance(std::chrono::milliseconds(1));
    // Reaching 5000 ms ends the five-second wait, and Join blocks until that wait has returned.
    EXPECT_EQ(fiveSeconds.Join(), WAIT_TIMEOUT);
    EXPECT_TRUE(clock.AwaitWaiters(2));
    EXPECT_EQ(tenSeconds.Result(), kPending);

    // Five more seconds bring the clock to 10000 ms, the ten-second deadline.
    clock.Advance(std::chrono::seconds(5));
    EXPECT_EQ(tenSeconds.Join(), WAIT_TIMEOUT);

    // A signal ends a wait at once, long before its time-out.
    EXPECT_TRUE(clock.AwaitWaiters(1));
    EXPECT_EQ(minute.Result(), kPending);
    SetEvent(e[1]);
    EXPECT_EQ(minute.Join(), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(forever.Result(), kPending);
    SetEvent(e[0]);
    EXPECT_EQ(forever.Join(), WAIT_OBJECT_0);
    // The clock was advanced by 4999 + 1 + 5000 = 10000 ms in total.
    EXPECT_EQ(GetTickCount64(), 10'000u) << "only the test moved the clock";
}

TEST(WaitForMultipleObjects, TakesUpToSixtyFourHandles)
{
    std::vector<HANDLE> events;
    // One event more than the limit is made for the failing call at the end.
    for (DWORD i = 0; i < MAXIMUM_WAIT_OBJECTS + 1; ++i)
        events.push_back(ManualEvent());
    // Only the last event within the limit is set, so the wait-any returns index 63.
    SetEvent(events[MAXIMUM_WAIT_OBJECTS - 1]);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), FALSE, 0),
              WAIT_OBJECT_0 + MAXIMUM_WAIT_OBJECTS - 1);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, 0), WAIT_TIMEOUT);
    for (HANDLE h : events)
        SetEvent(h);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events.data(), TRUE, 0), WAIT_OBJECT_0);

    SetLastError(ERROR_SUCCESS);
    // A count of MAXIMUM_WAIT_OBJECTS + 1 is over the limit, so the call returns WAIT_FAILED with
    // ERROR_INVALID_PARAMETER.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, events.data(), FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    for (HANDLE h : events)
        CloseHandle(h);
}

// A kernel object that the wait and event calls are expected to reject with ERROR_INVALID_HANDLE.
struct NotWaitable : QvKernelObject {};

TEST(WaitForMultipleObjects, FailsForBadArguments)
{
    Handles e{ManualEvent(true)};
    HANDLE notWaitable = new NotWaitable;
    // A count of zero and the same handle twice under wait-all are parameter errors. Null,
    // INVALID_HANDLE_VALUE and the unwaitable object are handle errors.
    const struct {
        std::vector<HANDLE> handles;
        BOOL waitAll;
        DWORD error;
    } cases[] = {
        {{}, FALSE, ERROR_INVALID_PARAMETER},
        {{nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {{INVALID_HANDLE_VALUE}, FALSE, ERROR_INVALID_HANDLE},
        {{e[0], notWaitable}, FALSE, ERROR_INVALID_HANDLE},
        {{e[0], e[0]}, TRUE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0),
                  WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The same object twice is fine for wait-any.
    const HANDLE twice[] = {e[0], e[0]};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
    // A null array with a nonzero count fails.
    EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);

    EXPECT_FALSE(SetEvent(notWaitable));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ResetEvent(nullptr));
    CloseHandle(notWaitable);
}

// ---- threads -------------------------------------------------------------------

struct ThreadContext {
    HANDLE go;
    // May be null; when it is set, RunUntilGo signals it just before returning.
    HANDLE finished;
    DWORD seenId = 0;
    // The value RunUntilGo returns, which becomes the thread's exit code.
    DWORD exitCode = 0;
};

DWORD RunUntilGo(LPVOID parameter)
{
    auto* context = static_cast<ThreadContext*>(parameter);
    context->seenId = GetCurrentThreadId();
    // The thread blocks here until the test sets go, so it is still running while the test checks
    // for STILL_ACTIVE.
    WaitForSingleObject(context->go, INFINITE);
    // The context may be gone once finished is set.
    const DWORD code = context->exitCode;
    if (context->finished) SetEvent(context->finished);
    return code;
}

TEST(CreateThread, HandleIsSignalledAtExitWithTheExitCode)
{
    Handles go{ManualEvent()};
    // The exit code is 42 and there is no finished event; the code is read back through the thread
    // handle instead.
    ThreadContext context{go[0], nullptr, 0, 42};
    DWORD id = 0;
    Handles thread{CreateThread(nullptr, 0, &RunUntilGo, &context, 0, &id)};
    ASSERT_NE(thread[0], nullptr);

    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread[0], &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread[0], 0), WAIT_TIMEOUT);

    // Wait-any over an event and the thread: the thread's index when it ends.
    Handles other{ManualEvent()};
    const HANDLE both[] = {other[0], thread[0]};
    SetEvent(go[0]);
    // Index 1 is the thread, whose handle becomes signalled when RunUntilGo returns.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kBound), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(thread[0], 0), WAIT_OBJECT_0); // stays signalled
    EXPECT_TRUE(GetExitCodeThread(thread[0], &code));
    EXPECT_EQ(code, 42u);
    // The id reported by CreateThread matches what the thread itself saw through
    // GetCurrentThreadId.
    EXPECT_EQ(id, context.seenId);
    EXPECT_NE(id, GetCurrentThreadId());
}

TEST(CreateThread, ClosingTheHandleOfARunningThreadLetsItRunOn)
{
    Handles events{ManualEvent(), ManualEvent()};
    ThreadContext context{events[0], events[1], 0, 0};
    // With its handle closed at once, the thread's end can be seen only through the finished
    // event, events[1].
    HANDLE thread = CreateThread(nullptr, 64 * 1024, &RunUntilGo, &context, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(events[0]);
    EXPECT_EQ(WaitForSingleObject(events[1], kBound), WAIT_OBJECT_0);
}

TEST(CreateThread, RefusesWhatItDoesNotOffer)
{
    ThreadContext context{};
    SetLastError(ERROR_SUCCESS);
    // A suspended start is not offered and fails with ERROR_NOT_SUPPORTED, and a null start
    // routine fails with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateThread(nullptr, 0, &RunUntilGo, &context, CREATE_SUSPENDED, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, &context, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    Handles e{ManualEvent()};
    DWORD code = 0;
    // An event handle is not a thread, so GetExitCodeThread fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(GetExitCodeThread(e[0], &code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// ---- critical sections ---------------------------------------------------------

bool TryEnterElsewhere(CRITICAL_SECTION* section)
{
    bool entered = false;
    // The attempt comes from a new thread, which never owns the section. If it gets in, it leaves
    // at once and the section is as it was.
    std::thread([&] {
        entered = TryEnterCriticalSection(section);
        if (entered) LeaveCriticalSection(section);
    }).join();
    return entered;
}

TEST(CriticalSection, IsRecursiveForItsOwnerAndClosedToOthers)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    // A try-enter by the owner succeeds and brings the depth to three, so three leaves are needed
    // before another thread can enter.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    EXPECT_FALSE(TryEnterElsewhere(&section));
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    EXPECT_FALSE(TryEnterElsewhere(&section)); // still entered once
    LeaveCriticalSection(&section);
    EXPECT_TRUE(TryEnterElsewhere(&section));
    DeleteCriticalSection(&section);
}

TEST(CriticalSection, ExcludesOtherThreads)
{
    // The same run is made with spin count 0 and with spin count 4000.
    for (DWORD spin : {0u, 4000u}) {
        CRITICAL_SECTION section;
        ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, spin));
        constexpr int kThreads = 4;
        constexpr int kRounds = 20000;
        long counter = 0; // plain on purpose: only the section guards it
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    EnterCriticalSection(&section);
                    EnterCriticalSection(&section);
                    // The separate read and write lose increments whenever two threads overlap, so
                    // a total of 4 × 20000 = 80000 shows exclusion held. Entering twice also
                    // checks recursion under contention.
                    counter = counter + 1;
                    LeaveCriticalSection(&section);
                    LeaveCriticalSection(&section);
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds) << "spin " << spin;
        DeleteCriticalSection(&section);
    }
}

} // namespace
