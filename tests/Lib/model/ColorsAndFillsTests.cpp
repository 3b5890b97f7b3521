/*
 * Tests ColorWithAlpha and FillSpec: their default values, the text each writes, and whether a
 * copy shares its colour objects or gets new ones. Each test builds values, captures what Write
 * produces through Written, and compares it with the expected text. The writer cases are tables of
 * rows, so each rule is shown by a pair of nearby rows. The copy tests change a colour after
 * copying it, then check which copies see the change.
 */
#include "Lib/model/ColorsAndFills.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QvLib::ColorWithAlpha;
using QvTest::Rgb;
using QvTest::Written;

// Passes ColorWithAlpha::Write through Written, so table rows can compare against a plain wide
// string.
std::wstring WriteColor(const ColorWithAlpha& color)
{
    return Written([&](std::wostream& out) { color.Write(out); });
}

// The dynamic_cast proves the default holds a concrete Color, not a placeholder such as
// ColorPlaceholder.
TEST(ColorWithAlpha, DefaultIsOpaqueWhite)
{
    ColorWithAlpha white;
    ASSERT_TRUE(white.GetColor());
    EXPECT_EQ(white.GetColor()->GetRed(), 255);
    EXPECT_EQ(white.GetColor()->GetGreen(), 255);
    EXPECT_EQ(white.GetColor()->GetBlue(), 255);
    EXPECT_EQ(white.GetAlpha(), 255);
    EXPECT_NE(dynamic_cast<QvLib::Color*>(white.GetColor().get()), nullptr);
}

// Alpha 255 is left out ("255 0 0"), and every other alpha follows the colour, even 0 ("1 2 3 0").
// A placeholder colour writes as "$" and its name. A null colour writes nothing itself, so with
// alpha 7 only " 7" remains, with its leading space.
TEST(ColorWithAlpha, WritesTheColourAndAnAlphaOtherThan255)
{
    const auto brand = std::make_shared<QvLib::ColorPlaceholder>(CStringW(L"brand"));
    const struct {
        ColorWithAlpha color;
        std::wstring expected;
    } rows[] = {
        {ColorWithAlpha(255, 0, 0, 255), L"255 0 0"},         {ColorWithAlpha(1, 2, 3, 0), L"1 2 3 0"},
        {ColorWithAlpha(1, 2, 3, 128), L"1 2 3 128"},         {ColorWithAlpha::FromColor(brand, 255), L"$brand"},
        {ColorWithAlpha::FromColor(brand, 64), L"$brand 64"}, {ColorWithAlpha::FromColor(nullptr, 255), L""},
        {ColorWithAlpha::FromColor(nullptr, 7), L" 7"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WriteColor(row.color), row.expected);
}

// A plain copy keeps the same colour pointer, while DeepCopy makes its own colour object and keeps
// the alpha (99).
TEST(ColorWithAlpha, PlainCopySharesTheColourAndDeepCopyDoesNot)
{
    auto source = Rgb(10, 20, 30);
    const ColorWithAlpha original = ColorWithAlpha::FromColor(source, 99);
    const ColorWithAlpha plain = original; // NOLINT: the copy under test
    const ColorWithAlpha deep = ColorWithAlpha::DeepCopy(original);

    // The source changes only after both copies exist, so red 200 can reach only a copy that
    // shares the pointer.
    source->red = 200;
    EXPECT_EQ(plain.GetColor()->GetRed(), 200);
    EXPECT_EQ(plain.GetColor(), original.GetColor());
    EXPECT_EQ(deep.GetColor()->GetRed(), 10);
    EXPECT_NE(deep.GetColor(), original.GetColor());
    EXPECT_EQ(deep.GetAlpha(), 99);

    // DeepCopy of a colourless value stays colourless instead of making a colour.
    EXPECT_FALSE(ColorWithAlpha::DeepCopy(ColorWithAlpha::FromColor(nullptr, 1)).GetColor());
}

// Two calls with equal components still give two distinct objects. Writing at level 0 gives the
// bare components.
TEST(MakeSharedColor, MakesANewConstantColour)
{
    auto a = MakeSharedColor(1, 2, 3);
    auto b = MakeSharedColor(1, 2, 3);
    EXPECT_NE(a, b);
    EXPECT_EQ(Written([&](std::wostream& out) { a->Write(out, 0); }), L"1 2 3");
}

// FillSpec::AddColor takes shared pointers, so the tests build each colour on the heap.
std::shared_ptr<ColorWithAlpha> Shared(BYTE r, BYTE g, BYTE b, BYTE a)
{
    return std::make_shared<ColorWithAlpha>(r, g, b, a);
}

TEST(FillSpec, NewFillHasTheResetValues)
{
    FillSpec fill;
    EXPECT_EQ(fill.GetType(), FILL_NONE);
    EXPECT_EQ(fill.GetColorCount(), 1);
    EXPECT_EQ(fill.GetSteps(), 50);
    EXPECT_TRUE(fill.GetColors().empty());
}

// Each level of indent adds two spaces (2 gives four, 1 gives two). A prefix is joined to the
// keyword as "PREFIX_COLOR". At most the colour count of colours is written, joined by "TO". A
// count of 0, or no colours at all, writes the placeholder "0 0 255". A negative count writes
// every colour. In these rows STEPS is left out only for types 0 and 7. A new fill (FILL_NONE)
// writes TYPE 7, and an out-of-table type such as -4 is written unchanged.
TEST(FillSpec, WritesItsColourLine)
{
    const struct {
        const char* what;
        std::function<void(FillSpec&)> setUp;
        int indent;
        std::wstring_view prefix;
        std::wstring expected;
    } rows[] = {
        {"new fill", [](FillSpec&) {}, 2, L"", L"    COLOR 0 0 255 TYPE 7"},
        {"plain red",
         [](FillSpec& f) {
             f.SetType(0);
             f.AddColor(Shared(255, 0, 0, 255));
         },
         2, L"", L"    COLOR 255 0 0 TYPE 0"},
        {"hover transition",
         [](FillSpec& f) {
             f.SetType(3);
             f.SetColorCount(2);
             f.AddColor(Shared(0, 0, 0, 128));
             f.AddColor(Shared(255, 255, 255, 255));
         },
         2, L"HOVER", L"    HOVER_COLOR 0 0 0 128 TO 255 255 255 TYPE 3 STEPS 50"},
        {"clicked, alpha 0",
         [](FillSpec& f) {
             f.SetType(0);
             f.AddColor(Shared(1, 2, 3, 0));
         },
         0, L"CLICKED", L"CLICKED_COLOR 1 2 3 0 TYPE 0"},
        {"count 3, two colours",
         [](FillSpec& f) {
             f.SetType(1);
             f.SetColorCount(3);
             f.SetSteps(20);
             f.AddColor(Shared(1, 1, 1, 255));
             f.AddColor(Shared(2, 2, 2, 255));
         },
         1, L"", L"  COLOR 1 1 1 TO 2 2 2 TYPE 1 STEPS 20"},
        {"count 1, three colours",
         [](FillSpec& f) {
             f.SetType(10);
             f.AddColor(Shared(1, 1, 1, 255));
             f.AddColor(Shared(2, 2, 2, 255));
             f.AddColor(Shared(3, 3, 3, 255));
         },
         1, L"", L"  COLOR 1 1 1 TYPE 10 STEPS 50"},
        {"negative count counts as very large",
         [](FillSpec& f) {
             f.SetType(2);
             f.SetColorCount(-1);
             f.AddColor(Shared(1, 1, 1, 255));
             f.AddColor(Shared(2, 2, 2, 255));
         },
         1, L"", L"  COLOR 1 1 1 TO 2 2 2 TYPE 2 STEPS 50"},
        {"count 0 writes the placeholder colour",
         [](FillSpec& f) {
             f.SetColorCount(0);
             f.SetSingleColor(9, 9, 9);
         },
         1, L"", L"  COLOR 0 0 255 TYPE 0"},
        {"type outside the table kept",
         [](FillSpec& f) {
             f.SetType(-4);
             f.SetSteps(-2);
         },
         0, L"", L"COLOR 0 0 255 TYPE -4 STEPS -2"},
    };
    // A fresh FillSpec per row keeps one row's setup from leaking into the next.
    for (const auto& row : rows) {
        FillSpec fill;
        row.setUp(fill);
        EXPECT_EQ(Written([&](std::wostream& out) { fill.Write(out, row.indent, row.prefix); }), row.expected)
            << row.what;
    }
}

// SetSingleColor drops both earlier colours, leaving exactly one, and sets FILL_PLAIN, but it
// leaves the count of 4 alone.
TEST(FillSpec, SetSingleColorMakesAPlainFillAndKeepsTheCount)
{
    FillSpec fill;
    fill.SetColorCount(4);
    fill.AddColor(Shared(1, 1, 1, 1));
    fill.AddColor(Shared(2, 2, 2, 2));
    fill.SetSingleColor(7, 8, 9);
    EXPECT_EQ(fill.GetType(), FILL_PLAIN);
    EXPECT_EQ(fill.GetColorCount(), 4);
    ASSERT_EQ(fill.GetColors().size(), 1u);
    EXPECT_EQ(WriteColor(*fill.GetColors()[0]), L"7 8 9");
}

// After Reset the fill writes the same line as a new fill, so its type and colours are back to the
// new-fill state too.
TEST(FillSpec, ResetRestoresTheDefaults)
{
    FillSpec fill;
    fill.SetType(3);
    fill.SetColorCount(2);
    fill.SetSteps(9);
    fill.AddColor(Shared(1, 1, 1, 1));
    fill.Reset();
    EXPECT_EQ(Written([&](std::wostream& out) { fill.Write(out, 0, L""); }), L"COLOR 0 0 255 TYPE 7");
    EXPECT_EQ(fill.GetColorCount(), 1);
    EXPECT_EQ(fill.GetSteps(), 50);
}

// A change to a copy's source reaches the copy only where the copy shares.
TEST(FillSpec, CopyFromIsDeepAndAssignShares)
{
    auto colour = Rgb(10, 10, 10);
    FillSpec source;
    source.SetType(4);
    source.SetColorCount(1);
    source.SetSteps(12);
    source.AddColor(std::make_shared<ColorWithAlpha>(ColorWithAlpha::FromColor(colour, 200)));

    FillSpec copied;
    // These two colours must be gone after CopyFrom, which the size-1 check below proves, so
    // CopyFrom replaces colours rather than appending them.
    copied.AddColor(Shared(1, 1, 1, 1));
    copied.AddColor(Shared(2, 2, 2, 2));
    copied.CopyFrom(source);
    // The copy constructor is checked with the deep copies, while Assign is the sharing case.
    const FillSpec constructed(source);
    FillSpec assigned;
    assigned.Assign(source);

    for (const FillSpec* fill : std::initializer_list<const FillSpec*>{&copied, &constructed, &assigned}) {
        EXPECT_EQ(fill->GetType(), 4);
        EXPECT_EQ(fill->GetColorCount(), 1);
        EXPECT_EQ(fill->GetSteps(), 12);
        ASSERT_EQ(fill->GetColors().size(), 1u);
        EXPECT_EQ(fill->GetColors()[0]->GetAlpha(), 200);
    }

    // The colour changes after all three copies exist, so only the copy that shares sees red 99.
    colour->red = 99;
    EXPECT_EQ(copied.GetColors()[0]->GetColor()->GetRed(), 10);
    EXPECT_EQ(constructed.GetColors()[0]->GetColor()->GetRed(), 10);
    EXPECT_NE(copied.GetColors()[0], source.GetColors()[0]);
    EXPECT_EQ(assigned.GetColors()[0], source.GetColors()[0]);
    EXPECT_EQ(assigned.GetColors()[0]->GetColor()->GetRed(), 99);

    // The copy's own changes never reach the source.
    copied.GetColors().clear();
    // Changing the copy's type must leave the source's type at 4, so the two keep separate
    // settings.
    copied.SetType(0);
    EXPECT_EQ(source.GetColors().size(), 1u);
    EXPECT_EQ(source.GetType(), 4);
}

} // namespace
