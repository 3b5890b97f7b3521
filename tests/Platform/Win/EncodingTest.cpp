/*
 * Tests the QvPlatform text conversions. These cover UTF-8 validation and decoding with U+FFFD
 * replacement, UTF-16 to UTF-8, and ANSI files decoded as UTF-8 with a legacy code page as
 * fallback. They also cover byte-order-mark detection, per-line decoding, and the
 * MultiByteToWideChar and WideCharToMultiByte contract. The legacy code page is process state: one
 * test sets it through an environment variable that SetLegacyCodePage(0) reads again, then sets it
 * directly. Each input is written as escaped bytes beside the wide text it must decode to.
 */
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace QvPlatform;

TEST(Encoding, Utf8ReplacesEachInvalidSequence)
{
    struct Case {
        std::string in;
        std::wstring want;
    } cases[] = {
        {"plain", L"plain"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xE2\x82", L"\uFFFD"},             // truncated sequence: one replacement
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate is not UTF-8
        {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong
    };
    // The input is streamed into the failure message, so a failing case shows its bytes.
    for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.want) << c.in;

    EXPECT_EQ(WideToUtf8(L"\u20AC\U0001F600"), "\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A lone surrogate has no UTF-8 form, so it is written as the three-byte replacement
    // character.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
}

// The checks step over ASCII eight bytes at a time: a foreign byte at any
// place of a long ASCII run is still seen, and the run around it is kept.
TEST(Encoding, Utf8FoundAndDecodedAtEveryPlaceOfAnAsciiRun)
{
    const std::string ascii = "0123456789abcdefghij";
    // Positions 0 through the full size put the odd byte at the start, at each offset within the
    // eight-byte steps, and after the last character.
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        std::string invalid = ascii;
        invalid.insert(at, "\xFF");
        std::string valid = ascii;
        valid.insert(at, "\xE2\x82\xAC");
        // The expected text widens the bytes one by one, which matches decoding only because they
        // are all ASCII.
        std::wstring want(ascii.begin(), ascii.end());
        EXPECT_FALSE(IsValidUtf8(invalid)) << at;
        EXPECT_TRUE(IsValidUtf8(valid)) << at;
        EXPECT_EQ(Utf8ToWide(invalid), std::wstring(want).insert(at, L"\uFFFD")) << at;
        EXPECT_EQ(Utf8ToWide(valid), std::wstring(want).insert(at, L"\u20AC")) << at;
    }
}

TEST(Encoding, Utf16PairsJoinAndLoneSurrogatesAreReplaced)
{
    std::string out = "x";
    AppendUtf16AsUtf8(out, u"\u20AC\U0001F600");
    EXPECT_EQ(out, "x\xE2\x82\xAC\xF0\x9F\x98\x80");
    // A low surrogate first and a high surrogate last have no partner, so each becomes one
    // replacement and the 'a' between them stays.
    const char16_t lone[] = {0xDC00, u'a', 0xD800};
    out.clear();
    AppendUtf16AsUtf8(out, std::u16string_view(lone, 3));
    EXPECT_EQ(out, "\xEF\xBF\xBD" "a" "\xEF\xBF\xBD");
}

TEST(Encoding, AnsiFilesAreUtf8OrTheLegacyCodePage)
{
    EXPECT_EQ(DecodeAnsi("caf\xC3\xA9"), L"caf\u00E9");      // valid UTF-8
    // This input is not valid UTF-8, so the whole string falls back to the code page, where 0x80
    // gives the euro sign.
    EXPECT_EQ(DecodeAnsi("caf\xE9 \x80"), L"caf\u00E9 \u20AC"); // Windows-1252
    // A byte with no mapping comes through as the same code point.
    EXPECT_EQ(DecodeAnsi("\x81"), L"\u0081");

    // The variable takes effect only once SetLegacyCodePage(0) reads it again.
    QvTest::ScopedEnv env("QV_LEGACY_CODEPAGE", "1250");
    SetLegacyCodePage(0); // re-read the setting
    EXPECT_EQ(DecodeAnsi("\x8A"), L"\u0160");                // Windows-1250 S caron
    SetLegacyCodePage(1252);
    EXPECT_EQ(DecodeAnsi("\x8A"), L"\u0160");                // 1252 has S caron there too
    // DecodeCodePage takes the page explicitly, so one byte gives different characters under 1250
    // and 1252.
    EXPECT_EQ(DecodeCodePage("\xB9", 1250), L"\u0105");
    EXPECT_EQ(DecodeCodePage("\xB9", 1252), L"\u00B9");
}

TEST(Encoding, TextFilesHonourByteOrderMarks)
{
    EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFx"), L"x");
    // Inputs with embedded nuls need the explicit length 6, or the string would stop at the first
    // nul.
    EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFEh\0i\0", 6)), L"hi");
    EXPECT_EQ(DecodeTextFile(std::string("\xFE\xFF\0h\0i", 6)), L"hi");
    // The little-endian surrogate pair joins into one character.
    EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)), L"\U0001F600");
    // With no mark and invalid UTF-8, the text falls back to the legacy code page.
    EXPECT_EQ(DecodeTextFile("\xE9t\xE9"), L"\u00E9t\u00E9");
}

TEST(Encoding, TextFilesByLineDecideEachLineAlone)
{
    struct Case {
        std::string in;
        std::wstring want;
    } cases[] = {
        {"caf\xC3\xA9\r\ncaf\xE9\r\n", L"caf\u00E9\r\ncaf\u00E9\r\n"},   // UTF-8, then Windows-1252
        {"\x80\n\xE2\x82\xAC\r\r\n\xE9", L"\u20AC\n\u20AC\r\r\n\u00E9"}, // line ends kept as they are
        {"\xEF\xBB\xBF\xC3\xA9\n\xE9", L"\u00E9\n\u00E9"},                // after a UTF-8 mark too
        {std::string("\xFF\xFE\xE9\0\n\0", 6), L"\u00E9\n"},                // UTF-16 decides for the file
        {"", L""},
    };
    // Each line is judged alone, so one file can mix UTF-8 and code-page lines. A UTF-16 mark
    // instead decides for the whole file.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeTextFileByLine(c.in), c.want) << c.in;
}

TEST(Encoding, WindowsConversionContract)
{
    wchar_t out[8];
    // A null output with size 0 asks only for the needed length, which includes the terminator
    // when the input length is -1.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3); // with the terminator
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "ab", -1, out, 8), 3);
    EXPECT_STREQ(out, L"ab");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // Six characters into a buffer of three fails with 0 and sets the last error.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, out, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    char bytes[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u00E9", 1, bytes, 8, nullptr, nullptr), 2);
    // The emoji takes a surrogate pair, so three characters count as four UTF-16 units. Offset 3,
    // just after the pair, maps back to index 2, the 'b'.
    EXPECT_EQ(Utf16Length(L"a\U0001F600b"), 4u);
    EXPECT_EQ(IndexFromUtf16Offset(L"a\U0001F600b", 3), 2u);
}
