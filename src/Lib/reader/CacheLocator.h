// Finds the cached local copy of a file that a channel names by its original
// location (a URL or a path). The classic channel map and the cloud
// cached-item map answer it; slides, media and the path relocation ask it.
#pragma once

#include "Platform/Win/CString.h"

namespace QvLib {

class ICacheLocator {
public:
    // The cached location recorded for the original location, or an empty text.
    virtual CStringW GetCachedLocation(const CStringW& originalLocation) = 0;
    // Reads the index again from its file; false when it cannot be read (the
    // index is then empty).
    virtual bool ReloadMap() = 0;

protected:
    // Owners delete the implementing object through its own type.
    ~ICacheLocator() = default;
};

} // namespace QvLib
