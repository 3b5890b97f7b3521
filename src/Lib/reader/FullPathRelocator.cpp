#include "Lib/reader/FullPathRelocator.h"

#include "Platform/Files/ShellPath.h"
#include "Utils/PathUtils.h"

namespace QvLib {

namespace {

bool IsRelativeReference(const CStringW& path)
{
    return !PathIsURLW(path.GetString()) && PathIsRelativeW(path.GetString());
}

// The folder part of a path, written with '/', or empty for a bare name.
CStringW FolderOf(const CStringW& path)
{
    const std::wstring& text = path.Str();
    const std::size_t separator = text.find_last_of(L"/\\");
    return separator == std::wstring::npos ? CStringW() : CStringW(text.substr(0, separator));
}

// Two relative paths joined; an empty one adds nothing.
CStringW Join(const CStringW& outer, const CStringW& inner)
{
    if (outer.IsEmpty()) return inner;
    if (inner.IsEmpty()) return outer;
    return CStringW(outer.Str() + L'/' + inner.Str());
}

} // namespace

CStringW FullPathRelocator::RelocatePath(const CStringW& path)
{
    if (path.IsEmpty()) return path;
    // A document's reference is joined to the document's folder first, so
    // that the confinement below judges where it really leads.
    const CStringW reference = IsRelativeReference(path) ? Join(m_documentFolder, path) : path;
    if (m_scope == ReferenceScope::Confined) return ConfineReference(m_baseFolder, reference);
    if (!IsRelativeReference(reference)) return reference;
    return CStringW(QvUtils::CombinePath(m_baseFolder.View(), reference.View()));
}

std::shared_ptr<IPathRelocator> FullPathRelocator::ForDocument(const CStringW& document)
{
    if (document.IsEmpty() || IsRemoteAddress(document)) return nullptr;
    if (IsRelativeReference(document))
        return std::shared_ptr<IPathRelocator>(
            new FullPathRelocator(m_baseFolder, m_scope, Join(m_documentFolder, FolderOf(document))));
    // An absolute document lies outside a confined channel's folder.
    if (m_scope == ReferenceScope::Confined || PathIsURLW(document.GetString())) return nullptr;
    return std::make_shared<FullPathRelocator>(FolderOf(document), m_scope);
}

} // namespace QvLib
