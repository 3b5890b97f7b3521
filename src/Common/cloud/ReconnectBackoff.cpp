/*
 * Paces reconnect attempts: each Wait lengthens the back-off, then sleeps a randomly shortened
 * share of it on the current clock under m_lock, returning early once Stop sets the flag and
 * signals m_wake. ConnectionEnded resets the length after a stable connection, and Rearm clears
 * the stop.
 */
#include "Common/cloud/ReconnectBackoff.h"

#include "Platform/Time/Clock.h"

#include <algorithm>
#include <random>

namespace Orvex {

bool ReconnectBackoff::Wait()
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The length grows before the sleep: 0 gives 1000, then 2000, 4000 … 32000, and 64000 is
    // clamped to 60000.
    m_lastMs = m_lastMs == 0 ? kFirstMs : std::min(m_lastMs * 2, kMaxMs);
    static thread_local std::minstd_rand random{std::random_device{}()};
    // For example, 4000 gives a wait from 3000 to 4000 ms.
    const unsigned wait = m_lastMs - std::uniform_int_distribution<unsigned>(0, m_lastMs / 4)(random);
    QvPlatform::IClock& clock = QvPlatform::CurrentClock();
    const std::uint64_t deadline = clock.MonotonicNanoseconds() + std::uint64_t{wait} * 1000000;
    while (!m_stopped && clock.MonotonicNanoseconds() < deadline)
        clock.WaitUntil(lock, m_wake, deadline);
    return !m_stopped;
}

void ReconnectBackoff::ConnectionEnded(std::uint64_t lastedNs)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (lastedNs >= kStableConnectionNs) m_lastMs = 0;
}

void ReconnectBackoff::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopped = true;
    }
    m_wake.notify_all();
}

void ReconnectBackoff::Rearm()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_stopped = false;
}

bool ReconnectBackoff::Stopped() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopped;
}

} // namespace Orvex
