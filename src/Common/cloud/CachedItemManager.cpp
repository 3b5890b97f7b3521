/*
 * Holds the cloud cache map in memory and moves it to and from its JSON file. The constructor
 * fixes the store folder and then calls LoadMap. LoadMap reads each known member into records and
 * uses InStore to drop any record whose cached file lies outside that folder. The lookups scan
 * each list for the first record with a given original location. An update typically calls
 * SetAllInUse(false), marks what it meets, then calls RemoveUnused and SaveMap, which writes
 * Serialize's bytes atomically. Records are owned by unique_ptr, so raw pointers handed out stop
 * being valid after Clear, ReloadMap, RemoveUnused or a Set call that replaces that record.
 */
#include "Common/cloud/CachedItemManager.h"

#include "Common/cloud/CloudHttp.h"
#include "Platform/Files/LockedFile.h"
#include "Platform/Files/NativePath.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/PathUtils.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

namespace Orvex {

namespace {

using rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// UTF-8 with '/' separators, the form every path comparison in this file uses.
std::string Slashed(const std::wstring& path)
{
    std::string text = QvPlatform::WideToUtf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Uses the stored length, so text after an embedded NUL is kept.
std::wstring TextOf(const Value& value)
{
    return QvPlatform::Utf8ToWide(std::string_view(value.GetString(), value.GetStringLength()));
}

// A member that is not a string is skipped, so a missing location stays empty and InStore later
// refuses the record.
void ReadShort(const Value& object, CachedLocation& record)
{
    if (!object.IsObject()) return;
    for (const auto& member : object.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        if (!member.value.IsString()) continue;
        if (name == "cachedLocation") record.SetCachedLocation(TextOf(member.value));
        if (name == "originalLocation") record.SetOriginalLocation(TextOf(member.value));
    }
}

void ReadFull(const Value& object, CachedItem& record)
{
    // The locations come first through ReadShort; this loop adds the three fields only full
    // records have.
    ReadShort(object, record);
    if (!object.IsObject()) return;
    for (const auto& member : object.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        if (name == "id" && member.value.IsString()) record.SetId(TextOf(member.value));
        // Whole numbers only: 1.0 is a floating number and leaves the default.
        if (name == "timestamp" && member.value.IsInt64()) record.SetTimestamp(member.value.GetInt64());
        // Same whole-number rule as the timestamp.
        if (name == "lastTimeInSlide" && member.value.IsInt64()) record.SetLastTimeInSlide(member.value.GetInt64());
    }
}

// The two members every record starts with.
void WriteLocations(Writer& writer, const CachedLocation& record)
{
    writer.Key("cachedLocation");
    WriteWideString(writer, record.GetCachedLocation());
    writer.Key("originalLocation");
    WriteWideString(writer, record.GetOriginalLocation());
}

void WriteShort(Writer& writer, const CachedLocation& record)
{
    writer.StartObject();
    WriteLocations(writer, record);
    writer.EndObject();
}

// The timestamp is always written. The use time is left out when it is 0 or withUseTime is false,
// and the id when it is empty. Reading defaults the missing ones to 0 and empty, so a save and
// load keep the record.
void WriteFull(Writer& writer, const CachedItem& record, bool withUseTime = true)
{
    writer.StartObject();
    WriteLocations(writer, record);
    writer.Key("timestamp");
    writer.Int64(record.GetTimestamp());
    if (withUseTime && record.GetLastTimeInSlide() != 0) {
        writer.Key("lastTimeInSlide");
        writer.Int64(record.GetLastTimeInSlide());
    }
    if (!record.GetId().empty()) {
        writer.Key("id");
        WriteWideString(writer, record.GetId());
    }
    writer.EndObject();
}

// Linear search; when two records share an original location, only the first is ever found.
template <class Record> Record* FindIn(const std::vector<std::unique_ptr<Record>>& list, const std::wstring& original)
{
    for (const auto& record : list)
        if (record->GetOriginalLocation() == original) return record.get();
    return nullptr;
}

} // namespace

CachedItemManager::CachedItemManager(const std::wstring& folder, const std::wstring& storeFolder)
    : m_mapFile(QvUtils::CombinePath(folder, L"replicationmap.json"))
{
    // An empty storeFolder means folder + "Store". Trailing slashes are then removed, with a lone
    // "/" kept, so "/data/Store//" becomes "/data/Store".
    std::string store = QvPlatform::NormalizePath(Slashed(storeFolder.empty() ? QvUtils::CombinePath(folder, L"Store") : storeFolder));
    while (store.size() > 1 && store.back() == '/')
        store.pop_back();
    m_storeFolder = store;
    // Must come after m_storeFolder is set, because LoadMap filters through InStore.
    LoadMap();
}

bool CachedItemManager::InStore(const std::wstring& cachedLocation) const
{
    const std::string path = Slashed(cachedLocation);
    // Both paths must be absolute in '/' form; a relative cachedLocation such as "Store/a.png" is
    // refused outright.
    if (path.empty() || path.front() != '/' || m_storeFolder.empty() || m_storeFolder.front() != '/') return false;
    const std::string normal = QvPlatform::NormalizePath(path);
    // With store "/data/Store": "/data/Store/a.png" passes, "/data/Store" and "/data/Store/" fail
    // the size test, and "/data/StoreX/a" fails at the '/' test.
    return normal.size() > m_storeFolder.size() + 1 && normal.compare(0, m_storeFolder.size(), m_storeFolder) == 0 &&
           normal[m_storeFolder.size()] == '/';
}

CStringW CachedItemManager::GetCachedLocation(const CStringW& originalLocation)
{
    const std::wstring original(originalLocation.GetString());
    // Downloaded items are searched before local items.
    if (const CachedItem* item = FindItem(original)) return CStringW(item->GetCachedLocation().c_str());
    if (const CachedLocation* local = FindLocalItem(original)) return CStringW(local->GetCachedLocation().c_str());
    return CStringW();
}

bool CachedItemManager::ReloadMap()
{
    // Unlike LoadMap alone, an unreadable file leaves the map empty here, because everything was
    // cleared first.
    Clear();
    return LoadMap();
}

void CachedItemManager::AddItem(std::unique_ptr<CachedItem> item) { m_items.push_back(std::move(item)); }
CachedItem* CachedItemManager::FindItem(const std::wstring& originalLocation) { return FindIn(m_items, originalLocation); }
CachedLocation* CachedItemManager::FindLocalItem(const std::wstring& originalLocation)
{
    return FindIn(m_localItems, originalLocation);
}
void CachedItemManager::AddLocalItem(std::unique_ptr<CachedLocation> item) { m_localItems.push_back(std::move(item)); }
void CachedItemManager::AddTemplate(std::unique_ptr<CachedItem> item) { m_templates.push_back(std::move(item)); }
CachedItem* CachedItemManager::FindTemplate(const std::wstring& originalLocation)
{
    return FindIn(m_templates, originalLocation);
}

// Searches downloaded items only, not templates or the font set.
CachedItem* CachedItemManager::FindItemById(const std::wstring& id)
{
    for (const auto& item : m_items)
        if (item->GetId() == id) return item.get();
    return nullptr;
}

CachedLocation* CachedItemManager::GetSlidesLocation(const std::wstring& originalLocation)
{
    // Null when the stored location belongs to another address, e.g. after the tenant or service
    // address changed.
    return m_slides && m_slides->GetOriginalLocation() == originalLocation ? m_slides.get() : nullptr;
}

CachedLocation* CachedItemManager::GetBrandingLocation(const std::wstring& originalLocation)
{
    return m_branding && m_branding->GetOriginalLocation() == originalLocation ? m_branding.get() : nullptr;
}

// Replacing the record destroys the previous one, so earlier pointers to it no longer hold.
void CachedItemManager::SetSlidesLocation(std::unique_ptr<CachedLocation> location) { m_slides = std::move(location); }
void CachedItemManager::SetBrandingLocation(std::unique_ptr<CachedLocation> location) { m_branding = std::move(location); }
void CachedItemManager::SetFontset(std::unique_ptr<CachedItem> fontset) { m_fontset = std::move(fontset); }
CachedItem* CachedItemManager::GetFontset() { return m_fontset.get(); }

bool CachedItemManager::IsCachedLocationKnown(const std::wstring& text) const
{
    // A substring test, not equality; an empty text matches any present record, since find of ""
    // returns 0.
    auto has = [&text](const CachedLocation* record) {
        return record && record->GetCachedLocation().find(text) != std::wstring::npos;
    };
    auto any = [&has](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&has](const auto& record) { return has(record.get()); });
    };
    return has(m_slides.get()) || has(m_branding.get()) || any(m_items) || any(m_templates) || has(m_fontset.get()) ||
           any(m_localItems);
}

void CachedItemManager::SetAllInUse(bool inUse)
{
    // The three single records are cast to the base class so one list can hold them; any that are
    // null are skipped.
    for (CachedLocation* single : {static_cast<CachedLocation*>(m_slides.get()), m_branding.get(),
                                   static_cast<CachedLocation*>(m_fontset.get())})
        if (single) single->SetInUse(inUse);
    for (const auto& item : m_items)
        item->SetInUse(inUse);
    for (const auto& item : m_templates)
        item->SetInUse(inUse);
    for (const auto& item : m_localItems)
        item->SetInUse(inUse);
}

void CachedItemManager::RemoveUnused(int cachingPeriodDays)
{
    // Locations, the font set, templates and local items go as soon as they are unused, whatever
    // their age.
    if (m_slides && !m_slides->IsInUse()) m_slides.reset();
    if (m_branding && !m_branding->IsInUse()) m_branding.reset();
    if (m_fontset && !m_fontset->IsInUse()) m_fontset.reset();
    auto unused = [](const auto& record) { return !record->IsInUse(); };
    std::erase_if(m_templates, unused);
    std::erase_if(m_localItems, unused);
    // UtcNow and the epoch constant are both in 100-nanosecond ticks, so dividing by 10^7 and
    // subtracting gives Unix seconds, the unit of lastTimeInSlide.
    const std::int64_t now =
        static_cast<std::int64_t>(QvPlatform::CurrentClock().UtcNow() / 10000000ULL) -
        static_cast<std::int64_t>(QvPlatform::kUnixEpochAsFileTime / 10000000ULL);
    // E.g. 30 days gives now − 2,592,000 seconds.
    const std::int64_t oldest = now - static_cast<std::int64_t>(cachingPeriodDays) * 86400;
    // An unused item never used in a slide has lastTimeInSlide 0, which is below oldest, so it
    // goes.
    std::erase_if(m_items, [oldest](const auto& item) { return !item->IsInUse() && item->GetLastTimeInSlide() < oldest; });
}

void CachedItemManager::Clear()
{
    m_slides.reset();
    m_branding.reset();
    m_templates.clear();
    m_items.clear();
    m_fontset.reset();
    m_localItems.clear();
}

bool CachedItemManager::LoadMap()
{
    rapidjson::Document document;
    // The parse result is not checked itself; a failed parse leaves a document that is not an
    // object, and the next line reports that.
    ParseJsonFile(m_mapFile, document);
    // Set on failure too, so WasRead reflects the latest attempt.
    m_read = document.IsObject();
    if (!m_read) return false;

    // Each record kind passes this filter before it is kept.
    auto kept = [this](const CachedLocation& record) { return InStore(record.GetCachedLocation()); };
    for (const auto& member : document.GetObject()) {
        const std::string_view name(member.name.GetString(), member.name.GetStringLength());
        const Value& value = member.value;
        // A repeated member replaces the record an earlier one set.
        if (name == "zvt_slides" || name == "branding") {
            auto record = std::make_unique<CachedLocation>();
            ReadShort(value, *record);
            if (!kept(*record)) continue;
            (name == "zvt_slides" ? m_slides : m_branding) = std::move(record);
        } else if (name == "fontset") {
            auto record = std::make_unique<CachedItem>();
            ReadFull(value, *record);
            if (kept(*record)) m_fontset = std::move(record);
        } else if ((name == "zvt_templates" || name == "items" || name == "media" || name == "external") &&
                   value.IsArray()) {
            // Elements that are not objects give records with empty locations, which InStore then
            // drops.
            for (const Value& element : value.GetArray()) {
                auto record = std::make_unique<CachedItem>();
                ReadFull(element, *record);
                if (!kept(*record)) continue;
                (name == "zvt_templates" ? m_templates : m_items).push_back(std::move(record));
            }
        } else if (name == "localItems" && value.IsArray()) {
            // Local items carry only the two locations.
            for (const Value& element : value.GetArray()) {
                auto record = std::make_unique<CachedLocation>();
                ReadShort(element, *record);
                if (kept(*record)) m_localItems.push_back(std::move(record));
            }
        }
    }
    return true;
}

std::string CachedItemManager::Serialize(bool withUseTimes) const
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    if (m_slides) {
        writer.Key("zvt_slides");
        WriteShort(writer, *m_slides);
    }
    if (m_branding) {
        writer.Key("branding");
        WriteShort(writer, *m_branding);
    }
    // The three arrays are always written, even when empty, so the reader sees the same shape.
    writer.Key("zvt_templates");
    writer.StartArray();
    for (const auto& item : m_templates)
        WriteFull(writer, *item);
    writer.EndArray();
    writer.Key("items");
    writer.StartArray();
    // withUseTimes affects only items; templates and the font set always carry their use times.
    for (const auto& item : m_items)
        WriteFull(writer, *item, withUseTimes);
    writer.EndArray();
    writer.Key("localItems");
    writer.StartArray();
    for (const auto& item : m_localItems)
        WriteShort(writer, *item);
    writer.EndArray();
    if (m_fontset) {
        writer.Key("fontset");
        WriteFull(writer, *m_fontset);
    }
    writer.EndObject();
    // Prefixes the UTF-8 byte-order mark.
    return "\xEF\xBB\xBF" + std::string(buffer.GetString(), buffer.GetSize());
}

bool CachedItemManager::SaveMap() const
{
    // A path that cannot be made native means false, with nothing written.
    const std::optional<std::string> path = QvPlatform::NativePath(m_mapFile);
    return path && QvPlatform::WriteFileAtomic(*path, Serialize());
}

} // namespace Orvex
