// The base through which the coordinate manager, the renderers and the media
// objects map a channel's file references to local files.
#pragma once

#include "Lib/reader/PathRelocator.h"
#include "Platform/Win/CString.h"

#include <memory>

namespace QvLib {

class LocalPathRelocator {
public:
    virtual ~LocalPathRelocator() = default;

    // Replaces the relocator held; an empty one maps nothing.
    virtual void SetPathRelocator(std::shared_ptr<IPathRelocator> relocator) { m_relocator = std::move(relocator); }

    // The relocator's answer, or the path unchanged when there is no
    // relocator or it answers nothing.
    CStringW GetLocalPath(const CStringW& path) const;

private:
    std::shared_ptr<IPathRelocator> m_relocator;
};

} // namespace QvLib
