/*
 * Tests the order in which DesignManager answers a query: the manager's own design first, then the
 * used design set on it, then a built-in default. Most tests are tables. Each row gives two set-up
 * callbacks, which the Designs helper applies to the own design and to a new used design, plus a
 * check run against the resulting manager. Further tests cover lookup by display state, hover and
 * clicked variant detection, font path gathering, copying and EnsureOwnDesign. Every row builds a
 * fresh manager, so no state carries from one row to the next.
 */
#include "Lib/model/DesignManager.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using QvLib::DesignManager;
using QvLib::DesignObject;
using QvTest::Num;
using QvTest::RedOf;
using QvTest::Rgb;
using QvTest::Txt;

using DesignSetUp = std::function<void(DesignObject&)>;

// A manager with an own design and a used design made by the given set-ups;
// a null set-up leaves that design absent.
struct Designs {
    // The own set-up goes through EnsureOwnDesign, so kEmpty still creates an empty own design
    // while kNone leaves GetOwnDesign null; rows rely on this to tell an absent design from one
    // with nothing set.
    Designs(const DesignSetUp& own, const DesignSetUp& used)
    {
        if (own) own(manager.EnsureOwnDesign());
        // The used design is filled in before SetUsedDesign hands the shared pointer to the
        // manager, so the manager never sees it half set up.
        if (used) {
            auto design = std::make_shared<DesignObject>();
            used(*design);
            manager.SetUsedDesign(design);
        }
    }
    DesignManager manager;
};

// An empty std::function tests false in the constructor, so passing kNone means that design is
// never created.
const DesignSetUp kNone;
// Does nothing, but it is a non-empty function, so the design exists with no values set in it.
const DesignSetUp kEmpty = [](DesignObject&) {};

// The variable's own name is always "f"; tests vary only the face and the file, and an empty face
// is how rows make a variable give way to a plain face or to the used design.
std::shared_ptr<QvLib::FontVariable> Font(const wchar_t* face, const wchar_t* path)
{
    return std::make_shared<QvLib::FontVariable>(CStringW(L"f"), CStringW(face), CStringW(path));
}

// Only the red byte varies, so a fill can be identified by the red of its first colour.
std::shared_ptr<QvLib::ColorWithAlpha> Colour(BYTE red)
{
    return std::make_shared<QvLib::ColorWithAlpha>(red, 0, 0, 255);
}

// With neither design present, every query must fall through to its default: Arial at 50, zero
// spacings and offsets, false flags, empty optionals, null pens and fills, no font paths, no
// variants, and a legacy image position that stretches and aligns 0, 0.
TEST(DesignManager, WithoutDesignsEveryQueryAnswersItsDefault)
{
    DesignManager manager;
    EXPECT_EQ(manager.GetFontFace(), CStringW(L"Arial"));
    EXPECT_EQ(manager.GetFontSize(), 50);
    EXPECT_FALSE(manager.IsBold());
    EXPECT_FALSE(manager.IsItalic());
    EXPECT_FALSE(manager.IsUnderline());
    EXPECT_FALSE(manager.GetStyleFlag12());
    EXPECT_EQ(manager.GetCharacterSpacing(), 0);
    EXPECT_EQ(manager.GetLineSpacing(), 0);
    EXPECT_EQ(manager.GetOutline(), 0);
    // Preset to -1 so the test shows GetShadow and GetExtrude write both outputs rather than
    // leaving them untouched.
    std::int32_t x = -1, y = -1;
    manager.GetShadow(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    x = y = -1;
    manager.GetExtrude(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(manager.GetHorizontalJustify(), 0);
    EXPECT_EQ(manager.GetVerticalJustify(), 0);
    EXPECT_EQ(manager.GetTextWrap(), 0);
    EXPECT_FALSE(manager.GetScaleToFit());
    EXPECT_EQ(manager.GetFontCase(), 0);
    EXPECT_TRUE(manager.GetFontPaths().empty());
    EXPECT_FALSE(manager.GetBlurDeviation());
    EXPECT_FALSE(manager.GetSvgFill());
    EXPECT_FALSE(manager.GetSvgStroke());
    EXPECT_EQ(manager.GetFill(0), nullptr);
    EXPECT_FALSE(manager.GetTextPen(1));
    EXPECT_FALSE(manager.HasHoverVariant());
    EXPECT_FALSE(manager.HasClickedVariant());

    const ImagePosition position = manager.GetImagePosition();
    EXPECT_TRUE(position.IsLegacy());
    EXPECT_EQ(position.GetSizeMode(), std::optional<std::int32_t>(IMAGE_STRETCH));
    EXPECT_EQ(position.GetHorizontalAlign(), std::optional<std::int32_t>(0));
    EXPECT_EQ(position.GetVerticalAlign(), std::optional<std::int32_t>(0));
}

// Own, then used, then the default: one row per query and case.
TEST(DesignManager, OwnDesignFirstThenUsedDesignThenDefault)
{
    using Check = std::function<void(const DesignManager&)>;
    // what labels each row through SCOPED_TRACE; check runs against the manager that the two
    // set-ups produced.
    const struct {
        const char* what;
        DesignSetUp own;
        DesignSetUp used;
        Check check;
    } rows[] = {
        {"spacing: own CSPACE wins, LSPACE from the used design",
         [](DesignObject& d) { d.GetStyle().characterSpacing = 3; },
         [](DesignObject& d) {
             // The own characterSpacing of 3 beats this 5, but the own design leaves lineSpacing
             // unset, so the 2 here is what GetLineSpacing returns.
             d.GetStyle().characterSpacing = 5;
             d.GetStyle().lineSpacing = 2;
         },
         [](const DesignManager& m) {
             EXPECT_EQ(m.GetCharacterSpacing(), 3);
             EXPECT_EQ(m.GetLineSpacing(), 2);
         }},
        {"a set value wins even when it is false or 0",
         [](DesignObject& d) {
             // Explicitly set false and 0 count as given and beat the used true and 4; a value is
             // overridden by being present, not by being truthy. Italic is unset here, so it comes
             // from the used design.
             d.GetStyle().bold = false;
             d.GetStyle().outline = 0;
         },
         [](DesignObject& d) {
             d.GetStyle().bold = true;
             d.GetStyle().outline = 4;
             d.GetStyle().italic = true;
         },
         [](const DesignManager& m) {
             EXPECT_FALSE(m.IsBold());
             EXPECT_EQ(m.GetOutline(), 0);
             // A letterCase of 0 is the exception: the next two rows show own 0 with used 3 giving
             // 3, while own 1 gives 1.
             EXPECT_TRUE(m.IsItalic());
         }},
        {"letter case 0 of the own design does not override", [](DesignObject& d) { d.GetStyle().letterCase = 0; },
         [](DesignObject& d) { d.GetStyle().letterCase = 3; },
         [](const DesignManager& m) { EXPECT_EQ(m.GetFontCase(), 3); }},
        {"own letter case wins", [](DesignObject& d) { d.GetStyle().letterCase = 1; },
         [](DesignObject& d) { d.GetStyle().letterCase = 3; },
         [](const DesignManager& m) { EXPECT_EQ(m.GetFontCase(), 1); }},
        {"font variable face first",
         [](DesignObject& d) {
             // The font variable's face "Var" is preferred to the plain face "Face" of the same
             // design.
             d.GetStyle().face = CStringW(L"Face");
             d.GetStyle().fontVariable = Font(L"Var", L"v.ttf");
         },
         kNone, [](const DesignManager& m) { EXPECT_EQ(m.GetFontFace(), CStringW(L"Var")); }},
        {"empty font variable gives way to the face",
         [](DesignObject& d) {
             // A set variable whose face is empty does not count, so the plain face answers. In
             // the row after this one the own design has neither, so the used design's variable
             // face "UsedVar" is taken.
             d.GetStyle().face = CStringW(L"Face");
             d.GetStyle().fontVariable = Font(L"", L"v.ttf");
         },
         kNone, [](const DesignManager& m) { EXPECT_EQ(m.GetFontFace(), CStringW(L"Face")); }},
        {"own design in full before the used one", [](DesignObject& d) { d.GetStyle().fontVariable = Font(L"", L""); },
         [](DesignObject& d) { d.GetStyle().fontVariable = Font(L"UsedVar", L""); },
         [](const DesignManager& m) { EXPECT_EQ(m.GetFontFace(), CStringW(L"UsedVar")); }},
        {"size from the used design", kEmpty, [](DesignObject& d) { d.GetStyle().size = Num(30); },
         [](const DesignManager& m) { EXPECT_EQ(m.GetFontSize(), 30); }},
        {"size's current value", [](DesignObject& d) { d.GetStyle().size = Num(12); },
         [](DesignObject& d) { d.GetStyle().size = Num(30); },
         [](const DesignManager& m) { EXPECT_EQ(m.GetFontSize(), 12); }},
        {"shadow and extrude parts looked up on their own",
         [](DesignObject& d) {
             // Each coordinate is resolved on its own. Shadow takes x 1 from the own design and y
             // 2 from the used one, ignoring the used x of 7. Extrude takes x 3 from the used
             // design and y 4 from the own one.
             d.GetStyle().shadowX = 1;
             d.GetStyle().extrudeY = 4;
         },
         [](DesignObject& d) {
             d.GetStyle().shadowX = 7;
             d.GetStyle().shadowY = 2;
             d.GetStyle().extrudeX = 3;
         },
         [](const DesignManager& m) {
             // Reused for both calls; every expected value below comes from a design, so neither
             // call leaves an output unwritten.
             std::int32_t x, y;
             m.GetShadow(x, y);
             EXPECT_EQ(x, 1);
             EXPECT_EQ(y, 2);
             m.GetExtrude(x, y);
             EXPECT_EQ(x, 3);
             EXPECT_EQ(y, 4);
         }},
        {"justify, wrap, scale to fit, bit 12", [](DesignObject& d) { d.GetStyle().verticalJustify = 2; },
         [](DesignObject& d) {
             // Only verticalJustify is set in the own design, so its 2 wins over this 1, while the
             // other five values here answer from the used design.
             d.GetStyle().horizontalJustify = 1;
             d.GetStyle().verticalJustify = 1;
             d.GetStyle().textWrap = 1;
             d.GetStyle().scaleToFit = 2;
             d.GetStyle().flag12 = true;
             d.GetStyle().underline = true;
         },
         [](const DesignManager& m) {
             EXPECT_EQ(m.GetHorizontalJustify(), 1);
             EXPECT_EQ(m.GetVerticalJustify(), 2);
             EXPECT_EQ(m.GetTextWrap(), 1);
             // GetScaleToFit yields an optional, which is empty in the default test above and
             // holds the used 2 here.
             EXPECT_EQ(m.GetScaleToFit(), std::optional<std::int32_t>(2));
             EXPECT_TRUE(m.GetStyleFlag12());
             EXPECT_TRUE(m.IsUnderline());
         }},
        {"single padding for all four sides", [](DesignObject& d) { d.GetStyle().padding[0] = Num(8); }, kNone,
         [](const DesignManager& m) {
             // Only padding[0] is set, in the own design alone, yet all four sides read 8.
             std::int32_t l, t, r, b;
             m.GetPaddings(&l, &t, &r, &b);
             EXPECT_EQ((std::array{l, t, r, b}), (std::array{8, 8, 8, 8}));
         }},
        {"no padding anywhere", kEmpty, kEmpty,
         [](const DesignManager& m) {
             // Preset to 1 so the test shows that zeros are written when neither design sets any
             // padding.
             std::int32_t l = 1, t = 1, r = 1, b = 1;
             m.GetPaddings(&l, &t, &r, &b);
             EXPECT_EQ((std::array{l, t, r, b}), (std::array{0, 0, 0, 0}));
         }},
        {"paddings each own then used",
         [](DesignObject& d) {
             d.GetStyle().padding = {Num(5), nullptr, Num(7), nullptr};
         },
         [](DesignObject& d) {
             d.GetStyle().padding = {Num(1), Num(2), Num(3), nullptr};
         },
         [](const DesignManager& m) {
             std::int32_t l, t, r, b;
             m.GetPaddings(&l, &t, &r, &b);
             // Each side is tried in the own design, then the used one. Left gives 5 (own), top 2
             // (used), right 7 (own). Bottom is unset in both and takes the resolved left value 5,
             // which matches the single-padding row giving 8 on every side.
             EXPECT_EQ((std::array{l, t, r, b}), (std::array{5, 2, 7, 5}));
             std::int32_t onlyRight = 0;
             // A null pointer skips that side, so a caller can ask for one side alone.
             m.GetPaddings(nullptr, nullptr, &onlyRight, nullptr);
             EXPECT_EQ(onlyRight, 7);
         }},
        {"image values own then used", [](DesignObject& d) { d.GetImageLayout().SetSvgStroke(Rgb(1, 0, 0)); },
         [](DesignObject& d) {
             // Image values are resolved one by one: the own stroke with red 1 beats this red 2,
             // while fill and blur deviation come from the used design.
             d.GetImageLayout().SetSvgStroke(Rgb(2, 0, 0));
             d.GetImageLayout().SetSvgFill(Rgb(3, 0, 0));
             d.GetImageLayout().SetBlurDeviation(Num(6));
         },
         [](const DesignManager& m) {
             EXPECT_EQ(RedOf(m.GetSvgStroke()), 1);
             EXPECT_EQ(RedOf(m.GetSvgFill()), 3);
             EXPECT_EQ(m.GetBlurDeviation()->GetValue(), 6);
         }},
        {"image position of the used design when the own one is not given",
         [](DesignObject& d) {
             // An own position holding only a focus point does not count as given, so the whole
             // position comes from the used design: tile size mode, not legacy.
             d.GetImageLayout().GetPosition().SetFocusPoint(std::make_shared<QvLib::FocusPoint>(Num(1), Num(1)));
         },
         [](DesignObject& d) { d.GetImageLayout().GetPosition().SetSizeMode(IMAGE_TILE, true); },
         [](const DesignManager& m) {
             EXPECT_EQ(m.GetImagePosition().GetSizeMode(), std::optional<std::int32_t>(IMAGE_TILE));
             EXPECT_FALSE(m.GetImagePosition().IsLegacy());
         }},
        {"own image position when given",
         [](DesignObject& d) { d.GetImageLayout().GetPosition().SetAlignment(0, false, 2, true); },
         [](DesignObject& d) { d.GetImageLayout().GetPosition().SetSizeMode(IMAGE_TILE, true); },
         [](const DesignManager& m) {
             // Once the own position is given it is returned whole: its unset size mode stays
             // empty instead of taking the used tile, and its vertical alignment 2 is kept.
             EXPECT_FALSE(m.GetImagePosition().GetSizeMode());
             EXPECT_EQ(m.GetImagePosition().GetVerticalAlign(), std::optional<std::int32_t>(2));
         }},
    };
    // Each row gets a fresh Designs, and SCOPED_TRACE attaches the row's text to any failure
    // inside check.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Designs designs(row.own, row.used);
        row.check(designs.manager);
    }
}

// For state s, a fill or pen is looked up in the own design's state s, then the used design's
// state s, then the own design's normal state 0, then the used design's state 0. For example, the
// second row gives 21 for hover because the used hover fill comes before the own normal fill 10.
// Clicked falls back to that own normal fill, since neither design has a clicked fill.
TEST(DesignManager, ByStateTheStateFirstThenTheNormalState)
{
    using Get = std::function<int(const DesignManager&, int)>;
    // Returns the red of the fill's first colour, or -1 when no fill answers; every row that sets
    // a fill also adds a colour.
    const Get fill = [](const DesignManager& m, int s) {
        const FillSpec* f = m.GetFill(s);
        return f ? int(f->GetColors()[0]->GetColor()->GetRed()) : -1;
    };
    const Get border = [](const DesignManager& m, int s) { return RedOf(m.GetBorderPen(s)); };
    const Get text = [](const DesignManager& m, int s) { return RedOf(m.GetTextPen(s)); };
    const Get outline = [](const DesignManager& m, int s) { return RedOf(m.GetOutlinePen(s)); };
    const Get shadow = [](const DesignManager& m, int s) { return RedOf(m.GetShadowPen(s)); };
    const Get extrude = [](const DesignManager& m, int s) { return RedOf(m.GetExtrudePen(s)); };

    const struct {
        const char* what;
        DesignSetUp own;
        DesignSetUp used;
        Get get;
        int expected[3]; // states 0, 1, 2
    } rows[] = {
        {"hover without hover fills: own normal fill",
         [](DesignObject& d) { d.EnsureFill(0).AddColor(Colour(10)); },
         [](DesignObject& d) { d.EnsureFill(0).AddColor(Colour(20)); },
         fill,
         {10, 10, 10}},
        {"used hover fill before own normal fill",
         [](DesignObject& d) { d.EnsureFill(0).AddColor(Colour(10)); },
         [](DesignObject& d) { d.EnsureFill(1).AddColor(Colour(21)); },
         fill,
         {10, 21, 10}},
        {"used normal fill last",
         kEmpty,
         [](DesignObject& d) { d.EnsureFill(0).AddColor(Colour(20)); },
         fill,
         {20, 20, 20}},
        {"border pens",
         [](DesignObject& d) { d.GetBorder().clickedPen = Rgb(12, 0, 0); },
         [](DesignObject& d) {
             d.GetBorder().pen = Rgb(20, 0, 0);
             d.GetBorder().clickedPen = Rgb(22, 0, 0);
         },
         border,
         {20, 20, 12}},
        {"text pens",
         [](DesignObject& d) { d.GetStyle().normalPens.text = Rgb(10, 0, 0); },
         [](DesignObject& d) { d.GetStyle().hoverPens.text = Rgb(21, 0, 0); },
         text,
         {10, 21, 10}},
        {"outline pens",
         kNone,
         [](DesignObject& d) { d.GetStyle().clickedPens.outline = Rgb(22, 0, 0); },
         outline,
         {-1, -1, 22}},
        {"shadow pens",
         [](DesignObject& d) { d.GetStyle().hoverPens.shadow = Rgb(11, 0, 0); },
         [](DesignObject& d) { d.GetStyle().hoverPens.shadow = Rgb(21, 0, 0); },
         shadow,
         {-1, 11, -1}},
        {"extrude pens",
         [](DesignObject& d) { d.GetStyle().normalPens.extrude = Rgb(10, 0, 0); },
         kNone,
         extrude,
         {10, 10, 10}},
    };
    // All three states are queried on the same manager, and the message names the row and the
    // state.
    for (const auto& row : rows) {
        Designs designs(row.own, row.used);
        for (int state = 0; state < 3; ++state)
            EXPECT_EQ(row.get(designs.manager, state), row.expected[state]) << row.what << ", state " << state;
    }
}

// HasHoverVariant and HasClickedVariant become true for a fill, a border pen or a style pen of
// that state in either design. AnyHoverPen and AnyClickedPen are false for fills and border pens
// and true for style pens, in either design, as the text-pen and extrude-pen rows show. A normal
// fill alone gives no variant.
TEST(DesignManager, VariantsNeedAHoverOrClickedFillPenOrBorderPen)
{
    const struct {
        const char* what;
        DesignSetUp own;
        DesignSetUp used;
        // Expected results for the four queries, in the order they are checked below.
        bool anyHoverPen, hover, anyClickedPen, clicked;
    } rows[] = {
        {"nothing", kNone, [](DesignObject& d) { d.EnsureFill(0); }, false, false, false, false},
        {"used hover fill", kNone, [](DesignObject& d) { d.EnsureFill(1); }, false, true, false, false},
        {"own clicked fill", [](DesignObject& d) { d.EnsureFill(2); }, kEmpty, false, false, false, true},
        {"used hover border pen", kEmpty, [](DesignObject& d) { d.GetBorder().hoverPen = Rgb(1, 1, 1); }, false, true,
         false, false},
        {"own hover text pen", [](DesignObject& d) { d.GetStyle().hoverPens.text = Rgb(1, 1, 1); }, kNone, true, true,
         false, false},
        {"used clicked extrude pen", kNone, [](DesignObject& d) { d.GetStyle().clickedPens.extrude = Rgb(1, 1, 1); },
         false, false, true, true},
    };
    // Each row builds a fresh manager and checks all four queries against it.
    for (const auto& row : rows) {
        Designs designs(row.own, row.used);
        EXPECT_EQ(designs.manager.AnyHoverPen(), row.anyHoverPen) << row.what;
        EXPECT_EQ(designs.manager.HasHoverVariant(), row.hover) << row.what;
        EXPECT_EQ(designs.manager.AnyClickedPen(), row.anyClickedPen) << row.what;
        EXPECT_EQ(designs.manager.HasClickedVariant(), row.clicked) << row.what;
    }
}

// GetFontPaths takes the first non-empty path list, the own one before the used one, and never
// merges the two. It then appends the file of the first font variable with a non-empty face,
// looking in the own design before the used one.
TEST(DesignManager, FontPathsFromOneListThenTheFirstFontVariable)
{
    const struct {
        const char* what;
        DesignSetUp own;
        DesignSetUp used;
        std::vector<CStringW> expected;
    } rows[] = {
        {"own list, empty entries skipped, never merged",
         [](DesignObject& d) {
             // The empty entry is dropped, giving a.ttf, b.ttf; c.ttf from the used list is not
             // added because the own list is not empty.
             d.GetStyle().AddFontPath(Txt(L"a.ttf"));
             d.GetStyle().AddFontPath(Txt(L""));
             d.GetStyle().AddFontPath(Txt(L"b.ttf"));
         },
         [](DesignObject& d) { d.GetStyle().AddFontPath(Txt(L"c.ttf")); },
         {CStringW(L"a.ttf"), CStringW(L"b.ttf")}},
        {"used list when the own list is empty",
         kEmpty,
         [](DesignObject& d) { d.GetStyle().AddFontPath(Txt(L"c.ttf")); },
         {CStringW(L"c.ttf")}},
        {"own font variable's file",
         [](DesignObject& d) {
             // The own variable has the face "Own", so own.ttf follows a.ttf and the used
             // variable's file is ignored.
             d.GetStyle().AddFontPath(Txt(L"a.ttf"));
             d.GetStyle().fontVariable = Font(L"Own", L"own.ttf");
         },
         [](DesignObject& d) { d.GetStyle().fontVariable = Font(L"Used", L"used.ttf"); },
         {CStringW(L"a.ttf"), CStringW(L"own.ttf")}},
        {"used font variable when the own one is empty",
         [](DesignObject& d) { d.GetStyle().fontVariable = Font(L"", L"own.ttf"); },
         [](DesignObject& d) { d.GetStyle().fontVariable = Font(L"Used", L"used.ttf"); },
         {CStringW(L"used.ttf")}},
    };
    // Each row builds a fresh manager; the path vector must match exactly, order included.
    for (const auto& row : rows) {
        Designs designs(row.own, row.used);
        EXPECT_EQ(designs.manager.GetFontPaths(), row.expected) << row.what;
    }
}

// Copying a manager keeps the used design name and gives the copy its own, separate own design,
// but the copy holds no used design.
TEST(DesignManager, CopyKeepsNameAndADeepOwnDesignButNoUsedDesign)
{
    DesignManager source;
    source.SetUsedDesignName(CStringW(L"Headline"));
    auto pen = Rgb(1, 1, 1);
    source.EnsureOwnDesign().GetStyle().normalPens.text = pen;
    source.SetUsedDesign(std::make_shared<DesignObject>());

    const DesignManager copy(source);
    EXPECT_EQ(copy.GetUsedDesignName(), CStringW(L"Headline"));
    // The used design pointer is not carried over, even though the name that goes with it is.
    EXPECT_FALSE(copy.GetUsedDesign());
    ASSERT_NE(copy.GetOwnDesign(), nullptr);
    EXPECT_NE(copy.GetOwnDesign(), source.GetOwnDesign());
    // The source's pen object is changed after the copy, yet the copy still reads red 1, so the
    // copy does not hold that pen object.
    pen->red = 200;
    EXPECT_EQ(RedOf(copy.GetTextPen(0)), 1);

    const DesignManager empty;
    // Copying a manager that has no own design does not create one.
    EXPECT_EQ(DesignManager(empty).GetOwnDesign(), nullptr);
}

// The first EnsureOwnDesign call creates the design; later calls return that same object, and
// GetOwnDesign then points to it.
TEST(DesignManager, EnsureOwnDesignMakesItOnce)
{
    DesignManager manager;
    EXPECT_EQ(manager.GetOwnDesign(), nullptr);
    DesignObject& own = manager.EnsureOwnDesign();
    EXPECT_EQ(&manager.EnsureOwnDesign(), &own);
    EXPECT_EQ(manager.GetOwnDesign(), &own);
}

} // namespace
