/*
 * Checks the text layout model. TextRun is tested for its defaults, style copying and face-name
 * limit, and TextParagraph for run queries, UTF-16 ranges and empty-run removal. TextDocument is
 * tested for its pieces (DrawInfo), layout extent, list-block alignment and link hit tests over
 * piece link areas and an attached LineLayout. Helpers build paragraphs from run texts, and pieces
 * over a paragraph with a start, a length and horizontal geometry, where -1 means from the
 * paragraph's start or to its end. The FontCase tests pin each case mode, show that words and
 * sentences carry across runs, and show that the result ignores the process and ICU default
 * locale.
 */
#include "Lib/model/TextDocument.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <initializer_list>
#include <string>

using namespace QvLib;

namespace {

// Builds one run per text, in order. An empty string still becomes a run, which the
// RemoveEmptyRuns cases depend on.
std::shared_ptr<TextParagraph> MakeParagraph(std::initializer_list<const wchar_t*> texts)
{
    auto paragraph = std::make_shared<TextParagraph>();
    for (const wchar_t* text : texts) {
        auto run = std::make_unique<TextRun>();
        run->SetText(CStringW(text));
        paragraph->AddRun(std::move(run));
    }
    return paragraph;
}

// Creates a piece over the paragraph with start and length in UTF-16 units. The vertical fields
// keep their defaults unless a test sets them.
std::shared_ptr<DrawInfo> MakePiece(const std::shared_ptr<TextParagraph>& paragraph, int start, int length,
                                    float left = 0, float width = 0, float availableWidth = 0)
{
    auto piece = std::make_shared<DrawInfo>(paragraph);
    piece->start = start;
    piece->length = length;
    piece->left = left;
    piece->width = width;
    piece->availableWidth = availableWidth;
    return piece;
}

// Brackets each run's text so that empty runs stay visible: two empty runs read "[][]", while a
// paragraph with no runs reads as nothing.
std::wstring RunTexts(const TextParagraph& paragraph)
{
    std::wstring out;
    for (const auto& run : paragraph.GetRuns())
        out += L"[" + run->text.Str() + L"]";
    return out;
}

} // namespace

TEST(TextDocument, EmptyDocumentAnswersNothing)
{
    TextDocument document;
    EXPECT_EQ(document.GetLayoutWidth(), 0);
    EXPECT_EQ(document.GetLayoutHeight(), 0);
    EXPECT_EQ(document.GetPlainText(), L"");
    // A null paragraph is not reported done.
    EXPECT_FALSE(document.IsParagraphDone(nullptr));
    EXPECT_EQ(document.GetLinkAt(0, 0, 0, 0), L"");
    EXPECT_FALSE(document.HasLinkAt(0, 0, 0, 0));
    EXPECT_EQ(document.verticalJustification, 0);
    EXPECT_EQ(document.laidOut, 0);
    EXPECT_EQ(document.GetLastParagraph(), nullptr);

    document.SetLastRunText(L"x"); // no paragraph: nothing happens
    document.AddParagraph(std::make_shared<TextParagraph>());
    // laidOut is set by hand so the test can show that the call on a run-less paragraph leaves it
    // at 1.
    document.laidOut = 1;
    document.SetLastRunText(L"x"); // no run: nothing happens
    EXPECT_EQ(document.laidOut, 1);
    EXPECT_EQ(document.GetPlainText(), L"");
}

TEST(TextDocument, RunDefaultsAndStyleCopy)
{
    TextRun run;
    // Pins the defaults of a fresh run: height 24, weight 400, character set 1, face Arial, no
    // text and a zero text color.
    EXPECT_EQ(run.font.lfHeight, 24);
    EXPECT_EQ(run.font.lfWidth, 0);
    EXPECT_EQ(run.font.lfWeight, 400);
    EXPECT_EQ(run.font.lfCharSet, 1);
    EXPECT_EQ(run.font.lfItalic, 0);
    EXPECT_EQ(run.GetFaceName(), L"Arial");
    EXPECT_EQ(run.hasText, 0);
    EXPECT_EQ(run.key, 0);
    EXPECT_EQ(run.textColor, 0u);

    TextRun styled;
    styled.SetText(L"styled text");
    styled.font.lfHeight = 40;
    styled.font.lfWeight = 700;
    styled.font.lfItalic = 1;
    styled.SetFaceName(L"Liberation Serif");
    styled.characterSpacing = 3;
    styled.key = 1;
    styled.outline = 2;
    styled.shadowX = 4;
    styled.shadowY = 5;
    styled.extrudeX = 6;
    styled.extrudeY = 7;
    styled.hasBackground = 1;
    styled.sizeInPixels = 1;
    styled.hasLink = 1;
    styled.bold = 1;
    styled.linkTarget = CStringW(L"https://example.org/");
    styled.textColor = 0x0000FF;
    styled.backgroundColor = 0x00FF00;
    styled.outlineColor = 0xFF0000;
    styled.shadowColor = 0x010203;
    styled.extrudeColor = 0x040506;

    // The receiving run's own text is set first, to show that CopyStyle leaves it alone while
    // copying every style field, including link target and all five colors.
    TextRun copy;
    copy.SetText(L"own");
    copy.CopyStyle(&styled);
    EXPECT_EQ(copy.text, L"own"); // text and has-text stay
    EXPECT_EQ(copy.hasText, 1);
    EXPECT_EQ(copy.font.lfHeight, 40);
    EXPECT_EQ(copy.font.lfWeight, 700);
    EXPECT_EQ(copy.font.lfItalic, 1);
    EXPECT_EQ(copy.GetFaceName(), L"Liberation Serif");
    EXPECT_EQ(copy.characterSpacing, 3);
    EXPECT_EQ(copy.key, 1);
    EXPECT_EQ(copy.outline, 2);
    EXPECT_EQ(copy.shadowX, 4);
    EXPECT_EQ(copy.shadowY, 5);
    EXPECT_EQ(copy.extrudeX, 6);
    EXPECT_EQ(copy.extrudeY, 7);
    EXPECT_EQ(copy.hasBackground, 1);
    EXPECT_EQ(copy.sizeInPixels, 1);
    EXPECT_EQ(copy.hasLink, 1);
    EXPECT_EQ(copy.bold, 1);
    EXPECT_EQ(copy.linkTarget, L"https://example.org/");
    EXPECT_EQ(copy.textColor, 0x0000FFu);
    EXPECT_EQ(copy.backgroundColor, 0x00FF00u);
    EXPECT_EQ(copy.outlineColor, 0xFF0000u);
    EXPECT_EQ(copy.shadowColor, 0x010203u);
    EXPECT_EQ(copy.extrudeColor, 0x040506u);

    TextRun blank;
    // A null style source changes nothing: the run keeps its defaults and stays without text.
    blank.CopyStyle(nullptr);
    EXPECT_EQ(blank.font.lfHeight, 24);
    EXPECT_EQ(blank.hasText, 0);
    EXPECT_EQ(blank.text, L"");
}

TEST(TextDocument, FaceNamesAreCutToTheRecord)
{
    TextRun run;
    // The face name keeps at most 31 UTF-16 units, so 40 digits are cut to the first 31.
    run.SetFaceName(L"0123456789012345678901234567890123456789");
    EXPECT_EQ(run.GetFaceName(), L"0123456789012345678901234567890"); // 31 characters
    // A character beyond the BMP takes two units and is never cut in half.
    run.SetFaceName(std::wstring(30, L'a') + L"\U0001F600");
    // 30 units plus a two-unit surrogate pair would be 32, over the limit, so the whole pair is
    // dropped.
    EXPECT_EQ(run.GetFaceName(), std::wstring(30, L'a'));
    run.SetFaceName(L"");
    EXPECT_EQ(run.GetFaceName(), L"");
}

TEST(TextDocument, ParagraphTextRangesCountUtf16Units)
{
    // "a😀" is three UTF-16 units, "bc" two.
    const auto paragraph = MakeParagraph({L"a\U0001F600", L"", L"bc"});
    EXPECT_EQ(paragraph->GetText(), L"a\U0001F600bc");

    struct Case {
        int start, length;
        const wchar_t* want;
    } ranges[] = {
        {0, -1, L"a\U0001F600bc"},
        {-5, 1, L"a"},
        {1, 2, L"\U0001F600"},
        {3, -1, L"bc"},
        {3, 1, L"b"},
        {4, 9, L"c"},
        {9, 1, L""},
        {0, 0, L""},
    };
    // A negative start clamps to 0, and length -1 runs to the end. A range reaching past the end
    // is cut, and a start past the end yields an empty string.
    for (const auto& c : ranges)
        EXPECT_EQ(paragraph->GetTextRange(c.start, c.length), c.want) << c.start << "," << c.length;

    struct RunRange {
        int index, offset, length;
    } runs[] = {{0, 0, 3}, {1, 3, 0}, {2, 3, 2}, {3, 5, 0}, {-1, 0, 0}};
    for (const auto& r : runs) {
        // The outputs start at -7, so every case shows that both are written, including the
        // negative index, which gets offset 0 and length 0.
        int offset = -7, length = -7;
        paragraph->GetRunRange(r.index, offset, length);
        EXPECT_EQ(offset, r.offset) << r.index;
        EXPECT_EQ(length, r.length) << r.index;
    }
}

TEST(TextDocument, ParagraphRunQueriesAndAttributes)
{
    auto paragraph = MakeParagraph({L"\u00B7", L"item", L"more"});
    paragraph->GetRuns()[1]->key = 1;
    paragraph->GetRuns()[2]->key = 1;
    // Runs default to key 0, so only the bullet run matches key 0 once the other two are set to 1.
    const auto bullets = paragraph->GetRunsWithKey(0);
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_EQ(bullets[0]->text, L"\u00B7");
    const auto items = paragraph->GetRunsWithKey(1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]->text, L"more");
    EXPECT_EQ(paragraph->GetLastRun()->text, L"more");
    EXPECT_TRUE(paragraph->HasTextRun());

    TextParagraph empty;
    EXPECT_EQ(empty.GetLastRun(), nullptr);
    EXPECT_FALSE(empty.HasTextRun());
    empty.AddRun(std::make_unique<TextRun>());
    EXPECT_FALSE(empty.HasTextRun()); // a run without text
    // AddRun(nullptr) returns null and stores nothing, so the count stays 1.
    EXPECT_EQ(empty.AddRun(nullptr), nullptr);
    EXPECT_EQ(empty.GetRuns().size(), 1u);

    TextParagraph source;
    source.alignment = 2;
    source.lineSpacing = 12;
    source.listIndents = {{0, 20}, {1, 40}};
    source.AddRun(std::make_unique<TextRun>());
    TextParagraph target;
    target.listIndents = {{0, 1}};
    // Only the scalar attributes come across: alignment and line spacing.
    target.CopyAttributes(&source);
    EXPECT_EQ(target.alignment, 2);
    EXPECT_EQ(target.lineSpacing, 12);
    EXPECT_EQ(target.listIndents, (std::map<int, int>{{0, 1}})); // never the indents
    EXPECT_TRUE(target.GetRuns().empty());                       // never the runs
    // A null source leaves the target as it was.
    target.CopyAttributes(nullptr);
    EXPECT_EQ(target.alignment, 2);
}

TEST(TextDocument, RemoveEmptyRunsNeedsTwoRuns)
{
    struct Case {
        std::initializer_list<const wchar_t*> runs;
        const wchar_t* want;
    } cases[] = {
        {{L""}, L"[]"},    // one empty run is kept
        {{L"", L""}, L""}, // two empty runs both go
        {{L"a", L"", L"b", L""}, L"[a][b]"},
        {{L"a"}, L"[a]"},
    };
    // Empty runs are removed only when the paragraph has at least two runs. Then every empty run
    // goes, even if that leaves no runs.
    for (const auto& c : cases) {
        auto paragraph = MakeParagraph(c.runs);
        paragraph->RemoveEmptyRuns();
        EXPECT_EQ(RunTexts(*paragraph), c.want);
    }

    TextDocument document;
    document.AddParagraph(MakeParagraph({L"", L""}));
    document.AddParagraph(MakeParagraph({L"", L"x"}));
    // The document applies the same rule to each of its paragraphs.
    document.RemoveEmptyRuns();
    EXPECT_EQ(RunTexts(*document.GetParagraphs()[0]), L"");
    EXPECT_EQ(RunTexts(*document.GetParagraphs()[1]), L"[x]");
}

TEST(TextDocument, PlainTextAndLastRunText)
{
    TextDocument document;
    document.AddParagraph(MakeParagraph({L"one", L" two"}));
    document.AddParagraph(MakeParagraph({L"three"}));
    // Paragraphs are joined with no separator between them.
    EXPECT_EQ(document.GetPlainText(), L"one twothree");

    document.laidOut = 1;
    // The call replaces the last run's text in the last paragraph, marks it as having text, and
    // resets laidOut to 0.
    document.SetLastRunText(L"four");
    EXPECT_EQ(document.laidOut, 0);
    EXPECT_EQ(document.GetPlainText(), L"one twofour");
    EXPECT_EQ(document.GetLastParagraph()->GetLastRun()->hasText, 1);
}

TEST(TextDocument, PieceEndsAndParagraphDone)
{
    // "hello" is 5 units, and the space plus the emoji are 3, so 8 in all.
    const auto paragraph = MakeParagraph({L"hello", L" \U0001F600"}); // 8 UTF-16 units
    // GetEnd is -1 for a piece running to the paragraph end. Otherwise it is start plus length,
    // with a start of -1 taken as 0. The paragraph is done once the piece reaches its end, 8 here,
    // and a piece of length 0 does not count.
    struct Case {
        int start, length, end;
        bool done;
    } cases[] = {
        {-1, -1, -1, true}, {5, -1, -1, true}, // to the end, whatever the start
        {-1, 8, 8, true},   {0, 7, 7, false},  {3, 5, 8, true}, {2, 3, 5, false}, {-1, 0, 0, false}, // nothing fitted
    };
    for (const auto& c : cases) {
        TextDocument document;
        document.AddParagraph(paragraph);
        document.AddPiece(MakePiece(paragraph, c.start, c.length));
        EXPECT_EQ(document.GetPieces().back()->GetEnd(), c.end) << c.start << "," << c.length;
        EXPECT_EQ(document.IsParagraphDone(paragraph.get()), c.done) << c.start << "," << c.length;
    }
}

TEST(TextDocument, ClipRangeMakesRangesRelativeToThePiece)
{
    struct Case {
        int pieceStart, pieceLength, start, length;
        bool overlaps;
        int wantStart, wantLength;
    } cases[] = {
        // A piece that runs to the end of its paragraph.
        {10, -1, 7, 5, true, 0, 2},  // starts three before the piece: start 0, length less three
        {10, -1, 12, 4, true, 2, 4}, // inside: moved, length unchanged
        {10, -1, 5, 5, false, 0, 0}, // ends where the piece starts
        {-1, -1, 0, 3, true, 0, 3},  // a start of -1 counts as 0
        // A piece of a given length: 10 to 20.
        {10, 10, 5, 20, true, 0, 10}, // covers the piece
        {10, 10, 5, 8, true, 0, 3},   // reaches into it
        {10, 10, 15, 10, true, 5, 5}, // cut at the piece's end
        {10, 10, 12, 3, true, 2, 3},  // wholly inside
        {10, 10, 20, 4, false, 0, 0}, // starts at the end
        {10, 10, 2, 8, false, 0, 0},  // ends at the start
    };
    // ClipRange turns a paragraph range into piece-relative units and cuts it to the piece. For
    // piece 10..20, range 15..25 becomes start 5, length 5. It returns false when the ranges only
    // touch.
    for (const auto& c : cases) {
        // A piece with no paragraph is enough for these cases.
        DrawInfo piece(nullptr);
        piece.start = c.pieceStart;
        piece.length = c.pieceLength;
        int start = c.start, length = c.length;
        EXPECT_EQ(piece.ClipRange(start, length), c.overlaps) << c.pieceStart << "/" << c.start;
        // The outputs are checked only when the ranges overlap.
        if (c.overlaps) {
            EXPECT_EQ(start, c.wantStart) << c.pieceStart << "/" << c.start;
            EXPECT_EQ(length, c.wantLength) << c.pieceStart << "/" << c.start;
        }
    }
}

TEST(TextDocument, ListBlocksMoveSidewaysByTheirAlignment)
{
    struct Case {
        int alignment;
        float shift;
    } cases[] = {{0, 20}, {2, 40}, {1, 0}, {7, 0}};
    // The shift comes from the widest list piece's unused room, 100 - 60 = 40. Alignment 0 moves
    // both list pieces by half of it (20), alignment 2 by all 40, and 1 or 7 not at all.
    for (const auto& c : cases) {
        TextDocument document;
        const auto first = MakeParagraph({L"a"});
        const auto second = MakeParagraph({L"b"});
        const auto outside = MakeParagraph({L"c"});
        auto list = std::make_shared<ListInfo>();
        list->alignment = c.alignment;
        list->AddParagraph(first);
        list->AddParagraph(second);
        document.AddListBlock(list);
        // The widest piece ends 40 short of the room it was offered.
        document.AddPiece(MakePiece(first, -1, -1, 10, 60, 100));
        document.AddPiece(MakePiece(second, -1, -1, 10, 30, 100));
        // This piece's paragraph is outside the list, so its left stays 0.
        document.AddPiece(MakePiece(outside, -1, -1, 0, 10, 100));
        document.AlignLinePieces();
        EXPECT_FLOAT_EQ(document.GetPieces()[0]->left, 10 + c.shift) << c.alignment;
        EXPECT_FLOAT_EQ(document.GetPieces()[1]->left, 10 + c.shift) << c.alignment;
        EXPECT_FLOAT_EQ(document.GetPieces()[2]->left, 0) << c.alignment;
    }
}

TEST(TextDocument, LayoutExtentRoundsUp)
{
    TextDocument document;
    const auto paragraph = MakeParagraph({L"x"});
    auto wide = MakePiece(paragraph, -1, 3, 2.5f, 100.2f);
    wide->top = 0;
    wide->height = 10;
    auto last = MakePiece(paragraph, 3, -1, 0, 20.f);
    last->top = 10;
    last->height = 12.25f;
    document.AddPiece(wide);
    document.AddPiece(last);
    EXPECT_EQ(document.GetLayoutWidth(), 103); // ceil(2.5 + 100.2)
    EXPECT_EQ(document.GetLayoutHeight(), 23); // ceil(10 + 12.25), the last piece
    // Both pieces belong to the paragraph, and a null paragraph matches none.
    EXPECT_EQ(document.GetParagraphPieces(paragraph.get()).size(), 2u);
    EXPECT_TRUE(document.GetParagraphPieces(nullptr).empty());

    // With the last piece gone, the height comes from the first piece: 0 + 10.
    document.RemoveLastPiece();
    EXPECT_EQ(document.GetLayoutHeight(), 10);
    // With no pieces left the width drops back to 0.
    document.ClearPieces();
    EXPECT_EQ(document.GetLayoutWidth(), 0);
}

TEST(TextDocument, LinkUnderAPoint)
{
    TextDocument document;
    auto paragraph = MakeParagraph({L"see ", L"here", L" and ", L"there"});
    TextRun* here = paragraph->GetRuns()[1].get();
    here->hasLink = 1;
    here->linkTarget = CStringW(L"https://here.example/");
    TextRun* plain = paragraph->GetRuns()[2].get(); // an area without a link flag
    TextRun* there = paragraph->GetRuns()[3].get();
    there->hasLink = 1;
    there->linkTarget = CStringW(L"https://there.example/");
    document.AddParagraph(paragraph);

    // The piece's left of 100 and top of 50, plus a verticalOffset of 5, shift the area
    // coordinates by (100, 55).
    auto piece = MakePiece(paragraph, -1, -1, 100);
    piece->top = 50;
    piece->linkAreas.emplace_back(10.f, 0.f, 40.9f, 20.f, here); // x 110..140, y 55..75 after the offset
    piece->linkAreas.emplace_back(45.f, 0.f, 60.f, 20.f, plain);
    piece->linkAreas.emplace_back(60.f, 0.f, 90.f, 20.f, there);
    document.AddPiece(piece);
    document.verticalOffset = 5;

    struct Case {
        int x, y;
        const wchar_t* want;
    } cases[] = {
        {110, 55, L"https://here.example/"},
        {139, 74, L"https://here.example/"},
        {140, 60, L""}, // right edge excluded (40.9 truncated to 40)
        {120, 75, L""}, // bottom edge excluded
        {120, 54, L""}, // above: the vertical offset counts
        {150, 60, L""}, // an area whose run has no link
        {165, 60, L"https://there.example/"},
    };
    for (const auto& c : cases) {
        // The point is given in window coordinates, with the text at (1000, 2000).
        EXPECT_EQ(document.GetLinkAt(c.x + 1000, c.y + 2000, 1000, 2000), c.want) << c.x << "," << c.y;
        // HasLinkAt is true exactly where GetLinkAt returns a non-empty target.
        EXPECT_EQ(document.HasLinkAt(c.x + 1000, c.y + 2000, 1000, 2000), *c.want != 0) << c.x << "," << c.y;
    }

    float left, top, right, bottom;
    // GetRect returns the stored float edges: 40.9, not the 40 that the hit test uses.
    piece->linkAreas[0].GetRect(left, top, right, bottom);
    EXPECT_FLOAT_EQ(left, 10.f);
    EXPECT_FLOAT_EQ(right, 40.9f);
}

TEST(TextDocument, LinkInAnAttachedLineLayout)
{
    TextDocument document;
    auto paragraph = MakeParagraph({L"ticker"});
    TextRun* run = paragraph->GetRuns()[0].get();
    run->hasLink = 1;
    run->linkTarget = CStringW(L"item-link");
    document.AddParagraph(paragraph);
    // textOriginX shifts the line layout's boxes horizontally.
    document.textOriginX = 300;

    auto layout = std::make_shared<LineLayout>();
    layout->originY = 10;
    LineLayout::Line line;
    line.top = 5;
    line.height = 20;
    LineLayout::Item item;
    item.xOffset = 7;
    // 300 + 7 + 3 = 310 starts the box, and 50 more ends it at 360. originY 10 plus the line top 5
    // gives y 15, and the height of 20 ends it at 35.
    item.boxes.push_back({3.f, 50.f, run});
    line.items.push_back(item);
    layout->lines.push_back(line);
    document.lineLayout = layout;

    // The box spans x 310..360 and y 15..35; the point is not moved by the
    // origin arguments.
    EXPECT_EQ(document.GetLinkAt(310, 15, 999, 999), L"item-link");
    EXPECT_EQ(document.GetLinkAt(359, 34, 0, 0), L"item-link");
    // The right edge at 360 and the row just above the top both miss.
    EXPECT_EQ(document.GetLinkAt(360, 20, 0, 0), L"");
    EXPECT_EQ(document.GetLinkAt(320, 14, 0, 0), L"");
    // Clearing the run's link flag removes the hit, though the box still covers the point.
    run->hasLink = 0;
    EXPECT_FALSE(document.HasLinkAt(320, 20, 0, 0));
}

TEST(TextDocument, ParagraphsOutliveTheDocumentInTheirPieces)
{
    std::shared_ptr<DrawInfo> piece;
    {
        TextDocument document;
        document.AddParagraph(MakeParagraph({L"kept"}));
        // DrawInfo holds the paragraph by shared pointer, and the test checks that it is still
        // readable after the document is destroyed.
        piece = std::make_shared<DrawInfo>(document.GetLastParagraph());
        document.AddPiece(piece);
    }
    ASSERT_NE(piece->paragraph, nullptr);
    EXPECT_EQ(piece->paragraph->GetText(), L"kept");
    // A piece built from just a paragraph starts with start and length -1 and width 0.
    EXPECT_EQ(piece->length, -1);
    EXPECT_EQ(piece->start, -1);
    EXPECT_EQ(piece->width, 0.f);
}

TEST(FontCase, ModesOverOneText)
{
    struct Case {
        int mode;
        const wchar_t* in;
        const wchar_t* want;
    } cases[] = {
        {1, L"Straße über", L"STRASSE \u00DCBER"}, // full mapping: ß becomes SS
        {3, L"\u00C9COLE ABC", L"\u00E9cole abc"},
        {3, L"\u039F\u0394\u039F\u03A3", L"\u03BF\u03B4\u03BF\u03C2"}, // final sigma
        {2, L"hELLO wORLD", L"Hello World"},
        {2, L"don't STOP", L"Don't Stop"}, // an apostrophe inside a word
        {2, L"rock'n'roll-band 2go", L"Rock'n'roll-Band 2Go"},
        {2, L"e\u0301COLE", L"E\u0301cole"}, // a combining accent stays in its word
        {2, L"\u01C6ungla", L"\u01C5ungla"}, // the title-case form of a digraph
        {4, L"one. two? THREE", L"One. Two? Three"},
        {4, L"hi!! (yes) ok.\u00A0\u00E9T\u00C9", L"Hi!! (Yes) ok.\u00A0\u00C9t\u00E9"},
        {4, L"1ST PLACE. 2nd", L"1st place. 2nd"},
        {0, L"MiXeD", L"MiXeD"},
        {5, L"MiXeD", L"MiXeD"},
        {1, L"", L""},
    };
    // The rows show mode 1 as full upper case and 3 as lower case, with the final-sigma rule. Mode
    // 2 capitalises each word, where an apostrophe does not split a word but a hyphen does. Mode 4
    // capitalises each sentence start and lowers the rest. Modes 0 and 5 leave the text as is.
    for (const auto& c : cases)
        EXPECT_EQ(ApplyFontCase(CStringW(c.in), c.mode).Str(), c.want) << c.mode;
}

TEST(FontCase, DoesNotDependOnTheProcessLocale)
{
    QvTest::ScopedEnv lang("LANG", "tr_TR.UTF-8");
    QvTest::ScopedEnv all("LC_ALL", "tr_TR.UTF-8");
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default locale is switched to Turkish as well, because its i/I mapping differs. The
    // expected results use the mapping that applies without a locale.
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(ApplyFontCase(L"istanbul", 1), L"ISTANBUL"); // no dotted capital I
    EXPECT_EQ(ApplyFontCase(L"IRMAK", 3), L"irmak");       // no dotless i
    EXPECT_EQ(ApplyFontCase(L"izmir", 2), L"Izmir");
    // Puts ICU's default back. The ScopedEnv objects restore the variables when they go out of
    // scope.
    icu::Locale::setDefault(saved, status);
}

TEST(FontCase, WordsAndSentencesRunOnAcrossRuns)
{
    // A word split over two styled runs stays one word; a sentence goes on
    // into the next run.
    auto title = MakeParagraph({L"hE", L"LLO wORLD"});
    // "hE" and "LLO" form one word across runs, so the second run's first letter stays lower.
    title->ApplyFontCase(2);
    EXPECT_EQ(RunTexts(*title), L"[He][llo World]");

    auto sentence = MakeParagraph({L"one TWO ", L"THREE. four"});
    // The sentence carries into the second run: "three" stays lower and "four" is capitalised
    // after the period.
    sentence->ApplyFontCase(4);
    EXPECT_EQ(RunTexts(*sentence), L"[One two ][three. Four]");

    // Each paragraph starts afresh; a run alone always starts its text.
    TextDocument document;
    document.AddParagraph(MakeParagraph({L"end."}));
    document.AddParagraph(MakeParagraph({L"nEXT"}));
    // Each paragraph starts its own sentence, so "nEXT" becomes "Next".
    document.ApplyFontCase(4);
    EXPECT_EQ(document.GetPlainText(), L"End.Next");

    TextRun run;
    run.SetText(L"lo wORLD");
    // A lone run starts its own text, so "lo" gets a capital though it could be the tail of a
    // word.
    run.ApplyFontCase(2);
    EXPECT_EQ(run.text, L"Lo World");
}
