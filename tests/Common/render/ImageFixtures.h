// Pictures made at test time: GIFs through giflib's encoder, JPEGs through
// libjpeg-turbo with an EXIF block of our own, PNGs through gdk-pixbuf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QvTest {

struct GifFrameSpec {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
    std::optional<int> delay; // hundredths of a second; none: no graphic control extension
    int disposal = 0;
    int transparentIndex = -1;
    std::vector<std::uint8_t> indexes; // width * height colour indexes; empty: all 1
};

struct GifSpec {
    int width = 1;
    int height = 1;
    std::uint8_t aspectByte = 0;
    bool globalTable = true;
    int backgroundIndex = 0;
    // The palette (RGB triples), global or, without a global table, each frame's.
    std::vector<std::uint32_t> colors{0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::string application = "NETSCAPE2.0"; // empty: no application extension
    std::optional<int> loops;                // the loop sub-block, when set
    std::vector<GifFrameSpec> frames;
};

std::string MakeGif(const GifSpec& spec);

// A width x height JPEG of solid colour (RGB); with an orientation, an EXIF
// APP1 block carrying it, in Intel or Motorola byte order.
std::string MakeJpeg(int width, int height, std::uint32_t rgb, std::optional<int> orientation = std::nullopt,
                     bool bigEndian = false);

// The APP1 payload ("Exif\0\0" and a TIFF structure with IFD0 holding the
// orientation).
std::string ExifPayload(int orientation, bool bigEndian);

// A PNG through gdk-pixbuf; pixels are straight RGBA words (0xRRGGBBAA), row after row.
std::string MakePng(int width, int height, const std::vector<std::uint32_t>& rgba);

} // namespace QvTest
