// The classic replicator: keeps the local cache of a classic channel. A
// channel is a channel file at a source location (a URL, an ftp location or
// a path) with every file it names; the replicator mirrors them into the
// engine's cache folder under names of its own, indexes them in channel.map
// and answers where the cached copy of a file lies.
//
// An update either finds nothing new (0), downloads the changed files of an
// unchanged channel structure and moves them onto their cached names (1), or
// rebuilds the index when a channel file changed (2; -1 when the rebuild
// fails). A rebuild collects the new index beside the active one; the files
// of the active index stay until FinishUpdate, on the player's GUI thread,
// makes the new index active, writes channel.map and deletes what no record
// names any more. Every download lands in a temporary file and replaces the
// cached copy only when complete, so a failed transfer keeps the old copy.
//
// A rebuild neither compares nor fetches a media file on a server: a request
// there may stall for the whole stall time-out, and the channel would wait
// for it. Such a record is named (the player's references lead to its cached
// file), its copy stays, and a file it lacks is owed: the rebuild asks for a
// follow-up update, which compares and fetches these files after the player
// has read the channel and reports what came as changed files.
#pragma once

#include "Common/update/ChannelFileScan.h"
#include "Common/update/ChannelMapManager.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace QvUtils {
class PlayerSettingsManager;

// The replicator as its engine drives it.
class IReplicator {
public:
    // From any thread: the running update stops at its next check and its
    // transfer ends. The next update starts clear.
    virtual void Abort() = 0;
    // On the GUI thread after the player re-read its slides: a rebuilt index
    // becomes the active one and unused cache files go. Returns at once while
    // an update runs.
    virtual void FinishUpdate() = 0;
    // The cached file of a channel file location; false when the cache holds none.
    virtual bool GetLocalizedFileName(const char* originalLocation, CStringA& localFile) = 0;
    // One update: 0 no change, 1 changed files downloaded, 2 cache rebuilt,
    // -1 the rebuild failed or every changed file failed to download. A
    // failed download sets the error state. A forced update rebuilds.
    virtual int Update(BYTE forceRebuild) = 0;
    // The remote location of a file reference of the channel at parent.
    virtual bool GetFileRemotePath(CStringA& location, const char* reference, const char* parent) = 0;
    // The remote location of a sub-channel named by the channel at parent.
    virtual bool GetSubchannelRemotePath(CStringA& location, const char* reference, const char* parent) = 0;
    // Refreshes the server's settings.xml at localPath from url (the channel
    // parameters appended); an empty url removes the local file. True when
    // the local file was replaced or removed; a download replaces it only
    // when it is complete and parses.
    virtual bool UpdateServerSettingsFile(const wchar_t* url, const wchar_t* localPath) = 0;
    // Whether the settings file at path changed since the replicator last
    // looked at it.
    virtual bool IsServerSettingsFileUpdated(const wchar_t* path) = 0;
    // Refreshes "templates.zip" in folder from url and unpacks it into its
    // "templates" folder; nothing for an empty url or folder.
    virtual void UpdateTemplates(const wchar_t* url, const wchar_t* folder) = 0;
    // Whether another process rewrote channel.map since it was read.
    virtual bool IsChannelMapUpdated() = 0;
    // Once after an update that left files owed: an update should follow
    // as soon as the player has finished this one.
    virtual bool TakeFollowUpRequest() { return false; }
    // From the GUI thread: whether the cached file at path is owed, its
    // transfer still to come (its medium can wait for it).
    virtual bool IsFileOwed(const char* /*localFile*/) const { return false; }
    virtual ~IReplicator() = default;
};

} // namespace QvUtils

namespace QvReplicationUtils {
class IFileCopier;
}

namespace QvCommon {

class IPlayerEngine;

class CReplicator final : public QvUtils::IReplicator, public IFileNameCreator {
public:
    // The engine gives the cache folder, the channel and its parameters and
    // receives state flags and status requests; the copier runs every
    // transfer; the settings give the naming mode and the caching period.
    // None is owned. Reads channel.map and deletes partial downloads.
    CReplicator(IPlayerEngine& engine, QvReplicationUtils::IFileCopier* copier,
                QvUtils::PlayerSettingsManager* settings);
    // Aborts a running update and waits up to 5 s for it, and finishes a
    // pending rebuild.
    ~CReplicator() override;
    CReplicator(const CReplicator&) = delete;
    CReplicator& operator=(const CReplicator&) = delete;

    void Abort() override;
    void FinishUpdate() override;
    bool GetLocalizedFileName(const char* originalLocation, CStringA& localFile) override;
    int Update(BYTE forceRebuild) override;
    bool GetFileRemotePath(CStringA& location, const char* reference, const char* parent) override;
    bool GetSubchannelRemotePath(CStringA& location, const char* reference, const char* parent) override;
    bool UpdateServerSettingsFile(const wchar_t* url, const wchar_t* localPath) override;
    bool IsServerSettingsFileUpdated(const wchar_t* path) override;
    void UpdateTemplates(const wchar_t* url, const wchar_t* folder) override;
    bool IsChannelMapUpdated() override;
    bool TakeFollowUpRequest() override;
    bool IsFileOwed(const char* localFile) const override;

    // The cached location for a file new to the cache: unique UUID names or
    // the server's file names, as the settings choose. Always true.
    bool CreateLocalFileName(CStringA& cachedLocation, const char* originalLocation,
                             const char* currentCachedLocation) override;

    ChannelMapManager& GetChannelMapManager() { return m_maps; }

private:
    bool TryBeginUpdate();
    void EndUpdate();
    void EndUpdateClosingCopier();
    bool Busy() const;
    std::string CacheFolder() const;

    // The cached file of a record's name: its file name in the cache folder;
    // empty when there is no name or no cache folder.
    CStringA CachedFile(const CStringA& name) const;
    // The location a record is fetched from: with or without the channel parameters.
    CStringA RemoteLocation(const CStringA& key, bool addChannelParameters);
    bool UniqueNames() const;
    std::int64_t NowSeconds() const;

    // Over the active records: marks the changed files (true) or, for a
    // changed channel file, asks for a rebuild. With a filter only the files
    // named by those widget data files.
    bool CheckFileMapForChanges(bool& rebuild, const std::vector<CStringA>& parentFilter);
    // True when the location has no cached copy or one whose time differs
    // from the remote file's; error when the times cannot be compared.
    bool FileMustBeDownloaded(const CStringA& location, bool addChannelParameters, bool& error);
    // Copies remote to target; a resumable file continues its partial
    // download when the remote file still has the time recorded for it. On
    // failure timeStamp keeps the remote time for a later resume.
    bool Transfer(const CStringA& remote, const CStringA& target, const CFileInfo& record, std::int64_t& timeStamp);
    // False only after an abort.
    bool DownloadChangedFiles();
    void UpdateFileMap();
    bool RebuildLocalCache();
    bool ProcessChannelFile(const CStringA& location, SubchannelSet& subchannels, bool useCachedCopy,
                            bool addChannelParameters);
    bool GetFileInfo4Channel(CFileInfo& record, CStringA& localFile, const CStringA& location,
                             bool addChannelParameters);
    // Gives a record of the new map its file: a fresh name beside an
    // existing cached copy, which stays until the new map is active and is
    // taken back when the transfer fails.
    bool FetchIntoNewRecord(const CStringA& key, CFileInfo& record);
    // Names a record of the new map without comparing or fetching its file,
    // which the follow-up update compares and brings; a cached copy it has
    // stays until then.
    void DeferIntoNewRecord(const CStringA& key, CFileInfo& record);
    // After the follow-up update (or a failed rebuild): nothing is owed.
    void ForgetOwedFiles();
    bool AbortRequested(const char* where) const;
    void GenerateQrCodeFiles();
    // Downloads remote beside path and moves it onto path when complete and
    // accepted by the check.
    bool ReplaceFromRemote(const std::wstring& remote, const std::wstring& path,
                           const std::function<bool(const std::wstring& file)>& acceptable);

    IPlayerEngine& m_engine;
    QvReplicationUtils::IFileCopier* m_copier;
    QvUtils::PlayerSettingsManager* m_settings;
    ChannelMapManager m_maps;
    // Original location -> cached name of the new content downloaded during this update.
    std::map<CStringA, CStringA> m_downloaded;
    // Guards the busy flag, the maps' structure while the GUI thread may look
    // names up, and the server-settings time.
    mutable std::mutex m_lock;
    bool m_busy = false;
    std::atomic<bool> m_abort{false};
    // Transfers of this update that brought a file, and those that failed.
    int m_fetched = 0;
    int m_failed = 0;
    // The active map changed, and channel.map does not show it yet.
    bool m_mapUnsaved = false;
    bool m_cacheRebuilt = false;
    bool m_widgetListsChanged = false;
    FILETIME m_serverSettingsTime{};
    // Cached files whose transfer a rebuild left to the follow-up update
    // (guarded by m_lock), and whether that update is still to be asked for.
    std::set<std::string> m_owed;
    std::atomic<bool> m_followUp{false};
    // The locations of the records a rebuild left to the follow-up update
    // (the update thread's own).
    std::set<CStringA> m_leftByRebuild;
};

} // namespace QvCommon
