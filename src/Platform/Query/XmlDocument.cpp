#include "Platform/Query/DataFile.h"
#include "Platform/Query/DataQuery.h"
#include "Platform/Query/XmlTree.h"
#include "Platform/Win/Encoding.h"

#include <pugixml.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

namespace QvPlatform {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

// Xerces keeps process-wide state that must be set up once before the first
// parser. It is never torn down: a parser on another thread (a replicator)
// may still run while the process ends, and the memory goes with the process
// anyway. Its network accessor is removed right away, so that no document,
// whatever it declares, can make Xerces fetch an address.
void InitialiseXerces()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xc::XMLPlatformUtils::Initialize();
        delete xc::XMLPlatformUtils::fgNetAccessor;
        xc::XMLPlatformUtils::fgNetAccessor = nullptr;
    });
}

std::string Utf8(const XMLCh* text, XMLSize_t length)
{
    std::string utf8;
    if (text) AppendUtf16AsUtf8(utf8, std::u16string_view(text, length));
    return utf8;
}

std::string Utf8(const XMLCh* text) { return Utf8(text, text ? xc::XMLString::stringLen(text) : 0); }

// How names and texts go into the tree: by namespace for the queries of
// DataQuery.h, or as XmlTree.h describes it.
struct TreeForm {
    bool namesAsWritten = false;
    DefaultNamespace defaultNamespace = DefaultNamespace::Unbound;
};

bool IsWhiteSpaceOnly(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Builds the pugixml copy from the parser's events: elements, attributes,
// text and CDATA; comments, processing instructions and namespace
// declarations are left out, as an XPath data model has no use for them here
// (names as written keep the declarations as the attributes they are
// written as).
class TreeBuilder final : public xc::DefaultHandler {
public:
    TreeBuilder(pugi::xml_document& document, TreeForm form)
        : m_current(document), m_namesAsWritten(form.namesAsWritten), m_defaultNamespace(form.defaultNamespace)
    {
    }

    void startPrefixMapping(const XMLCh* const prefix, const XMLCh* const uri) override
    {
        if (!m_started) m_rootDeclarations.emplace_back(Utf8(prefix), Utf8(uri));
    }

    void startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const qualifiedName,
                      const xc::Attributes& attributes) override
    {
        if (++m_depth > kMaxDataNesting) throw xc::SAXException(kTooDeep.c_str());
        FlushText();
        if (m_namesAsWritten) {
            // Without namespace processing the parser reports every name,
            // declarations included, as it is written.
            m_current = m_current.append_child(Utf8(qualifiedName).c_str());
            for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
                m_current.append_attribute(Utf8(attributes.getQName(i)).c_str())
                    .set_value(Utf8(attributes.getValue(i)).c_str());
            return;
        }
        if (!m_started) StartNames(Utf8(uri));
        m_current = m_current.append_child(Name(Utf8(uri), localName, false).c_str());
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            const std::string attributeUri = Utf8(attributes.getURI(i));
            if (attributeUri == kXmlnsUri) continue;
            m_current.append_attribute(Name(attributeUri, attributes.getLocalName(i), true).c_str())
                .set_value(Utf8(attributes.getValue(i)).c_str());
        }
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        FlushText();
        --m_depth;
        m_current = m_current.parent();
    }

    void characters(const XMLCh* const text, const XMLSize_t length) override
    {
        AppendUtf16AsUtf8(m_text, std::u16string_view(text, length));
    }
    void ignorableWhitespace(const XMLCh* const text, const XMLSize_t length) override { characters(text, length); }

    void startCDATA() override
    {
        FlushText();
        m_inCdata = true;
    }
    void endCDATA() override
    {
        FlushText();
        m_inCdata = false;
    }

    // Validity errors do not concern us: nothing is validated.
    void error(const xc::SAXParseException&) override {}

    // An entity declared in the document is refused as soon as the parser
    // reads its declaration, before any reference to it is expanded.
    void internalEntityDecl(const XMLCh* const name, const XMLCh* const) override { RefuseEntity(name); }
    void externalEntityDecl(const XMLCh* const name, const XMLCh* const, const XMLCh* const) override
    {
        RefuseEntity(name);
    }
    void unparsedEntityDecl(const XMLCh* const name, const XMLCh* const, const XMLCh* const,
                            const XMLCh* const) override
    {
        RefuseEntity(name);
    }

    // Every external entity, the external DTD included, reads as an empty
    // text: a downloaded document never makes the parser open a local file
    // or an address. The features set in Parse keep most of them from being
    // asked for at all; this answers the rest.
    xc::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        static const XMLByte kNothing = 0;
        return new xc::MemBufInputSource(&kNothing, 0, "external entity");
    }

private:
    static constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";
    inline static const std::string kTooDeep = "Elements nest deeper than " + std::to_string(kMaxDataNesting) + " levels";

    [[noreturn]] static void RefuseEntity(const XMLCh* name)
    {
        const std::string message = "The document type declares the entity \"" + Utf8(name) +
                                    "\"; documents that declare entities are not read";
        throw xc::SAXException(message.c_str());
    }

    // The document element's declarations become the prefixes the queries
    // use; its default namespace answers to unprefixed names when asked for
    // and when the document element itself is in it.
    void StartNames(const std::string& rootUri)
    {
        m_started = true;
        m_unprefixedUri.clear();
        for (const auto& [prefix, uri] : m_rootDeclarations) {
            if (prefix.empty() && !uri.empty() && uri == rootUri &&
                m_defaultNamespace == DefaultNamespace::BoundToEmptyPrefix)
                m_unprefixedUri = uri;
        }
        m_prefixes.emplace("http://www.w3.org/XML/1998/namespace", "xml");
        for (const auto& [prefix, uri] : m_rootDeclarations)
            if (!prefix.empty()) m_prefixes.emplace(uri, prefix);
    }

    // An attribute without a prefix is in no namespace and always goes by its
    // local name.
    std::string Name(const std::string& uri, const XMLCh* localName, bool attribute) const
    {
        std::string local = Utf8(localName);
        if (uri == m_unprefixedUri || (attribute && uri.empty())) return local;
        const auto prefix = m_prefixes.find(uri);
        // A namespace without a prefix of the document element: a name no
        // query can spell ('#' is no name character).
        return (prefix != m_prefixes.end() ? prefix->second : std::string("#")) + ":" + local;
    }

    void FlushText()
    {
        if (m_text.empty()) return;
        // pugixml's own parser drops text of white space alone.
        if (m_inCdata || !m_namesAsWritten || !IsWhiteSpaceOnly(m_text))
            m_current.append_child(m_inCdata ? pugi::node_cdata : pugi::node_pcdata).set_value(m_text.c_str());
        m_text.clear();
    }

    pugi::xml_node m_current;
    const bool m_namesAsWritten;
    const DefaultNamespace m_defaultNamespace;
    bool m_started = false;
    bool m_inCdata = false;
    unsigned m_depth = 0;
    std::string m_text;
    std::vector<std::pair<std::string, std::string>> m_rootDeclarations; // (prefix, uri)
    std::string m_unprefixedUri;
    std::unordered_map<std::string, std::string> m_prefixes; // uri -> prefix, the first declared
};

std::string ParseErrorText(const xc::SAXParseException& error)
{
    return Utf8(error.getMessage()) + " (line " + std::to_string(error.getLineNumber()) + ", column " +
           std::to_string(error.getColumnNumber()) + ")";
}

void Parse(std::string_view bytes, std::wstring_view name, TreeForm form, pugi::xml_document& document)
{
    const std::string systemId = WideToUtf8(name);
    try {
        InitialiseXerces();
        const std::unique_ptr<xc::SAX2XMLReader> reader(xc::XMLReaderFactory::createXMLReader());
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, !form.namesAsWritten);
        reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpacePrefixes, false);
        reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xc::XMLUni::fgXercesSchema, false);
        reader->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
        reader->setFeature(xc::XMLUni::fgXercesSchemaFullChecking, false);
        reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        // Entity expansion stays bounded all the same (the declarations are
        // refused by the builder).
        xc::SecurityManager security;
        reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
        TreeBuilder builder(document, form);
        reader->setEntityResolver(&builder);
        reader->setContentHandler(&builder);
        reader->setLexicalHandler(&builder);
        reader->setDeclarationHandler(&builder);
        reader->setDTDHandler(&builder);
        reader->setErrorHandler(&builder);
        const xc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(),
                                           systemId.c_str());
        reader->parse(source);
    } catch (const xc::OutOfMemoryException&) {
        throw QueryError(QueryError::Kind::OutOfMemory, "OutOfMemoryException");
    } catch (const std::bad_alloc&) {
        throw QueryError(QueryError::Kind::OutOfMemory, "OutOfMemoryException");
    } catch (const xc::SAXParseException& error) {
        throw QueryError(QueryError::Kind::Parse, ParseErrorText(error));
    } catch (const xc::SAXException& error) {
        throw QueryError(QueryError::Kind::Parse, Utf8(error.getMessage()));
    } catch (const xc::XMLException& error) {
        throw QueryError(QueryError::Kind::Parse, Utf8(error.getMessage()));
    } catch (const QueryError&) {
        throw;
    } catch (...) {
        throw QueryError(QueryError::Kind::Other, "An error occurred during parsing");
    }
}

class XmlDataDocument final : public DataDocument {
public:
    XmlDataDocument(std::string_view bytes, std::wstring_view name, DefaultNamespace defaultNamespace)
    {
        Parse(bytes, name, TreeForm{false, defaultNamespace}, m_document);
    }

    std::vector<DataNode> Select(std::wstring_view path, DataNode context, std::size_t limit) const override
    {
        const pugi::xpath_query& query = Compile(path);
        if (query.return_type() != pugi::xpath_type_node_set)
            throw QueryError(QueryError::Kind::Query,
                             "The XPath expression \"" + WideToUtf8(path) + "\" does not select nodes");
        pugi::xpath_node_set nodes = query.evaluate_node_set(ToXpath(context));
        nodes.sort();
        std::vector<DataNode> selected;
        for (const pugi::xpath_node& node : nodes) {
            if (limit != 0 && selected.size() == limit) break;
            const pugi::xml_attribute attribute = node.attribute();
            selected.emplace_back(attribute ? node.parent().internal_object() : node.node().internal_object(),
                                  attribute.internal_object());
        }
        return selected;
    }

    std::optional<std::wstring> TextOf(DataNode node) const override
    {
        return Utf8ToWide(m_stringValue.evaluate_string(ToXpath(node)));
    }

private:
    pugi::xpath_node ToXpath(DataNode node) const
    {
        if (!node.node()) return pugi::xpath_node(m_document);
        const pugi::xml_node element(static_cast<pugi::xml_node_struct*>(const_cast<void*>(node.node())));
        if (!node.attribute()) return pugi::xpath_node(element);
        return {pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(const_cast<void*>(node.attribute()))),
                element};
    }

    // The mappings of a widget run the same few queries for every element.
    const pugi::xpath_query& Compile(std::wstring_view path) const
    {
        const std::wstring key(path);
        if (const auto found = m_queries.find(key); found != m_queries.end()) return found->second;
        const std::string expression = WideToUtf8(path);
        try {
            return m_queries.emplace(key, pugi::xpath_query(expression.c_str())).first->second;
        } catch (const pugi::xpath_exception& error) {
            throw QueryError(QueryError::Kind::Query,
                             std::string(error.result().description()) + " at offset " +
                                 std::to_string(error.result().offset) + " of the XPath 1.0 expression \"" +
                                 expression + "\"");
        }
    }

    pugi::xml_document m_document;
    const pugi::xpath_query m_stringValue{"string(.)"};
    mutable std::unordered_map<std::wstring, pugi::xpath_query> m_queries;
};

} // namespace

std::unique_ptr<DataDocument> ParseXmlDocument(std::string_view bytes, std::wstring_view name,
                                               DefaultNamespace defaultNamespace)
{
    return std::make_unique<XmlDataDocument>(bytes, name, defaultNamespace);
}

std::unique_ptr<DataDocument> LoadXmlDocument(std::wstring_view path, DefaultNamespace defaultNamespace)
{
    return ParseXmlDocument(ReadDataFile(path), path, defaultNamespace);
}

void ParseXmlTree(std::string_view bytes, std::wstring_view name, pugi::xml_document& document)
{
    document.reset();
    Parse(bytes, name, TreeForm{true, DefaultNamespace::Unbound}, document);
}

void LoadXmlTree(std::wstring_view path, pugi::xml_document& document)
{
    ParseXmlTree(ReadDataFile(path), path, document);
}

} // namespace QvPlatform
