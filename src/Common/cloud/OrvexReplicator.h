// The cloud edition's content update: one OrvexReplicator per update run
// brings the store folder up to date with the service. It fetches the slide
// document, the branding document when the slide document has none, the
// branding logo, the font archive, the template archives and every file each
// slide needs (media, widget data, files the built slide names), writes the
// QR-code pictures, and records all of it in the cached-item map, saved as
// "replicationmap.json" beside the store folder.
//
// Rules beyond the run itself:
// - Cache files are named by a fresh lower-case UUID with an extension of
//   letters and digits only; nothing a server chooses becomes part of a path.
// - The clean-up deletes only names of its own making (a UUID with an
//   optional short extension, and the partial downloads beside them) that the
//   map does not know; the credential file, logs, ini files, LaunchRequest
//   and anything foreign stay. Extract folders of deleted archives go with
//   them (link-safe removal).
// - A refused sign-in (401) clears the token, signs in once more and retries;
//   when no new slide document arrives, the old document, files and map stay
//   as they were: nothing is pruned.
// - Only an answer that reads as a slide document (ReadSlideDocument, within
//   the size and nesting caps) replaces the cached one and may prune; any
//   other 200 answer (an error page, a cut body, JSON of another shape)
//   leaves the cached document, the map and every file as they were, is
//   logged once with its beginning, and fails the run. A branding answer
//   that reads as none leaves the cached branding in use.
// - A run without a new slide document fails; the cache then stays as the
//   last good run left it (files of the old document are still fetched when
//   missing or changed, as their records say).
// - A map file that cannot be read is set aside (renamed, logged), and
//   nothing is deleted, pruned or saved over it until a run has read a new
//   slide document and written a new map; the same holds while there is no
//   map file at all.
// - A time stamp is recorded only for a download that succeeded, so a failed
//   one is fetched again on the next run.
// - A throttling answer (429) of the service ends the run's requests to it
//   (files elsewhere are still fetched); the cache stays as it is, and the
//   answer's Retry-After (capped at kMaxRetryAfterSeconds) tells the engine
//   when the next run may start.
// - A forced run forgets the time stamps and fetches everything again into
//   the same names; nothing is deleted before a pass has succeeded.
// - Archives are unpacked beside the old extract folder and swapped in
//   (TemplateManager), so a player never sees a half-unpacked folder.
// - An abort signal (set from another thread) ends the request under way
//   within a second and the run with it: no more requests, nothing pruned;
//   the map keeps what the run completed (a download is in place whole or
//   not at all), so the next run starts from a cache as it was.
#pragma once

#include "Common/cloud/CachedItemManager.h"
#include "Common/cloud/ContentDocument.h"
#include "Common/cloud/HttpRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace QvCommon {
class Slide;
class ObjectBase;
} // namespace QvCommon
namespace QvLib {
class ContentObjectImage;
class ContentObjectMedia;
class ContentObjectText;
class DesignObject;
} // namespace QvLib
namespace QvUtils {
class PlayerSettingsManager;
}

namespace Orvex {

class OrvexReplicator {
public:
    OrvexReplicator() = default;
    OrvexReplicator(const OrvexReplicator&) = delete;
    OrvexReplicator& operator=(const OrvexReplicator&) = delete;

    // Creates the store folder (data folder joined with "Store"), loads the
    // map and makes the download manager; the abort signal, when given,
    // aborts the run (kept alive by the caller).
    void Init(QvUtils::PlayerSettingsManager* settings, const std::atomic<bool>* abortSignal = nullptr);
    // What a run did: Failed when no new slide document was read (see the
    // rules above), else whether anything a player reads changed: the map's
    // records (not the times a slide last used an item), a cached file's
    // content, or an extract folder that had to be unpacked anew.
    enum class RunResult { Failed, Unchanged, Changed };

    // One run; nothing without Init (Failed).
    RunResult Update(bool force);
    // Called on the run's thread once the slide document the service sent
    // differs from the cached one (or there was none): more is to come.
    void OnNewDocument(std::function<void()> callback) { m_onNewDocument = std::move(callback); }

    // The extension of a MIME type ("image/jpeg" ".jpg"); empty when unknown.
    static std::wstring ExtensionFromMimeType(const std::wstring& mimeType);
    // The address's extension: from its last "." before any "?", at most five
    // letters or digits after the dot; empty otherwise.
    static std::wstring GetExtensionFromUrl(const std::wstring& address);
    // A name this replicator makes: a lower-case UUID, an optional extension
    // of letters and digits, and the suffix of a partial download.
    static bool IsOwnCacheName(const std::wstring& name);

    // After a run the service throttled: when the next may start, on the
    // current clock's monotonic counter (nanoseconds). None otherwise, and
    // for a 429 without a usable Retry-After (the normal schedule then).
    std::optional<ULONGLONG> GetRetryNotBefore() const;

    const std::wstring& GetStoreFolder() const { return m_storeFolder; }
    CachedItemManager* GetMap() { return m_map.get(); }

private:
    // Throttled: the service asked for fewer requests (429); the run sends no more.
    // Refused: a 2xx answer that reads as no document (the cached one stays).
    enum class DocumentResult { Fresh, Old, Missing, Unauthorised, Throttled, Refused };

    // ---- the run ---------------------------------------------------------------------------
    void CleanUp();
    void CleanLocalCache(const std::wstring& subFolder);
    // Fresh when a new slide document arrived this pass.
    DocumentResult DownloadAllItems();
    DocumentResult DownloadThingies(std::unique_ptr<OrvexContent>& content);
    DocumentResult DownloadBranding(std::unique_ptr<OrvexBranding>& branding);
    // The map's location of a document's address, else a new one; none when
    // no name can be made.
    CachedLocation* DocumentLocation(const std::wstring& address, bool slides);
    DocumentResult DownloadDocument(CachedLocation& location, bool slides, const DocumentCheck& check);
    // Renames an unreadable map file aside; the run then deletes nothing.
    void SetUnreadableMapAside();
    void DownloadFontset(const OrvexFontsetReference& reference);
    void DownloadTemplate(const OrvexTemplate& item);
    std::wstring CreateLocalFileName(const std::wstring& extension) const;
    bool IsExternalUrl(const std::wstring& address) const;
    bool Aborted() const { return m_abortSignal && m_abortSignal->load(); }
    // Downloads by the document's time stamp: none given, fetched every run;
    // else fetched when it changed or the file is missing. The time stamp is
    // kept only after a download that succeeded.
    bool DownloadByTimestamp(CachedItem& record, std::int64_t timestamp, const char* origin, bool apiFile);

    // ---- the files of one slide --------------------------------------------------------------
    // The map's item of the address, else a new one under a fresh name with
    // the extension; none when no name can be made.
    CachedItem* ItemRecord(const std::wstring& address, const std::wstring& extension);
    void DownloadMedia(const OrvexMediaItem& item);
    void DownloadWidget(const OrvexDataSource& source);
    void DownloadFile(const std::wstring& address, std::wstring extension);
    void MakeQrCodeFile(const std::wstring& text);
    void CollectSlideFiles(QvCommon::Slide& slide);
    void CollectObjectFiles(const QvCommon::ObjectBase& object);
    void CollectImageFiles(const QvLib::ContentObjectImage& image);
    void CollectMediaFile(const QvLib::ContentObjectMedia& media);
    void CollectTextFile(const QvLib::ContentObjectText& text);
    void CollectDesignFiles(QvLib::DesignObject& design);
    void CollectWidgetFiles(QvCommon::Slide& slide);

    QvUtils::PlayerSettingsManager* m_settings = nullptr;
    std::unique_ptr<CachedItemManager> m_map;
    std::unique_ptr<OrvexDownloadManager> m_downloads;
    std::wstring m_storeFolder;
    bool m_force = false;
    const std::atomic<bool>* m_abortSignal = nullptr;
    // The map was read from its file: only then may the clean-up and a run
    // without a new document delete or rewrite anything.
    bool m_mapRead = false;
    // The map's records as the run found them (Serialize without use times).
    std::string m_recordsAtStart;
    // An extract folder was missing and has been unpacked.
    bool m_unpacked = false;
    std::function<void()> m_onNewDocument;
};

} // namespace Orvex
