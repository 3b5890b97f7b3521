/*
 * Tests ImagePosition, the record of how an image is sized and aligned: size mode, horizontal and
 * vertical alignment, a legacy flag with its BPOS code, and an optional focus point. It also tests
 * ImageLayout, which holds such a position together with a blur deviation and SVG fill and stroke
 * colours. The checks cover the mapping from BPOS codes to mode and alignment and back, and the
 * text Write produces. They also check which copies share objects: a plain copy and Assign share,
 * while DeepCopy and ImageLayout's copy constructor build their own.
 */
#include "Lib/model/ImageLayout.h"

#include "DesignTestSupport.h"
#include "Lib/logic/Variables.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using QvTest::Num;
using QvTest::Rgb;
using QvTest::Written;
using Opt = std::optional<std::int32_t>;

// Marks a field the row leaves unset; has_value() then passes false as the "given" flag.
constexpr Opt kUnset = std::nullopt;

// Captures Write's output as a string. An indent of 1 puts two spaces before each record line, as
// the expectations below show.
std::wstring WritePosition(const ImagePosition& position, int indent = 0)
{
    return Written([&](std::wostream& out) { position.Write(out, indent); });
}

TEST(ImagePosition, NewRecordIsNotGivenAndWritesNothing)
{
    ImagePosition position;
    EXPECT_FALSE(position.IsGiven());
    EXPECT_FALSE(position.IsLegacy());
    EXPECT_FALSE(position.GetFocusPoint());
    EXPECT_FALSE(position.IsFocusGiven());
    EXPECT_EQ(position.GetBposCode(), -1);
    EXPECT_EQ(WritePosition(position), L"");
}

TEST(ImagePosition, LegacyCodesSetModeAlignmentAndWriteBack)
{
    // Each row presets an optional alignment, applies a BPOS code, and names the expected mode,
    // alignments and written code. Horizontal 0, 1 and 2 mean centre, left and right; vertical 0,
    // 1 and 2 mean vcenter, top and bottom. Code 6, for example, gives FIT with right top. Code 3
    // keeps any preset alignment. Codes outside the table act as FIT with the preset alignment,
    // and that pair maps back to a code only where one exists: left top gives 4, while centre top
    // gives -1.
    const struct {
        std::int32_t code;
        Opt presetH, presetV;
        Opt mode, h, v;
        std::int32_t written;
    } rows[] = {
        {0, kUnset, kUnset, IMAGE_STRETCH, 0, 0, 0},
        {-1, kUnset, kUnset, IMAGE_STRETCH, 0, 0, 0},
        {1, kUnset, kUnset, IMAGE_FIT, 0, 0, 1},
        {2, kUnset, kUnset, IMAGE_TILE, 1, 1, 2},
        {3, kUnset, kUnset, IMAGE_LEGACY_BPOS3, kUnset, kUnset, 3},
        {3, 2, 1, IMAGE_LEGACY_BPOS3, 2, 1, 3}, // keeps RIGHT TOP
        {4, kUnset, kUnset, IMAGE_FIT, 1, 1, 4},
        {5, kUnset, kUnset, IMAGE_FIT, 1, 2, 5},
        {6, kUnset, kUnset, IMAGE_FIT, 2, 1, 6},
        {7, kUnset, kUnset, IMAGE_FIT, 2, 2, 7},
        {8, kUnset, kUnset, IMAGE_CROP, 0, 0, 8},
        {9, kUnset, kUnset, IMAGE_FIT, 1, 0, 9},
        {10, kUnset, kUnset, IMAGE_FIT, 2, 0, 10},
        {11, kUnset, kUnset, IMAGE_FIT, kUnset, kUnset, -1}, // FIT without alignment has no code
        {11, 1, 1, IMAGE_FIT, 1, 1, 4},                      // FIT keeps LEFT TOP
        {-7, 0, 1, IMAGE_FIT, 0, 1, -1},                     // CENTER TOP has no FIT code
    };
    for (const auto& row : rows) {
        ImagePosition position;
        // The flags say whether each preset alignment counts as given.
        position.SetAlignment(row.presetH.value_or(0), row.presetH.has_value(), row.presetV.value_or(0),
                              row.presetV.has_value());
        position.SetFromBpos(row.code);
        EXPECT_TRUE(position.IsLegacy()) << row.code;
        EXPECT_EQ(position.GetSizeMode(), row.mode) << row.code;
        EXPECT_EQ(position.GetHorizontalAlign(), row.h) << row.code;
        EXPECT_EQ(position.GetVerticalAlign(), row.v) << row.code;
        EXPECT_EQ(position.GetBposCode(), row.written) << row.code;
        EXPECT_EQ(WritePosition(position, 1), L"  BPOS " + std::to_wstring(row.written) + L"\n") << row.code;
    }
}

TEST(ImagePosition, BposCodeNeedsTheLegacyFlagAndASizeMode)
{
    ImagePosition modern;
    // Without the legacy flag there is no code, even though FIT with left top would map to 4.
    modern.SetSizeMode(IMAGE_FIT, true);
    modern.SetAlignment(1, true, 1, true);
    EXPECT_EQ(modern.GetBposCode(), -1);

    ImagePosition legacyWithoutMode;
    legacyWithoutMode.SetFromBpos(4);
    // Clearing the size mode on a legacy record also leaves no code.
    legacyWithoutMode.SetSizeMode(0, false);
    EXPECT_EQ(legacyWithoutMode.GetBposCode(), -1);

    // The setters keep the legacy flag: BPOS 1 followed by BALIGN CENTER TOP
    // has no code any more.
    ImagePosition changed;
    changed.SetFromBpos(1);
    changed.SetAlignment(0, true, 1, true);
    EXPECT_TRUE(changed.IsLegacy());
    // Because the record is still legacy, Write emits a BPOS line rather than BALIGN and BSIZE,
    // here carrying -1.
    EXPECT_EQ(WritePosition(changed), L"BPOS -1\n");
}

TEST(ImagePosition, WritesBalignAndBsize)
{
    // Each row gives a mode and alignments and expects the BALIGN and BSIZE lines. A missing or
    // unknown part is written as centre, vcenter and stretch; this covers mode 17, alignments 5
    // and 9, and IMAGE_LEGACY_BPOS3.
    const struct {
        Opt mode, h, v;
        std::wstring expected;
    } rows[] = {
        {IMAGE_CROP, kUnset, kUnset, L"  BALIGN CENTER VCENTER\n  BSIZE CROP\n"},
        {IMAGE_FIT, 1, 2, L"  BALIGN LEFT BOTTOM\n  BSIZE FIT\n"},
        {IMAGE_TILE, 2, 1, L"  BALIGN RIGHT TOP\n  BSIZE TILE\n"},
        {IMAGE_STRETCH, 0, 0, L"  BALIGN CENTER VCENTER\n  BSIZE STRETCH\n"},
        {IMAGE_LEGACY_BPOS3, kUnset, kUnset, L"  BALIGN CENTER VCENTER\n  BSIZE STRETCH\n"},
        {17, 5, 9, L"  BALIGN CENTER VCENTER\n  BSIZE STRETCH\n"},
        {kUnset, 1, kUnset, L"  BALIGN LEFT VCENTER\n  BSIZE STRETCH\n"},
        {kUnset, kUnset, 2, L"  BALIGN CENTER BOTTOM\n  BSIZE STRETCH\n"},
    };
    for (const auto& row : rows) {
        ImagePosition position;
        position.SetSizeMode(row.mode.value_or(0), row.mode.has_value());
        position.SetAlignment(row.h.value_or(0), row.h.has_value(), row.v.value_or(0), row.v.has_value());
        EXPECT_TRUE(position.IsGiven());
        EXPECT_EQ(WritePosition(position, 1), row.expected);
    }
}

TEST(ImagePosition, FocusPointIsWrittenOnlyWithAGivenRecordAndBothNumbers)
{
    ImagePosition alone;
    // A focus point alone does not make the record given, so nothing is written.
    alone.SetFocusPoint(std::make_shared<QvLib::FocusPoint>(Num(30), Num(70)));
    EXPECT_FALSE(alone.IsGiven());
    EXPECT_EQ(WritePosition(alone), L"");

    ImagePosition cropped;
    cropped.SetSizeMode(IMAGE_CROP, true);
    // A placeholder number is written with a leading "$" and its name.
    cropped.SetFocusPoint(
        std::make_shared<QvLib::FocusPoint>(Num(30), std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"fy"))));
    EXPECT_EQ(WritePosition(cropped), L"BALIGN CENTER VCENTER\nBSIZE CROP\nBFOCUS 30 $fy\n");

    ImagePosition legacy;
    legacy.SetFromBpos(8);
    legacy.SetFocusPoint(std::make_shared<QvLib::FocusPoint>(Num(1), Num(2)));
    EXPECT_EQ(WritePosition(legacy), L"BPOS 8\nBFOCUS 1 2\n");

    ImagePosition halfPoint;
    halfPoint.SetSizeMode(IMAGE_CROP, true);
    // With a null y the BFOCUS line is left out, while the rest of the record is still written.
    halfPoint.SetFocusPoint(std::make_shared<QvLib::FocusPoint>(Num(1), nullptr));
    EXPECT_EQ(WritePosition(halfPoint), L"BALIGN CENTER VCENTER\nBSIZE CROP\n");
}

TEST(ImagePosition, ModeQueries)
{
    ImagePosition position;
    EXPECT_FALSE(position.IsCrop());
    EXPECT_FALSE(position.IsSizeMode4());
    position.SetSizeMode(IMAGE_CROP, true);
    EXPECT_TRUE(position.IsCrop());
    // BPOS 3 replaces the crop mode with IMAGE_LEGACY_BPOS3, which IsSizeMode4 reports.
    position.SetFromBpos(3);
    EXPECT_TRUE(position.IsSizeMode4());
    EXPECT_FALSE(position.IsCrop());
}

TEST(ImagePosition, PlainCopySharesTheFocusPointAndDeepCopyMakesItsOwn)
{
    auto x = Num(10);
    ImagePosition source;
    source.SetFromBpos(8);
    source.SetFocusPoint(std::make_shared<QvLib::FocusPoint>(x, Num(20)));

    // A plain copy holds the same FocusPoint object as its source.
    const ImagePosition plain = source;
    EXPECT_EQ(plain.GetFocusPoint(), source.GetFocusPoint());

    const ImagePosition deep = ImagePosition::DeepCopy(source);
    EXPECT_NE(deep.GetFocusPoint(), source.GetFocusPoint());
    EXPECT_EQ(deep.GetFocusPoint()->GetX(), x); // the numbers stay shared
    EXPECT_TRUE(deep.IsFocusGiven());
    EXPECT_TRUE(deep.IsLegacy());
    EXPECT_EQ(deep.GetSizeMode(), Opt(IMAGE_CROP));
    EXPECT_EQ(deep.GetHorizontalAlign(), Opt(0));

    // A deep copy of a record with its focus flag but no point has neither.
    ImagePosition flagOnly;
    // A null point still sets the focus flag; DeepCopy keeps the flag only when there is a point
    // to copy.
    flagOnly.SetFocusPoint(nullptr);
    EXPECT_TRUE(flagOnly.IsFocusGiven());
    EXPECT_FALSE(ImagePosition::DeepCopy(flagOnly).IsFocusGiven());
}

TEST(ImageLayout, CopyIsDeepAndAssignShares)
{
    auto blur = Num(4);
    auto fill = Rgb(1, 2, 3);
    auto stroke = Rgb(4, 5, 6);
    ImageLayout source;
    source.SetBlurDeviation(blur);
    source.SetSvgFill(fill);
    source.SetSvgStroke(stroke);
    source.GetPosition().SetSizeMode(IMAGE_CROP, true);
    source.GetPosition().SetFocusPoint(std::make_shared<QvLib::FocusPoint>(Num(1), Num(2)));

    // The copy constructor gives this layout its own blur number and colours. So the edits made to
    // the source below do not reach it.
    const ImageLayout deep(source);
    ImageLayout shared;
    // Assign shares the blur number and colour objects with the source, but copies the position by
    // value, along with that position's pointer to the same focus point.
    shared.Assign(source);

    // These edits go through the objects the source holds, showing which layouts share them.
    blur->value = 40;
    fill->red = 100;
    stroke->red = 200;
    source.GetPosition().SetSizeMode(IMAGE_TILE, true);

    EXPECT_EQ(deep.GetBlurDeviation()->GetValue(), 4);
    EXPECT_EQ(deep.GetSvgFill()->GetRed(), 1);
    EXPECT_EQ(deep.GetSvgStroke()->GetRed(), 4);
    EXPECT_EQ(deep.GetPosition().GetSizeMode(), Opt(IMAGE_CROP));
    EXPECT_NE(deep.GetPosition().GetFocusPoint(), source.GetPosition().GetFocusPoint());

    EXPECT_EQ(shared.GetBlurDeviation()->GetValue(), 40);
    EXPECT_EQ(shared.GetSvgFill()->GetRed(), 100);
    EXPECT_EQ(shared.GetSvgStroke()->GetRed(), 200);
    EXPECT_EQ(shared.GetPosition().GetSizeMode(), Opt(IMAGE_CROP)); // the position is a copy
    EXPECT_EQ(shared.GetPosition().GetFocusPoint(), source.GetPosition().GetFocusPoint());
}

TEST(ImageLayout, Writes)
{
    const struct {
        const char* what;
        std::function<void(ImageLayout&)> setUp;
        std::wstring expected;
    } rows[] = {
        {"empty", [](ImageLayout&) {}, L""},
        {"blur", [](ImageLayout& l) { l.SetBlurDeviation(Num(7)); }, L"  GAUSSIANBLUR_DEVIATION 7\n"},
        {"position and blur",
         [](ImageLayout& l) {
             l.GetPosition().SetFromBpos(1);
             l.SetBlurDeviation(std::make_shared<QvLib::NumberPlaceholder>(CStringW(L"blur")));
         },
         L"  BPOS 1\n  GAUSSIANBLUR_DEVIATION $blur\n"},
        {"svg fill stays open", [](ImageLayout& l) { l.SetSvgFill(Rgb(1, 2, 3)); }, L"   SVG_FILL 1 2 3"},
        {"svg stroke stays open", [](ImageLayout& l) { l.SetSvgStroke(Rgb(4, 5, 6)); }, L"   SVG_STROKE 4 5 6"},
        {"both svg colours on one line",
         [](ImageLayout& l) {
             l.SetSvgFill(Rgb(1, 2, 3));
             l.SetSvgStroke(Rgb(4, 5, 6));
         },
         L"   SVG_FILL 1 2 3   SVG_STROKE 4 5 6"},
    };
    for (const auto& row : rows) {
        ImageLayout layout;
        row.setUp(layout);
        EXPECT_EQ(Written([&](std::wostream& out) { layout.Write(out, 1); }), row.expected) << row.what;
    }
}

} // namespace
