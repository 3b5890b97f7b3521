// An offscreen Cairo surface that text layouts are drawn into, with the
// probes the text tests read back: pixels and the ink they hold.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace QvTest {

// Width x height device pixels at the given device scale, cleared to
// transparent.
class TextSurface {
public:
    TextSurface(int width, int height, double scale = 1)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), m_cr(nullptr)
    {
        cairo_surface_set_device_scale(m_surface, scale, scale);
        m_cr = cairo_create(m_surface);
    }
    ~TextSurface()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    TextSurface(const TextSurface&) = delete;
    TextSurface& operator=(const TextSurface&) = delete;

    cairo_t* cr() const { return m_cr; }
    std::uint32_t Pixel(int x, int y) const
    {
        cairo_surface_flush(m_surface);
        const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }
    // The summed alpha of all pixels: how much ink was drawn.
    long Ink() const
    {
        long sum = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x) sum += Pixel(x, y) >> 24;
        return sum;
    }
    std::vector<std::uint32_t> Pixels() const
    {
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x) pixels.push_back(Pixel(x, y));
        return pixels;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

} // namespace QvTest
