#include "Platform/Gfx/ImageDecoder.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

namespace {

using QvGfx::ImageDecoder;

std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

QvTest::GifPicture OneFrameGif(int screenW, int screenH, int frameW, int frameH)
{
    QvTest::GifPicture picture;
    picture.width = screenW;
    picture.height = screenH;
    picture.frames.resize(1);
    picture.frames[0].width = frameW;
    picture.frames[0].height = frameH;
    picture.frames[0].delay = 10;
    return picture;
}

TEST(ImageDecoderTest, PixelCapRefusesBeforeDecoding)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t cap;
        bool opens;
    };
    const std::vector<std::uint32_t> grey(100 * 100, 0x808080FF);
    const Case cases[] = {
        {"gif at the cap", QvTest::MakeGif(OneFrameGif(100, 100, 100, 100)), 10000, true},
        {"gif above the cap", QvTest::MakeGif(OneFrameGif(100, 100, 100, 100)), 9999, false},
        {"gif frame above its small screen", QvTest::MakeGif(OneFrameGif(10, 10, 100, 100)), 5000, false},
        {"gif screen above the cap", QvTest::MakeGif(OneFrameGif(100, 100, 10, 10)), 5000, false},
        {"png at the cap", QvTest::MakePng(100, 100, grey), 10000, true},
        {"png above the cap", QvTest::MakePng(100, 100, grey), 9999, false},
        {"jpeg whose eighth fits", QvTest::MakeJpeg(160, 160, 0x808080), 400, true},
        {"jpeg whose eighth does not fit", QvTest::MakeJpeg(160, 160, 0x808080), 399, false},
    };
    for (const Case& c : cases) {
        HRESULT hr = S_OK;
        const auto decoder = ImageDecoder::Open(Bytes(c.bytes), &hr, c.cap);
        EXPECT_EQ(decoder != nullptr, c.opens) << c.name;
        EXPECT_EQ(hr, c.opens ? S_OK : QvGfx::WINCODEC_ERR_BADIMAGE) << c.name;
    }
}

TEST(ImageDecoderTest, OversizedJpegIsDecodedAtAFittingDctScale)
{
    HRESULT hr = S_OK;
    // 160 x 160 is 25600 pixels; with a cap of 1000 only the 1/8 scale (20 x 20) fits.
    const auto decoder = ImageDecoder::Open(Bytes(QvTest::MakeJpeg(160, 160, 0x2080C0)), &hr, 1000);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->GetFrameSize(0)->width, 160);
    const auto bitmap = decoder->DecodeFrame(0, 0);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 20);
    EXPECT_EQ(bitmap->height, 20);
    const std::uint32_t pixel = bitmap->At(10, 10);
    EXPECT_NEAR(int(pixel >> 16 & 0xFF), 0x20, 4);
    EXPECT_NEAR(int(pixel >> 8 & 0xFF), 0x80, 4);
    EXPECT_NEAR(int(pixel & 0xFF), 0xC0, 4);
    EXPECT_EQ(pixel >> 24, 0xFFu);

    // Without a cap in the way the DCT scale stops at the wanted size, and
    // averaging brings it to the exact size: 160 at most 50 is 5/8 (100), then 50.
    const auto uncapped = ImageDecoder::Open(Bytes(QvTest::MakeJpeg(160, 80, 0x2080C0)), &hr);
    ASSERT_TRUE(uncapped);
    const auto fitted = uncapped->DecodeFrame(0, 50);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 50);
    EXPECT_EQ(fitted->height, 25);
}

TEST(ImageDecoderTest, ExifReaderChecksEveryLength)
{
    for (const bool bigEndian : {false, true}) {
        const std::string payload = QvTest::ExifPayload(6, bigEndian);
        const auto* data = reinterpret_cast<const std::uint8_t*>(payload.data());
        EXPECT_EQ(QvGfx::ReadExifOrientation(data, payload.size()), 6u);
        // Every cut before the orientation's value ends reads nothing, and
        // reads nothing beyond the cut (the sanitizer watches a copy of exactly
        // that length).
        const std::size_t valueEnd = 6 + 8 + 2 + 12 + 12;
        for (std::size_t length = 0; length < valueEnd; ++length) {
            const std::vector<std::uint8_t> cut(data, data + length);
            EXPECT_EQ(QvGfx::ReadExifOrientation(cut.data(), cut.size()), 0u) << length;
        }
    }
    std::string payload = QvTest::ExifPayload(6, false);
    const auto read = [&] { return QvGfx::ReadExifOrientation(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()); };
    payload[6 + 4] = '\x7F'; // IFD0 beyond the end
    EXPECT_EQ(read(), 0u);
    payload = QvTest::ExifPayload(6, false);
    payload[6 + 8] = '\xFF'; // 255 entries claimed, two present
    EXPECT_EQ(read(), 6u);   // found before the claimed end
    payload = QvTest::ExifPayload(6, false);
    payload[6 + 8 + 2 + 12 + 2] = 4; // the orientation as a LONG
    EXPECT_EQ(read(), 0u);
    payload = QvTest::ExifPayload(6, false);
    payload[0] = 'e'; // not an EXIF block
    EXPECT_EQ(read(), 0u);
}

TEST(ImageDecoderTest, ContentDecidesTheDecoderNotTheName)
{
    HRESULT hr = S_OK;
    const auto gif = ImageDecoder::Open(Bytes(QvTest::MakeGif(OneFrameGif(4, 4, 4, 4))), &hr);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->GetFormat(), ImageDecoder::Format::Gif);
    EXPECT_EQ(gif->FrameCount(), 1u);
    const auto png = ImageDecoder::Open(Bytes(QvTest::MakePng(1, 1, {0xFF0000FF})), &hr);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->GetFormat(), ImageDecoder::Format::Other);
    EXPECT_FALSE(png->GetGifScreen());
    EXPECT_FALSE(ImageDecoder::Open(Bytes("plain text"), &hr));
    EXPECT_EQ(hr, QvGfx::WINCODEC_ERR_COMPONENTNOTFOUND);
    EXPECT_FALSE(ImageDecoder::Open({}, &hr));
}

// CMYK pictures, as print shops and Photoshop save them, show in their
// colours: each ink takes its share of the white that black leaves. A
// picture with an Adobe segment keeps its inks inverted, one without keeps
// them as they are; YCCK is the Adobe form in another transform.
TEST(ImageDecoderTest, CmykJpegsShowInTheirColoursInEveryForm)
{
    struct Case {
        std::uint32_t inks; // 0xCCMMYYKK
        std::uint32_t rgb;
    };
    const Case cases[] = {
        {0x00000000, 0xFFFFFF}, {0xFF000000, 0x00FFFF}, {0x00FFFF00, 0xFF0000}, {0xFFFF0000, 0x0000FF},
        {0x000000FF, 0x000000}, {0x00000066, 0x999999}, {0x8000FF33, 0x66CC00},
    };
    using QvTest::CmykForm;
    for (const CmykForm form : {CmykForm::Plain, CmykForm::AdobeInverted, CmykForm::AdobeYcck})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "form " << static_cast<int>(form) << ", inks " << std::hex << c.inks);
            HRESULT hr = E_FAIL;
            const auto decoder = ImageDecoder::Open(Bytes(QvTest::MakeCmykJpeg(16, 16, c.inks, form)), &hr);
            ASSERT_TRUE(decoder);
            EXPECT_EQ(decoder->GetFormat(), ImageDecoder::Format::Jpeg);
            const std::optional<QvGfx::Bitmap> bitmap = decoder->DecodeFrame(0, 64);
            ASSERT_TRUE(bitmap);
            ASSERT_EQ(bitmap->width, 16);
            const std::uint32_t pixel = bitmap->At(8, 8);
            EXPECT_EQ(pixel >> 24, 0xFFu) << "opaque";
            for (const int shift : {16, 8, 0})
                EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), static_cast<int>((c.rgb >> shift) & 0xFF), 3)
                    << std::hex << pixel;
        }
}

} // namespace
