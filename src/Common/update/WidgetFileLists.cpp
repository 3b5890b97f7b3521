/*
 * Turns the places a channel gives into query paths (a dotted JSON path or an XPath) and collects
 * the non-empty texts those paths select in a downloaded data file. Each reader loads the whole
 * document first and then runs one query per place, in order, with AppendTexts adding to a single
 * shared list. The two readers differ when a query fails: the JSON reader logs it and goes on with
 * the next place, while the XML reader logs it and stops.
 */
#include "Common/update/WidgetFileLists.h"

#include "Platform/Query/DataFile.h"
#include "Platform/Query/DataQuery.h"
#include "Utils/Log.h"

using QvPlatform::DataDocument;
using QvPlatform::QueryError;
using QvUtils::LOGFLAG_REPLICATOR;

namespace QvCommon {

namespace {

// Appends the non-empty texts of the nodes the path selects.
void AppendTexts(const DataDocument& document, const std::wstring& path, std::uint32_t maximum,
                 std::vector<CStringW>& files)
{
    for (const QvPlatform::DataNode& node : document.Select(path, {}, maximum)) {
        const std::optional<std::wstring> text = document.TextOf(node);
        if (text && !text->empty()) files.emplace_back(text->c_str());
    }
}

// Example: rootElement "items" with nodeName "$.url" loses the '$' to give ".url", which already
// starts with '.', so the path is "items.url"; nodeName "url" gives the same path.
std::wstring JsonPathOf(const XmlSearchElement& place)
{
    std::wstring node(place.nodeName.GetString());
    std::erase(node, L'$');
    std::wstring path(place.rootElement.GetString());
    if (!node.starts_with(L'.')) path += L'.';
    return path + node;
}

// Adds a '/' only where neither side brings one. Example: root "rss/channel" with node "item/link"
// gives "/rss/channel/item/link", and root "/feed" with node "entry" gives "/feed/entry".
std::wstring XPathOf(const XmlSearchElement& place)
{
    const std::wstring_view root(place.rootElement.GetString());
    const std::wstring_view node(place.nodeName.GetString());
    std::wstring path;
    if (!root.starts_with(L'/')) path += L'/';
    path += root;
    if (!path.ends_with(L'/') && !node.starts_with(L'/')) path += L'/';
    return path + std::wstring(node);
}

} // namespace

std::vector<CStringW> GetFilesFromJsonData(const wchar_t* path, const std::vector<XmlSearchElement>& places,
                                           std::uint32_t maximum)
{
    std::vector<CStringW> files;
    // With no places, the file is not even read.
    if (places.empty()) return files;
    std::string bytes;
    try {
        bytes = QvPlatform::ReadDataFile(path);
    } catch (const QueryError& e) {
        // A file that is not there is no news; one refused for its size is.
        if (e.kind() == QueryError::Kind::TooLarge && g_pLog)
            g_pLog->Printf(LOGFLAG_REPLICATOR, "GetFilesFromJsonData: %s", e.what());
        return files;
    }
    std::unique_ptr<DataDocument> document;
    try {
        document = QvPlatform::ParseJsonDocument(bytes);
    } catch (const QueryError& e) {
        // %ls because the path is a wide string.
        if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "GetFilesFromJsonData: \"%ls\" is no JSON: %s", path, e.what());
        return files;
    }
    for (const XmlSearchElement& place : places) {
        try {
            AppendTexts(*document, JsonPathOf(place), maximum, files);
        } catch (const QueryError& e) {
            if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, "%s", e.what());
        }
    }
    return files;
}

std::vector<CStringW> GetFilesFromRssFeed(const wchar_t* path, const std::vector<XmlSearchElement>& places,
                                          std::uint32_t maximum)
{
    std::vector<CStringW> files;
    if (places.empty()) return files;
    // Each format holds at most one %s; formats without one ignore the empty default message.
    const auto log = [](const char* format, const char* message = "") {
        if (g_pLog) g_pLog->Printf(LOGFLAG_REPLICATOR, format, message);
    };
    try {
        std::unique_ptr<DataDocument> document;
        try {
            document = QvPlatform::LoadXmlDocument(path, QvPlatform::DefaultNamespace::BoundToEmptyPrefix);
        } catch (const QueryError& e) {
            if (e.kind() == QueryError::Kind::OutOfMemory)
                log("OutOfMemoryException");
            else if (e.kind() == QueryError::Kind::Other)
                log("An error occurred during parsing");
            else
                log("An error occurred during parsing. Msg is: %s", e.what());
            return files;
        }
        for (const XmlSearchElement& place : places) {
            try {
                AppendTexts(*document, XPathOf(place), maximum, files);
            } catch (const QueryError& e) {
                log("An error occurred during processing of the XPath expression. Msg is: %s", e.what());
                // Ends the loop, so later places are never queried, but the texts found so far
                // stay in the list that is returned.
                break;
            }
        }
    } catch (const std::exception&) {
        log("Exception in GetFilesFromRssFeed");
    }
    return files;
}

} // namespace QvCommon
