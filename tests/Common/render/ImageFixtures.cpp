/*
 * Builds image files in memory for the decoder tests: GIFs through giflib, JPEGs through
 * libjpeg-turbo with an optional EXIF segment, and PNGs through gdk-pixbuf. MakeGif drives
 * giflib's encoder with a callback that appends to a string, then patches the screen's aspect
 * byte. ExifPayload assembles a small TIFF block in either byte order, which MakeJpeg inserts as
 * an APP1 segment. Each maker throws std::runtime_error when its library reports failure.
 */
#include "ImageFixtures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace QvTest {

namespace {

// giflib calls this for each chunk it writes. UserData is the string given to EGifOpen, and
// returning length reports every byte as written.
int WriteToString(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
}

ColorMapObject* MakeMap(const std::vector<std::uint32_t>& colors)
{
    std::vector<GifColorType> entries;
    for (std::uint32_t c : colors)
        entries.push_back(GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
    // A GIF colour table holds a power of two entries, at least 2: 5 colours give 2, 4, then 8.
    // The extra entries are black, and an empty list gives 2.
    int size = 2;
    while (size < static_cast<int>(entries.size()))
        size *= 2;
    entries.resize(static_cast<std::size_t>(size));
    return GifMakeMapObject(size, entries.data());
}

} // namespace

std::string MakeGif(const GifSpec& spec)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToString, &error);
    if (!gif) throw std::runtime_error("EGifOpen");
    gif->SWidth = spec.width;
    gif->SHeight = spec.height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = spec.backgroundIndex;
    // The encoder writes a copy of the global table and frees only that.
    ColorMapObject* global = spec.globalTable ? MakeMap(spec.colors) : nullptr;
    gif->SColorMap = global;
    for (std::size_t i = 0; i < spec.frames.size(); ++i) {
        const GifFrameSpec& frame = spec.frames[i];
        SavedImage* image = GifMakeSavedImage(gif, nullptr);
        image->ImageDesc = GifImageDesc{frame.left, frame.top, frame.width, frame.height, false,
                                        spec.globalTable ? nullptr : MakeMap(spec.colors)};
        // The count is computed in size_t, and each index comes from at(), which throws when the
        // frame's list is too short. An empty list paints every pixel with index 1.
        const std::size_t count = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
        image->RasterBits = static_cast<GifByteType*>(std::malloc(count));
        for (std::size_t p = 0; p < count; ++p)
            image->RasterBits[p] = frame.indexes.empty() ? 1 : frame.indexes.at(p);
        // The application and loop blocks go on the first frame only. The loop count is sub-block
        // 1 followed by the count low byte first: 300 → 0x2C, 0x01.
        if (i == 0 && !spec.application.empty()) {
            GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE,
                                 static_cast<unsigned>(spec.application.size()),
                                 reinterpret_cast<unsigned char*>(const_cast<char*>(spec.application.data())));
            if (spec.loops) {
                unsigned char data[3] = {1, static_cast<unsigned char>(*spec.loops & 0xFF),
                                         static_cast<unsigned char>(*spec.loops >> 8)};
                GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3, data);
            }
        }
        if (frame.delay) {
            // A 4-byte graphics control extension is written only when the frame has a delay; it
            // carries disposal, no user input, the delay and the transparent index.
            const GraphicsControlBlock control{frame.disposal, false, *frame.delay, frame.transparentIndex};
            GifByteType bytes[4];
            EGifGCBToExtension(&control, bytes);
            GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4, bytes);
        }
    }
    // It frees the file but not the frames it wrote.
    GifFileType frames{};
    // The stub keeps the frame list, so the frames can be freed after EGifSpew has released gif.
    frames.ImageCount = gif->ImageCount;
    frames.SavedImages = gif->SavedImages;
    const int spewed = EGifSpew(gif);
    // The frames and the global map are freed before the result is checked, so a failed spew leaks
    // neither.
    GifFreeSavedImages(&frames);
    GifFreeMapObject(global);
    if (spewed != GIF_OK) throw std::runtime_error("EGifSpew");
    // The encoder writes no pixel aspect ratio: byte 12 of the screen descriptor.
    out[12] = static_cast<char>(spec.aspectByte);
    return out;
}

// Layout: "Exif\0\0" (6 bytes), then an 8-byte TIFF header whose IFD offset is 8, a 2-byte entry
// count at 14, and 12-byte entries at 16 and 28. The orientation's value sits at 36 to 37,
// followed by 2 pad bytes and a zero next-IFD offset at 40.
std::string ExifPayload(int orientation, bool bigEndian)
{
    std::string tiff;
    // In big-endian order the high byte comes first: orientation 6 becomes 00 06, and
    // little-endian gives 06 00. put32 writes its two halves in the same order.
    const auto put16 = [&](int v) {
        tiff += bigEndian ? static_cast<char>(v >> 8) : static_cast<char>(v & 0xFF);
        tiff += bigEndian ? static_cast<char>(v & 0xFF) : static_cast<char>(v >> 8);
    };
    const auto put32 = [&](std::uint32_t v) {
        if (bigEndian) {
            put16(static_cast<int>(v >> 16));
            put16(static_cast<int>(v & 0xFFFF));
        } else {
            put16(static_cast<int>(v & 0xFFFF));
            put16(static_cast<int>(v >> 16));
        }
    };
    tiff += bigEndian ? "MM" : "II";
    put16(42);
    put32(8);      // IFD0
    put16(2);      // entries: a resolution unit, then the orientation
    // A single SHORT fits in the entry's 4-byte value field, left-aligned: the value, then a zero
    // pad.
    put16(0x0128); // resolution unit, SHORT, 1, inches
    put16(3);
    put32(1);
    put16(2);
    put16(0);
    put16(0x0112); // orientation, SHORT, 1
    put16(3);
    put32(1);
    put16(orientation);
    put16(0);
    put32(0); // no further IFD
    return std::string("Exif\0\0", 6) + tiff;
}

std::string MakeJpeg(int width, int height, std::uint32_t rgb, std::optional<int> orientation, bool bigEndian)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<unsigned char>(rgb >> 16);
        pixels[i + 1] = static_cast<unsigned char>(rgb >> 8);
        pixels[i + 2] = static_cast<unsigned char>(rgb);
    }
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Uses 4:2:0 chroma subsampling at quality 90.
    if (tjCompress2(handle, pixels.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0)
        throw std::runtime_error("tjCompress2");
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    tjDestroy(handle);
    if (orientation) {
        const std::string payload = ExifPayload(*orientation, bigEndian);
        // The APP1 length counts its own two length bytes but not the marker: a 44-byte payload
        // gives 46.
        const std::size_t length = payload.size() + 2;
        const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                                    static_cast<char>(length & 0xFF) + payload;
        out.insert(2, segment); // right after the start of image
    }
    return out;
}

std::string MakePng(int width, int height, const std::vector<std::uint32_t>& rgba)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Colours are read as 0xRRGGBBAA, and at() throws when rgba holds fewer than width ×
            // height entries. Rows are addressed by the pixbuf's stride, which can exceed width ×
            // 4.
            const std::uint32_t c = rgba.at(static_cast<std::size_t>(y) * width + x);
            guchar* p = pixels + y * stride + x * 4;
            p[0] = static_cast<guchar>(c >> 24);
            p[1] = static_cast<guchar>(c >> 16);
            p[2] = static_cast<guchar>(c >> 8);
            p[3] = static_cast<guchar>(c);
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    // The pixbuf is released before a possible throw, so a failed save does not leak it.
    g_object_unref(pixbuf);
    if (!saved) throw std::runtime_error("gdk_pixbuf_save_to_buffer");
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

} // namespace QvTest
