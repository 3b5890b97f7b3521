/*
 * Implements the source comparison and the millisecond cut both engines use.
 */
#include "Common/media/MediaEngineRules.h"

#include "Platform/Win/CString.h"

#include <cmath>

namespace QvCommon {

bool SameSource(const std::wstring& a, const std::wstring& b) { return QvPlatform::CompareNoCase(a, b) == 0; }

std::int64_t WholeMilliseconds(double seconds)
{
    // NaN, zero and negatives give 0; the 1e-6 nudge turns 1899.9999999 into 1900.
    if (!(seconds > 0)) return 0;
    return static_cast<std::int64_t>(std::floor(seconds * 1000 + 1e-6));
}

} // namespace QvCommon
