// The relocator of template and cloud channels, and of a channel read where
// it lies: relative references are taken below the channel's base folder.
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
    // References of a document below the base folder are relative to the
    // document's folder, and a confined channel's stay confined to the base
    // folder. Null for a document that is a web address or is refused.
    std::shared_ptr<IPathRelocator> ForDocument(const CStringW& document) override;

private:
    FullPathRelocator(CStringW baseFolder, ReferenceScope scope, CStringW documentFolder)
        : m_baseFolder(std::move(baseFolder)), m_scope(scope), m_documentFolder(std::move(documentFolder))
    {
    }

    CStringW m_baseFolder;
    ReferenceScope m_scope;
    // Where relative references start, relative to the base folder (empty:
    // the base folder itself).
    CStringW m_documentFolder;
};

} // namespace QvLib
