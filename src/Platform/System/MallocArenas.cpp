/*
 * Applies the arena bound through mallopt and trims free heap pages through malloc_trim.
 */
#include "Platform/System/MallocArenas.h"

#include <malloc.h>

#include <cstdlib>

namespace QvPlatform {

void BoundMallocArenas()
{
    if (std::getenv("MALLOC_ARENA_MAX")) return;
    mallopt(M_ARENA_MAX, kMallocArenas);
}

void ReleaseFreeMemory()
{
    malloc_trim(0);
}

} // namespace QvPlatform
