#include "Platform/Time/Clock.h"

#include "Platform/Win/FileTimeValue.h"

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
            for (;;) {
                timespec day{86400, 0};
                nanosleep(&day, nullptr);
            }
        }
        timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        // A signal interrupts nanosleep; the caller still expects the whole wait.
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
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
    std::function<void(DWORD)> hook;
    {
        std::lock_guard lock(m_mutex);
        m_utc += static_cast<ULONGLONG>(milliseconds) * 10000ULL;
        m_monotonic += static_cast<ULONGLONG>(milliseconds) * 1000000ULL;
        m_sleeps.push_back(milliseconds);
        hook = m_hook;
    }
    if (hook) hook(milliseconds);
}

void ManualClock::SetUtcNow(ULONGLONG fileTimeTicks)
{
    std::lock_guard lock(m_mutex);
    m_utc = fileTimeTicks;
}

void ManualClock::SetMonotonicNanoseconds(ULONGLONG nanoseconds)
{
    std::lock_guard lock(m_mutex);
    m_monotonic = nanoseconds;
}

void ManualClock::Advance(std::chrono::nanoseconds duration)
{
    const auto ns = static_cast<ULONGLONG>(duration.count());
    std::lock_guard lock(m_mutex);
    m_utc += ns / 100;
    m_monotonic += ns;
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
