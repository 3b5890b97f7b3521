// Queries over downloaded data files: an XML document queried with XPath, or
// a JSON document queried with JSONPath, behind one small interface, so that
// the data widgets and the file lists of the content update read both
// formats the same way.
//
// XML is parsed once by Xerces-C, which decodes every declared encoding, with
// external entities, DTD loading, schema processing and network access off.
// Data files need no entities of their own: a document whose document type
// declares any (the way to a text that grows without bound) is refused as a
// parse error before anything is expanded; a document type that only names
// an external DTD (old RSS feeds carry one) is read, without that DTD. The
// tree (elements, attributes, text and CDATA) is copied into a pugixml
// document and queried with pugixml's XPath 1.0 engine. Element and attribute
// names take the prefixes the document element declares, so a query spells
// them as it would with a resolver on the document element; the document
// element's default namespace answers to unprefixed names only when asked
// for. Names of a namespace the document element does not declare cannot be
// spelled in a query (a wildcard or local-name() still finds them).
//
// JSON is parsed by RapidJSON as UTF-8 (a byte-order mark is accepted) and
// queried with our own JSONPath subset (JsonPath.h).
//
// Nesting deeper than kMaxDataNesting levels refuses the whole document, so
// neither the parsers nor the queries can run out of stack; a file larger
// than the cap of DataFile.h is refused unread.
//
// A document and the nodes it selected are used by one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace QvPlatform {

constexpr unsigned kMaxDataNesting = 256;

class QueryError : public std::runtime_error {
public:
    enum class Kind {
        Parse,       // the file cannot be read or is no well-formed document
        OutOfMemory, // the parser ran out of memory
        Other,       // the parser failed in any other way
        Query,       // the query is malformed or cannot be evaluated
        TooLarge,    // the file is larger than data files may be (DataFile.h)
    };

    QueryError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// A node or value a query selected; valid while its document lives. The
// default node is the document itself.
class DataNode {
public:
    DataNode() = default;
    DataNode(const void* node, const void* attribute) : m_node(node), m_attribute(attribute) {}
    bool operator==(const DataNode&) const = default;

    const void* node() const noexcept { return m_node; }
    const void* attribute() const noexcept { return m_attribute; }

private:
    const void* m_node = nullptr;
    const void* m_attribute = nullptr;
};

// Whether unprefixed names in XPath queries match elements of the document
// element's default namespace.
enum class DefaultNamespace { Unbound, BoundToEmptyPrefix };

class DataDocument {
public:
    virtual ~DataDocument() = default;

    // The nodes the path selects, in document order (XPath) or in the order
    // the path yields them (JSONPath); at most limit of them unless limit is
    // 0. The context is where a relative XPath starts and what "$" stands for
    // in a JSONPath. Throws QueryError (Query) for a malformed path or one
    // that does not select nodes.
    virtual std::vector<DataNode> Select(std::wstring_view path, DataNode context = {}, std::size_t limit = 0) const = 0;
    // The text a node stands for: in XML its text content (an attribute's
    // value, the text of an element and its descendants); in JSON the text of
    // a string, and none for any other value.
    virtual std::optional<std::wstring> TextOf(DataNode node) const = 0;

    // The texts of the nodes, in order, joined without separators.
    std::wstring JoinedText(const std::vector<DataNode>& nodes) const;
};

// The file at the path (written as the system writes paths) parsed; throws
// QueryError (Parse, TooLarge, OutOfMemory or Other) when it cannot be.
std::unique_ptr<DataDocument> LoadXmlDocument(std::wstring_view path, DefaultNamespace defaultNamespace);
std::unique_ptr<DataDocument> LoadJsonDocument(std::wstring_view path);

// The same from the bytes of a document; the name stands for it in messages.
std::unique_ptr<DataDocument> ParseXmlDocument(std::string_view bytes, std::wstring_view name,
                                               DefaultNamespace defaultNamespace);
std::unique_ptr<DataDocument> ParseJsonDocument(std::string_view bytes);

} // namespace QvPlatform
