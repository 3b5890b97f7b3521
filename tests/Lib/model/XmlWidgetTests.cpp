/*
 * Tests for XmlWidget: how it steps pages of loaded elements through its paging record
 * (XmlWidgetCacheInfo), and how it looks up fields by offset with and without looping. They also
 * cover how it edits mappings, builds its key text, copies itself, and writes its channel block.
 * The PagedWidget fixture writes n JSON items to a temporary folder and loads them, so each test
 * works on real elements. The table-driven test records, after each Step, the offset, Step's
 * answer and the field of the element after the page's first. ReadBack parses a written block so a
 * write, read and write again can be compared.
 */
#include "Lib/model/XmlWidget.h"

#include "Common/update/MediaCacheManager.h"
#include "Lib/logic/Values.h"
#include "Lib/reader/ChannelEscape.h"

#include "DesignTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace QvLib;
using QvTest::Txt;
using QvTest::Written;

namespace {

// A widget whose elements come from a small JSON file of items that each
// carry the member "id" (and "t" for the odd ones).
class PagedWidget : public testing::Test {
protected:
    // n items with the field id = "e0", "e1" ...; MAX_ELEMENTS, when set,
    // takes the first of them.
    void Load(XmlWidget& widget, int n)
    {
        std::string json = "[";
        for (int i = 0; i < n; ++i)
            json += (i ? ",{\"id\":\"e" : "{\"id\":\"e") + std::to_string(i) + "\"}";
        json += "]";
        QvTest::WriteFile(m_dir / "items.json", json);
        widget.SetFeedIsJson(true);
        // "$[*]" takes each array item as one element, and the mapping gives each element its
        // field "id" from the member "id".
        widget.SetRootPath(CStringW(L"$[*]"));
        widget.SetMapping(CStringW(L"id"), CStringW(L"id"));
        widget.LoadJson(CStringW((m_dir / "items.json").wstring()));
        const int max = static_cast<int>(widget.GetMaxElements());
        // A maximum of 0 means no limit: n = 5 with a maximum of 3 expects 3 elements, and with a
        // maximum of 0 it expects 5. A failed ASSERT here leaves only Load, not the calling test.
        ASSERT_EQ(widget.GetElements().size(), static_cast<std::size_t>(max > 0 ? std::min(n, max) : n));
    }

    // Each test gets its own folder, so the items.json files of different tests never meet.
    QvTest::TempDir m_dir;
};

// One table row: the page size, the ticks per page, the number of items written, the MAX_ELEMENTS
// value (0 for none) and the loop flag, followed by the expected results after each tick.
struct PagingCase {
    int pageSize;
    int duration;
    int items;
    std::uint32_t maxElements;
    bool loop;
    std::vector<int> offsets;        // after each tick
    std::vector<bool> changes;       // what each tick answered
    std::vector<std::wstring> after; // the field of the element after the page's first
};

// Joins the file-loading fixture with the table rows, so each PagingCase runs as its own test.
class XmlWidgetPaging : public PagedWidget, public testing::WithParamInterface<PagingCase> {};

TEST_P(XmlWidgetPaging, AfterEachTick)
{
    const PagingCase& c = GetParam();
    XmlWidget widget;
    widget.SetPageSize(c.pageSize);
    widget.SetPageDuration(c.duration);
    widget.SetMaxElements(c.maxElements);
    widget.SetLoop(c.loop);
    Load(widget, c.items);
    std::vector<int> offsets;
    std::vector<bool> changes;
    std::vector<std::wstring> after;
    // One tick per expected offset, so in every row the three expected vectors must be the same
    // length.
    for (std::size_t tick = 0; tick < c.offsets.size(); ++tick) {
        changes.push_back(widget.Step());
        offsets.push_back(widget.GetPaging()->GetOffset());
        // Offset 1 is counted from the page's first element: with the page at offset 2 this reads
        // e3.
        after.push_back(widget.GetFieldValue(CStringW(L"id"), 1).Str());
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(after, c.after);
}

// Traced row four: page size 1, two ticks per page, 3 of 5 items, looping. The ticks answer false,
// true (offset 1), false, true (offset 2). At offset 2 the element after is index 3, which wraps
// past the three kept elements to e0.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlWidgetPaging,
    testing::Values(
        // Size 2, every third tick, five elements: 0, 2, 4, then 6 starts again at 0 (not 1).
        PagingCase{2, 3, 5, 0, false, {0, 0, 2, 2, 2, 4, 4, 4, 0},
                   {false, false, true, false, false, true, false, false, true},
                   {L"e1", L"e1", L"e3", L"e3", L"e3", L"", L"", L"", L"e1"}},
        // The same with looping: the element after the last is the first.
        PagingCase{2, 1, 5, 0, true, {2, 4, 0}, {true, true, true}, {L"e3", L"e0", L"e1"}},
        // MAX_ELEMENTS 3 of five items: the page starts again after e2.
        PagingCase{1, 1, 5, 3, false, {1, 2, 0, 1}, {true, true, true, true}, {L"e2", L"", L"e1", L"e2"}},
        PagingCase{1, 2, 5, 3, true, {0, 1, 1, 2}, {false, true, false, true}, {L"e1", L"e2", L"e2", L"e0"}},
        // A page as long as the list stays at 0.
        PagingCase{3, 1, 3, 0, false, {0, 0}, {true, true}, {L"e1", L"e1"}},
        // Duration 0 or less never pages.
        PagingCase{1, 0, 3, 0, false, {0, 0, 0}, {false, false, false}, {L"e1", L"e1", L"e1"}},
        PagingCase{1, -2, 3, 0, false, {0, 0}, {false, false}, {L"e1", L"e1"}},
        // No elements: the page changes but stays at 0.
        PagingCase{2, 1, 0, 0, true, {0, 0}, {true, true}, {L"", L""}}));

// With the default page size each Step here moves one element: the offsets run 1, 2, then 0, so
// the key goes e1, e2 and then back to e0.
TEST_F(PagedWidget, StepRemembersTheKeyOfTheNewFirstElement)
{
    XmlWidget widget;
    widget.SetPageDuration(1);
    widget.SetUniqueKeyField(CStringW(L"id"));
    Load(widget, 3);
    EXPECT_TRUE(widget.Step());
    EXPECT_EQ(widget.GetPaging()->GetKeyText(), L"e1");
    widget.Step();
    widget.Step();
    EXPECT_EQ(widget.GetPaging()->GetKeyText(), L"e0");
}

TEST_F(PagedWidget, FieldValuesWrapOnceOnlyWithLoop)
{
    XmlWidget widget;
    Load(widget, 3);
    // From here every offset is counted from e1, the element at index 1.
    widget.GetPaging()->SetOffset(1);
    struct Case {
        int offset;
        const wchar_t* plain;
        const wchar_t* looped;
        bool outOfRange;
    } cases[] = {
        {0, L"e1", L"e1", false}, {1, L"e2", L"e2", false}, {2, L"", L"e0", true},   {-1, L"e0", L"e0", false},
        {-2, L"", L"e2", true},   {4, L"", L"e2", true},    {5, L"", L"", true},     {-5, L"", L"", true},
    };
    for (const Case& c : cases) {
        widget.SetLoop(false);
        EXPECT_EQ(widget.GetFieldValue(CStringW(L"id"), c.offset), c.plain) << c.offset;
        EXPECT_EQ(widget.IsOffsetOutOfRange(c.offset), c.outOfRange) << c.offset;
        widget.SetLoop(true);
        EXPECT_EQ(widget.GetFieldValue(CStringW(L"id"), c.offset), c.looped) << c.offset;
        EXPECT_EQ(widget.IsOffsetOutOfRange(c.offset), c.outOfRange) << c.offset; // never wraps
    }
    EXPECT_EQ(widget.GetFieldValue(CStringW(L"ID"), 0), L""); // names compare with case
    EXPECT_EQ(widget.GetFieldValue(CStringW(L"id"), 2147483647), L"");

    // Without a paging record, lookups give an empty field, every offset counts as out of range
    // and Step answers false.
    widget.SetPaging(nullptr);
    EXPECT_EQ(widget.GetFieldValue(CStringW(L"id"), 0), L"");
    EXPECT_TRUE(widget.IsOffsetOutOfRange(0));
    EXPECT_FALSE(widget.Step());
}

TEST(XmlWidgetCacheInfo, AdvanceCountsTicksAndStartsAgainAtTheEnd)
{
    XmlWidgetCacheInfo paging;
    // A new record already reports itself as used.
    EXPECT_TRUE(paging.IsUsed());
    // The arguments read here as ticks per page, page size and element count. Two ticks move the
    // offset from 0 to 3, and the tick counter goes back to 0. Two more give 3 + 3 = 6, which is
    // past the four elements, so the offset returns to 0.
    EXPECT_FALSE(paging.Advance(2, 3, 4));
    EXPECT_EQ(paging.GetTickCounter(), 1);
    EXPECT_TRUE(paging.Advance(2, 3, 4));
    EXPECT_EQ(paging.GetOffset(), 3);
    EXPECT_EQ(paging.GetTickCounter(), 0);
    paging.Advance(2, 3, 4);
    EXPECT_TRUE(paging.Advance(2, 3, 4));
    EXPECT_EQ(paging.GetOffset(), 0);
    // A huge page size does not overflow the offset.
    paging.SetOffset(5);
    // The offset is 5 with a page size of 2147483647 and ten elements, so the sum would pass the
    // int range; the offset still comes back as 0.
    EXPECT_TRUE(paging.Advance(1, 2147483647, 10));
    EXPECT_EQ(paging.GetOffset(), 0);
}

// SetMapping with a path that is already mapped replaces that entry's field in its place (title
// stays first). Two paths may share a field (link and guid both give Url). Paths compare with
// case, so "Title" becomes a fourth entry.
TEST(XmlWidget, MappingsKeepPathsDistinctAndTheirPlace)
{
    XmlWidget widget;
    widget.SetMapping(CStringW(L"title"), CStringW(L"Title"));
    widget.SetMapping(CStringW(L"link"), CStringW(L"Url"));
    widget.SetMapping(CStringW(L"guid"), CStringW(L"Url"));
    widget.SetMapping(CStringW(L"title"), CStringW(L"Heading"));
    widget.SetMapping(CStringW(L"Title"), CStringW(L"Other"));
    const std::vector<XmlWidget::Mapping> expected = {{CStringW(L"title"), CStringW(L"Heading")},
                                                      {CStringW(L"link"), CStringW(L"Url")},
                                                      {CStringW(L"guid"), CStringW(L"Url")},
                                                      {CStringW(L"Title"), CStringW(L"Other")}};
    EXPECT_EQ(widget.GetMappings(), expected);
    // When several paths map to Url, the first of them is returned.
    EXPECT_EQ(widget.GetPathForField(CStringW(L"Url")), L"link");
    EXPECT_EQ(widget.GetPathForField(CStringW(L"url")), L"");
    EXPECT_EQ(widget.GetFieldNameForPath(CStringW(L"guid")), L"Url");
    EXPECT_EQ(widget.GetFieldNameForPath(CStringW(L"GUID")), L"");

    // Only the path of the matching entry changes. A path that no entry has changes nothing, so
    // the count stays at 4.
    widget.ReplaceMappingPath(CStringW(L"link"), CStringW(L"enclosure/@url"));
    widget.ReplaceMappingPath(CStringW(L"missing"), CStringW(L"x"));
    EXPECT_EQ(widget.GetPathForField(CStringW(L"Url")), L"enclosure/@url");
    EXPECT_EQ(widget.GetMappings().size(), 4u);
}

TEST(XmlWidget, ReplacingAFieldsMappingChangesEveryEntryOfThatFieldInItsPlace)
{
    XmlWidget widget;
    widget.SetMapping(CStringW(L"$.t"), CStringW(L"title"));
    widget.SetMapping(CStringW(L"$.d"), CStringW(L"date"));
    widget.SetMapping(CStringW(L"$.alt"), CStringW(L"title"));

    // Both title entries, $.t and $.alt, take the new path at their own place in the list.
    widget.ReplaceMapping(CStringW(L"title"), CStringW(L"headline"));
    // Field names compare exactly; a field the widget lacks adds nothing.
    widget.ReplaceMapping(CStringW(L"Date"), CStringW(L"x"));
    widget.ReplaceMapping(CStringW(L"missing"), CStringW(L"y"));
    // A path another entry holds already: both entries stay, each its field.
    widget.ReplaceMapping(CStringW(L"date"), CStringW(L"headline"));
    const std::vector<XmlWidget::Mapping> expected = {{CStringW(L"headline"), CStringW(L"title")},
                                                      {CStringW(L"headline"), CStringW(L"date")},
                                                      {CStringW(L"headline"), CStringW(L"title")}};
    EXPECT_EQ(widget.GetMappings(), expected);

    widget.SetReplicateNames({CStringW(L"data.entries")});
    EXPECT_EQ(widget.GetReplicateNames(), std::vector<CStringW>{CStringW(L"data.entries")});
}

TEST(XmlWidget, KeyTextSeparatesItsParts)
{
    XmlWidget news;
    news.SetName(CStringW(L"news"));
    news.SetFeed(Txt(L"data/news.xml"));
    news.SetPageSize(3);
    // Each text part is its length, a colon and the text: 4:news, then 13:data/news.xml. The page
    // size 3 follows without a prefix.
    EXPECT_EQ(news.GetKeyText(), L"4:news13:data/news.xml3");

    // Run together, these three would all read "ab12".
    XmlWidget first, second, third;
    first.SetName(CStringW(L"a"));
    first.SetFeed(Txt(L"b1"));
    first.SetPageSize(2);
    second.SetName(CStringW(L"ab"));
    second.SetFeed(Txt(L"1"));
    second.SetPageSize(2);
    third.SetName(CStringW(L"ab"));
    third.SetPageSize(12);
    EXPECT_NE(first.GetKeyText(), second.GetKeyText());
    EXPECT_NE(second.GetKeyText(), third.GetKeyText());
    EXPECT_NE(first.GetKeyText(), third.GetKeyText());

    // The channel model shares one paging record per key through the media
    // cache: different widgets get different records.
    QvCommon::MediaCacheManager cache;
    // A record is found by the widget's key text and created on the first miss. Widgets with equal
    // key text would therefore share one record, and distinct key text gives distinct records.
    for (XmlWidget* widget : {&first, &second, &third}) {
        auto shared = std::dynamic_pointer_cast<XmlWidgetCacheInfo>(cache.GetSharedMedia(widget->GetKeyText()));
        if (!shared) {
            shared = std::make_shared<XmlWidgetCacheInfo>();
            cache.SetSharedMedia(widget->GetKeyText(), shared);
        }
        widget->SetPaging(shared);
    }
    EXPECT_NE(first.GetPaging(), second.GetPaging());
    EXPECT_NE(second.GetPaging(), third.GetPaging());
}

TEST_F(PagedWidget, CopyTakesEverythingButThePagingState)
{
    XmlWidget source;
    source.SetName(CStringW(L"news"));
    source.SetFeed(Txt(L"feed.xml"));
    source.SetUniqueKeyField(CStringW(L"id"));
    source.GetReplicateNames().push_back(CStringW(L"image"));
    source.SetPageSize(2);
    source.SetPageDuration(4);
    source.SetLoop(true);
    source.SetMaxElements(9);
    Load(source, 3);
    source.SetMapping(CStringW(L"t"), CStringW(L"title"));
    source.GetPaging()->SetOffset(2);

    // Before the copy, the source has elements, a mapping and a paging offset of 2.
    const XmlWidget copy(source);
    EXPECT_EQ(Written([&](std::wostream& out) { copy.Write(out, 0); }),
              Written([&](std::wostream& out) { source.Write(out, 0); }));
    EXPECT_EQ(copy.IsLoop(), true);
    EXPECT_EQ(copy.GetFeedTime(), source.GetFeedTime());
    // The copy owns its own feed object, which holds the same text.
    EXPECT_NE(copy.GetFeed(), source.GetFeed()); // cloned
    EXPECT_EQ(copy.GetFeed()->GetText(), L"feed.xml");
    ASSERT_EQ(copy.GetElements().size(), 3u);
    // The element objects are new, but they point to the same field objects as the source's
    // elements.
    EXPECT_NE(copy.GetElements()[0], source.GetElements()[0]);
    EXPECT_EQ(copy.GetElements()[0]->GetFields()[0], source.GetElements()[0]->GetFields()[0]); // shared fields
    EXPECT_NE(copy.GetPaging(), source.GetPaging());
    EXPECT_EQ(copy.GetPaging()->GetOffset(), 0);
    // The copy's own record starts at offset 0, so the first field reads e0 rather than the
    // source's e2.
    EXPECT_EQ(copy.GetFieldValue(CStringW(L"id"), 0), L"e0");
}

TEST(XmlWidget, DefaultWidgetWritesOnlyNameAndRoot)
{
    const XmlWidget widget;
    // Level 1 indents the block lines by two spaces and the lines inside it by four. Name and root
    // are written even when empty, and nothing else is.
    EXPECT_EQ(Written([&](std::wostream& out) { widget.Write(out, 1); }),
              L"  WIDGET_XML_BEGIN\n"
              L"    WIDGET_NAME \"\"\n"
              L"    XML_ROOT_ELEMENT \"\"\n"
              L"  WIDGET_XML_END\n");
}

TEST(XmlWidget, WritesEveryKeywordTheReaderTakes)
{
    XmlWidget widget;
    widget.SetName(CStringW(L"news"));
    widget.SetFeed(Txt(L"http://example.org/feed?a=\"1\""));
    widget.SetRootPath(CStringW(L"rss/channel/item[@type=\"x\"]"));
    widget.GetReplicateNames() = {CStringW(L"enclosure"), CStringW(L"media")};
    widget.SetMapping(CStringW(L"title"), CStringW(L"Title"));
    widget.SetMapping(CStringW(L"enclosure/@url"), CStringW(L"Image ^1"));
    widget.SetPageSize(2);
    widget.SetPageDuration(10);
    widget.SetLoop(true);
    widget.SetMaxElements(20);
    widget.SetUniqueKeyField(CStringW(L"unique key"));
    widget.SetFeedIsJson(true);
    // Every quote and caret in a string gets a caret before it ("Image ^1" becomes "Image ^^1").
    // Flags are written as 1, and the keywords come in this fixed order.
    EXPECT_EQ(Written([&](std::wostream& out) { widget.Write(out, 1); }),
              L"  WIDGET_XML_BEGIN\n"
              L"    WIDGET_NAME \"news\"\n"
              L"    XML_FEED \"http://example.org/feed?a=^\"1^\"\"\n"
              L"    XML_ROOT_ELEMENT \"rss/channel/item[@type=^\"x^\"]\"\n"
              L"    XML_ELEMENT_REPLICATE \"enclosure\"\n"
              L"    XML_ELEMENT_REPLICATE \"media\"\n"
              L"    XML_MAPPING \"title\" \"Title\"\n"
              L"    XML_MAPPING \"enclosure/@url\" \"Image ^^1\"\n"
              L"    SHOWED_ELEMENTS 2\n"
              L"    DURATION 10\n"
              L"    ENABLE_LOOP 1\n"
              L"    MAX_ELEMENTS 20\n"
              L"    XML_UNIQUE_KEYELEMENT \"unique key\"\n"
              L"    FEED_IS_JSON 1\n"
              L"  WIDGET_XML_END\n");
}

// What the channel reader does with the widget block's lines: a keyword, then
// quoted strings (up to the first quote no caret stands before) and words.
// Enough of its grammar to read back what the writer wrote.
XmlWidget ReadBack(const std::wstring& text)
{
    XmlWidget widget;
    std::size_t pos = 0;
    const auto skipBlanks = [&] {
        // Only spaces and newlines separate tokens; these are what the writer puts out.
        while (pos < text.size() && (text[pos] == L' ' || text[pos] == L'\n'))
            ++pos;
    };
    const auto word = [&] {
        skipBlanks();
        const std::size_t start = pos;
        // A word ends at the next blank, so a keyword or number must not contain one.
        while (pos < text.size() && text[pos] != L' ' && text[pos] != L'\n')
            ++pos;
        return text.substr(start, pos - start);
    };
    const auto string = [&] {
        skipBlanks();
        EXPECT_EQ(text[pos], L'"');
        const std::size_t start = ++pos;
        while (pos < text.size() && text[pos] != L'"')
            pos += text[pos] == L'^' ? 2 : 1;
        // The post-increment steps past the closing quote before the text is unescaped.
        return UnescapeChannelString(CStringW(text.substr(start, pos++ - start)));
    };
    EXPECT_EQ(word(), L"WIDGET_XML_BEGIN");
    // The loop stops at the end keyword, or at the end of the text if that keyword is missing.
    for (std::wstring keyword = word(); keyword != L"WIDGET_XML_END" && pos < text.size(); keyword = word()) {
        if (keyword == L"WIDGET_NAME") widget.SetName(string());
        else if (keyword == L"XML_FEED") widget.SetFeed(std::make_shared<Text>(string()));
        else if (keyword == L"XML_ROOT_ELEMENT") widget.SetRootPath(string());
        else if (keyword == L"XML_ELEMENT_REPLICATE") widget.GetReplicateNames().push_back(string());
        else if (keyword == L"XML_MAPPING") {
            // The path is read into a local first, because the evaluation order of two string()
            // calls in one argument list is unspecified in C++.
            const CStringW path = string();
            widget.SetMapping(path, string());
        } else if (keyword == L"SHOWED_ELEMENTS") widget.SetPageSize(std::stoi(word()));
        else if (keyword == L"DURATION") widget.SetPageDuration(std::stoi(word()));
        else if (keyword == L"ENABLE_LOOP") widget.SetLoop(word() == L"1");
        else if (keyword == L"MAX_ELEMENTS") widget.SetMaxElements(static_cast<std::uint32_t>(std::stoul(word())));
        else if (keyword == L"XML_UNIQUE_KEYELEMENT") widget.SetUniqueKeyField(string());
        else if (keyword == L"FEED_IS_JSON") widget.SetFeedIsJson(word() == L"1");
        else ADD_FAILURE() << "unexpected keyword";
    }
    return widget;
}

TEST(XmlWidget, WhatIsWrittenReadsBackTheSame)
{
    XmlWidget widget;
    widget.SetName(CStringW(L"the \"news\""));
    // The backslashes, carets and quotes in these values test that the escaping holds in both
    // directions.
    widget.SetFeed(Txt(L"C:\\feeds\\news^1.xml"));
    widget.SetRootPath(CStringW(L"//item[title != \"\"]"));
    widget.SetMapping(CStringW(L"title"), CStringW(L"A title"));
    widget.SetMapping(CStringW(L"$['x y']"), CStringW(L"x \"y\""));
    widget.SetPageDuration(5);
    widget.SetLoop(true);
    widget.SetUniqueKeyField(CStringW(L"the \"id\" ^field"));
    const std::wstring written = Written([&](std::wostream& out) { widget.Write(out, 1); });

    const XmlWidget read = ReadBack(written);
    EXPECT_EQ(read.GetName(), widget.GetName());
    EXPECT_EQ(read.GetFeed()->GetText(), widget.GetFeed()->GetText());
    EXPECT_EQ(read.GetRootPath(), widget.GetRootPath());
    EXPECT_EQ(read.GetMappings(), widget.GetMappings());
    EXPECT_EQ(read.GetUniqueKeyField(), widget.GetUniqueKeyField());
    EXPECT_EQ(read.IsLoop(), true);
    EXPECT_EQ(read.GetPageDuration(), 5);
    // Writing the read widget again gives exactly the same text, so nothing was lost or doubled in
    // the round trip.
    EXPECT_EQ(Written([&](std::wostream& out) { read.Write(out, 1); }), written);
}

} // namespace
