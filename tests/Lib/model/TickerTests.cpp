/*
 * Exercises TickerObject and TickerPart: reading RSS, Atom and custom-path feeds from a file into
 * title and link items, turning those items into line documents with separators and design styles,
 * moving the ticker through its phases with Advance, finding links under a point, copying, and
 * writing channel text that can be read back. FeedFile writes a feed and moves its modification
 * time forward so FillTickerLines reads it again, and TickerOn puts a ticker on that file.
 * ItemsOf, LineTexts and RunTexts flatten results into vectors that gtest can compare and print.
 * Most tests follow the same order of calls: set the source, then FillTickerLines or
 * BuildDocuments, then AddLine and StepItem.
 */
#include "Lib/model/Ticker.h"

#include "DesignTestSupport.h"
#include "Lib/model/DesignManager.h"
#include "Lib/reader/ChannelEscape.h"
#include "Lib/reader/PathRelocator.h"
#include "Platform/Time/Clock.h"
#include "Utils/CapturingLog.h"
#include "support/DataFileCap.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cwctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace QvLib {
namespace {

using namespace std::chrono_literals;
using QvTest::Txt;
using QvTest::Written;
using testing::ElementsAre;
using testing::HasSubstr;
using Item = std::pair<std::wstring, std::wstring>; // title, link

// A feed file in a folder of its own; each write gets a later modification
// time, so the ticker sees every change.
class FeedFile {
public:
    // Writes the text, then stamps a time one hour past the last stamp, so every write has a
    // strictly later time than the one before, even when two writes fall within the file system's
    // timestamp resolution.
    void Write(const std::string& xml)
    {
        QvTest::WriteFile(path(), xml);
        // The time moves forward before the first stamp too: a FeedFile made at time T stamps T+1h
        // on its first write and T+2h on its second.
        m_written += std::chrono::hours(1);
        std::filesystem::last_write_time(path(), m_written);
    }
    // Each FeedFile owns a separate temporary folder, so feeds never collide between cases; Path
    // gives the same location as a CStringW for Txt.
    std::filesystem::path path() const { return m_folder / "feed.xml"; }
    CStringW Path() const { return CStringW(path().wstring()); }

private:
    QvTest::TempDir m_folder;
    // Starts at construction time and only ever moves forward, by whole hours, inside Write.
    std::filesystem::file_time_type m_written = std::filesystem::file_time_type::clock::now();
};

// Copies each item's title and link into wide strings, so EXPECT_EQ can compare against Item lists
// and print them readably when a case fails.
std::vector<Item> ItemsOf(const TickerObject& ticker)
{
    std::vector<Item> items;
    for (const TickerItem& item : ticker.GetItems())
        items.emplace_back(item.title.Str(), item.link.Str());
    return items;
}

// Only points the ticker at the file and sets its direction; nothing is read until FillTickerLines
// or BuildDocuments runs.
std::shared_ptr<TickerObject> TickerOn(const FeedFile& feed, int direction = TICKER_RIGHT_LEFT)
{
    auto ticker = std::make_shared<TickerObject>();
    ticker->SetSource(Txt(feed.Path().GetString()));
    ticker->SetDirection(direction);
    return ticker;
}

// Reads only the first paragraph; at(0) fails the test with an exception instead of reading past
// the end when a document has no paragraph.
std::vector<std::wstring> RunTexts(const TextDocument& document)
{
    std::vector<std::wstring> texts;
    for (const auto& run : document.GetParagraphs().at(0)->GetRuns())
        texts.push_back(run->text.Str());
    return texts;
}

// Adds lines as the renderer does: the first starts the ticker, each further
// one follows StepItem.
void AddLines(TickerObject& ticker, int count, bool withSeparator = false)
{
    // Only the first call passes true as the second argument, which marks the start of the ticker;
    // every later line is added after StepItem.
    ticker.AddLine(withSeparator, true);
    for (int i = 1; i < count; ++i) {
        ticker.StepItem();
        ticker.AddLine(withSeparator, false);
    }
}

// Separator lines count as lines here, so their text shows up among the titles in order.
std::vector<std::wstring> LineTexts(const TickerObject& ticker)
{
    std::vector<std::wstring> texts;
    for (const auto& line : ticker.GetLines())
        texts.push_back(line->document->GetPlainText().Str());
    return texts;
}

// Two items, one with a web address and one whose link is a plain name, Weather; later tests
// expect the ticker to keep that name as a link.
const std::string kTwoItems = "<rss version=\"2.0\"><channel>"
                              "<item><title>A</title><link>https://example.org/a</link></item>"
                              "<item><title>B</title><link>Weather</link></item>"
                              "</channel></rss>";

// ---- reading feeds -------------------------------------------------------------------------

TEST(TickerObject, FeedItemsTable)
{
    // An empty itemPath leaves the ticker to find RSS items or Atom entries on its own; the name
    // is shown by SCOPED_TRACE when a case fails.
    const struct {
        const char* name;
        std::string xml;
        const wchar_t* itemPath;
        std::vector<Item> items;
    } cases[] = {
        {"RSS: empty and missing titles are left out, links are trimmed",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>News</title>"
         "<item><title>First</title><link>https://example.org/1</link></item>"
         "<item><title></title><link>https://example.org/empty</link></item>"
         "<item><link>https://example.org/untitled</link></item>"
         "<item><title>Second</title><link>\n    https://example.org/2\n  </link><description>d</description></item>"
         "<item><title>Third</title></item>"
         "</channel></rss>",
         L"",
         {{L"First", L"https://example.org/1"}, {L"Second", L"https://example.org/2"}, {L"Third", L""}}},
        {"Atom: a link with a rel other than alternate is not the entry's",
         "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>T</title>"
         "<entry><title>One</title><link rel=\"self\" href=\"https://example.org/self\"/>"
         "<link href=\"https://example.org/one\"/></entry>"
         "<entry><title>Two</title><link rel=\"alternate\" href=\"https://example.org/two\"/>"
         "<link rel=\"enclosure\" href=\"https://example.org/two.mp3\"/></entry>"
         "<entry><title>Three</title><link rel=\"edit\" href=\"https://example.org/edit\"/><link/></entry>"
         "</feed>",
         L"",
         {{L"One", L"https://example.org/one"}, {L"Two", L"https://example.org/two"}, {L"Three", L""}}},
        {"titles with markup are plain text",
         "<rss><channel>"
         "<item><title><![CDATA[<b>Bold</b> news]]></title></item>"
         "<item><title>&lt;i&gt;Sale&lt;/i&gt; &amp; more</title></item>"
         "<item><title>Hi <b>there</b></title></item>"
         "<item><title><b>only markup</b></title></item>"
         "</channel></rss>",
         L"",
         {{L"Bold news", L""}, {L"Sale & more", L""}, {L"Hi ", L""}}},
        {"a custom item path; what it selects besides elements is passed over",
         "<news><story id=\"1\"><title>Custom</title><link>Weather</link></story>"
         "<story><headline>no title</headline></story>"
         "<rss><channel><item><title>not selected</title></item></channel></rss></news>",
         L"//story | //story/@id",
         {{L"Custom", L"Weather"}}},
        {"later title and link children win",
         "<rss><channel><item><title>old</title><link>Old</link><title>new</title><link>New</link></item>"
         "</channel></rss>",
         L"",
         {{L"new", L"New"}}},
        {"a feed in Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><item><title>Caf\xE9</title>"
         "</item></channel></rss>",
         L"",
         {{L"Caf\u00E9", L""}}},
        {"a feed in windows-1252, decoded as the data widgets decode it",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><item><title>Caf\xE9 \x80</title>"
         "<link>https://example.org/caf\xE9</link></item></channel></rss>",
         L"",
         {{L"Caf\u00E9 \u20AC", L"https://example.org/caf\u00E9"}}},
        {"an old RSS feed that names its DTD",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\"\n"
         " \"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n<rss version=\"0.91\"><channel>\n"
         "  <item>\n    <title>Old</title>\n    <link>https://example.org/old</link>\n  </item>\n</channel></rss>",
         L"",
         {{L"Old", L"https://example.org/old"}}},
        {"names are taken as written, prefixes and all",
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns=\"http://purl.org/rss/1.0/\">"
         "<item><title>\n  <![CDATA[RDF item]]></title><dc:title xmlns:dc=\"urn:dc\">not the title</dc:title></item>"
         "</rdf:RDF>",
         L"rdf:RDF/item",
         {{L"RDF item", L""}}},
        {"neither RSS nor Atom", "<html><body><item><title>x</title></item></body></html>", L"", {}},
    };
    // Each case gets a fresh file and ticker, so no items or file times carry over. The item path
    // is set before FillTickerLines because that call uses it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedFile feed;
        feed.Write(c.xml);
        auto ticker = TickerOn(feed);
        ticker->SetItemPath(CStringW(c.itemPath));
        ticker->FillTickerLines();
        EXPECT_EQ(ItemsOf(*ticker), c.items);
    }
}

TEST(TickerObject, LinksFromTheFeedAreOnlySlidesAndWebPages)
{
    // Gathers what the ticker logs during this test, so the exact messages can be checked.
    QvTest::CapturingLog log;
    FeedFile feed;
    feed.Write("<rss><channel>"
               "<item><title>script</title><link>javascript:alert(1)</link></item>"
               "<item><title>file</title><link>file:///etc/passwd</link></item>"
               "<item><title>program</title><link>C:\\Windows\\calc.exe</link></item>"
               "<item><title>slide</title><link>Weather</link></item>"
               "</channel></rss>");
    auto ticker = TickerOn(feed);
    ticker->FillTickerLines();
    // A link that is neither a web address nor a slide name is emptied, but its item stays with
    // its title; only the Weather link survives.
    EXPECT_EQ(ItemsOf(*ticker), (std::vector<Item>{{L"script", L""},
                                                   {L"file", L""},
                                                   {L"program", L""},
                                                   {L"slide", L"Weather"}}));
    // One exact log line for each dropped target, in feed order; the kept slide link logs nothing.
    EXPECT_THAT(log.Texts(),
                ElementsAre("TickerObject::FillTickerLines: target from feed data dropped: javascript:alert(1)",
                            "TickerObject::FillTickerLines: target from feed data dropped: file:///etc/passwd",
                            "TickerObject::FillTickerLines: target from feed data dropped: C:\\Windows\\calc.exe"));
}

TEST(TickerObject, AFeedThatDeclaresEntitiesIsRefusedAndNeverReadsOutsideItsFile)
{
    QvTest::CapturingLog log;
    const QvTest::TempDir folder;
    // The file lives outside the feed's folder; its contents must never reach the items or the
    // log.
    QvTest::WriteFile(folder / "secret.txt", "do-not-show");
    FeedFile feed;
    // The document type declares an external entity pointing at that file and also an internal
    // entity, and the title uses both.
    feed.Write("<?xml version=\"1.0\"?>\n<!DOCTYPE rss [\n<!ENTITY secret SYSTEM \"file://" +
               (folder / "secret.txt").string() +
               "\">\n<!ENTITY inner \"inner text\">\n]>\n"
               "<rss><channel><item><title>A &secret; B &inner;</title></item></channel></rss>");
    auto ticker = TickerOn(feed);
    ticker->FillTickerLines();
    // The feed is refused as a whole: no items were read earlier, so the list stays empty.
    EXPECT_TRUE(ticker->GetItems().empty());
    // The error names the first declared entity, "secret".
    EXPECT_THAT(log.Texts(), ElementsAre(HasSubstr("Exception in FillTickerLines: The document type declares the "
                                                   "entity \"secret\"")));
    // The file's contents must appear in no log line at all, not only in the error line.
    for (const std::string& line : log.Texts())
        EXPECT_EQ(line.find("do-not-show"), std::string::npos);
}

TEST(TickerObject, AFeedThatCannotBeReadIsLoggedAndTheItemsStay)
{
    QvTest::CapturingLog log;
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed);
    // BuildDocuments reads the feed itself, so the line added next already has items to show.
    ticker->BuildDocuments();
    ticker->AddLine(false, true);
    ASSERT_EQ(ticker->GetItems().size(), 2u);

    // The XML is cut off, so parsing fails; the later file time makes sure it is actually read.
    feed.Write("<rss><channel><item><title>C</title></item>"); // cut off
    EXPECT_NO_THROW(ticker->FillTickerLines());
    EXPECT_THAT(ItemsOf(*ticker), ElementsAre(Item{L"A", L"https://example.org/a"}, Item{L"B", L"Weather"}));
    // A failed read leaves the current lines alone as well as the items.
    EXPECT_EQ(ticker->GetLines().size(), 1u) << "the line state goes on";
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0].text, HasSubstr("Exception in FillTickerLines"));

    log.Clear();
    // A valid feed with a new time, so the file is read again; this time the item path makes the
    // read fail.
    feed.Write(kTwoItems);
    // An unclosed predicate, so evaluating the path throws; the two earlier items stay.
    ticker->SetItemPath(L"//item[");
    EXPECT_NO_THROW(ticker->FillTickerLines());
    EXPECT_EQ(ticker->GetItems().size(), 2u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0].text, HasSubstr("Exception in FillTickerLines"));
}

TEST(TickerObject, AFeedLargerThanDataFilesMayBeIsLoggedAndTheItemsStay)
{
    QvTest::CapturingLog log;
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed);
    ticker->FillTickerLines();
    ASSERT_EQ(ticker->GetItems().size(), 2u);

    // Sets the cap on data files to exactly the size of kTwoItems while this object lives.
    const QvTest::DataFileCap cap(kTwoItems.size());
    // One byte over the cap is enough to refuse the file.
    feed.Write(kTwoItems + " ");
    ticker->FillTickerLines();
    EXPECT_THAT(ItemsOf(*ticker), ElementsAre(Item{L"A", L"https://example.org/a"}, Item{L"B", L"Weather"}));
    // The message gives the file's path and the cap in bytes.
    EXPECT_THAT(log.Texts(),
                ElementsAre("Exception in FillTickerLines: The file " + feed.path().string() + " is larger than " +
                            std::to_string(kTwoItems.size()) + " bytes, the cap of data files"));
}

TEST(TickerObject, AMissingFeedGivesNoItems)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed);
    ticker->FillTickerLines();
    ASSERT_EQ(ticker->GetItems().size(), 2u);
    // A deleted file is not treated like an unreadable one: the old items are cleared rather than
    // kept.
    std::filesystem::remove(feed.path());
    ticker->FillTickerLines();
    EXPECT_TRUE(ticker->GetItems().empty());
    // With no items, AddLine adds nothing, even when it is asked to start.
    ticker->AddLine(false, true);
    EXPECT_TRUE(ticker->GetLines().empty());
}

TEST(TickerObject, ANewFeedReplacesTheItemsAndStartsOver)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    // Puts the ticker halfway through a run: two lines, a scroll position and a phase, so the test
    // can see them reset.
    auto ticker = TickerOn(feed, TICKER_BOTTOM_TOP);
    ticker->BuildDocuments();
    AddLines(*ticker, 2);
    ticker->SetScrollPosition(0.7f);
    ticker->SetPhase(TICKER_SCROLLING_OUT);
    // AddLines for two lines calls StepItem once, moving from the first item to the second.
    ASSERT_EQ(ticker->GetItemIndex(), 1);

    // The same file time: the file is not read again.
    const auto written = std::filesystem::last_write_time(feed.path());
    QvTest::WriteFile(feed.path(), "<rss><channel><item><title>X</title></item></channel></rss>");
    std::filesystem::last_write_time(feed.path(), written);
    ticker->FillTickerLines();
    EXPECT_EQ(ticker->GetItems().size(), 2u);

    feed.Write("<rss><channel><item><title>C</title></item><item><title>D</title></item>"
               "<item><title>E</title></item></channel></rss>");
    // A later time makes the new items replace the old ones, and the position state starts over:
    // item 0, no lines, scroll 0 and the scrolling-in phase.
    ticker->FillTickerLines();
    EXPECT_THAT(ItemsOf(*ticker), ElementsAre(Item{L"C", L""}, Item{L"D", L""}, Item{L"E", L""}));
    EXPECT_EQ(ticker->GetItemIndex(), 0);
    EXPECT_TRUE(ticker->GetLines().empty());
    EXPECT_EQ(ticker->GetScrollPosition(), 0.0f);
    EXPECT_EQ(ticker->GetPhase(), TICKER_SCROLLING_IN);
    ticker->StepItem(); // the new items have not been shown yet
    ticker->AddLine(false, true);
    // The first line shows C, so the StepItem above did not skip past the first new item.
    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"C"));
}

// ---- lines ----------------------------------------------------------------------------------

TEST(TickerObject, PlainHorizontalLinesAlternateItemAndSeparator)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    // Without withSeparator, the separator becomes a line of its own between item lines.
    auto ticker = TickerOn(feed, TICKER_RIGHT_LEFT);
    ticker->SetSeparator(L" * ");
    ticker->BuildDocuments();
    AddLines(*ticker, 5);
    // Five lines run out of items after B, so the fifth line wraps around to A.
    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"A", L" * ", L"B", L" * ", L"A"));
    const auto& lines = ticker->GetLines();
    // Only the line that starts the ticker begins at the right edge; later lines follow the one
    // before them.
    EXPECT_TRUE(lines[0]->startsAtRight);
    EXPECT_FALSE(lines[2]->startsAtRight);
    // Both separator lines point to one shared separator document rather than each holding a copy.
    EXPECT_EQ(lines[1]->document, ticker->GetSeparatorDocument());
    EXPECT_EQ(lines[3]->document, ticker->GetSeparatorDocument());
    EXPECT_EQ(lines[1]->text, L" * ");
    // Every horizontal line, separator lines included, uses whole box mode 1.
    for (const auto& line : lines)
        EXPECT_EQ(line->document->wholeBoxMode, 1);

    // B's single run carries the item's link as its target.
    const TextRun& run = *lines[2]->document->GetParagraphs()[0]->GetRuns()[0];
    EXPECT_EQ(run.hasLink, 1);
    EXPECT_EQ(run.linkTarget, L"Weather");
    EXPECT_EQ(lines[2]->document->GetParagraphs()[0]->alignment, 1) << "horizontal lines are left aligned";

    // Starting again begins with an item whatever the last line was.
    ticker->Reset();
    // After Reset the sequence begins again at A, even though the last line added before it was A.
    AddLines(*ticker, 2);
    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"A", L" * "));
}

TEST(TickerObject, LinesWithTheSeparatorStyleIt)
{
    // The ticker's design is bold and upper case, which the titles take on.
    auto design = std::make_shared<DesignManager>();
    StyleBlock& style = design->EnsureOwnDesign().GetStyle();
    style.bold = true;
    style.letterCase = FONTCASE_UPPER;
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed, TICKER_LEFT_RIGHT);
    ticker->SetDesign(design);
    ticker->SetSeparator(L"|");
    ticker->SetSeparatorStyle(6); // not bold, italic, underlined
    ticker->BuildDocuments();
    // With withSeparator true, each line's document holds the title run followed by a separator
    // run, instead of separate separator lines.
    AddLines(*ticker, 2, true);

    ASSERT_EQ(ticker->GetLines().size(), 2u);
    const TextDocument& document = *ticker->GetLines()[1]->document;
    // The second line holds B followed by the separator.
    EXPECT_THAT(RunTexts(document), ElementsAre(L"B", L"|"));
    const auto& runs = document.GetParagraphs()[0]->GetRuns();
    // The title run follows the design (bold); the separator run follows the separator style
    // instead: weight 0, italic and underlined.
    EXPECT_EQ(runs[0]->font.lfWeight, FW_BOLD);
    EXPECT_EQ(runs[0]->font.lfItalic, 0);
    EXPECT_EQ(runs[1]->font.lfWeight, 0);
    EXPECT_EQ(runs[1]->font.lfItalic, 1);
    EXPECT_EQ(runs[1]->font.lfUnderline, 1);
    EXPECT_EQ(ticker->GetLines()[1]->separatorText, L"|");
    EXPECT_EQ(document.wholeBoxMode, 1);

    // The separator document is built with the same separator style, as a single run.
    const auto& separatorRuns = ticker->GetSeparatorDocument()->GetParagraphs()[0]->GetRuns();
    ASSERT_EQ(separatorRuns.size(), 1u);
    EXPECT_EQ(separatorRuns[0]->text, L"|");
    EXPECT_EQ(separatorRuns[0]->font.lfItalic, 1);

    // The design's letter case applies to the titles.
    feed.Write("<rss><channel><item><title>stra\xC3\x9F" "e</title></item></channel></rss>");
    // The new file time makes BuildDocuments read the feed again, and the old lines are dropped,
    // so only one line follows.
    ticker->BuildDocuments();
    ticker->AddLine(false, true);
    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"STRASSE"));
}

TEST(TickerObject, VerticalLinesHoldOneItemEach)
{
    auto design = std::make_shared<DesignManager>();
    // Justification 2 from the design becomes the paragraph alignment of vertical lines;
    // horizontal lines use 1 regardless of the design.
    design->EnsureOwnDesign().GetStyle().horizontalJustify = 2;
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed, TICKER_BOTTOM_TOP);
    ticker->SetDesign(design);
    // A separator style is set and the first two lines ask for a separator, yet vertical lines
    // still hold one run each.
    ticker->SetSeparatorStyle(1);
    ticker->BuildDocuments();
    EXPECT_FALSE(ticker->IsHorizontal());
    ticker->StepItem(); // not before the first line of new items
    ticker->AddLine(true, true);
    ticker->StepItem();
    ticker->AddLine(true, false);
    // The third StepItem wraps from B back to A.
    ticker->StepItem();
    ticker->AddLine(false, false);

    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"A", L"B", L"A"));
    for (const auto& line : ticker->GetLines()) {
        EXPECT_EQ(line->document->GetParagraphs()[0]->GetRuns().size(), 1u);
        // Vertical lines have no height limit and do not use whole box mode, unlike horizontal
        // ones.
        EXPECT_EQ(line->document->noHeightLimit, 1);
        EXPECT_EQ(line->document->wholeBoxMode, 0);
        EXPECT_EQ(line->document->GetParagraphs()[0]->alignment, 2) << "the design's justification";
    }
}

TEST(TickerObject, LineIdsDifferWithinOneClockTick)
{
    // A manual clock that is never advanced, so every line id is made at the same instant; the ids
    // must still be unique within one ticker and across two.
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    FeedFile feed;
    feed.Write(kTwoItems);
    auto first = TickerOn(feed);
    auto second = TickerOn(feed);
    first->BuildDocuments();
    second->BuildDocuments();
    AddLines(*first, 2, true);
    AddLines(*second, 1, true);

    const auto& lines = first->GetLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0]->id.IsEmpty());
    EXPECT_NE(lines[0]->id, lines[1]->id);
    EXPECT_NE(second->GetLines()[0]->id, lines[0]->id) << "the renderer keeps one cache for all tickers";
    EXPECT_NE(second->GetLines()[0]->id, lines[1]->id);
}

TEST(TickerObject, ItemsAndLinesOnTheirOwn)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed);
    // Before any read there is no current item, and AddLine does nothing.
    EXPECT_EQ(ticker->GetCurrentItem(), nullptr);
    ticker->AddLine(false, true); // no items: no line
    EXPECT_TRUE(ticker->GetLines().empty());
    ticker->FillTickerLines();
    ticker->AddLine(true, true); // before BuildDocuments: the styles are made
    ASSERT_EQ(ticker->GetLines().size(), 1u);
    ASSERT_NE(ticker->GetCurrentItem(), nullptr);
    EXPECT_EQ(ticker->GetCurrentItem()->title, L"A");

    // Marks the line and its document as laid out, so that ResetLineLayouts can be seen to clear
    // both flags.
    ticker->GetLines()[0]->laidOut = true;
    ticker->GetLines()[0]->document->laidOut = 1;
    ticker->ResetLineLayouts();
    EXPECT_FALSE(ticker->GetLines()[0]->laidOut);
    EXPECT_EQ(ticker->GetLines()[0]->document->laidOut, 0);

    // The second call finds no line; the test only expects the list to stay empty.
    ticker->RemoveFirstLine();
    ticker->RemoveFirstLine();
    EXPECT_TRUE(ticker->GetLines().empty());
}

TEST(TickerObject, TheFirstLinkUnderThePointAnswers)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed, TICKER_BOTTOM_TOP);
    ticker->BuildDocuments();
    AddLines(*ticker, 2);
    // What the renderer leaves: the lines' places and their link areas.
    int x = 100;
    for (const auto& line : ticker->GetLines()) {
        line->x = x;
        line->y = 50;
        x += 40;
        const auto& paragraph = line->document->GetParagraphs()[0];
        auto piece = std::make_shared<DrawInfo>(paragraph);
        piece->linkAreas.emplace_back(0.0f, 0.0f, 40.0f, 10.0f, paragraph->GetRuns()[0].get());
        line->document->AddPiece(piece);
    }
    // (110, 55) minus the first line's place (100, 50) gives (10, 5), inside A's area; (150, 55)
    // minus (140, 50) gives the same point in B's line.
    EXPECT_EQ(ticker->GetLinkAt(110, 55, 0, 0), L"https://example.org/a");
    EXPECT_EQ(ticker->GetLinkAt(150, 55, 0, 0), L"Weather");
    EXPECT_TRUE(ticker->HasLinkAt(150, 55, 0, 0));
    // Relative to the lines, (10, 5) becomes (-90, -45) and (-130, -45), so it is outside every
    // area.
    EXPECT_EQ(ticker->GetLinkAt(10, 5, 0, 0), L"") << "the point is moved by the line's place";
    EXPECT_FALSE(ticker->HasLinkAt(10, 5, 0, 0));
    // With the last two arguments at 5 and 5, this point still lands in the first line's area.
    EXPECT_EQ(ticker->GetLinkAt(115, 60, 5, 5), L"https://example.org/a");
}

TEST(TickerObject, ConfigureTakesTheSettingsOfTheObjectThatRunsIt)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    auto ticker = TickerOn(feed, TICKER_RIGHT_LEFT);
    ticker->BuildDocuments();
    AddLines(*ticker, 2, true);

    // Configure replaces the separator, source, speed and pause, and rebuilds the lines already
    // there; the last argument false leaves the separator out of them.
    ticker->Configure(L" + ", -1, Txt(L"other.xml"), 7, 4, false);
    EXPECT_EQ(ticker->GetSpeed(), 7);
    EXPECT_EQ(ticker->GetPause(), 4);
    EXPECT_EQ(ticker->GetSource()->GetText(), L"other.xml");
    // The titles are kept, with no separator run after them.
    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"A", L"B")) << "rebuilt without the separator, titles kept";
    EXPECT_EQ(ticker->GetSeparatorDocument()->GetPlainText(), L" + ");

    // With the last argument true, the same lines are rebuilt with the separator run, and that run
    // is bold.
    ticker->Configure(L" | ", 1, Txt(L"other.xml"), 7, 4, true);
    EXPECT_THAT(LineTexts(*ticker), ElementsAre(L"A | ", L"B | "));
    EXPECT_EQ(ticker->GetLines()[1]->document->GetParagraphs()[0]->GetRuns()[1]->font.lfWeight, FW_BOLD);
    EXPECT_EQ(ticker->GetLines()[1]->document->wholeBoxMode, 1);
}

// ---- movement -------------------------------------------------------------------------------

TEST(TickerObject, AdvanceTable)
{
    // The position after one step; three steps must give three times that, so none of these cases
    // stops halfway within three steps.
    const struct {
        int direction;
        int speed;
        bool running;
        bool moved;
        float position; // after one step
    } cases[] = {
        {TICKER_RIGHT_LEFT, 0, true, true, 1.0f},   {TICKER_RIGHT_LEFT, 2, true, true, 3.0f},
        {TICKER_RIGHT_LEFT, 10, true, true, 11.0f}, {TICKER_BOTTOM_TOP, 0, true, true, 0.01f},
        {TICKER_BOTTOM_TOP, 9, true, true, 0.1f},   {TICKER_LEFT_RIGHT, 10, true, false, 0.0f},
        {TICKER_TOP_BOTTOM, 10, true, false, 0.0f}, {TICKER_RIGHT_LEFT, 5, false, false, 0.0f},
        {TICKER_BOTTOM_TOP, 5, false, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " speed " << c.speed);
        TickerObject ticker;
        ticker.SetDirection(c.direction);
        ticker.SetSpeed(c.speed);
        // Without Start, Advance reports no movement and the position stays at 0.
        if (c.running) ticker.Start();
        EXPECT_EQ(ticker.Advance(), c.moved);
        EXPECT_FLOAT_EQ(ticker.GetScrollPosition(), c.position);
        ticker.Advance();
        ticker.Advance();
        EXPECT_FLOAT_EQ(ticker.GetScrollPosition(), 3 * c.position);
    }
}

TEST(TickerObject, ABottomTopLineRestsHalfWayForThePause)
{
    QvPlatform::ManualClock clock;
    const QvPlatform::ScopedClock scoped(clock);
    TickerObject ticker;
    ticker.SetDirection(TICKER_BOTTOM_TOP);
    ticker.SetSpeed(29); // 0.3 a step
    ticker.SetPause(3);
    ticker.Start();
    EXPECT_TRUE(ticker.Advance());
    EXPECT_EQ(ticker.GetPhase(), TICKER_SCROLLING_IN);
    // 0.3 + 0.3 would reach 0.6, past the halfway point, so the position stops at 0.5 and the
    // phase becomes resting.
    EXPECT_TRUE(ticker.Advance()); // passes half way: stops there
    EXPECT_FLOAT_EQ(ticker.GetScrollPosition(), 0.5f);
    EXPECT_EQ(ticker.GetPhase(), TICKER_RESTING);

    // A pause of 3 means exactly 3000 ms of rest; at that point the line is still resting.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1000ms);
        EXPECT_FALSE(ticker.Advance());
        EXPECT_EQ(ticker.GetPhase(), TICKER_RESTING) << "after " << i + 1 << " s";
    }
    EXPECT_FLOAT_EQ(ticker.GetScrollPosition(), 0.5f);
    // One millisecond more ends the rest: the phase changes to scrolling out, but that step does
    // not move.
    clock.Advance(1ms);
    EXPECT_FALSE(ticker.Advance());
    EXPECT_EQ(ticker.GetPhase(), TICKER_SCROLLING_OUT);
    EXPECT_TRUE(ticker.Advance());
    EXPECT_FLOAT_EQ(ticker.GetScrollPosition(), 0.8f);
    EXPECT_TRUE(ticker.Advance());
    // 0.8 + 0.3 gives 1.1: there is no stop at 1 on the way out.
    EXPECT_FLOAT_EQ(ticker.GetScrollPosition(), 1.1f) << "leaving, the line does not stop";

    // Once stopped, Advance reports no movement again.
    ticker.Stop();
    EXPECT_FALSE(ticker.Advance());
}

// ---- copies and the ticker part ----------------------------------------------------------------

TEST(TickerObject, ACopyHasTheSettingsAndReadsTheSameFeed)
{
    FeedFile feed;
    feed.Write(kTwoItems);
    auto source = Txt(feed.Path().GetString());
    TickerObject ticker;
    ticker.SetSource(source);
    ticker.SetItemPath(L"rss/channel/item");
    ticker.SetSeparator(L"|");
    ticker.SetSpeed(9);
    ticker.SetPause(5);
    ticker.SetDirection(TICKER_TOP_BOTTOM);
    ticker.SetSeparatorStyle(3);
    ticker.BuildDocuments();
    ticker.AddLine(false, true);
    ticker.Start();

    // The copy takes every setting; the source text is copied as well, since changing the
    // original's text afterwards does not change the copy's.
    TickerObject copy(ticker);
    source->SetText(L"elsewhere.xml");
    EXPECT_EQ(copy.GetSource()->GetText(), feed.Path());
    EXPECT_EQ(copy.GetItemPath(), L"rss/channel/item");
    EXPECT_EQ(copy.GetSeparator(), L"|");
    EXPECT_EQ(copy.GetSpeed(), 9);
    EXPECT_EQ(copy.GetPause(), 5);
    EXPECT_EQ(copy.GetDirection(), TICKER_TOP_BOTTOM);
    EXPECT_EQ(copy.GetSeparatorStyle(), 3);
    // Items, lines and the running state stay behind: the copy starts idle and empty.
    EXPECT_TRUE(copy.GetItems().empty());
    EXPECT_TRUE(copy.GetLines().empty());
    EXPECT_FALSE(copy.IsRunning());

    // A copy reads the same feed as the original when it builds its own documents.
    copy.BuildDocuments();
    EXPECT_EQ(ItemsOf(copy), (std::vector<Item>{{L"A", L"https://example.org/a"}, {L"B", L"Weather"}}));
}

TEST(TickerPart, FlagSourceAndCopy)
{
    auto ticker = std::make_shared<TickerObject>();
    // The part wraps a shared ticker; its source is empty both with no source set and with an
    // empty text.
    TickerPart part(ticker);
    EXPECT_EQ(part.GetSource(), L"");
    ticker->SetSource(Txt(L""));
    EXPECT_EQ(part.GetSource(), L"");
    ticker->SetSource(Txt(L"feeds\\news.xml"));
    EXPECT_EQ(part.GetSource(), L"feeds\\news.xml");

    EXPECT_EQ(part.GetFlagBits(), 0u);
    // Of the bits passed in, only 0x4000000 is kept, as the next check shows.
    part.SetFromFlags(0x4000000 | 0x10);
    EXPECT_EQ(part.GetFlagBits(), 0x4000000u);
    // Copying a part also copies its ticker: the copy holds a different object with the same
    // source.
    const TickerPart copy(part);
    EXPECT_EQ(copy.GetFlagBits(), 0x4000000u);
    EXPECT_NE(copy.GetTicker(), part.GetTicker());
    EXPECT_EQ(copy.GetSource(), L"feeds\\news.xml");
    // Bits without 0x4000000 clear the kept flag.
    part.SetFromFlags(0x3FFFFFF);
    EXPECT_EQ(part.GetFlagBits(), 0u);

    // A part with no ticker writes nothing.
    EXPECT_EQ(Written([](std::wostream& out) { TickerPart(nullptr).Write(out, 1); }), L"");
}

TEST(TickerPart, WritesOnlyWhatDiffersFromTheDefaults)
{
    auto ticker = std::make_shared<TickerObject>();
    const TickerPart part(ticker);
    // A fresh ticker writes only direction, speed and pause; the indent is two spaces per level.
    EXPECT_EQ(Written([&](std::wostream& out) { part.Write(out, 1); }), L"  TICKER_DIRECTION \"BottomTop\"\n"
                                                                        L"  TICKER_SPEED 2\n"
                                                                        L"  TICKER_PAUSEITEM 1\n");
    ticker->SetSource(Txt(L"feeds\\news.xml"));
    ticker->SetItemPath(L"//item[@type=\"news\"]");
    ticker->SetDirection(TICKER_RIGHT_LEFT);
    ticker->SetSpeed(0);
    ticker->SetPause(10);
    ticker->SetSeparatorStyle(5);
    ticker->SetSeparator(L" \"^\" ");
    // Each string is quoted; inside it a double quote is written as a caret before the quote, and
    // a caret as two carets.
    EXPECT_EQ(Written([&](std::wostream& out) { part.Write(out, 2); }),
              L"    TICKER \"feeds\\news.xml\"\n"
              L"    TICKER_TEXT \"//item[@type=^\"news^\"]\"\n"
              L"    TICKER_DIRECTION \"RightLeft\"\n"
              L"    TICKER_SPEED 0\n"
              L"    TICKER_PAUSEITEM 10\n"
              L"    TICKER_SEPARATOR_STYLE 5\n"
              L"    TICKER_SEPARATOR \" ^\"^^^\" \"\n");

    // A direction outside the four known ones is written as an empty word.
    ticker->SetDirection(7);
    EXPECT_THAT(Written([&](std::wostream& out) { part.Write(out, 0); }), HasSubstr(L"TICKER_DIRECTION \"\"\n"));
}

// Reads ticker lines back by the rules of the channel grammar: a keyword and
// the one character after it; a string up to the first double quote that no
// caret stands before (a caret takes the character after it along), its
// escapes then undone; a number as a word; TICKER_DIRECTION by its word
// without case (any other word gives 0).
TickerObject ReadTicker(const std::wstring& text)
{
    TickerObject ticker;
    std::size_t at = 0;
    // Shared cursor for all three lambdas; each one moves at past what it consumed.
    auto skipBlanks = [&] {
        while (at < text.size() && std::iswspace(text[at]))
            ++at;
    };
    // Letters, digits, underscores and minus signs make up a word, so a negative number such as -1
    // is read as one word.
    auto readWord = [&] {
        const std::size_t start = at;
        while (at < text.size() && (std::iswalnum(text[at]) || text[at] == L'_' || text[at] == L'-'))
            ++at;
        return text.substr(start, at - start);
    };
    // A caret is copied together with the character after it, so an escaped quote does not end the
    // string; UnescapeChannelString then undoes the pairs. Example: ^"^^^" collects as written and
    // unescapes to "^".
    auto readString = [&] {
        skipBlanks();
        EXPECT_EQ(text.at(at), L'"');
        std::wstring raw;
        for (++at; at < text.size() && text[at] != L'"'; ++at) {
            if (text[at] == L'^' && at + 1 < text.size()) raw += text[at++];
            raw += text[at];
        }
        ++at;
        return UnescapeChannelString(CStringW(raw));
    };
    for (skipBlanks(); at < text.size(); skipBlanks()) {
        const std::wstring keyword = readWord();
        // Skips the single character after the keyword, normally the space before its value.
        ++at; // the character after a word goes with it
        if (keyword == L"TICKER") {
            ticker.SetSource(std::make_shared<Text>(readString()));
        } else if (keyword == L"TICKER_TEXT") {
            ticker.SetItemPath(readString());
        } else if (keyword == L"TICKER_SEPARATOR") {
            ticker.SetSeparator(readString());
        } else if (keyword == L"TICKER_DIRECTION") {
            const CStringW word = readString();
            int direction = 0;
            // Counts up to the matching name; with no match the count reaches 4, which % 4 turns
            // into 0. The count is taken as the direction value, so the round trip holds only if
            // the TICKER_ constants follow this order.
            for (const wchar_t* name : {L"leftright", L"rightleft", L"topbottom", L"bottomtop"}) {
                if (word.CompareNoCase(name) == 0) break;
                ++direction;
            }
            ticker.SetDirection(direction % 4);
        } else {
            // Any other keyword takes a number; std::stoi throws if the word is not one.
            const int number = std::stoi(readWord());
            if (keyword == L"TICKER_SPEED") ticker.SetSpeed(number);
            if (keyword == L"TICKER_PAUSEITEM") ticker.SetPause(number);
            if (keyword == L"TICKER_SEPARATOR_STYLE") ticker.SetSeparatorStyle(number);
        }
    }
    return ticker;
}

TEST(TickerPart, WhatItWritesReadsBackTheSame)
{
    // The cases cover a null source, quotes and carets in the source, item path and separator, an
    // empty separator and a negative separator style.
    const struct {
        const wchar_t* source;
        const wchar_t* itemPath;
        const wchar_t* separator;
        int direction, speed, pause, style;
    } cases[] = {
        {nullptr, L"", L"-", TICKER_BOTTOM_TOP, 2, 1, -1},
        {L"news.xml", L"//item[@type=\"news\"]", L" \"^\" ", TICKER_RIGHT_LEFT, 0, 10, 0},
        {L"C:\\feeds\\a \"b\".xml", L"feed/entry^", L"", TICKER_LEFT_RIGHT, 10, 1, 7},
        {L"^", L"x", L"^^\"\"", TICKER_TOP_BOTTOM, 5, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.separator)));
        auto ticker = std::make_shared<TickerObject>();
        if (c.source) ticker->SetSource(Txt(c.source));
        ticker->SetItemPath(c.itemPath);
        ticker->SetSeparator(c.separator);
        ticker->SetDirection(c.direction);
        ticker->SetSpeed(c.speed);
        ticker->SetPause(c.pause);
        ticker->SetSeparatorStyle(c.style);

        // Writes the ticker at level 1 and parses that text back into a new ticker.
        const TickerObject read = ReadTicker(Written([&](std::wostream& out) { TickerPart(ticker).Write(out, 1); }));
        // The source is compared through TickerPart::GetSource, so a null source and an empty one
        // both read back as an empty string.
        EXPECT_EQ(TickerPart(std::make_shared<TickerObject>(read)).GetSource(), c.source ? c.source : L"");
        EXPECT_EQ(read.GetItemPath(), c.itemPath);
        EXPECT_EQ(read.GetSeparator(), c.separator);
        EXPECT_EQ(read.GetDirection(), c.direction);
        EXPECT_EQ(read.GetSpeed(), c.speed);
        EXPECT_EQ(read.GetPause(), c.pause);
        EXPECT_EQ(read.GetSeparatorStyle(), c.style);
    }
}

} // namespace
} // namespace QvLib
