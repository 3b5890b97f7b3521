#include "Lib/reader/ChannelEscape.h"

#include <gtest/gtest.h>

using QvLib::EscapeChannelString;
using QvLib::UnescapeChannelString;

TEST(ChannelEscape, CaretBeforeEveryQuoteAndCaret)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* escaped;
    };
    const Case cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"\"", L"^\""},
        {L"^", L"^^"},
        {L"say \"hi\"", L"say ^\"hi^\""},
        {L"2^10", L"2^^10"},
        {L"^\"", L"^^^\""},
        {L"\"^\"^^", L"^\"^^^\"^^^^"},
        {L"line\r\nbreak\ttab", L"line\r\nbreak\ttab"},
        {L"<html><a href=\"x\">\u00e9\u4e2d</a></html>", L"<html><a href=^\"x^\">\u00e9\u4e2d</a></html>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeChannelString(c.text), c.escaped) << c.text;
        EXPECT_EQ(UnescapeChannelString(c.escaped), c.text) << c.escaped;
    }
}

TEST(ChannelEscape, UnescapeKeepsCaretsThatEscapeNothing)
{
    EXPECT_EQ(UnescapeChannelString(L"a^b"), L"a^b");
    EXPECT_EQ(UnescapeChannelString(L"end^"), L"end^");
    // Read left to right: the first caret escapes the second, and the quote
    // after them stands alone.
    EXPECT_EQ(UnescapeChannelString(L"^^\""), L"^\"");
}

TEST(ChannelEscape, EscapedTextHasNoUnescapedQuote)
{
    // What a string scanner sees: a caret steps over the next character, so
    // an escaped text never ends a quoted string early.
    const CStringW escaped = EscapeChannelString(L"a\"b^\"^^c\"");
    const std::wstring& s = escaped.Str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'^')
            ++i;
        else
            EXPECT_NE(s[i], L'"') << "unescaped quote at " << i;
    }
}
