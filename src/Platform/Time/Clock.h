// The process's source of time. Every time query and every wait of the port
// layer goes through the current clock, so that tests can replace the system
// clock with a ManualClock and run hours of waiting in microseconds.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace QvPlatform {

class IClock {
public:
    // Now, in UTC, as FILETIME ticks (100 ns since 1601-01-01).
    virtual ULONGLONG UtcNow() = 0;
    // A monotonic counter in nanoseconds; only differences are meaningful.
    virtual ULONGLONG MonotonicNanoseconds() = 0;
    // Waits the given time (INFINITE waits for ever on the system clock);
    // 0 gives up the rest of the time slice.
    virtual void Sleep(DWORD milliseconds) = 0;
    // Blocks on wake, whose mutex the caller has locked, until wake is
    // notified or the monotonic counter reaches deadline (nanoseconds). It
    // may also return early; callers check their condition and the time
    // again. The lock is held again on return.
    virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, ULONGLONG deadline) = 0;
    virtual ~IClock() = default;
};

// The real clock: the system's UTC time, the time since boot (suspend
// included, as the Windows tick count counts it) and real sleeping.
IClock& SystemClock();

// The clock in use now. Thread-safe; the clock set must outlive its use.
IClock& CurrentClock();
// Replaces the clock in use; null restores the system clock.
void SetClock(IClock* clock);

// Sets a clock for a scope and restores the previous one.
class ScopedClock {
public:
    explicit ScopedClock(IClock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    IClock* m_previous;
};

// A clock that moves only when told to. Sleep does not wait: it advances both
// the UTC time and the monotonic counter by the time asked for, records the
// request and then calls the sleep hook, if one is set (a test can stop a
// loop from there). WaitUntil waits without a time-out of its own: moving
// the monotonic counter (Advance, Sleep, SetMonotonicNanoseconds) wakes the
// waits whose deadline it reaches. Thread-safe.
class ManualClock : public IClock {
public:
    // 2024-01-01 00:00:00 UTC (TicksFromCivil(2024, 1, 1)).
    static constexpr ULONGLONG kDefaultStart = 133485408000000000ULL;

    explicit ManualClock(ULONGLONG utcNow = kDefaultStart, ULONGLONG monotonicNanoseconds = 0);

    ULONGLONG UtcNow() override;
    ULONGLONG MonotonicNanoseconds() override;
    void Sleep(DWORD milliseconds) override;
    void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, ULONGLONG deadline) override;

    void SetUtcNow(ULONGLONG fileTimeTicks);
    void SetMonotonicNanoseconds(ULONGLONG nanoseconds);
    // Moves both the UTC time and the monotonic counter forward.
    void Advance(std::chrono::nanoseconds duration);

    // The durations passed to Sleep, oldest first.
    std::vector<DWORD> Sleeps() const;
    // Called after each Sleep has advanced the clock, outside the clock's lock.
    void SetSleepHook(std::function<void(DWORD milliseconds)> hook);

    // Blocks until at least count threads wait in WaitUntil for a deadline
    // the clock has not reached, so that a test advances the clock only once
    // the waits it means to end (or to keep) have begun. False when that has
    // not happened within the bound of real time, which only keeps a faulty
    // build from hanging.
    bool AwaitWaiters(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10));

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* wake;
        ULONGLONG deadline;
    };

    // Wakes the waits whose deadline the monotonic counter has reached.
    void WakeDueWaiters();

    mutable std::mutex m_mutex;
    ULONGLONG m_utc;
    ULONGLONG m_monotonic;
    std::vector<DWORD> m_sleeps;
    std::function<void(DWORD)> m_hook;
    std::vector<Waiter*> m_waiters; // waiting for a deadline not yet reached
    int m_waking = 0;               // WakeDueWaiters calls still using waiters they took
    std::condition_variable m_changed;
};

} // namespace QvPlatform
