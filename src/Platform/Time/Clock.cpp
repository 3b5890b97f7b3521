/*
 * RealClock reads clock_gettime and sleeps with nanosleep; an atomic pointer picks the clock
 * CurrentClock returns, falling back to RealClock. ManualClock keeps its UTC and monotonic values
 * under m_mutex. Its WaitUntil registers a Waiter holding the caller's mutex and condition
 * variable, and each move of the monotonic counter runs WakeDueWaiters, which removes the due
 * waiters and notifies each under its own mutex. m_waking counts passes still using the waiters
 * they took, so a waiter stays in WaitUntil until none remains.
 */
#include "Platform/Time/Clock.h"

#include "Platform/Win/FileTimeValue.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>

namespace QvPlatform {
namespace {

class RealClock final : public IClock {
public:
    ULONGLONG UtcNow() override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
    }

    ULONGLONG MonotonicNanoseconds() override
    {
        timespec ts{};
        // CLOCK_BOOTTIME keeps counting through suspend.
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ULL + static_cast<ULONGLONG>(ts.tv_nsec);
    }

    void Sleep(DWORD milliseconds) override
    {
        if (milliseconds == 0) {
            sched_yield();
            return;
        }
        if (milliseconds == INFINITE) {
            // INFINITE never returns; a day-long nanosleep is repeated.
            for (;;) {
                timespec day{86400, 0};
                nanosleep(&day, nullptr);
            }
        }
        // 2500 ms becomes 2 s and 500,000,000 ns; nanosleep writes the time left into rest, so a
        // retry waits only that.
        timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        // A signal interrupts nanosleep; the caller still expects the whole wait.
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
    }

    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, ULONGLONG deadline) override
    {
        const ULONGLONG now = MonotonicNanoseconds();
        if (now >= deadline) return;
        // A day at most, so that no deadline overflows the steady clock's
        // arithmetic; returning early is allowed.
        constexpr ULONGLONG kLongest = 86'400'000'000'000ULL;
        wake.wait_for(lock, std::chrono::nanoseconds(std::min(deadline - now, kLongest)));
    }
};

std::atomic<IClock*> g_clock{nullptr};

} // namespace

IClock& SystemClock()
{
    static RealClock clock;
    return clock;
}

IClock& CurrentClock()
{
    IClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : SystemClock();
}

void SetClock(IClock* clock) { g_clock.store(clock, std::memory_order_release); }

ScopedClock::ScopedClock(IClock& clock) : m_previous(g_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { g_clock.store(m_previous, std::memory_order_release); }

ManualClock::ManualClock(ULONGLONG utcNow, ULONGLONG monotonicNanoseconds)
    : m_utc(utcNow), m_monotonic(monotonicNanoseconds)
{
}

ULONGLONG ManualClock::UtcNow()
{
    std::lock_guard lock(m_mutex);
    return m_utc;
}

ULONGLONG ManualClock::MonotonicNanoseconds()
{
    std::lock_guard lock(m_mutex);
    return m_monotonic;
}

void ManualClock::Sleep(DWORD milliseconds)
{
    // The hook is copied under the lock and called outside it, so it may call back into the clock
    // without deadlocking.
    std::function<void(DWORD)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_sleeps.push_back(milliseconds);
        hook = m_hook;
    }
    Advance(std::chrono::milliseconds(milliseconds));
    if (hook) hook(milliseconds);
}

void ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, ULONGLONG deadline)
{
    // Lives on this stack frame, so its pointer must be out of m_waiters, and out of every
    // WakeDueWaiters pass, before returning.
    Waiter self{lock.mutex(), &wake, deadline};
    {
        std::lock_guard guard(m_mutex);
        if (m_monotonic >= deadline) return;
        m_waiters.push_back(&self);
    }
    // Lets AwaitWaiters see the new waiter.
    m_changed.notify_all();
    // The caller's lock stays held from the look at the counter until wait()
    // releases it, and WakeDueWaiters takes that lock before it notifies: an
    // advance in between cannot go unseen.
    wake.wait(lock);
    // Leave without the caller's lock, which a WakeDueWaiters that took this
    // waiter may still need before it is done with it.
    lock.unlock();
    {
        std::unique_lock guard(m_mutex);
        std::erase(m_waiters, &self);
        // A pass that took self may still lock its mutex and notify; waiting for m_waking to reach
        // 0 keeps self alive until it is done.
        m_changed.wait(guard, [this] { return m_waking == 0; });
    }
    lock.lock();
}

void ManualClock::WakeDueWaiters()
{
    std::vector<Waiter*> due;
    {
        std::lock_guard guard(m_mutex);
        // Moves the waiters not yet due to the front; the due ones, left at the back, are taken
        // out.
        const auto firstDue = std::partition(m_waiters.begin(), m_waiters.end(),
                                             [this](const Waiter* w) { return w->deadline > m_monotonic; });
        if (firstDue == m_waiters.end()) return;
        due.assign(firstDue, m_waiters.end());
        m_waiters.erase(firstDue, m_waiters.end());
        // Raised before m_mutex is released, so a waiter leaving WaitUntil sees that a pass is in
        // progress.
        ++m_waking;
    }
    for (Waiter* waiter : due) {
        std::lock_guard guard(*waiter->mutex);
        waiter->wake->notify_all();
    }
    {
        std::lock_guard guard(m_mutex);
        --m_waking;
    }
    m_changed.notify_all();
}

bool ManualClock::AwaitWaiters(std::size_t count, std::chrono::milliseconds bound)
{
    std::unique_lock guard(m_mutex);
    // False when the bound passes first.
    return m_changed.wait_for(guard, bound, [&] { return m_waiters.size() >= count; });
}

void ManualClock::SetUtcNow(ULONGLONG fileTimeTicks)
{
    std::lock_guard lock(m_mutex);
    m_utc = fileTimeTicks;
}

void ManualClock::SetMonotonicNanoseconds(ULONGLONG nanoseconds)
{
    {
        std::lock_guard lock(m_mutex);
        m_monotonic = nanoseconds;
    }
    WakeDueWaiters();
}

void ManualClock::Advance(std::chrono::nanoseconds duration)
{
    const auto ns = static_cast<ULONGLONG>(duration.count());
    {
        std::lock_guard lock(m_mutex);
        // UTC moves in 100 ns ticks: 1 ms, which is 1,000,000 ns, adds 10,000.
        m_utc += ns / 100;
        m_monotonic += ns;
    }
    WakeDueWaiters();
}

std::vector<DWORD> ManualClock::Sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

void ManualClock::SetSleepHook(std::function<void(DWORD)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

} // namespace QvPlatform
