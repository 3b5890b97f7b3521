/*
 * Keeps the channel map file (XML) and three in-memory maps of cache records keyed by original
 * location: the active map, an optional new map and a local map of shared records for files that
 * exist only in the cache. Reading parses each record through ReadRecord, clears a cached location
 * that IsCacheFile rejects, and sorts the record by its local flag. Writing turns the active map
 * and then the local map back into XML through AppendRecord, leaving out default values. During an
 * update, EnsureNewMap must come before the new map is filled, MergeNewFiles and PurgeExpired then
 * consume it, and RemoveUnusedFiles drops active records whose inUse flag is cleared. m_readStamp
 * is set only by a complete read and is what IsChannelMapUpdated compares against.
 */
#include "Common/update/ChannelMapManager.h"

#include "Utils/PlayerEngine.h"
#include "Common/update/XmlFileWriter.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

namespace QvCommon {
namespace {

using QvUtils::LOGFLAG_REPLICATOR;

// Until 2038 older versions wrote lastTimeInSlide as a 32-bit "%d"; their
// later values are negative and stand for the unsigned 32-bit value.
std::int64_t ReadLastTimeInSlide(const pugi::xml_text& text)
{
    // An empty or unparsable text reads as 0, which is also the field's default.
    const long long value = text.as_llong();
    // Only values in the 32-bit negative range are shifted: a stored -1 becomes 4294967295 and
    // INT32_MIN becomes 2147483648, while zero, positive values and anything below INT32_MIN pass
    // through unchanged.
    return value < 0 && value >= INT32_MIN ? value + (std::int64_t{1} << 32) : value;
}

// An entry missing rootElement or nodeName is skipped; a missing isQrCode reads as false.
std::vector<XmlSearchElement> ReadXmlSearchElements(const pugi::xml_node& list)
{
    std::vector<XmlSearchElement> elements;
    for (const pugi::xml_node& entry : list.children("xmlSearchElement")) {
        XmlSearchElement element{CStringW(entry.child("rootElement").text().get()),
                                 CStringW(entry.child("nodeName").text().get()),
                                 entry.child("isQrCode").text().as_bool()};
        // Both names must be non-empty, so an incomplete entry never reaches the record.
        if (!element.rootElement.IsEmpty() && !element.nodeName.IsEmpty()) elements.push_back(std::move(element));
    }
    return elements;
}

std::vector<CStringA> ReadParentFiles(const pugi::xml_node& list)
{
    std::vector<CStringA> parents;
    // Empty parentFile entries are skipped.
    for (const pugi::xml_node& entry : list.children("parentFile"))
        if (*entry.text().get()) parents.emplace_back(entry.text().get());
    return parents;
}

// Unknown elements are skipped; a repeated element overrides the earlier one.
void ReadRecord(const pugi::xml_node& record, CStringA& key, CFileInfo& info)
{
    // Elements that are absent keep CFileInfo's defaults, which matches AppendRecord leaving
    // defaults out; for example, no "distribute" element reads back as true.
    for (const pugi::xml_node& child : record.children()) {
        const std::string_view name = child.name();
        const pugi::xml_text text = child.text();
        if (name == "originalLocation") {
            key = text.get();
        } else if (name == "cachedLocation") {
            info.cachedLocation = text.get();
        } else if (name == "distribute") {
            info.distribute = text.as_bool();
        } else if (name == "monitor") {
            info.monitor = text.as_bool();
        } else if (name == "addChannelParameters") {
            info.addChannelParameters = text.as_bool();
        } else if (name == "local") {
            info.local = text.as_bool();
        } else if (name == "timeStamp") {
            // Read as unsigned 64-bit and then cast to the signed field.
            info.timeStamp = static_cast<std::int64_t>(text.as_ullong());
        } else if (name == "lastTimeInSlide") {
            info.lastTimeInSlide = ReadLastTimeInSlide(text);
        } else if (name == "fileType") {
            info.fileType = text.as_uint();
        } else if (name == "xmlSearchElements") {
            // An empty or all-incomplete list leaves whatever an earlier element of the same
            // record set; parentFiles below behaves the same way.
            if (auto elements = ReadXmlSearchElements(child); !elements.empty())
                info.xmlSearchElements = std::move(elements);
        } else if (name == "parentFiles") {
            if (auto parents = ReadParentFiles(child); !parents.empty()) info.parentFiles = std::move(parents);
        }
    }
}

// A location that the replicator may delete: a bare file name (joined with
// the cache folder by its readers) or a file below the cache folder.
bool IsCacheFile(std::string_view location, const CStringA& cacheFolder)
{
    // Both separators count, so "a/b\\c.jpg" yields the name "c.jpg".
    const auto separator = location.find_last_of("/\\");
    const std::string_view name = separator == std::string_view::npos ? location : location.substr(separator + 1);
    // Rejects a trailing separator ("C:\\cache\\" gives an empty name) and a bare "." or "..".
    if (name.empty() || name == "." || name == "..") return false;
    // With no separator the location is a bare name and is accepted. Otherwise the part before the
    // last separator must lie inside the cache folder; the max with 1 keeps "/" as the folder for
    // "/x" instead of an empty string.
    return separator == std::string_view::npos ||
           QvUtils::IsPathInsideFolder(location.substr(0, std::max<std::size_t>(separator, 1)),
                                       std::string_view(cacheFolder.GetString()));
}

// The value's type selects the pugixml text setter: strings, long long or unsigned int.
template <class T> void AppendText(pugi::xml_node parent, const char* name, T value)
{
    parent.append_child(name).text().set(value);
}

void AppendRecord(pugi::xml_node records, const CStringA& key, const CFileInfo& info)
{
    // originalLocation, cachedLocation and fileType are always written; every other element
    // appears only when it differs from its default. The reader does not depend on element order.
    pugi::xml_node record = records.append_child("record");
    AppendText(record, "originalLocation", key.GetString());
    AppendText(record, "cachedLocation", info.cachedLocation.GetString());
    if (!info.distribute) AppendText(record, "distribute", "false");
    if (info.monitor) AppendText(record, "monitor", "true");
    if (info.addChannelParameters) AppendText(record, "addChannelParameters", "true");
    // Zero or negative values are left out and read back as 0. lastTimeInSlide is written as a
    // 64-bit number, so the 32-bit correction in ReadLastTimeInSlide never applies to it.
    if (info.timeStamp > 0) AppendText(record, "timeStamp", static_cast<long long>(info.timeStamp));
    if (info.lastTimeInSlide > 0) AppendText(record, "lastTimeInSlide", static_cast<long long>(info.lastTimeInSlide));
    AppendText(record, "fileType", static_cast<unsigned int>(info.fileType));
    if (!info.xmlSearchElements.empty()) {
        pugi::xml_node list = record.append_child("xmlSearchElements");
        for (const XmlSearchElement& element : info.xmlSearchElements) {
            pugi::xml_node entry = list.append_child("xmlSearchElement");
            AppendText(entry, "rootElement", CStringA(element.rootElement.GetString()).GetString());
            AppendText(entry, "nodeName", CStringA(element.nodeName.GetString()).GetString());
            if (element.isQrCode) AppendText(entry, "isQrCode", "true");
        }
    }
    if (!info.parentFiles.empty()) {
        pugi::xml_node list = record.append_child("parentFiles");
        for (const CStringA& parent : info.parentFiles)
            AppendText(list, "parentFile", parent.GetString());
    }
    if (info.local) AppendText(record, "local", "true");
}

} // namespace

ChannelMapManager::ChannelMapManager(IPlayerEngine& engine) : m_engine(engine) { LoadOrLog(); }

CStringW ChannelMapManager::GetCachedLocation(const CStringW& originalLocation)
{
    // The wide key is converted to a narrow CStringA, because both maps are keyed by narrow
    // strings.
    const CStringA key(originalLocation.GetString());
    CStringA location;
    // The local record is looked up first and then overwritten by an active record with the same
    // key. A null local entry is ignored, and the result is empty when neither map has the key.
    if (const auto local = m_localMap.find(key); local != m_localMap.end() && local->second)
        location = local->second->cachedLocation;
    if (const auto active = m_activeMap.find(key); active != m_activeMap.end())
        location = active->second.cachedLocation;
    return CStringW(location.GetString());
}

bool ChannelMapManager::ReloadMap()
{
    // The new map is not cleared. If the read fails, both maps stay empty and m_readStamp keeps
    // its earlier value.
    ClearMaps();
    return LoadOrLog();
}

bool ChannelMapManager::LoadOrLog()
{
    // File records go straight into the active map, except for local ones, which ReadMapFromFile
    // always puts into the local map.
    if (ReadMapFromFile(m_activeMap)) return true;
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, " failed to load map from disk");
    return false;
}

CStringA ChannelMapManager::MapFilePath() const
{
    const CStringA folder = m_engine.GetCacheDirectory();
    char path[QvUtils::kMaxPathLength];
    // An unknown cache folder or a combined path too long for the buffer gives an empty path,
    // which every caller treats as failure.
    if (folder.IsEmpty() || !QvUtils::CombinePathA(path, sizeof path, folder.GetString(), kMapFileName)) return {};
    return path;
}

bool ChannelMapManager::ReadMapFromFile(FileMap& map)
{
    const CStringA path = MapFilePath();
    if (path.IsEmpty()) return false;
    try {
        // The stamp and the bytes come from one open file, so a rewrite after
        // this read shows in IsChannelMapUpdated.
        const auto file = QvPlatform::LockedFile::Open(path.GetString(), QvPlatform::LockedFile::Mode::Shared);
        // A missing file returns false before m_readStamp is touched.
        if (!file || !file->exists()) return false;
        const auto bytes = file->ReadAll();
        if (!bytes) return false;
        pugi::xml_document document;
        // Parsing finishes before any record is inserted, so malformed XML leaves both maps
        // unchanged.
        if (!document.load_buffer(bytes->data(), bytes->size(), pugi::parse_default, pugi::encoding_auto)) return false;

        const CStringA cacheFolder = m_engine.GetCacheDirectory();
        // Every child of the root element is read as a record, whatever its name. A record without
        // originalLocation is stored under the empty key.
        for (const pugi::xml_node& record : document.first_child().children()) {
            CStringA key;
            CFileInfo info;
            ReadRecord(record, key, info);
            // An empty cached location needs no check and is kept as it is.
            if (!info.cachedLocation.IsEmpty() &&
                !IsCacheFile(std::string_view(info.cachedLocation.GetString()), cacheFolder)) {
                if (g_pLog)
                    g_pLog->Printf(LOGFLAG_REPLICATOR,
                                   "ChannelMapManager::ReadMapFromFile cachedLocation outside the cache dropped: %s",
                                   info.cachedLocation.GetString());
                // The record itself is kept; only its cached location is cleared.
                info.cachedLocation.Empty();
            }
            if (info.local)
                m_localMap.insert_or_assign(key, std::make_shared<CFileInfo>(std::move(info)));
            else
                map.insert_or_assign(key, std::move(info));
        }
        // The stamp is taken only after every record has been parsed.
        m_readStamp = file->stamp();
        return true;
    } catch (...) {
        if (g_pLog) g_pLog->Write("Exception in CReplicator::ReadMapFromFile");
        return false;
    }
}

bool ChannelMapManager::WriteMapToFile(const char* path, const FileMap& map)
{
    if (!path || !*path) return false;
    try {
        pugi::xml_document document;
        pugi::xml_node records = document.append_child("records");
        // Active records come first, then local ones. A key present in both maps gives two
        // records, and reading sorts them back apart by their local flag.
        for (const auto& [key, info] : map)
            AppendRecord(records, key, info);
        for (const auto& [key, info] : m_localMap)
            if (info) AppendRecord(records, key, *info);
        if (WriteXmlFileAtomic(document, path)) return true;
        if (g_pLog) g_pLog->LogLastError("ChannelMapManager::WriteMapToFile", nullptr);
        return false;
    } catch (...) {
        if (g_pLog) g_pLog->Write("Exception in CReplicator::WriteMapToFile");
        return false;
    }
}

bool ChannelMapManager::SaveMap()
{
    const CStringA path = MapFilePath();
    // Fails without writing when MapFilePath is empty.
    return !path.IsEmpty() && WriteMapToFile(path.GetString(), m_activeMap);
}

bool ChannelMapManager::IsChannelMapUpdated()
{
    const CStringA path = MapFilePath();
    if (path.IsEmpty()) return false;
    // A file that cannot be opened counts as missing.
    const auto file = QvPlatform::LockedFile::Open(path.GetString(), QvPlatform::LockedFile::Mode::Shared);
    const QvPlatform::FileStamp current = file ? file->stamp() : QvPlatform::FileStamp{};
    // m_readStamp is not updated by a write, so after SaveMap this reports a change.
    if (current == m_readStamp) return false;
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "IsChannelMapUpdated::Channelmap has changed");
    return true;
}

bool ChannelMapManager::IsRebuildNeeded()
{
    // An empty active map asks for a rebuild even when the file exists.
    if (m_activeMap.empty()) {
        if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, " ActiveFileMap empty, rebuild cache");
        return true;
    }
    const CStringA path = MapFilePath();
    // An unknown path counts as "no rebuild needed", not as a missing file.
    if (path.IsEmpty() || QvUtils::FileExistsA(path.GetString(), true)) return false;
    if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, " no channel.map, rebuild cache");
    return true;
}

void ChannelMapManager::ClearMaps()
{
    // The new map is not touched here.
    m_activeMap.clear();
    m_localMap.clear();
}

void ChannelMapManager::EnsureNewMap()
{
    // An existing new map is kept together with the records it has already collected.
    if (!m_newMap) m_newMap.emplace();
}

bool ChannelMapManager::GetFileInfo(CFileInfo& info, const char* originalLocation) const
{
    if (!originalLocation) return false;
    // Exact, case-sensitive lookup; local records are never returned here.
    const auto found = m_activeMap.find(originalLocation);
    if (found == m_activeMap.end()) return false;
    const CFileInfo& record = found->second;
    info.cachedLocation = record.cachedLocation;
    info.distribute = record.distribute;
    info.monitor = record.monitor;
    info.include = record.include;
    info.fileType = record.fileType;
    info.changed = record.changed;
    info.timeStamp = record.timeStamp;
    info.addChannelParameters = record.addChannelParameters;
    info.xmlSearchElements = record.xmlSearchElements;
    info.parentFiles = record.parentFiles;
    info.inUse = record.inUse;
    return true;
}

bool ChannelMapManager::IsCachedNameUsed(const char* cachedLocation) const
{
    if (!cachedLocation || !*cachedLocation) return false;
    // Only cachedLocation is compared, and the local map is not searched.
    const auto uses = [cachedLocation](const FileMap& map) {
        return std::any_of(map.begin(), map.end(), [cachedLocation](const auto& entry) {
            return entry.second.cachedLocation.CompareNoCase(cachedLocation) == 0;
        });
    };
    return uses(m_activeMap) || (m_newMap && uses(*m_newMap));
}

void ChannelMapManager::MergeNewFiles(IFileNameCreator* creator)
{
    if (!creator || !m_newMap) return;
    for (auto& [key, info] : *m_newMap) {
        // A key already active keeps its active record, including its cached location; only its
        // inUse flag is set.
        if (const auto active = m_activeMap.find(key); active != m_activeMap.end()) {
            active->second.inUse = true;
            continue;
        }
        // The creator writes the name into the new map's record, which is then copied into the
        // active map. If naming fails, the file stays only in the new map.
        if (creator->CreateLocalFileName(info.cachedLocation, key.GetString(), nullptr))
            m_activeMap.insert_or_assign(key, info);
    }
}

void ChannelMapManager::SetAllChecked(bool checked)
{
    for (auto& [_, info] : m_activeMap)
        info.checked = checked;
}

void ChannelMapManager::PurgeExpired(std::int64_t threshold)
{
    // The new map's contents are moved out and its optional is reset below.
    FileMap kept = m_newMap ? std::move(*m_newMap) : FileMap{};
    for (const auto& [key, info] : m_activeMap)
        if (info.lastTimeInSlide > threshold) kept.try_emplace(key, info); // the new map's record wins
    m_activeMap = std::move(kept);
    m_newMap.reset();
}

void ChannelMapManager::AddLocalFile(const char* originalLocation)
{
    if (!originalLocation || !*originalLocation) return;
    // operator[] inserts a null pointer for an unknown key, which the next lines fill in. An
    // existing record keeps all its other fields.
    std::shared_ptr<CFileInfo>& record = m_localMap[originalLocation];
    if (!record) {
        record = std::make_shared<CFileInfo>();
        record->local = true;
        record->fileType = 2;
    }
    record->inUse = true;
}

void ChannelMapManager::RemoveUnusedFiles()
{
    // inUse starts true for new records and for records read from the file, so only records whose
    // flag was cleared afterwards are removed.
    std::erase_if(m_activeMap, [](const auto& entry) { return !entry.second.inUse; });
}

bool ChannelMapManager::RemoveUnusedLocalFiles()
{
    // Null entries are removed as well and count toward the result.
    return std::erase_if(m_localMap, [](const auto& entry) { return !entry.second || !entry.second->inUse; }) > 0;
}

} // namespace QvCommon
