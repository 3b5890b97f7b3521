/*
 * Tests TextObject, which holds a ContentObjectText and builds a TextDocument from it for each
 * display state, using 0 for normal, 1 for hover and 2 for clicked as these tests do, styled by an
 * optional DesignManager. A state without a document of its own falls back to the normal one.
 * Rebuild only builds when the content has external text or when forced, and GetDocument with its
 * rebuild flag forces a rebuild. The helpers make plain texts, colours and content, and flatten a
 * document into bracketed runs so a whole layout compares as one string. The tests cover default
 * runs and paragraphs from the design, markup stripping, emptiness, scale-to-fit, layout
 * invalidation and copies.
 */
#include "Lib/model/TextObject.h"

#include "Lib/logic/Values.h"
#include "Lib/model/DesignManager.h"
#include "Lib/model/TextContent.h"
#include "Platform/Win/Encoding.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

using namespace QvLib;

namespace {

// A text value whose validity a test decides (a placeholder bound to a
// counter answers false).
class ChangingText : public IText {
public:
    // Keeps a real text but always reports itself invalid, so AreTextItemsValid can be driven to
    // false; Write prints a fixed placeholder name whatever the text is.
    explicit ChangingText(const wchar_t* text) : m_text(text) {}
    void Write(std::wostream& out, int) const override { out << L"$changing"; }
    CStringW GetText() const override { return m_text; }
    void SetText(const CStringW& text) override { m_text = text; }
    bool IsEmpty() const override { return m_text.IsEmpty(); }
    bool IsValid() const override { return false; }
    // Clone copies the whole object, so a cloned item is invalid too.
    std::shared_ptr<IText> Clone() const override { return std::make_shared<ChangingText>(*this); }

private:
    CStringW m_text;
};

// Wraps a literal in a Text, so content setters that take an IText accept it.
std::shared_ptr<IText> Plain(const wchar_t* text) { return std::make_shared<Text>(CStringW(text)); }

// Red comes first; the expectations below show it ending up in the low byte of a run colour.
std::shared_ptr<IColor> Rgb(BYTE red, BYTE green, BYTE blue) { return std::make_shared<Color>(red, green, blue); }

// Adds each literal as an item in the given order, then sets the external flag, which decides
// whether an unforced Rebuild builds and whether markup can be stripped.
std::shared_ptr<ContentObjectText> Content(std::initializer_list<const wchar_t*> items, bool external = false)
{
    auto content = std::make_shared<ContentObjectText>();
    for (const wchar_t* item : items)
        content->AddText(CStringW(item), false);
    content->SetExternalText(external);
    return content;
}

// Writes each run as [text], with | between paragraphs, so two one-run paragraphs a and b give
// [a]|[b]; a null document gives (none), which keeps a missing document visible in a failure
// message.
std::wstring Runs(const TextDocument* document)
{
    if (!document) return L"(none)";
    std::wstring out;
    for (const auto& paragraph : document->GetParagraphs()) {
        if (!out.empty()) out += L"|";
        for (const auto& run : paragraph->GetRuns())
            out += L"[" + run->text.Str() + L"]";
    }
    return out;
}

} // namespace

TEST(TextObject, StatesWithoutTheirOwnDocumentFallBackToNormal)
{
    auto content = Content({L"<strong>hello</strong>"}, true);
    content->SetHoverText(Plain(L"hover"));
    TextObject object(content);
    // Nothing is built at construction.
    EXPECT_EQ(object.GetDocument(0, false), nullptr);

    // External content lets an unforced Rebuild build; the strong markup becomes a bold run.
    object.Rebuild(0, false);
    TextDocument* normal = object.GetDocument(0, false);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(Runs(normal), L"[hello]");
    EXPECT_EQ(normal->GetParagraphs()[0]->GetRuns()[0]->bold, 1);
    EXPECT_EQ(object.GetDocument(1, false), normal); // never built
    EXPECT_EQ(object.GetDocument(2, false), normal);
    EXPECT_EQ(object.GetDocument(7, false), normal);

    object.Rebuild(1, false);
    ASSERT_NE(object.GetDocument(1, false), normal);
    EXPECT_EQ(Runs(object.GetDocument(1, false)), L"[hover]"); // the hover text alone
    EXPECT_EQ(object.GetDocument(2, false), normal);           // no clicked text: the items
}

TEST(TextObject, RebuildNeedsExternalTextOrForce)
{
    // Inline content, not external, is skipped by an unforced Rebuild.
    TextObject object(Content({L"a", L"<em>b</em>"}));
    object.Rebuild(0, false);
    EXPECT_EQ(object.GetDocument(0, false), nullptr);
    object.Rebuild(0, true);
    EXPECT_EQ(Runs(object.GetDocument(0, false)), L"[a][b]"); // every item into one document
    // GetDocument with rebuild builds afresh, forced.
    object.GetContent()->AddText(L"c", true);
    EXPECT_EQ(Runs(object.GetDocument(0, true)), L"[c]");

    // Null content is allowed, and every query then gives the empty answer.
    TextObject none(nullptr);
    none.Rebuild(0, true);
    EXPECT_EQ(none.GetDocument(0, true), nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(none.AreTextItemsValid());
    EXPECT_FALSE(none.HasExternalText());
    EXPECT_FALSE(none.ReloadExternalText());
    EXPECT_TRUE(none.GetStateTexts(0, false).empty());
}

TEST(TextObject, RebuildWithoutTextsDropsTheDocument)
{
    TextObject object(Content({L"x"}, true));
    object.Rebuild(0, false);
    ASSERT_NE(object.GetDocument(0, false), nullptr);
    object.GetContent()->AddText(L"", true); // only an empty item: no display items
    object.Rebuild(0, false);
    // Dropping the normal document also leaves the states that fall back to it with nothing.
    EXPECT_EQ(object.GetDocument(0, false), nullptr);
    EXPECT_EQ(object.GetDocument(1, false), nullptr);
}

TEST(TextObject, DefaultRunAndParagraphFromTheDesign)
{
    // Without a design the defaults are fixed: height 24, weight 400 and alignment 1.
    TextObject bare(nullptr);
    EXPECT_EQ(bare.MakeDefaultRun(0)->font.lfHeight, 24);
    EXPECT_EQ(bare.MakeDefaultRun(0)->font.lfWeight, 400);
    EXPECT_EQ(bare.MakeDefaultParagraph()->alignment, 1);

    TextObject object(nullptr);
    auto design = std::make_shared<DesignManager>();
    object.SetDesign(design);
    // A design that sets nothing: Arial 50, centred, weight 0 (not bold).
    auto run = object.MakeDefaultRun(0);
    EXPECT_EQ(run->font.lfHeight, 50);
    EXPECT_EQ(run->GetFaceName(), L"Arial");
    EXPECT_EQ(run->font.lfWeight, 0);
    EXPECT_EQ(run->textColor, 0u);
    EXPECT_EQ(object.MakeDefaultParagraph()->alignment, 0);

    // used is the design the manager falls back on; values set in the own design win, so
    // characterSpacing ends up 8, not 3.
    auto used = std::make_shared<DesignObject>();
    StyleBlock& usedStyle = used->GetStyle();
    usedStyle.face = CStringW(L"Liberation Serif");
    usedStyle.size = std::make_shared<Number>(36);
    usedStyle.bold = true;
    usedStyle.italic = true;
    usedStyle.underline = true;
    usedStyle.characterSpacing = 3;
    usedStyle.outline = 2;
    usedStyle.shadowX = 4;
    usedStyle.shadowY = 5;
    usedStyle.extrudeX = 6;
    usedStyle.extrudeY = 7;
    usedStyle.horizontalJustify = 2;
    usedStyle.lineSpacing = 9;
    usedStyle.normalPens.text = Rgb(1, 2, 3);
    usedStyle.normalPens.outline = Rgb(4, 5, 6);
    usedStyle.normalPens.shadow = Rgb(7, 8, 9);
    usedStyle.normalPens.extrude = Rgb(10, 11, 12);
    usedStyle.hoverPens.text = Rgb(255, 0, 0);
    design->SetUsedDesign(used);
    design->EnsureOwnDesign().GetStyle().characterSpacing = 8; // own first

    run = object.MakeDefaultRun(0);
    EXPECT_EQ(run->GetFaceName(), L"Liberation Serif");
    EXPECT_EQ(run->font.lfHeight, 36);
    EXPECT_EQ(run->font.lfWeight, 700);
    EXPECT_EQ(run->bold, 0); // the design's bold is in the weight
    EXPECT_EQ(run->font.lfItalic, 1);
    EXPECT_EQ(run->font.lfUnderline, 1);
    EXPECT_EQ(run->characterSpacing, 8);
    EXPECT_EQ(run->outline, 2);
    EXPECT_EQ(run->shadowX, 4);
    EXPECT_EQ(run->shadowY, 5);
    EXPECT_EQ(run->extrudeX, 6);
    EXPECT_EQ(run->extrudeY, 7);
    // Rgb(1, 2, 3) packs red into the low byte: 0x00030201.
    EXPECT_EQ(run->textColor, 0x00030201u);
    EXPECT_EQ(run->outlineColor, 0x00060504u);
    EXPECT_EQ(run->shadowColor, 0x00090807u);
    EXPECT_EQ(run->extrudeColor, 0x000C0B0Au);
    // Hover: its own text pen, the normal pens for the rest.
    run = object.MakeDefaultRun(1);
    // The hover pen Rgb(255, 0, 0) packs to 0x000000FF.
    EXPECT_EQ(run->textColor, 0x000000FFu);
    EXPECT_EQ(run->outlineColor, 0x00060504u);
    // State 2 has no clicked text pen, so it takes the normal one.
    EXPECT_EQ(object.MakeDefaultRun(2)->textColor, 0x00030201u);

    const auto paragraph = object.MakeDefaultParagraph();
    EXPECT_EQ(paragraph->alignment, 2);
    EXPECT_EQ(paragraph->lineSpacing, 9);
}

TEST(TextObject, RebuildTakesTheDesignsJustificationAndCase)
{
    auto design = std::make_shared<DesignManager>();
    StyleBlock& style = design->EnsureOwnDesign().GetStyle();
    style.verticalJustify = 2;
    style.letterCase = 1;
    TextObject object(Content({L"stra\u00DFe <em>klein</em>"}, true));
    object.SetDesign(design);
    object.Rebuild(0, false);
    const TextDocument* document = object.GetDocument(0, false);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->verticalJustification, 2);
    EXPECT_EQ(Runs(document), L"[STRASSE ][KLEIN]");
    EXPECT_EQ(document->GetParagraphs()[0]->alignment, 0); // no JUSTIFY: centred
}

TEST(TextObject, UpdateTextKeepsOneRun)
{
    auto design = std::make_shared<DesignManager>();
    design->EnsureOwnDesign().GetStyle().letterCase = 2;
    design->EnsureOwnDesign().GetStyle().verticalJustify = 1;
    TextObject object(Content({L"12:00 ", L"<b>am</b>"}));
    object.SetDesign(design);
    // The content is not external, yet UpdateText builds anyway, joining both items into one run;
    // the title case in the expected text capitalises each letter after a non-letter, so <b>am</b>
    // becomes <B>Am</B>.
    object.UpdateText();
    TextDocument* document = object.GetDocument(0, false);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Runs(document), L"[12:00 <B>Am</B>]"); // plain: no markup conversion
    EXPECT_EQ(document->verticalJustification, 1);

    // A laid-out mark set here must be cleared by the next UpdateText, which reuses the same
    // document.
    document->laidOut = 1;
    object.SetText(L"13:00");
    object.UpdateText();
    EXPECT_EQ(object.GetDocument(0, false), document); // the same document
    EXPECT_EQ(Runs(document), L"[13:00]");
    EXPECT_EQ(document->laidOut, 0);

    object.SetText(L"");
    // An empty text drops the document rather than keeping an empty run.
    object.UpdateText();
    EXPECT_EQ(object.GetDocument(0, false), nullptr);
}

TEST(TextObject, ExternalTextsLoseTheirMarkupWhenUnformatted)
{
    // The second item is empty and adds nothing to the state text.
    TextObject object(Content({L"<b>bold</b> text", L""}, true));
    EXPECT_EQ(object.GetStateText(0, false), L"<b>bold</b> text");
    // true asks for the plain form: the tags go and their text stays.
    EXPECT_EQ(object.GetStateText(0, true), L"bold text");
    // Unformat 1 makes the plain form the default, so the built run is not bold either.
    object.SetUnformat(1);
    EXPECT_EQ(object.GetStateText(0, false), L"bold text");
    object.Rebuild(0, false);
    EXPECT_EQ(Runs(object.GetDocument(0, false)), L"[bold text]");
    EXPECT_EQ(object.GetDocument(0, false)->GetParagraphs()[0]->GetRuns()[0]->bold, 0);

    // Inline texts keep their markup even in plain form.
    TextObject inline_(Content({L"<b>x</b>"}));
    inline_.SetUnformat(1);
    EXPECT_EQ(inline_.GetStateText(0, true), L"<b>x</b>");
}

TEST(TextObject, ExternalTextFilesReachTheConverterStripped)
{
    QvTest::TempDir folder;
    QvTest::WriteFile(folder / "news.txt", "<strong>bold</strong> from a file");
    auto content = std::make_shared<ContentObjectText>();
    content->SetExternalText(true);
    // The source is the file's path as a text; ReloadExternalText reads the file and returns true
    // only when the text changed.
    content->SetSource(Plain(QvPlatform::Utf8ToWide((folder / "news.txt").string()).c_str()));
    TextObject object(content);
    object.SetUnformat(1);

    EXPECT_TRUE(object.ReloadExternalText());
    EXPECT_FALSE(object.ReloadExternalText()); // unchanged since
    object.Rebuild(0, false);
    EXPECT_EQ(Runs(object.GetDocument(0, false)), L"[bold from a file]");

    // With unformat back at 0, the same loaded text is converted with its markup, so the strong
    // tag gives a bold first run.
    object.SetUnformat(0);
    object.Rebuild(0, false);
    EXPECT_EQ(Runs(object.GetDocument(0, false)), L"[bold][ from a file]");
    EXPECT_EQ(object.GetDocument(0, false)->GetParagraphs()[0]->GetRuns()[0]->bold, 1);
}

TEST(TextObject, EmptinessAndValidity)
{
    // One empty item counts as empty, and a clicked text counts only when it is non-empty.
    auto content = Content({L""});
    TextObject object(content);
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_FALSE(object.HasHoverText());
    content->SetClickedText(Plain(L""));
    EXPECT_FALSE(object.HasClickedText());
    EXPECT_TRUE(object.IsEmpty());
    content->SetClickedText(Plain(L"click"));
    EXPECT_TRUE(object.HasClickedText());
    EXPECT_FALSE(object.IsEmpty());

    EXPECT_TRUE(object.AreTextItemsValid());
    // One invalid item makes the whole set invalid; the content is still not external.
    content->AddTextItem(std::make_shared<ChangingText>(L"tick"), false);
    EXPECT_FALSE(object.AreTextItemsValid());
    EXPECT_FALSE(object.HasExternalText());
}

TEST(TextObject, ScaleToFitAndLayouts)
{
    TextObject object(Content({L"x"}, true));
    // The object's own value holds until the design sets one; a design value of 0 then overrides
    // the 3.
    object.SetOwnScaleToFit(3);
    EXPECT_EQ(object.GetScaleToFit(), 3);
    auto design = std::make_shared<DesignManager>();
    object.SetDesign(design);
    EXPECT_EQ(object.GetScaleToFit(), 3); // the design sets none
    design->EnsureOwnDesign().GetStyle().scaleToFit = 0;
    EXPECT_EQ(object.GetScaleToFit(), 0);

    object.Rebuild(0, false);
    object.Rebuild(2, false);
    object.GetDocument(0, false)->laidOut = 1;
    object.GetDocument(2, false)->laidOut = 1;
    // Clears the laid-out mark on every built document, here states 0 and 2.
    object.InvalidateLayout();
    EXPECT_EQ(object.GetDocument(0, false)->laidOut, 0);
    EXPECT_EQ(object.GetDocument(2, false)->laidOut, 0);

    object.SetDocument(5, std::make_unique<TextDocument>()); // ignored
    // A null document removes state 2's own, so it falls back to the normal one again.
    object.SetDocument(2, nullptr);
    EXPECT_EQ(object.GetDocument(2, false), object.GetDocument(0, false));
}

TEST(TextObject, CopiesOwnTheirContent)
{
    auto content = Content({L"source"}, true);
    content->SetHoverText(Plain(L"hover"));
    TextObject source(content);
    source.SetUnformat(1);
    source.SetOwnScaleToFit(2);
    source.SetDesign(std::make_shared<DesignManager>());
    source.Rebuild(0, false);

    // The copy clones the content and keeps unformat and scale-to-fit, but it starts with no
    // design and no built documents.
    TextObject copy(source);
    EXPECT_NE(copy.GetContent(), source.GetContent());
    EXPECT_EQ(copy.GetStateText(0, false), L"source");
    EXPECT_EQ(copy.GetStateText(1, false), L"hover");
    EXPECT_EQ(copy.GetUnformat(), 1);
    EXPECT_EQ(copy.GetOwnScaleToFit(), 2);
    EXPECT_EQ(copy.GetDesign(), nullptr);
    EXPECT_EQ(copy.GetDocument(0, false), nullptr);
    EXPECT_TRUE(copy.HasExternalText());

    // Changes through the copy, including to its hover text object, must not reach the source.
    copy.SetText(L"changed");
    copy.GetContent()->GetHoverText()->SetText(L"other");
    EXPECT_EQ(source.GetStateText(0, false), L"source");
    EXPECT_EQ(source.GetStateText(1, false), L"hover");

    TextObject empty(nullptr);
    // Copying an object with null content gives null content, not an empty one.
    TextObject emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetContent(), nullptr);
}
