/*
 * Runs one replication of the cloud cache: Init reads the map of cached files and snapshots its
 * records, then each Update deletes cached files the map does not know and fetches the slide
 * document. It then fetches the branding, fonts, templates, media and widget sources that document
 * names through one OrvexDownloadManager. Every record is marked unused first and marked again as
 * each download meets it, so that only a whole fresh pass may prune the rest. DocumentResult
 * values flow from DownloadDocument up through DownloadAllItems to Update, which turns them into a
 * RunResult. Init must run before Update, and the abort signal is checked between items.
 */
#include "Common/cloud/OrvexReplicator.h"

#include "Common/cloud/AuthenticationManager.h"
#include "Common/cloud/CloudChannel.h"
#include "Common/cloud/CloudHttp.h"
#include "Common/update/TemplateManager.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/PlayedSlide.h"
#include "Platform/Crypto/Uuid.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/OrvexSettings.h"
#include "Utils/PathUtils.h"
#include "Utils/PlayerSettingsManager.h"

#include <cwctype>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using QvUtils::LOGFLAG_REPLICATOR;

namespace Orvex {

namespace {

// Converts the text to UTF-8 for the replicator's log flag; without a global log nothing is
// written.
void LogLine(const std::wstring& text)
{
    if (g_pLog) g_pLog->Write(LOGFLAG_REPLICATOR, QvPlatform::WideToUtf8(text).c_str());
}

// The text goes through "%s" so that a '%' in it is never read as a format directive.
void LogPlain(const char* text)
{
    if (g_pLog) g_pLog->Printf("%s", text);
}

// Only a regular file counts (stat follows links); a path NativePath cannot convert counts as
// missing.
bool FileExists(const std::wstring& path)
{
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    struct stat info {};
    return native && ::stat(native->c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Only a folder counts; a path NativePath cannot convert counts as missing.
bool FolderExistsW(const std::wstring& path)
{
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    struct stat info {};
    return native && ::stat(native->c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsLowerHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }
// Limited to ASCII so that iswalnum cannot accept letters of the current locale beyond it.
bool IsAsciiAlnum(wchar_t c) { return c < 128 && std::iswalnum(static_cast<wint_t>(c)); }

// 36 characters with hyphens at 8, 13, 18 and 23 and lowercase hex elsewhere; an uppercase hex
// digit refuses the whole name.
bool IsUuidText(std::wstring_view text)
{
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != L'-' : !IsLowerHex(text[i])) return false;
    }
    return true;
}

// "." and one to five ASCII letters or digits.
bool IsShortExtension(std::wstring_view text)
{
    // For example ".png" and ".jpeg" pass, ".mpeg4" (six characters after the dot) and "." fail.
    if (text.size() < 2 || text.size() > 5 || text[0] != L'.') return false;
    for (wchar_t c : text.substr(1))
        if (!IsAsciiAlnum(c)) return false;
    return true;
}

// Only called once a fetch is decided, so a nonzero stamp equal to the recorded one can only mean
// the file is missing.
const wchar_t* Reason(std::int64_t timestamp, std::int64_t recorded)
{
    if (timestamp == 0) return L" because timestamp is 0";
    return timestamp != recorded ? L" because timestamp is different" : L" because file does not exist locally";
}

// The bytes of a file; empty when it cannot be read.
std::string FileBytes(const std::wstring& path)
{
    // An unreadable or missing file gives an empty string, so in Update any non-empty map
    // serialization then counts as changed.
    const std::optional<std::string> native = QvPlatform::NativePath(path);
    if (!native) return {};
    std::ifstream in(*native, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// ---- names ---------------------------------------------------------------------------------------

std::wstring OrvexReplicator::ExtensionFromMimeType(const std::wstring& mimeType)
{
    // Lowercased so that "Image/PNG" matches; otherwise only an exact type matches, so "image/png;
    // charset=x" gives an empty extension.
    std::wstring type = mimeType;
    for (wchar_t& c : type)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    static const struct {
        const wchar_t* type;
        const wchar_t* extension;
    } kTypes[] = {{L"image/png", L".png"},       {L"image/jpeg", L".jpg"},     {L"image/jpg", L".jpg"},
                  {L"image/svg+xml", L".svg"},   {L"image/gif", L".gif"},      {L"video/mp4", L".mp4"},
                  {L"audio/x-ms-wma", L".wma"},  {L"video/x-ms-wmv", L".wmv"}, {L"video/x-ms-asf", L".asf"},
                  {L"video/x-msvideo", L".avi"}};
    for (const auto& entry : kTypes)
        if (type == entry.type) return entry.extension;
    return {};
}

std::wstring OrvexReplicator::GetExtensionFromUrl(const std::wstring& address)
{
    const std::wstring path = address.substr(0, address.find(L'?'));
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return {};
    const std::wstring extension = path.substr(dot);
    // Only letters and digits: a server-chosen name never adds a separator,
    // "..", or anything else to a cache path.
    return IsShortExtension(extension) ? extension : std::wstring();
}

bool OrvexReplicator::IsOwnCacheName(const std::wstring& name)
{
    // The name must begin with a lowercase UUID; what follows decides the rest.
    if (name.size() < 36 || !IsUuidText(std::wstring_view(name).substr(0, 36))) return false;
    std::wstring_view rest = std::wstring_view(name).substr(36);
    // A partial download: the target's name and "." with six letters or digits.
    if (rest.size() >= 7) {
        // For example "<uuid>.png.a1b2c3" leaves ".png" after the seven-character suffix is
        // stripped, and "<uuid>.a1b2c3" leaves nothing.
        const std::wstring_view suffix = rest.substr(rest.size() - 7);
        bool partial = suffix[0] == L'.';
        for (wchar_t c : suffix.substr(1))
            partial = partial && IsAsciiAlnum(c);
        if (partial) rest = rest.substr(0, rest.size() - 7);
    }
    // Nothing left means a bare UUID name; otherwise one short extension must remain.
    return rest.empty() || IsShortExtension(rest);
}

std::wstring OrvexReplicator::CreateLocalFileName(const std::wstring& extension) const
{
    // Without a UUID the name is empty, and each caller then makes no record. The name is a full
    // path in the store folder.
    const std::optional<std::string> uuid = QvPlatform::NewUuidText();
    if (!uuid) return {};
    std::wstring name = QvUtils::CombinePath(m_storeFolder, QvPlatform::Utf8ToWide(*uuid));
    // "zip" and ".zip" both end the name in ".zip".
    if (!extension.empty()) name += extension[0] == L'.' ? extension : L"." + extension;
    return name;
}

bool OrvexReplicator::IsExternalUrl(const std::wstring& address) const
{
    return m_settings->GetOrvexSettings().IsExternalUrl(address);
}

// ---- the run -------------------------------------------------------------------------------------

void OrvexReplicator::Init(QvUtils::PlayerSettingsManager* settings, const std::atomic<bool>* abortSignal)
{
    // With null settings nothing else is set up, and m_map stays null, so Update answers Failed.
    m_settings = settings;
    m_abortSignal = abortSignal;
    if (!settings) return;
    const std::wstring dataFolder = settings->GetGeneralSettingsManager().GetDataFolder();
    m_storeFolder = OrvexStoreFolder(*settings);
    QvUtils::CreateRecursiveDirectory(m_storeFolder);
    m_map = std::make_unique<CachedItemManager>(dataFolder, m_storeFolder);
    // A map file that exists but was not read is renamed away; a map that simply does not exist
    // yet is no problem.
    m_mapRead = m_map->WasRead();
    if (!m_mapRead && FileExists(m_map->GetMapFile())) SetUnreadableMapAside();
    // The records as they stand before the run, compared at the end of Update to tell whether the
    // run brought anything new.
    m_recordsAtStart = m_map->Serialize(false);
    const QvUtils::OrvexSettings& cloud = settings->GetOrvexSettings();
    // With user authentication the configured user agent is sent, else the fixed "QvPlayer".
    const std::wstring userAgent =
        cloud.GetUseUserAuthentication() ? settings->GetGeneralSettingsManager().GetUserAgentString() : L"QvPlayer";
    QvPlatform::Net::TransferOptions options = CloudTransferOptions(*settings);
    // The transfers share the abort flag, so stopping the engine ends requests under way.
    options.abortSignal = abortSignal;
    m_downloads = std::make_unique<OrvexDownloadManager>(cloud, userAgent, options);
}

// Renames the map to "<map>.unreadable", replacing an earlier one. If the rename fails the file
// stays where it is, and the log line leaves out the "kept as" part.
void OrvexReplicator::SetUnreadableMapAside()
{
    const std::wstring aside = m_map->GetMapFile() + L".unreadable";
    const std::optional<std::string> from = QvPlatform::NativePath(m_map->GetMapFile());
    const std::optional<std::string> to = QvPlatform::NativePath(aside);
    const bool moved = from && to && ::rename(from->c_str(), to->c_str()) == 0;
    if (g_pLog)
        g_pLog->Printf("OrvexReplicator::Init: %ls cannot be read%s%ls; no cached file is deleted before a run has "
                       "read a new slide document and written a new map",
                       m_map->GetMapFile().c_str(), moved ? " and is kept as " : "", moved ? aside.c_str() : L"");
}

OrvexReplicator::RunResult OrvexReplicator::Update(bool force)
{
    if (!m_settings || !m_map) return RunResult::Failed;
    // Kept for DownloadFontset, which fetches the font archive again when forced.
    m_force = force;
    if (force) {
        // Everything is fetched again into the names it has; nothing is
        // deleted before a pass succeeded.
        for (const auto& item : m_map->Items())
            item->SetTimestamp(0);
        for (const auto& item : m_map->Templates())
            item->SetTimestamp(0);
    }
    // Against a map that was not read, every cached file would look unknown.
    if (m_mapRead) CleanUp();
    // Each download below marks what the document still uses; RemoveUnused later drops the records
    // left unmarked.
    m_map->SetAllInUse(false);

    AuthenticationManager authentication(m_settings, m_abortSignal);
    // Without a held token one is retrieved; failing that, nothing is fetched.
    if (!authentication.HasJwtToken() && !authentication.RetrieveJwtToken()) return RunResult::Failed;
    DocumentResult result = DownloadAllItems();
    // DownloadDocument cleared the token on a 401, so one new token is retrieved and one more pass
    // made with fresh in-use marks. A second 401 fails the run.
    if (result == DocumentResult::Unauthorised && !Aborted()) {
        if (!authentication.HasJwtToken() && !authentication.RetrieveJwtToken()) return RunResult::Failed;
        m_map->SetAllInUse(false);
        result = DownloadAllItems();
        if (result == DocumentResult::Unauthorised) return RunResult::Failed;
    }
    // A refused answer touched nothing: the map stays as its file has it.
    if (result == DocumentResult::Refused) return RunResult::Failed;
    const bool fresh = result == DocumentResult::Fresh && !Aborted();
    if (Aborted()) {
        // What the run completed stays recorded; nothing is pruned on the
        // word of a pass that did not meet every file.
        LogLine(L"OrvexReplicator::Update: aborted; nothing is pruned");
    }
    // Only a whole pass over a new slide document decides what is no longer used.
    else if (fresh)
        m_map->RemoveUnused(m_settings->GetGeneralSettingsManager().GetReplicationCachingPeriod());
    // An unchanged map keeps its file and its time; one that was not read is
    // replaced only by a map of a new document.
    const bool changed = m_map->Serialize() != FileBytes(m_map->GetMapFile());
    // A map that was not read is only overwritten after a fresh document; an Old or Missing result
    // leaves the unreadable state for the next run.
    if (changed && (result == DocumentResult::Fresh || m_mapRead)) m_map->SaveMap();
    // Old, Missing, Throttled and aborted runs are failures even when the map was saved above.
    if (!fresh) return RunResult::Failed;
    // New content is a change in the records, a download that gave a file new bytes, or an
    // extraction folder that had to be rebuilt. For example, an unchanged document whose template
    // folder was deleted still reports Changed.
    const bool newContent =
        m_map->Serialize(false) != m_recordsAtStart || m_downloads->GetChangedFiles() > 0 || m_unpacked;
    return newContent ? RunResult::Changed : RunResult::Unchanged;
}

std::optional<ULONGLONG> OrvexReplicator::GetRetryNotBefore() const
{
    // Before Init there is no manager and so no wait.
    return m_downloads ? m_downloads->GetRetryNotBefore() : std::nullopt;
}

void OrvexReplicator::CleanUp()
{
    const std::optional<std::string> folder = QvPlatform::NativePath(m_storeFolder);
    DIR* listing = folder ? ::opendir(folder->c_str()) : nullptr;
    // Without a listing the loose files are left alone, but the extraction subfolders are still
    // cleaned.
    if (!listing) {
        LogPlain("OrvexReplicator::CleanUp:FindFirstFile");
    } else {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            const std::string path = *folder + "/" + name;
            struct stat info {};
            // lstat keeps a link from being followed; "." and ".." and any folder are skipped.
            if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
            const std::wstring wide = QvPlatform::Utf8ToWide(name);
            // Only names of its own making: the credential file, logs, ini
            // files, LaunchRequest and foreign files are never touched.
            if (!IsOwnCacheName(wide) || m_map->IsCachedLocationKnown(wide)) continue;
            const std::wstring full = QvUtils::CombinePath(m_storeFolder, wide);
            LogLine(L"OrvexReplicator::CleanUp:Deleting file " + full);
            ::unlink(path.c_str());
            // Removing a template or font archive also removes what was extracted from it under
            // either subfolder.
            if (wide.size() > 4 && wide.compare(wide.size() - 4, 4, L".zip") == 0) {
                for (const wchar_t* sub : {L"templates", L"fonts"}) {
                    const std::wstring extracted = QvCommon::TemplateManager(sub).GetExtractFolder(full);
                    QvUtils::RemoveDirectoryRecursively(extracted, true);
                }
            }
        }
        ::closedir(listing);
    }
    CleanLocalCache(L"templates");
    CleanLocalCache(L"fonts");
}

// Removes extraction folders whose archive the map no longer knows, and the lock files extractions
// left.
void OrvexReplicator::CleanLocalCache(const std::wstring& subFolder)
{
    const std::wstring folder = QvUtils::CombinePath(m_storeFolder, subFolder);
    const std::optional<std::string> native = QvPlatform::NativePath(folder);
    DIR* listing = native ? ::opendir(native->c_str()) : nullptr;
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::wstring name = QvPlatform::Utf8ToWide(entry->d_name);
        struct stat info {};
        // A lock file an extraction left behind: ".<own name>.lock".
        constexpr std::wstring_view kLock = L".lock";
        // For example ".<uuid>.lock" names the lock of "<uuid>"; the length test guarantees at
        // least one character between the dot and ".lock".
        if (name.size() > kLock.size() + 1 && name[0] == L'.' && name.ends_with(kLock)) {
            const std::wstring locked = name.substr(1, name.size() - kLock.size() - 1);
            if (IsOwnCacheName(locked))
                QvCommon::TemplateManager::RemoveLockFile(QvUtils::CombinePath(folder, locked));
            continue;
        }
        // Hidden and foreign names are never removed.
        if (name.empty() || name[0] == L'.' || !IsOwnCacheName(name)) continue;
        if (::lstat((*native + "/" + entry->d_name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        // The archive that was extracted here lives in the store folder under the same name with
        // ".zip".
        const std::wstring archive = QvUtils::CombinePath(m_storeFolder, name) + L".zip";
        if (!m_map->IsCachedLocationKnown(archive))
            QvUtils::RemoveDirectoryRecursively(QvUtils::CombinePath(folder, name), true);
    }
    ::closedir(listing);
}

OrvexReplicator::DocumentResult OrvexReplicator::DownloadAllItems()
{
    std::unique_ptr<OrvexContent> content;
    const DocumentResult document = DownloadThingies(content);
    // A fresh answer that left no content is treated as a missing document.
    if (!content) return document == DocumentResult::Fresh ? DocumentResult::Missing : document;

    // The branding document is fetched only when the slide document carries no branding. An
    // authorisation failure or a throttle ends the pass; any other result goes on without
    // branding.
    if (!content->GetBranding()) {
        std::unique_ptr<OrvexBranding> branding;
        const DocumentResult answer = DownloadBranding(branding);
        if (answer == DocumentResult::Unauthorised || answer == DocumentResult::Throttled) return answer;
        if (branding) content->SetBranding(std::move(branding));
    }
    if (const OrvexBranding* branding = content->GetBranding())
        for (const auto& logo : branding->MediaItems())
            DownloadMedia(*logo);
    if (const OrvexFontsetReference* reference = content->GetFontset()) DownloadFontset(*reference);
    for (const auto& item : content->Templates()) {
        // An abort returns the document's result as it was; Update sees the abort and prunes
        // nothing.
        if (Aborted()) return document;
        DownloadTemplate(*item);
    }

    const std::vector<std::unique_ptr<QvLib::FontVariable>> noFonts;
    for (const auto& thingie : content->Thingies()) {
        if (Aborted()) return document;
        for (const auto& media : thingie->mediaItems)
            DownloadMedia(*media);
        for (const auto& source : thingie->dataSources)
            DownloadWidget(*source);
        // The slide is built only so that its files can be collected from it.
        const std::shared_ptr<QvCommon::Slide> slide = BuildSlideFromThingie({}, *m_map, *content, *thingie, noFonts);
        if (slide) CollectSlideFiles(*slide);
    }
    return document;
}

OrvexReplicator::DocumentResult OrvexReplicator::DownloadDocument(CachedLocation& location, bool slides,
                                                                  const DocumentCheck& check)
{
    // The download manager works on items; a document location is one
    // without id or time stamp.
    CachedItem item;
    item.SetOriginalLocation(location.GetOriginalLocation());
    item.SetCachedLocation(location.GetCachedLocation());
    item.SetInUse(location.IsInUse());
    DWORD status = 0;
    // The slide document goes with the member content token; the branding document goes with the
    // service's headers.
    const bool fetched = slides ? m_downloads->DownloadDocument(item, QvUtils::GetMemberContentToken(), status, check)
                                : m_downloads->DownloadItem(item, true, &status, check);
    // Marked in use whatever the answer, so the location record is never pruned by a failed fetch.
    location.SetInUse(true);
    if (fetched) return DocumentResult::Fresh;
    // A 2xx answer that is no document (logged by the download manager).
    if (IsSuccessStatus(status)) return DocumentResult::Refused;
    if (status == 401) {
        // The old document and its files stay until a new document arrives.
        QvUtils::OrvexSettings& cloud = m_settings->GetOrvexSettings();
        // Saving the cleared token makes the retry in Update retrieve a new one.
        cloud.GetCredentials().ClearJwtToken();
        cloud.SaveCredentials();
        return DocumentResult::Unauthorised;
    }
    if (status == 429) return DocumentResult::Throttled;
    // On 403 the cached copy is deleted, so no old document is used.
    if (status == 403) {
        const std::optional<std::string> native = QvPlatform::NativePath(location.GetCachedLocation());
        if (native) ::unlink(native->c_str());
        return DocumentResult::Missing;
    }
    // Any other failure falls back to the cached copy when there is one.
    return FileExists(location.GetCachedLocation()) ? DocumentResult::Old : DocumentResult::Missing;
}

CachedLocation* OrvexReplicator::DocumentLocation(const std::wstring& address, bool slides)
{
    // A changed address replaces the old location record.
    auto find = [&] { return slides ? m_map->GetSlidesLocation(address) : m_map->GetBrandingLocation(address); };
    if (CachedLocation* location = find()) return location;
    auto location = std::make_unique<CachedLocation>();
    location->SetOriginalLocation(address);
    const std::wstring name = CreateLocalFileName(L".json");
    // Without a file name no location is recorded, and the caller reports the document missing.
    if (name.empty()) return nullptr;
    location->SetCachedLocation(name);
    if (slides)
        m_map->SetSlidesLocation(std::move(location));
    else
        m_map->SetBrandingLocation(std::move(location));
    // Looked up again because the new record was moved into the map.
    return find();
}

OrvexReplicator::DocumentResult OrvexReplicator::DownloadThingies(std::unique_ptr<OrvexContent>& content)
{
    CachedLocation* location = DocumentLocation(ThingiesDocumentUrl(*m_settings), true);
    if (!location) return DocumentResult::Missing;
    // The answer is read once, here; only one that reads replaces the file.
    const unsigned changedBefore = m_downloads->GetChangedFiles();
    std::unique_ptr<OrvexContent> answer;
    // The check parses the body; a non-empty problem refuses it, and the cached file stays as it
    // was.
    const DocumentResult result = DownloadDocument(*location, true, [&answer](std::string_view body) {
        std::string problem;
        answer = ReadSlideDocument(body, problem);
        return problem;
    });
    if (result == DocumentResult::Fresh)
        content = std::move(answer);
    else if (result == DocumentResult::Old)
        content = ReadOrvexContent(location->GetCachedLocation());
    // Only a body that changed the file raises the notification, so the same document fetched
    // again shows no "Downloading".
    if (result == DocumentResult::Fresh && m_downloads->GetChangedFiles() != changedBefore && m_onNewDocument)
        m_onNewDocument();
    return result;
}

OrvexReplicator::DocumentResult OrvexReplicator::DownloadBranding(std::unique_ptr<OrvexBranding>& branding)
{
    CachedLocation* location = DocumentLocation(BrandingDocumentUrl(*m_settings), false);
    if (!location) return DocumentResult::Missing;
    std::unique_ptr<OrvexBranding> answer;
    DocumentResult result = DownloadDocument(*location, false, [&answer](std::string_view body) {
        std::string problem;
        answer = ReadBrandingDocument(body, problem);
        return problem;
    });
    // A branding that reads as none leaves the cached one in use.
    if (result == DocumentResult::Refused)
        result = FileExists(location->GetCachedLocation()) ? DocumentResult::Old : DocumentResult::Missing;
    if (result == DocumentResult::Fresh)
        branding = std::move(answer);
    else if (result == DocumentResult::Old)
        branding = ReadBrandingDocument(location->GetCachedLocation());
    return result;
}

void OrvexReplicator::DownloadFontset(const OrvexFontsetReference& reference)
{
    CachedItem* record = m_map->GetFontset();
    bool fresh = false;
    // A new or changed font set gets a fresh record and file name and is fetched whole. The old
    // archive becomes unknown and is deleted by a later CleanUp.
    if (!record || record->GetId() != reference.id) {
        auto item = std::make_unique<CachedItem>();
        item->SetOriginalLocation(reference.url);
        item->SetId(reference.id);
        const std::wstring name = CreateLocalFileName(L".zip");
        if (name.empty()) return;
        item->SetCachedLocation(name);
        m_map->SetFontset(std::move(item));
        record = m_map->GetFontset();
        fresh = m_downloads->DownloadExternalItem(*record, true);
    } else if (m_force) {
        fresh = m_downloads->DownloadExternalItem(*record, true);
    }
    // A missing archive is fetched again whatever its record says.
    if (!FileExists(record->GetCachedLocation())) fresh = m_downloads->DownloadExternalItem(*record, true);
    QvCommon::TemplateManager fonts(L"fonts");
    const bool missing = !FolderExistsW(fonts.GetExtractFolder(record->GetCachedLocation()));
    // Extracted when the archive is new or its extraction folder is gone.
    if (fresh || missing) fonts.ExtractTemplates(record->GetCachedLocation(), fresh);
    m_unpacked = m_unpacked || missing;
    record->SetInUse(true);
}

void OrvexReplicator::DownloadTemplate(const OrvexTemplate& item)
{
    CachedItem* record = m_map->FindTemplate(item.file_url);
    if (!record) {
        auto made = std::make_unique<CachedItem>();
        made->SetOriginalLocation(item.file_url);
        const std::wstring name = CreateLocalFileName(L".zip");
        if (name.empty()) return;
        made->SetCachedLocation(name);
        m_map->AddTemplate(std::move(made));
        record = m_map->FindTemplate(item.file_url);
        // Without a record after adding one, the template is skipped.
        if (!record) return;
    }
    // Fetched only when its time stamp asks for it; see DownloadByTimestamp.
    const bool fresh =
        DownloadByTimestamp(*record, item.timestamp, "OrvexReplicator::DownloadAllItems: Downloading ", false);
    QvCommon::TemplateManager templates(L"templates");
    const bool missing = !FolderExistsW(templates.GetExtractFolder(record->GetCachedLocation()));
    // Extracted when the archive is new or its extraction folder is gone; a missing folder also
    // counts as new content.
    if (fresh || missing) templates.ExtractTemplates(record->GetCachedLocation(), fresh);
    m_unpacked = m_unpacked || missing;
    record->SetInUse(true);
}

// With a recorded stamp of 500, a remote stamp of 500 and the file present, nothing is fetched. A
// remote stamp of 600 fetches, and the record becomes 600 only when the fetch succeeded, so a
// failure is tried again next run. A remote stamp of 0 always fetches and leaves the record as it
// is.
bool OrvexReplicator::DownloadByTimestamp(CachedItem& record, std::int64_t timestamp, const char* origin,
                                          bool apiFile)
{
    const std::int64_t recorded = record.GetTimestamp();
    const bool exists = FileExists(record.GetCachedLocation());
    if (timestamp != 0 && recorded == timestamp && exists) return false;
    LogLine(QvPlatform::Utf8ToWide(origin) + record.GetOriginalLocation() + Reason(timestamp, recorded));
    bool fresh = false;
    if (apiFile)
        fresh = m_downloads->DownloadItem(record, true);
    else
        // Without a time stamp of its own the file is fetched whole; else an
        // unchanged remote time saves the download.
        fresh = m_downloads->DownloadExternalItem(record, timestamp == 0);
    if (timestamp != 0) record.SetTimestamp(fresh ? timestamp : recorded);
    return fresh;
}

} // namespace Orvex
