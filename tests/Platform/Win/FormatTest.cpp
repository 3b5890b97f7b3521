/*
 * Tests QvPlatform::fmt::Wide and Narrow, printf-style formatters that follow Windows rules, along
 * with the StringCchPrintfA, FormatTruncatedW and FormatTruncatedA buffer helpers. The tests fix
 * which argument types each conversion takes, such as wide and narrow strings, CString objects,
 * and the I64 and h sizes. They also fix how text crosses widths through UTF-8. Odd input is
 * covered too: missing arguments, unknown conversions, huge width and precision values, doubles
 * given to integer conversions, and values that are no character. The last test checks that
 * numbers ignore the process locale, and it skips when no decimal-comma locale can be built.
 */
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>

using QvPlatform::fmt::Narrow;
using QvPlatform::fmt::Wide;

TEST(Format, WindowsRulesInWideFormats)
{
    const char* narrowText = "na\xC3\xAFve"; // UTF-8
    const wchar_t* wideText = L"w\u00E9de";
    const CStringW cw(L"cstr");
    const CStringA ca("astr");

    // In wide formats, %s takes wide text, while %hs and %S take narrow UTF-8, and CString objects
    // of either width fit %s. %d and %x reinterpret the 32-bit pattern, so 0xFFFFFFFF prints -1
    // and -1 prints ffffffff. A null %s argument prints (null).
    struct Case {
        std::wstring got;
        std::wstring want;
    } cases[] = {
        {Wide(L"[%s]", wideText), L"[w\u00E9de]"},
        {Wide(L"[%hs]", narrowText), L"[na\u00EFve]"},
        {Wide(L"[%S]", narrowText), L"[na\u00EFve]"},
        {Wide(L"[%ls]", wideText), L"[w\u00E9de]"},
        {Wide(L"[%s|%s]", cw, ca), L"[cstr|astr]"},
        {Wide(L"%I64d", INT64_C(-9000000000)), L"-9000000000"},
        {Wide(L"%I64u", UINT64_C(18000000000000000000)), L"18000000000000000000"},
        {Wide(L"%I64x", UINT64_C(0x1234567890)), L"1234567890"},
        {Wide(L"%d", 0xFFFFFFFFu), L"-1"},
        {Wide(L"%x", -1), L"ffffffff"},
        {Wide(L"%08X", 0xBEEFu), L"0000BEEF"},
        {Wide(L"%-5d|", 42), L"42   |"},
        {Wide(L"%5.2f", 3.14159), L" 3.14"},
        {Wide(L"%*d", 4, 7), L"   7"},
        {Wide(L"%.3s", L"abcdef"), L"abc"},
        {Wide(L"%c%C", L'x', 'y'), L"xy"},
        {Wide(L"100%%"), L"100%"},
        {Wide(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {Wide(L"%02d:%02d:%02d:%03d %03x %04x ", 9, 5, 7, 12, 0x1a, 0x2b), L"09:05:07:012 01a 002b "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, WindowsRulesInNarrowFormats)
{
    // In narrow formats, %ls and %S take wide text and write it as UTF-8. %hd keeps 16 bits, so
    // 70000 minus 65536 gives 4464. Precision counts bytes but stops before a character that would
    // not fit whole, so .2 and .3 both keep one two-byte character. %n and unknown conversions are
    // copied out as text.
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        {Narrow("[%s]", "abc"), "[abc]"},
        {Narrow("[%ls]", L"\u00E9"), "[\xC3\xA9]"},
        {Narrow("[%S]", L"\u20AC"), "[\xE2\x82\xAC]"},
        {Narrow("%I64d", INT64_MIN), "-9223372036854775808"},
        {Narrow("%lu", 4000000000u), "4000000000"},
        {Narrow("%hd", 70000), "4464"},
        {Narrow("Error %d (0x%08x)", -2147467259, -2147467259), "Error -2147467259 (0x80004005)"},
        {Narrow("%.2s", "\xC3\xA9\xC3\xA9"), "\xC3\xA9"},     // precision never splits a character
        {Narrow("%.3s", "\xC3\xA9\xC3\xA9"), "\xC3\xA9"},
        {Narrow("%d %s", 1), "1 "},                             // a missing argument prints nothing
        {Narrow("%n%d", 5), "%n5"},                             // %n is not a conversion here
        {Narrow("%q"), "%q"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, OutsideTextIsNeverAFormat)
{
    // A percent sign in an argument stays as it is.
    EXPECT_EQ(Narrow("%s", "50% %s %n"), "50% %s %n");
}

TEST(Format, WidthArgumentsOfAnySize)
{
    // A negative * width means left-justify at its absolute value, so -3 pads 5 on the right to
    // three columns.
    EXPECT_EQ(Narrow("%*d|", -3, 5), "5  |");
    // The most negative int left-justifies too, held to the largest width a
    // format can write.
    const std::string widest = Narrow("%*d|", INT_MIN, 5);
    // The first three characters show the left justification. The total length must equal the
    // capped width, measured against the longest width a format can spell out.
    EXPECT_EQ(widest.substr(0, 3), "5  ");
    EXPECT_EQ(widest.size(), Narrow("%999999d|", 5).size());
    // Wide output is measured against an eight-digit written width, so an INT_MAX width gives the
    // same length as %99999999s.
    EXPECT_EQ(Wide(L"%*s|", INT_MAX, L"x").size(), Wide(L"%99999999s|", L"x").size());
}

TEST(Format, PrecisionArgumentsOfAnySize)
{
    // Held to the largest precision a format can write, as written digits
    // are; a negative one is as if none was given.
    const std::string widest = Narrow("%.999999f", 1.0);
    // One past the cap first: uncapped, the rows below would build gigabytes.
    ASSERT_EQ(Narrow("%.*f", 1000000, 1.0).size(), widest.size());
    // An INT_MAX precision is capped like the written %.999999 form, whether it arrives as an int,
    // as a 64-bit integer or through a wide format. For %s, precision only limits, so INT_MAX
    // keeps abc whole. Any negative precision gives the default six digits. A precision of 3 pads
    // 7 to 007, and 0 rounds 2.5 to 2.
    struct Case {
        const char* row;
        std::string got;
        std::string want;
    } cases[] = {
        {"%.*f INT_MAX", Narrow("%.*f", INT_MAX, 1.0), widest},
        {"%.*f 64-bit INT_MAX", Narrow("%.*f", std::int64_t{INT_MAX}, 1.0), widest},
        {"wide %.*f INT_MAX", QvPlatform::WideToUtf8(Wide(L"%.*f", INT_MAX, 1.0)), widest},
        {"%.*e INT_MAX", Narrow("%.*e", INT_MAX, 1.0), Narrow("%.999999e", 1.0)},
        {"wide %.*d INT_MAX", QvPlatform::WideToUtf8(Wide(L"%.*d", INT_MAX, 7)), Narrow("%.999999d", 7)},
        {"%.*s INT_MAX", Narrow("%.*s|", INT_MAX, "abc"), "abc|"},
        {"wide %.*s INT_MAX", QvPlatform::WideToUtf8(Wide(L"%.*s|", INT_MAX, L"abc")), "abc|"},
        {"%.*f -1", Narrow("%.*f", -1, 1.5), "1.500000"},
        {"%.*f INT_MIN", Narrow("%.*f", INT_MIN, 1.5), "1.500000"},
        {"wide %.*s INT_MIN", QvPlatform::WideToUtf8(Wide(L"%.*s|", INT_MIN, L"abc")), "abc|"},
        {"%.*d 3", Narrow("%.*d", 3, 7), "007"},
        {"%.*f 0", Narrow("%.*f", 0, 2.5), "2"},
    };
    // Sizes are compared first so a mismatch in strings of about a million characters reports a
    // length. EXPECT_TRUE on == keeps the strings themselves out of the failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(c.got.size(), c.want.size()) << c.row;
        EXPECT_TRUE(c.got == c.want) << c.row;
    }
}

TEST(Format, DoublesGivenToIntegerConversionsAreClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A double given to an integer conversion is clamped: values out of range and infinities take
    // the type's limit, NaN gives 0, and values in range truncate toward zero, so -2.9 prints -2.
    // The limit follows the size prefix: h gives 32767, hh gives -128, and I64 uses the 64-bit
    // limits. Unsigned conversions clamp negative values to 0.
    struct Case {
        std::wstring got;
        std::wstring want;
    } cases[] = {
        {Wide(L"%d", 1e300), L"2147483647"},
        {Wide(L"%d", -1e300), L"-2147483648"},
        {Wide(L"%d", inf), L"2147483647"},
        {Wide(L"%d", -inf), L"-2147483648"},
        {Wide(L"%d", nan), L"0"},
        {Wide(L"%d", 2147483648.0), L"2147483647"},
        {Wide(L"%d", 2147483647.0), L"2147483647"},
        {Wide(L"%d", -2.9), L"-2"},
        {Wide(L"%hd", 1e300), L"32767"},
        {Wide(L"%hhd", -200.0), L"-128"},
        {Wide(L"%I64d", 1e300), L"9223372036854775807"},
        {Wide(L"%I64d", 9223372036854775808.0), L"9223372036854775807"},
        {Wide(L"%I64d", -inf), L"-9223372036854775808"},
        {Wide(L"%I64d", nan), L"0"},
        {Wide(L"%u", 1e300), L"4294967295"},
        {Wide(L"%u", -1e300), L"0"},
        {Wide(L"%u", -1.0), L"0"},
        {Wide(L"%x", inf), L"ffffffff"},
        {Wide(L"%X", nan), L"0"},
        {Wide(L"%I64u", 1e19), L"10000000000000000000"},
        {Wide(L"%I64u", 1e300), L"18446744073709551615"},
        {Wide(L"%I64x", -1e300), L"0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    // Narrow formats clamp the same way.
    EXPECT_EQ(Narrow("%d|%u|%I64d|%I64u", 1e300, -1e300, nan, 1e300),
              "2147483647|0|0|18446744073709551615");
}

TEST(Format, CharacterConversionsReplaceWhatIsNoCharacter)
{
    // %c and %C take code points up to 0x10FFFF other than surrogates. A surrogate, anything above
    // that range, or a negative value becomes U+FFFD. Valid code points above 0xFFFF are written
    // whole.
    struct WideCase {
        std::wstring got;
        std::wstring want;
    } wide[] = {
        {Wide(L"%c", 0xD800), L"\uFFFD"},
        {Wide(L"%c", 0xDFFF), L"\uFFFD"},
        {Wide(L"%C", 0x110000), L"\uFFFD"},
        {Wide(L"%c", 0xFFFFFFFFu), L"\uFFFD"},
        {Wide(L"%c", -1), L"\uFFFD"},
        {Wide(L"%c", 0xD7FF), L"\uD7FF"},
        {Wide(L"%c", 0xE000), L"\uE000"},
        {Wide(L"%c", 0x1F600), L"\U0001F600"},
        {Wide(L"%c", 0x10FFFF), L"\U0010FFFF"},
    };
    for (const auto& c : wide) EXPECT_EQ(c.got, c.want);

    // Narrow output writes the code point, or the replacement, as UTF-8.
    struct NarrowCase {
        std::string got;
        std::string want;
    } narrow[] = {
        {Narrow("%c", 0xD800), "\xEF\xBF\xBD"},
        {Narrow("%C", 0x110000), "\xEF\xBF\xBD"},
        {Narrow("%c", 0x10FFFF), "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : narrow) EXPECT_EQ(c.got, c.want);
}

TEST(Format, BufferHelpersTruncateAndReport)
{
    char small[6];
    // Eight characters into six slots keeps five plus the terminator and returns the
    // insufficient-buffer code.
    EXPECT_EQ(StringCchPrintfA(small, sizeof small, "%s", "abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "abcde");
    EXPECT_EQ(StringCchPrintfA(small, sizeof small, "%d", 12345), S_OK);
    EXPECT_STREQ(small, "12345");

    wchar_t wide[4];
    // FormatTruncatedW returns -1 when it cuts the text and the character count otherwise, here 1
    // for 7.
    EXPECT_EQ(FormatTruncatedW(wide, 4, L"%s", L"abcd"), -1);
    EXPECT_STREQ(wide, L"abc");
    EXPECT_EQ(FormatTruncatedW(wide, 4, L"%d", 7), 1);

    char utf8[4]; // never cut inside a UTF-8 sequence
    // 'a' plus the three-byte euro sign needs five bytes with the terminator, but the buffer holds
    // four, so the whole sequence is dropped and only a is left.
    EXPECT_EQ(FormatTruncatedA(utf8, 4, "a%s", "\xE2\x82\xAC"), -1);
    EXPECT_STREQ(utf8, "a");
}

TEST(Format, NumbersTakeTheCFormWhateverTheProcessLocale)
{
    const QvTest::ScopedCommaLocale comma;
    if (!comma.IsActive()) GTEST_SKIP() << "no locale with a decimal comma can be built here";
    EXPECT_EQ(Wide(L"%.6f %.6f", 1.5, 2.0), L"1.500000 2.000000");
    // Each conversion keeps the dot and adds no digit grouping.
    EXPECT_EQ(Narrow("%g|%e|%5.2f|%d", 0.25, 1.5, 3.14159, 1234567), "0.25|1.500000e+00| 3.14|1234567");
}
