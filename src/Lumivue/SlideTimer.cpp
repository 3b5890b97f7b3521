/*
 * A pausable stopwatch on GetTickCount64: the elapsed time is the end minus the start, where the
 * end is now while running and the pause time while paused.
 */
#include "Lumivue/SlideTimer.h"

#include "Platform/Time/Time.h"

void SlideTimer::Clear() noexcept
{
    *this = SlideTimer();
}

void SlideTimer::Start()
{
    m_shownSeconds = 0;
    m_ticks = 0;
    m_startTime = GetTickCount64();
    m_pauseTime = 0;
    m_running = true;
}

void SlideTimer::SetRunning(bool running)
{
    if (running == m_running) return;
    const ULONGLONG now = GetTickCount64();
    // Paused at 5000 with start 1000 (elapsed 4000) and resumed at 7000, the start becomes 3000,
    // so the elapsed time is still 4000.
    if (running)
        m_startTime += now - m_pauseTime;
    else
        m_pauseTime = now;
    m_running = running;
}

std::uint32_t SlideTimer::GetElapsedMs() const
{
    const ULONGLONG end = m_running ? GetTickCount64() : m_pauseTime;
    return static_cast<std::uint32_t>(end - m_startTime);
}
