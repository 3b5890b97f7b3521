/*
 * Tests DesignObject: its empty state, the DESIGN block text that Write produces, Reset with and
 * without defaults, the accessors for each display state and their range checks, how deep a copy
 * goes, BorderSpec::Assign, and the visiting and rewriting of font paths. Written output is
 * captured into a string and compared exactly, spacing and newlines included. Mutable colours and
 * numbers from the support header are changed after being handed out, to see whether a copy shares
 * them.
 */
#include "Lib/model/Design.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QvLib::DesignObject;
using QvTest::Num;
using QvTest::RecordingVisitor;
using QvTest::RedOf;
using QvTest::Rgb;
using QvTest::Txt;
using QvTest::Written;

// Puts the arguments in the order Write takes them (carry, header flag, font block flag, indent)
// and returns everything written; carry defaults to null.
std::wstring WriteDesign(const DesignObject& design, bool withHeader, bool withFontBlock, int indent,
                         StyleWriteCarry* carry = nullptr)
{
    return Written([&](std::wostream& out) { design.Write(out, carry, withHeader, withFontBlock, indent); });
}

// Creates or reuses the fill for the given state, sets it to plain and appends one opaque colour.
// For state 0 it is written as "COLOR r 0 0 TYPE 0", with HOVER_ and CLICKED_ prefixes for states
// 1 and 2.
void SetPlainFill(DesignObject& design, int state, BYTE red)
{
    FillSpec& fill = design.EnsureFill(state);
    fill.SetType(FILL_PLAIN);
    fill.AddColor(std::make_shared<QvLib::ColorWithAlpha>(red, 0, 0, 255));
}

// A new design has no name, no fills for any state, an unset border kind and thickness, no style
// size and no given image position.
TEST(DesignObject, NewDesignIsEmpty)
{
    DesignObject design;
    EXPECT_TRUE(design.GetName().IsEmpty());
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(design.GetFill(state), nullptr);
    EXPECT_FALSE(design.GetBorder().kind);
    EXPECT_FALSE(design.GetBorder().thickness);
    EXPECT_FALSE(design.GetStyle().size);
    EXPECT_FALSE(design.GetImageLayout().GetPosition().IsGiven());
    // With nothing set and no header, Write produces nothing at all, so indent 1 adds no spaces.
    EXPECT_EQ(WriteDesign(design, false, true, 1), L"");
}

// Each row writes at indent 1 with header and font block. DESIGN_BEGIN and DESIGN_END get two
// spaces, the lines inside get four, and a blank line follows the block.
TEST(DesignObject, WritesADesignBlock)
{
    const struct {
        const char* what;
        std::function<void(DesignObject&)> setUp;
        std::wstring expected;
    } rows[] = {
        {"font group only",
         [](DesignObject& d) {
             // These two values give the single line FONT "Arial" 50.
             d.GetStyle().face = CStringW(L"Arial");
             d.GetStyle().size = Num(50);
         },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n    FONT \"Arial\" 50\n  DESIGN_END\n\n"},
        {"name with quotes and a caret escaped", [](DesignObject& d) { d.SetName(CStringW(L"Say \"hi\" 2^3")); },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Say ^\"hi^\" 2^^3\"\n  DESIGN_END\n\n"},
        {"fill, border and border pens",
         [](DesignObject& d) {
             // The BORDER part follows the normal fill's COLOR part on the same line, after four
             // spaces. The border pens are then written normal, hover, clicked, even though
             // clicked was set before hover.
             SetPlainFill(d, 0, 255);
             d.GetBorder().kind = 1;
             d.GetBorder().thickness = 3;
             d.GetBorder().pen = Rgb(0, 0, 255);
             d.GetBorder().clickedPen = Rgb(2, 2, 2);
             d.GetBorder().hoverPen = Rgb(1, 1, 1);
         },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n"
         L"    COLOR 255 0 0 TYPE 0    BORDER 1 THICKNESS 3\n"
         L"    BPEN 0 0 255\n    HOVER_BPEN 1 1 1\n    CLICKED_BPEN 2 2 2\n"
         L"  DESIGN_END\n\n"},
        {"border without a normal fill is not written",
         [](DesignObject& d) {
             // With only a hover fill, none of the border is written, not even BPEN: border output
             // depends on a normal fill.
             d.GetBorder().kind = 1;
             d.GetBorder().thickness = 3;
             d.GetBorder().pen = Rgb(0, 0, 255);
             SetPlainFill(d, 1, 7);
         },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n    HOVER_COLOR 7 0 0 TYPE 0\n  DESIGN_END\n\n"},
        {"border of kind 0 writes only its pens",
         [](DesignObject& d) {
             // Reset(true) gives border kind 0. Compared with the default output in the next test,
             // emptying the face removes the FONT line, and kind 0 adds only a BPEN line, with no
             // BORDER part.
             d.Reset(true);
             d.GetStyle().Reset(false);
             d.GetStyle().face.Empty();
             d.GetBorder().pen = Rgb(9, 9, 9);
         },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n    COLOR 0 0 255 TYPE 7\n    BPEN 9 9 9\n"
         L"    JUSTIFY CENTER VCENTER\n    APEN 255 255 255\n  DESIGN_END\n\n"},
        {"border with unset thickness: fill line only",
         [](DesignObject& d) {
             // Kind and pen are set but the thickness is unset, so only the fill's COLOR line
             // appears, without BORDER or BPEN.
             SetPlainFill(d, 0, 1);
             d.GetBorder().kind = 1;
             d.GetBorder().pen = Rgb(9, 9, 9);
         },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n    COLOR 1 0 0 TYPE 0\n  DESIGN_END\n\n"},
        {"three fills, font group, image layout",
         [](DesignObject& d) {
             // Fills are set in reverse, but they are written in state order 0, 1, 2; the style's
             // OUTLINE line comes before the layout's BPOS line.
             SetPlainFill(d, 2, 3);
             SetPlainFill(d, 1, 2);
             SetPlainFill(d, 0, 1);
             d.GetStyle().outline = 2;
             d.GetImageLayout().GetPosition().SetFromBpos(4);
         },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n"
         L"    COLOR 1 0 0 TYPE 0\n    HOVER_COLOR 2 0 0 TYPE 0\n    CLICKED_COLOR 3 0 0 TYPE 0\n"
         L"    OUTLINE 2\n    BPOS 4\n  DESIGN_END\n\n"},
        {"svg colour runs into DESIGN_END", [](DesignObject& d) { d.GetImageLayout().SetSvgFill(Rgb(1, 2, 3)); },
         L"  DESIGN_BEGIN\n    DESIGN_NAME \"Title\"\n     SVG_FILL 1 2 3  DESIGN_END\n\n"},
    };
    for (const auto& row : rows) {
        DesignObject design;
        // The name is written quoted after DESIGN_NAME, with a caret put before each quote and
        // each caret, so Say "hi" 2^3 becomes Say ^"hi^" 2^^3.
        design.SetName(CStringW(L"Title"));
        row.setUp(design);
        EXPECT_EQ(WriteDesign(design, true, true, 1), row.expected) << row.what;
    }
}

TEST(DesignObject, ResetWithDefaultsWritesTheDefaultStyle)
{
    DesignObject design;
    // Reset(true) on a new design, written without header at indent 0, gives exactly these four
    // default lines.
    design.Reset(true);
    EXPECT_EQ(WriteDesign(design, false, true, 0), L"COLOR 0 0 255 TYPE 7\n"
                                                   L"FONT \"Arial\" 50\n"
                                                   L"JUSTIFY CENTER VCENTER\n"
                                                   L"APEN 255 255 255\n");
}

// Without a header, lines are indented by two spaces per level, so indent 2 gives four. An outline
// of 0 is still written because it is set.
TEST(DesignObject, ObjectStyleLinesWithoutHeaderUseTheCarryAndTheIndent)
{
    DesignObject design;
    design.GetStyle().outline = 0;
    design.GetImageLayout().SetBlurDeviation(Num(3));
    StyleWriteCarry carry;
    carry.outlineWritten = true;
    EXPECT_EQ(WriteDesign(design, false, true, 2, &carry), L"    OUTLINE 0\n    GAUSSIANBLUR_DEVIATION 3\n");
    // The test set outlineWritten before the call, and Write leaves it false.
    EXPECT_FALSE(carry.outlineWritten);
    // Without the font block the style is left out, the layout is not.
    design.GetStyle().outline = 5;
    EXPECT_EQ(WriteDesign(design, false, false, 2, &carry), L"    GAUSSIANBLUR_DEVIATION 3\n");
    EXPECT_FALSE(carry.outlineWritten);
}

TEST(DesignObject, AccessorsByDisplayState)
{
    DesignObject design;
    SetPlainFill(design, 0, 10);
    SetPlainFill(design, 2, 12);
    design.GetBorder().pen = Rgb(20, 0, 0);
    design.GetBorder().hoverPen = Rgb(21, 0, 0);
    StyleBlock& style = design.GetStyle();
    style.normalPens.text = Rgb(30, 0, 0);
    style.hoverPens.outline = Rgb(41, 0, 0);
    style.clickedPens.shadow = Rgb(52, 0, 0);
    style.clickedPens.extrude = Rgb(62, 0, 0);

    const DesignObject& view = design;
    EXPECT_NE(view.GetFill(0), nullptr);
    EXPECT_EQ(view.GetFill(1), nullptr); // no fallback here
    EXPECT_NE(view.GetFill(2), nullptr);
    // Out-of-range states 3 and -1 return null here, while EnsureFill and SetFill below throw for
    // the same kind of state.
    EXPECT_EQ(view.GetFill(3), nullptr);
    EXPECT_EQ(view.GetFill(-1), nullptr);

    const struct {
        std::function<std::shared_ptr<QvLib::IColor>(int)> get;
        int expected[4]; // states 0, 1, 2, 3
    } rows[] = {
        {[&](int s) { return view.GetBorderPen(s); }, {20, 21, -1, -1}},
        {[&](int s) { return view.GetTextPen(s); }, {30, -1, -1, -1}},
        {[&](int s) { return view.GetOutlinePen(s); }, {-1, 41, -1, -1}},
        {[&](int s) { return view.GetShadowPen(s); }, {-1, -1, 52, -1}},
        {[&](int s) { return view.GetExtrudePen(s); }, {-1, -1, 62, -1}},
    };
    // Border pens come from the border, the others from the style's normal, hover and clicked pen
    // groups, with no fallback between states. State 3 gives -1 for every pen.
    for (const auto& row : rows)
        for (int state = 0; state < 4; ++state)
            EXPECT_EQ(RedOf(row.get(state)), row.expected[state]) << state;

    EXPECT_THROW(design.EnsureFill(3), std::out_of_range);
    EXPECT_THROW(design.SetFill(-1, nullptr), std::out_of_range);
    // SetFill with null clears the fill of a valid state.
    design.SetFill(0, nullptr);
    EXPECT_EQ(design.GetFill(0), nullptr);
}

TEST(DesignObject, ResetKeepsNameAndImageLayout)
{
    DesignObject design;
    design.SetName(CStringW(L"Keep"));
    design.GetImageLayout().GetPosition().SetFromBpos(1);
    SetPlainFill(design, 0, 1);
    SetPlainFill(design, 1, 2);
    SetPlainFill(design, 2, 3);
    design.GetBorder().kind = 4;
    design.GetBorder().pen = Rgb(1, 1, 1);
    design.GetStyle().hoverPens.text = Rgb(1, 1, 1);

    // Reset(false) keeps the normal fill, the border kind and the border pen, but drops the hover
    // and clicked fills and clears the style's hover pens.
    design.Reset(false);
    EXPECT_EQ(design.GetFill(0)->GetType(), FILL_PLAIN);
    EXPECT_EQ(design.GetFill(1), nullptr);
    EXPECT_EQ(design.GetFill(2), nullptr);
    EXPECT_EQ(design.GetBorder().kind, 4);
    EXPECT_TRUE(design.GetBorder().pen);
    EXPECT_FALSE(design.GetStyle().hoverPens.Any());

    // Reset(true) turns the normal fill into FILL_NONE with no colours, sets border kind 0 and
    // thickness 2, drops the pen and restores the Arial face. In both resets the name and the
    // image position are kept.
    design.Reset(true);
    EXPECT_EQ(design.GetFill(0)->GetType(), FILL_NONE);
    EXPECT_TRUE(design.GetFill(0)->GetColors().empty());
    EXPECT_EQ(design.GetBorder().kind, 0);
    EXPECT_EQ(design.GetBorder().thickness, 2);
    EXPECT_FALSE(design.GetBorder().pen);
    EXPECT_EQ(design.GetName(), CStringW(L"Keep"));
    EXPECT_EQ(design.GetImageLayout().GetPosition().GetBposCode(), 1);
    EXPECT_EQ(design.GetStyle().face, CStringW(L"Arial"));
}

// A change to the source after the copy reaches the copy only where the
// style block shares (size and font path entries).
TEST(DesignObject, CopyIsDeep)
{
    // Held here so they can be changed after the copy, to see whether the copy shares them.
    auto fillColour = Rgb(1, 1, 1);
    auto borderPen = Rgb(2, 2, 2);
    auto textPen = Rgb(3, 3, 3);
    auto svgFill = Rgb(4, 4, 4);
    auto size = Num(30);
    DesignObject source;
    source.SetName(CStringW(L"Named"));
    source.EnsureFill(1).AddColor(
        std::make_shared<QvLib::ColorWithAlpha>(QvLib::ColorWithAlpha::FromColor(fillColour, 255)));
    source.GetBorder().kind = 1;
    source.GetBorder().clickedPen = borderPen;
    source.GetStyle().normalPens.text = textPen;
    source.GetStyle().size = size;
    source.GetImageLayout().SetSvgFill(svgFill);

    // After this copy, the source and every handed-out value are changed. Each check below shows
    // the copy kept its own value, except the style size.
    const DesignObject copy(source);
    fillColour->red = 100;
    borderPen->red = 100;
    textPen->red = 100;
    svgFill->red = 100;
    size->value = 100;
    source.SetName(CStringW(L"Changed"));
    source.GetBorder().kind = 9;

    EXPECT_EQ(copy.GetName(), CStringW(L"Named"));
    // Only the hover fill was set, so the copy has no normal fill, and the fill it does have is a
    // different object from the source's.
    EXPECT_EQ(copy.GetFill(0), nullptr);
    ASSERT_NE(copy.GetFill(1), nullptr);
    EXPECT_NE(copy.GetFill(1), source.GetFill(1));
    EXPECT_EQ(copy.GetFill(1)->GetColors()[0]->GetColor()->GetRed(), 1);
    EXPECT_EQ(copy.GetBorder().kind, 1);
    // A thickness left unset in the source stays unset in the copy.
    EXPECT_FALSE(copy.GetBorder().thickness);
    EXPECT_EQ(RedOf(copy.GetBorderPen(2)), 2);
    EXPECT_EQ(RedOf(copy.GetTextPen(0)), 3);
    EXPECT_EQ(RedOf(copy.GetImageLayout().GetSvgFill()), 4);
    EXPECT_EQ(copy.GetStyle().size->GetValue(), 100); // shared by the style block
}

// Assign always copies kind and thickness, so the 8 here becomes unset. It takes the other's pen
// object itself when the other has one, but keeps its own hover pen even though the other has a
// hover pen.
TEST(BorderSpec, AssignCopiesKindAndThicknessAndSharesThePen)
{
    BorderSpec other;
    other.kind = 2;
    auto pen = Rgb(5, 5, 5);
    other.pen = pen;
    other.hoverPen = Rgb(6, 6, 6);

    BorderSpec border;
    border.thickness = 8;
    auto hover = Rgb(1, 1, 1);
    border.hoverPen = hover;
    border.Assign(other);
    EXPECT_EQ(border.kind, 2);
    EXPECT_FALSE(border.thickness); // unset in the other
    EXPECT_EQ(border.pen, pen);
    EXPECT_EQ(border.hoverPen, hover);

    auto kept = Rgb(7, 7, 7);
    border.pen = kept;
    other.pen.reset();
    border.Assign(other);
    // The other's pen is now null, so Assign leaves the current pen in place.
    EXPECT_EQ(border.pen, kept);
}

// Entries in brackets and the two web-address entries are never handed to the visitor. A query
// part after '?' is cut off before the path is handed over and put back after a rewrite, while an
// entry starting with '?' is handed over whole. A rewrite happens only when the visitor reports
// one.
TEST(DesignObject, VisitFontPaths)
{
    const struct {
        const wchar_t* entry;
        const wchar_t* seen; // null: not handed to the visitor
        const wchar_t* after;
    } rows[] = {
        {L"fonts\\corp.ttf", L"fonts\\corp.ttf", L"cache\\corp.ttf"},
        {L"[$fontfile]", nullptr, L"[$fontfile]"},
        {L"http://example.com/f.ttf", nullptr, L"http://example.com/f.ttf"},
        {L"www.example.com/f.ttf", nullptr, L"www.example.com/f.ttf"},
        {L"corp.ttf?v=2&x=1", L"corp.ttf", L"cache\\corp.ttf?v=2&x=1"},
        {L"?odd", L"?odd", L"?odd"},
        {L"keep.ttf", L"keep.ttf", L"keep.ttf"}, // the visitor leaves it
    };
    DesignObject design;
    std::vector<std::shared_ptr<QvLib::Text>> entries;
    for (const auto& row : rows) {
        entries.push_back(Txt(row.entry));
        design.GetStyle().AddFontPath(entries.back());
    }
    // A null entry is added to show that visiting skips it.
    design.GetStyle().AddFontPath(nullptr);

    RecordingVisitor visitor;
    // Keys match the path as handed over, so "corp.ttf" matches the entry whose query was cut off:
    // corp.ttf?v=2&x=1 becomes cache\corp.ttf?v=2&x=1.
    visitor.rewrites = {{L"fonts\\corp.ttf", L"cache\\corp.ttf"}, {L"corp.ttf", L"cache\\corp.ttf"}};

    // Without rewrite the visitor is told, nothing changes.
    design.VisitFontPaths(&visitor, false, false);
    std::vector<std::wstring> expectedSeen;
    for (const auto& row : rows)
        if (row.seen) expectedSeen.push_back(row.seen);
    EXPECT_EQ(visitor.seen, expectedSeen);
    // Under these arguments every handed-over path comes with the marker true.
    EXPECT_EQ(visitor.markers, std::vector<bool>(expectedSeen.size(), true));
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->GetText(), CStringW(rows[i].entry));

    design.VisitFontPaths(&visitor, true, true);
    // The Text objects are changed in place, which is why the test's own shared pointers show the
    // rewritten paths.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i]->GetText(), CStringW(rows[i].after));

    // With a null visitor the call returns without effect; the test only requires that it does not
    // fail.
    design.VisitFontPaths(nullptr, false, true); // no visitor: nothing happens
}

} // namespace
