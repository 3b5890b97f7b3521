#include "Platform/Gfx/Bitmap.h"
#include "Platform/Gfx/ImageDecoder.h"

#include <gtest/gtest.h>

namespace {

using QvGfx::Bitmap;

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

TEST(BitmapTest, PremultipliedPixelRoundsEachChannel)
{
    EXPECT_EQ(QvGfx::PremultipliedPixel(200, 100, 50, 128), 0x80643219u);
    EXPECT_EQ(QvGfx::PremultipliedPixel(255, 255, 255, 255), 0xFFFFFFFFu);
    EXPECT_EQ(QvGfx::PremultipliedPixel(255, 10, 0, 0), 0u);
    EXPECT_EQ(QvGfx::PremultipliedPixel(255, 1, 0, 1), 0x01010000u); // 1 * 1 / 255 rounds to 0, 255 * 1 / 255 is 1
}

TEST(BitmapTest, AreaAveragingWeighsPartlyCoveredPixels)
{
    // Three pixels into two: each target covers one and a half sources.
    Bitmap row(3, 1);
    row.pixels = {0xFF000000, 0xFF00005A, 0xFF0000B4}; // blue 0, 90, 180
    const Bitmap scaled = QvGfx::ScaleDownByArea(row, 2, 1);
    ASSERT_EQ(scaled.width, 2);
    ASSERT_EQ(scaled.height, 1);
    EXPECT_EQ(scaled.pixels, (std::vector<std::uint32_t>{0xFF00001E, 0xFF000096})); // 30 and 150
}

TEST(BitmapTest, AreaAveragingOfPremultipliedBlocks)
{
    // Each 2 x 2 block becomes its mean in every channel, alpha included:
    // a transparent pixel does not darken an opaque neighbour's colour share.
    Bitmap source(4, 2);
    source.pixels = {0xFFFF0000, 0x00000000, 0xFF00FF00, 0xFF00FF00,  //
                     0xFFFF0000, 0x00000000, 0xFF0000FF, 0xFF0000FF};
    const Bitmap scaled = QvGfx::ScaleDownByArea(source, 2, 1);
    ASSERT_EQ(scaled.pixels.size(), 2u);
    EXPECT_EQ(scaled.pixels[0], 0x80800000u);
    EXPECT_EQ(Channel(scaled.pixels[1], 24), 0xFFu);
    EXPECT_EQ(Channel(scaled.pixels[1], 8), 0x80u);
    EXPECT_EQ(Channel(scaled.pixels[1], 0), 0x80u);
    // The same size is a copy; an empty picture stays empty.
    EXPECT_EQ(QvGfx::ScaleDownByArea(source, 4, 2).pixels, source.pixels);
    EXPECT_EQ(QvGfx::ScaleDownByArea(Bitmap(), 1, 1).pixels.size(), 0u);
}

TEST(BitmapTest, FitWithinKeepsTheAspectAndTruncates)
{
    struct Case {
        int w, h;
        unsigned maxSide;
        int fitW, fitH;
    };
    const Case cases[] = {
        {8000, 4000, 4096, 4096, 2048}, {4000, 8000, 4096, 2048, 4096}, {100, 50, 4096, 100, 50},
        {4097, 1, 4096, 4096, 1},       {800, 400, 409, 409, 204},      {5000, 3000, 0, 5000, 3000},
        {65535, 65535, 16384, 16384, 16384},
    };
    for (const Case& c : cases) {
        const QvGfx::FrameSize fit = QvGfx::FitWithin({c.w, c.h}, c.maxSide);
        EXPECT_EQ(fit.width, c.fitW) << c.w << "x" << c.h << "@" << c.maxSide;
        EXPECT_EQ(fit.height, c.fitH) << c.w << "x" << c.h << "@" << c.maxSide;
    }
}

} // namespace
