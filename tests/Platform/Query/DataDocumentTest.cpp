#include "Platform/Query/DataFile.h"
#include "Platform/Query/DataQuery.h"
#include "Platform/Query/XmlTree.h"

#include "Platform/Win/Encoding.h"
#include "support/DataFileCap.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QvPlatform::DataDocument;
using QvPlatform::DataNode;
using QvPlatform::DefaultNamespace;
using QvPlatform::QueryError;

std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

std::unique_ptr<DataDocument> Xml(std::string_view bytes, DefaultNamespace names = DefaultNamespace::BoundToEmptyPrefix)
{
    return QvPlatform::ParseXmlDocument(bytes, L"test.xml", names);
}

// The text of every node the path selects below each node the root selects.
std::vector<std::wstring> Texts(const DataDocument& document, std::wstring_view root, std::wstring_view path)
{
    std::vector<std::wstring> texts;
    for (const DataNode& node : document.Select(root))
        texts.push_back(document.JoinedText(document.Select(path, node)));
    return texts;
}

QueryError::Kind KindOfFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const QueryError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no QueryError";
    return QueryError::Kind::Other;
}

TEST(XmlDataDocument, RssItemsWithTextCdataAndAttributes)
{
    const auto document = QvPlatform::LoadXmlDocument(Wide(QvTest::DataPath("widgets/news.rss")),
                                                      DefaultNamespace::BoundToEmptyPrefix);
    const std::wstring items = L"/rss/channel/item";
    EXPECT_EQ(Texts(*document, items, L"title"), (std::vector<std::wstring>{L"Bridge opens", L"", L"Market day"}));
    EXPECT_EQ(Texts(*document, items, L"description"), (std::vector<std::wstring>{L"<b>Traffic</b> & trams", L"", L""}));
    EXPECT_EQ(Texts(*document, items, L"enclosure/@url"),
              (std::vector<std::wstring>{L"http://example.org/bridge.jpg", L"http://example.org/empty.jpg", L""}));
    EXPECT_EQ(Texts(*document, items, L"media:thumbnail/@url"),
              (std::vector<std::wstring>{L"http://example.org/bridge-small.jpg", L"", L""}));
    // Two nodes give their texts joined, in document order.
    EXPECT_EQ(Texts(*document, items, L"category | guid"), (std::vector<std::wstring>{L"n1", L"n2", L"n3towntrade"}));
    // The limit keeps the first nodes in document order.
    EXPECT_EQ(document->Select(L"//title", {}, 2).size(), 2u);
    EXPECT_EQ(document->JoinedText(document->Select(L"//title", {}, 2)), L"Town newsBridge opens");
}

TEST(XmlDataDocument, DefaultNamespaceAnswersUnprefixedNamesOnlyWhenBound)
{
    const std::wstring path = Wide(QvTest::DataPath("widgets/news.atom"));
    const auto bound = QvPlatform::LoadXmlDocument(path, DefaultNamespace::BoundToEmptyPrefix);
    EXPECT_EQ(Texts(*bound, L"/feed/entry", L"title"), (std::vector<std::wstring>{L"Bridge opens", L"Market day"}));
    EXPECT_EQ(Texts(*bound, L"/feed/entry", L"link/@href"),
              (std::vector<std::wstring>{L"http://example.org/a1", L"http://example.org/a2"}));
    EXPECT_EQ(Texts(*bound, L"/feed/entry", L"media:thumbnail/@url"),
              (std::vector<std::wstring>{L"http://example.org/a1.jpg", L""}));

    const auto unbound = QvPlatform::LoadXmlDocument(path, DefaultNamespace::Unbound);
    EXPECT_TRUE(unbound->Select(L"/feed/entry").empty());
    EXPECT_EQ(unbound->Select(L"/*/*[local-name() = 'entry']").size(), 2u);
}

TEST(XmlDataDocument, UndeclaredNamespacesCannotBeSpelled)
{
    const auto document = Xml(R"(<r xmlns:a="urn:a"><a:x>1</a:x><b:x xmlns:b="urn:b">2</b:x><x>3</x></r>)");
    EXPECT_EQ(document->JoinedText(document->Select(L"/r/a:x")), L"1");
    EXPECT_EQ(document->JoinedText(document->Select(L"/r/x")), L"3");
    EXPECT_TRUE(document->Select(L"/r/b:x").empty());
    EXPECT_EQ(document->JoinedText(document->Select(L"/r/*[local-name() = 'x']")), L"123");
}

TEST(XmlDataDocument, DeclaredEncodingsAndByteOrderMarksAreDecoded)
{
    // é and € as windows-1252 writes them.
    const auto legacy = Xml("<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>caf\xE9 5\x80</t>");
    EXPECT_EQ(legacy->JoinedText(legacy->Select(L"/t")), L"caf\u00E9 5\u20AC");
    const auto latin = Xml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9</t>");
    EXPECT_EQ(latin->JoinedText(latin->Select(L"/t")), L"caf\u00E9");
    const auto bom = Xml("\xEF\xBB\xBF<t>\xE2\x82\xAC \xF0\x9F\x99\x82</t>");
    EXPECT_EQ(bom->JoinedText(bom->Select(L"/t")), L"\u20AC \U0001F642");
}

TEST(XmlDataDocument, BadQueriesAreQueryErrors)
{
    const auto document = Xml("<r><i>1</i></r>");
    for (const wchar_t* path : {L"for $i in /r/i return $i", L"string-join(/r/i, ',')", L"/r/i[", L"count(/r/i)"}) {
        EXPECT_EQ(KindOfFailure([&] { document->Select(path); }), QueryError::Kind::Query);
    }
    try {
        document->Select(L"string-join(/r/i, ',')");
    } catch (const QueryError& error) {
        EXPECT_NE(std::string(error.what()).find("XPath 1.0 expression \"string-join(/r/i, ',')\""), std::string::npos)
            << error.what();
    }
}

TEST(XmlDataDocument, MalformedAndTooDeepDocumentsAreParseErrors)
{
    try {
        Xml("<r>\n<i>one</r>");
        ADD_FAILURE() << "a malformed document was accepted";
    } catch (const QueryError& error) {
        EXPECT_EQ(error.kind(), QueryError::Kind::Parse);
        EXPECT_NE(std::string(error.what()).find("(line 2, column"), std::string::npos) << error.what();
    }
    EXPECT_EQ(KindOfFailure([] { Xml(""); }), QueryError::Kind::Parse);
    EXPECT_EQ(KindOfFailure([] { Xml("<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><r/>"); }),
              QueryError::Kind::Parse);
    EXPECT_EQ(KindOfFailure([] { QvPlatform::LoadXmlDocument(L"/no/such/file.xml", DefaultNamespace::Unbound); }),
              QueryError::Kind::Parse);

    const auto nested = [](unsigned depth) {
        std::string text;
        for (unsigned i = 0; i < depth; ++i)
            text += "<e>";
        for (unsigned i = 0; i < depth; ++i)
            text += "</e>";
        return text;
    };
    EXPECT_NO_THROW(Xml(nested(QvPlatform::kMaxDataNesting)));
    EXPECT_EQ(KindOfFailure([&] { Xml(nested(QvPlatform::kMaxDataNesting + 1)); }), QueryError::Kind::Parse);
}

// Data files need no entities of their own: a document type that declares
// one, of any kind, refuses the document before anything is expanded.
TEST(XmlDataDocument, DocumentsThatDeclareEntitiesAreRefused)
{
    const std::string laughs =
        "<!DOCTYPE r [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<r>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</r>";
    const struct {
        const char* name;
        std::string xml;
        const char* entity;
    } cases[] = {
        {"one internal entity", "<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>", "a"},
        {"an entity declared but never used", "<!DOCTYPE r [<!ENTITY a \"x\">]><r/>", "a"},
        {"nested entities", laughs, "a"},
        {"one large entity used many times",
         "<!DOCTYPE r [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><r>" + std::string(100, 'y') +
             "&big;&big;&big;</r>",
         "big"},
        {"an external entity", "<!DOCTYPE r [<!ENTITY e SYSTEM \"other.xml\">]><r>&e;</r>", "e"},
        {"a parameter entity", "<!DOCTYPE r [<!ENTITY % p \"\">]><r/>", "%p"},
        {"an unparsed entity", "<!DOCTYPE r [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u.png\" NDATA n>]><r/>",
         "u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DefaultNamespace names : {DefaultNamespace::Unbound, DefaultNamespace::BoundToEmptyPrefix}) {
            try {
                Xml(c.xml, names);
                ADD_FAILURE() << "the document was read";
            } catch (const QueryError& error) {
                EXPECT_EQ(error.kind(), QueryError::Kind::Parse);
                EXPECT_EQ(std::string(error.what()), "The document type declares the entity \"" +
                                                         std::string(c.entity) +
                                                         "\"; documents that declare entities are not read");
            }
        }
        pugi::xml_document tree;
        EXPECT_EQ(KindOfFailure([&] { QvPlatform::ParseXmlTree(c.xml, L"test.xml", tree); }), QueryError::Kind::Parse);
    }
}

// Old RSS feeds name their DTD by a public identifier; the DTD is not read,
// the feed is. A document type without entities is no reason to refuse.
TEST(XmlDataDocument, ADocumentTypeWithoutEntitiesIsRead)
{
    for (const std::string doctype : {"<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
                                      "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\">",
                                      "<!DOCTYPE rss SYSTEM \"rss.dtd\">", "<!DOCTYPE rss []>",
                                      "<!DOCTYPE rss [<!ELEMENT rss ANY><!ATTLIST rss version CDATA \"0.91\">]>"}) {
        SCOPED_TRACE(doctype);
        const std::string xml = "<?xml version=\"1.0\"?>" + doctype +
                                "<rss><channel><title>News &amp; more</title>"
                                "</channel></rss>";
        EXPECT_EQ(Xml(xml)->JoinedText(Xml(xml)->Select(L"/rss/channel/title")), L"News & more");
        pugi::xml_document tree;
        QvPlatform::ParseXmlTree(xml, L"test.xml", tree);
        EXPECT_STREQ(tree.select_node("rss/channel/title").node().child_value(), "News & more");
    }
}

// The feed tree is the one pugixml builds from the decoded text: names as
// written, namespace declarations as attributes, no text of white space alone.
TEST(XmlTree, DecodedLikeTheDataDocumentsAndNamedAsWritten)
{
    pugi::xml_document tree;
    QvPlatform::ParseXmlTree("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                             "<rdf:RDF xmlns:rdf=\"urn:rdf\" xmlns=\"urn:rss\">\n"
                             "  <item rdf:about=\"x\">\n    <title>Caf\xE9 \x80</title>\n"
                             "    <title>\n  <![CDATA[ <b>c</b> ]]></title>\n  </item>\n"
                             "  <dc:date xmlns:dc=\"urn:dc\">2024</dc:date>\n</rdf:RDF>",
                             L"feed.xml", tree);
    const pugi::xml_node root = tree.document_element();
    EXPECT_STREQ(root.name(), "rdf:RDF");
    EXPECT_STREQ(root.attribute("xmlns").value(), "urn:rss");
    const pugi::xml_node item = tree.select_node("rdf:RDF/item").node();
    EXPECT_STREQ(item.attribute("rdf:about").value(), "x");
    EXPECT_EQ(item.first_child().type(), pugi::node_element) << "white space between elements is no node";
    EXPECT_EQ(QvPlatform::Utf8ToWide(item.first_child().child_value()), L"Caf\u00E9 \u20AC");
    EXPECT_EQ(item.last_child().first_child().type(), pugi::node_cdata);
    EXPECT_STREQ(item.last_child().first_child().value(), " <b>c</b> ");
    EXPECT_STREQ(tree.select_node("rdf:RDF/dc:date").node().child_value(), "2024");

    EXPECT_EQ(KindOfFailure([&] { QvPlatform::ParseXmlTree("<r><i></r>", L"feed.xml", tree); }),
              QueryError::Kind::Parse);
    EXPECT_EQ(KindOfFailure([&] { QvPlatform::LoadXmlTree(L"/no/such/feed.xml", tree); }), QueryError::Kind::Parse);
}

TEST(DataFile, FilesLargerThanTheCapAreRefusedUnread)
{
    EXPECT_EQ(QvPlatform::GetMaxDataFileSize(), QvPlatform::kDefaultMaxDataFileSize);
    const QvTest::TempDir dir;
    const std::string xml = "<r><i>" + std::string(1000, 'x') + "</i></r>";
    QvTest::WriteFile(dir / "feed.xml", xml);
    QvTest::WriteFile(dir / "feed.json", "{\"t\":\"" + std::string(2000, 'x') + "\"}");
    {
        const QvTest::DataFileCap cap(xml.size());
        EXPECT_EQ(QvPlatform::ReadDataFile(Wide(dir / "feed.xml")), xml) << "a file of the cap's size is read";
    }
    const QvTest::DataFileCap cap(xml.size() - 1);
    try {
        QvPlatform::ReadDataFile(Wide(dir / "feed.xml"));
        ADD_FAILURE() << "a file larger than the cap was read";
    } catch (const QueryError& error) {
        EXPECT_EQ(error.kind(), QueryError::Kind::TooLarge);
        EXPECT_EQ(std::string(error.what()), "The file " + (dir / "feed.xml").string() + " is larger than " +
                                                 std::to_string(xml.size() - 1) + " bytes, the cap of data files");
    }
    pugi::xml_document tree;
    EXPECT_EQ(KindOfFailure([&] { QvPlatform::LoadXmlDocument(Wide(dir / "feed.xml"), DefaultNamespace::Unbound); }),
              QueryError::Kind::TooLarge);
    EXPECT_EQ(KindOfFailure([&] { QvPlatform::LoadXmlTree(Wide(dir / "feed.xml"), tree); }),
              QueryError::Kind::TooLarge);
    EXPECT_EQ(KindOfFailure([&] { QvPlatform::LoadJsonDocument(Wide(dir / "feed.json")); }),
              QueryError::Kind::TooLarge);
}

// A file without a size of its own (a device, a pipe) is read only up to
// the cap.
TEST(DataFile, AFileWithoutASizeIsReadOnlyUpToTheCap)
{
    const QvTest::DataFileCap cap(4096);
    EXPECT_EQ(KindOfFailure([] { QvPlatform::ReadDataFile(L"/dev/zero"); }), QueryError::Kind::TooLarge);
}

TEST(JsonDataDocument, PathsStartAtTheContextAndOnlyStringsHaveText)
{
    const auto document = QvPlatform::LoadJsonDocument(Wide(QvTest::DataPath("widgets/news.json")));
    const std::vector<DataNode> items = document->Select(L"$.items[*]");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(document->JoinedText(document->Select(L"$.name", items[0])), L"Bridge opens");
    EXPECT_EQ(document->JoinedText(document->Select(L"$.tags[*]", items[0])), L"towntraffic");
    EXPECT_EQ(document->Select(L"$.rank", items[0]).size(), 1u);
    EXPECT_EQ(document->TextOf(document->Select(L"$.rank", items[0]).front()), std::nullopt);
    EXPECT_EQ(document->JoinedText(document->Select(L"$..url")), L"bridge.jpgempty.jpg");
    EXPECT_EQ(document->Select(L"$.items[*]", {}, 2).size(), 2u);
    EXPECT_EQ(KindOfFailure([&] { document->Select(L"items"); }), QueryError::Kind::Query);
}

TEST(JsonDataDocument, ByteOrderMarkAcceptedAndBadDocumentsRefused)
{
    const auto document = QvPlatform::ParseJsonDocument("\xEF\xBB\xBF{\"t\":\"caf\xC3\xA9\"}");
    EXPECT_EQ(document->JoinedText(document->Select(L"$.t")), L"caf\u00E9");

    for (const char* bad : {"", "{\"t\":", "{\"t\":1} x", "{\"t\":\"caf\xE9\"}"})
        EXPECT_EQ(KindOfFailure([&] { QvPlatform::ParseJsonDocument(bad); }), QueryError::Kind::Parse) << bad;

    const auto nested = [](unsigned depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(QvPlatform::ParseJsonDocument(nested(QvPlatform::kMaxDataNesting)));
    try {
        QvPlatform::ParseJsonDocument(nested(QvPlatform::kMaxDataNesting + 1));
        ADD_FAILURE() << "a too deep document was accepted";
    } catch (const QueryError& error) {
        EXPECT_EQ(error.kind(), QueryError::Kind::Parse);
        EXPECT_NE(std::string(error.what()).find("nest deeper"), std::string::npos) << error.what();
    }
}

} // namespace
