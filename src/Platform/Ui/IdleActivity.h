// The soft screensaver's sign of the user: the X server's idle counter
// (how long no input device was used) falls back when someone types,
// clicks or moves the pointer, whichever program has the focus, and reading
// it sees no key. Two falls are not taken: one where the pointer moved,
// since the screensaver window judges pointer motion itself (it lets small
// moves and those right after its start pass), and one no older than input
// the program faked itself (a parked pointer, a restarted idle count).
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <optional>

namespace QvPlatform {

struct IdleReading {
    std::uint64_t idleMilliseconds;
    // Since the program last faked input itself; none: never.
    std::optional<std::uint64_t> sinceOwnInputMilliseconds;
    // The pointer's screen position; none: unknown (counts as not moved).
    std::optional<POINT> pointer;
};

class IdleActivity {
public:
    // Takes the next reading; true when the counter fell since the previous
    // one while the pointer stayed where it was and the fall is younger
    // than the program's own input. The first reading only sets the
    // baseline.
    bool Sample(const IdleReading& reading);

private:
    std::optional<IdleReading> m_last;
};

} // namespace QvPlatform
