// The relocator of template and cloud channels: relative references are
// taken below the channel's base folder.
#pragma once

#include "Lib/reader/PathRelocator.h"

namespace QvLib {

class FullPathRelocator : public IPathRelocator {
public:
    FullPathRelocator(CStringW baseFolder, ReferenceScope scope) : m_baseFolder(std::move(baseFolder)), m_scope(scope)
    {
    }

    // Local scope: a web address or an absolute path unchanged, a relative
    // one joined to the base folder. Confined scope: ConfineReference.
    CStringW RelocatePath(const CStringW& path) override;
    CStringW RelocatePathVariant(const CStringW& path) override { return RelocatePath(path); }

private:
    CStringW m_baseFolder;
    ReferenceScope m_scope;
};

} // namespace QvLib
