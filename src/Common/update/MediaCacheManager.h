// The process's media cache: two maps behind one lock (see IMediaCacheManager).
#pragma once

#include "Utils/MediaCache.h"

#include <map>
#include <mutex>

namespace QvCommon {

// One per process, created and deleted by the global configuration. The
// slide change runs on the GUI thread; the maps are guarded all the same, so
// a slide built on another thread (the picture export) cannot corrupt them.
class MediaCacheManager final : public IMediaCacheManager {
public:
    MediaCacheManager() = default;
    ~MediaCacheManager() = default;
    MediaCacheManager(const MediaCacheManager&) = delete;
    MediaCacheManager& operator=(const MediaCacheManager&) = delete;

    void AddMedia(const CStringW& path, std::shared_ptr<CachedMedia> media) override;
    std::shared_ptr<CachedMedia> GetMedia(const CStringW& path) override;
    void SetSharedMedia(const CStringW& path, std::shared_ptr<CachedMedia> media) override;
    std::shared_ptr<CachedMedia> GetSharedMedia(const CStringW& path) override;
    void ResetUsedFlags() override;
    void RemoveUnusedMedia() override;

    // Logs "MediaCacheManager::ClearCache" under LOGFLAG_MCI.
    void ClearCache() override;

private:
    using Map = std::map<CStringW, std::shared_ptr<CachedMedia>>;

    std::mutex m_lock;
    Map m_media;
    Map m_sharedMedia;
};

// Hands this implementation to the global configuration, whose managers
// then hold one (the program does this before it creates them).
void InstallMediaCacheManager();

} // namespace QvCommon
