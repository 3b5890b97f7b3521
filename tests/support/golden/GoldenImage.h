// Golden pictures: a test's drawing compared with a PNG kept in
// tests/data/golden, within a tolerance that absorbs the rounding of
// antialiasing and filtering between library versions: at most 8/255 per
// channel, except on at most 0.5 % of the pixels. A golden is written only
// when the environment variable QV_UPDATE_GOLDENS is 1; its absence fails the
// test.
#pragma once

#include "Platform/Gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace QvTest {

constexpr int kGoldenChannelTolerance = 8;

// How far apart two pictures are: the largest channel difference (alpha
// included, premultiplied values) and the pixels with a channel beyond the
// tolerance. None when the sizes differ.
struct ImageDifference {
    int largestChannelDifference = 0;
    std::size_t pixelsBeyond = 0;
    std::size_t pixels = 0;
};
std::optional<ImageDifference> CompareImages(const QvGfx::Bitmap& expected, const QvGfx::Bitmap& actual,
                                             int channelTolerance = kGoldenChannelTolerance);
// At most 0.5 % of the pixels beyond the tolerance.
bool WithinGoldenTolerance(const ImageDifference& difference);

// A PNG read into premultiplied pixels; none when it cannot be read.
std::optional<QvGfx::Bitmap> ReadPng(const std::filesystem::path& path);
// False when it cannot be written.
bool WritePng(const QvGfx::Bitmap& picture, const std::filesystem::path& path);

// The picture against the golden PNG at path (written there instead when
// QV_UPDATE_GOLDENS is 1).
::testing::AssertionResult MatchesGoldenFile(const QvGfx::Bitmap& picture, const std::filesystem::path& path);
// The same for tests/data/golden/<name>.png.
::testing::AssertionResult MatchesGolden(const QvGfx::Bitmap& picture, std::string_view name);

} // namespace QvTest
