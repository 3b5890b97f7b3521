#include "Lib/reader/ChannelScanner.h"

#include "Platform/Win/Encoding.h"
#include "support/DataFileCap.h"
#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using QvLib::ChannelScanner;
namespace Tok = QvLib::ChannelToken;

CStringW WidePath(const std::filesystem::path& path) { return CStringW(QvPlatform::Utf8ToWide(path.string())); }

// The bytes of a literal, NULs included.
template <std::size_t N> std::string Bytes(const char (&literal)[N]) { return std::string(literal, N - 1); }

struct EncodingCase {
    const char* name;
    std::string bytes;
    std::wstring title;
};

// The file is loaded and the position stands after the version, so the next
// tokens are the TITLE keyword and its string.
TEST(ChannelScannerFileTest, EncodingFollowsVersionMarkAndBytes)
{
    const EncodingCase cases[] = {
        {"1002 in UTF-8", "CHNL 1002\r\nTITLE \"Caf\xC3\xA9 \xE2\x82\xAC\"\r\n", L"Café €"},
        {"1002 in windows-1252", "CHNL 1002\r\nTITLE \"Caf\xE9 \x80\"\r\n", L"Café €"},
        {"1002 with a mark", "\xEF\xBB\xBF" "CHNL 1002\nTITLE \"\xC3\xA9\"\n", L"é"},
        {"1003 with a mark", "\xEF\xBB\xBF" "CHNL 1003\nTITLE \"\xE2\x82\xAC \xC3\xA9\"\n", L"€ é"},
        {"1003 without a mark", "CHNL 1003\nTITLE \"\xF0\x9F\x98\x80\"\n", L"\U0001F600"},
        // a truncated sequence spoils only itself in UTF-8 ...
        {"1003 truncated sequence", "CHNL 1003\nTITLE \"\xC3\xA9 a\xE2\x82\"\n", L"é a\uFFFD"},
        // ... while in a 1002 file a line that is not UTF-8 is the legacy code page
        {"1002 truncated sequence", "CHNL 1002\nTITLE \"\xC3\xA9 a\xE2\x82\"\n", L"\u00C3\u00A9 a\u00E2\u201A"},
        // lines are decoded each on its own, as ini files are
        {"1002 UTF-8 line after a windows-1252 line", "CHNL 1002\r\n% \xE9t\xE9\r\nTITLE \"Caf\xC3\xA9 \xE2\x82\xAC\"\r\n",
         L"Café €"},
        {"1002 windows-1252 line after a UTF-8 line", "CHNL 1002\r\n% \xC3\xA9t\xC3\xA9\r\nTITLE \"Caf\xE9 \x80\"\r\n",
         L"Café €"},
        {"1002 both in one line", "CHNL 1002\nTITLE \"Caf\xC3\xA9 \x80\"\n", L"Caf\u00C3\u00A9 €"},
    };
    QvTest::TempDir dir;
    for (const EncodingCase& c : cases) {
        const auto path = dir / "channel.chn";
        QvTest::WriteFile(path, c.bytes);
        ChannelScanner scanner;
        ASSERT_TRUE(scanner.LoadFile(WidePath(path))) << c.name;
        EXPECT_EQ(scanner.ScanToken(), 69) << c.name;
        EXPECT_EQ(scanner.ReadString(), CStringW(c.title)) << c.name;
        EXPECT_EQ(scanner.ScanToken(), Tok::kEnd) << c.name;
    }
}

TEST(ChannelScannerFileTest, TextModeJoinsLineEndsAndStopsAtTheEndByte)
{
    QvTest::TempDir dir;
    const auto path = dir / "channel.chn";
    QvTest::WriteFile(path, "CHNL 1003\r\nTITLE \"a\r\nb\" lone\rcr\r\nEND\x1A" "SLIDE BEGIN\r\n");
    ChannelScanner scanner;
    ASSERT_TRUE(scanner.LoadFile(WidePath(path)));
    EXPECT_EQ(scanner.GetText(), "CHNL 1003\nTITLE \"a\nb\" lone\rcr\nEND");
    EXPECT_EQ(scanner.ScanToken(), 69);
}

TEST(ChannelScannerFileTest, FilesThatAreNoChannelsFailWithTheirMessages)
{
    QvTest::TempDir dir;
    QvTest::CapturingLog log;
    ChannelScanner scanner;

    const CStringW missing = WidePath(dir / "missing.chn");
    EXPECT_FALSE(scanner.LoadFile(missing));
    const std::string missingText = QvPlatform::WideToUtf8(missing.Str());
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Opening(\"" + missingText + "\")",
                                                     "Could not open " + missingText + ": error 2"}));
    EXPECT_EQ(log.lines.back().mask, QvUtils::LOGFLAG_REPLICATOR);

    log.Clear();
    QvTest::WriteFile(dir / "empty.chn", "");
    const std::string emptyText = (dir / "empty.chn").string();
    EXPECT_FALSE(scanner.LoadFile(WidePath(dir / "empty.chn")));
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Opening(\"" + emptyText + "\")",
                                                     "Size == 0 (\"" + emptyText + "\")"}));

    for (const char* text : {"TITLE \"x\"\nCHNL 1002\n", "chnl 1002\n", "\x1A" "CHNL 1002\n", "%CHNL 1002\n"}) {
        QvTest::WriteFile(dir / "other.chn", text);
        EXPECT_FALSE(scanner.LoadFile(WidePath(dir / "other.chn"))) << text;
    }
    // UTF-16, by its mark or its header word: refused, and the log says why
    const std::pair<const char*, std::string> utf16[] = {
        {"little-endian with a mark", Bytes("\xFF\xFE" "C\0H\0N\0L\0 \0" "1\0" "0\0" "0\0" "3\0")},
        {"big-endian with a mark", Bytes("\xFE\xFF\0C\0H\0N\0L\0 \0" "1\0" "0\0" "0\0" "3")},
        {"little-endian without a mark", Bytes("C\0H\0N\0L\0 \0" "1\0" "0\0" "0\0" "2\0")},
        {"big-endian without a mark", Bytes("\0C\0H\0N\0L\0 \0" "1\0" "0\0" "0\0" "2")},
    };
    const std::string utf16Path = (dir / "utf16.chn").string();
    for (const auto& [name, bytes] : utf16) {
        log.Clear();
        QvTest::WriteFile(dir / "utf16.chn", bytes);
        EXPECT_FALSE(scanner.LoadFile(WidePath(dir / "utf16.chn"))) << name;
        EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Opening(\"" + utf16Path + "\")",
                                                         utf16Path + " is UTF-16 text and is not read: channel files "
                                                                     "are UTF-8 or the legacy code page"}))
            << name;
    }

    // any version loads; what follows is the grammar's business
    QvTest::WriteFile(dir / "old.chn", "CHNL 7\nSLIDE");
    ASSERT_TRUE(scanner.LoadFile(WidePath(dir / "old.chn")));
    EXPECT_EQ(scanner.ScanToken(), Tok::kSlide);
}

// A channel file is held whole and its model takes many times its size: a
// file larger than the cap is refused before it is read, and logged.
TEST(ChannelScannerFileTest, FileLargerThanTheCapIsRefusedAndLogged)
{
    QvTest::TempDir dir;
    const std::string text = "CHNL 1003\nTITLE \"t\"\n";
    QvTest::WriteFile(dir / "channel.chn", text);
    const std::string path = (dir / "channel.chn").string();
    {
        const QvTest::ChannelFileCap cap(text.size());
        ChannelScanner scanner;
        EXPECT_TRUE(scanner.LoadFile(WidePath(dir / "channel.chn")));
    }
    const QvTest::ChannelFileCap cap(text.size() - 1);
    QvTest::CapturingLog log;
    ChannelScanner scanner;
    EXPECT_FALSE(scanner.LoadFile(WidePath(dir / "channel.chn")));
    EXPECT_EQ(log.Texts(),
              (std::vector<std::string>{"Opening(\"" + path + "\")",
                                        path + " is larger than " + std::to_string(text.size() - 1) +
                                            " bytes, the cap of channel files ([General] MaxChannelFileMB), and "
                                            "is not read"}));
    EXPECT_TRUE(scanner.GetText().empty());
}

TEST(ChannelScannerFileTest, TheCapOfChannelFilesIsGenerousByDefault)
{
    EXPECT_EQ(QvUtils::GetMaxChannelFileSize(), QvUtils::kDefaultMaxChannelFileSize);
    EXPECT_EQ(QvUtils::kDefaultMaxChannelFileSize, std::uint64_t{64} << 20);
}

} // namespace

namespace {

// The configuration writes folders the Windows way (the player's cache folder
// among them), so a channel file's path may hold backslashes and another case.
TEST(ChannelScannerFileTest, APathWrittenTheWindowsWayIsFound)
{
    QvTest::TempDir dir;
    QvTest::WriteFile(dir / "Store/main.chn", "CHNL 1003\nTITLE \"t\"\n");
    for (const std::string& written : {dir.path().string() + "\\Store\\main.chn", dir.path().string() + "/store/MAIN.chn"}) {
        ChannelScanner scanner;
        EXPECT_TRUE(scanner.LoadFile(CStringW(QvPlatform::Utf8ToWide(written)))) << written;
    }
    ChannelScanner scanner;
    EXPECT_FALSE(scanner.LoadFile(CStringW(L"C:\\Store\\main.chn")));
}

} // namespace
