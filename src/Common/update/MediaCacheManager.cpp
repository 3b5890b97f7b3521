/*
 * Keeps two path-keyed maps of cached media behind one mutex. The first is filled by AddMedia,
 * which adds only new keys, and ClearCache empties it at once. The shared map is overwritten by
 * SetSharedMedia and pruned in a mark-and-sweep: ResetUsedFlags clears every used flag, users set
 * it again, and RemoveUnusedMedia drops the entries still unmarked or null.
 */
#include "Common/update/MediaCacheManager.h"

#include "Utils/Log.h"

namespace QvCommon {

void MediaCacheManager::AddMedia(const CStringW& path, std::shared_ptr<CachedMedia> media)
{
    std::lock_guard lock(m_lock);
    // try_emplace keeps the first object for a path; a later add for the same path is ignored.
    m_media.try_emplace(path, std::move(media));
}

std::shared_ptr<CachedMedia> MediaCacheManager::GetMedia(const CStringW& path)
{
    std::lock_guard lock(m_lock);
    const auto it = m_media.find(path);
    return it == m_media.end() ? nullptr : it->second;
}

void MediaCacheManager::SetSharedMedia(const CStringW& path, std::shared_ptr<CachedMedia> media)
{
    std::lock_guard lock(m_lock);
    m_sharedMedia.insert_or_assign(path, std::move(media));
}

std::shared_ptr<CachedMedia> MediaCacheManager::GetSharedMedia(const CStringW& path)
{
    std::lock_guard lock(m_lock);
    const auto it = m_sharedMedia.find(path);
    return it == m_sharedMedia.end() ? nullptr : it->second;
}

void MediaCacheManager::ResetUsedFlags()
{
    std::lock_guard lock(m_lock);
    for (auto& [_, media] : m_sharedMedia)
        if (media) media->SetUsed(false);
}

void MediaCacheManager::RemoveUnusedMedia()
{
    Map removed; // released after the lock, in case an object's destructor reaches the cache
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_sharedMedia.begin(); it != m_sharedMedia.end();) {
            // Null entries go along with unused ones, and extract moves the node out without
            // destroying its object under the lock.
            if (!it->second || !it->second->IsUsed())
                removed.insert(m_sharedMedia.extract(it++));
            else
                ++it;
        }
    }
}

void MediaCacheManager::ClearCache()
{
    if (g_pLog) g_pLog->Printf(QvUtils::LOGFLAG_MCI, "MediaCacheManager::ClearCache");
    Map removed;
    {
        std::lock_guard lock(m_lock);
        // The swap moves every entry out, so their destruction runs after the lock is released.
        removed.swap(m_media);
    }
}

void InstallMediaCacheManager()
{
    SetMediaCacheMaker([]() -> std::unique_ptr<IMediaCacheManager> { return std::make_unique<MediaCacheManager>(); });
}

} // namespace QvCommon
