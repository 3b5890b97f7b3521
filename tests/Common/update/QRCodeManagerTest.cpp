/*
 * Tests GenerateQrCodeToSvg against qrcodegen's own encoding at Ecc::HIGH. A written picture must
 * be one fixed SVG head with a viewBox two modules wider than the code. That head is followed by
 * one path holding one unit square per dark module, each shifted by one for the quiet zone, and
 * then a fixed tail. Text is encoded as UTF-8. A text too long to encode logs the exception and
 * writes nothing. A write that fails, through a missing folder or a full disk, leaves no file and
 * logs a LastError line.
 */
#include "Common/update/QRCodeManager.h"

#include "Platform/Win/Encoding.h"
#include "Utils/CapturingLog.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qrcodegen.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qrcodegen::QrCode;
using QvCommon::QRCodeManager;
using ::testing::Contains;
using ::testing::StartsWith;

namespace {

// The squares the picture should hold: one per dark module of the code,
// row by row, moved in by the one-module quiet zone.
std::vector<std::string> DarkModules(const QrCode& code)
{
    // Module (x, y) becomes the square at (x+1, y+1). So a dark top-left module gives
    // "M1,1h1v1h-1z", one unit right, down, left and closed.
    std::vector<std::string> squares;
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                squares.push_back("M" + std::to_string(x + 1) + "," + std::to_string(y + 1) + "h1v1h-1z");
    return squares;
}

QrCode EncodeUtf8(const std::wstring& text)
{
    // Matches the writer's expected behaviour: UTF-8 bytes at the highest error-correction level.
    return QrCode::encodeText(QvPlatform::WideToUtf8(text).c_str(), QrCode::Ecc::HIGH);
}

// The parts of a written picture: the document around the path data, and
// the path data split at its blanks.
struct Picture {
    std::string head;
    std::vector<std::string> squares;
    std::string tail;
};

// Splits the file at `<path d="` and at the next quote. If either is missing, the whole text
// becomes the head, so every comparison fails visibly.
Picture ReadPicture(const fs::path& file)
{
    const std::string text = QvTest::ReadFile(file);
    const std::string open = "<path d=\"";
    const auto start = text.find(open);
    const auto end = text.find('"', start + open.size());
    if (start == std::string::npos || end == std::string::npos) return {text, {}, {}};
    Picture picture{text.substr(0, start + open.size()), {}, text.substr(end)};
    const std::string data = text.substr(start + open.size(), end - start - open.size());
    // Every square but the first follows exactly one blank.
    for (std::size_t from = 0; from <= data.size();) {
        const auto blank = std::min(data.find(' ', from), data.size());
        picture.squares.push_back(data.substr(from, blank - from));
        from = blank + 1;
    }
    return picture;
}

// Head(23) is the head for a 21-module code: the viewBox adds one quiet module on each side.
std::string Head(int viewSize)
{
    const std::string box = "0 0 " + std::to_string(viewSize) + " " + std::to_string(viewSize);
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"" + box +
           "\">\n\t<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\" />\n\t<path d=\"";
}

const std::string kTail = "\" fill=\"#000000\" />\n</svg>\n";

class QRCodeManagerTest : public ::testing::Test {
protected:
    fs::path Svg() const { return m_folder / "code.svg"; }
    void Generate(const std::wstring& text)
    {
        QRCodeManager::GenerateQrCodeToSvg(Svg().wstring().c_str(), text.c_str());
    }
    // Lists every file name, so a partial picture or any other leftover shows up.
    std::vector<std::string> FolderContents() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The fixture is built anew for each test, so each test gets its own folder and log.
    QvTest::TempDir m_folder;
    QvTest::CapturingLog m_log;
};

TEST_F(QRCodeManagerTest, WritesOneSquarePerDarkModuleInsideAQuietZone)
{
    struct Case {
        std::wstring text;
        int modules; // per side
    };
    // The sizes follow QR versions by 17 + 4 × version: 21 is version 1, 25 is version 2, 41 is
    // version 6.
    const Case cases[] = {
        {L"Hello", 21},        // the smallest code
        {L"", 21},             // nothing to encode is still a code
        {L"Hello, world", 25}, // more than a version 1 code holds at the highest correction level
        {L"https://example.com/offers?id=12345&store=Berlin-Mitte", 41},
    };
    for (const Case& c : cases) {
        Generate(c.text);
        const QrCode expected = EncodeUtf8(c.text);
        // Guards the table against qrcodegen choosing another version, so a size mismatch is not
        // blamed on the writer.
        ASSERT_EQ(expected.getSize(), c.modules) << "the case's size is qrcodegen's at Ecc::HIGH";
        const Picture picture = ReadPicture(Svg());
        EXPECT_EQ(picture.head, Head(c.modules + 2));
        EXPECT_EQ(picture.tail, kTail);
        ASSERT_FALSE(picture.squares.empty());
        // In any QR code the top-left module belongs to a finder pattern and is dark, so the data
        // always begins with this square.
        EXPECT_EQ(picture.squares.front(), "M1,1h1v1h-1z") << "the top-left module is dark and has no blank before it";
        EXPECT_EQ(picture.squares, DarkModules(expected));
    }
    // A successful write logs nothing.
    EXPECT_TRUE(m_log.lines.empty());
}

TEST_F(QRCodeManagerTest, TextOutsideAsciiIsEncodedAsUtf8)
{
    const std::wstring text = L"Grüße aus 東京 – 5 €";
    Generate(text);
    const QrCode utf8 = EncodeUtf8(text);
    // What a conversion to a single-byte code page would have encoded.
    std::string singleByte;
    // Keeps characters below 0x100 as one byte and turns the rest into '?'. The ASSERT then shows
    // the two encodings differ, so the test can tell them apart.
    for (const wchar_t c : text)
        singleByte += c < 0x100 ? static_cast<char>(c) : '?';
    const QrCode narrowed = QrCode::encodeText(singleByte.c_str(), QrCode::Ecc::HIGH);
    ASSERT_NE(DarkModules(utf8), DarkModules(narrowed));

    const Picture picture = ReadPicture(Svg());
    EXPECT_EQ(picture.head, Head(utf8.getSize() + 2));
    EXPECT_EQ(picture.squares, DarkModules(utf8));
}

TEST_F(QRCodeManagerTest, ATextTooLongForAnyCodeLeavesNoFile)
{
    // 3000 bytes exceed what the largest code holds at the highest correction level, so qrcodegen
    // throws while encoding.
    Generate(std::wstring(3000, L'x'));
    EXPECT_FALSE(fs::exists(Svg()));
    EXPECT_THAT(m_log.Texts(), Contains("Exception in QRCodeManager::GenerateQrCodeToSvg"));
}

TEST_F(QRCodeManagerTest, AFailedWriteLeavesNoFile)
{
    // The subfolder does not exist, so opening the file fails, and the writer does not create the
    // folder.
    QRCodeManager::GenerateQrCodeToSvg((m_folder / "missing" / "code.svg").wstring().c_str(), L"Hello");
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_THAT(m_log.Texts(), Contains(StartsWith("LastError QRCodeManager::GenerateQrCodeToSvg")));

    m_log.Clear();
    {
        // While the limit is in scope, writes beyond 200 bytes fail. The picture for "Hello" is
        // larger, so the write breaks part-way through.
        const QvTest::FileSizeLimit full(200); // the disk fills up half-way
        Generate(L"Hello");
    }
    // An empty folder shows the partial picture was removed and no other file was left.
    EXPECT_TRUE(FolderContents().empty()) << "neither the picture nor a part of it";
    EXPECT_THAT(m_log.Texts(), Contains(StartsWith("LastError QRCodeManager::GenerateQrCodeToSvg")));
}

} // namespace
