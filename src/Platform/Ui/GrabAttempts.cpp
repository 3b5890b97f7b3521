#include "Platform/Ui/GrabAttempts.h"

#include "Platform/Time/Clock.h"
#include "Platform/Win/Messages.h"

#include <map>

namespace QvPlatform {
namespace {

// The attempts of the thread's timers: a timer procedure gets only its id.
thread_local std::map<UINT_PTR, GrabAttempts*> t_byTimer;

} // namespace

GrabAttempts::GrabAttempts(Attempt attempt, Outcome outcome)
    : m_attempt(std::move(attempt)), m_outcome(std::move(outcome))
{
}

GrabAttempts::~GrabAttempts() { Stop(); }

void GrabAttempts::Start()
{
    Stop();
    m_startedAt = CurrentClock().MonotonicNanoseconds();
    m_attempts = 0;
    m_timer = SetTimer(nullptr, 0, kRetryMilliseconds, &GrabAttempts::OnTimer);
    if (m_timer) t_byTimer[m_timer] = this;
    Try();
}

void GrabAttempts::Stop()
{
    if (!m_timer) return;
    KillTimer(nullptr, m_timer);
    t_byTimer.erase(m_timer);
    m_timer = 0;
}

void GrabAttempts::OnTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    const auto it = t_byTimer.find(timer);
    if (it != t_byTimer.end()) it->second->Try();
}

void GrabAttempts::Try()
{
    ++m_attempts;
    const bool taken = m_attempt();
    const bool patient =
        CurrentClock().MonotonicNanoseconds() - m_startedAt < kPatienceMilliseconds * 1'000'000ULL;
    // Without a timer there is no later attempt to wait for.
    if (!taken && patient && m_timer) return;
    const unsigned attempts = m_attempts;
    Stop();
    if (m_outcome) m_outcome(taken, attempts);
}

} // namespace QvPlatform
