/*
 * Keeps the player's cache in step with the channel on the server. Update either compares the
 * active index with the server and downloads changed files under fresh names, which are then
 * renamed over the cached copies, or rebuilds. A rebuild reads the main channel and every
 * sub-channel into a new map, fetches feed data first and the other files after, and leaves server
 * media to a follow-up update. FinishUpdate, which the player calls after re-reading, purges and
 * saves the map and cleans the cache folder. m_busy, guarded by m_lock, keeps Update and
 * FinishUpdate from overlapping.
 */
#include "Common/update/Replicator.h"

#include "Common/update/CacheFileNames.h"
#include "Common/update/PlayerEngineOrvex.h"
#include "Common/update/QRCodeManager.h"
#include "Common/update/TemplateManager.h"
#include "Common/update/TransferHelpers.h"
#include "Lib/reader/PathRelocator.h"
#include "Platform/Crypto/Uuid.h"
#include "Platform/Files/FileApi.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Platform/Zip/ZipArchive.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <pugixml.hpp>

#include <set>

using QvReplicationUtils::CheckFileAvailable;
using QvReplicationUtils::CompareFiles;
using QvReplicationUtils::CompareFilesW;
using QvReplicationUtils::CopyFileOrUrl;
using QvReplicationUtils::CopyFileOrUrlW;
using QvUtils::LOGFLAG_REPLICATOR;

namespace QvCommon {

namespace {

// Subtracted from the clock's UTC reading in NowSeconds; the difference divided by 10000000 gives
// whole seconds.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr std::int64_t kSecondsPerDay = 86400;

template <class... Args> void Log(const char* format, const Args&... args)
{
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, format, args...);
}

bool IsWidgetData(const CFileInfo& record)
{
    // Records of the XML and JSON feed kinds carry lists of further files that are handed to
    // AddFilesFromWidgets, so both update paths treat them before the files they name.
    return record.fileType == kXmlFeedKind || record.fileType == kJsonFeedKind;
}

// An empty path counts as absent without touching the file system.
bool Exists(const CStringA& path) { return !path.IsEmpty() && QvUtils::FileExistsA(path.GetString(), true); }

std::wstring Wide(const CStringA& text) { return QvPlatform::Utf8ToWide(text.GetString()); }

// A settings file the player can read: well-formed XML with a root element.
bool ParsesAsXml(const std::wstring& file)
{
    pugi::xml_document document;
    // Both a parse error and a document without a root element reject a downloaded settings file,
    // so ReplaceFromRemote keeps the previous one.
    return document.load_file(QvPlatform::WideToUtf8(file).c_str(), pugi::parse_default) &&
           document.document_element();
}

bool OpensAsZip(const std::wstring& file, const QvPlatform::Zip::ZipLimits& limits)
{
    std::string error;
    // Opening the archive with the configured entry cap is the whole test; the error text is
    // discarded.
    return QvPlatform::Zip::ZipArchive::Open(QvPlatform::WideToUtf8(file), limits.maxEntries, &error) != nullptr;
}

} // namespace

CReplicator::CReplicator(IPlayerEngine& engine, QvReplicationUtils::IFileCopier* copier,
                         QvUtils::PlayerSettingsManager* settings)
    : m_engine(engine), m_copier(copier), m_settings(settings), m_maps(engine)
{
    // Temporary files left in the cache folder by an earlier run are removed before any update
    // uses the folder.
    DeleteTempFiles(CacheFolder());
}

CReplicator::~CReplicator()
{
    // Only a running update is stopped: the copier is shared with the next
    // replicator, which must not find it aborted.
    if (Busy()) {
        Abort();
        // Waits at most 50 rounds of 100 ms, about five seconds, for the aborted update to leave.
        for (int wait = 0; wait < 50 && Busy(); ++wait)
            QvPlatform::CurrentClock().Sleep(100);
        // An abort that came after the update closed the copier would
        // outlive this replicator; closing it again ends that. An update
        // still running keeps both.
        if (!Busy() && m_copier) m_copier->Close();
    }
    DeleteTempFiles(CacheFolder());
    // A rebuild the player never finished is finished here, so the purge and the map save still
    // happen. If an update is still running, FinishUpdate returns at once.
    if (m_cacheRebuilt) {
        Log("CReplicator::dtor : Calling FinishUpdate");
        FinishUpdate();
    }
}

void CReplicator::Abort()
{
    Log("CReplicator::Abort");
    m_abort = true;
    // The flag stops the update loops at their next check, and the copier's abort ends a transfer
    // that is already in progress.
    if (m_copier) m_copier->Abort();
}

bool CReplicator::Busy() const
{
    const std::lock_guard lock(m_lock);
    return m_busy;
}

std::string CReplicator::CacheFolder() const { return m_engine.GetCacheDirectory().GetString(); }

bool CReplicator::TryBeginUpdate()
{
    const std::lock_guard lock(m_lock);
    // A second caller while an update or a finish runs gets false instead of waiting: Update then
    // reports NoChanges, and FinishUpdate does nothing.
    if (m_busy) return false;
    m_busy = true;
    return true;
}

void CReplicator::EndUpdateClosingCopier()
{
    // The copier first: once the update is over, it is free for others.
    if (m_copier) m_copier->Close();
    EndUpdate();
}

void CReplicator::EndUpdate()
{
    const std::lock_guard lock(m_lock);
    m_busy = false;
}

bool CReplicator::AbortRequested(const char* where) const
{
    if (!m_abort) return false;
    Log("%s: stop because Abort requested", where);
    return true;
}

CStringA CReplicator::CachedFile(const CStringA& name) const
{
    const std::string text = name.GetString();
    // Only the last path component of the name is kept, so a record holding a full path and one
    // holding a bare name map to the same cache file; e.g. "x/a.png" in folder "C:/cache/" gives
    // "C:/cache/a.png".
    const std::size_t slash = text.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    std::string folder = m_engine.GetCacheDirectory().GetString();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // An empty file part (a name ending in a slash) or no cache folder gives an empty path, which
    // callers treat as no file.
    if (file.empty() || folder.empty()) return {};
    return CStringA((folder + "/" + file).c_str());
}

CStringA CReplicator::RemoteLocation(const CStringA& key, bool addChannelParameters)
{
    return addChannelParameters ? m_engine.AppendChannelParameters(key) : key;
}

bool CReplicator::UniqueNames() const
{
    // Without settings, unique names are used; with settings, the web-server script expansion
    // option decides.
    return !m_settings || m_settings->GetGeneralSettingsManager().GetWebServerScriptExpansion();
}

std::int64_t CReplicator::NowSeconds() const
{
    return (static_cast<std::int64_t>(QvPlatform::CurrentClock().UtcNow()) - kUnixEpochTicks) / 10000000;
}

bool CReplicator::CreateLocalFileName(CStringA& cachedLocation, const char* originalLocation,
                                      const char* currentCachedLocation)
{
    // Returns true whatever name CreateCacheFileName produced.
    cachedLocation = CreateCacheFileName(m_maps, CacheFolder(), UniqueNames(),
                                         originalLocation, currentCachedLocation);
    return true;
}

bool CReplicator::GetLocalizedFileName(const char* originalLocation, CStringA& localFile)
{
    if (!originalLocation) return false;
    CStringA name;
    bool found = false;
    {
        const std::lock_guard lock(m_lock);
        // The active index is searched before the local QR map, and a local entry with a null
        // record counts as absent.
        if (const auto active = m_maps.GetActiveMap().find(originalLocation); active != m_maps.GetActiveMap().end()) {
            name = active->second.cachedLocation;
            found = true;
        } else if (const auto local = m_maps.GetFileMap().find(originalLocation);
                   local != m_maps.GetFileMap().end() && local->second) {
            name = local->second->cachedLocation;
            found = true;
        }
    }
    if (!found) {
        Log("GetLocalizedFileName %s: cannot get FileInfo", originalLocation);
        return false;
    }
    // The path is built after the lock is released; CachedFile asks the engine for the cache
    // folder.
    const CStringA path = CachedFile(name);
    if (path.IsEmpty()) {
        Log("GetLocalizedFileName %s: cannot CreatePath", originalLocation);
        return false;
    }
    localFile = path;
    return true;
}

bool CReplicator::GetFileRemotePath(CStringA& location, const char* reference, const char* parent)
{
    return QvCommon::GetFileRemotePath(location, reference, parent);
}

bool CReplicator::GetSubchannelRemotePath(CStringA& location, const char* reference, const char* parent)
{
    return QvCommon::GetSubchannelRemotePath(location, reference, parent);
}

bool CReplicator::IsChannelMapUpdated() { return m_maps.IsChannelMapUpdated(); }

// ---- update ---------------------------------------------------------------------------

int CReplicator::Update(BYTE forceRebuild)
{
    Log("CReplicator::Update");
    m_engine.ResetStateFlag(enPlayerStateError);
    // A running FinishUpdate makes this call report NoChanges without doing anything; the error
    // flag has already been cleared above.
    if (!TryBeginUpdate()) return enUpdateAction_NoChanges;
    // An abort ends the update it meets; each update starts clear, and so
    // does the copier, which an abort leaves refusing until it is closed.
    m_abort = false;
    if (m_copier) m_copier->Close();
    m_fetched = m_failed = 0;
    // Channel parameters are refreshed before any remote location is built in this update.
    m_engine.UpdateChannelParameters();

    // A forced update rebuilds the index but keeps the active one, and the
    // files it names, until the rebuild has succeeded.
    bool rebuild = forceRebuild != 0;
    if (!rebuild) {
        // Clearing every checked mark makes CheckFileMapForChanges look at each record again in
        // this round.
        m_maps.SetAllChecked(false);
        CStringA mainChannel;
        if (m_maps.IsRebuildNeeded()) {
            rebuild = true;
        } else if (!GetLocalizedFileName(m_engine.GetChannel().GetString(), mainChannel)) {
            Log(" Main channel not in filemap, rebuild cache");
            rebuild = true;
        } else if (!CheckFileMapForChanges(rebuild, {})) {
            // In the no-change case, owed files are forgotten and any QR files missing from the
            // cache are still produced; the copier is closed before returning.
            ForgetOwedFiles();
            GenerateQrCodeFiles();
            EndUpdateClosingCopier();
            return enUpdateAction_NoChanges;
        }
    }

    Log("Replicator::Update calling SetStateFlag(enPlayerStateDownloading)");
    m_engine.SetStateFlag(enPlayerStateDownloading);
    int result = enUpdateAction_NoChanges;
    if (!rebuild) {
        if (DownloadChangedFiles()) {
            UpdateFileMap();
            result = enUpdateAction_FilesInChannelChanged;
            // Nothing new arrived: the player has nothing to read again, and
            // the failure shows as any other.
            if (m_fetched == 0 && m_failed > 0) result = enUpdateAction_Error;
        }
        // What a rebuild left owed has come, or has failed as any transfer.
        ForgetOwedFiles();
    } else {
        // A rebuild starts by clearing the no-connection state and the info-slide request; the
        // availability check in RebuildLocalCache may set no-connection again.
        m_engine.SetNoServerConnection(FALSE);
        m_engine.ChangeInfoSlideRequest(0);
        ChannelMapManager::LocalFileMap localBefore;
        // The local QR map is deep-copied, so a failed rebuild can put its records back exactly as
        // they were.
        for (const auto& [key, record] : m_maps.GetFileMap())
            if (record) localBefore.emplace(key, std::make_shared<CFileInfo>(*record));
        if (RebuildLocalCache()) {
            result = enUpdateAction_ChannelStructureChanged;
        } else {
            ForgetOwedFiles();
            // A failed rebuild asks for no follow-up update, even if it had deferred media before
            // failing.
            m_followUp = false;
            // What the failed rebuild collected or marked goes; the active
            // index and the QR records stay as they were.
            const std::lock_guard lock(m_lock);
            m_maps.DiscardNewMap();
            m_maps.GetFileMap() = std::move(localBefore);
            m_engine.SetStateFlag(enPlayerStateError);
            result = enUpdateAction_Error;
        }
    }
    // A failed transfer in either branch raises the error flag, even when the result is not Error.
    if (m_failed > 0) m_engine.SetStateFlag(enPlayerStateError);
    // Nothing downloads any more, whether the work ended, failed or was aborted.
    m_engine.ResetStateFlag(enPlayerStateDownloading);
    GenerateQrCodeFiles();
    EndUpdateClosingCopier();
    return result;
}

bool CReplicator::CheckFileMapForChanges(bool& rebuild, const std::vector<CStringA>& parentFilter)
{
    rebuild = false;
    bool changed = false;
    for (auto& [key, info] : m_maps.GetActiveMap()) {
        // Stops at the first changed channel file, since the rebuild it triggers re-reads
        // everything.
        if (rebuild) break;
        if (AbortRequested("CReplicator::CheckFileMapForChanges")) return false;
        if (info.checked) continue;
        // A file the rebuild left to this update is compared as a rebuild does.
        const bool leftByRebuild = m_leftByRebuild.contains(key);
        // A file that is not monitored is compared only when its cached copy is missing. Channel
        // files and files a rebuild left behind are always compared with the server.
        if (!info.monitor && info.fileType != kChannelFileKind && !leftByRebuild &&
            Exists(CachedFile(info.cachedLocation)))
            continue;
        // With a filter, only records that have at least one parent among the given feed files are
        // checked; e.g. the filter {feed.xml} skips a picture whose parents are {main.xml}.
        if (!parentFilter.empty() &&
            std::none_of(info.parentFiles.begin(), info.parentFiles.end(), [&](const CStringA& parent) {
                return std::find(parentFilter.begin(), parentFilter.end(), parent) != parentFilter.end();
            }))
            continue;
        bool error = false;
        if (FileMustBeDownloaded(key, info.addChannelParameters, error)) {
            if (info.fileType == kChannelFileKind) {
                rebuild = true;
            } else {
                info.changed = true;
                changed = true;
            }
        } else if (error && info.fileType == kChannelFileKind) {
            m_engine.SetStateFlag(enPlayerStateError);
        }
        // A record is marked checked even after an error, so it is not compared twice in this
        // update.
        info.checked = true;
    }
    return rebuild || changed;
}

bool CReplicator::FileMustBeDownloaded(const CStringA& location, bool addChannelParameters, bool& error)
{
    error = false;
    const auto active = m_maps.GetActiveMap().find(location);
    // A location that is not in the active index has no copy, so it must be fetched.
    if (active == m_maps.GetActiveMap().end()) return true;
    const CStringA cached = CachedFile(active->second.cachedLocation);
    // A cached name that does not resolve to a path reports neither a download nor an error.
    if (cached.IsEmpty()) return false;
    if (!Exists(cached)) return true;
    Log("FileMustBeDownloaded('%hs')", location.GetString());
    const CStringA remote = RemoteLocation(location, addChannelParameters);
    const std::string shown = QvUtils::StripUrlUserInfo(remote.GetString());
    bool same = false;
    if (!CompareFiles(m_copier, cached.GetString(), remote.GetString(), same)) {
        Log("CompareFiles(local='%hs', remote='%hs') failed", cached.GetString(), shown.c_str());
        error = true;
        return false;
    }
    if (same) return false;
    Log("CompareFiles(local='%hs', remote='%hs') : differences", cached.GetString(), shown.c_str());
    return true;
}

bool CReplicator::Transfer(const CStringA& remote, const CStringA& target, const CFileInfo& record,
                           std::int64_t& timeStamp)
{
    // The replicator writes only where a file of its own lies or nothing does.
    if (!ClaimCacheFile(CacheFolder(), target.GetString())) {
        // A refused target counts as a failure, which raises the error flag at the end of Update.
        ++m_failed;
        return false;
    }
    FILETIME remoteTime{};
    const bool timed = record.fileType == kMediaFileKind &&
                       QvReplicationUtils::GetFileOrUrlTime(m_copier, remote.GetString(), remoteTime);
    const auto remoteTicks = static_cast<std::int64_t>(QvPlatform::ToUInt64(remoteTime));
    // A transfer resumes only for media whose remote time still equals the stamp saved after an
    // earlier failed transfer. A stamp of 0, set after a completed fetch, never resumes.
    const bool resume = timed && record.timeStamp != 0 && remoteTicks == record.timeStamp;
    if (CopyFileOrUrl(m_copier, remote.GetString(), target.GetString(), resume)) {
        // A completed transfer clears the stamp. A failed one records the remote time, so the next
        // attempt can resume the same version.
        timeStamp = 0;
        ++m_fetched;
        return true;
    }
    // A transfer that an abort ended is no failure of the server's.
    if (!m_abort) ++m_failed;
    if (timed) timeStamp = remoteTicks;
    // Only a resumable file has a use for what the transfer left behind;
    // a name that holds nothing any more is no file of the replicator's.
    if (record.fileType != kMediaFileKind) {
        // After a non-media failure the partial ".tmp" file is removed, and the target is no
        // longer registered as the replicator's if nothing lies there.
        DeleteFileA((std::string(target.GetString()) + ".tmp").c_str());
        if (!Exists(target)) ForgetCacheFiles(CacheFolder(), {target.GetString()});
    }
    return false;
}

bool CReplicator::DownloadChangedFiles()
{
    Log("CReplicator::DownloadChangedFiles");
    std::vector<CStringA> widgetFiles;
    const std::int64_t now = NowSeconds();
    for (auto& [key, info] : m_maps.GetActiveMap()) {
        if (AbortRequested("CReplicator::DownloadChangedFiles")) return false;
        // Pictures and media in the index get their last-seen time set to now on every pass,
        // whether or not they changed.
        if (info.fileType == kPictureFileKind || info.fileType == kMediaFileKind) info.lastTimeInSlide = now;
        if (!info.changed) continue;
        // The mark is cleared before the transfer, so a failed download is retried only when a
        // later check marks the file changed again.
        info.changed = false;
        const CStringA remote = RemoteLocation(key, info.addChannelParameters);
        CStringA name;
        if (!CreateLocalFileName(name, remote.GetString(), info.cachedLocation.GetString())) continue;
        // A cached name under which a file lies that is not the replicator's
        // (a map may name one) is left alone: the new content goes elsewhere.
        if (!IsFreeForReplicator(ReplicatedFileNames(CacheFolder()), CacheFolder(), CachedFile(name).GetString()) &&
            !CreateLocalFileName(name, remote.GetString(), nullptr))
            continue;
        const CStringA target = CachedFile(name);
        if (target.IsEmpty()) continue;
        const bool fetched = Transfer(remote, target, info, info.timeStamp);
        // Only fetched files join m_downloaded, whose entries UpdateFileMap renames over the
        // cached copies.
        if (fetched) m_downloaded[key] = name;
        if (IsWidgetData(info)) {
            m_widgetListsChanged = true;
            // The lists come from the new content, wherever it landed.
            CFileInfo data = info;
            // A fetched feed is read from its new file, and one that was not fetched is read from
            // its old cached copy.
            if (fetched) data.cachedLocation = target;
            {
                const std::lock_guard lock(m_lock);
                AddFilesFromWidgets(m_maps, key.GetString(), data);
            }
            widgetFiles.push_back(key);
            for (auto& [_, named] : m_maps.GetActiveMap())
                if (std::find(named.parentFiles.begin(), named.parentFiles.end(), key) != named.parentFiles.end())
                    named.inUse = false;
        }
    }
    if (m_copier) m_copier->Close();
    {
        const std::lock_guard lock(m_lock);
        // Files found in the feeds are merged into the active index, and the temporary new map is
        // dropped, both under the lock.
        m_maps.MergeNewFiles(this);
        m_maps.DiscardNewMap();
    }
    bool rebuild = false;
    // The files named by the handled feeds are compared, and any that changed are downloaded by
    // another pass; passes continue while feeds are handled and their files show changes.
    if (!widgetFiles.empty() && CheckFileMapForChanges(rebuild, widgetFiles)) return DownloadChangedFiles();
    return true;
}

void CReplicator::UpdateFileMap()
{
    Log("CReplicator::UpdateFileMap");
    std::vector<std::string> moved;
    for (const auto& [key, name] : m_downloaded) {
        const auto active = m_maps.GetActiveMap().find(key);
        if (active == m_maps.GetActiveMap().end()) continue;
        active->second.changed = false;
        const CStringA current = CachedFile(active->second.cachedLocation);
        const CStringA fresh = CachedFile(name);
        // There is nothing to move when either name does not resolve or the fresh file already
        // lies under the cached name.
        if (current.IsEmpty() || fresh.IsEmpty() || current == fresh) continue;
        if (!ClaimCacheFile(CacheFolder(), current.GetString())) {
            // The record named a file that is not the replicator's: it keeps
            // its content, and the record takes the new file's name.
            const std::lock_guard lock(m_lock);
            active->second.cachedLocation = fresh;
            m_mapUnsaved = true;
            continue;
        }
        // One rename: the cached copy is replaced whole or stays as it was.
        if (MoveFileExA(fresh.GetString(), current.GetString(), MOVEFILE_REPLACE_EXISTING)) {
            Log(" MoveFile(\"%s\" -> \"%s\")", fresh.GetString(), current.GetString());
            moved.push_back(fresh.GetString());
        }
    }
    // The fresh names emptied by the renames are forgotten as replicator files; a rename that
    // failed leaves its fresh file registered.
    ForgetCacheFiles(CacheFolder(), moved);
    m_downloaded.clear();
}

// ---- rebuild --------------------------------------------------------------------------

bool CReplicator::RebuildLocalCache()
{
    m_followUp = false;
    ForgetOwedFiles();
    {
        const std::lock_guard lock(m_lock);
        // Every QR record is marked unused before the channel scan.
        for (auto& [_, record] : m_maps.GetFileMap())
            if (record) record->inUse = false;
        // A rebuild starts from nothing it collected before.
        m_maps.DiscardNewMap();
        m_maps.EnsureNewMap();
    }
    CStringA channel = m_engine.GetChannel();
    // Zero means the channel can be reached; any other value is a transfer failure code.
    int available = CheckFileAvailable(m_copier, RemoteLocation(channel, true).GetString());
    bool useCachedCopy = false;
    if (available == 0) {
        m_engine.ResetStateFlag(enPlayerStateError);
    } else {
        // A failed check drops any channel override and tries again with the channel the engine
        // reports after that.
        m_engine.ClearChannelOverride();
        channel = m_engine.GetChannel();
        available = CheckFileAvailable(m_copier, RemoteLocation(channel, true).GetString());
        if (available != 0) {
            m_engine.SetStateFlag(enPlayerStateError);
            if (available == QvReplicationUtils::kTransferHostNotResolved) m_engine.SetNoServerConnection(TRUE);
            CStringA cached;
            // Without a cached copy of the channel there is nothing to rebuild from, so the
            // rebuild fails.
            if (!GetLocalizedFileName(channel.GetString(), cached) || !Exists(cached)) return false;
            Log("Cannot open \"%s\", use cached channel (\"%s\") instead",
                QvUtils::StripUrlUserInfo(channel.GetString()).c_str(), cached.GetString());
            useCachedCopy = true;
        }
    }

    // A sub-channel that names the main channel does not fetch it again.
    SubchannelSet subchannels{{channel, SubchannelEntry{true, true}}};
    if (!ProcessChannelFile(channel, subchannels, useCachedCopy, true)) return false;
    // Processing a channel may add sub-channels to the set, so passes repeat until one finds
    // nothing unprocessed. Each location is a single key and is processed once.
    for (bool pending = true; pending;) {
        pending = false;
        for (auto& [location, entry] : subchannels) {
            if (entry.processed) continue;
            if (AbortRequested("CReplicator::RebuildLocalCache")) return false;
            entry.processed = true;
            pending = true;
            if (!ProcessChannelFile(location, subchannels, false, entry.addChannelParameters)) return false;
        }
    }

    // The new map is walked twice: feeds first, then every other record, skipping channel and feed
    // records.
    ChannelMapManager::FileMap& fresh = *m_maps.GetNewMap();
    // Widget data first: the files it names join the new map.
    for (auto& [key, record] : fresh) {
        if (AbortRequested("CReplicator::RebuildLocalCache")) return false;
        if (!IsWidgetData(record)) continue;
        bool error = false;
        if (FileMustBeDownloaded(key, record.addChannelParameters, error)) {
            FetchIntoNewRecord(key, record);
        } else if (const auto active = m_maps.GetActiveMap().find(key); active != m_maps.GetActiveMap().end()) {
            // An unchanged feed keeps its cached name, and its lists are read from that copy; a
            // feed with neither a change nor an active record is skipped.
            record.cachedLocation = active->second.cachedLocation;
        } else {
            continue;
        }
        const CFileInfo data = record;
        const std::lock_guard lock(m_lock);
        AddFilesFromWidgets(m_maps, key.GetString(), data);
    }
    const std::int64_t now = NowSeconds();
    for (auto& [key, record] : fresh) {
        if (AbortRequested("CReplicator::RebuildLocalCache")) return false;
        if (record.fileType == kPictureFileKind || record.fileType == kMediaFileKind) record.lastTimeInSlide = now;
        if (record.fileType == kChannelFileKind || IsWidgetData(record)) continue;
        // Server media is not downloaded during the rebuild; DeferIntoNewRecord leaves it to the
        // follow-up update.
        if (record.fileType == kMediaFileKind && QvLib::IsServerLocation(CStringW(key))) {
            DeferIntoNewRecord(key, record);
            continue;
        }
        bool error = false;
        if (FileMustBeDownloaded(key, record.addChannelParameters, error)) {
            FetchIntoNewRecord(key, record);
        } else if (const auto active = m_maps.GetActiveMap().find(key); active != m_maps.GetActiveMap().end()) {
            record.cachedLocation = active->second.cachedLocation;
            record.timeStamp = active->second.timeStamp;
        }
    }
    // Set only on full success; FinishUpdate uses it to purge and save the new map.
    m_cacheRebuilt = true;
    return true;
}

bool CReplicator::FetchIntoNewRecord(const CStringA& key, CFileInfo& record)
{
    const auto found = m_maps.GetActiveMap().find(key);
    const CFileInfo* active = found == m_maps.GetActiveMap().end() ? nullptr : &found->second;
    const bool hasCopy = active && Exists(CachedFile(active->cachedLocation));
    const bool ownName = active && IsFreeForReplicator(ReplicatedFileNames(CacheFolder()), CacheFolder(),
                                                       CachedFile(active->cachedLocation).GetString());
    // The old name is reused only when nothing lies there and the replicator may write it. An
    // existing copy is kept, and the download goes to a new name.
    if (active && !hasCopy && ownName) {
        // Nothing to keep: the file goes where its record says, where an
        // interrupted download may be waiting to resume.
        record.cachedLocation = active->cachedLocation;
        record.timeStamp = active->timeStamp;
    } else if (!CreateLocalFileName(record.cachedLocation, key.GetString(), nullptr)) {
        return false;
    }
    const CStringA target = CachedFile(record.cachedLocation);
    if (!target.IsEmpty() && Transfer(RemoteLocation(key, record.addChannelParameters), target, record,
                                      record.timeStamp))
        return true;
    // On failure, a record that had a copy points back to it, so the old content keeps being
    // served.
    if (hasCopy) {
        record.cachedLocation = active->cachedLocation;
        record.timeStamp = active->timeStamp;
    }
    return false;
}

void CReplicator::DeferIntoNewRecord(const CStringA& key, CFileInfo& record)
{
    const auto found = m_maps.GetActiveMap().find(key);
    if (found != m_maps.GetActiveMap().end() && !found->second.cachedLocation.IsEmpty()) {
        // Its copy (or the partial download that may resume) stays where it is.
        record.cachedLocation = found->second.cachedLocation;
        record.timeStamp = found->second.timeStamp;
    } else if (!CreateLocalFileName(record.cachedLocation, key.GetString(), nullptr)) {
        return;
    }
    // Deferred keys are compared in the next update the way a rebuild compares them, and the
    // follow-up request asks for that update.
    m_leftByRebuild.insert(key);
    m_followUp = true;
    const CStringA file = CachedFile(record.cachedLocation);
    Log("CReplicator::RebuildLocalCache: \"%s\" comes after the channel, as \"%s\"",
        QvUtils::StripUrlUserInfo(key.GetString()).c_str(), file.GetString());
    // Only a file that does not exist yet is recorded as owed; an existing copy is served as it
    // is.
    if (file.IsEmpty() || Exists(file)) return;
    const std::lock_guard lock(m_lock);
    m_owed.insert(file.GetString());
}

void CReplicator::ForgetOwedFiles()
{
    m_leftByRebuild.clear();
    const std::lock_guard lock(m_lock);
    m_owed.clear();
}

// Returns the request once and clears it, so each deferral leads to one follow-up.
bool CReplicator::TakeFollowUpRequest() { return m_followUp.exchange(false); }

bool CReplicator::IsFileOwed(const char* localFile) const
{
    if (!localFile) return false;
    const std::lock_guard lock(m_lock);
    return m_owed.contains(localFile);
}

bool CReplicator::ProcessChannelFile(const CStringA& location, SubchannelSet& subchannels, bool useCachedCopy,
                                     bool addChannelParameters)
{
    CStringA localFile;
    if (!useCachedCopy) {
        CFileInfo record;
        if (!GetFileInfo4Channel(record, localFile, location, addChannelParameters)) return false;
        (*m_maps.GetNewMap())[location] = record;
    } else {
        // With a cached copy, the active record is carried into the new map unchanged, and the
        // channel is read from the cache.
        if (const auto active = m_maps.GetActiveMap().find(location); active != m_maps.GetActiveMap().end())
            (*m_maps.GetNewMap())[location] = active->second;
        if (!GetLocalizedFileName(location.GetString(), localFile)) return false;
        Log("  (The channel is cached as \"%s\")", localFile.GetString());
    }
    // The scan records QR texts in the local map, which the GUI thread reads.
    const std::lock_guard lock(m_lock);
    return InterpretRemainingChannelFile(m_maps, subchannels, location.GetString(), localFile.GetString());
}

bool CReplicator::GetFileInfo4Channel(CFileInfo& record, CStringA& localFile, const CStringA& location,
                                      bool addChannelParameters)
{
    Log("CReplicator::GetFileInfo4Channel(pszChannelPath='%hs')", QvUtils::StripUrlUserInfo(location.GetString()).c_str());
    record.fileType = kChannelFileKind;
    record.monitor = true;
    record.addChannelParameters = addChannelParameters;
    bool error = false;
    if (FileMustBeDownloaded(location, addChannelParameters, error)) {
        // A channel that cannot be fetched fails the rebuild: its files are unknown.
        if (!FetchIntoNewRecord(location, record)) {
            Log("CReplicator::GetFileInfo4Channel:CopyFile('%s', '%s') failed",
                QvUtils::StripUrlUserInfo(location.GetString()).c_str(), record.cachedLocation.GetString());
            return false;
        }
    } else {
        if (error) m_engine.SetStateFlag(enPlayerStateError);
        const auto active = m_maps.GetActiveMap().find(location);
        // An unchanged channel that has no active record cannot be located, so processing fails.
        if (active == m_maps.GetActiveMap().end()) return false;
        // The flag is written into the active record itself, not only into the copy returned in
        // record.
        active->second.addChannelParameters = addChannelParameters;
        record = active->second;
    }
    localFile = CachedFile(record.cachedLocation);
    Log("pszLocalisedChannelPath='%hs'", localFile.GetString());
    return !localFile.IsEmpty();
}

// ---- finish ---------------------------------------------------------------------------

void CReplicator::FinishUpdate()
{
    Log("(  ) CReplicator::FinishUpdate");
    if (!TryBeginUpdate()) return;
    bool changed = false;
    {
        const std::lock_guard lock(m_lock);
        if (m_cacheRebuilt) {
            Log(" m_bCacheHasBeenRebuild=true");
            if (m_maps.GetNewMap()) {
                // Defaults to 30 days without settings. The cutoff passed to PurgeExpired is now
                // minus days times 86400 seconds, e.g. 2592000 seconds back for 30 days.
                int days = 30;
                if (m_settings) days = m_settings->GetGeneralSettingsManager().GetReplicationCachingPeriod();
                m_maps.PurgeExpired(NowSeconds() - static_cast<std::int64_t>(days) * kSecondsPerDay);
                changed = true;
            }
            m_cacheRebuilt = false;
        }
        if (m_widgetListsChanged) {
            m_maps.RemoveUnusedFiles();
            m_widgetListsChanged = false;
            changed = true;
        }
        if (m_maps.RemoveUnusedLocalFiles()) changed = true;
    }
    // The files the map on disk names stay until a map that names others is
    // saved: a restart without the server then still finds its channel.
    if (changed) m_mapUnsaved = true;
    // A failed save keeps m_mapUnsaved set, so the next FinishUpdate tries again, and the cache
    // folder is not cleaned meanwhile.
    if (m_mapUnsaved && m_maps.SaveMap()) m_mapUnsaved = false;
    if (m_mapUnsaved)
        Log(" Failed to write mapfile");
    else
        CleanLocalCache(m_maps, CacheFolder());
    EndUpdate();
}

void CReplicator::GenerateQrCodeFiles()
{
    for (auto& [text, record] : m_maps.GetFileMap()) {
        if (!record) continue;
        // A QR record without a name gets a fresh UUID-named SVG; if no UUID can be made, the
        // record is left for a later run.
        if (record->cachedLocation.IsEmpty()) {
            const auto uuid = QvPlatform::NewUuidText();
            if (!uuid) continue;
            const std::lock_guard lock(m_lock);
            record->cachedLocation = CachedFile(CStringA((*uuid + ".svg").c_str()));
        }
        const CStringA path = CachedFile(record->cachedLocation);
        // An existing file is not regenerated, and a name the replicator cannot claim is not
        // written.
        if (!path.IsEmpty() && !Exists(path) && ClaimCacheFile(CacheFolder(), path.GetString()))
            QRCodeManager::GenerateQrCodeToSvg(Wide(path).c_str(), Wide(text).c_str());
    }
}

// ---- server settings and templates ----------------------------------------------------

bool CReplicator::ReplaceFromRemote(const std::wstring& remote, const std::wstring& path,
                                    const std::function<bool(const std::wstring& file)>& acceptable)
{
    // Downloads to a side file and renames it into place only after the check passes, so a
    // rejected or partial download never replaces the working file; leftovers, including a ".tmp",
    // are deleted.
    const std::wstring staged = path + L".download";
    const bool replaced = CopyFileOrUrlW(m_copier, remote.c_str(), staged.c_str(), false) && acceptable(staged) &&
                          MoveFileExW(staged.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!replaced) {
        DeleteFileW(staged.c_str());
        DeleteFileW((staged + L".tmp").c_str());
    }
    return replaced;
}

bool CReplicator::UpdateServerSettingsFile(const wchar_t* url, const wchar_t* localPath)
{
    const bool haveFile = localPath && *localPath && QvUtils::FileExistsW(localPath, true);
    // An empty URL means there are no server settings. The local file is deleted, and true is
    // returned only if it existed and was deleted.
    if (!url || !*url) return haveFile && DeleteFileW(localPath);
    if (!localPath || !*localPath) return false;
    const std::wstring remote =
        Wide(m_engine.AppendChannelParameters(CStringA(QvPlatform::WideToUtf8(url).c_str())));
    // A comparison that fails (the server is away) keeps the working file.
    bool same = false;
    if (haveFile && CompareFilesW(m_copier, localPath, remote.c_str(), same) && same) return false;
    return ReplaceFromRemote(remote, localPath, ParsesAsXml);
}

bool CReplicator::IsServerSettingsFileUpdated(const wchar_t* path)
{
    FILETIME time{};
    if (path) QvUtils::GetFileLastWriteTimeW(path, &time);
    const std::lock_guard lock(m_lock);
    // The file's write time is compared with the one last reported; a match reports no change.
    if (QvPlatform::ToUInt64(time) == QvPlatform::ToUInt64(m_serverSettingsTime)) return false;
    // Each version of the file is reported once.
    m_serverSettingsTime = time;
    Log("IsServerSettingsFileUpdated::File has changed");
    return true;
}

void CReplicator::UpdateTemplates(const wchar_t* url, const wchar_t* folder)
{
    if (!url || !*url || !folder || !*folder) return;
    const std::wstring archive = QvUtils::CombinePath(folder, L"templates.zip");
    if (archive.empty()) return;
    const std::wstring remote =
        Wide(m_engine.AppendChannelParameters(CStringA(QvPlatform::WideToUtf8(url).c_str())));
    bool same = false;
    // An unchanged archive skips both the download and the extraction.
    if (QvUtils::FileExistsW(archive.c_str(), true) && CompareFilesW(m_copier, archive.c_str(), remote.c_str(), same) &&
        same)
        return;
    // The caps of [Archives] hold for what the server sends as for any archive.
    const QvPlatform::Zip::ZipLimits limits =
        m_settings ? ReadZipLimits(m_settings->GetIniPath().c_str()) : QvPlatform::Zip::ZipLimits{};
    // Templates are extracted only when a new archive passed the zip check and replaced the old
    // one.
    if (ReplaceFromRemote(remote, archive, [&](const std::wstring& file) { return OpensAsZip(file, limits); }))
        TemplateManager(L"templates", limits).ExtractTemplates(archive, true);
}

} // namespace QvCommon
