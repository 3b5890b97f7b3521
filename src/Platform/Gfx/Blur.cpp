#include "Platform/Gfx/Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace QvGfx {

namespace {

constexpr int kPasses = 3;

// Radii of the three boxes whose combined variance is sigma squared: boxes
// of the odd widths w and w + 2 around the ideal width, as many of the
// smaller as make the variances add up.
std::array<int, kPasses> BoxRadii(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double smaller =
        (12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses) / (-4.0 * lower - 4.0);
    const int smallerCount = static_cast<int>(std::lround(smaller));
    std::array<int, kPasses> radii{};
    for (int i = 0; i < kPasses; ++i)
        radii[i] = ((i < smallerCount ? lower : upper) - 1) / 2;
    return radii;
}

using Pixel = std::array<float, 4>;

void Add(Pixel& sum, const Pixel& entering, const Pixel& leaving)
{
    for (int c = 0; c < 4; ++c)
        sum[c] += entering[c] - leaving[c];
}

void Scaled(Pixel& out, const Pixel& sum, float scale)
{
    for (int c = 0; c < 4; ++c)
        out[c] = sum[c] * scale;
}

// One box pass of the radius along a line of n pixels; beyond its ends the
// line holds nothing, or its end pixels repeated.
void BoxLine(const Pixel* in, Pixel* out, int n, int radius, BlurEdges edges)
{
    static constexpr Pixel kNothing{};
    const bool clamp = edges == BlurEdges::Clamp;
    const auto at = [&](int x) -> const Pixel& {
        if (x < 0) return clamp ? in[0] : kNothing;
        if (x >= n) return clamp ? in[n - 1] : kNothing;
        return in[x];
    };
    const float scale = 1.0F / static_cast<float>(2 * radius + 1);
    Pixel sum{};
    for (int x = -radius; x <= radius; ++x)
        Add(sum, at(x), kNothing);
    for (int x = 0; x < n; ++x) {
        Scaled(out[x], sum, scale);
        const int entering = x + radius + 1;
        const int leaving = x - radius;
        Add(sum, entering < n ? in[entering] : at(entering), leaving >= 0 ? in[leaving] : at(leaving));
    }
}

// The same down the columns of a width x height picture, a whole row of
// sums at a time so that memory is read in order.
void BoxColumns(const std::vector<Pixel>& in, std::vector<Pixel>& out, int width, int height, int radius,
                BlurEdges edges)
{
    const bool clamp = edges == BlurEdges::Clamp;
    const auto row = [&](int y) -> const Pixel* {
        if (y < 0) return clamp ? &in[0] : nullptr;
        if (y >= height) return clamp ? &in[static_cast<std::size_t>(height - 1) * width] : nullptr;
        return &in[static_cast<std::size_t>(y) * width];
    };
    const float scale = 1.0F / static_cast<float>(2 * radius + 1);
    std::vector<Pixel> sums(width);
    const auto addRow = [&](const Pixel* entering, const Pixel* leaving) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c)
                sums[x][c] += (entering ? entering[x][c] : 0.0F) - (leaving ? leaving[x][c] : 0.0F);
        }
    };
    for (int y = -radius; y <= radius; ++y)
        addRow(row(y), nullptr);
    for (int y = 0; y < height; ++y) {
        Pixel* target = &out[static_cast<std::size_t>(y) * width];
        for (int x = 0; x < width; ++x)
            Scaled(target[x], sums[x], scale);
        addRow(row(y + radius + 1), row(y - radius));
    }
}

void Blur(std::vector<Pixel>& pixels, int width, int height, const std::array<int, kPasses>& radii, BlurEdges edges)
{
    std::vector<Pixel> scratch(pixels.size());
    for (const int radius : radii) {
        for (int y = 0; y < height; ++y) {
            const std::size_t start = static_cast<std::size_t>(y) * width;
            BoxLine(&pixels[start], &scratch[start], width, radius, edges);
        }
        pixels.swap(scratch);
    }
    for (const int radius : radii) {
        BoxColumns(pixels, scratch, width, height, radius, edges);
        pixels.swap(scratch);
    }
}

std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

} // namespace

Bitmap GaussianBlur(const Bitmap& source, float standardDeviation, BlurEdges edges)
{
    if (!(standardDeviation >= 0.5F) || source.width <= 0 || source.height <= 0) return source;
    const std::array<int, kPasses> radii = BoxRadii(standardDeviation);

    // The picture with a margin as wide as the whole kernel reaches, filled
    // with what lies beyond the edges, so that each pass sees what the one
    // before spread outwards.
    const int margin = radii[0] + radii[1] + radii[2];
    const int width = source.width + 2 * margin;
    const int height = source.height + 2 * margin;
    std::vector<Pixel> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x - margin;
            const int sy = y - margin;
            const bool inside = sx >= 0 && sx < source.width && sy >= 0 && sy < source.height;
            if (!inside && edges == BlurEdges::Transparent) continue;
            const std::uint32_t p =
                source.At(std::clamp(sx, 0, source.width - 1), std::clamp(sy, 0, source.height - 1));
            pixels[static_cast<std::size_t>(y) * width + x] = {
                static_cast<float>(p >> 24), static_cast<float>((p >> 16) & 0xFF), static_cast<float>((p >> 8) & 0xFF),
                static_cast<float>(p & 0xFF)};
        }
    }
    Blur(pixels, width, height, radii, edges);

    Bitmap result(source.width, source.height);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            const Pixel& p = pixels[static_cast<std::size_t>(y + margin) * width + x + margin];
            const std::uint8_t alpha = ToByte(p[0]);
            // Rounding must not leave a colour above its alpha.
            const auto channel = [&](int c) { return std::uint32_t{std::min(ToByte(p[c]), alpha)}; };
            result.At(x, y) = (std::uint32_t{alpha} << 24) | (channel(1) << 16) | (channel(2) << 8) | channel(3);
        }
    }
    return result;
}

} // namespace QvGfx
