/*
 * Each report asks the RateWindow under m_lock, then calls the sink outside the lock: first the
 * count of lines withheld in the last interval, then the line itself if it passes.
 */
#include "Platform/Time/LineLimit.h"

#include "Platform/Time/Clock.h"

namespace QvPlatform {

LineLimit::LineLimit(Sink sink, WithheldLine withheld) : m_sink(std::move(sink)), m_withheld(std::move(withheld)) {}

LineLimit::~LineLimit()
{
    if (const unsigned long withheld = m_window.TakeWithheld()) m_sink(m_withheld(withheld));
}

void LineLimit::Report(const std::string& line)
{
    RateWindow::Verdict verdict;
    {
        std::lock_guard lock(m_lock);
        verdict = m_window.Admit(CurrentClock().MonotonicNanoseconds());
    }
    if (verdict.withheldBefore > 0) m_sink(m_withheld(verdict.withheldBefore));
    if (verdict.pass) m_sink(line);
}

} // namespace QvPlatform
