/*
 * Builds a per-pixel table of 12-bit distance levels for an A8 cairo surface once, at
 * construction. Each Ramp then turns its from/to/alpha arguments into a 4096-entry alpha table and
 * writes every pixel's byte through it. The level table and the surface share the pixel size, and
 * the device scale lets the surface be drawn in DIPs.
 */
#include "Platform/Gfx/RadialMask.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace QvGfx {

RadialMask::RadialMask(SizeU pixelSize, float dpi)
    : m_levels(std::size_t{pixelSize.width} * pixelSize.height),
      m_width(pixelSize.width),
      m_height(pixelSize.height),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(pixelSize.width),
                                           static_cast<int>(pixelSize.height)))
{
    // A DPI of 144 gives a scale of 1.5, so a 300-pixel-wide surface is 200 DIPs wide; a DPI of 0
    // or below counts as 96.
    const double scale = (dpi > 0 ? dpi : 96.0) / 96.0;
    cairo_surface_set_device_scale(m_surface, scale, scale);
    const double cx = m_width / 2.0;
    const double cy = m_height / 2.0;
    // The floor keeps a 0 x 0 size from dividing by zero.
    const double corner = std::max(std::hypot(cx, cy), 1e-9);
    const double top = (1 << kLevelBits) - 1;
    std::uint16_t* level = m_levels.data();
    for (std::uint32_t y = 0; y < m_height; ++y) {
        const double dy = y + 0.5 - cy;
        for (std::uint32_t x = 0; x < m_width; ++x) {
            // Distances are measured from pixel centres. On 100 x 100, pixel (0,0) is 70.004 from
            // the centre against a corner distance of 70.711, a fraction of 0.99, which gives
            // level 4054.
            const double fraction = std::hypot(x + 0.5 - cx, dy) / corner;
            *level++ = static_cast<std::uint16_t>(std::lround(std::min(fraction, 1.0) * top));
        }
    }
}

RadialMask::~RadialMask() { cairo_surface_destroy(m_surface); }

cairo_surface_t* RadialMask::Ramp(double from, double to, double a0, double a1)
{
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    constexpr int kLevels = 1 << kLevelBits;
    std::array<std::uint8_t, kLevels> alpha;
    for (int i = 0; i < kLevels; ++i) {
        const double d = static_cast<double>(i) / (kLevels - 1);
        // The interpolation runs only when from <= d < to, so from = to gives a hard step and
        // never divides by zero.
        const double a = d < from ? a0 : d >= to ? a1 : a0 + (a1 - a0) * (d - from) / (to - from);
        alpha[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    }
    // Flush before writing the data directly and mark it dirty afterwards, so cairo does not keep
    // stale copies of the mask.
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const std::uint16_t* level = m_levels.data();
    for (std::uint32_t y = 0; y < m_height; ++y) {
        // Rows are addressed by the stride, which can be wider than the width because cairo pads
        // rows for alignment.
        unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::uint32_t x = 0; x < m_width; ++x)
            row[x] = alpha[*level++];
    }
    cairo_surface_mark_dirty(m_surface);
    return m_surface;
}

} // namespace QvGfx
