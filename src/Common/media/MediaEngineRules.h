// Rules the DirectShow and WMP engines share: how they compare sources and
// how they cut times.
#pragma once

#include <cstdint>
#include <string>

namespace QvCommon {

// Two media sources name the same medium: equal without regard to case.
bool SameSource(const std::wstring& a, const std::wstring& b);

// Seconds cut to whole milliseconds (a value a hair under a millisecond, as
// 1.9 is in binary, counts as that millisecond).
std::int64_t WholeMilliseconds(double seconds);

} // namespace QvCommon
