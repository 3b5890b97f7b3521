#include "Platform/Win/CString.h"
#include "Platform/Win/Format.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <string>

using QvPlatform::fmt::Narrow;
using QvPlatform::fmt::Wide;

TEST(Format, WindowsRulesInWideFormats)
{
    const char* narrowText = "na\xC3\xAFve"; // UTF-8
    const wchar_t* wideText = L"w\u00E9de";
    const CStringW cw(L"cstr");
    const CStringA ca("astr");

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
    EXPECT_EQ(Narrow("%*d|", -3, 5), "5  |");
    // The most negative int left-justifies too, held to the largest width a
    // format can write.
    const std::string widest = Narrow("%*d|", INT_MIN, 5);
    EXPECT_EQ(widest.substr(0, 3), "5  ");
    EXPECT_EQ(widest.size(), Narrow("%999999d|", 5).size());
    EXPECT_EQ(Wide(L"%*s|", INT_MAX, L"x").size(), Wide(L"%99999999s|", L"x").size());
}

TEST(Format, BufferHelpersTruncateAndReport)
{
    char small[6];
    EXPECT_EQ(StringCchPrintfA(small, sizeof small, "%s", "abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_STREQ(small, "abcde");
    EXPECT_EQ(StringCchPrintfA(small, sizeof small, "%d", 12345), S_OK);
    EXPECT_STREQ(small, "12345");

    wchar_t wide[4];
    EXPECT_EQ(FormatTruncatedW(wide, 4, L"%s", L"abcd"), -1);
    EXPECT_STREQ(wide, L"abc");
    EXPECT_EQ(FormatTruncatedW(wide, 4, L"%d", 7), 1);

    char utf8[4]; // never cut inside a UTF-8 sequence
    EXPECT_EQ(FormatTruncatedA(utf8, 4, "a%s", "\xE2\x82\xAC"), -1);
    EXPECT_STREQ(utf8, "a");
}

TEST(Format, NumbersTakeTheCFormWhateverTheProcessLocale)
{
    const QvTest::TempDir folder;
    if (!QvTest::BuildGermanLocale(folder.path())) GTEST_SKIP() << "no locale with a decimal comma can be built here";
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    {
        const QvTest::ScopedEnv path("LOCPATH", folder.path().string());
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string local = probe;

    const std::wstring wide = Wide(L"%.6f %.6f", 1.5, 2.0);
    const std::string narrow = Narrow("%g|%e|%5.2f|%d", 0.25, 1.5, 3.14159, 1234567);
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_EQ(local, "1,5") << "the locale must write a decimal comma for this test to show anything";
    EXPECT_EQ(wide, L"1.500000 2.000000");
    EXPECT_EQ(narrow, "0.25|1.500000e+00| 3.14|1234567");
}
