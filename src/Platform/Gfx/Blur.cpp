#include "Platform/Gfx/Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace QvGfx {

namespace {

constexpr int kPasses = 3;
constexpr int kChannels = 4; // alpha, red, green, blue
// Between passes a channel keeps 8 bits below its byte value, so six
// rounded passes cost no visible precision.
constexpr int kFractionBits = 8;
using Channel = std::uint16_t;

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

// The rounded mean of a box's sum, by one multiplication. The reciprocal is
// rounded up, so a flat region keeps its exact value; the sums stay far below
// 2^32, so the excess never reaches a whole unit.
class BoxMean {
public:
    explicit BoxMean(int radius)
        : m_half(static_cast<std::uint32_t>(radius)),
          m_reciprocal(((std::uint64_t{1} << 32) + 2 * static_cast<std::uint64_t>(radius)) /
                       static_cast<std::uint64_t>(2 * radius + 1))
    {
    }
    Channel operator()(std::uint32_t sum) const
    {
        return static_cast<Channel>((std::uint64_t{sum + m_half} * m_reciprocal) >> 32);
    }

private:
    std::uint32_t m_half;
    std::uint64_t m_reciprocal;
};

// One box pass along a line of n pixels; beyond its ends the line holds
// nothing, or its end pixels repeated.
void BoxLine(const Channel* in, Channel* out, int n, int radius, BlurEdges edges)
{
    const BoxMean mean(radius);
    const bool clamp = edges == BlurEdges::Clamp;
    const auto at = [&](int x, int c) -> std::uint32_t {
        if (x < 0) return clamp ? in[c] : 0;
        if (x >= n) return clamp ? in[(n - 1) * kChannels + c] : 0;
        return in[x * kChannels + c];
    };
    std::array<std::uint32_t, kChannels> sums{};
    for (int x = -radius; x <= radius; ++x)
        for (int c = 0; c < kChannels; ++c)
            sums[c] += at(x, c);
    for (int x = 0; x < n; ++x) {
        for (int c = 0; c < kChannels; ++c)
            out[x * kChannels + c] = mean(sums[c]);
        const int entering = x + radius + 1;
        const int leaving = x - radius;
        // Wraps below zero only in between: the sum itself never is.
        if (leaving >= 0 && entering < n) {
            for (int c = 0; c < kChannels; ++c)
                sums[c] += in[entering * kChannels + c] - in[leaving * kChannels + c];
        } else {
            for (int c = 0; c < kChannels; ++c)
                sums[c] += at(entering, c) - at(leaving, c);
        }
    }
}

// A box pass down the columns that takes the rows one by one and hands on
// each mean row as soon as its window is complete, so only a window of rows
// is ever kept.
class ColumnBox {
public:
    ColumnBox(int radius, std::size_t rowValues)
        : m_mean(radius), m_window(static_cast<std::size_t>(2 * radius + 1)), m_rowValues(rowValues),
          m_rows(m_window * rowValues), m_sums(rowValues), m_out(rowValues)
    {
    }

    // The mean row when this row completes a window, else null.
    const Channel* Push(const Channel* row)
    {
        Channel* slot = &m_rows[(m_pushed % m_window) * m_rowValues];
        for (std::size_t i = 0; i < m_rowValues; ++i) {
            m_sums[i] += row[i];
            slot[i] = row[i];
        }
        if (++m_pushed < m_window) return nullptr;
        // The window's oldest row leaves before its slot is written again.
        const Channel* oldest = &m_rows[(m_pushed % m_window) * m_rowValues];
        for (std::size_t i = 0; i < m_rowValues; ++i) {
            m_out[i] = m_mean(m_sums[i]);
            m_sums[i] -= oldest[i];
        }
        return m_out.data();
    }

private:
    BoxMean m_mean;
    std::size_t m_window;
    std::size_t m_rowValues;
    std::vector<Channel> m_rows; // the window, a ring of rows
    std::vector<std::uint32_t> m_sums;
    std::vector<Channel> m_out;
    std::size_t m_pushed = 0;
};

// The source row in fixed point, with margin pixels either side holding
// what lies beyond the edges.
void LoadRow(const Bitmap& source, int y, int margin, BlurEdges edges, Channel* row)
{
    const int width = source.width + 2 * margin;
    for (int x = 0; x < width; ++x) {
        const int sx = x - margin;
        Channel* pixel = row + static_cast<std::ptrdiff_t>(x) * kChannels;
        if ((sx < 0 || sx >= source.width) && edges == BlurEdges::Transparent) {
            std::fill_n(pixel, kChannels, Channel{0});
            continue;
        }
        const std::uint32_t p = source.At(std::clamp(sx, 0, source.width - 1), y);
        for (int c = 0; c < kChannels; ++c)
            pixel[c] = static_cast<Channel>(((p >> (24 - 8 * c)) & 0xFF) << kFractionBits);
    }
}

std::uint32_t ToByte(Channel value)
{
    return std::min<std::uint32_t>((std::uint32_t{value} + (1u << (kFractionBits - 1))) >> kFractionBits, 255);
}

} // namespace

Bitmap GaussianBlur(Bitmap picture, float standardDeviation, BlurEdges edges)
{
    if (!(standardDeviation >= 0.5F) || picture.width <= 0 || picture.height <= 0) return picture;
    const Bitmap& source = picture;
    const std::array<int, kPasses> radii = BoxRadii(standardDeviation);

    // Each pass sees what the one before spread beyond the edges: the
    // picture is blurred inside a margin as wide as the whole kernel reaches.
    // Along a row the three passes run over the row with its margins, and
    // only the picture's own columns go on, as columns never mix again. Down
    // the columns the rows stream through the three passes, each of which
    // keeps only its window: every pass hands on the rows the next one
    // needs, and the last exactly the picture's rows. Row k comes out only
    // after row k + margin went in, and no row above that is read again, so
    // the result takes the picture's own place.
    const int margin = radii[0] + radii[1] + radii[2];
    const int paddedWidth = source.width + 2 * margin;
    const std::size_t rowValues = static_cast<std::size_t>(source.width) * kChannels;
    std::vector<Channel> line(static_cast<std::size_t>(paddedWidth) * kChannels);
    std::vector<Channel> other(line.size());
    const std::vector<Channel> nothing(rowValues);
    std::array<ColumnBox, kPasses> columns{ColumnBox(radii[0], rowValues), ColumnBox(radii[1], rowValues),
                                           ColumnBox(radii[2], rowValues)};

    int done = 0;
    for (int y = -margin; y < source.height + margin; ++y) {
        const Channel* row = nothing.data();
        if ((y >= 0 && y < source.height) || edges == BlurEdges::Clamp) {
            LoadRow(source, std::clamp(y, 0, source.height - 1), margin, edges, line.data());
            for (const int radius : radii) {
                BoxLine(line.data(), other.data(), paddedWidth, radius, edges);
                line.swap(other);
            }
            row = line.data() + static_cast<std::size_t>(margin) * kChannels;
        }
        for (ColumnBox& pass : columns)
            if (row) row = pass.Push(row);
        if (!row) continue;
        for (int x = 0; x < source.width; ++x) {
            const Channel* p = row + static_cast<std::ptrdiff_t>(x) * kChannels;
            const std::uint32_t alpha = ToByte(p[0]);
            // Rounding must not leave a colour above its alpha.
            const auto channel = [&](int c) { return std::min(ToByte(p[c]), alpha); };
            picture.At(x, done) = (alpha << 24) | (channel(1) << 16) | (channel(2) << 8) | channel(3);
        }
        ++done;
    }
    return picture;
}

} // namespace QvGfx
