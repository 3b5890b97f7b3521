// How long the slide on screen has been shown: the seconds the application
// object's one-second tick counts for it, the slide ticks, and a pausable
// stopwatch in milliseconds on the process clock that the player renderer
// draws its progress bar from. GUI thread only.
#pragma once

#include "Common/render/D2DRendererPlayer.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>

class SlideTimer final : public QvCommon::ISlideElapsedTime {
public:
    // Everything 0, not running.
    void Clear() noexcept;
    // Both counters 0, the stopwatch started now and running.
    void Start();
    // Pausing keeps the time of the pause; resuming moves the start forward
    // by the paused time, so the elapsed time continues where it stopped.
    // Setting the state it already has changes nothing.
    void SetRunning(bool running);
    bool IsRunning() const noexcept { return m_running; }
    // Milliseconds since the start, less the paused time; the low 32 bits.
    std::uint32_t GetElapsedMs() const override;

    void CountSecond() noexcept { ++m_shownSeconds; }
    void CountTick() noexcept { ++m_ticks; }
    int GetTicks() const noexcept { return m_ticks; }
    // The slide tick compares these with the slide's run seconds and puts
    // them back when a slide continues after a re-read.
    int GetShownSeconds() const noexcept { return m_shownSeconds; }
    void SetShownSeconds(int seconds) noexcept { m_shownSeconds = seconds; }

private:
    int m_shownSeconds = 0;
    int m_ticks = 0;
    ULONGLONG m_startTime = 0; // milliseconds of GetTickCount64
    ULONGLONG m_pauseTime = 0;
    bool m_running = false;
};
