/*
 * Checks the slide references used for content: when they count as unset, the text they render,
 * what a copy carries over and the USE_CONTENT line they write. A reference holds an object name
 * plus either a single slide number or a two-part [first/second] slide, and each table pairs one
 * constructed reference with its exact expected output.
 */
#include "Lib/model/References.h"

#include "DesignTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using QvLib::ContentObjectReference;
using QvLib::ContentReference;
using QvTest::Written;

TEST(ContentReference, UnsetOnlyForSlideZeroInTheSingleForm)
{
    // Only the single-number form at slide 0 is unset; [0/0], slide -1 and an empty name all count
    // as set.
    EXPECT_TRUE(ContentReference(L"Logo", 0).IsUnset());
    EXPECT_FALSE(ContentReference(L"Logo", 0, 0).IsUnset());
    EXPECT_FALSE(ContentReference(L"", -1).IsUnset());
    EXPECT_TRUE(ContentObjectReference(L"c", 0).IsUnset());
    EXPECT_FALSE(ContentObjectReference(L"c", 2, 5).IsUnset());
}

TEST(ContentReference, TextTable)
{
    const struct {
        std::shared_ptr<ContentReference> reference;
        const wchar_t* expected;
    } rows[] = {
        {std::make_shared<ContentReference>(L"", 3), L"SLIDE 3"},
        {std::make_shared<ContentReference>(L"Logo", 3), L"SLIDE 3 OBJECT \"Logo\""},
        {std::make_shared<ContentReference>(L"", -1), L"SLIDE -1"},
        {std::make_shared<ContentReference>(L"", 2, 5), L"SLIDE [2/5]"},
        {std::make_shared<ContentReference>(L"Big \"Logo\" ^2", 0, 0), L"SLIDE [0/0] OBJECT \"Big ^\"Logo^\" ^^2\""},
    };
    // An empty name drops the OBJECT part, and in a name each quote gains a leading ^ and each ^
    // is doubled, as the last row shows.
    for (const auto& row : rows)
        EXPECT_EQ(row.reference->GetText(), row.expected);
}

TEST(ContentReference, KeepsTheObjectNameAndKeepSourceDesignThroughCopies)
{
    ContentReference reference(L"Logo", 2, 4);
    // The default is 0, so reading 1 from the copy proves the value was carried over.
    EXPECT_EQ(reference.GetKeepSourceDesign(), 0);
    reference.SetKeepSourceDesign(1);
    const ContentReference copy(reference);
    EXPECT_EQ(copy.GetObjectName(), L"Logo");
    EXPECT_EQ(copy.GetKeepSourceDesign(), 1);
    EXPECT_EQ(copy.GetFirst(), 2);
    EXPECT_EQ(copy.GetSecond(), 4);
    EXPECT_TRUE(copy.IsTwoPart());
    // The slide part alone writes itself as it does for variables.
    EXPECT_EQ(Written([&](std::wostream& out) { copy.SlideReference::Write(out, 1); }), L"  SLIDE [2/4] ");
}

TEST(ContentObjectReference, UseContentWriterTable)
{
    const struct {
        std::shared_ptr<ContentObjectReference> reference;
        const wchar_t* expected;
    } rows[] = {
        {std::make_shared<ContentObjectReference>(L"", 3), L""},
        {std::make_shared<ContentObjectReference>(L"Weather", 0), L"  USE_CONTENT \"Weather\"\n"},
        {std::make_shared<ContentObjectReference>(L"Say \"hi\"", 0), L"  USE_CONTENT \"Say ^\"hi^\"\"\n"},
        // A block of another slide keeps its slide part, so that it reads
        // back to the same slide.
        {std::make_shared<ContentObjectReference>(L"Weather", 2), L"  USE_CONTENT \"Weather\" SLIDE 2 \n"},
        {std::make_shared<ContentObjectReference>(L"Weather", 1, 3), L"  USE_CONTENT \"Weather\" SLIDE [1/3] \n"},
    };
    // An empty name writes nothing at all, and slide 0 adds no SLIDE part after the name.
    for (const auto& row : rows)
        EXPECT_EQ(Written([&](std::wostream& out) { row.reference->Write(out, 1); }), row.expected);
}

} // namespace
