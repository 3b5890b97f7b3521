// Decoding of picture files held in memory: GIF through giflib (every frame
// as stored, with its timing and placement, since the still loaders only
// give composited frames), JPEG through libjpeg-turbo (scaled in the DCT
// where a smaller picture is wanted; CMYK and YCCK pictures turned into
// colours by the plain formula, their ink values read inverted where an
// Adobe segment says so, as Photoshop writes them) and every other still format through
// gdk-pixbuf. SVG documents are refused: they are drawings, not bitmaps, and
// their callers tell them apart by this refusal.
//
// Files come from outside, so every length is checked and the decoded size is
// capped (kMaxDecodedPixels unless the caller says otherwise), for each GIF
// frame and screen before anything is allocated; a JPEG above the cap is
// decoded at a DCT scale that fits it.
#pragma once

#include "Platform/Gfx/Bitmap.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QvGfx {

constexpr std::uint64_t kMaxDecodedPixels = 64ull * 1024 * 1024;

// The component's "no decoder for this content" code.
constexpr HRESULT WINCODEC_ERR_COMPONENTNOTFOUND = static_cast<HRESULT>(0x88982F50);
// Content that a decoder recognised but could not read.
constexpr HRESULT WINCODEC_ERR_BADIMAGE = static_cast<HRESULT>(0x88982F60);

struct FrameSize {
    int width = 0;
    int height = 0;
};

// The GIF logical screen and its global settings.
struct GifScreen {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t aspectByte = 0;
    std::optional<std::uint32_t> background; // ARGB of the background index, when there is a global table
    std::vector<std::uint8_t> application;   // the application extension's identifier and code (11 bytes)
    std::vector<std::uint8_t> applicationData; // its first data sub-block
};

// One GIF frame's placement and timing.
struct GifFrame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::optional<std::uint16_t> delay;   // hundredths of a second, without a graphic control extension none
    std::optional<std::uint8_t> disposal; // 0..7
};

class ImageDecoder {
public:
    enum class Format { Gif, Jpeg, Other };

    // A decoder over the bytes; null with *error set (WINCODEC_ERR_COMPONENTNOTFOUND
    // for content that is no supported bitmap, SVG included, and
    // WINCODEC_ERR_BADIMAGE for a damaged one or one above maxPixels).
    static std::unique_ptr<ImageDecoder> Open(std::vector<std::uint8_t> bytes, HRESULT* error,
                                              std::uint64_t maxPixels = kMaxDecodedPixels);

    virtual ~ImageDecoder() = default;

    virtual Format GetFormat() const = 0;
    virtual unsigned FrameCount() const = 0;
    // The size of a frame as stored (a GIF frame's is its own rectangle's).
    virtual std::optional<FrameSize> GetFrameSize(unsigned index) const = 0;
    // The EXIF orientation value (1..8) of the picture, 0 without one.
    virtual unsigned ExifOrientation() const = 0;
    // The frame as premultiplied pixels, shrunk by area averaging so its longer
    // side is at most maxSide (0: as stored); a GIF frame is its own rectangle.
    virtual std::optional<Bitmap> DecodeFrame(unsigned index, unsigned maxSide) const = 0;

    // GIF only; the others answer none.
    virtual std::optional<GifScreen> GetGifScreen() const { return std::nullopt; }
    virtual std::optional<GifFrame> GetGifFrame(unsigned) const { return std::nullopt; }
};

// The side lengths of a w x h picture fitted into maxSide on its longer side
// (each truncated); the picture's own size when it fits already.
FrameSize FitWithin(FrameSize size, unsigned maxSide);

// The EXIF orientation (tag 0x0112 of IFD0) in an APP1 payload ("Exif\0\0" and
// a TIFF structure); 0 when absent or malformed.
unsigned ReadExifOrientation(const std::uint8_t* data, std::size_t size);

} // namespace QvGfx
