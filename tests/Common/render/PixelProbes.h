// Pixel probes of the renderer tests: a pixel of a premultiplied picture
// compared with a colour, channel by channel within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace QvTest {

struct Rgba {
    int r, g, b, a;
};

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kNothing{0, 0, 0, 0};

inline ::testing::AssertionResult Near(std::uint32_t pixel, Rgba expected, int tolerance = 0)
{
    const Rgba got{static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                   static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 24)};
    if (std::abs(got.r - expected.r) <= tolerance && std::abs(got.g - expected.g) <= tolerance &&
        std::abs(got.b - expected.b) <= tolerance && std::abs(got.a - expected.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.r << "," << got.g << "," << got.b << "," << got.a
                                         << ") expected (" << expected.r << "," << expected.g << "," << expected.b
                                         << "," << expected.a << ")";
}

} // namespace QvTest
