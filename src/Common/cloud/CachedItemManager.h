// The cloud edition's record of the files it downloads for its slides: for
// each file where it came from and where its copy lies, kept in memory by
// CachedItemManager and on disk in "replicationmap.json" of the data folder.
// Six kinds of record: the slide document's and the branding document's
// locations, the template archives, the font archive ("fontset"), the
// downloaded items and the local items (files the player makes itself).
//
// The file: a UTF-8 byte-order mark and one compact JSON object, members in
// the order "zvt_slides", "branding" (when present), "zvt_templates",
// "items", "localItems" (always) and "fontset" (when present). The reader
// takes UTF-8, UTF-16 and UTF-32 of either byte order (byte-order mark or
// zero-byte pattern), the keys "media" and "external" as items too, and
// leaves a member of the wrong JSON kind at its default.
//
// Rules beyond the plain record:
// - SaveMap writes a temporary file in the folder and renames it into place:
//   a reader that reloads meanwhile reads the old map or the new one whole.
// - A record whose cachedLocation does not lie inside the store folder is
//   dropped on reading: the map never leads the cache's clean-up or a player
//   to a file elsewhere.
// - No lock: one instance belongs to one thread; instances share the file.
#pragma once

#include "Lib/reader/CacheLocator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvex {

class CachedLocation {
public:
    const std::wstring& GetOriginalLocation() const { return originalLocation; }
    void SetOriginalLocation(const std::wstring& text) { originalLocation = text; }
    const std::wstring& GetCachedLocation() const { return cachedLocation; }
    void SetCachedLocation(const std::wstring& text) { cachedLocation = text; }
    bool IsInUse() const { return inUse; }
    void SetInUse(bool value) { inUse = value; }

private:
    std::wstring originalLocation;
    std::wstring cachedLocation;
    bool inUse = false; // met by the current update; never stored
};

class CachedItem : public CachedLocation {
public:
    const std::wstring& GetId() const { return id; }
    void SetId(const std::wstring& text) { id = text; }
    // FILETIME ticks (UTC) of the remote file; 0: unknown.
    std::int64_t GetTimestamp() const { return timestamp; }
    void SetTimestamp(std::int64_t value) { timestamp = value; }
    // Seconds since 1970 (UTC) a slide last used the item; 0: never recorded.
    std::int64_t GetLastTimeInSlide() const { return lastTimeInSlide; }
    void SetLastTimeInSlide(std::int64_t value) { lastTimeInSlide = value; }

private:
    std::wstring id;
    std::int64_t timestamp = 0;
    std::int64_t lastTimeInSlide = 0;
};

} // namespace Orvex

namespace QvLib {

// The cache locator of the cloud edition with the item operations its users need.
class ICachedItemManager : public ICacheLocator {
public:
    virtual void AddItem(std::unique_ptr<Orvex::CachedItem> item) = 0;
    virtual Orvex::CachedItem* FindItem(const std::wstring& originalLocation) = 0;
    virtual Orvex::CachedLocation* FindLocalItem(const std::wstring& originalLocation) = 0;
    virtual void AddLocalItem(std::unique_ptr<Orvex::CachedLocation> item) = 0;

protected:
    ~ICachedItemManager() = default;
};

} // namespace QvLib

namespace Orvex {

class CachedItemManager final : public QvLib::ICachedItemManager {
public:
    // The map file is folder joined with "replicationmap.json"; the store
    // folder, by default folder joined with "Store", is where every cached
    // file lies. Loads the file.
    explicit CachedItemManager(const std::wstring& folder, const std::wstring& storeFolder = {});

    // The cachedLocation of the first item, else the first local item, with
    // that original location; empty when none.
    CStringW GetCachedLocation(const CStringW& originalLocation) override;
    // Clear, then LoadMap; false when the file could not be read.
    bool ReloadMap() override;
    void AddItem(std::unique_ptr<CachedItem> item) override;
    CachedItem* FindItem(const std::wstring& originalLocation) override;
    CachedLocation* FindLocalItem(const std::wstring& originalLocation) override;
    void AddLocalItem(std::unique_ptr<CachedLocation> item) override;

    void AddTemplate(std::unique_ptr<CachedItem> item);
    CachedItem* FindTemplate(const std::wstring& originalLocation);
    CachedItem* FindItemById(const std::wstring& id);
    // The location when it exists and has that original location.
    CachedLocation* GetSlidesLocation(const std::wstring& originalLocation);
    CachedLocation* GetBrandingLocation(const std::wstring& originalLocation);
    void SetSlidesLocation(std::unique_ptr<CachedLocation> location);
    void SetBrandingLocation(std::unique_ptr<CachedLocation> location);
    void SetFontset(std::unique_ptr<CachedItem> fontset);
    CachedItem* GetFontset();

    // The text occurs inside some record's cachedLocation (case-sensitive).
    bool IsCachedLocationKnown(const std::wstring& text) const;
    void SetAllInUse(bool inUse);
    // Drops what the current update did not mark: the locations, the fontset,
    // templates and local items when unused; an item when unused and last in
    // a slide before now minus days (an unused item never in a slide goes).
    void RemoveUnused(int cachingPeriodDays);
    void Clear();
    // Adds what the file holds (without clearing first); false when the file
    // cannot be read or holds no JSON object (the map then stays as it was).
    bool LoadMap();
    // Whether the last LoadMap read the file.
    bool WasRead() const { return m_read; }
    // False, with the old file left as it was, when the file cannot be written.
    bool SaveMap() const;
    // The file's bytes as SaveMap writes them; without the times a slide last
    // used each item when withUseTimes is false (what the map says of the
    // files themselves).
    std::string Serialize(bool withUseTimes = true) const;

    const std::wstring& GetMapFile() const { return m_mapFile; }
    const std::vector<std::unique_ptr<CachedItem>>& Items() const { return m_items; }
    const std::vector<std::unique_ptr<CachedItem>>& Templates() const { return m_templates; }
    const std::vector<std::unique_ptr<CachedLocation>>& LocalItems() const { return m_localItems; }

private:
    bool InStore(const std::wstring& cachedLocation) const;

    std::unique_ptr<CachedLocation> m_slides;
    std::unique_ptr<CachedLocation> m_branding;
    std::vector<std::unique_ptr<CachedItem>> m_templates;
    std::vector<std::unique_ptr<CachedItem>> m_items;
    std::unique_ptr<CachedItem> m_fontset;
    std::vector<std::unique_ptr<CachedLocation>> m_localItems;
    std::wstring m_mapFile;
    bool m_read = false;
    std::string m_storeFolder; // normalised, '/' separators, no trailing one
};

} // namespace Orvex
