/*
 * Tests HtmlTextConverter, which turns a subset of HTML into a TextDocument of paragraphs, runs
 * and list blocks, starting from a default run and a default paragraph. The fixture converts
 * either into its own shared document or into a fresh one per case, and flattens a result into
 * "[run]" and "|" strings for comparison. The cases cover inline styles and their nesting,
 * paragraph alignment and breaks, font sizes from Quill classes and CSS, CSS colours, bullets and
 * numbers of lists, entity decoding, malformed input, script and style content, very deep nesting,
 * several texts converted into one document, and converters missing a part.
 */
#include "Lib/model/HtmlToTextDocument.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace QvLib;

namespace {

// Holds a document plus the default run and paragraph every conversion starts from; the tests read
// these defaults back in their expectations.
class HtmlConvert : public ::testing::Test {
protected:
    // These defaults are the base of many expectations. Height 20 is what relative sizes scale, so
    // large gives 30, huge 40 and small 15. Alignment 2 is what a paragraph without a known align
    // attribute keeps. The face is the one that list numbers and unstyled runs show.
    HtmlConvert()
    {
        defaultRun.font.lfHeight = 20;
        defaultRun.SetFaceName(L"Liberation Sans");
        defaultRun.textColor = 0x00112233;
        defaultParagraph->alignment = 2;
        defaultParagraph->lineSpacing = 4;
    }

    // Converts into the fixture's document.
    void Convert(const std::wstring& html)
    {
        // A new converter per call, writing into the fixture's document so that Run and Runs can
        // inspect the result.
        HtmlTextConverter converter(&document, &defaultRun, defaultParagraph);
        converter.Convert(CStringW(html));
    }

    // Converts into a document of its own.
    std::unique_ptr<TextDocument> ConvertNew(const std::wstring& html) const
    {
        // Each case in a table gets an empty document, so earlier cases cannot leak runs or
        // paragraphs into later ones.
        auto fresh = std::make_unique<TextDocument>();
        HtmlTextConverter converter(fresh.get(), &defaultRun, defaultParagraph);
        converter.Convert(CStringW(html));
        return fresh;
    }

    // "[text]" per run, "|" between paragraphs.
    static std::wstring RunsOf(const TextDocument& of)
    {
        // For example, paragraphs holding runs "a" and then "b","c" give "[a]|[b][c]". An empty
        // document gives "", while one paragraph with one empty run gives "[]".
        std::wstring out;
        for (const auto& paragraph : of.GetParagraphs()) {
            if (!out.empty()) out += L"|";
            for (const auto& run : paragraph->GetRuns())
                out += L"[" + run->text.Str() + L"]";
        }
        return out;
    }

    std::wstring Runs() const { return RunsOf(document); }

    // The run holding the text.
    const TextRun* Run(std::wstring_view text) const
    {
        for (const auto& paragraph : document.GetParagraphs()) {
            for (const auto& run : paragraph->GetRuns()) {
                // Returns the first run, in document order, whose text matches exactly, including
                // any trailing CR LF. The pointer stays valid only as long as the fixture's
                // document does.
                if (run->text.View() == text) return run.get();
            }
        }
        // On a miss the test is marked failed but goes on. It receives a default-built static run,
        // so the caller's chained member reads do not dereference null.
        ADD_FAILURE() << "no run holds the text";
        static const TextRun none;
        return &none;
    }

    TextDocument document;
    TextRun defaultRun;
    // Held by shared_ptr because the converter takes the default paragraph in that form.
    std::shared_ptr<TextParagraph> defaultParagraph = std::make_shared<TextParagraph>();
};

} // namespace

TEST_F(HtmlConvert, InlineTagsStyleTheirRuns)
{
    // Every element starts a run of its own, even span, div and h1, which change nothing else: h1
    // keeps height 20 and div is not bold.
    Convert(L"plain<strong>bold</strong><em>italic</em><u>under</u><s>struck</s><strike>old</strike>"
            L"<span>span</span><a href=\"https://example.org/a\">link</a><STRONG>upper</STRONG><div>div</div>"
            L"<h1>head</h1><b>b</b><B>B</B>");
    EXPECT_EQ(Runs(), L"[plain][bold][italic][under][struck][old][span][link][upper][div][head][b][B]");

    EXPECT_EQ(Run(L"plain")->bold, 0);
    EXPECT_EQ(Run(L"plain")->font.lfHeight, 20);
    EXPECT_EQ(Run(L"plain")->GetFaceName(), L"Liberation Sans");
    EXPECT_EQ(Run(L"plain")->textColor, 0x00112233u);
    EXPECT_EQ(Run(L"bold")->bold, 1);
    EXPECT_EQ(Run(L"bold")->font.lfWeight, 400); // the weight carries the design's bold only
    EXPECT_EQ(Run(L"italic")->font.lfItalic, 1);
    EXPECT_EQ(Run(L"under")->font.lfUnderline, 1);
    EXPECT_EQ(Run(L"struck")->font.lfStrikeOut, 1);
    EXPECT_EQ(Run(L"old")->font.lfStrikeOut, 1);
    EXPECT_EQ(Run(L"span")->bold, 0);
    EXPECT_EQ(Run(L"link")->hasLink, 1);
    EXPECT_EQ(Run(L"link")->linkTarget, L"https://example.org/a");
    EXPECT_EQ(Run(L"upper")->bold, 0); // tag names are compared with case
    EXPECT_EQ(Run(L"div")->bold, 0);
    EXPECT_EQ(Run(L"head")->font.lfHeight, 20);
    EXPECT_EQ(Run(L"b")->bold, 1); // the bold of hand-written HTML
    EXPECT_EQ(Run(L"b")->font.lfWeight, 400);
    EXPECT_EQ(Run(L"B")->bold, 0);
    // Runs outside a list keep key 0. In list paragraphs, key 0 marks the bullet run and key 1 the
    // item text.
    for (const auto& run : document.GetParagraphs()[0]->GetRuns())
        EXPECT_EQ(run->key, 0);
}

TEST_F(HtmlConvert, StylesNestAndEndWithTheirElement)
{
    // Each closing tag restores the style that was in force before its element opened. So "d"
    // loses only the underline, and "e" loses the italic but keeps the bold.
    Convert(L"<strong>a<em>b<u>c</u>d</em>e</strong>f<a>no link</a>");
    EXPECT_EQ(Runs(), L"[a][b][c][d][e][f][no link]");
    EXPECT_EQ(Run(L"c")->bold, 1);
    EXPECT_EQ(Run(L"c")->font.lfItalic, 1);
    EXPECT_EQ(Run(L"c")->font.lfUnderline, 1);
    EXPECT_EQ(Run(L"d")->font.lfUnderline, 0);
    EXPECT_EQ(Run(L"d")->font.lfItalic, 1);
    EXPECT_EQ(Run(L"e")->font.lfItalic, 0);
    EXPECT_EQ(Run(L"e")->bold, 1);
    EXPECT_EQ(Run(L"f")->bold, 0);
    EXPECT_EQ(Run(L"no link")->hasLink, 0); // "a" without href
}

TEST_F(HtmlConvert, ParagraphsAndBreaks)
{
    // Aligned "center" becomes 0 and "left" becomes 1. A paragraph without an align attribute
    // takes its alignment and line spacing from the default paragraph. "justify" is not
    // recognised, so it also keeps the default 2.
    Convert(L"<p align=\"center\">A</p><p>B</p><p align=\"left\">C<br>D</p><p align=\"justify\">E</p>");
    ASSERT_EQ(document.GetParagraphs().size(), 4u);
    // Ending a paragraph that another follows appends CR LF to its last run. A br appends CR LF to
    // the run before it and starts a new run in the same paragraph. The last paragraph's run "E"
    // gets no line end.
    EXPECT_EQ(Runs(), L"[A\r\n]|[B\r\n]|[C\r\n][D\r\n]|[E]");
    EXPECT_EQ(document.GetParagraphs()[0]->alignment, 0);
    EXPECT_EQ(document.GetParagraphs()[1]->alignment, 2); // the default paragraph's
    EXPECT_EQ(document.GetParagraphs()[1]->lineSpacing, 4);
    EXPECT_EQ(document.GetParagraphs()[2]->alignment, 1);
    EXPECT_EQ(document.GetParagraphs()[3]->alignment, 2); // an unknown word leaves it
    EXPECT_TRUE(document.GetListBlocks().empty());
}

TEST_F(HtmlConvert, BreakInsideAParagraph)
{
    Convert(L"<p>A<br>B</p>");
    // The break gives "A" its CR LF, but "B" gets none because no paragraph follows.
    EXPECT_EQ(Runs(), L"[A\r\n][B]");
}

TEST_F(HtmlConvert, StrongStaysBoldWhateverItsStyleSays)
{
    // strong and b are bold whatever their style says. In a span, "font-weight: bold" makes the
    // run bold but the number 700 does not. Bold stays on a nested em ("u") and ends with the b
    // element ("t").
    Convert(L"<strong style=\"font-weight: normal\">x</strong><span style=\"font-weight:bold\">y</span>"
            L"<span style=\"font-weight: 700\">z</span><b style=\"font-weight: normal\">w</b>"
            L"<b>v<em>u</em></b>t");
    EXPECT_EQ(Run(L"x")->bold, 1);
    EXPECT_EQ(Run(L"y")->bold, 1);
    EXPECT_EQ(Run(L"z")->bold, 0);
    EXPECT_EQ(Run(L"w")->bold, 1);
    EXPECT_EQ(Run(L"u")->bold, 1);
    EXPECT_EQ(Run(L"u")->font.lfItalic, 1);
    EXPECT_EQ(Run(L"t")->bold, 0);
}

TEST_F(HtmlConvert, FontSizes)
{
    // One single-run case per row: the lfHeight it must produce, and the sizeInPixels flag, which
    // is 1 for px or a bare number and 0 for pt, percent and class sizes.
    struct Case {
        const wchar_t* html;
        int height;
        int pixels;
    } cases[] = {
        {L"<span class=\"ql-size-huge\">t</span>", 40, 0},
        {L"<span class=\"ql-size-large\">t</span>", 30, 0},
        {L"<span class=\"ql-size-small\">t</span>", 15, 0},
        {L"<span class=\"ql-font-serif ql-size-large\">t</span>", 30, 0},                // among other classes
        {L"<span class=\"ql-size-large\"><span class=\"other\">t</span></span>", 20, 0}, // an unrelated class resets
        {L"<span style=\"font-size: 150%\">t</span>", 30, 0},
        {L"<span style=\"font-size: 12pt\">t</span>", 12, 0},
        {L"<span style=\"font-size: 12px\">t</span>", 12, 1},
        {L"<span style=\"font-size:12\">t</span>", 12, 1},
        {L"<span style=\"font-size: 0px\">t</span>", 1, 1}, // clamped up
        {L"<span style=\"font-size: -8pt\">t</span>", 1, 0},
        {L"<span style=\"font-size: 5000pt\">t</span>", 1000, 0}, // clamped down
        {L"<span style=\"font-size: 99999999999999px\">t</span>", 1000, 1},
        {L"<span style=\"font-size: 100000%\">t</span>", 1000, 0},
        {L"<span style=\"font-size: 12px\"><span style=\"font-size: large\">t</span></span>", 12,
         1}, // no number: ignored
    };
    for (const auto& c : cases) {
        const auto fresh = ConvertNew(c.html);
        // Each case yields exactly one run "t", so the last run of the last paragraph is that run.
        const TextRun* run = fresh->GetLastParagraph()->GetLastRun();
        ASSERT_EQ(run->text, L"t");
        EXPECT_EQ(run->font.lfHeight, c.height) << std::wstring(c.html);
        EXPECT_EQ(run->sizeInPixels, c.pixels) << std::wstring(c.html);
    }
}

TEST_F(HtmlConvert, RelativeSizesKeepTheSignOfANegativeDefaultHeight)
{
    // With a negative default height, relative sizes scale its magnitude and keep the sign. For
    // example, small of -20 is -15 and 50% is -10. The magnitude is clamped to 1..1000, and even
    // the most negative int gives -1000 for small. Absolute sizes (px, pt) ignore the sign. With a
    // positive or zero default, a negative percent or any class size on 0 gives 1.
    struct Case {
        int defaultHeight;
        const wchar_t* html;
        int height;
    } cases[] = {
        {-20, L"<span class=\"ql-size-huge\">t</span>", -40},
        {-20, L"<span class=\"ql-size-large\">t</span>", -30},
        {-20, L"<span class=\"ql-size-small\">t</span>", -15},
        {-20, L"<span class=\"other\">t</span>", -20},
        {-20, L"<span style=\"font-size: 150%\">t</span>", -30},
        {-20, L"<span style=\"font-size: 50%\">t</span>", -10},
        {-20, L"<span style=\"font-size: 1%\">t</span>", -1},         // magnitude clamped up
        {-20, L"<span style=\"font-size: -50%\">t</span>", -1},       // a negative percent is the smallest size
        {-20, L"<span style=\"font-size: 100000%\">t</span>", -1000}, // magnitude clamped down
        {std::numeric_limits<int>::min(), L"<span class=\"ql-size-small\">t</span>", -1000},
        {-20, L"<span style=\"font-size: 12px\">t</span>", 12}, // absolute sizes are not relative
        {-20, L"<span style=\"font-size: 12pt\">t</span>", 12},
        {20, L"<span style=\"font-size: -50%\">t</span>", 1},
        {0, L"<span class=\"ql-size-huge\">t</span>", 1},
    };
    for (const auto& c : cases) {
        // ConvertNew reads the fixture's default run, so setting its height here changes the base
        // for this case only.
        defaultRun.font.lfHeight = c.defaultHeight;
        const auto fresh = ConvertNew(c.html);
        const TextRun* run = fresh->GetLastParagraph()->GetLastRun();
        ASSERT_EQ(run->text, L"t");
        EXPECT_EQ(run->font.lfHeight, c.height) << c.defaultHeight << " " << std::wstring(c.html);
    }
}

TEST_F(HtmlConvert, CssDeclarations)
{
    // Face names may be quoted with either kind of quote, and the quotes are stripped. An empty
    // declaration (";;") is skipped. "background-color: transparent" leaves no background.
    // Declarations missing a name, a colon or a value are ignored, leaving the default colour.
    Convert(L"<span style=\"font-family: 'Liberation Mono'; font-style: italic; text-decoration: underline\">a</span>"
            L"<span style='font-family: \"DejaVu Serif\"; ;color:rgb(0, 128, 255); background-color: #00ff00'>b</span>"
            L"<span style=\"background-color: transparent; : broken; nocolon; color\">c</span>"
            L"<span style=\"font-family: 'A very long face name that goes on and on'\">d</span>");
    EXPECT_EQ(Run(L"a")->GetFaceName(), L"Liberation Mono");
    EXPECT_EQ(Run(L"a")->font.lfItalic, 1);
    EXPECT_EQ(Run(L"a")->font.lfUnderline, 1);
    EXPECT_EQ(Run(L"b")->GetFaceName(), L"DejaVu Serif");
    EXPECT_EQ(Run(L"b")->textColor, 0x00FF8000u); // red 0, green 128, blue 255
    EXPECT_EQ(Run(L"b")->hasBackground, 1);
    EXPECT_EQ(Run(L"b")->backgroundColor, 0x0000FF00u);
    EXPECT_EQ(Run(L"c")->hasBackground, 0);
    EXPECT_EQ(Run(L"c")->textColor, 0x00112233u); // declarations without a value change nothing
    EXPECT_EQ(Run(L"d")->GetFaceName(), L"A very long face name that goe"
                                        L"s" /* 31 characters */);
}

TEST(HtmlColour, ParsesCssColours)
{
    struct Case {
        const wchar_t* text;
        COLORREF want;
    } cases[] = {
        {L"#ff8000", 0x000080FF}, // red 255, green 128, blue 0
        {L"#FF0000", 0x000000FF},
        {L"#ff000080", 0x000000FF}, // the alpha digits are dropped
        {L"# 0000ff", 0x00FF0000},  // blanks before the digits
        {L"#f00", 0x000000FF},      // short forms
        {L"#0f08", 0x0000FF00},
        {L"#ff8000 !important", 0x000080FF},
        {L"rgb(0, 128, 255)", 0x00FF8000},
        {L"rgba(1,2,3,0.5)", 0x00030201},
        {L"rgb(300, -5, 7)", 0x000700FF}, // components clamped to 0..255
        {L"rgb(12)", 0x0000000C},         // missing parts count 0
        {L"10, 20, 30", 0x001E140A},
        {L"red", 0}, // a name is black
        {L"#", 0},   // malformed: black, never an exception
        {L"#zz0000", 0},
        {L"#123456789", 0}, // more than 32 bits
        {L"#ffffffffffffffffffff", 0},
        {L"rgb(99999999999999999999, 0, 0)", 0x000000FF},
        {L"", 0},
    };
    // Called as a static member, with no converter or document.
    for (const auto& c : cases)
        EXPECT_EQ(HtmlTextConverter::ParseCssColour(c.text), c.want) << std::wstring(c.text);
}

TEST_F(HtmlConvert, UnorderedListsByNestingLevel)
{
    Convert(L"<ul><li>one<ul><li>two<ul><li>three</li></ul></li></ul></li></ul>after");
    // Each nesting level gets its own list block holding its one item paragraph. "after" follows
    // as a fourth, plain paragraph.
    ASSERT_EQ(document.GetListBlocks().size(), 3u);
    const auto& paragraphs = document.GetParagraphs();
    ASSERT_EQ(paragraphs.size(), 4u);

    // Each level fixes the bullet text, face and character set. The indents step by the font
    // height of 20: the bullet sits at (2·level−1)·20 and the text one height further on. At level
    // 3 that gives 5·20 = 100 and 120.
    struct Level {
        const wchar_t* bullet;
        const wchar_t* face;
        int charSet;
        int bulletX, textX;
    } levels[] = {
        {L"\u00B7", L"Symbol", 2, 20, 40},
        {L"o", L"Courier New", 0, 60, 80}, // three and four font heights
        {L"\u00A7", L"Wingdings", 2, 100, 120},
    };
    const wchar_t* texts[] = {L"one", L"two", L"three"};
    for (int i = 0; i < 3; ++i) {
        const auto& paragraph = *paragraphs[static_cast<std::size_t>(i)];
        // Key 0 selects the bullet run and key 1 the item's text; each list paragraph must hold
        // exactly one of each.
        const auto bullets = paragraph.GetRunsWithKey(0);
        const auto items = paragraph.GetRunsWithKey(1);
        ASSERT_EQ(bullets.size(), 1u) << i;
        ASSERT_EQ(items.size(), 1u) << i;
        EXPECT_EQ(bullets[0]->text, levels[i].bullet) << i;
        EXPECT_EQ(bullets[0]->GetFaceName(), levels[i].face) << i;
        EXPECT_EQ(bullets[0]->font.lfCharSet, levels[i].charSet) << i;
        EXPECT_EQ(bullets[0]->font.lfWeight, 400) << i;
        EXPECT_EQ(bullets[0]->hasText, 1) << i;
        EXPECT_EQ(items[0]->text, texts[i]) << i;
        EXPECT_EQ(paragraph.listIndents, (std::map<int, int>{{0, levels[i].bulletX}, {1, levels[i].textX}})) << i;
        EXPECT_EQ(paragraph.alignment, 1) << i;
        ASSERT_EQ(document.GetListBlocks()[static_cast<std::size_t>(i)]->GetParagraphs().size(), 1u);
        // The list block refers to the very paragraph object in the document, not to a copy.
        EXPECT_EQ(document.GetListBlocks()[static_cast<std::size_t>(i)]->GetParagraphs()[0].get(), &paragraph);
    }
    // Text after the end of the list goes into a new paragraph, outside it.
    EXPECT_EQ(paragraphs[3]->GetText(), L"after");
    // Past the list, text returns to key 0 and to the default alignment 2.
    EXPECT_EQ(paragraphs[3]->GetRuns()[0]->key, 0);
    EXPECT_EQ(paragraphs[3]->alignment, 2);
}

TEST_F(HtmlConvert, OrderedListsNumberTheirItems)
{
    // An ordered list opened inside a centred paragraph takes that paragraph's alignment 0. Its
    // markers count up as "1.", "2.", "3.".
    Convert(L"<p align=\"center\"><ol><li>a</li><li><u>b</u></li><li>c</li></ol></p>");
    ASSERT_EQ(document.GetListBlocks().size(), 1u);
    const auto& list = *document.GetListBlocks()[0];
    EXPECT_EQ(list.alignment, 0); // the paragraph current when the list opened
    ASSERT_EQ(list.GetParagraphs().size(), 3u);
    const wchar_t* numbers[] = {L"1.", L"2.", L"3."};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto bullets = list.GetParagraphs()[i]->GetRunsWithKey(0);
        ASSERT_EQ(bullets.size(), 1u);
        EXPECT_EQ(bullets[0]->text, numbers[i]);
        EXPECT_EQ(bullets[0]->GetFaceName(), L"Liberation Sans"); // numbers keep the text's face
    }
    EXPECT_EQ(Run(L"b")->font.lfUnderline, 1);
    // Styling inside an item stays on the key-1 text run.
    EXPECT_EQ(Run(L"b")->key, 1);
}

TEST_F(HtmlConvert, BulletsDropTheItemsDecoration)
{
    // The bullet drops underline, strike-out and italic from the surrounding elements, while the
    // item text keeps them.
    Convert(L"<u><s><em><ul><li>x</li></ul></em></s></u>");
    const auto bullets = document.GetParagraphs()[0]->GetRunsWithKey(0);
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_EQ(bullets[0]->font.lfUnderline, 0);
    EXPECT_EQ(bullets[0]->font.lfStrikeOut, 0);
    EXPECT_EQ(bullets[0]->font.lfItalic, 0);
    EXPECT_EQ(Run(L"x")->font.lfUnderline, 1);
    EXPECT_EQ(Run(L"x")->font.lfItalic, 1);
}

TEST_F(HtmlConvert, ItemsOutsideAListAndUpperCaseItems)
{
    // An li outside any ul or ol adds no list block and no indents, although its paragraph ends up
    // with alignment 1. Upper-case UL and LI are not recognised, since tag names are compared with
    // case, so "shouting" is plain text.
    Convert(L"<li>loose</li><UL><LI>shouting</LI></UL>");
    EXPECT_EQ(Runs(), L"[loose][shouting]");
    EXPECT_TRUE(document.GetListBlocks().empty());
    EXPECT_EQ(document.GetParagraphs()[0]->alignment, 1);
    EXPECT_TRUE(document.GetParagraphs()[0]->listIndents.empty());
}

TEST_F(HtmlConvert, NonAsciiTextAndAttributes)
{
    // Characters outside the Basic Multilingual Plane and non-Latin scripts pass through
    // unchanged, both in text and in attribute values such as face names and link targets.
    Convert(L"<p>Gr\u00FC\u00DFe \u65E5\u672C\u8A9E <strong>\U0001F600</strong></p>"
            L"<span style=\"font-family: '\u6E38\u30B4\u30B7\u30C3\u30AF'\">\u0645\u0631\u062D\u0628\u0627</span>"
            L"<a href=\"https://example.org/\u00E4?q=\u00DF\">\u00E4</a>");
    EXPECT_EQ(Runs(), L"[Gr\u00FC\u00DFe \u65E5\u672C\u8A9E ][\U0001F600][\u0645\u0631\u062D\u0628\u0627][\u00E4]");
    EXPECT_EQ(Run(L"\U0001F600")->bold, 1);
    EXPECT_EQ(Run(L"\u0645\u0631\u062D\u0628\u0627")->GetFaceName(), L"\u6E38\u30B4\u30B7\u30C3\u30AF");
    EXPECT_EQ(Run(L"\u00E4")->linkTarget, L"https://example.org/\u00E4?q=\u00DF");
}

TEST_F(HtmlConvert, EntitiesAreDecodedAfterParsing)
{
    struct Case {
        const wchar_t* html;
        const wchar_t* runs;
        int bold;
    } cases[] = {
        {L"&lt;b&gt;x", L"[<b>x]", 0}, // an encoded tag is text, never a tag
        {L"&lt;strong&gt;x&lt;/strong&gt;", L"[<strong>x</strong>]", 0},
        {L"a&amp;b", L"[a&b]", 0},
        {L"&LT;p&GT;", L"[<p>]", 0}, // names without case, no paragraph
        {L"a&nbsp;b", L"[a b]", 0},
        {L"&#233;&#128512;&#0;!", L"[\u00E9\U0001F600!]", 0},
        {L"&#55296;&#9999999999;", L"[\uFFFD\uFFFD]", 0}, // no character
        {L"&amp;lt;", L"[&lt;]", 0},                      // decoded once
        {L"&copy; &#;&#x41;", L"[&copy; &#x41;]", 0},     // an empty reference gives nothing
        {L"<strong>&quot;q&apos;</strong>", L"[\"q']", 1},
    };
    for (const auto& c : cases) {
        const auto fresh = ConvertNew(c.html);
        EXPECT_EQ(RunsOf(*fresh), c.runs) << std::wstring(c.html); // one paragraph
        EXPECT_EQ(fresh->GetLastParagraph()->GetLastRun()->bold, c.bold) << std::wstring(c.html);
    }

    // Entities in attribute values are decoded too, so the link target holds "&" and quotes.
    Convert(L"<a href=\"https://x.example/?a=1&amp;b=&quot;2&quot;\">q</a>");
    EXPECT_EQ(Run(L"q")->linkTarget, L"https://x.example/?a=1&b=\"2\"");
}

TEST_F(HtmlConvert, MalformedInput)
{
    // Stray end tags, comments and doctypes add no text but still split runs. A "<" not followed
    // by a tag name stays text. An unterminated "<p" leaves one empty run. CR, LF and tab in text
    // are dropped.
    struct Case {
        const wchar_t* html;
        const wchar_t* runs;
    } cases[] = {
        {L"a</b>c", L"[a][c]"},                             // a stray end tag shows nothing
        {L"a<!-- note -->b<!DOCTYPE html>c", L"[a][b][c]"}, // nor do comments
        {L"<strong><em>x</strong>y</em>z", L"[x][y][z]"},   // crossed elements
        {L"<strong>open", L"[open]"},
        {L"text <", L"[text <]"},
        {L"a < b <3 c", L"[a < b <3 c]"},
        {L"<p", L"[]"},
        {L"<span style=\"color:#ff0000>x", L"[x]"},
        {L"<span style=>x</span>", L"[x]"},
        {L"<a href>x</a>", L"[x]"},
        {L"<span class=''>x</span>", L"[x]"},
        {L"x\r\ny\tz\n", L"[xyz]"}, // line ends and tabs are dropped
        {L"", L"[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunsOf(*ConvertNew(c.html)), c.runs) << std::wstring(c.html);
    }
    // Closing strong also closes the em still open inside it, so "y" is neither bold nor italic.
    Convert(L"<strong><em>x</strong>y</em>z");
    EXPECT_EQ(Run(L"y")->bold, 0); // the crossed "em" was closed by "strong"
    EXPECT_EQ(Run(L"y")->font.lfItalic, 0);
}

TEST_F(HtmlConvert, ScriptAndStyleContentIsNotShown)
{
    // Unlike other tags, script and style are recognised without case. Their content is skipped up
    // to the first matching end tag, or to the end of the input if none comes. Longer names such
    // as "styles" are ordinary elements whose text shows.
    struct Case {
        const wchar_t* html;
        const wchar_t* runs;
    } cases[] = {
        {L"a<style>p { color: red }</style>b", L"[a][b]"},
        {L"<STYLE type=\"text/css\">.x { }</STYLE>shown", L"[shown]"},
        {L"<ScRiPt>if (a < b) document.write(\"<p>x</p>\");</sCrIpT>shown", L"[shown]"},
        {L"<script>a</script><style>b</style>c", L"[c]"},
        {L"<style><!-- .x { } --></style >after", L"[after]"},
        {L"<p>x</p><style>.y { }</style><p>z</p>", L"[x\r\n]|[z]"},
        // A style element ends at its first end tag; the second is stray.
        {L"<style><style>x</style>y</style>z", L"[y][z]"},
        // Without an end tag the rest of the input is style.
        {L"before<style>.x { color: red } <p>lost</p>", L"[before]"},
        {L"before<script>lost", L"[before]"},
        {L"<styles>shown</styles><scripts>too</scripts>", L"[shown][too]"},
        {L"&lt;style&gt;shown", L"[<style>shown]"}, // an encoded tag is text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunsOf(*ConvertNew(c.html)), c.runs) << std::wstring(c.html);
    }

    // Text after the element keeps the style around it.
    Convert(L"<strong>a<style>.x { }</style>b</strong>");
    EXPECT_EQ(Runs(), L"[a][b]");
    EXPECT_EQ(Run(L"b")->bold, 1);
}

TEST_F(HtmlConvert, DeepNestingNeitherOverflowsNorStalls)
{
    // Deep enough that anything recursive over the tree would overflow the
    // stack; "i" is no tag of the subset, so the levels cost no style.
    constexpr int kDepth = 150000;
    std::wstring html;
    for (int i = 0; i < kDepth; ++i)
        html += L"<i>";
    html += L"deep";
    for (int i = 0; i < kDepth; ++i)
        html += L"</i>";
    html += L"out";
    Convert(html);
    EXPECT_EQ(Runs(), L"[deep][out]");

    // Styled levels, each with its entry on the style stack.
    constexpr int kStyled = 20000;
    std::wstring styled;
    for (int i = 0; i < kStyled; ++i)
        styled += L"<span><em>";
    styled += L"x";
    for (int i = 0; i < kStyled; ++i)
        styled += L"</em></span>";
    styled += L"y";
    const auto nested = ConvertNew(styled);
    ASSERT_EQ(RunsOf(*nested), L"[x][y]");
    // The italic of the innermost em reaches "x" and ends with its closing tag, so "y" is upright.
    EXPECT_EQ(nested->GetParagraphs()[0]->GetRuns()[0]->font.lfItalic, 1);
    EXPECT_EQ(nested->GetParagraphs()[0]->GetRuns()[1]->font.lfItalic, 0);

    // Never closed, and a flood of end tags that close nothing.
    std::wstring unclosed;
    for (int i = 0; i < kDepth; ++i)
        unclosed += L"<b>";
    unclosed += L"x";
    for (int i = 0; i < kDepth; ++i)
        unclosed += L"</q>";
    // The end tags name an element never opened, so they close nothing and add no text.
    EXPECT_EQ(ConvertNew(unclosed)->GetPlainText(), L"x");

    // Breaks and items nest in the tree until an ancestor closes them; the
    // lines keep their order.
    std::wstring lines = L"<p>";
    for (int i = 0; i < 20000; ++i)
        lines += L"l<br>";
    lines += L"</p><ul>";
    for (int i = 0; i < 20000; ++i)
        lines += L"<li>i";
    const auto broken = ConvertNew(lines);
    // The 20000 breaks stay in one paragraph as 20000 runs. Each unclosed li adds one item
    // paragraph, giving 1 + 20000 paragraphs.
    EXPECT_EQ(broken->GetParagraphs().size(), 20001u);
    EXPECT_EQ(broken->GetParagraphs()[0]->GetRuns().size(), 20000u);
    // The last item still shows the first level's bullet: items nested in items do not raise the
    // list level.
    EXPECT_EQ(broken->GetParagraphs()[20000]->GetText(), L"\u00B7i");
}

TEST_F(HtmlConvert, SeveralTextsAppendToOneDocument)
{
    // One converter converts three texts into the same document.
    HtmlTextConverter converter(&document, &defaultRun, defaultParagraph);
    converter.Convert(L"<strong>first</strong>");
    converter.Convert(L"second");
    converter.Convert(L"<p align=\"center\">third</p>");
    // "second" continues the paragraph of "first". The paragraph opened by the third text appends
    // CR LF to it and carries its own centre alignment.
    EXPECT_EQ(Runs(), L"[first][second\r\n]|[third]");
    EXPECT_EQ(Run(L"second\r\n")->bold, 0); // the styles of one text end with it
    EXPECT_EQ(document.GetParagraphs()[1]->alignment, 0);
}

TEST_F(HtmlConvert, NothingWithoutItsParts)
{
    // Each converter lacks one of document, default run or default paragraph; Convert must then
    // add nothing to the document.
    HtmlTextConverter noDocument(nullptr, &defaultRun, defaultParagraph);
    noDocument.Convert(L"x");
    HtmlTextConverter noRun(&document, nullptr, defaultParagraph);
    noRun.Convert(L"x");
    HtmlTextConverter noParagraph(&document, &defaultRun, nullptr);
    noParagraph.Convert(L"x");
    EXPECT_TRUE(document.GetParagraphs().empty());
}
