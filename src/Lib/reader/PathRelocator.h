// Where a path stored in a channel is found: for a cached channel the copy
// of the file in the local cache. Feeds of tickers and data widgets and the
// time-zone documents of clocks are read through it.
#pragma once

#include "Platform/Win/CString.h"

namespace QvLib {

class IPathRelocator {
public:
    // The path to open for the stored one; an empty result means no path.
    virtual CStringW RelocatePath(const CStringW& storedPath) = 0;
    virtual ~IPathRelocator() = default;
};

} // namespace QvLib
