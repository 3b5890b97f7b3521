// A grab of keyboard and pointer that another client may hold for a moment
// (its menu is open, a key is held down): tried at once and then again on a
// timer of the calling thread, until it is taken or the patience, on the
// current clock, has run out. The outcome is reported once, so that the
// screensaver can say when keys may reach the windows below it.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <functional>

namespace QvPlatform {

class GrabAttempts {
public:
    static constexpr UINT kRetryMilliseconds = 100;
    static constexpr ULONGLONG kPatienceMilliseconds = 5000;

    // attempt: tries the grab, true when it was taken. outcome: told once,
    // with whether it was taken and after how many attempts.
    using Attempt = std::function<bool()>;
    using Outcome = std::function<void(bool taken, unsigned attempts)>;

    GrabAttempts(Attempt attempt, Outcome outcome);
    // Stops trying; no outcome is told after this.
    ~GrabAttempts();
    GrabAttempts(const GrabAttempts&) = delete;
    GrabAttempts& operator=(const GrabAttempts&) = delete;

    // Tries now and, when that failed, on the timer; a start while trying
    // starts over.
    void Start();
    // Stops trying without an outcome.
    void Stop();
    bool Trying() const { return m_timer != 0; }

private:
    static void OnTimer(HWND, UINT, UINT_PTR timer, DWORD);
    void Try();

    const Attempt m_attempt;
    const Outcome m_outcome;
    UINT_PTR m_timer = 0;
    ULONGLONG m_startedAt = 0; // monotonic nanoseconds
    unsigned m_attempts = 0;
};

} // namespace QvPlatform
