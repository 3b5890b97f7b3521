/*
 * Checks that MediaSettings::Of turns an object's media part into playback settings, and that
 * BaseMediaObject follows a live object without owning it. Each object is built from a
 * ContentObjectMedia shared into a MediaPart, and the settings are read from it in a single call.
 * The start is shifted by the object's SetHost value, while the end is left as the content gives
 * it. The no-automatic-start flag comes from either the content's play value or the object's
 * flags.
 */
#include "Common/media/PlayMultiMedia.h"

#include "Lib/model/ContentObjects.h"
#include "Lib/logic/Values.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace QvCommon {
namespace {

// A null source leaves the content with no source text at all, which is not the same as setting an
// empty one.
std::unique_ptr<Object> MediaObject(const wchar_t* source, int event)
{
    auto content = std::make_shared<QvLib::ContentObjectMedia>();
    if (source) content->SetSource(std::make_shared<QvLib::Text>(CStringW(source)));
    content->SetEventKind(event);
    auto object = std::make_unique<Object>();
    object->SetMediaPart(std::make_unique<MediaPart>(content));
    return object;
}

// The object must have a media part, because the pointer it returns is dereferenced without a
// check.
QvLib::ContentObjectMedia& Content(Object& object) { return *object.GetMediaPart()->GetContent(); }

TEST(MediaSettings, AnObjectWithoutMediaHasNone)
{
    Object object;
    EXPECT_FALSE(MediaSettings::Of(object));
}

TEST(MediaSettings, StartAddsTheObjectsStartOffset)
{
    auto object = MediaObject(L"clip.ogv", kMediaLoop);
    Content(*object).SetTimes(0.5, 1.9);
    object->SetHost(3);
    const auto settings = MediaSettings::Of(*object);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->source, L"clip.ogv");
    // 0.5 from the content plus the 3 given to SetHost gives 3.5. The end is not shifted and stays
    // 1.9.
    EXPECT_DOUBLE_EQ(settings->start, 3.5);
    EXPECT_DOUBLE_EQ(settings->end, 1.9);
    EXPECT_TRUE(settings->Loops());
}

// Bit 0 of the play value, or any of the object's bits 0 to 3, sets noAutoStart. 0x8 is bit 3, so
// it counts, while 0x10 is bit 4 and does not. The WMP and muted flags are copied unchanged from
// the content.
TEST(MediaSettings, FlagsFromTheContentAndTheObject)
{
    struct Row {
        int playValue;
        std::int32_t objectFlags;
        bool wmp, muted;
        bool noAutoStart;
    } const rows[] = {
        {0, 0, false, false, false},
        {1, 0, false, false, true},     // content FLAGS bit 0
        {0, 0x8, false, false, true},   // any of the object's bits 0 to 3
        {0, 0x10, true, true, false},   // bit 4 is not one of them
    };
    for (const Row& row : rows) {
        auto object = MediaObject(L"a.wav", kMediaPlayOnce);
        Content(*object).SetPlayValue(row.playValue);
        Content(*object).SetMediaFlag1(row.wmp);
        Content(*object).SetMediaFlag2(row.muted);
        object->SetFlagsValue(row.objectFlags);
        const auto settings = MediaSettings::Of(*object);
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->noAutoStart, row.noAutoStart) << row.playValue << " " << row.objectFlags;
        EXPECT_EQ(settings->wmp, row.wmp);
        EXPECT_EQ(settings->alwaysMuted, row.muted);
    }
}

TEST(MediaSettings, AnEmptySourceCountsAsNone)
{
    auto object = MediaObject(L"", kMediaPlayOnce);
    // Of still returns settings for both an empty and a null source, so the result is dereferenced
    // without a check.
    EXPECT_TRUE(MediaSettings::Of(*object)->source.empty());
    auto none = MediaObject(nullptr, kMediaPlayOnce);
    EXPECT_TRUE(MediaSettings::Of(*none)->source.empty());
}

TEST(BaseMediaObject, LetsGoOfTheObjectWhenTheChannelDropsIt)
{
    auto object = MediaObject(L"clip.ogv", kMediaPlayOnce);
    QvTest::Place(*object, 10, 20, 110, 70);
    // Holds no ownership, so destroying the object is seen through Object() as null.
    BaseMediaObject media(*object);
    EXPECT_EQ(media.Object(), object.get());
    EXPECT_EQ(media.Rect().right, 110);

    QvTest::Place(*object, 10, 20, 210, 70);
    EXPECT_EQ(media.Rect().right, 210) << "read at the moment it is needed";

    // The clone stays alive on purpose, to show that a copy does not keep the original reachable.
    auto copy = object->CloneInstance();
    object.reset();
    EXPECT_EQ(media.Object(), nullptr) << "a copy of the object does not keep the reference alive";
    EXPECT_EQ(media.Rect().right, 210) << "the last rectangle known";
}

} // namespace
} // namespace QvCommon

