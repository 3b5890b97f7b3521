#include "Common/update/WidgetFileLists.h"

#include "Utils/CapturingLog.h"
#include "support/DataFileCap.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using QvCommon::GetFilesFromJsonData;
using QvCommon::GetFilesFromRssFeed;
using QvCommon::XmlSearchElement;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::wstring> Texts(const std::vector<CStringW>& files)
{
    std::vector<std::wstring> texts;
    for (const CStringW& f : files) texts.emplace_back(f.GetString());
    return texts;
}

XmlSearchElement Place(const wchar_t* root, const wchar_t* node) { return XmlSearchElement{root, node, false}; }

class WidgetFileLists : public ::testing::Test {
protected:
    std::wstring Write(std::string_view name, std::string_view bytes)
    {
        const auto path = m_dir / name;
        QvTest::WriteFile(path, bytes);
        return path.wstring();
    }

    QvTest::TempDir m_dir;
    QvTest::CapturingLog m_log;
};

constexpr std::string_view kItems = R"({"items": [
    {"image": "a.jpg", "logo": {"url": "l1.png"}},
    {"image": ""},
    {"image": 7, "logo": {"url": ["not", "looked", "into"]}},
    {"image": "b.png", "logo": {"url": "l2.png"}}
]})";

TEST_F(WidgetFileLists, JsonStringsPerPlaceUpToTheMaximum)
{
    const std::wstring feed = Write("feed.json", kItems);
    struct Case {
        std::vector<XmlSearchElement> places;
        std::uint32_t maximum;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {{Place(L"$.items[*]", L"image")}, 0, {L"a.jpg", L"b.png"}},
        // The maximum limits the results examined, not the texts kept.
        {{Place(L"$.items[*]", L"image")}, 2, {L"a.jpg"}},
        // '$' is taken out of the node name, and a leading '.' gets no second one.
        {{Place(L"$.items[*]", L"$.logo.url")}, 0, {L"l1.png", L"l2.png"}},
        {{Place(L"$.items[*]", L"..url")}, 0, {L"l1.png", L"l2.png"}},
        // Place after place, no de-duplication; a place matching nothing adds nothing.
        {{Place(L"$.items[*]", L"image"), Place(L"$.none[*]", L"image"), Place(L"$.items[0]", L"image")},
         0,
         {L"a.jpg", L"b.png", L"a.jpg"}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(GetFilesFromJsonData(feed.c_str(), c.places, c.maximum)), c.expected);
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(WidgetFileLists, JsonByteOrderMarkIsSkippedAndABadPathLosesOnlyItsPlace)
{
    const std::wstring feed = Write("bom.json", "\xEF\xBB\xBF" + std::string(kItems));
    EXPECT_THAT(Texts(GetFilesFromJsonData(
                    feed.c_str(), {Place(L"$.items[", L"image"), Place(L"$.items[*]", L"image")}, 0)),
                ElementsAre(L"a.jpg", L"b.png"));
    ASSERT_EQ(m_log.lines.size(), 1u);
}

TEST_F(WidgetFileLists, MalformedOrMissingJsonGivesNothingAndDoesNotThrow)
{
    const std::wstring broken = Write("broken.json", R"({"items": [{"image": "a.jpg"}, {"image": )");
    const std::vector<XmlSearchElement> places{Place(L"$.items[*]", L"image")};
    EXPECT_TRUE(GetFilesFromJsonData(broken.c_str(), places, 0).empty());
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_THAT(m_log.lines[0].text, HasSubstr("broken.json"));

    m_log.Clear();
    const std::wstring missing = (m_dir / "missing.json").wstring();
    EXPECT_TRUE(GetFilesFromJsonData(missing.c_str(), places, 0).empty());
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(WidgetFileLists, RssEnclosureUrlsInDocumentOrder)
{
    const std::wstring feed = Write("feed.rss", R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<rss version="2.0"><channel><title>News</title>
  <item><title>one</title><enclosure url="http://example.test/1.jpg" type="image/jpeg"/></item>
  <item><title>two</title></item>
  <item><title>three</title><enclosure url="http://example.test/3-)" "\xE9" R"(.jpg" type="image/jpeg"/></item>
  <item><title>four</title><enclosure url="http://example.test/4.jpg" type="image/jpeg"/></item>
</channel></rss>)");
    struct Case {
        XmlSearchElement place;
        std::uint32_t maximum;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {Place(L"rss/channel/item", L"enclosure/@url"),
         0,
         {L"http://example.test/1.jpg", L"http://example.test/3-\u00e9.jpg", L"http://example.test/4.jpg"}},
        // The slashes between the parts are not doubled; the maximum counts
        // the nodes selected, not the items.
        {Place(L"/rss/channel/item/", L"/enclosure/@url"),
         2,
         {L"http://example.test/1.jpg", L"http://example.test/3-\u00e9.jpg"}},
        {Place(L"rss/channel", L"title"), 0, {L"News"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(GetFilesFromRssFeed(feed.c_str(), {c.place}, c.maximum)), c.expected);
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(WidgetFileLists, AtomWithDefaultAndPrefixedNamespaces)
{
    const std::wstring feed = Write("feed.atom", R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:media="http://search.yahoo.com/mrss/">
  <title>Atom</title>
  <entry><link href="http://example.test/a.html"/><media:thumbnail url="http://example.test/a.png"/></entry>
  <entry><link href="http://example.test/b.html"/><media:thumbnail url="http://example.test/b.png"/></entry>
</feed>)");
    EXPECT_THAT(Texts(GetFilesFromRssFeed(feed.c_str(),
                                          {Place(L"feed/entry", L"media:thumbnail/@url"), Place(L"feed/nothing", L"x"),
                                           Place(L"feed/entry", L"link/@href")},
                                          0)),
                ElementsAre(L"http://example.test/a.png", L"http://example.test/b.png", L"http://example.test/a.html",
                            L"http://example.test/b.html"));
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(WidgetFileLists, RssErrorsEndTheListWithWhatWasFound)
{
    const std::wstring feed =
        Write("feed.rss", R"(<rss><channel><item><enclosure url="1.jpg"/></item></channel></rss>)");
    // A bad expression ends the list after the texts of the places before it.
    EXPECT_THAT(Texts(GetFilesFromRssFeed(feed.c_str(),
                                          {Place(L"rss/channel/item", L"enclosure/@url"), Place(L"rss/[", L"x"),
                                           Place(L"rss/channel/item", L"enclosure/@url")},
                                          0)),
                ElementsAre(L"1.jpg"));
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_THAT(m_log.lines[0].text, HasSubstr("An error occurred during processing of the XPath expression. Msg is: "));

    m_log.Clear();
    const std::wstring broken = Write("broken.rss", "<rss><channel><item></channel></rss>");
    EXPECT_TRUE(GetFilesFromRssFeed(broken.c_str(), {Place(L"rss/channel/item", L"enclosure/@url")}, 0).empty());
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_THAT(m_log.lines[0].text, HasSubstr("An error occurred during parsing. Msg is: "));
}

// A feed larger than data files may be gives nothing, and says why; a
// missing JSON file stays silent.
TEST_F(WidgetFileLists, FeedsOverTheSizeCapAreLoggedAndListNothing)
{
    const std::wstring json = Write("feed.json", kItems);
    const std::wstring rss =
        Write("feed.rss", R"(<rss><channel><item><enclosure url="1.jpg"/></item></channel></rss>)");
    const QvTest::DataFileCap cap(20);
    EXPECT_TRUE(GetFilesFromJsonData(json.c_str(), {Place(L"$.items[*]", L"image")}, 0).empty());
    EXPECT_TRUE(GetFilesFromRssFeed(rss.c_str(), {Place(L"rss/channel/item", L"enclosure/@url")}, 0).empty());
    EXPECT_TRUE(GetFilesFromJsonData((m_dir / "missing.json").wstring().c_str(), {Place(L"$", L"x")}, 0).empty());
    const std::string tail = " is larger than 20 bytes, the cap of data files";
    EXPECT_THAT(m_log.Texts(), ElementsAre("GetFilesFromJsonData: The file " + (m_dir / "feed.json").string() + tail,
                                           "An error occurred during parsing. Msg is: The file " +
                                               (m_dir / "feed.rss").string() + tail));
}

TEST_F(WidgetFileLists, AFeedThatDeclaresEntitiesIsRefusedAndNothingOfALocalFileIsListed)
{
    const auto secret = m_dir / "secret.txt";
    QvTest::WriteFile(secret, "top-secret-content");
    const std::string doctype = "<!DOCTYPE rss [<!ENTITY leak SYSTEM \"file://" + secret.string() + "\">]>";
    const std::wstring feed = Write("entity.rss", "<?xml version=\"1.0\"?>" + doctype +
                                                      "<rss><channel><item><link>&leak;</link></item>"
                                                      "<item><link>kept.jpg</link></item></channel></rss>");
    EXPECT_TRUE(GetFilesFromRssFeed(feed.c_str(), {Place(L"rss/channel/item", L"link")}, 0).empty());
    EXPECT_THAT(m_log.Texts(), ElementsAre(HasSubstr("An error occurred during parsing. Msg is: The document type "
                                                     "declares the entity \"leak\"")));
    for (const std::string& line : m_log.Texts()) EXPECT_EQ(line.find("top-secret"), std::string::npos);
}

// A document type that only names its DTD, as old RSS feeds do, is read
// without that DTD.
TEST_F(WidgetFileLists, AnRssFeedThatNamesItsDtdIsListed)
{
    const std::wstring feed =
        Write("old.rss", "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
                         "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss version=\"0.91\"><channel>"
                         "<item><link>a.jpg</link></item><item><link>b.jpg</link></item></channel></rss>");
    EXPECT_THAT(Texts(GetFilesFromRssFeed(feed.c_str(), {Place(L"rss/channel/item", L"link")}, 0)),
                ElementsAre(L"a.jpg", L"b.jpg"));
    EXPECT_TRUE(m_log.lines.empty());
}

} // namespace
