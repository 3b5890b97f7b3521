/*
 * Builds premultiplied pixels and shrinks a Bitmap by area averaging. AreaSpans computes, once per
 * axis, which source indexes each target index covers and with what weight. ScaleDownByArea then
 * multiplies a row weight by a column weight for each covered source pixel. It sums the four
 * channels of each target pixel in one row of doubles, which is reused from one target row to the
 * next.
 */
#include "Platform/Gfx/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace QvGfx {

std::uint32_t PremultipliedPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // Each colour channel is scaled by alpha / 255 and rounded to nearest: c 255 with a 128 gives
    // (32640 + 127) / 255 = 128, and a 0 always gives 0.
    const auto scale = [a](std::uint8_t c) -> std::uint32_t { return (c * a + 127) / 255; };
    return (std::uint32_t{a} << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

namespace {

// For each target index along one axis, the source indexes it covers with
// their weights (each target's weights sum to 1).
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> AreaSpans(int sourceLength, int targetLength)
{
    std::vector<Span> spans(static_cast<std::size_t>(targetLength));
    // Each target index covers step source units. For 5 source pixels onto 2, step is 2.5: target
    // 0 covers [0, 2.5) with weights 0.4, 0.4, 0.2, and target 1 covers [2.5, 5) from index 2 with
    // weights 0.2, 0.4, 0.4.
    const double step = static_cast<double>(sourceLength) / targetLength;
    for (int t = 0; t < targetLength; ++t) {
        const double begin = t * step;
        // The end is held to the source length, so rounding in (t + 1) * step never reaches a
        // pixel past the last one.
        const double end = std::min<double>(sourceLength, (t + 1) * step);
        Span& span = spans[static_cast<std::size_t>(t)];
        span.first = static_cast<int>(std::floor(begin));
        for (int s = span.first; s < end; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            span.weights.push_back(covered / step);
        }
    }
    return spans;
}

} // namespace

Bitmap ScaleDownByArea(const Bitmap& source, int width, int height)
{
    // Target sizes are clamped to between 1 and the source's own size, so the function never
    // enlarges; an empty source still returns an empty bitmap below.
    width = std::clamp(width, 1, std::max(1, source.width));
    height = std::clamp(height, 1, std::max(1, source.height));
    if (source.width == 0 || source.height == 0) return Bitmap();
    // An equal size returns a copy of the source without resampling.
    if (width == source.width && height == source.height) return source;

    const std::vector<Span> columns = AreaSpans(source.width, width);
    const std::vector<Span> rows = AreaSpans(source.height, height);

    // Row by row: each source row the target row covers is reduced across its
    // columns and added with the row's weight, so only one row of sums is kept.
    Bitmap result(width, height);
    std::vector<double> sums(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const Span& rowSpan = rows[static_cast<std::size_t>(y)];
        for (std::size_t r = 0; r < rowSpan.weights.size(); ++r) {
            const int sy = rowSpan.first + static_cast<int>(r);
            for (int x = 0; x < width; ++x) {
                const Span& span = columns[static_cast<std::size_t>(x)];
                double* out = &sums[static_cast<std::size_t>(x) * 4];
                for (std::size_t i = 0; i < span.weights.size(); ++i) {
                    const std::uint32_t p = source.At(span.first + static_cast<int>(i), sy);
                    const double weight = rowSpan.weights[r] * span.weights[i];
                    // All four bytes, alpha included, are averaged alike; c from 0 to 3 takes
                    // blue, green, red and alpha, from the low byte up.
                    for (int c = 0; c < 4; ++c)
                        out[c] += weight * ((p >> (8 * c)) & 0xFF);
                }
            }
        }
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            // Sums are rounded and clamped to 0..255, so rounding in the weights cannot wrap a
            // channel.
            for (int c = 0; c < 4; ++c)
                pixel |= static_cast<std::uint32_t>(std::clamp(std::lround(sums[static_cast<std::size_t>(x) * 4 + c]), 0L, 255L))
                         << (8 * c);
            result.At(x, y) = pixel;
        }
    }
    return result;
}

} // namespace QvGfx
