/*
 * Tests drive ChannelScanner over in-memory text given by SetText and check the token numbers,
 * token texts and values that its scan and read methods return. A Tokens helper collects every
 * token up to the end, so table-driven cases compare whole token sequences at once. The other
 * tests cover string escapes and their round trip through EscapeChannelString, the nesting limit
 * and its log line, number readers, optional reads that put a non-matching token back, slide
 * references and raw reads that work on characters rather than tokens. The last two tests check
 * the keyword table against lookup, scanning and the words the writers emit.
 */
#include "Lib/reader/ChannelScanner.h"

#include "Lib/reader/ChannelEscape.h"

#include "support/TestEnvironment.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using QvLib::ChannelScanner;
namespace Tok = QvLib::ChannelToken;

using Token = std::pair<int, std::wstring>;

// Every token of the text up to and including the end token.
std::vector<Token> Tokens(std::wstring text)
{
    // A fresh scanner per call, so no position or put-back token carries over between cases.
    ChannelScanner scanner;
    scanner.SetText(std::move(text));
    std::vector<Token> tokens;
    // The guard bounds the loop at 100 tokens, so a scanner that never reaches the end token makes
    // the comparison fail instead of hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        const int token = scanner.ScanToken();
        tokens.emplace_back(token, scanner.GetTokenText().Str());
        // An empty text yields kEmptyText instead of kEnd (the first case below), so the loop must
        // stop on either.
        if (token == Tok::kEnd || token == Tok::kEmptyText) break;
    }
    return tokens;
}

// One input text and its full expected token list, the closing end token included.
struct TokenCase {
    const wchar_t* text;
    std::vector<Token> tokens;
};

TEST(ChannelScannerTest, TokensOfTypicalAndMalformedText)
{
    // Keywords match case-sensitively: "BEGIN" is token 3 while "Begin" and "end" stay words. A
    // lone minus is dropped and "--7" scans as "7". A brace group ends at its first '}', so
    // "{a{b}c}" gives "a{b" and then the word "c". A '$' name with a parenthesised pattern reads
    // through the ')' unless a line end comes first.
    const TokenCase cases[] = {
        {L"", {{Tok::kEmptyText, L""}}},
        {L"  % a comment\n\t% another", {{Tok::kEnd, L""}}},
        {L"Begin BEGIN end", {{Tok::kWord, L"Begin"}, {3, L"BEGIN"}, {Tok::kWord, L"end"}, {Tok::kEnd, L""}}},
        // a word takes the one character after it, whatever it is
        {L"CHNL\"x\"", {{Tok::kChnl, L"CHNL"}, {Tok::kWord, L"x"}, {Tok::kEnd, L""}}},
        {L"12.5 1.0.3 logo.png,", {{1, L"12.5"}, {1, L"1.0.3"}, {1, L"logo.png"}, {Tok::kEnd, L""}}},
        {L"Größe Ünïcode", {{1, L"Größe"}, {1, L"Ünïcode"}, {Tok::kEnd, L""}}},
        // the minus rules
        {L"-5 - 5 -x --7 -", {{1, L"-5"}, {1, L"5"}, {1, L"-x"}, {1, L"7"}, {Tok::kEnd, L""}}},
        {L"+ SLIDE", {{Tok::kPlus, L""}, {Tok::kSlide, L"SLIDE"}, {Tok::kEnd, L""}}},
        {L"SQUARE_BRACKET ROUND_BRACKET", {{100, L"SQUARE_BRACKET"}, {106, L"ROUND_BRACKET"}, {Tok::kEnd, L""}}},
        // groups: round and square nest with their own kind only, braces never
        {L"[a[b]c] x", {{Tok::kSquareGroup, L"a[b]c"}, {1, L"x"}, {Tok::kEnd, L""}}},
        {L"(a[b)", {{Tok::kRoundGroup, L"a[b"}, {Tok::kEnd, L""}}},
        {L"((1+2)*3", {{Tok::kRoundGroup, L"(1+2)*3"}, {Tok::kEnd, L""}}},
        {L"{a{b}c}", {{Tok::kBraceGroup, L"a{b"}, {1, L"c"}, {Tok::kEnd, L""}}},
        // $name: a tab belongs to the name, a blank ends it
        {L"$abcd\te x", {{Tok::kVariable, L"abcd\te"}, {1, L"x"}, {Tok::kEnd, L""}}},
        {L"$v\r\nEND", {{Tok::kVariable, L"v"}, {4, L"END"}, {Tok::kEnd, L""}}},
        // a counter placeholder's pattern runs through its ')', blanks included
        {L"$SALE(HH:MM:SS left) END", {{Tok::kVariable, L"SALE(HH:MM:SS left)"}, {4, L"END"}, {Tok::kEnd, L""}}},
        {L"$SALE(HH:MM:SS left)", {{Tok::kVariable, L"SALE(HH:MM:SS left)"}, {Tok::kEnd, L""}}},
        {L"$C(a b\nc) d", {{Tok::kVariable, L"C(a"}, {1, L"b"}, {1, L"c"}, {1, L"d"}, {Tok::kEnd, L""}}},
    };
    // Comparing whole vectors reports a missing or extra token in one failure, with the input
    // shown in UTF-8.
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << QvPlatform::WideToUtf8(c.text);
}

TEST(ChannelScannerTest, StringsUndoTheirEscapesExactlyOnce)
{
    // A caret escapes only a following quote or caret: "a^^^\"b" reads as "^" and then "\"",
    // giving a^"b. A string that never closes, including one whose last quote is escaped by a
    // caret, yields an empty string token.
    const TokenCase cases[] = {
        {L"TEXT \"a^\"b\"", {{5, L"TEXT"}, {Tok::kString, L"a\"b"}, {Tok::kEnd, L""}}},
        {L"\"a^^^\"b\" c", {{Tok::kString, L"a^\"b"}, {1, L"c"}, {Tok::kEnd, L""}}},
        {L"\"^^^^\"", {{Tok::kString, L"^^"}, {Tok::kEnd, L""}}},
        // a lone caret before another character is kept as written
        {L"\"x^y\"", {{Tok::kString, L"x^y"}, {Tok::kEnd, L""}}},
        {L"\"\"", {{Tok::kString, L""}, {Tok::kEnd, L""}}},
        {L"\"abc", {{Tok::kString, L""}, {Tok::kEnd, L""}}},
        {L"\"ends in caret^\"", {{Tok::kString, L""}, {Tok::kEnd, L""}}},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << QvPlatform::WideToUtf8(c.text);
}

TEST(ChannelScannerTest, EscapedTextReadsBackUnchangedAfterRepeatedCycles)
{
    // The text holds carets, escaped-looking quotes, a plain quoted word and a trailing lone
    // caret. Three escape-and-scan cycles must give it back unchanged, so escaping and unescaping
    // are exact inverses and repeated saves never pile up carets.
    std::wstring text = L"say ^\"hi^\" and ^^ \"quoted\" ^";
    const std::wstring original = text;
    for (int cycle = 0; cycle < 3; ++cycle) {
        ChannelScanner scanner;
        scanner.SetText(L"\"" + QvLib::EscapeChannelString(CStringW(text)).Str() + L"\"");
        ASSERT_EQ(scanner.ScanToken(), Tok::kString);
        text = scanner.GetTokenText().Str();
    }
    EXPECT_EQ(text, original);
}

TEST(ChannelScannerTest, GroupsNestedBeyondTheLimitAreRefusedWithAMessage)
{
    // Builds the group text, e.g. levels 2 with '(' gives "((x)) END".
    const auto nested = [](int levels, wchar_t open, wchar_t close) {
        return std::wstring(levels, open) + L"x" + std::wstring(levels, close) + L" END";
    };
    for (const auto& [open, close, token] : {std::tuple{L'(', L')', Tok::kRoundGroup},
                                             std::tuple{L'[', L']', Tok::kSquareGroup}}) {
        QvTest::CapturingLog log;
        const int limit = QvLib::kMaxChannelNesting;
        // A group token's text drops only its outermost pair, so at the limit the text keeps limit
        // − 1 levels.
        const std::wstring inner = std::wstring(limit - 1, open) + L"x" + std::wstring(limit - 1, close);
        EXPECT_EQ(Tokens(nested(limit, open, close)),
                  (std::vector<Token>{{token, inner}, {4, L"END"}, {Tok::kEnd, L""}}));
        // A group exactly at the limit is accepted silently.
        EXPECT_TRUE(log.lines.empty());

        // one level more: the whole group is consumed, its text withheld
        EXPECT_EQ(Tokens(nested(limit + 1, open, close)),
                  (std::vector<Token>{{token, L""}, {4, L"END"}, {Tok::kEnd, L""}}));
        // One level deeper logs exactly one line; the group is still consumed whole, so END
        // follows normally.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].text, "ChannelScanner: a group nested deeper than 64 levels is ignored");
    }
}

TEST(ChannelScannerTest, IntegersTakeTheirBaseFromTheText)
{
    // The base follows the text: "0x" is hex and a leading 0 is octal, so "08" reads 0 because 8
    // is no octal digit. Values beyond int32 saturate at its limits, a quoted number is read, and
    // trailing letters are ignored.
    const std::pair<const wchar_t*, std::int32_t> cases[] = {
        {L"0x1F", 31}, {L"0X1f", 31}, {L"010", 8}, {L"08", 0}, {L"42", 42}, {L"-12", -12}, {L"abc", 0},
        {L"\"12\"", 12}, {L"12abc", 12}, {L"99999999999", std::numeric_limits<std::int32_t>::max()},
        {L"-99999999999", std::numeric_limits<std::int32_t>::min()}, {L"", 0},
    };
    for (const auto& [text, value] : cases) {
        ChannelScanner scanner;
        scanner.SetText(std::wstring(text) + L" next");
        EXPECT_EQ(scanner.ReadInteger(), value) << QvPlatform::WideToUtf8(text);
        // With empty text ReadInteger's own token is "next", which leaves nothing after it, so
        // this check runs only for non-empty text.
        if (*text) {
            EXPECT_EQ(scanner.ScanToken(), Tok::kWord) << "the number's token is consumed";
        }
    }

    // ReadHex accepts digits with or without "0x"; a non-hex word gives 0.
    ChannelScanner hex;
    hex.SetText(L"ff 0x10 zz");
    EXPECT_EQ(hex.ReadHex(), 255);
    EXPECT_EQ(hex.ReadHex(), 16);
    EXPECT_EQ(hex.ReadHex(), 0);
}

// Reads the first token of the text as a double.
double FloatOf(const wchar_t* text)
{
    ChannelScanner scanner;
    scanner.SetText(text);
    return scanner.ReadFloat();
}

TEST(ChannelScannerTest, FloatsReadTheirLeadingNumber)
{
    // Only the leading number counts: "7.5px" gives 7.5, an exponent is honoured, and a word gives
    // 0.
    const std::pair<const wchar_t*, double> cases[] = {
        {L"12.5", 12.5}, {L"-0.25", -0.25}, {L"1e3", 1000.0}, {L"7.5px", 7.5}, {L"abc", 0.0}, {L"\"3.5\"", 3.5},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(FloatOf(text), value) << QvPlatform::WideToUtf8(text);
}

TEST(ChannelScannerTest, FloatsUseAFullStopUnderADecimalCommaLocale)
{
    // ScopedCommaLocale switches to a decimal-comma locale for the test's scope; without such a
    // locale the test is skipped.
    QvTest::ScopedCommaLocale locale;
    if (!locale.IsActive()) GTEST_SKIP() << "no German locale on this system";
    // Adding 10 to the literal skips "MCITIME 0 " (10 characters), leaving "12.5".
    EXPECT_DOUBLE_EQ(FloatOf(L"MCITIME 0 12.5" + 10), 12.5);
    EXPECT_DOUBLE_EQ(FloatOf(L"-3.75"), -3.75);
}

TEST(ChannelScannerTest, PutBackAndOptionalReads)
{
    ChannelScanner scanner;
    scanner.SetText(L"BEGIN 12 \"s\" $v [g] (r) {b} word");
    // Expect(4) meets BEGIN (token 3), fails and puts it back, leaving the token text empty, so
    // Expect(3) then matches.
    EXPECT_FALSE(scanner.Expect(4));
    EXPECT_TRUE(scanner.GetTokenText().IsEmpty());
    EXPECT_TRUE(scanner.Expect(3));
    EXPECT_EQ(scanner.ReadOptionalInteger(), 12);
    // The optional read meets the string, returns nullopt and puts the string back for ReadString.
    EXPECT_EQ(scanner.ReadOptionalInteger(), std::nullopt);
    EXPECT_EQ(scanner.ReadString(), CStringW(L"s"));
    EXPECT_EQ(scanner.ReadVariableName(), CStringW(L"v"));
    EXPECT_EQ(scanner.ReadSquareGroup(), CStringW(L"g"));
    EXPECT_EQ(scanner.ReadRoundGroup(), CStringW(L"r"));
    EXPECT_EQ(scanner.ReadBraceGroup(), CStringW(L"b"));
    // Unlike the optional readers, ReadString does not put back a non-string token: the word is
    // lost.
    EXPECT_EQ(scanner.ReadString(), std::nullopt) << "a word is no string";
    EXPECT_EQ(scanner.ScanToken(), Tok::kEnd) << "the word stays consumed";
    EXPECT_EQ(scanner.ScanToken(), Tok::kEnd);
}

TEST(ChannelScannerTest, StringOrVariableAndNumberOrVariable)
{
    ChannelScanner scanner;
    scanner.SetText(L"$name \"text\" BEGIN");
    CStringW out = L"unchanged";
    // A variable yields false with its name in out, and a string yields true with its text.
    EXPECT_FALSE(scanner.ReadStringOrVariable(out));
    EXPECT_EQ(out, CStringW(L"name"));
    EXPECT_TRUE(scanner.ReadStringOrVariable(out));
    EXPECT_EQ(out, CStringW(L"text"));
    // BEGIN is neither, yet the call returns true and leaves out at its previous value "text".
    EXPECT_TRUE(scanner.ReadStringOrVariable(out));
    EXPECT_EQ(out, CStringW(L"text"));

    // SetText restarts the same scanner on new text.
    scanner.SetText(L"$n 42 \"s\"");
    EXPECT_FALSE(scanner.ParseNumberOrVariable(out));
    EXPECT_EQ(out, CStringW(L"n"));
    EXPECT_TRUE(scanner.ParseNumberOrVariable(out));
    EXPECT_EQ(out, CStringW(L"42"));
    // A string is not accepted here: ParseNumberOrVariable throws runtime_error carrying the
    // offending token's number.
    try {
        scanner.ParseNumberOrVariable(out);
        FAIL() << "a string is no number";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ParseNumberOrVariable::Unexpected token found 10");
    }
}

TEST(ChannelScannerTest, SlideReferences)
{
    using QvLib::SlideReference;
    // One number gives a plain reference and "[a/b]" gives two parts. A square group without a
    // slash gives (0, 0), and no SLIDE keyword gives the default.
    const std::pair<const wchar_t*, SlideReference> cases[] = {
        {L"SLIDE 3 END", SlideReference(3)},
        {L"SLIDE -2 END", SlideReference(-2)},
        {L"SLIDE [2/5] END", SlideReference(2, 5)},
        {L"SLIDE [7] END", SlideReference(0, 0)},
        {L"END", SlideReference()},
    };
    for (const auto& [text, reference] : cases) {
        ChannelScanner scanner;
        scanner.SetText(text);
        EXPECT_EQ(scanner.ReadSlideReference(), reference) << QvPlatform::WideToUtf8(text);
        // END must follow every case, so for the bare "END" text the reader puts END back.
        EXPECT_EQ(scanner.ScanToken(), 4) << QvPlatform::WideToUtf8(text);
    }
}

TEST(ChannelScannerTest, RawReads)
{
    ChannelScanner scanner;
    scanner.SetText(L"TEXTBEGIN (a(b)c) rest\nline two<x>\"</html>\" END");
    // Token 73 is TEXTBEGIN; the raw readers then work on characters from the current position.
    EXPECT_EQ(scanner.ScanToken(), 73);
    // ReadDelimited keeps nested pairs, returning "a(b)c", and stops on the closing ')' without
    // passing it.
    EXPECT_EQ(scanner.ReadDelimited(L'(', L')'), CStringW(L"a(b)c"));
    EXPECT_EQ(scanner.GetText()[scanner.GetPosition()], ')') << "left on the closing character";
    // ReadRestOfLine stops before the newline, leaving it as the next character.
    EXPECT_EQ(scanner.ReadRestOfLine(), CStringW(L" rest"));
    EXPECT_EQ(scanner.GetText()[scanner.GetPosition()], '\n');
    // ReadUntil starts at the current character, the newline here, and includes the terminator in
    // what it returns.
    EXPECT_EQ(scanner.ReadUntil("</html>\""), CStringW(L"\nline two<x>\"</html>\""));
    EXPECT_EQ(scanner.ScanToken(), 4);
    // A terminator that never occurs gives an empty result.
    EXPECT_EQ(scanner.ReadUntil("missing"), CStringW(L""));
    EXPECT_EQ(scanner.ScanToken(), Tok::kEnd);
}

// ---- the keyword table ---------------------------------------------------------------------

TEST(ChannelKeywordsTest, TableHoldsEveryKeywordOnceWithItsOwnNumber)
{
    // Each entry must have a unique number, and lookup and scanning must both map its text to that
    // number.
    const auto keywords = QvLib::ChannelKeywords();
    EXPECT_EQ(keywords.size(), 216u);
    std::set<int> numbers;
    for (const QvLib::ChannelKeyword& keyword : keywords) {
        EXPECT_TRUE(numbers.insert(keyword.token).second) << "number used twice: " << keyword.token;
        EXPECT_EQ(QvLib::LookUpChannelKeyword(keyword.text), keyword.token);
        EXPECT_EQ(Tokens(std::wstring(keyword.text)).front().first, keyword.token);
    }
    // Numbers 3 to 222 are 220 values; leaving out the four non-keyword tokens gives 216, the
    // table size checked above.
    std::set<int> expected;
    for (int n = 3; n <= 222; ++n)
        if (n != Tok::kString && n != Tok::kVariable && n != Tok::kBraceGroup && n != Tok::kPlus) expected.insert(n);
    EXPECT_EQ(numbers, expected);

    // The table holds the spelling DECELARATION, while DECELERATION and lowercase "begin" fall
    // back to a plain word.
    const std::pair<const wchar_t*, int> spotChecks[] = {
        {L"CHNL", 48}, {L"DECELARATION", 98}, {L"SVG_STROKE", 222}, {L"HIDE_OBJECT_WHEN_NOT_PRESENT", 144},
        {L"FUNCTION_END", 218}, {L"COUNTER", 208}, {L"begin", Tok::kWord}, {L"DECELERATION", Tok::kWord},
    };
    for (const auto& [word, token] : spotChecks)
        EXPECT_EQ(QvLib::LookUpChannelKeyword(word), token) << QvPlatform::WideToUtf8(word);
}

// The keyword literals the model's channel writers put out, and the words
// they compose from a state prefix (HOVER_, CLICKED_) and a pen or colour.
TEST(ChannelKeywordsTest, EveryKeywordTheWritersEmitIsInTheTable)
{
    // Every literal keyword the model's channel writers emit.
    std::vector<std::wstring> written = {
        L"ACCELERATION", L"ALERTCOLOR", L"ALERTING", L"ALERTLEVEL", L"APEN", L"BALIGN", L"BEGIN", L"BFOCUS", 
        L"BIMAGE", L"BORDER", L"BOTTOM", L"BPEN", L"BPOS", L"BRANCH", L"BROWSER_REFRESH_TIME", L"BROWSER_URL", 
        L"BSIZE", L"BTEXT", L"CENTER", L"CHANNELMAPFLAGS", L"CLICKED_BIMAGE", L"CLICKED_BPEN", L"CLICKED_EXTTEXT", L"CLOCK_FORMAT", 
        L"CLOCK_LANGUAGE", L"CLOCK_LOCATION", L"COLOR", L"CONTENT_BEGIN", L"CONTENT_END", L"COUNTER", L"CROP", L"CSPACE", 
        L"DECELARATION", L"DELAY", L"DESIGN_BEGIN", L"DESIGN_END", L"DESIGN_NAME", L"DESKTOPBACKGROUNDIMAGE", L"DIRECTION", L"DURATION", 
        L"ELLIPSE", L"ELSE", L"ELSEIF", L"ENABLE_LOOP", L"END", L"ENDIF", L"EPEN", L"ERASE", 
        L"EXTRUDE", L"EXTTEXT", L"EXTTEXTPATH", L"FEED_IS_JSON", L"FIT", L"FLAGS", L"FONT", L"FONTCASE", 
        L"FONTPATH", L"FROM", L"GAUSSIANBLUR_DEVIATION", L"HIDDENBRANCH", L"HIDDEN_OPTIONS", L"HOVER_BIMAGE", L"HOVER_BPEN", L"HOVER_EXTTEXT", 
        L"IS_GLOBAL", L"JUSTIFY", L"KEEPSOURCEDESIGN", L"KEYWORD", L"LEFT", L"LOCALE", L"LOCKEDSCREENIMAGE", L"LOOP_SLIDE", 
        L"LOWER", L"LSPACE", L"MASTER", L"MASTERID", L"MAX_ELEMENTS", L"MCIEVENT", L"MCIFILE", L"MCITIME", 
        L"NAME", L"NEXT_SLIDE", L"NEXT_SUBCHANNEL", L"NUMBER", L"OBJECT", L"OBJECT_BEGIN", L"OBJECT_END", L"OPEN", 
        L"OPTIONS", L"OUTLINE", L"PADDING", L"POLY", L"POSTBRANCH", L"POST_OPTIONS", L"PREVIOUS_SLIDE", L"PREVIOUS_SUBCHANNEL", 
        L"PRIORITY", L"QRCODE", L"RATIO", L"RECTANGLE", L"RIGHT", L"ROUNDRECT", L"SCALETOFIT", L"SCHEDULE_END", 
        L"SCHEDULE_START", L"SCH_DAILYSTART", L"SCH_DAILYSTOP", L"SCH_DAYS_END", L"SCH_DAYS_START", L"SCH_PERIODSTART", L"SCH_PERIODSTOP", L"SECONDS", 
        L"SENTENCE", L"SEPARATOR", L"SHADOW", L"SHOWED_ELEMENTS", L"SLIDE", L"SLIDEBRANCH", L"SLIDEINDEXED", L"SOUND_MUTE_BY_MCIFILE", 
        L"SOUND_STREAM", L"SPEN", L"STEPS", L"STRETCH", L"STYLE", L"SUBCHANNELBRANCH", L"SVG_FILL", L"SVG_STROKE", 
        L"TEXT", L"TEXTBEGIN", L"TEXTEND", L"TEXTITEMS", L"TEXTPATH", L"TEXTWRAP", L"THICKNESS", L"TICKER", 
        L"TICKER_DIRECTION", L"TICKER_PAUSEITEM", L"TICKER_SEPARATOR", L"TICKER_SEPARATOR_STYLE", L"TICKER_SPEED", L"TICKER_TEXT", L"TILE", L"TIME", 
        L"TIME_INPUT", L"TIME_LANGUAGE", L"TIME_LOCATION", L"TIME_OUTPUT_FORMAT", L"TITLE", L"TOASTNOTIFICATION", L"TOP", L"TRANSITION", 
        L"TYPE", L"UNFORMATCONTENT", L"UPPER", L"URI", L"USE_CONTENT", L"USE_DESIGN", L"USE_WIDGET", L"VAR_BEGIN", 
        L"VAR_END", L"VCENTER", L"VIEW_HEIGHT", L"VIEW_WIDTH", L"WIDGET_NAME", L"WIDGET_XML_BEGIN", L"WIDGET_XML_END", L"WIDTH", 
        L"XML_ELEMENT_BIMAGE", L"XML_ELEMENT_BRANCH", L"XML_ELEMENT_EXTTEXT", L"XML_ELEMENT_QRCODE", L"XML_ELEMENT_REPLICATE", L"XML_ELEMENT_TIME_INPUT", L"XML_FEED", L"XML_MAPPING", 
        L"XML_OFFSET", L"XML_ROOT_ELEMENT", L"XML_UNIQUE_KEYELEMENT", L"ZOOM",
    };
    // 2 state prefixes × 6 pens or colours add 12 composed words, e.g. HOVER_BPEN.
    for (const wchar_t* state : {L"HOVER_", L"CLICKED_"})
        for (const wchar_t* part : {L"APEN", L"BPEN", L"EPEN", L"OPEN", L"SPEN", L"COLOR"})
            written.push_back(std::wstring(state) + part);
    // A lookup that returns kWord means the writers would emit a word the scanner does not know as
    // a keyword.
    for (const std::wstring& word : written)
        EXPECT_NE(QvLib::LookUpChannelKeyword(word), Tok::kWord) << QvPlatform::WideToUtf8(word);
}

} // namespace
