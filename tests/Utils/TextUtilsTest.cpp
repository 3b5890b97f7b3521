#include "Utils/TextUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>

using namespace QvUtils;

TEST(DecodeEntities, NamedAndDecimalReferences)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"no ampersand here", L"no ampersand here"},
        {L"AT&amp;T", L"AT&T"},
        {L"&LT;b&GT;", L"<b>"},
        {L"&Quot;q&quot; &apos;a&APOS;", L"\"q\" 'a'"},
        {L"&#65;&#66;", L"AB"},
        {L"&#;x", L"x"},
        {L"&#0;y", L"y"},
        {L"&copy; 2024", L"&copy; 2024"},
        {L"a&nbsp;b", L"a b"},
        {L"&#65x;", L"&#65x;"},
        {L"&#65", L"&#65"},
        {L"&", L"&"},
        {L"&amp;lt;", L"&lt;"}, // decoded once
        {L"&#228;&#8364;", L"ä€"},
        {L"&#128512;", L"\U0001F600"}, // wide characters hold the whole code point
        {L"&#55357;", L"\uFFFD"},      // a lone surrogate is no character
        {L"&#99999999999999999999;", L"\uFFFD"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeEntitiesW(c.in), c.out) << c.in;
        EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
    }
    EXPECT_EQ(DecodeEntitiesW(nullptr), L"");
}

TEST(DecodeEntities, TheBufferLimitsTheOutput)
{
    wchar_t buffer[4] = {L'x', L'x', L'x', L'x'};
    DecodeEntitiesToBuffer(buffer, 4, L"&amp;&lt;&gt;&quot;");
    EXPECT_STREQ(buffer, L"&<>");
    DecodeEntitiesToBuffer(buffer, 1, L"abc");
    EXPECT_STREQ(buffer, L"");
    DecodeEntitiesToBuffer(buffer, 4, nullptr);
    EXPECT_STREQ(buffer, L"");
    buffer[0] = L'k';
    DecodeEntitiesToBuffer(buffer, 0, L"abc"); // no room even for the terminator
    EXPECT_EQ(buffer[0], L'k');
}

// By default a stray bracket counts as a tag's; kept, a bracket that starts
// or ends no tag stays as text: only a '<' followed by a letter, '/', '!' or
// '?' and closed later starts a tag.
TEST(StripMarkupTags, Table)
{
    constexpr auto Drop = StrayBrackets::Drop, Keep = StrayBrackets::Keep;
    const struct {
        const wchar_t* in;
        StrayBrackets strays;
        const wchar_t* out;
    } cases[] = {
        {L"  Hello <b>world</b>\n<i>x</i>", Drop, L"Hello world\nx"},
        {L"a<font size=3>b", Drop, L"a b"},
        {L"<font size=3>b", Drop, L"b"},
        {L"a>b<c", Drop, L"abc"},
        {L"\tTab\r\n  two", Drop, L"Tab\ntwo"},
        {L"x <br> y", Drop, L"x  y"},
        {L"<<a>>b", Drop, L"b"},
        {L"", Drop, L""},
        {L"5 > 3", Drop, L"5  3"},
        {L"5 > 3", Keep, L"5 > 3"},
        {L"3 < 5 and 7 > 2", Keep, L"3 < 5 and 7 > 2"},
        {L"I <3 you", Keep, L"I <3 you"},
        {L"a <b", Keep, L"a <b"},
        {L"Tom & <b>Jerry</b>", Keep, L"Tom & Jerry"},
        {L"  Hello <b>world</b>\n<i>x</i>", Keep, L"Hello world\nx"},
        {L"x<!--note-->y<?pi?>", Keep, L"xy"},
        {L"a<<b>>c", Keep, L"a<>c"},
        {L"<", Keep, L"<"},
        {L">", Keep, L">"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripMarkupTags(c.in, c.strays), c.out) << c.in;
}

TEST(TextTests, NonSpaceTextAndMd5)
{
    EXPECT_FALSE(HasNonSpaceTextA(" \t\r\n\v\f"));
    EXPECT_FALSE(HasNonSpaceTextA(nullptr));
    EXPECT_FALSE(HasNonSpaceTextA(""));
    EXPECT_TRUE(HasNonSpaceTextA("  x "));
    EXPECT_FALSE(HasNonSpaceTextW(L" \t\u00A0\u3000\n"));
    EXPECT_TRUE(HasNonSpaceTextW(L" \u00E9"));
    EXPECT_FALSE(HasNonSpaceTextW(nullptr));

    const struct {
        const char* text;
        const char* digest;
    } digests[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"Grüße", "49c5f675b49037b6044b803ac9d1a6d7"},
    };
    for (const auto& d : digests) {
        char buffer[40];
        std::fill(std::begin(buffer), std::end(buffer), 'z');
        Md5HexDigest(buffer, d.text);
        EXPECT_STREQ(buffer, d.digest) << d.text;
        EXPECT_EQ(buffer[33], 'z'); // 33 characters written, no more
    }
}

TEST(Numbers, RoundHalfAwayFromZeroAndAbs)
{
    const struct {
        double x;
        int rounded;
    } cases[] = {
        {0.49, 0}, {-0.5, -1},   {1.5, 2},        {2.5, 3},         {-2.5, -3}, {-0.49, 0},
        {0.0, 0},  {-1e-300, 0}, {1e12, INT_MAX}, {-1e12, INT_MIN}, {NAN, 0},   {2147483646.6, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfAwayFromZero(c.x), c.rounded) << c.x;
    EXPECT_EQ(AbsDouble(-3.25), 3.25);
    EXPECT_EQ(AbsDouble(2.0), 2.0);
}

TEST(WriteIndent, TwoBlanksPerLevel)
{
    std::ostringstream narrow;
    WriteIndent(narrow, 3);
    narrow << "x";
    WriteIndent(narrow, 0);
    WriteIndent(narrow, -2);
    EXPECT_EQ(narrow.str(), "      x");
    std::wostringstream wide;
    WriteIndent(wide, 2);
    EXPECT_EQ(wide.str(), L"    ");
}

TEST(Conversions, Utf8AndTheUserAgent)
{
    EXPECT_EQ(Utf8ToWide("Grüße €"), L"Grüße €");
    EXPECT_EQ(WideToUtf8(L"Grüße €"), "Grüße €");
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(GetDefaultUserAgent(),
              L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 1.0.3705)");
}
