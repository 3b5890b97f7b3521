// Loading a widget's data file into its elements: XML through XPath, JSON
// through JSONPath, only when the file changed, and never losing what the
// widget showed to a file that cannot be read.
#include "Lib/model/XmlWidget.h"

#include "Lib/logic/Values.h"
#include "Lib/reader/PathRelocator.h"
#include "Platform/Time/Clock.h"
#include "Platform/Win/FileTimeValue.h"
#include "Utils/PathUtils.h"

#include "Utils/CapturingLog.h"
#include "support/DataFileCap.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace QvLib;

namespace {

using Fields = std::vector<std::vector<std::pair<std::wstring, std::wstring>>>;

// Every element's fields as (name, value) pairs.
Fields FieldsOf(const XmlWidget& widget)
{
    // Adds one inner list per element even when the element has no fields. Elements missing from
    // the expected lists were therefore dropped by the widget itself, not here.
    Fields fields;
    for (const auto& element : widget.GetElements()) {
        fields.emplace_back();
        for (const auto& field : element->GetFields())
            fields.back().emplace_back(field->GetName().Str(), field->GetValue().Str());
    }
    return fields;
}

// Each test gets its own temp directory, a manual clock that moves only when Touch advances it,
// and a log capture that collects the widget's log lines for checking.
class XmlWidgetData : public testing::Test {
protected:
    // Writes the file and gives it a last-write time one second after the
    // previous one, from the test's clock.
    std::wstring Feed(const char* name, std::string_view bytes)
    {
        const auto path = m_dir / name;
        QvTest::WriteFile(path, bytes);
        // The file's last-write time comes from the test clock, not the wall clock, so successive
        // feeds get strictly increasing times one second apart. The widget's changed-file check
        // depends on that.
        Touch(path.wstring());
        return path.wstring();
    }
    void Touch(const std::wstring& path)
    {
        // The clock advances before it is read, so no two Touch calls share a time. ASSERT_TRUE in
        // a void helper ends only the helper, not the test.
        m_clock.Advance(std::chrono::seconds(1));
        ASSERT_TRUE(QvUtils::SetFileLastWriteTimeA(QvPlatform::WideToUtf8(path).c_str(),
                                                   QvPlatform::ToFileTime(m_clock.UtcNow())));
    }
    // Rewrites the file and puts its last-write time back.
    void RewriteKeepingTime(const std::wstring& path, std::string_view bytes)
    {
        // The time is read before writing because the write updates it. Restoring it afterwards
        // hides the new content from any check that compares only last-write times.
        FILETIME written{};
        ASSERT_TRUE(QvUtils::GetFileLastWriteTimeW(path.c_str(), &written));
        QvTest::WriteFile(std::filesystem::path(path), bytes);
        ASSERT_TRUE(QvUtils::SetFileLastWriteTimeA(QvPlatform::WideToUtf8(path).c_str(), written));
    }

    // Builds a widget from a root path and (query, field name) pairs. The json flag picks JSONPath
    // queries over XPath ones.
    static XmlWidget Widget(const wchar_t* root, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> mappings,
                            bool json = false)
    {
        XmlWidget widget;
        widget.SetRootPath(CStringW(root));
        for (const auto& [path, field] : mappings)
            widget.SetMapping(CStringW(path), CStringW(field));
        widget.SetFeedIsJson(json);
        return widget;
    }

    QvTest::TempDir m_dir;
    QvPlatform::ManualClock m_clock;
    QvTest::CapturingLog m_log;
};

TEST_F(XmlWidgetData, RssWithARelativeRootDropsItemsWithoutFields)
{
    XmlWidget widget = Widget(L"rss/channel/item", {{L"title", L"title"}});
    widget.LoadXml(CStringW(QvTest::DataPath("widgets/news.rss").wstring()));
    // With only the title mapped, the middle item, which the next query shows to have no title,
    // yields no element at all.
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"title", L"Bridge opens"}}, {{L"title", L"Market day"}}}));

    // Another mapping gives the second item a field: now it stays. CDATA and
    // attributes give their text; two nodes give theirs joined.
    XmlWidget more = Widget(L"/rss/channel/item", {{L"title", L"title"},
                                                   {L"description", L"text"},
                                                   {L"enclosure/@url", L"image"},
                                                   {L"category", L"tags"}});
    more.LoadXml(CStringW(QvTest::DataPath("widgets/news.rss").wstring()));
    // The tags value "towntrade" shows two category nodes joined with no separator.
    EXPECT_EQ(FieldsOf(more), (Fields{{{L"title", L"Bridge opens"},
                                       {L"text", L"<b>Traffic</b> & trams"},
                                       {L"image", L"http://example.org/bridge.jpg"}},
                                      {{L"image", L"http://example.org/empty.jpg"}},
                                      {{L"title", L"Market day"}, {L"tags", L"towntrade"}}}));
    // Both roots, the relative and the absolute, and the attribute query all succeed, so nothing
    // is logged.
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(XmlWidgetData, AtomDefaultNamespaceIsQueriedUnprefixed)
{
    XmlWidget widget = Widget(L"feed/entry", {{L"title", L"title"}, {L"link/@href", L"link"}});
    widget.LoadXml(CStringW(QvTest::DataPath("widgets/news.atom").wstring()));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"title", L"Bridge opens"}, {L"link", L"http://example.org/a1"}},
                                        {{L"title", L"Market day"}, {L"link", L"http://example.org/a2"}}}));
}

TEST_F(XmlWidgetData, WindowsCodePageDeclarationIsDecoded)
{
    // The bytes above 0x7F are not valid UTF-8 here. They are decoded as the declared code page
    // says, giving the two characters expected below.
    const std::wstring path =
        Feed("legacy.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><i><t>caf\xE9 5\x80</t></i></r>");
    XmlWidget widget = Widget(L"r/i", {{L"t", L"t"}});
    widget.LoadXml(CStringW(path));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"t", L"caf\u00E9 5\u20AC"}}}));
}

TEST_F(XmlWidgetData, JsonMappingFormsAndStringsOnly)
{
    // The bare, dot-prefixed and $-prefixed mappings all give each item's own name, so $ in a
    // mapping refers to the matched item, not the document. "tags[*]" joins the array's strings
    // with no separator. rank and image yield no field in either element.
    XmlWidget widget = Widget(L"$.items[*]",
                              {{L"name", L"a"}, {L".name", L"b"}, {L"$.name", L"c"}, {L"tags[*]", L"tags"},
                               {L"rank", L"rank"}, {L"image", L"image"}},
                              true);
    widget.LoadJson(CStringW(QvTest::DataPath("widgets/news.json").wstring()));
    EXPECT_EQ(FieldsOf(widget),
              (Fields{{{L"a", L"Bridge opens"}, {L"b", L"Bridge opens"}, {L"c", L"Bridge opens"}, {L"tags", L"towntraffic"}},
                      {{L"a", L"Market day"}, {L"b", L"Market day"}, {L"c", L"Market day"}, {L"tags", L"trade"}}}));
}

TEST_F(XmlWidgetData, JsonByteOrderMarkIsAccepted)
{
    // The three leading bytes are the UTF-8 byte order mark, and the parser must skip them instead
    // of failing.
    const std::wstring path = Feed("bom.json", "\xEF\xBB\xBF[{\"t\":\"caf\xC3\xA9\"}]");
    XmlWidget widget = Widget(L"$[*]", {{L"t", L"t"}}, true);
    widget.LoadJson(CStringW(path));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"t", L"caf\u00E9"}}}));
}

TEST_F(XmlWidgetData, MaxElementsBoundsTheMatchesNotTheElements)
{
    XmlWidget json = Widget(L"$.items[*]", {{L"name", L"name"}}, true);
    json.SetMaxElements(2);
    json.LoadJson(CStringW(QvTest::DataPath("widgets/news.json").wstring()));
    // The cap of 2 applies to root matches. The first two items match, the second has no name and
    // is dropped, and one element is left.
    EXPECT_EQ(FieldsOf(json), (Fields{{{L"name", L"Bridge opens"}}})); // the second match has no name

    XmlWidget xml = Widget(L"rss/channel/item", {{L"guid", L"id"}});
    xml.SetMaxElements(2);
    xml.LoadXml(CStringW(QvTest::DataPath("widgets/news.rss").wstring()));
    // Here both of the first two items have a guid, so both of the two allowed matches become
    // elements.
    EXPECT_EQ(FieldsOf(xml), (Fields{{{L"id", L"n1"}}, {{L"id", L"n2"}}}));
}

TEST_F(XmlWidgetData, AnUnchangedFileIsParsedOnce)
{
    const std::wstring path = Feed("feed.xml", "<r><i>one</i></r>");
    // "." maps the matched element's own text.
    XmlWidget widget = Widget(L"r/i", {{L".", L"t"}});
    widget.LoadXml(CStringW(path));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"t", L"one"}}}));

    // Same last-write time: the file is not read again, so neither the new
    // text nor the broken one reaches the widget, and no parse is logged.
    RewriteKeepingTime(path, "<r><i>two</i></r>");
    widget.LoadXml(CStringW(path));
    RewriteKeepingTime(path, "<r><i>broken</r>");
    widget.LoadXml(CStringW(path));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"t", L"one"}}}));
    EXPECT_TRUE(m_log.lines.empty());

    // Touched: parsed again, exactly once.
    Touch(path);
    widget.LoadXml(CStringW(path));
    widget.LoadXml(CStringW(path));
    // The single line is the parse error from the broken text left by the last rewrite. The second
    // load logs nothing, so even a failed parse records the file's time and is not retried until
    // the file changes again.
    EXPECT_EQ(m_log.lines.size(), 1u);
}

TEST_F(XmlWidgetData, ATouchedFileRestoresThePageByKey)
{
    const std::wstring path = Feed("feed.xml", "<r><i>a</i><i>b</i><i>c</i></r>");
    XmlWidget widget = Widget(L"r/i", {{L".", L"id"}});
    widget.SetUniqueKeyField(CStringW(L"id"));
    widget.SetPageDuration(1);
    widget.LoadXml(CStringW(path));
    // With a page duration of 1, two Steps move the page from a to c, offset 2.
    widget.Step();
    widget.Step();
    ASSERT_EQ(widget.GetFieldValue(CStringW(L"id"), 0), L"c");
    widget.GetPaging()->SetTickCounter(7);

    // Two new items in front: the page follows its element to index 4, and
    // the tick counter is left alone.
    QvTest::WriteFile(std::filesystem::path(path), "<r><i>x</i><i>y</i><i>a</i><i>b</i><i>c</i></r>");
    Touch(path);
    widget.LoadXml(CStringW(path));
    // "c" is now at index 4 of x, y, a, b, c. The unique key field lets the reload find it there.
    EXPECT_EQ(widget.GetPaging()->GetOffset(), 4);
    EXPECT_EQ(widget.GetPaging()->GetTickCounter(), 7);
    EXPECT_EQ(widget.GetFieldValue(CStringW(L"id"), 0), L"c");

    // Its element gone: back to the start, tick counter too.
    QvTest::WriteFile(std::filesystem::path(path), "<r><i>x</i><i>y</i></r>");
    Touch(path);
    widget.LoadXml(CStringW(path));
    // No element has the key "c" any more, so both the offset and the tick counter reset.
    EXPECT_EQ(widget.GetPaging()->GetOffset(), 0);
    EXPECT_EQ(widget.GetPaging()->GetTickCounter(), 0);
}

TEST_F(XmlWidgetData, AJsonReloadKeepsThePage)
{
    const std::wstring path = Feed("feed.json", R"([{"t":"a"},{"t":"b"},{"t":"c"}])");
    XmlWidget widget = Widget(L"$[*]", {{L"t", L"t"}}, true);
    widget.LoadJson(CStringW(path));
    widget.GetPaging()->SetOffset(2);
    QvTest::WriteFile(std::filesystem::path(path), R"([{"t":"x"},{"t":"y"}])");
    Touch(path);
    widget.LoadJson(CStringW(path));
    // With no unique key field set, the offset stays at 2 although only two items remain.
    EXPECT_EQ(widget.GetPaging()->GetOffset(), 2);
    // Index 2 is past the end of the two items, so the page shows nothing.
    EXPECT_EQ(widget.GetFieldValue(CStringW(L"t"), 0), L"");
    widget.SetLoop(true);
    // With looping, offset 2 over 2 items wraps to index 0, giving "x".
    EXPECT_EQ(widget.GetFieldValue(CStringW(L"t"), 0), L"x");
}

TEST_F(XmlWidgetData, ABrokenFileKeepsWhatTheWidgetShowed)
{
    struct Case {
        bool json;
        const char* good;
        const char* broken;
        const char* logged;
    } cases[] = {
        {false, "<r><i>a</i><i>b</i></r>", "<r><i>a</i><i>b</r>", "An error occurred during parsing. Msg is: "},
        {false, "<r><i>a</i><i>b</i></r>", "", "An error occurred during parsing. Msg is: "},
        {true, R"([{"t":"a"},{"t":"b"}])", R"([{"t":"a"},{"t":)", "Invalid value"},
        {true, R"([{"t":"a"},{"t":"b"}])", "", "The document is empty"},
    };
    for (const Case& c : cases) {
        // Both truncated and empty files are tried for XML and JSON. The two broken XML cases
        // share one message prefix, while the JSON cases log different ones.
        const std::wstring path = Feed(c.json ? "feed.json" : "feed.xml", c.good);
        XmlWidget widget = c.json ? Widget(L"$[*]", {{L"t", L"t"}}, true) : Widget(L"r/i", {{L".", L"t"}});
        widget.SetPageDuration(1);
        // No feed is set yet, so Refresh loads nothing and leaves no elements.
        widget.Refresh(); // no feed: nothing
        EXPECT_TRUE(widget.GetElements().empty());
        widget.SetFeed(std::make_shared<Text>(CStringW(path)));
        widget.Refresh();
        widget.Step();
        // The one Step moves the page to "b". The test later checks that a broken reload keeps it
        // there.
        ASSERT_EQ(widget.GetFieldValue(CStringW(L"t"), 0), L"b");

        m_log.Clear();
        QvTest::WriteFile(std::filesystem::path(path), c.broken);
        Touch(path);
        EXPECT_NO_THROW(widget.Refresh());
        // The two old elements and the page position survive the failed load, and the log gets
        // exactly one line.
        EXPECT_EQ(widget.GetElements().size(), 2u) << c.broken;
        EXPECT_EQ(widget.GetFieldValue(CStringW(L"t"), 0), L"b") << c.broken;
        ASSERT_EQ(m_log.lines.size(), 1u);
        EXPECT_EQ(m_log.lines[0].mask, std::nullopt);
        // rfind with position 0 checks only whether the text starts with the expected prefix.
        EXPECT_EQ(m_log.lines[0].text.rfind(c.logged, 0), 0u) << m_log.lines[0].text;
    }
}

// Feeds the widgets refuse: one that declares entities (the way to a text
// that grows without bound), and one larger than data files may be. Each is
// logged, and the widget keeps what it showed.
TEST_F(XmlWidgetData, RefusedFeedsAreLoggedAndKeepWhatTheWidgetShowed)
{
    // Caps data files at 200 bytes while the cap object lives. The entity case is about 153 bytes,
    // under the cap, so the entity declaration alone is refused. The other two cases are 213 and
    // 210 bytes, over it.
    const QvTest::DataFileCap cap(200);
    const std::string tooLarge = " is larger than 200 bytes, the cap of data files";
    const struct {
        bool json;
        std::string refused;
        std::string logged;
    } cases[] = {
        {false, "<!DOCTYPE r [<!ENTITY a \"" + std::string(100, 'a') + "\">]><r><i>&a;&a;&a;</i></r>",
         "An error occurred during parsing. Msg is: The document type declares the entity \"a\"; documents that "
         "declare entities are not read"},
        {false, "<r><i>" + std::string(200, 'x') + "</i></r>",
         "An error occurred during parsing. Msg is: The file " + (m_dir / "feed.xml").string() + tooLarge},
        {true, "[{\"t\":\"" + std::string(200, 'x') + "\"}]", "The file " + (m_dir / "feed.json").string() + tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        const std::wstring path =
            Feed(c.json ? "feed.json" : "feed.xml", c.json ? R"([{"t":"a"}])" : "<r><i>a</i></r>");
        XmlWidget widget = c.json ? Widget(L"$[*]", {{L"t", L"t"}}, true) : Widget(L"r/i", {{L".", L"t"}});
        widget.SetFeed(std::make_shared<Text>(CStringW(path)));
        widget.Refresh();
        ASSERT_EQ(widget.GetFieldValue(CStringW(L"t"), 0), L"a");

        m_log.Clear();
        QvTest::WriteFile(std::filesystem::path(path), c.refused);
        Touch(path);
        widget.Refresh();
        EXPECT_EQ(widget.GetFieldValue(CStringW(L"t"), 0), L"a");
        // The XML size refusal comes with the parse-error prefix, while the JSON one is logged
        // bare.
        EXPECT_EQ(m_log.Texts(), std::vector<std::string>{c.logged});
    }
}

TEST_F(XmlWidgetData, QueryErrorsAreLoggedAndSkipOnlyTheirPart)
{
    const std::wstring path = Feed("feed.xml", "<r><i><a>1</a><b>2</b></i></r>");
    // string-join is not XPath 1, so that mapping fails. The failure is logged and only that field
    // is skipped: the mappings before and after it still fill.
    XmlWidget widget = Widget(L"r/i", {{L"a", L"a"}, {L"string-join(b, ',')", L"bad"}, {L"b", L"b"}});
    widget.LoadXml(CStringW(path));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"a", L"1"}, {L"b", L"2"}}}));
    ASSERT_EQ(m_log.lines.size(), 1u);
    EXPECT_EQ(m_log.lines[0].text.rfind("An error occurred during processing of the XPath expression. Msg is: ", 0),
              0u);

    // An XPath 2 root: logged, no elements, nothing thrown.
    m_log.Clear();
    // An XPath 2 root fails the whole query, so no elements are produced.
    XmlWidget xpath2 = Widget(L"for $i in r/i return $i", {{L"a", L"a"}});
    EXPECT_NO_THROW(xpath2.LoadXml(CStringW(path)));
    EXPECT_TRUE(xpath2.GetElements().empty());
    EXPECT_EQ(m_log.lines.size(), 1u);

    m_log.Clear();
    const std::wstring json = Feed("feed.json", R"({"items":[{"a":"1"}]})");
    // A root without the leading $ fails and yields no elements.
    XmlWidget badRoot = Widget(L"items[*]", {{L"a", L"a"}}, true); // a JSON root path starts with $
    badRoot.LoadJson(CStringW(json));
    EXPECT_TRUE(badRoot.GetElements().empty());
    // The malformed "[" mapping is skipped, while "a" still fills.
    XmlWidget badMapping = Widget(L"$.items[*]", {{L"[", L"bad"}, {L"a", L"a"}}, true);
    badMapping.LoadJson(CStringW(json));
    EXPECT_EQ(FieldsOf(badMapping), (Fields{{{L"a", L"1"}}}));
    // One line for the bad root and one for the bad mapping.
    EXPECT_EQ(m_log.lines.size(), 2u);
}

TEST_F(XmlWidgetData, TheFileFieldsOfNewDataAreResolvedOnceAndAMissingFeedChangesNothing)
{
    // Puts every path it is given below /cache: resolving a value twice
    // would show as a doubled prefix.
    class CacheRelocator : public IPathRelocator {
    public:
        CStringW RelocatePath(const CStringW& path) override
        {
            ++asked;
            // A path passed through twice would come out as "/cache//cache/...", which the checks
            // would catch.
            return CStringW(L"/cache/" + path.Str());
        }
        CStringW RelocatePathVariant(const CStringW&) override { return {}; }
        std::shared_ptr<IPathRelocator> ForDocument(const CStringW&) override { return nullptr; }
        int asked = 0;
    };
    const auto relocator = std::make_shared<CacheRelocator>();
    XmlWidget widget = Widget(L"r/i", {{L"t", L"t"}, {L"p", L"p"}});
    widget.SetFileReferences(relocator, {CStringW(L"p")});
    widget.SetFeed(std::make_shared<Text>(CStringW((m_dir / "feed.xml").wstring())));
    // The feed file does not exist yet. Refresh yields no elements, logs nothing and asks the
    // relocator nothing.
    widget.Refresh(); // no file yet
    EXPECT_TRUE(widget.GetElements().empty());
    EXPECT_EQ(relocator->asked, 0);

    const std::wstring path = Feed("feed.xml", "<r><i><t>Ann</t><p>ann.png</p></i></r>");
    widget.Refresh();
    // Only the mapped file field "p" is relocated, while "t" stays as read.
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"t", L"Ann"}, {L"p", L"/cache/ann.png"}}}));
    widget.Refresh(); // nothing new
    XmlWidget copy(widget);
    copy.Refresh();
    EXPECT_EQ(FieldsOf(copy), (Fields{{{L"t", L"Ann"}, {L"p", L"/cache/ann.png"}}}));
    // Neither the unchanged Refresh nor the copy's Refresh asked again, so stored values are never
    // resolved a second time.
    EXPECT_EQ(relocator->asked, 1);

    QvTest::WriteFile(std::filesystem::path(path), "<r><i><t>Bo</t><p>bo.png</p></i></r>");
    Touch(path);
    // Only the copy reloads the touched file. The original keeps its own older data.
    copy.Refresh();
    EXPECT_EQ(FieldsOf(copy), (Fields{{{L"t", L"Bo"}, {L"p", L"/cache/bo.png"}}}));
    EXPECT_EQ(FieldsOf(widget), (Fields{{{L"t", L"Ann"}, {L"p", L"/cache/ann.png"}}})) << "the copy's data is its own";

    std::filesystem::remove(std::filesystem::path(path));
    copy.Refresh();
    EXPECT_EQ(FieldsOf(copy), (Fields{{{L"t", L"Bo"}, {L"p", L"/cache/bo.png"}}}));
    // The one new question came from the reload of the changed file. The missing file changed
    // nothing, asked nothing and logged nothing.
    EXPECT_EQ(relocator->asked, 2);
    EXPECT_TRUE(m_log.lines.empty());
}

} // namespace
