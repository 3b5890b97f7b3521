/*
 * Tests StyleBlock, which holds one block of text style settings and writes them as keyword lines
 * (FONT, STYLE, JUSTIFY, effects, pens, spacing, wrap, paths, padding, case) in a fixed order,
 * indented two spaces per level. Most settings are optional, and a line is left out while its
 * value is unset or zero. The exception is a StyleWriteCarry passed across successive writes,
 * which makes a zero effect or spacing appear once after a non-zero one. Copying clones the pens,
 * the padding and the font variable but shares the size and the font paths. Assign takes over only
 * some members and shares pens, and Reset with or without defaults decides what survives. PenSet's
 * copy, assign and writing are tested too.
 */
#include "Lib/model/TextStyleBlock.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QvTest::Num;
using QvTest::RedOf;
using QvTest::Rgb;
using QvTest::Txt;
using QvTest::Written;

// Indent 1 gives the two-space prefix that every expected line below carries; a null carry means
// no zero line is forced.
std::wstring WriteBlock(const StyleBlock& block, StyleWriteCarry* carry = nullptr, int indent = 1)
{
    return Written([&](std::wostream& out) { block.Write(out, carry, indent); });
}

// Reset(true) fills in the defaults: face Arial, size 50, centred, white text pen and black
// outline, shadow and extrude pens.
StyleBlock Defaults()
{
    StyleBlock block;
    block.Reset(true);
    return block;
}

TEST(StyleBlock, NewBlockIsUnsetAndWritesNothing)
{
    // A fresh block has every optional member unset, so Write emits nothing at all.
    StyleBlock block;
    EXPECT_TRUE(block.face.IsEmpty());
    EXPECT_FALSE(block.size);
    EXPECT_FALSE(block.textWrap);
    EXPECT_FALSE(block.normalPens.Any());
    EXPECT_EQ(block.letterCase, FONTCASE_UNCHANGED);
    EXPECT_EQ(WriteBlock(block), L"");
}

TEST(StyleBlock, DefaultsWriteFontJustifyAndTextPenOnly)
{
    // Only FONT, JUSTIFY and APEN appear: the other default pens wait for their effects, and zero
    // effects and spacings are not written without a carry.
    EXPECT_EQ(WriteBlock(Defaults()), L"  FONT \"Arial\" 50\n"
                                      L"  JUSTIFY CENTER VCENTER\n"
                                      L"  APEN 255 255 255\n");
}

// One row per keyword form of the FONT group; each starts from the defaults
// (whose own three lines are left out of the expected text where the row
// changes nothing of them).
TEST(StyleBlock, WritesEachKeywordForm)
{
    const std::wstring kFont = L"  FONT \"Arial\" 50\n";
    const std::wstring kJustify = L"  JUSTIFY CENTER VCENTER\n";
    const std::wstring kApen = L"  APEN 255 255 255\n";
    // Each row names its case, changes a fresh default block and gives the whole expected output.
    const struct {
        const char* what;
        std::function<void(StyleBlock&)> setUp;
        std::wstring expected;
    } rows[] = {
        {"font variable",
         [](StyleBlock& b) { b.fontVariable = std::make_shared<QvLib::FontPlaceholder>(CStringW(L"corp")); },
         L"  FONT $corp 50\n" + kJustify + kApen},
        {"size variable", [](StyleBlock& b) { b.size = std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"big")); },
         L"  FONT \"Arial\" $big\n" + kJustify + kApen},
        {"face with quotes and a caret escaped", [](StyleBlock& b) { b.face = CStringW(L"My \"Face\"^2"); },
         L"  FONT \"My ^\"Face^\"^^2\" 50\n" + kJustify + kApen},
        {"no face, no font variable", [](StyleBlock& b) { b.face.Empty(); }, kJustify + kApen},
        {"no size", [](StyleBlock& b) { b.size.reset(); }, kJustify + kApen},
        {"bold and underline",
         [](StyleBlock& b) {
             // The STYLE value adds up flag bits: bold 1 plus underline 4 gives 5, and with italic
             // 2 and flag12 4096 all four give 4103.
             b.bold = true;
             b.underline = true;
         },
         kFont + L"  STYLE 5\n" + kJustify + kApen},
        {"bit 12 alone", [](StyleBlock& b) { b.flag12 = true; }, kFont + L"  STYLE 4096\n" + kJustify + kApen},
        {"all four", [](StyleBlock& b) { b.bold = b.italic = b.underline = b.flag12 = true; },
         kFont + L"  STYLE 4103\n" + kJustify + kApen},
        {"justify left top",
         [](StyleBlock& b) {
             // Horizontal 1 writes LEFT and vertical 1 TOP; the defaults' 0 writes CENTER and
             // VCENTER.
             b.horizontalJustify = 1;
             b.verticalJustify = 1;
         },
         kFont + L"  JUSTIFY LEFT TOP\n" + kApen},
        {"justify right, no vertical",
         [](StyleBlock& b) {
             // Horizontal 2 writes RIGHT; with vertical unset, JUSTIFY ends after the horizontal
             // word.
             b.horizontalJustify = 2;
             b.verticalJustify.reset();
         },
         kFont + L"  JUSTIFY RIGHT\n" + kApen},
        {"justify 7 is the bare word",
         [](StyleBlock& b) {
             // Horizontal 7 writes no word of its own, so only BOTTOM, for vertical 2, follows
             // JUSTIFY.
             b.horizontalJustify = 7;
             b.verticalJustify = 2;
         },
         kFont + L"  JUSTIFY BOTTOM\n" + kApen},
        {"vertical alone not written", [](StyleBlock& b) { b.horizontalJustify.reset(); }, kFont + kApen},
        {"outline with its pen", [](StyleBlock& b) { b.outline = 3; },
         kFont + kJustify + L"  OUTLINE 3\n" + kApen + L"  OPEN 0 0 0\n"},
        {"shadow with its pen",
         [](StyleBlock& b) {
             // A non-zero X is enough to write SHADOW, and that brings the SPEN line after APEN.
             b.shadowX = 2;
             b.shadowY = 0;
         },
         kFont + kJustify + L"  SHADOW 2 0\n" + kApen + L"  SPEN 0 0 0\n"},
        {"shadow with one part unset",
         [](StyleBlock& b) {
             // With Y unset, both SHADOW and SPEN are left out even though X is 2.
             b.shadowX = 2;
             b.shadowY.reset();
         },
         kFont + kJustify + kApen},
        {"extrude with its pen",
         [](StyleBlock& b) {
             // Negative offsets are written as they are.
             b.extrudeX = -1;
             b.extrudeY = 4;
         },
         kFont + kJustify + L"  EXTRUDE -1 4\n" + kApen + L"  EPEN 0 0 0\n"},
        {"hover and clicked pens always",
         [](StyleBlock& b) {
             // Hover and clicked pens are written whenever they are set, each with its prefix,
             // after the normal pens and whatever the effects.
             b.hoverPens.text = Rgb(1, 2, 3);
             b.hoverPens.outline = Rgb(4, 5, 6);
             b.clickedPens.extrude = Rgb(7, 8, 9);
         },
         kFont + kJustify + kApen + L"  HOVER_APEN 1 2 3\n  HOVER_OPEN 4 5 6\n  CLICKED_EPEN 7 8 9\n"},
        {"cspace has a trailing blank", [](StyleBlock& b) { b.characterSpacing = 3; },
         kFont + kJustify + kApen + L"  CSPACE 3 \n"},
        {"lspace", [](StyleBlock& b) { b.lineSpacing = -2; }, kFont + kJustify + kApen + L"  LSPACE -2\n"},
        {"textwrap 1", [](StyleBlock& b) { b.textWrap = 1; }, kFont + kJustify + kApen + L"  TEXTWRAP 1\n"},
        {"textwrap 2 not written", [](StyleBlock& b) { b.textWrap = 2; }, kFont + kJustify + kApen},
        {"scaletofit 3", [](StyleBlock& b) { b.scaleToFit = 3; }, kFont + kJustify + kApen + L"  SCALETOFIT 3\n"},
        {"scaletofit negative not written", [](StyleBlock& b) { b.scaleToFit = -1; }, kFont + kJustify + kApen},
        {"font paths end with a blank",
         [](StyleBlock& b) {
             // A literal path is quoted, a placeholder is written as $name, and the line ends with
             // a blank after the last path.
             b.AddFontPath(Txt(L"fonts\\a.ttf"));
             b.AddFontPath(std::make_shared<QvLib::TextPlaceholder>(CStringW(L"fontfile")));
         },
         kFont + kJustify + kApen + L"  FONTPATH \"fonts\\a.ttf\" $fontfile \n"},
        {"padding of four equal constants",
         [](StyleBlock& b) {
             // Four equal constants collapse to one number.
             b.padding = {Num(4), Num(4), Num(4), Num(4)};
         },
         kFont + kJustify + kApen + L"  PADDING 4\n"},
        {"padding of four values",
         [](StyleBlock& b) {
             b.padding = {Num(1), Num(2), Num(3), Num(4)};
         },
         kFont + kJustify + kApen + L"  PADDING 1 2 3 4\n"},
        {"padding of placeholders keeps every name",
         [](StyleBlock& b) {
             // Placeholders are not collapsed into one value.
             b.padding = {std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"l")),
                          std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"t")),
                          std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"r")),
                          std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"b"))};
         },
         kFont + kJustify + kApen + L"  PADDING $l $t $r $b\n"},
        {"padding with one variable among equal constants",
         [](StyleBlock& b) {
             // One variable among the sides stops the collapse, even though the three constants
             // are equal.
             b.padding = {Num(0), std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"t")), Num(0), Num(0)};
         },
         kFont + kJustify + kApen + L"  PADDING 0 $t 0 0\n"},
        {"padding with only some sides",
         [](StyleBlock& b) {
             // With only left and top set, just the left value 6 is written.
             b.padding = {Num(6), Num(7), nullptr, nullptr};
         },
         kFont + kJustify + kApen + L"  PADDING 6\n"},
        {"padding without left",
         [](StyleBlock& b) {
             // Without a left side nothing is written, whatever the other sides hold.
             b.padding = {nullptr, Num(7), Num(8), Num(9)};
         },
         kFont + kJustify + kApen},
        {"fontcase upper", [](StyleBlock& b) { b.letterCase = 1; }, kFont + kJustify + kApen + L"  FONTCASE UPPER\n"},
        {"fontcase title", [](StyleBlock& b) { b.letterCase = 2; }, kFont + kJustify + kApen + L"  FONTCASE TITLE\n"},
        {"fontcase lower", [](StyleBlock& b) { b.letterCase = 3; }, kFont + kJustify + kApen + L"  FONTCASE LOWER\n"},
        {"fontcase sentence", [](StyleBlock& b) { b.letterCase = 4; },
         kFont + kJustify + kApen + L"  FONTCASE SENTENCE\n"},
        {"fontcase outside the table", [](StyleBlock& b) { b.letterCase = 5; }, kFont + kJustify + kApen},
    };
    // Each row starts from fresh defaults so no row leaks into the next; the row name tags any
    // failure.
    for (const auto& row : rows) {
        StyleBlock block = Defaults();
        row.setUp(block);
        EXPECT_EQ(WriteBlock(block), row.expected) << row.what;
    }
}

TEST(StyleBlock, PaddingOfFourReferenceVariablesWritesAllFour)
{
    StyleBlock block;
    // The expected line is built from each side's own Write, so it holds whatever form a reference
    // variable writes.
    std::wstring expected = L"  PADDING ";
    const wchar_t* names[] = {L"a", L"b", L"c", L"d"};
    for (std::size_t i = 0; i < 4; ++i) {
        // All four refer to one variable, so their current values are equal.
        block.padding[i] = std::make_shared<QvLib::NumberRefVariable>(CStringW(names[i]), CStringW(L"gap"));
        if (i > 0) expected += L' ';
        expected += Written([&](std::wostream& out) { block.padding[i]->Write(out, 0); });
    }
    // Four equal values from variables still give four entries, unlike four equal constants.
    EXPECT_EQ(WriteBlock(block), expected + L"\n");
}

TEST(StyleBlock, LinesComeInTheirOrder)
{
    StyleBlock block = Defaults();
    block.letterCase = 3;
    block.padding = {Num(1), Num(2), Num(3), Num(4)};
    block.AddFontPath(Txt(L"f.ttf"));
    block.scaleToFit = 1;
    block.textWrap = 1;
    block.lineSpacing = 1;
    block.characterSpacing = 1;
    block.clickedPens.text = Rgb(3, 3, 3);
    block.hoverPens.text = Rgb(2, 2, 2);
    block.extrudeX = block.extrudeY = 1;
    block.shadowX = block.shadowY = 1;
    block.outline = 1;
    block.italic = true;
    // Members were set in roughly the reverse order, yet the lines keep their fixed order; indent
    // 0 writes no prefix, and the non-zero effects bring OPEN, SPEN and EPEN after APEN.
    EXPECT_EQ(WriteBlock(block, nullptr, 0), L"FONT \"Arial\" 50\n"
                                             L"STYLE 2\n"
                                             L"JUSTIFY CENTER VCENTER\n"
                                             L"OUTLINE 1\n"
                                             L"SHADOW 1 1\n"
                                             L"EXTRUDE 1 1\n"
                                             L"APEN 255 255 255\n"
                                             L"OPEN 0 0 0\n"
                                             L"SPEN 0 0 0\n"
                                             L"EPEN 0 0 0\n"
                                             L"HOVER_APEN 2 2 2\n"
                                             L"CLICKED_APEN 3 3 3\n"
                                             L"CSPACE 1 \n"
                                             L"LSPACE 1\n"
                                             L"TEXTWRAP 1\n"
                                             L"SCALETOFIT 1\n"
                                             L"FONTPATH \"f.ttf\" \n"
                                             L"PADDING 1 2 3 4\n"
                                             L"FONTCASE LOWER\n");
}

// The carry makes a zero effect or spacing written once after a non-zero one,
// so that a reader of the following blocks does not carry the old value on.
TEST(StyleBlock, CarryWritesAZeroOnceAfterANonZeroValue)
{
    const struct {
        const char* what;
        // Points at the carry member that each row's line sets and clears.
        bool StyleWriteCarry::*flag;
        std::function<void(StyleBlock&, std::int32_t)> set;
        std::wstring nonZeroLine;
        std::wstring zeroLines;
    } rows[] = {
        {"outline", &StyleWriteCarry::outlineWritten, [](StyleBlock& b, std::int32_t v) { b.outline = v; },
         L"  OUTLINE 2\n", L"  OUTLINE 0\n"},
        {"shadow", &StyleWriteCarry::shadowWritten,
         [](StyleBlock& b, std::int32_t v) {
             // Only X is non-zero here; either part being non-zero is enough for SHADOW.
             b.shadowX = v;
             b.shadowY = 0;
         },
         L"  SHADOW 2 0\n", L"  SHADOW 0 0\n"},
        {"extrude", &StyleWriteCarry::extrudeWritten,
         [](StyleBlock& b, std::int32_t v) {
             // The mirror of the shadow row: X stays 0 and Y takes the row value.
             b.extrudeX = 0;
             b.extrudeY = v;
         },
         L"  EXTRUDE 0 2\n", L"  EXTRUDE 0 0\n"},
        {"cspace", &StyleWriteCarry::characterSpacingWritten,
         [](StyleBlock& b, std::int32_t v) { b.characterSpacing = v; }, L"  CSPACE 2 \n", L"  CSPACE 0 \n"},
        {"lspace", &StyleWriteCarry::lineSpacingWritten, [](StyleBlock& b, std::int32_t v) { b.lineSpacing = v; },
         L"  LSPACE 2\n", L"  LSPACE 0\n"},
    };
    for (const auto& row : rows) {
        StyleWriteCarry carry;
        // A bare block with only face and size set, and no pens, so the zero outline line comes
        // without OPEN.
        StyleBlock block;
        block.size = Num(10);
        block.face = CStringW(L"F");

        // The non-zero write sets the flag, the first zero write emits the zero line once and
        // clears the flag, and the next zero write emits nothing.
        row.set(block, 2);
        EXPECT_NE(WriteBlock(block, &carry).find(row.nonZeroLine), std::wstring::npos) << row.what;
        EXPECT_TRUE(carry.*row.flag) << row.what;

        row.set(block, 0);
        EXPECT_EQ(WriteBlock(block, &carry), L"  FONT \"F\" 10\n" + row.zeroLines) << row.what;
        EXPECT_FALSE(carry.*row.flag) << row.what;
        EXPECT_EQ(WriteBlock(block, &carry), L"  FONT \"F\" 10\n") << row.what;

        // Without a carry a zero is never written.
        StyleWriteCarry set;
        set.*row.flag = true;
        EXPECT_EQ(WriteBlock(block), L"  FONT \"F\" 10\n") << row.what;
    }
}

TEST(StyleBlock, CarriedZeroOutlineBringsItsPen)
{
    StyleWriteCarry carry;
    // An already flagged carry makes even a default block write OUTLINE 0, and the zero outline
    // brings its OPEN pen line with it.
    carry.outlineWritten = true;
    StyleBlock block = Defaults();
    EXPECT_EQ(WriteBlock(block, &carry), L"  FONT \"Arial\" 50\n"
                                         L"  JUSTIFY CENTER VCENTER\n"
                                         L"  OUTLINE 0\n"
                                         L"  APEN 255 255 255\n"
                                         L"  OPEN 0 0 0\n");
    // The zero write cleared the flag, so the second write is back to the plain defaults.
    EXPECT_FALSE(carry.outlineWritten);
    EXPECT_EQ(WriteBlock(block, &carry), L"  FONT \"Arial\" 50\n"
                                         L"  JUSTIFY CENTER VCENTER\n"
                                         L"  APEN 255 255 255\n");
}

// Which members a copy shares with its source: a change to the source
// reaches the copy exactly where the style block shares.
TEST(StyleBlock, CopyClonesPensPaddingAndFontAndSharesSizeAndFontPaths)
{
    // Each member is held through a local pointer; after the copy the test changes them through
    // those pointers to see which ones the copy shares.
    StyleBlock source = Defaults();
    auto text = Rgb(1, 1, 1);
    auto hover = Rgb(2, 2, 2);
    auto clicked = Rgb(3, 3, 3);
    auto pad = Num(5);
    auto size = Num(40);
    auto path = Txt(L"a.ttf");
    auto font = std::make_shared<QvLib::FontVariable>(CStringW(L"corp"), CStringW(L"Face"), CStringW(L"f.ttf"));
    source.normalPens.text = text;
    source.hoverPens.shadow = hover;
    source.clickedPens.extrude = clicked;
    source.padding = {pad, Num(1), Num(1), Num(1)};
    source.size = size;
    source.AddFontPath(path);
    source.fontVariable = font;
    source.letterCase = 2;
    source.textWrap = 1;
    source.shadowX = 3;

    const StyleBlock copy(source);
    // Cloned members keep their old values in the copy; shared ones show 100 and b.ttf.
    text->red = 100;
    hover->red = 100;
    clicked->red = 100;
    pad->value = 100;
    font->SetFace(CStringW(L"Other"));
    size->value = 100;
    path->SetText(CStringW(L"b.ttf"));

    EXPECT_EQ(RedOf(copy.normalPens.text), 1);
    EXPECT_EQ(RedOf(copy.hoverPens.shadow), 2);
    EXPECT_EQ(RedOf(copy.clickedPens.extrude), 3);
    EXPECT_EQ(copy.padding[0]->GetValue(), 5);
    EXPECT_EQ(copy.fontVariable->GetFace(), CStringW(L"Face"));
    EXPECT_EQ(copy.size->GetValue(), 100);                       // shared
    EXPECT_EQ(copy.fontPaths[0]->GetText(), CStringW(L"b.ttf")); // shared
    EXPECT_EQ(copy.letterCase, 2);
    EXPECT_EQ(copy.textWrap, 1);
    EXPECT_EQ(copy.shadowX, 3);
    EXPECT_EQ(copy.face, CStringW(L"Arial"));
}

TEST(StyleBlock, AssignTakesOverThePartsTheReaderCarriesOn)
{
    // other has some pens and optional values unset, to show that Assign skips unset pens but
    // copies optional values together with their set state.
    StyleBlock other = Defaults();
    other.face = CStringW(L"Verdana");
    other.normalPens.outline = Rgb(9, 9, 9);
    other.normalPens.shadow.reset();
    other.normalPens.text.reset();
    other.outline = 2;
    other.shadowX.reset();
    other.size = Num(33);
    other.bold = true;
    other.verticalJustify = 2;
    other.lineSpacing = 4;
    other.hoverPens.text = Rgb(8, 8, 8);
    other.AddFontPath(Txt(L"x.ttf"));
    other.padding[0] = Num(3);
    other.letterCase = 1;
    other.textWrap = 1;

    StyleBlock block;
    auto keptText = Rgb(1, 1, 1);
    block.normalPens.text = keptText;
    block.shadowX = 7;
    block.scaleToFit = 2;
    block.Assign(other);

    EXPECT_EQ(block.face, CStringW(L"Verdana"));
    EXPECT_EQ(block.normalPens.text, keptText);                    // the other has none
    EXPECT_EQ(block.normalPens.outline, other.normalPens.outline); // shared
    // block had no extrude pen and now holds the same pointer as other.
    EXPECT_EQ(block.normalPens.extrude, other.normalPens.extrude);
    EXPECT_EQ(block.outline, 2);
    EXPECT_FALSE(block.shadowX); // copied with its set flag
    // The size is taken as a new object with the same value, not as a shared pointer.
    EXPECT_NE(block.size, other.size);
    EXPECT_EQ(block.size->GetValue(), 33);
    EXPECT_EQ(block.bold, true);
    EXPECT_EQ(block.verticalJustify, 2);
    EXPECT_EQ(block.lineSpacing, 4);
    // Left as they were:
    EXPECT_FALSE(block.hoverPens.text);
    EXPECT_TRUE(block.fontPaths.empty());
    EXPECT_FALSE(block.padding[0]);
    EXPECT_EQ(block.letterCase, 0);
    EXPECT_FALSE(block.textWrap);
    EXPECT_EQ(block.scaleToFit, 2);

    // A size-less other keeps the size.
    auto size = Num(12);
    block.size = size;
    other.size.reset();
    block.Assign(other);
    EXPECT_EQ(block.size, size);
}

TEST(StyleBlock, ResetWithoutDefaultsKeepsFontPensAndEffects)
{
    StyleBlock block = Defaults();
    block.face = CStringW(L"Kept");
    block.outline = 4;
    block.hoverPens.text = Rgb(1, 1, 1);
    block.clickedPens.text = Rgb(1, 1, 1);
    block.AddFontPath(Txt(L"a.ttf"));
    block.padding = {Num(1), Num(1), Num(1), Num(1)};
    block.fontVariable = std::make_shared<QvLib::FontPlaceholder>(CStringW(L"f"));
    block.letterCase = 3;
    block.textWrap = 1;
    block.scaleToFit = 5;

    // Reset(false) keeps the face, the effects and the normal pens, but clears the hover and
    // clicked pens, font paths, padding, font variable, case, wrap and scale.
    block.Reset(false);
    EXPECT_EQ(block.face, CStringW(L"Kept"));
    EXPECT_EQ(block.outline, 4);
    EXPECT_TRUE(block.normalPens.text);
    EXPECT_FALSE(block.hoverPens.Any());
    EXPECT_FALSE(block.clickedPens.Any());
    EXPECT_TRUE(block.fontPaths.empty());
    EXPECT_FALSE(block.padding[0]);
    EXPECT_FALSE(block.fontVariable);
    EXPECT_EQ(block.letterCase, 0);
    EXPECT_EQ(block.textWrap, 0);
    EXPECT_EQ(block.scaleToFit, 0);

    // Reset(true) restores Arial and size 50, and sets effects, bold, justification and spacing
    // back to zero.
    block.Reset(true);
    EXPECT_EQ(block.face, CStringW(L"Arial"));
    EXPECT_EQ(block.outline, 0);
    EXPECT_EQ(block.size->GetValue(), 50);
    EXPECT_EQ(block.bold, false);
    EXPECT_EQ(block.horizontalJustify, 0);
    EXPECT_EQ(block.characterSpacing, 0);
}

TEST(PenSet, CopyClonesAssignSharesAndDefaultsAreWhiteOnBlack)
{
    PenSet pens;
    pens.SetDefaults();
    EXPECT_EQ(RedOf(pens.text), 255);
    EXPECT_EQ(RedOf(pens.outline), 0);
    EXPECT_EQ(RedOf(pens.shadow), 0);
    EXPECT_EQ(RedOf(pens.extrude), 0);

    auto colour = Rgb(5, 5, 5);
    PenSet source;
    source.shadow = colour;
    // Copy construction and copy assignment clone each pen; Assign shares the source's pens and
    // keeps its own where the source has none.
    PenSet copy(source);
    PenSet assigned = pens;
    assigned = source; // copy assignment clones too
    PenSet shared = pens;
    shared.Assign(source);
    // Changing the colour through the original pointer shows which sets share it: only shared
    // does.
    colour->red = 50;
    EXPECT_EQ(RedOf(copy.shadow), 5);
    EXPECT_EQ(RedOf(assigned.shadow), 5);
    // Copy assignment also replaces the text pen with the source's absent one.
    EXPECT_FALSE(assigned.text);
    EXPECT_EQ(RedOf(shared.shadow), 50);
    EXPECT_EQ(RedOf(shared.text), 255); // the source has no text pen

    shared.Clear();
    EXPECT_FALSE(shared.Any());
}

TEST(PenSet, WritesPresentPensWhereTheirFlagsAllow)
{
    PenSet pens;
    pens.SetDefaults();
    pens.shadow.reset();
    // The flags choose outline, shadow and extrude in that order; a pen line appears only when its
    // flag is on and the pen is set, and the text pen needs no flag. An empty prefix writes bare
    // names, HOVER writes HOVER_, and level 2 indents four spaces.
    EXPECT_EQ(Written([&](std::wostream& out) { pens.Write(out, L"", false, true, true, 2); }),
              L"    APEN 255 255 255\n    EPEN 0 0 0\n");
    EXPECT_EQ(Written([&](std::wostream& out) { pens.Write(out, L"HOVER", true, false, false, 0); }),
              L"HOVER_APEN 255 255 255\nHOVER_OPEN 0 0 0\n");
}

TEST(StyleBlock, PenSetByState)
{
    StyleBlock block;
    // States 0, 1 and 2 map to the normal, hover and clicked pens; any other state, negative ones
    // included, gives null.
    EXPECT_EQ(block.GetPenSet(0), &block.normalPens);
    EXPECT_EQ(block.GetPenSet(1), &block.hoverPens);
    EXPECT_EQ(block.GetPenSet(2), &block.clickedPens);
    EXPECT_EQ(block.GetPenSet(3), nullptr);
    EXPECT_EQ(block.GetPenSet(-1), nullptr);
}

} // namespace
