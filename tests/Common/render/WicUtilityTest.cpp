/*
 * Checks WicUtility's picture loading. It reads animated GIF metadata frame by frame, keeps a
 * registry of animated GIFs with timer numbers and refuses oversized, truncated, SVG and non-image
 * files. It also scales and orients stills and writes JPEGs. Each test writes bytes built by the
 * image fixtures into a temporary folder and loads them through the fixture's Load. A GIF's loaded
 * image goes to CreateAnimatedGifInfo, which registers it under its path; GetFrameMetadata then
 * reads the frame that frameIndex names. A path registers only once, so loops that reuse a path
 * clear the registry first; failures are checked through the lines a CapturingLog collects.
 */
#include "Common/render/WicUtility.h"

#include "Common/render/MediaMetadata.h"

#include "ImageFixtures.h"
#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using QvTest::GifFrameSpec;
using QvTest::GifPicture;

// Builds the wide path the loader takes from the path's narrow string.
CStringW Wide(const std::filesystem::path& path) { return CStringW(path.string().c_str()); }

// Each test gets a new WicUtility, so timer numbers start from 1 in every test.
class WicUtilityTest : public ::testing::Test {
protected:
    // Writes the bytes under name and opens the file.
    std::shared_ptr<QvLib::ImageLoaderData> Load(const std::string& name, const std::string& bytes)
    {
        // Writing under the same name replaces the earlier file, which lets a loop reuse one name
        // per case.
        QvTest::WriteFile(dir / name, bytes);
        return wic.LoadImageFromFile(Wide(dir / name));
    }

    CStringW Path(const std::string& name) const { return Wide(dir / name); }

    QvTest::TempDir dir;
    WicUtility wic;
};

// The delay is in hundredths of a second; nullopt writes a frame with no delay at all, as the
// cases below use.
GifFrameSpec Frame(int left, int top, int width, int height, std::optional<int> delay)
{
    GifFrameSpec frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.delay = delay;
    return frame;
}

// The smallest animation: two full-screen 40x30 frames of delay 10, since a single frame is not
// registered.
GifPicture TwoFrames()
{
    GifPicture picture;
    picture.width = 40;
    picture.height = 30;
    picture.frames = {Frame(0, 0, 40, 30, 10), Frame(0, 0, 40, 30, 10)};
    return picture;
}

// ---- animated GIF metadata ------------------------------------------------------

TEST_F(WicUtilityTest, FrameDelayAndDisposalOfEachFrame)
{
    struct Case {
        std::optional<int> delay;
        int disposal;
        std::uint32_t expectedDelay;
        std::uint32_t expectedDisposal;
    };
    // 5 hundredths become 50 ms, and 65535 becomes 655350, which needs more than 16 bits.
    const Case cases[] = {
        {0, 2, 90, 2},              // delay 0 plays at 90 ms
        {std::nullopt, 0, 90, 0},   // no graphic control extension: 90 ms, no disposal
        {5, 3, 50, 3},              // hundredths of a second
        {65535, 1, 655350, 1},      // the largest delay does not wrap
    };
    for (const Case& c : cases) {
        GifPicture picture = TwoFrames();
        picture.frames[1].delay = c.delay;
        picture.frames[1].disposal = c.disposal;
        const auto image = Load("delay.gif", QvTest::MakeGif(picture));
        ASSERT_TRUE(image);
        // Needed because each case registers the same path, and a second registration of a path
        // answers null.
        wic.ClearAnimatedGifs();
        const auto gif = wic.CreateAnimatedGifInfo(Path("delay.gif"), image);
        ASSERT_TRUE(gif);
        // frameIndex must be set before GetFrameMetadata, which reads the frame it names.
        gif->frameIndex = 1;
        ASSERT_TRUE(wic.GetFrameMetadata(gif.get()));
        EXPECT_EQ(gif->frameDelay, c.expectedDelay) << c.delay.value_or(-1);
        EXPECT_EQ(gif->disposal, c.expectedDisposal) << c.delay.value_or(-1);
    }
}

TEST_F(WicUtilityTest, FrameRectangleAndPixelsOfTheCurrentFrame)
{
    GifPicture picture = TwoFrames();
    // Second frame: 3 x 2 at (5, 7), index 0 transparent, then red, green, blue.
    picture.frames[1] = Frame(5, 7, 3, 2, 4);
    picture.frames[1].disposal = 1;
    picture.frames[1].transparentIndex = 0;
    picture.frames[1].indexes = {0, 1, 2, 3, 1, 0};
    const auto gif = wic.CreateAnimatedGifInfo(Path("rect.gif"), Load("rect.gif", QvTest::MakeGif(picture)));
    ASSERT_TRUE(gif);
    gif->frameIndex = 1;
    const std::optional<QvGfx::Bitmap> frame = wic.GetFrameMetadata(gif.get());
    ASSERT_TRUE(frame);
    // Right and bottom are exclusive: 5 + 3 = 8 and 7 + 2 = 9.
    EXPECT_EQ((std::vector<int>{gif->frameLeft, gif->frameTop, gif->frameRight, gif->frameBottom}),
              (std::vector<int>{5, 7, 8, 9}));
    EXPECT_EQ(frame->width, 3);
    EXPECT_EQ(frame->height, 2);
    // Rows of three in ARGB: the transparent index becomes 0, and indexes 1, 2 and 3 become opaque
    // red, green and blue.
    EXPECT_EQ(frame->pixels, (std::vector<std::uint32_t>{0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000, 0}));
}

TEST_F(WicUtilityTest, PixelAspectRatioCorrectsTheScreenSize)
{
    struct Case {
        std::uint8_t aspect;
        int pixelWidth;
        int pixelHeight;
    };
    // (r + 15) / 64: 49 is 1.0, 113 is 2.0, 15 is 0.46875.
    const Case cases[] = {{0, 40, 30}, {49, 40, 30}, {113, 40, 15}, {15, 18, 30}, {255, 40, 7}};
    for (const Case& c : cases) {
        GifPicture picture = TwoFrames();
        picture.aspectByte = c.aspect;
        wic.ClearAnimatedGifs();
        const auto gif = wic.CreateAnimatedGifInfo(Path("aspect.gif"), Load("aspect.gif", QvTest::MakeGif(picture)));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->width, 40);
        EXPECT_EQ(gif->height, 30);
        EXPECT_EQ(gif->pixelWidth, c.pixelWidth) << int(c.aspect);
        EXPECT_EQ(gif->pixelHeight, c.pixelHeight) << int(c.aspect);
    }
}

TEST_F(WicUtilityTest, LoopCountFromTheApplicationExtension)
{
    struct Case {
        std::string application;
        std::optional<int> loops;
        int loopCount;
        bool hasLoop;
    };
    // A count of 0 means endless and sets no loop; 300 needs both count bytes; an unknown
    // identifier, or one without its data block, leaves 0 and false.
    const Case cases[] = {
        {"NETSCAPE2.0", 0, 0, false},   // 0 repeats for ever
        {"NETSCAPE2.0", 3, 3, true},
        {"NETSCAPE2.0", 300, 300, true}, // both bytes
        {"ANIMEXTS1.0", 2, 2, true},
        {"OTHERAPP1.0", 2, 0, false},
        {"NETSCAPE2.0", std::nullopt, 0, false}, // identifier without data
        {"", std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        GifPicture picture = TwoFrames();
        picture.application = c.application;
        picture.loops = c.loops;
        wic.ClearAnimatedGifs();
        const auto gif = wic.CreateAnimatedGifInfo(Path("loop.gif"), Load("loop.gif", QvTest::MakeGif(picture)));
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->loopCount, c.loopCount) << c.application << " " << c.loops.value_or(-1);
        EXPECT_EQ(gif->hasLoop, c.hasLoop) << c.application << " " << c.loops.value_or(-1);
    }
}

TEST_F(WicUtilityTest, BackgroundColourComesFromTheGlobalTableOnly)
{
    GifPicture picture = TwoFrames();
    picture.backgroundIndex = 2;
    auto gif = wic.CreateAnimatedGifInfo(Path("bg.gif"), Load("bg.gif", QvTest::MakeGif(picture)));
    ASSERT_TRUE(gif);
    // Background index 2 comes out as opaque green, the same colour index 2 gives in the frames
    // above.
    EXPECT_EQ(gif->backgroundColor, 0xFF00FF00u);

    // Without a global table the background is 0 although the index is still 2, while frames still
    // decode.
    picture.globalTable = false; // local tables only: transparent
    gif = wic.CreateAnimatedGifInfo(Path("local.gif"), Load("local.gif", QvTest::MakeGif(picture)));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->backgroundColor, 0u);
    gif->frameIndex = 1;
    const auto frame = wic.GetFrameMetadata(gif.get());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->At(0, 0), 0xFFFF0000u); // drawn with its local table
}

// ---- the GIF registry -----------------------------------------------------------

TEST_F(WicUtilityTest, RegistryKeepsAnimatedGifsWithTimerNumbersInOrder)
{
    const auto a = Load("a.gif", QvTest::MakeGif(TwoFrames()));
    const auto b = Load("b.gif", QvTest::MakeGif(TwoFrames()));
    GifPicture still = TwoFrames();
    still.frames.resize(1);
    const auto one = Load("one.gif", QvTest::MakeGif(still));
    ASSERT_TRUE(a && b && one);

    // One frame is not an animation: nothing is created and nothing is registered.
    EXPECT_FALSE(wic.CreateAnimatedGifInfo(Path("one.gif"), one)); // a single frame is no animation
    EXPECT_FALSE(wic.FindAnimatedGif(Path("one.gif")));

    const auto gifA = wic.CreateAnimatedGifInfo(Path("a.gif"), a);
    const auto gifB = wic.CreateAnimatedGifInfo(Path("b.gif"), b);
    ASSERT_TRUE(gifA && gifB);
    // Timer numbers follow the order of creation, starting at 1; a new entry's state is 1 and it
    // holds the loaded image itself.
    EXPECT_EQ(gifA->timerNumber, 1);
    EXPECT_EQ(gifB->timerNumber, 2);
    EXPECT_EQ(gifA->frameCount, 2u);
    EXPECT_EQ(gifA->state, 1);
    EXPECT_EQ(gifA->image, a);
    // A second creation for a registered path answers null and leaves the first entry found under
    // it.
    EXPECT_FALSE(wic.CreateAnimatedGifInfo(Path("a.gif"), a)); // already registered
    EXPECT_EQ(wic.FindAnimatedGif(Path("a.gif")), gifA);
    EXPECT_FALSE(wic.FindAnimatedGif(Path("A.gif"))); // paths compare with case
    EXPECT_EQ(wic.FindAnimatedGifByTimer(2), gifB);
    EXPECT_FALSE(wic.FindAnimatedGifByTimer(3));
    // AnimatedGifs lists entries in creation order.
    EXPECT_EQ(wic.AnimatedGifs(), (std::vector<std::shared_ptr<QvLib::AnimatedGifInfo>>{gifA, gifB}));

    // Clearing drops every entry and restarts numbering, so b now gets timer 1.
    wic.ClearAnimatedGifs();
    EXPECT_FALSE(wic.FindAnimatedGif(Path("a.gif")));
    EXPECT_FALSE(wic.FindAnimatedGifByTimer(1));
    const auto again = wic.CreateAnimatedGifInfo(Path("b.gif"), b);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->timerNumber, 1); // numbers start again
}

// ---- damaged and oversized GIFs -------------------------------------------------

TEST_F(WicUtilityTest, GifFramesBeyondThePixelCapAreRefusedBeforeAllocation)
{
    // A 10 x 10 screen whose one frame claims 65535 x 65535 pixels in a few bytes.
    const std::string bomb = std::string("GIF89a\x0A\x00\x0A\x00\x80\x00\x00", 13) + std::string(6, '\0') +
                             std::string("\x2C\x00\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x02\x02\x4C\x01\x00\x3B", 16);
    // Each refusal must write exactly one log line, counted at the end.
    QvTest::CapturingLog log;
    EXPECT_FALSE(Load("bomb.gif", bomb));
    std::string screen = bomb;
    screen[6] = screen[7] = screen[8] = screen[9] = '\xFF'; // a 65535 x 65535 screen
    EXPECT_FALSE(Load("screen.gif", screen));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(WicUtilityTest, TruncatedGifIsNoImage)
{
    const std::string whole = QvTest::MakeGif(TwoFrames());
    // Cuts at 5 bytes, at 13, at half and at all but the last 2 must all fail; the whole file
    // loading below shows that the cutting alone causes the failures.
    for (const std::size_t length : {std::size_t{5}, std::size_t{13}, whole.size() / 2, whole.size() - 2})
        EXPECT_FALSE(Load("cut.gif", whole.substr(0, length))) << length;
    EXPECT_TRUE(Load("whole.gif", whole));
}

// ---- stills ---------------------------------------------------------------------

TEST_F(WicUtilityTest, LargePictureIsScaledToTheMaximumSize)
{
    // Left half red, right half blue, as a JPEG (DCT-scaled, then averaged).
    const int w = 8000, h = 4000;
    QvGfx::Bitmap source(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.At(x, y) = x < w / 2 ? 0xFFFF0000 : 0xFF0000FF;
    ASSERT_TRUE(wic.SaveBitmapToFile(Path("big.jpg"), ImageContainerFormat::Jpeg, 0.9f, source));
    const auto image = wic.LoadImageFromFile(Path("big.jpg"));
    ASSERT_TRUE(image);
    unsigned orientation = 99;
    // Both sides are over the 4096 maximum; the wider side is brought to 4096 and the aspect kept,
    // giving 4096 x 2048. A plain JPEG reports orientation 0, overwriting the 99 placed before the
    // call.
    const auto bitmap = wic.GetFrameConverter(0, 4096, *image, &orientation);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 4096);
    EXPECT_EQ(bitmap->height, 2048);
    EXPECT_EQ(orientation, 0u);
    // Every byte, alpha included, within 4 of the expected value, allowing for JPEG loss.
    const auto near = [](std::uint32_t pixel, std::uint32_t expected) {
        for (int c = 0; c < 32; c += 8)
            if (std::abs(int((pixel >> c) & 0xFF) - int((expected >> c) & 0xFF)) > 4) return false;
        return true;
    };
    // The probes sit far from the seam at x = 2048, where the two colours blend.
    EXPECT_TRUE(near(bitmap->At(100, 1000), 0xFFFF0000)) << std::hex << bitmap->At(100, 1000);
    EXPECT_TRUE(near(bitmap->At(3990, 1000), 0xFF0000FF)) << std::hex << bitmap->At(3990, 1000);

    // The same size from a PNG, through the still loader.
    const std::vector<std::uint32_t> grey(800 * 400, 0x808080FF);
    const auto png = Load("wide.png", QvTest::MakePng(800, 400, grey));
    ASSERT_TRUE(png);
    const auto small = wic.GetFrameConverter(0, 409, *png, &orientation);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 409);
    EXPECT_EQ(small->height, 204); // 400 / 800 * 409, truncated
    EXPECT_EQ(small->At(200, 100), 0xFF808080u);
    // Within the maximum the picture keeps its size.
    EXPECT_EQ(wic.GetFrameConverter(0, 800, *png, nullptr)->width, 800);
}

TEST_F(WicUtilityTest, StillPixelsArePremultiplied)
{
    const auto png = Load("alpha.png", QvTest::MakePng(2, 1, {0xC8643280, 0x00000000}));
    ASSERT_TRUE(png);
    const auto bitmap = wic.GetFrameConverter(0, 0, *png, nullptr);
    ASSERT_TRUE(bitmap);
    // 0xC8643280 gives 200, 100, 50 at alpha 128. Premultiplied and written alpha first, the
    // colours become about 100, 50 and 25, hence 0x80643219; the fully transparent pixel stays 0.
    EXPECT_EQ(bitmap->pixels, (std::vector<std::uint32_t>{0x80643219, 0}));
}

TEST_F(WicUtilityTest, ExifOrientationTurnsTheMeasuredSize)
{
    struct Case {
        std::optional<int> exif;
        bool bigEndian;
        unsigned degrees;
        SIZE size;
    };
    // EXIF 3, 6 and 8 turn by 180, 270 and 90 degrees, and 6 and 8 swap the measured size to 32 x
    // 64. No tag, 1, 5 and 9 give no turn, and both byte orders read alike.
    const Case cases[] = {
        {std::nullopt, false, 0, {64, 32}}, {1, false, 0, {64, 32}},   {3, false, 180, {64, 32}},
        {6, false, 270, {32, 64}},          {8, false, 90, {32, 64}},  {6, true, 270, {32, 64}},
        {5, false, 0, {64, 32}},            {9, true, 0, {64, 32}},
    };
    for (const Case& c : cases) {
        const std::string trace = std::to_string(c.exif.value_or(0)) + (c.bigEndian ? " MM" : " II");
        const auto image = Load("photo.jpg", QvTest::MakeJpeg(64, 32, 0x3366CC, c.exif, c.bigEndian));
        ASSERT_TRUE(image) << trace;
        // Orientation is read from the loaded image, while GetImageSize measures the file by path
        // and applies the turn.
        EXPECT_EQ(WicUtility::GetOrientation(*image), c.degrees) << trace;
        const std::optional<SIZE> size = wic.GetImageSize(Path("photo.jpg"));
        ASSERT_TRUE(size) << trace;
        EXPECT_EQ(size->cx, c.size.cx) << trace;
        EXPECT_EQ(size->cy, c.size.cy) << trace;
        unsigned orientation = 99;
        const auto bitmap = wic.GetFrameConverter(0, 0, *image, &orientation);
        ASSERT_TRUE(bitmap) << trace;
        EXPECT_EQ(orientation, c.degrees) << trace;
        EXPECT_EQ(bitmap->width, 64) << trace; // pixels stay as stored; the renderer turns them
    }
}

TEST_F(WicUtilityTest, SvgIsNotDecodedAsABitmap)
{
    const std::string documents[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="red"/></svg>)",
        R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>)",
        R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><circle cx="5" cy="5" r="4"/></svg>)",
    };
    for (const std::string& svg : documents) {
        QvTest::WriteFile(dir / "drawing.svg", svg);
        // The still loader of this machine can draw SVG: refusing it is ours to do.
        GdkPixbuf* drawn = gdk_pixbuf_new_from_file((dir / "drawing.svg").c_str(), nullptr);
        ASSERT_TRUE(drawn) << svg.substr(0, 60);
        g_object_unref(drawn);
        EXPECT_FALSE(wic.LoadImageFromFile(Path("drawing.svg"))) << svg.substr(0, 60);
        unsigned w = 0, h = 0;
        // The overload with output sizes fails the same way for an SVG.
        EXPECT_FALSE(wic.GetImageSize(Path("drawing.svg"), &w, &h));
    }
}

// The dynamic coordinates' media sizes measure bitmaps here; an SVG is no
// bitmap and is measured as a drawing instead.
TEST_F(WicUtilityTest, MediaSizesMeasureBitmapsThroughIt)
{
    // The metadata measures bitmaps through the fixture's WicUtility, so the EXIF turn applies:
    // the photo stored as 64 x 32 is measured as 32 x 64.
    QvCommon::MediaMetadata sizes([this](const CStringW& path) { return wic.GetImageSize(path); },
                                  QvCommon::MediaProbing::Wait);
    QvTest::WriteFile(dir / "turned.jpg", QvTest::MakeJpeg(64, 32, 0x808080, 6));
    QvTest::WriteFile(dir / "drawing.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"/>)");
    const std::optional<SIZE> photo = sizes.GetImageSize(Path("turned.jpg"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->cx, 32);
    EXPECT_EQ(photo->cy, 64);
    EXPECT_FALSE(sizes.GetImageSize(Path("drawing.svg")));
    // The drawing's size comes from its width and height attributes as floats.
    EXPECT_EQ(sizes.GetSvgSize(Path("drawing.svg")), (std::pair<float, float>{20.0f, 10.0f}));
}

TEST_F(WicUtilityTest, MissingFileAndNonImageAreReported)
{
    QvTest::CapturingLog log;
    EXPECT_FALSE(wic.LoadImageFromFile(Path("none.png")));
    QvTest::WriteFile(dir / "text.png", "just some text, no picture");
    EXPECT_FALSE(wic.LoadImageFromFile(Path("text.png")));
    EXPECT_FALSE(wic.GetImageSize(Path("none.png")));
    // Three failures, three lines; only the texts of the load failures are checked.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0].text, "WicUtility::LoadImageFromFile: File does not exist " + (dir / "none.png").string());
    EXPECT_EQ(log.lines[1].text, "WicUtility::LoadImageFromFile " + (dir / "text.png").string() + " Error: 88982f50");
}

// ---- writing --------------------------------------------------------------------

TEST_F(WicUtilityTest, JpegRoundTripKeepsColours)
{
    // Four flat quadrants; probes well inside each block.
    const std::uint32_t colours[4] = {0xFFC81E32, 0xFF1EB45A, 0xFF2846DC, 0xFFF0F0F0};
    QvGfx::Bitmap bitmap(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            bitmap.At(x, y) = colours[(y >= 24) * 2 + (x >= 32)];
    ASSERT_TRUE(wic.SaveBitmapToFile(Path("out.jpg"), ImageContainerFormat::Jpeg, 1.0f, bitmap));
    const auto image = wic.LoadImageFromFile(Path("out.jpg"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->decoder->GetFormat(), QvGfx::ImageDecoder::Format::Jpeg);
    const auto read = wic.GetFrameConverter(0, 0, *image, nullptr);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->width, 64);
    ASSERT_EQ(read->height, 48);
    for (int q = 0; q < 4; ++q) {
        // The centre of each quadrant, away from block edges; for q = 3 that is 48, 36.
        const int x = (q % 2) * 32 + 16, y = (q / 2) * 24 + 12;
        for (int c = 0; c < 32; c += 8)
            EXPECT_NEAR(int((read->At(x, y) >> c) & 0xFF), int((colours[q] >> c) & 0xFF), 4) << q << " " << c;
    }
}

// The written file's quantisation tables and sampling factors: quality 1.0
// is the encoder's 100 (every table entry 1), and chroma is 4:2:0 whatever
// the quality.
TEST_F(WicUtilityTest, JpegQualityAndSubsamplingAreWrittenAsAsked)
{
    struct Written {
        std::vector<int> quantisers; // every table's entries, in file order
        std::vector<int> sampling;   // each component's factors byte
    };
    // Walks the segments after the start marker. Each length is big-endian and counts itself but
    // not the marker, so the next segment starts at pos + 2 + length. The walk stops at the start
    // of scan, since entropy-coded data follows without a length.
    const auto inspect = [](const std::string& jpeg) {
        Written written;
        std::size_t pos = 2;
        while (pos + 4 <= jpeg.size() && std::uint8_t(jpeg[pos]) == 0xFF) {
            const std::uint8_t marker = std::uint8_t(jpeg[pos + 1]);
            const std::size_t length = std::uint8_t(jpeg[pos + 2]) << 8 | std::uint8_t(jpeg[pos + 3]);
            const std::size_t body = pos + 4, end = pos + 2 + length;
            if (marker == 0xDA) break;
            if (marker == 0xDB) // tables of 8-bit entries: an id byte, then 64 entries
                for (std::size_t t = body; t + 65 <= end; t += 65)
                    for (std::size_t i = 1; i <= 64; ++i)
                        written.quantisers.push_back(std::uint8_t(jpeg[t + i]));
            if (marker == 0xC0) // precision, height, width, count, then id, factors, table per component
                for (std::size_t c = 0; c < std::uint8_t(jpeg[body + 5]); ++c)
                    written.sampling.push_back(std::uint8_t(jpeg[body + 6 + 3 * c + 1]));
            pos = end;
        }
        return written;
    };
    QvGfx::Bitmap bitmap(16, 16);
    for (std::size_t i = 0; i < bitmap.pixels.size(); ++i)
        bitmap.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010203);
    ASSERT_TRUE(wic.SaveBitmapToFile(Path("best.jpg"), ImageContainerFormat::Jpeg, 1.0f, bitmap));
    ASSERT_TRUE(wic.SaveBitmapToFile(Path("half.jpg"), ImageContainerFormat::Jpeg, 0.5f, bitmap));
    const Written best = inspect(QvTest::ReadFile(dir / "best.jpg"));
    const Written half = inspect(QvTest::ReadFile(dir / "half.jpg"));
    // Two tables of 64 entries, one for luminance and one for chroma.
    ASSERT_EQ(best.quantisers.size(), 128u);
    EXPECT_EQ(best.quantisers, std::vector<int>(128, 1));
    ASSERT_EQ(half.quantisers.size(), 128u);
    EXPECT_EQ(half.quantisers[0], 16); // the standard luminance table's first entry at 50
    // 0x22 samples the first component two by two and 0x11 samples the other two once, which is
    // 4:2:0.
    EXPECT_EQ(best.sampling, (std::vector<int>{0x22, 0x11, 0x11}));
    EXPECT_EQ(half.sampling, (std::vector<int>{0x22, 0x11, 0x11}));
}

TEST_F(WicUtilityTest, SavingIntoAMissingFolderFailsAndReports)
{
    QvTest::CapturingLog log;
    // A missing folder fails; an empty bitmap fails too and creates no file.
    EXPECT_FALSE(wic.SaveBitmapToFile(Path("no/such/folder.jpg"), ImageContainerFormat::Jpeg, 1.0f, QvGfx::Bitmap(4, 4)));
    EXPECT_FALSE(wic.SaveBitmapToFile(Path("empty.jpg"), ImageContainerFormat::Jpeg, 1.0f, QvGfx::Bitmap()));
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.jpg"));
    // One line per failure, in call order.
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"WicUtility::SaveBitmapToFile Error: 80004005",
                                                     "WicUtility::SaveBitmapToFile Error: 80070057"}));
}

} // namespace
