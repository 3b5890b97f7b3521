#include "Platform/Ui/IdleActivity.h"

namespace QvPlatform {

namespace {

// The server counts in milliseconds and our own clock is read after the
// faked input was acknowledged: an idle time this close to the time since
// our own input is that input.
constexpr std::uint64_t kOwnInputMargin = 20;

bool PointerMoved(const std::optional<POINT>& before, const std::optional<POINT>& now)
{
    return before && now && (before->x != now->x || before->y != now->y);
}

} // namespace

bool IdleActivity::Sample(const IdleReading& reading)
{
    const std::optional<IdleReading> last = m_last;
    m_last = reading;
    if (!last || reading.idleMilliseconds >= last->idleMilliseconds) return false;
    if (PointerMoved(last->pointer, reading.pointer)) return false;
    return !reading.sinceOwnInputMilliseconds ||
           reading.idleMilliseconds + kOwnInputMargin < *reading.sinceOwnInputMilliseconds;
}

} // namespace QvPlatform
