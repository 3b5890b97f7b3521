// The wait between the attempts of a push connection: 1 s after the first
// failure or loss, doubling up to 60 s, each wait shortened by up to a
// quarter at random so that many players do not come back in step; once a
// connection has stayed up for 60 s the next wait is 1 s again. Waits run on
// the current clock (Platform/Time), and Stop ends a wait at once, from any
// thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Orvex {

class ReconnectBackoff {
public:
    static constexpr unsigned kFirstMs = 1000;
    static constexpr unsigned kMaxMs = 60000;
    static constexpr std::uint64_t kStableConnectionNs = 60ULL * 1000 * 1000 * 1000;

    // Waits the next back-off; false when a stop ended it (or came before).
    bool Wait();
    // A connection that lasted this long (monotonic nanoseconds) has ended.
    void ConnectionEnded(std::uint64_t lastedNs);
    // Ends the running wait and every later one until Rearm.
    void Stop();
    void Rearm();
    bool Stopped() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopped = false;
    unsigned m_lastMs = 0; // the last wait; 0: none since a stable connection
};

} // namespace Orvex
