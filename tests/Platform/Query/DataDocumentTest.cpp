#include "Platform/Query/DataQuery.h"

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
