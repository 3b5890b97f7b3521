// A data widget of a slide (WIDGET_XML_BEGIN .. WIDGET_XML_END): an XML or
// JSON data file turned into a list of elements with named fields, paged
// through over time. The root path selects the elements; each mapping
// (query path, field name) gives, per element, the value of one field.
// Objects show fields of the current page (XmlWidgetObject), conditions test
// them, and the content update asks which query gives a field.
//
// The paging record is shared: the channel model gives every widget with the
// same key text one record, kept in the media cache, so that widgets with
// the same feed on different slides page together and keep their page when
// the channel is read again.
//
// Used on the player's main thread.
#pragma once

#include "Utils/MediaCache.h"
#include "Lib/logic/Values.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace QvPlatform {
class DataDocument;
class QueryError;
} // namespace QvPlatform

namespace QvLib {

class IPathRelocator;

// One field value of one element; the value is never empty.
class FieldItem {
public:
    FieldItem(CStringW name, CStringW value) : m_name(std::move(name)), m_value(std::move(value)) {}

    const CStringW& GetName() const noexcept { return m_name; }
    const CStringW& GetValue() const noexcept { return m_value; }
    // A field that objects show as a file holds the local file once it is
    // resolved; widgets that share the field resolve it only once.
    bool IsResolved() const noexcept { return m_resolved; }
    void SetResolvedValue(CStringW value)
    {
        m_value = std::move(value);
        m_resolved = true;
    }

private:
    CStringW m_name;
    CStringW m_value;
    bool m_resolved = false;
};

// One selected element: its fields in mapping order.
class XmlElementData {
public:
    XmlElementData() = default;
    // A new element that shares the other's fields.
    XmlElementData(const XmlElementData&) = default;

    void AddField(std::shared_ptr<FieldItem> field) { m_fields.push_back(std::move(field)); }
    // The first field of that name (exact comparison), or null.
    const FieldItem* FindField(const CStringW& name) const;
    const std::vector<std::shared_ptr<FieldItem>>& GetFields() const noexcept { return m_fields; }

private:
    std::vector<std::shared_ptr<FieldItem>> m_fields;
};

// The paging state: where the current page starts, how long it has been
// shown, and the unique key of its first element. A record of the media
// cache; its used flag (set for a new record) is the in-use mark of the
// channel model's sweep.
class XmlWidgetCacheInfo : public QvCommon::CachedMedia {
public:
    // One tick: true when the page changes, which happens when the tick
    // counter reaches ticksPerPage; the offset then moves by step and starts
    // again at 0 when it reaches the count (it does not wrap to offset -
    // count).
    bool Advance(int ticksPerPage, int step, int count);

    const CStringW& GetKeyText() const noexcept { return m_keyText; }
    void SetKeyText(const CStringW& text) { m_keyText = text; }
    int GetTickCounter() const noexcept { return m_tickCounter; }
    void SetTickCounter(int ticks) noexcept { m_tickCounter = ticks; }
    int GetOffset() const noexcept { return m_offset; }
    void SetOffset(int offset) noexcept { m_offset = offset; }

private:
    CStringW m_keyText;
    int m_tickCounter = 0;
    int m_offset = 0;
};

class XmlWidget {
public:
    struct Mapping {
        CStringW path;
        CStringW fieldName;
        bool operator==(const Mapping&) const = default;
    };
    using Elements = std::vector<std::shared_ptr<XmlElementData>>;

    // Page size 1, duration 0, no bound, no loop, XML, a new paging record.
    XmlWidget();
    // Everything but the paging state: the feed value cloned, the mappings
    // added again in order, the elements copied (sharing their fields), and a
    // new paging record of its own.
    XmlWidget(const XmlWidget& other);
    XmlWidget& operator=(const XmlWidget&) = delete;

    // ---- mappings ---------------------------------------------------------------
    // Replaces the field name of the entry with exactly this path, or
    // appends the pair; paths stay distinct, field names need not.
    void SetMapping(const CStringW& path, const CStringW& fieldName);
    // The first entry with the old path gets the new one; nothing without one.
    void ReplaceMappingPath(const CStringW& oldPath, const CStringW& newPath);
    // Every entry with exactly this field name gets the new path, in its
    // place; nothing without one. Unlike SetMapping this may give two entries
    // the same path (a template that feeds two fields from one query): each
    // entry still gives its own field.
    void ReplaceMapping(const CStringW& fieldName, const CStringW& newPath);
    // The field name of the entry with this path, or empty.
    CStringW GetFieldNameForPath(const CStringW& path) const;
    // The path of the first entry with this field name, or empty.
    CStringW GetPathForField(const CStringW& fieldName) const;
    const std::vector<Mapping>& GetMappings() const noexcept { return m_mappings; }

    // The key of the shared paging record: name, feed text and page size,
    // each part preceded by its length, so that different widgets never
    // share a key however their texts run together.
    CStringW GetKeyText() const;

    // ---- data and paging ----------------------------------------------------------
    // Loads the data file named by the feed value, as JSON or XML by the
    // flag (the feed value was resolved when the channel was read), then
    // resolves the file fields that are not resolved yet.
    void Refresh();
    // The relocator of the files the data names (relative to the feed; null
    // leaves them as the data gives them) and the fields that objects show
    // as files.
    void SetFileReferences(std::shared_ptr<IPathRelocator> relocator, std::vector<CStringW> fileFields);
    // Reload the elements when the file changed since the last load (by its
    // last-write time) or when there are none. A missing file changes
    // nothing. A file that cannot be read or parsed is logged and leaves the
    // elements and the page as they were, so objects go on showing what they
    // showed; a changed file that parses replaces the elements as a whole.
    // Neither throws. After an XML load the page is restored by the unique
    // key; a JSON load keeps the page as it was.
    void LoadXml(const CStringW& path);
    void LoadJson(const CStringW& path);
    // After an XML load: the page goes back to the element whose unique key
    // field equals the remembered key text, or to the start.
    void RestorePosition();

    // The field of the element at page start + offset; with the loop flag an
    // index one list length outside wraps once. Empty without such an
    // element or field, or without a paging record.
    CStringW GetFieldValue(const CStringW& fieldName, int offset) const;
    // Whether page start + offset lies outside the elements (never wraps);
    // true without a paging record.
    bool IsOffsetOutOfRange(int offset) const;
    // One paging tick; true when the page changed.
    bool Step();

    // The WIDGET_XML_BEGIN block at the level, its lines one level deeper.
    void Write(std::wostream& out, int level) const;

    // ---- fields ---------------------------------------------------------------------
    const CStringW& GetName() const noexcept { return m_name; }
    void SetName(const CStringW& name) { m_name = name; }
    const std::shared_ptr<IText>& GetFeed() const noexcept { return m_feed; }
    void SetFeed(std::shared_ptr<IText> feed) { m_feed = std::move(feed); }
    const CStringW& GetRootPath() const noexcept { return m_rootPath; }
    void SetRootPath(const CStringW& path) { m_rootPath = path; }
    const CStringW& GetUniqueKeyField() const noexcept { return m_uniqueKeyField; }
    void SetUniqueKeyField(const CStringW& field) { m_uniqueKeyField = field; }
    std::vector<CStringW>& GetReplicateNames() noexcept { return m_replicateNames; }
    void SetReplicateNames(std::vector<CStringW> names) { m_replicateNames = std::move(names); }
    const std::vector<CStringW>& GetReplicateNames() const noexcept { return m_replicateNames; }
    int GetPageSize() const noexcept { return m_pageSize; }
    void SetPageSize(int size) noexcept { m_pageSize = size; }
    int GetPageDuration() const noexcept { return m_pageDuration; }
    void SetPageDuration(int ticks) noexcept { m_pageDuration = ticks; }
    bool IsLoop() const noexcept { return m_loop; }
    void SetLoop(bool loop) noexcept { m_loop = loop; }
    std::uint32_t GetMaxElements() const noexcept { return m_maxElements; }
    void SetMaxElements(std::uint32_t count) noexcept { m_maxElements = count; }
    bool IsFeedJson() const noexcept { return m_feedIsJson; }
    void SetFeedIsJson(bool json) noexcept { m_feedIsJson = json; }
    const Elements& GetElements() const noexcept { return m_elements; }
    const std::shared_ptr<XmlWidgetCacheInfo>& GetPaging() const noexcept { return m_paging; }
    void SetPaging(std::shared_ptr<XmlWidgetCacheInfo> paging) { m_paging = std::move(paging); }
    std::uint64_t GetFeedTime() const noexcept { return m_feedTime; }

private:
    // Whether the file exists and has data to load: a last-write time other
    // than the one loaded last (given back), or no elements yet.
    bool HasNewData(const CStringW& path, std::uint64_t& time) const;
    // One element per node the root path selects (at most MAX_ELEMENTS), with
    // a field for each mapping whose query gives a non-empty text. A query
    // error is logged: in the root path it leaves no elements, in a mapping
    // it skips that mapping.
    Elements CollectElements(const QvPlatform::DataDocument& document, const std::wstring& rootPath, bool json,
                             void (*logError)(const QvPlatform::QueryError&)) const;
    // The unresolved file fields of every element through the file relocator.
    void ResolveFileFields();

    CStringW m_name;
    std::shared_ptr<IText> m_feed;
    CStringW m_rootPath;
    CStringW m_uniqueKeyField;
    std::vector<CStringW> m_replicateNames;
    int m_pageSize = 1;
    int m_pageDuration = 0;
    bool m_loop = false;
    std::uint32_t m_maxElements = 0;
    Elements m_elements;
    std::shared_ptr<XmlWidgetCacheInfo> m_paging;
    std::uint64_t m_feedTime = 0;
    bool m_feedIsJson = false;
    std::vector<Mapping> m_mappings;
    std::shared_ptr<IPathRelocator> m_fileRelocator;
    std::vector<CStringW> m_fileFields;
};

} // namespace QvLib
