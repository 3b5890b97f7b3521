#include "Platform/Ui/IdleActivity.h"

namespace QvPlatform {

namespace {

// The server counts in milliseconds and our own clock is read after the
// faked input was acknowledged: an idle time this close to the time since
// our own input is that input.
constexpr std::uint64_t kOwnInputMargin = 20;

} // namespace

bool IdleActivity::Sample(std::uint64_t idleMilliseconds, std::optional<std::uint64_t> sinceOwnInputMilliseconds)
{
    const std::optional<std::uint64_t> last = m_lastIdle;
    m_lastIdle = idleMilliseconds;
    if (!last || idleMilliseconds >= *last) return false;
    return !sinceOwnInputMilliseconds || idleMilliseconds + kOwnInputMargin < *sinceOwnInputMilliseconds;
}

} // namespace QvPlatform
