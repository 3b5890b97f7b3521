/*
 * Wraps a RapidJSON document behind the DataDocument interface. The constructor strips a UTF-8
 * byte order mark, parses with encoding validation through NestingLimitedHandler, and turns any
 * failure into a QueryError of kind Parse. Select runs a JsonPath from the context node, or from
 * the document when the node is null, and caches each compiled path string. TextOf yields only
 * string values, converted to wide text; each DataNode here carries a pointer to a RapidJSON
 * Value.
 */
#include "Platform/Query/DataFile.h"
#include "Platform/Query/DataQuery.h"
#include "Platform/Query/JsonNesting.h"
#include "Platform/Query/JsonPath.h"
#include "Platform/Win/Encoding.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <unordered_map>

namespace QvPlatform {

namespace {

using rapidjson::Value;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

class JsonDataDocument final : public DataDocument {
public:
    explicit JsonDataDocument(std::string_view bytes)
    {
        // The offset in an error message counts from after the removed byte order mark.
        if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
        rapidjson::MemoryStream memory(bytes.data(), bytes.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        rapidjson::Reader reader;
        bool tooDeep = false;
        auto parse = [&](rapidjson::Document& target) {
            NestingLimitedHandler handler(target, kMaxDataNesting);
            const bool parsed = !reader.Parse<rapidjson::kParseValidateEncodingFlag>(input, handler).IsError();
            tooDeep = handler.TooDeep();
            return parsed;
        };
        // Populate hands the document to parse as its target; the reader keeps its error state
        // afterwards, which is checked below.
        m_document.Populate(parse);
        if (!reader.HasParseError()) return;
        // A handler that refuses the depth makes RapidJSON report only a termination, so the depth
        // message replaces RapidJSON's own text.
        const std::string what = tooDeep ? "Values nest deeper than " + std::to_string(kMaxDataNesting) + " levels"
                                         : rapidjson::GetParseError_En(reader.GetParseErrorCode());
        throw QueryError(QueryError::Kind::Parse, what + " at offset " + std::to_string(reader.GetErrorOffset()));
    }

    std::vector<DataNode> Select(std::wstring_view path, DataNode context, std::size_t limit) const override
    {
        const Value& start = context.node() ? *static_cast<const Value*>(context.node()) : m_document;
        std::vector<DataNode> selected;
        for (const Value* value : Compile(path).Select(start)) {
            // A limit of zero means no limit; the path is evaluated in full before the cut.
            if (limit != 0 && selected.size() == limit) break;
            // JSON values have no attribute part, so the second half of the node stays null.
            selected.emplace_back(value, nullptr);
        }
        return selected;
    }

    std::optional<std::wstring> TextOf(DataNode node) const override
    {
        const Value& value = node.node() ? *static_cast<const Value*>(node.node()) : m_document;
        if (!value.IsString()) return std::nullopt;
        // The stored length is used, so embedded NULs survive; numbers, booleans, null, objects
        // and arrays all give nullopt.
        return Utf8ToWide(std::string_view(value.GetString(), value.GetStringLength()));
    }

private:
    // The mappings of a widget run the same few paths for every element.
    const JsonPath& Compile(std::wstring_view path) const
    {
        const std::wstring key(path);
        if (const auto found = m_paths.find(key); found != m_paths.end()) return found->second;
        // An invalid path throws from the JsonPath constructor before emplace, so the map gains
        // nothing; references returned earlier stay valid, as unordered_map does not move its
        // elements.
        return m_paths.emplace(key, JsonPath(WideToUtf8(path))).first->second;
    }

    rapidjson::Document m_document;
    // Mutable so that the const Select can fill it.
    mutable std::unordered_map<std::wstring, JsonPath> m_paths;
};

} // namespace

std::unique_ptr<DataDocument> ParseJsonDocument(std::string_view bytes)
{
    return std::make_unique<JsonDataDocument>(bytes);
}

std::unique_ptr<DataDocument> LoadJsonDocument(std::wstring_view path)
{
    return ParseJsonDocument(ReadDataFile(path));
}

} // namespace QvPlatform
