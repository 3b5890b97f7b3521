// Maps a file reference as a channel stores it (relative, absolute or a web
// address, written on the author's side) to the path the player must use,
// for a cached channel the file in the local cache.
#pragma once

#include "Platform/Win/CString.h"

namespace QvLib {

class IPathRelocator {
public:
    // The path to use for a stored reference; an empty answer means none.
    virtual CStringW RelocatePath(const CStringW& path) = 0;
    // The form used for the sub-channel name of a placeholder slide.
    virtual CStringW RelocatePathVariant(const CStringW& path) = 0;
    virtual ~IPathRelocator() = default;
};

} // namespace QvLib
