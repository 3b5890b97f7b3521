// How often something repeated is let through: the first few times of each
// minute pass, the rest are only counted, and the count is handed over once
// that minute has ended, so that a flood leaves a few lines and a number.
// Minutes run on the monotonic time of the current clock (Clock.h). Not
// thread-safe: its owner guards it.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <optional>

namespace QvPlatform {

class RateWindow {
public:
    static constexpr unsigned kPassesPerInterval = 5;
    static constexpr ULONGLONG kIntervalNanoseconds = 60'000'000'000ULL;

    struct Verdict {
        bool pass = true;
        // What was withheld in the interval that ended before this event,
        // to be reported ahead of it.
        unsigned long withheldBefore = 0;
    };

    // One more event at now (monotonic nanoseconds).
    Verdict Admit(ULONGLONG now);
    // Whether the interval of the last event has ended by now.
    bool Ended(ULONGLONG now) const;
    // The count withheld so far, which starts again at 0.
    unsigned long TakeWithheld();

private:
    std::optional<ULONGLONG> m_intervalStart;
    unsigned m_passed = 0;
    unsigned long m_withheld = 0;
};

} // namespace QvPlatform
