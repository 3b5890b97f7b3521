// Counters: named variables that count down to, or up from, a target time and
// show the span through a text pattern ("DD days HH:MM:SS"). A text
// placeholder that names a counter shows its display text, recomputed at
// every read. Counters have no reference, slide-reference or placeholder form
// and are not cloned.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <ostream>

namespace QvLib {

class ICounterVariable {
public:
    // Indentation, "COUNTER $name", " {target;format;down}" ("up" for
    // direction 0; an empty target too, so that the counter reads back), and
    // a line end.
    virtual void Write(std::wostream& stream, int level) const = 0;
    virtual CStringW GetName() const = 0;
    // True when the target text is empty.
    virtual bool IsEmpty() const = 0;
    // The pattern with DD, HH, MM and SS replaced by the current span.
    virtual CStringW GetDisplayText(const CStringW& pattern) const = 0;
    // Direction 1 counts down; any other value counts up.
    virtual void Set(const CStringW& target, const CStringW& format, std::int32_t direction) = 0;
    virtual ~ICounterVariable() = default;
};

class CounterVariable : public ICounterVariable {
public:
    // Direction 1 counts down to the target; any other value counts up from
    // it and is kept as 0. The counter reads the local time from the port
    // layer's clock, which tests replace.
    CounterVariable(CStringW name, CStringW target, CStringW format, std::int32_t direction);

    void Write(std::wostream& stream, int level) const override;
    CStringW GetName() const override { return m_name; }
    bool IsEmpty() const override { return m_target.IsEmpty(); }
    CStringW GetDisplayText(const CStringW& pattern) const override;
    void Set(const CStringW& target, const CStringW& format, std::int32_t direction) override;

    // The target as a local file time, computed afresh from the clock: the
    // time-of-day, weekday, day and day/month forms roll over to their next
    // (counting down) or last (counting up) occurrence.
    ULONGLONG GetTargetTime() const;

    CStringW GetTarget() const { return m_target; }
    CStringW GetFormat() const { return m_format; }
    std::int32_t GetDirection() const { return m_direction; }

private:
    bool CountsDown() const { return m_direction == 1; }
    ULONGLONG TargetTimeAt(const SYSTEMTIME& today) const;

    CStringW m_name;
    CStringW m_target;
    CStringW m_format;
    std::int32_t m_direction;
};

} // namespace QvLib
