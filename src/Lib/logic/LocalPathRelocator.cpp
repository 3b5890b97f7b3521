/*
 * Maps a file reference through the held relocator, keeping the path when none answers.
 */
#include "Lib/logic/LocalPathRelocator.h"

namespace QvLib {

CStringW LocalPathRelocator::GetLocalPath(const CStringW& path) const
{
    if (!m_relocator) return path;
    CStringW local = m_relocator->RelocatePath(path);
    return local.IsEmpty() ? path : local;
}

} // namespace QvLib
