// The index of the classic edition's local cache: for every file a channel
// needs, where it came from (its original location, the key), under which
// name it lies in the cache folder and what the replicator has learned about
// it. ChannelMapManager keeps the index in memory and in the file
// "channel.map" of the engine's cache folder. The replicator owns one manager
// and fills it during an update; the player builds its own over the same
// folder to find cached files, and notices through IsChannelMapUpdated when
// another process rewrote the file.
//
// channel.map is XML in UTF-8: a root "records" with one "record" per entry,
// one element per line, indented by tabs. Elements holding a default value
// are left out and read back as that default. The manager has no lock: the
// replicator uses it from the monitor thread, the player from its GUI thread.
#pragma once

#include "Lib/reader/CacheLocator.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace QvCommon {

class IPlayerEngine;

// Where a widget data file names further files.
struct XmlSearchElement {
    CStringW rootElement;
    CStringW nodeName;
    bool isQrCode = false;
};

// One file of the cache; its original location is the key of the map that holds it.
struct CFileInfo {
    // Full path of the cached copy in the cache folder (a bare file name is
    // read as a name in that folder).
    CStringA cachedLocation{};
    bool distribute = true;     // to be copied into the cache
    bool monitor = false;       // examined for changes on every update
    bool include = true;        // cleared: the replicator does not add the record
    std::uint32_t fileType = 0; // 1 channel file, 2 local file, 3 resumable media, 7 XML and 9 JSON widget data ...
    bool changed = false;       // the remote file differs: to be downloaded
    std::int64_t timeStamp = 0; // remote FILETIME kept after an interrupted download, 0 after a complete one
    bool addChannelParameters = false;
    std::vector<XmlSearchElement> xmlSearchElements{};
    std::uint32_t maxElements = 0;       // most file names taken from a widget data file; not stored in the file
    std::vector<CStringA> parentFiles{}; // original locations of the channel files naming this file
    bool inUse = true;                   // named again during the current update
    bool checked = false;                // examined by the change check during the current update
    std::int64_t lastTimeInSlide = 0;    // seconds since 1970 (UTC) at which a channel last named the file
    bool local = false;                  // exists only in the cache (a generated picture)
};

// Gives a file that is new to the cache its cached location.
class IFileNameCreator {
public:
    // currentCachedLocation is null when the file has none yet.
    virtual bool CreateLocalFileName(CStringA& cachedLocation, const char* originalLocation,
                                     const char* currentCachedLocation) = 0;

protected:
    ~IFileNameCreator() = default;
};

class ChannelMapManager final : public QvLib::ICacheLocator {
public:
    // Keys are compared case-sensitively, byte by byte, which orders UTF-8
    // text by code point.
    using FileMap = std::map<CStringA, CFileInfo>;
    using LocalFileMap = std::map<CStringA, std::shared_ptr<CFileInfo>>;

    static constexpr const char* kMapFileName = "channel.map";

    // Reads the map file of the engine's cache folder; a file that cannot be
    // read is logged and leaves the maps empty.
    explicit ChannelMapManager(IPlayerEngine& engine);
    ~ChannelMapManager() = default;
    ChannelMapManager(const ChannelMapManager&) = delete;
    ChannelMapManager& operator=(const ChannelMapManager&) = delete;

    // The active record wins over a local one with the same key.
    CStringW GetCachedLocation(const CStringW& originalLocation) override;
    bool ReloadMap() override;

    // Adds the file's records to map (a record with the local flag to the
    // local map), each replacing one with the same key; on failure what was
    // added stays. A cached location that does not lie in the cache folder is
    // dropped: the replicator deletes cached files, and a planted map must not
    // lead it to files elsewhere.
    bool ReadMapFromFile(FileMap& map);
    // Writes map and then the local map to path, by a temporary file renamed
    // into place: the old file stays whole when the write fails.
    bool WriteMapToFile(const char* path, const FileMap& map);
    // Writes the active map to the map file.
    bool SaveMap();

    // True when the map file is no longer the version the manager last read
    // successfully (replaced, rewritten or removed), its own writes included.
    // While no file was ever read, a missing file counts as unchanged.
    bool IsChannelMapUpdated();
    // True when the active map is empty or there is no map file.
    bool IsRebuildNeeded();

    void ClearMaps();
    void EnsureNewMap();
    // Drops the new map and what it collected.
    void DiscardNewMap() { m_newMap.reset(); }
    // Copies the record's fields except lastTimeInSlide, checked, local and
    // maxElements into info; false (info untouched) when the key is unknown.
    bool GetFileInfo(CFileInfo& info, const char* originalLocation) const;

    FileMap& GetActiveMap() { return m_activeMap; }
    // Null except while an update collects a new channel structure.
    FileMap* GetNewMap() { return m_newMap ? &*m_newMap : nullptr; }
    LocalFileMap& GetFileMap() { return m_localMap; }
    const LocalFileMap& GetFileMap() const { return m_localMap; }

    // True when a record of the active or the new map has the cached
    // location, compared without case; false for no text.
    bool IsCachedNameUsed(const char* cachedLocation) const;
    // Marks the new map's records known to the active map as in use and
    // stores the others there once the creator has named their cached files.
    void MergeNewFiles(IFileNameCreator* creator);
    void SetAllChecked(bool checked);
    // The new map, plus the active records not in it that a channel named
    // after threshold (seconds since 1970), becomes the active map; there is
    // no new map afterwards. A missing new map counts as an empty one.
    void PurgeExpired(std::int64_t threshold);
    // Records a file that exists only in the cache (a generated picture), or
    // marks the existing record as in use.
    void AddLocalFile(const char* originalLocation);
    void RemoveUnusedFiles();
    // True when at least one record was removed.
    bool RemoveUnusedLocalFiles();

private:
    // The map file's path; empty when the cache folder is unknown or the
    // path does not fit.
    CStringA MapFilePath() const;
    bool LoadOrLog();

    IPlayerEngine& m_engine;
    // The version of the map file that was last read: a rewrite by rename
    // changes the inode even within the file system's time-stamp granularity.
    QvPlatform::FileStamp m_readStamp;
    FileMap m_activeMap;
    std::optional<FileMap> m_newMap;
    LocalFileMap m_localMap;
};

} // namespace QvCommon
