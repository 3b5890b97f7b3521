// The media cache as its holders see it: objects that slide objects build
// from files, kept by the file's path so that a later slide, or a rebuilt
// display of the same slide, takes the existing object instead of building
// it again. Two independent maps: the first keeps the first object stored for
// a path until the whole map is cleared (the tickers of global objects); the
// second keeps the latest object stored for a path and is thinned out by a
// mark-and-sweep pair of operations (the paging states of XML widgets). The
// manager does not know the objects' types: they share the base CachedMedia,
// which carries the used flag of the sweep.
#pragma once

#include "Platform/Win/CString.h"

#include <atomic>
#include <memory>

namespace QvCommon {

// The common base of every object kept in the media cache. Its users set the
// used flag when they take the object from the second map or put it there;
// the manager clears and tests it. A new object counts as used.
class CachedMedia {
public:
    virtual ~CachedMedia() = default;

    bool IsUsed() const { return m_bUsed.load(std::memory_order_relaxed); }
    void SetUsed(bool used) { m_bUsed.store(used, std::memory_order_relaxed); }

protected:
    CachedMedia() = default;
    CachedMedia(const CachedMedia& other) : m_bUsed(other.IsUsed()) {}
    CachedMedia& operator=(const CachedMedia& other)
    {
        SetUsed(other.IsUsed());
        return *this;
    }

private:
    std::atomic<bool> m_bUsed{true};
};

// What the slide model asks of the media cache. Keys are compared exactly
// (case-sensitive). No operation fails: a missing path gives an empty pointer.
class IMediaCacheManager {
public:
    // Stores the object under the path unless the first map has the path
    // already (the first stored object stays).
    virtual void AddMedia(const CStringW& path, std::shared_ptr<CachedMedia> media) = 0;
    // The first map's object for the path, or empty.
    virtual std::shared_ptr<CachedMedia> GetMedia(const CStringW& path) = 0;
    // Stores the object under the path in the second map, replacing one stored before.
    virtual void SetSharedMedia(const CStringW& path, std::shared_ptr<CachedMedia> media) = 0;
    // The second map's object for the path, or empty.
    virtual std::shared_ptr<CachedMedia> GetSharedMedia(const CStringW& path) = 0;
    // Clears the used flag of every object in the second map.
    virtual void ResetUsedFlags() = 0;
    // Removes every entry of the second map whose object's used flag is clear.
    virtual void RemoveUnusedMedia() = 0;
    // Empties the first map, which ends the sharing of global tickers; the
    // second map is kept (its own sweep thins it out).
    virtual void ClearCache() = 0;
    virtual ~IMediaCacheManager() = default;
};

// The global configuration creates the process's media cache through the
// maker that the cache's implementation hands in (the configuration lies
// below it); without one it has no cache, which every holder accepts.
using MediaCacheMaker = std::unique_ptr<IMediaCacheManager> (*)();
void SetMediaCacheMaker(MediaCacheMaker maker);
// A new cache from the maker handed in, or null.
std::unique_ptr<IMediaCacheManager> MakeMediaCache();

} // namespace QvCommon

