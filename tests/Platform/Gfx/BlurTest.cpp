#include "Platform/Gfx/Blur.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using QvGfx::Bitmap;
using QvGfx::BlurEdges;
using QvGfx::GaussianBlur;

int Alpha(std::uint32_t pixel) { return static_cast<int>(pixel >> 24); }
int Blue(std::uint32_t pixel) { return static_cast<int>(pixel & 0xFF); }

Bitmap Filled(int width, int height, std::uint32_t pixel)
{
    Bitmap bitmap(width, height);
    std::fill(bitmap.pixels.begin(), bitmap.pixels.end(), pixel);
    return bitmap;
}

TEST(BlurTest, TheSpreadOfAPointIsTheStandardDeviation)
{
    // One opaque pixel in the middle: the blurred alpha, taken as a
    // distribution along a row, has the variance sigma squared (the box
    // widths are chosen for that), whatever sigma is.
    for (const float sigma : {1.0F, 2.5F, 4.0F, 10.0F}) {
        const int size = 161;
        Bitmap point(size, 1);
        point.At(size / 2, 0) = 0xFFFFFFFFu;
        // One row with clamped edges sees itself above and below, so only
        // the horizontal blur spreads it.
        const Bitmap row = GaussianBlur(point, sigma, BlurEdges::Clamp);
        double total = 0;
        double mean = 0;
        for (int x = 0; x < size; ++x) {
            total += Alpha(row.At(x, 0));
            mean += x * static_cast<double>(Alpha(row.At(x, 0)));
        }
        mean /= total;
        double variance = 0;
        for (int x = 0; x < size; ++x)
            variance += (x - mean) * (x - mean) * Alpha(row.At(x, 0));
        variance /= total;
        EXPECT_NEAR(mean, size / 2, 0.01) << sigma;
        // Byte rounding of a spread-out point costs some precision.
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.1 * sigma + 0.15) << sigma;
    }
}

TEST(BlurTest, FlatRegionsStayAndEdgesBlendAtTheirMidpoint)
{
    // Left half opaque white, right half transparent.
    Bitmap step(100, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 50; ++x)
            step.At(x, y) = 0xFFFFFFFFu;
    }
    const Bitmap blurred = GaussianBlur(step, 3, BlurEdges::Clamp);
    EXPECT_EQ(blurred.At(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(blurred.At(90, 10), 0u);
    // The pixels either side of the edge average to half.
    EXPECT_NEAR((Alpha(blurred.At(49, 10)) + Alpha(blurred.At(50, 10))) / 2.0, 127.5, 2);
    // Premultiplied: no colour exceeds its alpha.
    for (const std::uint32_t pixel : blurred.pixels)
        EXPECT_LE(Blue(pixel), Alpha(pixel));
}

TEST(BlurTest, EdgesFadeOrHold)
{
    const Bitmap opaque = Filled(40, 40, 0xFF0000FFu);
    const Bitmap faded = GaussianBlur(opaque, 4, BlurEdges::Transparent);
    const Bitmap held = GaussianBlur(opaque, 4, BlurEdges::Clamp);
    EXPECT_EQ(held.pixels, opaque.pixels);
    EXPECT_EQ(faded.At(20, 20), 0xFF0000FFu);
    EXPECT_NEAR(Alpha(faded.At(0, 20)), 128, 20); // half the kernel lies outside
    EXPECT_LT(Alpha(faded.At(0, 0)), Alpha(faded.At(0, 20)));
}

TEST(BlurTest, AWideBlurKeepsFlatColoursExactAndSpreadsEvenly)
{
    // Boxes far wider than the picture: their sums and means stay exact.
    for (const float sigma : {30.0F, 150.0F}) {
        const Bitmap flat = Filled(30, 20, 0xC0604020u);
        EXPECT_EQ(GaussianBlur(flat, sigma, BlurEdges::Clamp).pixels, flat.pixels) << sigma;
        const Bitmap faded = GaussianBlur(flat, sigma, BlurEdges::Transparent);
        const std::uint32_t corner = faded.At(0, 0);
        EXPECT_EQ(faded.At(29, 0), corner) << sigma;
        EXPECT_EQ(faded.At(0, 19), corner) << sigma;
        EXPECT_EQ(faded.At(29, 19), corner) << sigma;
        EXPECT_GE(Alpha(faded.At(15, 10)), Alpha(corner)) << sigma;
        EXPECT_GT(Alpha(corner), 0) << sigma;
    }
}

TEST(BlurTest, ASmallDeviationChangesNothing)
{
    Bitmap picture(3, 1);
    picture.pixels = {0xFFFF0000u, 0u, 0x80008000u};
    EXPECT_EQ(GaussianBlur(picture, 0.4F, BlurEdges::Transparent).pixels, picture.pixels);
    EXPECT_EQ(GaussianBlur(Bitmap(), 5, BlurEdges::Clamp).pixels.size(), 0u);
}

} // namespace
