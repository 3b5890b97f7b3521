/*
 * Turns encoded picture bytes into decoders that report frame sizes and decode frames into
 * premultiplied 32-bit bitmaps, each within a pixel cap. Open picks a decoder by the leading
 * bytes: GIF goes to giflib, JPEG to libjpeg-turbo, and everything else to gdk-pixbuf, with vector
 * drawings refused. Each opener checks sizes against the cap before memory for a raster is
 * claimed, and sets *error to S_OK only when it returns a decoder. DecodeFrame fits the frame
 * within maxSide, keeping its aspect, and shrinks it by area averaging when the decoded size is
 * still larger.
 */
#include "Platform/Gfx/ImageDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstring>

// OpaqueColor and TJPF_BGRA both rely on a 0xAARRGGBB word lying in memory as the bytes B, G, R,
// A, which holds only on little-endian machines.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Bitmap words are read as B G R A bytes");

namespace QvGfx {

FrameSize FitWithin(FrameSize size, unsigned maxSide)
{
    const unsigned longer = static_cast<unsigned>(std::max(size.width, size.height));
    // A maxSide of 0 means no limit.
    if (maxSide == 0 || longer <= maxSide) return size;
    // Integer arithmetic: w / longer * maxSide, truncated, without the
    // rounding a float quotient would bring in.
    const auto side = [&](int length) {
        // For 4000 x 3000 and maxSide 1000, longer is 4000, so the width becomes 4000*1000/4000 =
        // 1000 and the height 3000*1000/4000 = 750; a 5000 x 1 strip keeps a height of 1 rather
        // than 0 through the max.
        return std::max(1, static_cast<int>(static_cast<std::uint64_t>(length) * maxSide / longer));
    };
    return FrameSize{side(size.width), side(size.height)};
}

namespace {

std::uint16_t Read16(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<std::uint16_t>(p[0] << 8 | p[1]) : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

std::uint32_t Read32(const std::uint8_t* p, bool bigEndian)
{
    return bigEndian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                     : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

std::optional<Bitmap> Shrunk(Bitmap bitmap, unsigned maxSide)
{
    const FrameSize fitted = FitWithin({bitmap.width, bitmap.height}, maxSide);
    // A bitmap already within maxSide is returned untouched, without passing through the scaler.
    if (fitted.width == bitmap.width && fitted.height == bitmap.height) return bitmap;
    return ScaleDownByArea(bitmap, fitted.width, fitted.height);
}

// The product of two sizes below 2^32 fits in 64 bits, so the comparison cannot be fooled by
// wraparound.
bool WithinPixelCap(std::uint64_t maxPixels, std::uint64_t width, std::uint64_t height) { return width * height <= maxPixels; }

// ---- GIF -------------------------------------------------------------------

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    // A negative length reads nothing, and a request past the end returns only the bytes left, so
    // giflib never reads outside the buffer.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), reader->size - reader->position);
    std::memcpy(buffer, reader->data + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

// Walks the block structure before the frames are slurped: giflib allocates
// each frame's raster from its descriptor before reading it, so a 65535 x
// 65535 frame in a few bytes would claim 4 GB. False when a frame or the
// screen is above the cap or a block runs past the end.
bool GifSizesWithinCap(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels)
{
    const std::size_t n = bytes.size();
    // The 13-byte header holds the logical screen's width and height at offsets 6 and 8,
    // little-endian.
    if (n < 13 || !WithinPixelCap(maxPixels, Read16(&bytes[6], false), Read16(&bytes[8], false))) return false;
    std::size_t pos = 13;
    const auto skipTable = [&](std::uint8_t flags) {
        // With the high bit set, the low three bits N give a colour table of 2 << N entries of 3
        // bytes each: flags 0x87 means 256 entries, 768 bytes.
        if (flags & 0x80) pos += 3u * (2u << (flags & 7));
    };
    const auto skipSubBlocks = [&] {
        while (pos < n) {
            const std::uint8_t length = bytes[pos++];
            if (length == 0) return true;
            // Each sub-block is a length byte and that many data bytes; a zero length ends the
            // chain, and running out of bytes first is a failure.
            pos += length;
        }
        return false;
    };
    // Byte 10 holds the flags of the global colour table, which sits right after the header.
    skipTable(bytes[10]);
    while (pos < n) {
        switch (bytes[pos++]) {
        case 0x21: // extension: label, then sub-blocks
            // Skips the extension's label byte; its data follows as sub-blocks.
            ++pos;
            if (!skipSubBlocks()) return false;
            break;
        case 0x2C: // image descriptor
            // The descriptor's nine bytes are left, top, width and height (two bytes each) and a
            // flags byte, so the size is at pos+4 and pos+6 and the local table flags are at
            // pos+8.
            if (pos + 9 > n || !WithinPixelCap(maxPixels, Read16(&bytes[pos + 4], false), Read16(&bytes[pos + 6], false))) return false;
            skipTable(bytes[pos + 8]);
            pos += 9 + 1; // descriptor, LZW code size
            if (!skipSubBlocks()) return false;
            break;
        // 0x3B is the GIF trailer; any introducer other than the three handled makes the structure
        // invalid.
        case 0x3B: return true;
        default: return false;
        }
    }
    // Running out without a trailer is accepted only when the last block ended exactly at the end
    // of the bytes.
    return pos <= n;
}

// The word is 0xAARRGGBB with full alpha, which needs no premultiplying.
std::uint32_t OpaqueColor(const GifColorType& color) { return 0xFF000000u | color.Red << 16 | color.Green << 8 | color.Blue; }

class GifDecoder final : public ImageDecoder {
public:
    explicit GifDecoder(GifFileType* gif) : m_gif(gif) {}
    ~GifDecoder() override
    {
        int error = 0;
        // The decoder owns the giflib handle, so it also closes it when OpenGif gives up after
        // creating the decoder.
        DGifCloseFile(m_gif, &error);
    }
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    Format GetFormat() const override { return Format::Gif; }
    // ImageCount counts the frames DGifSlurp read, and it is at least 1 because OpenGif refuses
    // fewer.
    unsigned FrameCount() const override { return static_cast<unsigned>(m_gif->ImageCount); }
    unsigned ExifOrientation() const override { return 0; }

    std::optional<FrameSize> GetFrameSize(unsigned index) const override
    {
        if (index >= FrameCount()) return std::nullopt;
        const GifImageDesc& desc = m_gif->SavedImages[index].ImageDesc;
        return FrameSize{desc.Width, desc.Height};
    }

    std::optional<Bitmap> DecodeFrame(unsigned index, unsigned maxSide) const override
    {
        if (index >= FrameCount()) return std::nullopt;
        const SavedImage& image = m_gif->SavedImages[index];
        // A frame's local colour table wins over the global one; a frame with neither cannot be
        // coloured and yields nothing.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : m_gif->SColorMap;
        if (!map || !image.RasterBits) return std::nullopt;
        GraphicsControlBlock control{};
        const int transparent =
            DGifSavedExtensionToGCB(m_gif, static_cast<int>(index), &control) == GIF_OK ? control.TransparentColor : NO_TRANSPARENT_COLOR;
        // Every byte's pixel, looked up: an index beyond the table is left
        // transparent, as is the transparent one.
        std::array<std::uint32_t, 256> pixelOf{};
        // Unset entries stay zero, a fully transparent pixel. For example, with a 4-entry table
        // and transparent index 2, raster bytes 2 and 7 both come out transparent.
        for (int entry = 0; entry < std::min(map->ColorCount, 256); ++entry)
            if (entry != transparent) pixelOf[static_cast<std::size_t>(entry)] = OpaqueColor(map->Colors[entry]);
        Bitmap bitmap(image.ImageDesc.Width, image.ImageDesc.Height);
        // RasterBits holds one byte per pixel, each mapped through the table to one bitmap pixel.
        std::transform(image.RasterBits, image.RasterBits + bitmap.pixels.size(), bitmap.pixels.begin(),
                       [&pixelOf](GifByteType entry) { return pixelOf[entry]; });
        return Shrunk(std::move(bitmap), maxSide);
    }

    std::optional<GifScreen> GetGifScreen() const override
    {
        GifScreen screen;
        screen.width = static_cast<std::uint16_t>(m_gif->SWidth);
        screen.height = static_cast<std::uint16_t>(m_gif->SHeight);
        screen.aspectByte = static_cast<std::uint8_t>(m_gif->AspectByte);
        // The background colour is given only when its index lies inside the global table.
        if (const ColorMapObject* map = m_gif->SColorMap; map && m_gif->SBackGroundColor < map->ColorCount)
            screen.background = OpaqueColor(map->Colors[m_gif->SBackGroundColor]);
        FindApplicationExtension(screen);
        return screen;
    }

    std::optional<GifFrame> GetGifFrame(unsigned index) const override
    {
        if (index >= FrameCount()) return std::nullopt;
        const GifImageDesc& desc = m_gif->SavedImages[index].ImageDesc;
        GifFrame frame{static_cast<std::uint16_t>(desc.Left), static_cast<std::uint16_t>(desc.Top),
                       static_cast<std::uint16_t>(desc.Width), static_cast<std::uint16_t>(desc.Height), std::nullopt,
                       std::nullopt};
        GraphicsControlBlock control{};
        // Delay and disposal stay unset when the frame has no graphics control extension.
        if (DGifSavedExtensionToGCB(m_gif, static_cast<int>(index), &control) == GIF_OK) {
            frame.delay = static_cast<std::uint16_t>(control.DelayTime);
            frame.disposal = static_cast<std::uint8_t>(control.DisposalMode);
        }
        return frame;
    }

private:
    // The first application extension, before any frame or after the last;
    // giflib keeps its sub-blocks as continuation blocks after it.
    void FindApplicationExtension(GifScreen& screen) const
    {
        // The first application block found wins; its bytes go to application, and the next
        // block's bytes go to applicationData when that block continues it.
        const auto search = [&screen](const ExtensionBlock* blocks, int count) {
            for (int i = 0; i < count; ++i) {
                if (blocks[i].Function != APPLICATION_EXT_FUNC_CODE) continue;
                screen.application.assign(blocks[i].Bytes, blocks[i].Bytes + blocks[i].ByteCount);
                if (i + 1 < count && blocks[i + 1].Function == CONTINUE_EXT_FUNC_CODE)
                    screen.applicationData.assign(blocks[i + 1].Bytes, blocks[i + 1].Bytes + blocks[i + 1].ByteCount);
                return true;
            }
            return false;
        };
        // Each frame's extension blocks are those giflib read in front of that frame, so they are
        // searched in frame order before the blocks that follow the last frame.
        for (int i = 0; i < m_gif->ImageCount; ++i)
            if (search(m_gif->SavedImages[i].ExtensionBlocks, m_gif->SavedImages[i].ExtensionBlockCount)) return;
        search(m_gif->ExtensionBlocks, m_gif->ExtensionBlockCount);
    }

    GifFileType* m_gif;
};

std::unique_ptr<ImageDecoder> OpenGif(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels, HRESULT* error)
{
    *error = WINCODEC_ERR_BADIMAGE;
    // Checked before DGifSlurp, so an oversized frame is refused before giflib allocates its
    // raster.
    if (!GifSizesWithinCap(bytes, maxPixels)) return nullptr;
    MemoryReader reader{bytes.data(), bytes.size()};
    int status = 0;
    GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &status);
    if (!gif) return nullptr;
    // Wrapping the handle at once lets every later return close it through the destructor.
    auto decoder = std::make_unique<GifDecoder>(gif);
    // The raster is read from the reader, which lives only for this call.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) return nullptr;
    // Clearing UserData leaves the handle with no pointer to reader once this call returns.
    gif->UserData = nullptr;
    *error = S_OK;
    return decoder;
}

// ---- JPEG ------------------------------------------------------------------

// What the segments before the scan say: the orientation of the first EXIF
// APP1 segment, and whether an Adobe APP14 segment is there, whose CMYK
// pictures keep their ink values inverted (0 is full ink), as Photoshop
// writes them.
struct JpegMarkers {
    unsigned orientation = 0;
    bool adobe = false;
};

JpegMarkers ReadJpegMarkers(const std::vector<std::uint8_t>& bytes)
{
    JpegMarkers markers;
    // Starts after the two-byte SOI marker; the loop stops at the first byte that does not begin a
    // marker.
    std::size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        const std::uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break; // start of scan, end of image
        // The big-endian length counts its own two bytes but not the marker, so the payload is
        // length - 2 bytes and the next marker is at pos + 2 + length.
        const std::size_t length = Read16(&bytes[pos + 2], true);
        if (length < 2 || pos + 2 + length > bytes.size()) break;
        const std::uint8_t* payload = &bytes[pos + 4];
        // A zero from an APP1 segment without a readable orientation leaves the field open for a
        // later segment.
        if (marker == 0xE1 && markers.orientation == 0) markers.orientation = ReadExifOrientation(payload, length - 2);
        static constexpr std::uint8_t kAdobe[] = {'A', 'd', 'o', 'b', 'e'};
        if (marker == 0xEE && length - 2 >= sizeof kAdobe && std::equal(kAdobe, kAdobe + sizeof kAdobe, payload))
            markers.adobe = true;
        pos += 2 + length;
    }
    return markers;
}

// The colour of a CMYK pixel (each value 0 for no ink, or inverted), by the
// plain formula: each ink takes its share of the white that black left.
std::uint32_t CmykPixel(const std::uint8_t* cmyk, bool inverted)
{
    // With inverted values, an Adobe byte of 255 means no ink.
    const auto ink = [&](int i) { return inverted ? 255 - cmyk[i] : cmyk[i]; };
    const int white = 255 - ink(3);
    // For uninverted C 255, M 0, Y 0, K 0, white is 255. The first channel is then (0*255+127)/255
    // = 0 and the other two are (255*255+127)/255 = 255. Adding 127 before dividing rounds to the
    // nearest value.
    const auto channel = [&](int i) { return static_cast<std::uint8_t>(((255 - ink(i)) * white + 127) / 255); };
    // With alpha 255, the premultiplied colour equals the plain one.
    return PremultipliedPixel(channel(0), channel(1), channel(2), 255);
}

class JpegDecoder final : public ImageDecoder {
public:
    JpegDecoder(std::vector<std::uint8_t> bytes, FrameSize size, bool cmyk, std::uint64_t maxPixels)
        : m_bytes(std::move(bytes)), m_size(size), m_markers(ReadJpegMarkers(m_bytes)), m_cmyk(cmyk),
          m_maxPixels(maxPixels)
    {
    }

    Format GetFormat() const override { return Format::Jpeg; }
    unsigned FrameCount() const override { return 1; }
    unsigned ExifOrientation() const override { return m_markers.orientation; }
    std::optional<FrameSize> GetFrameSize(unsigned index) const override
    {
        return index == 0 ? std::optional(m_size) : std::nullopt;
    }

    std::optional<Bitmap> DecodeFrame(unsigned index, unsigned maxSide) const override
    {
        if (index != 0) return std::nullopt;
        // The target is set first by maxSide, then by the DCT scale that reaches at least that
        // size, so decoding does the bulk of the reduction.
        const FrameSize wanted = FitWithin(m_size, maxSide);
        const FrameSize scaled = DctScaledSize(wanted);
        tjhandle handle = tjInitDecompress();
        if (!handle) return std::nullopt;
        // The bitmap is sized to the DCT-scaled picture, which is what tjDecompress2 writes for
        // that width and height.
        Bitmap bitmap(scaled.width, scaled.height);
        // The library gives CMYK pictures only as their ink values, which
        // are turned into colours here, in the bitmap's own words.
        const int result = tjDecompress2(handle, m_bytes.data(), static_cast<unsigned long>(m_bytes.size()),
                                         reinterpret_cast<unsigned char*>(bitmap.pixels.data()), scaled.width,
                                         bitmap.Stride(), scaled.height, m_cmyk ? TJPF_CMYK : TJPF_BGRA,
                                         TJFLAG_ACCURATEDCT);
        // A warning (a truncated file, say) still gives what was decoded.
        const bool failed = result != 0 && tjGetErrorCode(handle) == TJERR_FATAL;
        tjDestroy(handle);
        // The handle is destroyed before the failure return, so neither path leaks it.
        if (failed) return std::nullopt;
        // Each CMYK pixel's four ink bytes were written into one word, which is read as bytes and
        // replaced by its colour in place.
        if (m_cmyk)
            for (std::uint32_t& pixel : bitmap.pixels)
                pixel = CmykPixel(reinterpret_cast<const std::uint8_t*>(&pixel), m_markers.adobe);
        // The DCT scale can leave the picture larger than wanted; Shrunk averages it down to the
        // fitted size.
        return Shrunk(std::move(bitmap), maxSide);
    }

private:
    // The smallest DCT scale whose picture is at least the wanted size, so
    // only the last step is done by averaging; within the pixel cap, else the
    // largest scale within it. Scales above 1/1 are not used.
    FrameSize DctScaledSize(FrameSize wanted) const
    {
        const auto area = [](FrameSize size) { return static_cast<std::uint64_t>(size.width) * size.height; };
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        std::optional<FrameSize> best;
        FrameSize largest{};
        for (int i = 0; i < count; ++i) {
            const tjscalingfactor factor = factors[i];
            // TJSCALED rounds up, so a 4000 x 3000 picture at 1/8 is 500 x 375.
            const FrameSize size{TJSCALED(m_size.width, factor), TJSCALED(m_size.height, factor)};
            if (factor.num > factor.denom || !WithinPixelCap(m_maxPixels, size.width, size.height)) continue;
            if (area(size) > area(largest)) largest = size;
            // Among scales within the cap, best is the smallest one covering the wanted size. For
            // 4000 x 3000 wanted as 1000 x 750, the 1/4 scale gives exactly 1000 x 750 and wins
            // over 1/2 and 1/1.
            if (size.width >= wanted.width && size.height >= wanted.height && (!best || area(size) < area(*best))) best = size;
        }
        // When no permitted scale covers the wanted size, the largest one within the cap is used;
        // OpenJpeg refuses pictures whose 1/8 scale is above the cap.
        return best.value_or(largest);
    }

    std::vector<std::uint8_t> m_bytes;
    FrameSize m_size;
    JpegMarkers m_markers;
    bool m_cmyk;
    std::uint64_t m_maxPixels;
};

std::unique_ptr<ImageDecoder> OpenJpeg(std::vector<std::uint8_t> bytes, std::uint64_t maxPixels, HRESULT* error)
{
    *error = WINCODEC_ERR_BADIMAGE;
    tjhandle handle = tjInitDecompress();
    if (!handle) return nullptr;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    const int result = tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                                           &subsampling, &colorspace);
    // Only the header is read, and the handle is released at once. A picture whose 1/8 scale,
    // rounded up, is above the cap is refused: 80000 x 80000 is checked as 10000 x 10000.
    tjDestroy(handle);
    // Even the smallest DCT scale must fit the cap.
    if (result != 0 || width <= 0 || height <= 0 || !WithinPixelCap(maxPixels, (width + 7) / 8, (height + 7) / 8)) return nullptr;
    *error = S_OK;
    // YCCK pictures also come out of the library as CMYK, so both kinds go through the ink
    // conversion.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    return std::make_unique<JpegDecoder>(std::move(bytes), FrameSize{width, height}, cmyk, maxPixels);
}

// ---- other stills through gdk-pixbuf ---------------------------------------

template <class T> struct GObjectDeleter {
    void operator()(T* object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

bool IsSvgContent(const std::vector<std::uint8_t>& bytes)
{
    gboolean uncertain = FALSE;
    // The content type is guessed from the bytes alone, with no file name.
    gchar* type = g_content_type_guess(nullptr, bytes.data(), bytes.size(), &uncertain);
    const bool svg = type && g_content_type_is_a(type, "image/svg+xml");
    g_free(type);
    return svg;
}

struct LoaderWatch {
    explicit LoaderWatch(std::uint64_t cap) : maxPixels(cap) {}
    std::uint64_t maxPixels;
    std::optional<FrameSize> size;
    bool refused = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data)
{
    auto* watch = static_cast<LoaderWatch*>(data);
    // The size is stored even when the picture is refused, so OpenWithPixbuf can tell an oversized
    // picture from an unreadable one.
    watch->size = FrameSize{width, height};
    GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
    // gdk_pixbuf_format_get_name returns a newly allocated copy, which is freed below.
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    // Drawings are not bitmaps here, however the loader found them.
    watch->refused = (name && std::strcmp(name, "svg") == 0) || width <= 0 || height <= 0 ||
                     !WithinPixelCap(watch->maxPixels, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
    g_free(name);
}

// Feeds the bytes to a new loader in pieces and stops at the size when only
// that is wanted or the picture is refused. The loader is closed.
GObjectPtr<GdkPixbufLoader> RunLoader(const std::vector<std::uint8_t>& bytes, bool sizeOnly, LoaderWatch& watch)
{
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    // The handler receives the caller's watch and is disconnected before returning, so a loader
    // kept after this call never writes to it.
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &watch);
    constexpr std::size_t kPiece = 64 * 1024;
    bool ok = true;
    // Bytes go in 64 KiB pieces so that feeding stops as soon as the size is known or the picture
    // is refused, without passing the rest.
    for (std::size_t pos = 0; ok && pos < bytes.size() && !watch.refused && !(sizeOnly && watch.size); pos += kPiece)
        ok = gdk_pixbuf_loader_write(loader.get(), bytes.data() + pos, std::min(kPiece, bytes.size() - pos), nullptr);
    // The loader is closed in every case. A close that fails because feeding stopped early is not
    // counted as a failure when only the size was wanted and it arrived.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    g_signal_handlers_disconnect_by_data(loader.get(), &watch);
    if (!ok || watch.refused || (!closed && !(sizeOnly && watch.size))) watch.refused = true;
    return loader;
}

Bitmap FromPixbuf(const GdkPixbuf* pixbuf)
{
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are rowstride bytes apart, which can exceed width times channels, so each row start
        // is computed from it.
        const guint8* row = pixels + static_cast<std::size_t>(y) * rowstride;
        for (int x = 0; x < width; ++x) {
            const guint8* p = row + static_cast<std::size_t>(x) * channels;
            // Three-channel pixbufs have no alpha and come out opaque.
            bitmap.At(x, y) = PremultipliedPixel(p[0], p[1], p[2], channels == 4 ? p[3] : 0xFF);
        }
    }
    return bitmap;
}

class PixbufDecoder final : public ImageDecoder {
public:
    PixbufDecoder(std::vector<std::uint8_t> bytes, FrameSize size, std::uint64_t maxPixels)
        : m_bytes(std::move(bytes)), m_size(size), m_maxPixels(maxPixels)
    {
    }

    Format GetFormat() const override { return Format::Other; }
    unsigned FrameCount() const override { return 1; }
    unsigned ExifOrientation() const override { return 0; }
    std::optional<FrameSize> GetFrameSize(unsigned index) const override
    {
        return index == 0 ? std::optional(m_size) : std::nullopt;
    }

    std::optional<Bitmap> DecodeFrame(unsigned index, unsigned maxSide) const override
    {
        if (index != 0) return std::nullopt;
        LoaderWatch watch(m_maxPixels);
        // Each decode runs a fresh loader over the kept bytes; the loader owns the pixbuf and
        // outlives the conversion below.
        const GObjectPtr<GdkPixbufLoader> loader = RunLoader(m_bytes, false, watch);
        const GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
        // FromPixbuf reads one byte per sample, so other depths are refused.
        if (watch.refused || !pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) return std::nullopt;
        return Shrunk(FromPixbuf(pixbuf), maxSide);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    FrameSize m_size;
    std::uint64_t m_maxPixels;
};

std::unique_ptr<ImageDecoder> OpenWithPixbuf(std::vector<std::uint8_t> bytes, std::uint64_t maxPixels, HRESULT* error)
{
    *error = WINCODEC_ERR_COMPONENTNOTFOUND;
    // Content that guesses as SVG is refused before any loader runs.
    if (IsSvgContent(bytes)) return nullptr;
    LoaderWatch watch(maxPixels);
    // This is a size-only pass, and the returned loader is released at once.
    RunLoader(bytes, true, watch);
    if (watch.size && !WithinPixelCap(maxPixels, static_cast<std::uint64_t>(std::max(watch.size->width, 0)),
                                      static_cast<std::uint64_t>(std::max(watch.size->height, 0))))
        *error = WINCODEC_ERR_BADIMAGE;
    if (watch.refused || !watch.size) return nullptr;
    *error = S_OK;
    return std::make_unique<PixbufDecoder>(std::move(bytes), *watch.size, maxPixels);
}

} // namespace

unsigned ReadExifOrientation(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // The payload must hold the six-byte Exif header and the eight-byte TIFF header behind it.
    if (size < sizeof kExif + 8 || std::memcmp(data, kExif, sizeof kExif) != 0) return 0;
    const std::uint8_t* tiff = data + sizeof kExif;
    const std::size_t length = size - sizeof kExif;
    bool bigEndian = false;
    // "MM" marks big-endian and "II" little-endian; anything else is not TIFF.
    if (tiff[0] == 'M' && tiff[1] == 'M') bigEndian = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I') return 0;
    if (Read16(tiff + 2, bigEndian) != 42) return 0;
    const std::uint64_t ifd = Read32(tiff + 4, bigEndian);
    // The first IFD offset is counted from the TIFF header, and the IFD starts with a two-byte
    // entry count.
    if (ifd + 2 > length) return 0;
    const unsigned count = Read16(tiff + ifd, bigEndian);
    for (unsigned i = 0; i < count; ++i) {
        // Each IFD entry is 12 bytes: tag, type, count and a four-byte value field.
        const std::uint64_t entry = ifd + 2 + 12ull * i;
        if (entry + 12 > length) return 0;
        const std::uint8_t* p = tiff + entry;
        // A SHORT value of count 1 sits in the first two bytes of the value field.
        if (Read16(p, bigEndian) == 0x0112)
            return Read16(p + 2, bigEndian) == 3 && Read32(p + 4, bigEndian) == 1 ? Read16(p + 8, bigEndian) : 0;
    }
    // 0 means no orientation was found.
    return 0;
}

std::unique_ptr<ImageDecoder> ImageDecoder::Open(std::vector<std::uint8_t> bytes, HRESULT* error, std::uint64_t maxPixels)
{
    // Any "GIF8" start goes to giflib, which covers both 87a and 89a.
    static constexpr std::uint8_t kGif[] = {'G', 'I', 'F', '8'};
    static constexpr std::uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    const auto startsWith = [&bytes](const auto& magic) {
        return bytes.size() >= sizeof magic && std::memcmp(bytes.data(), magic, sizeof magic) == 0;
    };
    // OpenGif only reads the bytes, so they are passed by reference and freed when this call
    // returns.
    if (startsWith(kGif)) return OpenGif(bytes, maxPixels, error);
    if (startsWith(kJpeg)) return OpenJpeg(std::move(bytes), maxPixels, error);
    // Anything that is neither GIF nor JPEG, including a header too short to test, falls to
    // gdk-pixbuf.
    return OpenWithPixbuf(std::move(bytes), maxPixels, error);
}

} // namespace QvGfx
