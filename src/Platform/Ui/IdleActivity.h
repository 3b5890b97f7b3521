// The soft screensaver's sign of the user: the X server's idle counter
// (how long no input device was used) falls back when someone types or
// moves the pointer, whichever program has the focus, and reading it sees
// no key. Input the program fakes itself (a parked pointer, a reset idle
// count) also sets the counter back; such a fall is no user's.
#pragma once

#include <cstdint>
#include <optional>

namespace QvPlatform {

class IdleActivity {
public:
    // Takes the next reading of the idle counter (milliseconds) and the time
    // since the program last faked input itself (none: never); true when the
    // counter fell since the previous reading and the fall is younger than
    // the program's own input. The first reading only sets the baseline.
    bool Sample(std::uint64_t idleMilliseconds, std::optional<std::uint64_t> sinceOwnInputMilliseconds);

private:
    std::optional<std::uint64_t> m_lastIdle;
};

} // namespace QvPlatform
