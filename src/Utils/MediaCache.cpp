/*
 * Keeps the maker handed in through SetMediaCacheMaker and builds a new cache from it on each call
 * to MakeMediaCache, or none without one.
 */
#include "Utils/MediaCache.h"

#include <atomic>

namespace QvCommon {

namespace {

std::atomic<MediaCacheMaker> g_maker{nullptr};

} // namespace

void SetMediaCacheMaker(MediaCacheMaker maker) { g_maker.store(maker, std::memory_order_release); }

std::unique_ptr<IMediaCacheManager> MakeMediaCache()
{
    const MediaCacheMaker maker = g_maker.load(std::memory_order_acquire);
    return maker ? maker() : nullptr;
}

} // namespace QvCommon
