/*
 * The first call, and the first after kIntervalNanoseconds, starts an interval and hands back the
 * count withheld in the previous one; kPassesPerInterval calls pass per interval, and later ones
 * are counted.
 */
#include "Platform/Time/RateWindow.h"

#include <utility>

namespace QvPlatform {

RateWindow::Verdict RateWindow::Admit(ULONGLONG now)
{
    Verdict verdict;
    if (Ended(now)) {
        verdict.withheldBefore = TakeWithheld();
        m_intervalStart = now;
        m_passed = 0;
    }
    if (m_passed >= kPassesPerInterval) {
        ++m_withheld;
        verdict.pass = false;
        return verdict;
    }
    ++m_passed;
    return verdict;
}

bool RateWindow::Ended(ULONGLONG now) const
{
    return !m_intervalStart || now - *m_intervalStart >= kIntervalNanoseconds;
}

unsigned long RateWindow::TakeWithheld() { return std::exchange(m_withheld, 0); }

} // namespace QvPlatform
