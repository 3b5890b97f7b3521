/*
 * XmlWidget reads a feed file, XML or JSON, named by its feed value. It selects the root nodes
 * and, for each one, the mapped paths, which become an XmlElementData of named fields. The new
 * elements replace the old only when the file's write time changed or no elements are held. Paging
 * state lives in a shared XmlWidgetCacheInfo: Step moves the page offset after m_pageDuration
 * ticks and records the key field of the new first element. After an XML reload, RestorePosition
 * finds that key again. GetFieldValue reads a field at an offset from the page start, wrapping
 * once when looping.
 */
#include "Lib/model/XmlWidget.h"

#include "Lib/model/ModelWriting.h"
#include "Lib/reader/PathRelocator.h"
#include "Platform/Query/DataQuery.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"

#include <algorithm>
#include <new>

namespace QvLib {

namespace {

using QvPlatform::QueryError;

// The index an offset from the page start reaches, wrapped once when looping.
std::int64_t ElementIndex(const XmlWidgetCacheInfo& paging, int offset, bool loop, std::int64_t count)
{
    // Example: 5 elements, page offset 4, offset 3. The index is 7, which becomes 2 when looping.
    // An index of 12 stays out of range after its one wrap, and callers then give an empty value.
    std::int64_t index = static_cast<std::int64_t>(paging.GetOffset()) + offset;
    if (loop) {
        if (index < 0)
            index += count;
        else if (index >= count)
            index -= count;
    }
    return index;
}

void LogXmlError(QueryError::Kind kind, const char* message)
{
    if (!g_pLog) return;
    // TooLarge is logged as a parse error. OutOfMemory and Other write fixed text and ignore the
    // message.
    switch (kind) {
    case QueryError::Kind::Query:
        g_pLog->Printf("An error occurred during processing of the XPath expression. Msg is: %s", message);
        break;
    case QueryError::Kind::Parse:
    case QueryError::Kind::TooLarge:
        g_pLog->Printf("An error occurred during parsing. Msg is: %s", message);
        break;
    case QueryError::Kind::OutOfMemory: g_pLog->Write("OutOfMemoryException"); break;
    case QueryError::Kind::Other: g_pLog->Write("An error occurred during parsing"); break;
    }
}

void LogXmlError(const QueryError& error) { LogXmlError(error.kind(), error.what()); }

void LogJsonError(const std::exception& error)
{
    if (g_pLog) g_pLog->Write(error.what());
}

// A mapping's JSON path as a whole JSONPath: "$..." as it is, ".name" and
// "name" below the root.
std::wstring CompleteJsonPath(const std::wstring& path)
{
    // "$.a" stays as it is, ".items[0].name" becomes "$.items[0].name", and "name" becomes
    // "$.name".
    if (path.starts_with(L'$')) return path;
    return (path.starts_with(L'.') ? L"$" : L"$.") + path;
}

} // namespace

const FieldItem* XmlElementData::FindField(const CStringW& name) const
{
    // Gives the first field whose name equals the given one, or nullptr when there is none.
    const auto found = std::find_if(m_fields.begin(), m_fields.end(),
                                    [&name](const auto& field) { return field->GetName() == name; });
    return found != m_fields.end() ? found->get() : nullptr;
}

bool XmlWidgetCacheInfo::Advance(int ticksPerPage, int step, int count)
{
    // With ticksPerPage 3, the first two calls return false and the third moves the page. The
    // 64-bit sum keeps offset plus step from overflowing. The offset restarts at 0 instead of
    // wrapping by remainder: with count 5, offset 4 and step 2, the next offset is 0, not 1.
    if (++m_tickCounter < ticksPerPage) return false;
    const std::int64_t next = static_cast<std::int64_t>(m_offset) + step;
    m_offset = next >= count ? 0 : static_cast<int>(next);
    m_tickCounter = 0;
    return true;
}

// Each widget gets its own paging state.
XmlWidget::XmlWidget() : m_paging(std::make_shared<XmlWidgetCacheInfo>()) {}

XmlWidget::XmlWidget(const XmlWidget& other)
    : m_name(other.m_name), m_feed(other.m_feed ? other.m_feed->Clone() : nullptr), m_rootPath(other.m_rootPath),
      m_uniqueKeyField(other.m_uniqueKeyField), m_replicateNames(other.m_replicateNames),
      m_pageSize(other.m_pageSize), m_pageDuration(other.m_pageDuration), m_loop(other.m_loop),
      m_maxElements(other.m_maxElements), m_paging(std::make_shared<XmlWidgetCacheInfo>()),
      m_feedTime(other.m_feedTime), m_feedIsJson(other.m_feedIsJson), m_fileRelocator(other.m_fileRelocator),
      m_fileFields(other.m_fileFields)
{
    // Mappings are added again through SetMapping, so they keep one entry per path and their
    // order. Each element is copied into a new XmlElementData.
    for (const Mapping& mapping : other.m_mappings)
        SetMapping(mapping.path, mapping.fieldName);
    for (const auto& element : other.m_elements)
        m_elements.push_back(std::make_shared<XmlElementData>(*element));
}

void XmlWidget::SetMapping(const CStringW& path, const CStringW& fieldName)
{
    const auto found = std::find_if(m_mappings.begin(), m_mappings.end(),
                                    [&path](const Mapping& mapping) { return mapping.path == path; });
    // Each path has at most one mapping: setting the same path again replaces its field name and
    // keeps its place, which is the order Write follows.
    if (found != m_mappings.end())
        found->fieldName = fieldName;
    else
        m_mappings.push_back({path, fieldName});
}

void XmlWidget::ReplaceMappingPath(const CStringW& oldPath, const CStringW& newPath)
{
    const auto found = std::find_if(m_mappings.begin(), m_mappings.end(),
                                    [&oldPath](const Mapping& mapping) { return mapping.path == oldPath; });
    // Only the first mapping with that path changes. ReplaceMapping, below, changes every mapping
    // with the field name.
    if (found != m_mappings.end()) found->path = newPath;
}

void XmlWidget::ReplaceMapping(const CStringW& fieldName, const CStringW& newPath)
{
    for (Mapping& mapping : m_mappings)
        if (mapping.fieldName == fieldName) mapping.path = newPath;
}

CStringW XmlWidget::GetFieldNameForPath(const CStringW& path) const
{
    const auto found = std::find_if(m_mappings.begin(), m_mappings.end(),
                                    [&path](const Mapping& mapping) { return mapping.path == path; });
    return found != m_mappings.end() ? found->fieldName : CStringW();
}

CStringW XmlWidget::GetPathForField(const CStringW& fieldName) const
{
    const auto found = std::find_if(m_mappings.begin(), m_mappings.end(),
                                    [&fieldName](const Mapping& mapping) { return mapping.fieldName == fieldName; });
    return found != m_mappings.end() ? found->path : CStringW();
}

CStringW XmlWidget::GetKeyText() const
{
    const std::wstring feed = m_feed ? m_feed->GetText().Str() : std::wstring();
    // Length prefixes keep the boundary between the name and the feed from being confused. Name
    // "News", feed "a.xml" and page size 3 give "4:News5:a.xml3".
    const std::wstring key = std::to_wstring(m_name.Str().size()) + L':' + m_name.Str() +
                             std::to_wstring(feed.size()) + L':' + feed + std::to_wstring(m_pageSize);
    return CStringW(key);
}

void XmlWidget::Refresh()
{
    if (!m_feed) return;
    const CStringW path = m_feed->GetText();
    if (m_feedIsJson)
        LoadJson(path);
    else
        LoadXml(path);
    // This also runs when no new data was loaded; fields already resolved are skipped.
    ResolveFileFields();
}

void XmlWidget::SetFileReferences(std::shared_ptr<IPathRelocator> relocator, std::vector<CStringW> fileFields)
{
    m_fileRelocator = std::move(relocator);
    m_fileFields = std::move(fileFields);
}

void XmlWidget::ResolveFileFields()
{
    if (!m_fileRelocator || m_fileFields.empty()) return;
    for (const auto& element : m_elements) {
        for (const auto& field : element->GetFields()) {
            // Only fields whose names are listed in m_fileFields are relocated, and each is
            // relocated once.
            if (field->IsResolved() ||
                std::find(m_fileFields.begin(), m_fileFields.end(), field->GetName()) == m_fileFields.end())
                continue;
            // A reference the relocator cannot resolve stays as the data
            // gives it, and is not asked about again.
            CStringW local = m_fileRelocator->RelocatePath(field->GetValue());
            field->SetResolvedValue(local.IsEmpty() ? field->GetValue() : std::move(local));
        }
    }
}

bool XmlWidget::HasNewData(const CStringW& path, std::uint64_t& time) const
{
    // An empty or missing path keeps the elements already held.
    if (path.IsEmpty() || !QvUtils::FileExistsW(path.GetString(), true)) return false;
    FILETIME written{};
    if (!QvUtils::GetFileLastWriteTimeW(path.GetString(), &written)) return false;
    time = QvPlatform::ToUInt64(written);
    // time is set even when unchanged. An empty element list counts as new data, so a file that
    // gave no elements is read again on every refresh.
    return time != m_feedTime || m_elements.empty();
}

XmlWidget::Elements XmlWidget::CollectElements(const QvPlatform::DataDocument& document, const std::wstring& rootPath,
                                               bool json, void (*logError)(const QueryError&)) const
{
    Elements elements;
    std::vector<QvPlatform::DataNode> nodes;
    try {
        // When the root query fails, the result is empty. The caller assigns it, which clears the
        // elements held before.
        nodes = document.Select(rootPath, {}, m_maxElements);
    } catch (const QueryError& error) {
        logError(error);
        return elements;
    }
    for (const QvPlatform::DataNode& node : nodes) {
        auto element = std::make_shared<XmlElementData>();
        for (const Mapping& mapping : m_mappings) {
            try {
                const std::wstring query = json ? CompleteJsonPath(mapping.path.Str()) : mapping.path.Str();
                // The text of every node the mapping selects under this node is joined into one
                // value. An empty value adds no field, and an error in one mapping skips only that
                // field.
                std::wstring value = document.JoinedText(document.Select(query, node));
                if (!value.empty())
                    element->AddField(std::make_shared<FieldItem>(mapping.fieldName, CStringW(std::move(value))));
            } catch (const QueryError& error) {
                logError(error);
            }
        }
        // Nodes that gave no field are dropped, so element indices count only nodes with data.
        if (!element->GetFields().empty()) elements.push_back(std::move(element));
    }
    return elements;
}

void XmlWidget::LoadXml(const CStringW& path)
{
    std::uint64_t time = 0;
    if (!HasNewData(path, time)) return;
    // The write time is saved before parsing, so a file that fails to parse is read again only
    // when it is rewritten or no elements are held.
    m_feedTime = time;
    try {
        const auto document =
            QvPlatform::LoadXmlDocument(path.Str(), QvPlatform::DefaultNamespace::BoundToEmptyPrefix);
        const std::wstring& root = m_rootPath.Str();
        // A relative root such as "rss/channel/item" is made absolute: "/rss/channel/item".
        m_elements = CollectElements(*document, root.starts_with(L'/') ? root : L'/' + root, false, LogXmlError);
    } catch (const QueryError& error) {
        LogXmlError(error);
        return;
    } catch (const std::bad_alloc&) {
        LogXmlError(QueryError::Kind::OutOfMemory, "");
        return;
    } catch (const std::exception&) {
        LogXmlError(QueryError::Kind::Other, "");
        return;
    }
    RestorePosition();
}

void XmlWidget::LoadJson(const CStringW& path)
{
    std::uint64_t time = 0;
    if (!HasNewData(path, time)) return;
    m_feedTime = time;
    try {
        const auto document = QvPlatform::LoadJsonDocument(path.Str());
        m_elements = CollectElements(*document, m_rootPath.Str(), true,
                                     [](const QueryError& error) { LogJsonError(error); });
    } catch (const std::exception& error) {
        LogJsonError(error);
    }
}

void XmlWidget::RestorePosition()
{
    if (!m_paging) return;
    // Without a key field, or when the saved key is no longer present, the page starts over at the
    // first element with its tick counter cleared. When the key is found, the counter is kept.
    m_paging->SetOffset(0);
    if (!m_uniqueKeyField.IsEmpty()) {
        for (std::size_t i = 0; i < m_elements.size(); ++i) {
            const FieldItem* key = m_elements[i]->FindField(m_uniqueKeyField);
            if (key && key->GetValue() == m_paging->GetKeyText()) {
                m_paging->SetOffset(static_cast<int>(i));
                return;
            }
        }
    }
    m_paging->SetTickCounter(0);
}

CStringW XmlWidget::GetFieldValue(const CStringW& fieldName, int offset) const
{
    if (!m_paging) return {};
    const auto count = static_cast<std::int64_t>(m_elements.size());
    // With page offset 2 and offset 1, this reads element 3. An index out of range gives an empty
    // value.
    const std::int64_t index = ElementIndex(*m_paging, offset, m_loop, count);
    if (index < 0 || index >= count) return {};
    const FieldItem* field = m_elements[static_cast<std::size_t>(index)]->FindField(fieldName);
    return field ? field->GetValue() : CStringW();
}

bool XmlWidget::IsOffsetOutOfRange(int offset) const
{
    if (!m_paging) return true;
    const auto count = static_cast<std::int64_t>(m_elements.size());
    // This ignores m_loop: with 5 elements, page offset 4 and offset 1, index 5 is out of range
    // even when the widget loops.
    const std::int64_t index = ElementIndex(*m_paging, offset, false, count);
    return index < 0 || index >= count;
}

bool XmlWidget::Step()
{
    // A duration of 0 or less never pages.
    if (m_pageDuration <= 0 || !m_paging) return false;
    if (!m_paging->Advance(m_pageDuration, m_pageSize, static_cast<int>(m_elements.size()))) return false;
    // The key of the new first element is saved so that RestorePosition can find the same item
    // after a reload.
    if (!m_uniqueKeyField.IsEmpty()) m_paging->SetKeyText(GetFieldValue(m_uniqueKeyField, 0));
    return true;
}

void XmlWidget::Write(std::wostream& out, int level) const
{
    WriteKeywordLine(out, level, L"WIDGET_XML_BEGIN");
    const int inner = level + 1;
    WriteQuotedLine(out, inner, L"WIDGET_NAME ", m_name);
    WriteEntityEncodedLineIfSet(out, inner, L"XML_FEED ", m_feed);
    WriteQuotedLine(out, inner, L"XML_ROOT_ELEMENT ", m_rootPath);
    for (const CStringW& name : m_replicateNames)
        WriteQuotedLine(out, inner, L"XML_ELEMENT_REPLICATE ", name);
    // Each mapping is written on one line as two quoted values: the path, then the field name.
    for (const Mapping& mapping : m_mappings) {
        QvUtils::WriteIndent(out, inner);
        out << L"XML_MAPPING ";
        WriteQuoted(out, mapping.path);
        out << L' ';
        WriteQuoted(out, mapping.fieldName);
        EndLine(out);
    }
    // Values left at their defaults are not written: page size 1, duration 0, no loop, no element
    // limit, no key field and not JSON.
    if (m_pageSize != 1) WriteNumberLine(out, inner, L"SHOWED_ELEMENTS ", m_pageSize);
    if (m_pageDuration != 0) WriteNumberLine(out, inner, L"DURATION ", m_pageDuration);
    if (m_loop) WriteNumberLine(out, inner, L"ENABLE_LOOP ", 1);
    if (m_maxElements > 0) WriteNumberLine(out, inner, L"MAX_ELEMENTS ", m_maxElements);
    if (!m_uniqueKeyField.IsEmpty()) WriteQuotedLine(out, inner, L"XML_UNIQUE_KEYELEMENT ", m_uniqueKeyField);
    if (m_feedIsJson) WriteNumberLine(out, inner, L"FEED_IS_JSON ", 1);
    WriteKeywordLine(out, level, L"WIDGET_XML_END");
}

} // namespace QvLib
