#include "Platform/Time/LineLimit.h"

#include "Platform/Time/Clock.h"

namespace QvPlatform {

LineLimit::LineLimit(Sink sink, WithheldLine withheld) : m_sink(std::move(sink)), m_withheld(std::move(withheld)) {}

LineLimit::~LineLimit()
{
    if (m_withheldCount > 0) m_sink(m_withheld(m_withheldCount));
}

void LineLimit::Report(const std::string& line)
{
    std::string withheld;
    {
        std::lock_guard lock(m_lock);
        const ULONGLONG now = CurrentClock().MonotonicNanoseconds();
        if (!m_intervalStart || now - *m_intervalStart >= kIntervalNanoseconds) {
            if (m_withheldCount > 0) withheld = m_withheld(m_withheldCount);
            m_intervalStart = now;
            m_passed = 0;
            m_withheldCount = 0;
        }
        if (m_passed >= kLinesPerInterval) {
            ++m_withheldCount;
            return;
        }
        ++m_passed;
    }
    if (!withheld.empty()) m_sink(withheld);
    m_sink(line);
}

} // namespace QvPlatform
