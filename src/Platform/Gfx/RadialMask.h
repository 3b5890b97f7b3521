// A round opacity mask over a target's pixels: each pixel's distance from
// the centre, as a fraction of the distance to the corners, is worked out
// once; each Ramp then only looks the alpha of every pixel up in a table,
// which is much cheaper than a radial gradient for every frame.
#pragma once

#include "Platform/Gfx/Drawing.h"

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace QvGfx {

class RadialMask {
public:
    // For a surface of the pixel size at the DPI.
    RadialMask(SizeU pixelSize, float dpi);
    ~RadialMask();
    RadialMask(const RadialMask&) = delete;
    RadialMask& operator=(const RadialMask&) = delete;

    // Alpha a0 up to the fraction `from` of the corner distance, a1 from `to`
    // on, linear in between (a hard step at `to` when from = to). The
    // surface is in the mask's DIPs, ready for cairo_mask_surface at the
    // origin; it stays the mask's and changes with the next Ramp. Null when
    // the surface could not be made.
    cairo_surface_t* Ramp(double from, double to, double a0, double a1);

private:
    // Distances are fixed-point fractions of the corner distance; the alpha
    // table has one entry per kLevels of them.
    static constexpr int kLevelBits = 12;
    std::vector<std::uint16_t> m_levels; // row-major, one per pixel
    std::uint32_t m_width;
    std::uint32_t m_height;
    cairo_surface_t* m_surface;
};

} // namespace QvGfx
