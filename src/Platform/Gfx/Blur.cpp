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

// One box pass along each row of a width x height picture of pixels.
void BoxRows(const std::vector<Pixel>& in, std::vector<Pixel>& out, int width, int height, int radius, BlurEdges edges)
{
    const float scale = 1.0F / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        const Pixel* row = &in[static_cast<std::size_t>(y) * width];
        Pixel* target = &out[static_cast<std::size_t>(y) * width];
        const auto at = [&](int x) -> Pixel {
            if (x >= 0 && x < width) return row[x];
            if (edges == BlurEdges::Transparent) return Pixel{};
            return row[std::clamp(x, 0, width - 1)];
        };
        std::array<double, 4> sum{};
        for (int x = -radius; x <= radius; ++x) {
            const Pixel p = at(x);
            for (int c = 0; c < 4; ++c)
                sum[c] += p[c];
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c)
                target[x][c] = static_cast<float>(sum[c]) * scale;
            const Pixel entering = at(x + radius + 1);
            const Pixel leaving = at(x - radius);
            for (int c = 0; c < 4; ++c)
                sum[c] += entering[c] - leaving[c];
        }
    }
}

std::vector<Pixel> Transposed(const std::vector<Pixel>& in, int width, int height)
{
    std::vector<Pixel> out(in.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(x) * height + y] = in[static_cast<std::size_t>(y) * width + x];
    }
    return out;
}

void BlurRows(std::vector<Pixel>& pixels, int width, int height, const std::array<int, kPasses>& radii, BlurEdges edges)
{
    std::vector<Pixel> scratch(pixels.size());
    for (const int radius : radii) {
        BoxRows(pixels, scratch, width, height, radius, edges);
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
    BlurRows(pixels, width, height, radii, edges);
    pixels = Transposed(pixels, width, height);
    BlurRows(pixels, height, width, radii, edges);
    pixels = Transposed(pixels, height, width);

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
