/*
 * Compares a test's drawing with a PNG golden, or writes that PNG instead when QV_UPDATE_GOLDENS
 * is exactly "1". MatchesGolden turns a name into a path under the golden data folder and hands it
 * to MatchesGoldenFile. That function reads the PNG through cairo into an ARGB32 bitmap and
 * compares it channel by channel with CompareImages. It then judges the count with
 * WithinGoldenTolerance and reports a missing file, a size mismatch or too many differing pixels
 * as a gtest failure. The update check comes before any read, so an update run never compares.
 */
#include "support/golden/GoldenImage.h"

#include "support/TestEnvironment.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace QvTest {

namespace {

// Takes the 8-bit field at the shift; shifts 0, 8, 16 and 24 cover the four bytes of a pixel, e.g.
// 0x80FF0000 at shift 24 gives 128.
int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

bool UpdateRequested()
{
    const char* flag = std::getenv("QV_UPDATE_GOLDENS");
    // Only the exact text "1" counts; an empty value, "true" or "yes" leave updating off.
    return flag && std::string_view(flag) == "1";
}

} // namespace

std::optional<ImageDifference> CompareImages(const QvGfx::Bitmap& expected, const QvGfx::Bitmap& actual,
                                             int channelTolerance)
{
    // A size mismatch gives no difference at all, so the caller can report both sizes instead of a
    // pixel count.
    if (expected.width != actual.width || expected.height != actual.height) return std::nullopt;
    ImageDifference difference;
    difference.pixels = expected.pixels.size();
    // Walks the expected pixels by index, relying on both vectors having the same length once
    // width and height agree.
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        int largest = 0;
        // Alpha is one of the four channels; e.g. 0xFF102030 against 0xFF10202A differs only in
        // the low byte, by 6, within the default tolerance of 8.
        for (int shift = 0; shift < 32; shift += 8)
            largest =
                std::max(largest, std::abs(Channel(expected.pixels[i], shift) - Channel(actual.pixels[i], shift)));
        difference.largestChannelDifference = std::max(difference.largestChannelDifference, largest);
        // A pixel counts once however many channels are off, and the test is strict, so a
        // difference of exactly the tolerance passes.
        if (largest > channelTolerance) ++difference.pixelsBeyond;
    }
    return difference;
}

// Multiplying instead of dividing keeps whole pixels: for 320x240 = 76800 pixels, 384 beyond
// passes (76800 <= 76800) and 385 fails; zero pixels pass.
bool WithinGoldenTolerance(const ImageDifference& difference)
{
    // 0.5 %, counted in whole pixels without rounding up.
    return difference.pixelsBeyond * 200 <= difference.pixels;
}

std::optional<QvGfx::Bitmap> ReadPng(const std::filesystem::path& path)
{
    // On failure cairo returns an error surface, not null, so the status is checked here and the
    // surface is destroyed below either way.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    std::optional<QvGfx::Bitmap> picture;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
        // Drawn onto an ARGB32 surface, whatever format the PNG gave.
        picture.emplace(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(picture->pixels.data()), CAIRO_FORMAT_ARGB32, picture->width,
            picture->height, picture->Stride());
        cairo_t* cr = cairo_create(target);
        // SOURCE copies the PNG's pixels, alpha included, instead of compositing them over what
        // the bitmap already held.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The target only wraps the bitmap's buffer, so destroying it leaves the drawn pixels in
        // picture.
        cairo_surface_destroy(target);
    }
    cairo_surface_destroy(png);
    return picture;
}

bool WritePng(const QvGfx::Bitmap& picture, const std::filesystem::path& path)
{
    // Creates missing folders so that the first update of a new golden can write its file.
    std::filesystem::create_directories(path.parent_path());
    QvGfx::Bitmap copy = picture; // cairo wants writable pixels
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.pixels.data()), CAIRO_FORMAT_ARGB32,
                                            copy.width, copy.height, copy.Stride());
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

::testing::AssertionResult MatchesGoldenFile(const QvGfx::Bitmap& picture, const std::filesystem::path& path)
{
    if (UpdateRequested()) {
        // In update mode the picture is written and the assertion succeeds without any comparison.
        if (!WritePng(picture, path)) return ::testing::AssertionFailure() << "cannot write the golden " << path;
        return ::testing::AssertionSuccess() << "golden written: " << path;
    }
    const std::optional<QvGfx::Bitmap> golden = ReadPng(path);
    if (!golden)
        return ::testing::AssertionFailure()
               << "no golden picture " << path << " (run the test with QV_UPDATE_GOLDENS=1 to write it)";
    // The golden is the expected side, and the default channel tolerance applies.
    const std::optional<ImageDifference> difference = CompareImages(*golden, picture);
    if (!difference)
        return ::testing::AssertionFailure()
               << "the golden " << path << " is " << golden->width << "x" << golden->height << ", the picture "
               << picture.width << "x" << picture.height;
    if (!WithinGoldenTolerance(*difference))
        return ::testing::AssertionFailure()
               << difference->pixelsBeyond << " of " << difference->pixels << " pixels differ from " << path
               << " by more than " << kGoldenChannelTolerance << "/255 (largest "
               << difference->largestChannelDifference << ")";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesGolden(const QvGfx::Bitmap& picture, std::string_view name)
{
    // E.g. the name "button" resolves to button.png inside DataPath("golden").
    return MatchesGoldenFile(picture, DataPath("golden") / (std::string(name) + ".png"));
}

} // namespace QvTest
