// A picture in memory as the drawing layer wants it: 32-bit premultiplied
// pixels with alpha in the top byte, blue in the bottom one, one word per
// pixel in native byte order (Cairo's CAIRO_FORMAT_ARGB32, so B G R A in
// memory on this machine). Rows are packed: the stride is width * 4 bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace QvGfx {

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels; // width * height words, row after row

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {}

    int Stride() const { return width * 4; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Pixels of the same layout held elsewhere (a drawing surface), rows stride
// bytes apart; valid only as long as their owner says.
struct BitmapView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;

    BitmapView() = default;
    BitmapView(const std::uint32_t* p, int w, int h, int s) : pixels(p), width(w), height(h), stride(s) {}
    BitmapView(const Bitmap& bitmap) // NOLINT(google-explicit-constructor): a view of any bitmap
        : pixels(bitmap.pixels.data()), width(bitmap.width), height(bitmap.height), stride(bitmap.Stride())
    {
    }
};

// The premultiplied pixel of a straight (not premultiplied) colour.
std::uint32_t PremultipliedPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The picture shrunk to width x height (each at most the source's) by area
// averaging: every target pixel is the mean of the source area it covers,
// partial pixels weighted by their covered part. Averaging premultiplied
// values keeps transparent pixels from darkening their neighbours.
Bitmap ScaleDownByArea(const Bitmap& source, int width, int height);

} // namespace QvGfx
