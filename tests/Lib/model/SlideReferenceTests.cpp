/*
 * Checks the text that SlideReference::Write produces, including for derived references held
 * through the base type. Also checks that a by-value copy of a derived reference keeps only its
 * slide part, for comparison and for writing.
 */
#include "Lib/model/SlideReference.h"

#include "DesignTestSupport.h"
#include "Lib/model/References.h"

#include <gtest/gtest.h>

namespace {

using QvLib::SlideReference;
using QvTest::Written;

// Calls Write through the base type, so a derived kind shows its own form only if Write dispatches
// on the real type. Level 1 gives two leading spaces and level 0 gives none.
std::wstring WriteThroughBase(const SlideReference& reference, int level)
{
    return Written([&](std::wostream& out) { reference.Write(out, level); });
}

TEST(SlideReference, WritesItsFormWhateverTheHolderCallsItThrough)
{
    const struct {
        const char* what;
        std::shared_ptr<SlideReference> reference;
        std::wstring expected;
    } rows[] = {
        {"single form", std::make_shared<SlideReference>(3), L"  SLIDE 3 "},
        {"two-part form", std::make_shared<SlideReference>(2, 5), L"  SLIDE [2/5] "},
        {"content reference keeps the slide form", std::make_shared<QvLib::ContentReference>(CStringW(L"Logo"), 4),
         L"  SLIDE 4 "},
        // A USE_CONTENT reference writes its own line, also when it is held as
        // a plain slide reference.
        {"content block reference", std::make_shared<QvLib::ContentObjectReference>(CStringW(L"News"), 0),
         L"  USE_CONTENT \"News\"\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WriteThroughBase(*row.reference, 1), row.expected) << row.what;
}

TEST(SlideReference, CopiesCompareByTheirFields)
{
    const QvLib::ContentObjectReference block(CStringW(L"News"), 2, 3);
    const SlideReference slidePart = block; // the slide part alone
    EXPECT_EQ(slidePart, SlideReference(2, 3));
    EXPECT_EQ(WriteThroughBase(slidePart, 0), L"SLIDE [2/3] ");
    // A default-built reference is unset, while an explicit 0/0 counts as set, so zero is not the
    // unset marker.
    EXPECT_TRUE(SlideReference().IsUnset());
    EXPECT_FALSE(SlideReference(0, 0).IsUnset());
}

} // namespace
