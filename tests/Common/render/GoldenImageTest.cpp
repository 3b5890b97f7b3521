/*
 * Checks the golden-image helpers. CompareImages reports channel differences between two bitmaps
 * of the same size, and WithinGoldenTolerance decides from that report whether they match.
 * MatchesGoldenFile compares against a PNG that it writes only when QV_UPDATE_GOLDENS is 1.
 */
#include "support/golden/GoldenImage.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using QvGfx::Bitmap;

// 20 x 10 pixels, so that 0.5 % is exactly one pixel.
Bitmap Grey(std::uint32_t pixel = 0xFF808080)
{
    Bitmap picture(20, 10);
    // Every pixel gets the same value, so each case below differs only in the pixels it lists.
    std::fill(picture.pixels.begin(), picture.pixels.end(), pixel);
    return picture;
}

struct ToleranceCase {
    const char* name;
    std::vector<std::pair<int, std::uint32_t>> changes; // pixel index, new value
    bool matches;
};

TEST(GoldenImageTolerance, ChannelAndPixelLimits)
{
    // On the 200-pixel grey, a pixel off by 8 in every channel passes and one pixel off by 9
    // passes, but two such pixels fail. Alpha is compared like the colours, so 0xF5 against 0xFF
    // counts as off by 10.
    const ToleranceCase cases[] = {
        {"identical", {}, true},
        {"every channel of a pixel off by 8", {{3, 0xF7888888}}, true},
        {"one pixel of 200 off by 9 in blue", {{5, 0xFF808089}}, true},
        {"two pixels of 200 off by 9", {{5, 0xFF808089}, {6, 0xFF777777}}, false},
        {"alpha counts like the colours", {{5, 0xF5808080}, {9, 0x80808080}}, false},
        {"red beyond in two pixels", {{0, 0xFF008080}, {199, 0xFFFF8080}}, false},
    };
    for (const ToleranceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap actual = Grey();
        for (const auto& [index, value] : c.changes)
            actual.pixels[static_cast<std::size_t>(index)] = value;
        const auto difference = QvTest::CompareImages(Grey(), actual);
        // An empty result would mean the sizes differ, as the next test shows.
        ASSERT_TRUE(difference);
        EXPECT_EQ(QvTest::WithinGoldenTolerance(*difference), c.matches);
    }
}

TEST(GoldenImageTolerance, PicturesOfAnotherSizeNeverMatch)
{
    EXPECT_FALSE(QvTest::CompareImages(Grey(), Bitmap(10, 20)));
}

TEST(GoldenImageFile, WrittenOnlyOnRequestAndReadBack)
{
    const QvTest::TempDir folder;
    const auto path = folder / "scene.png";
    Bitmap picture = Grey();
    picture.At(4, 4) = 0xFF0000FF;
    picture.At(5, 4) = 0x80400000; // half transparent, premultiplied
    {
        const QvTest::ScopedEnv noUpdate("QV_UPDATE_GOLDENS", std::nullopt);
        const auto result = QvTest::MatchesGoldenFile(picture, path);
        EXPECT_FALSE(result);
        EXPECT_FALSE(std::filesystem::exists(path));
        // Without the variable nothing is written, and the failure message names the setting that
        // would write the golden.
        EXPECT_NE(std::string(result.message()).find("QV_UPDATE_GOLDENS=1"), std::string::npos);
    }
    {
        const QvTest::ScopedEnv update("QV_UPDATE_GOLDENS", "1");
        EXPECT_TRUE(QvTest::MatchesGoldenFile(picture, path));
    }
    const auto back = QvTest::ReadPng(path);
    ASSERT_TRUE(back);
    const auto difference = QvTest::CompareImages(picture, *back);
    ASSERT_TRUE(difference);
    // Reading the PNG back may shift a channel by one, for instance on the premultiplied
    // half-transparent pixel.
    EXPECT_LE(difference->largestChannelDifference, 1);
    EXPECT_TRUE(QvTest::MatchesGoldenFile(picture, path));

    // A picture changed beyond the tolerance no longer matches, and the
    // golden stays as it was.
    Bitmap changed = picture;
    for (int x = 0; x < 3; ++x)
        changed.At(x, 0) = 0xFFFFFFFF;
    // Three white pixels out of 200 exceed the single-pixel allowance. The next match against the
    // original shows that the failed call left the file unchanged.
    EXPECT_FALSE(QvTest::MatchesGoldenFile(changed, path));
    EXPECT_TRUE(QvTest::MatchesGoldenFile(picture, path));
    EXPECT_FALSE(QvTest::MatchesGoldenFile(Bitmap(3, 3), path));
}

} // namespace
