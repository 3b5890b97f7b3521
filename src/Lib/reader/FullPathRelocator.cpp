#include "Lib/reader/FullPathRelocator.h"

#include "Platform/Files/ShellPath.h"
#include "Utils/PathUtils.h"

namespace QvLib {

CStringW FullPathRelocator::RelocatePath(const CStringW& path)
{
    if (path.IsEmpty()) return path;
    if (m_scope == ReferenceScope::Confined) return ConfineReference(m_baseFolder, path);
    if (PathIsURLW(path.GetString()) || !PathIsRelativeW(path.GetString())) return path;
    return CStringW(QvUtils::CombinePath(m_baseFolder.View(), path.View()));
}

} // namespace QvLib
