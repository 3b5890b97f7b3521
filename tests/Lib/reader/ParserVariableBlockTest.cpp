/*
 * Tests how CParser::ParseVariableBlock reads the declarations that follow VAR_BEGIN into a
 * VariableManager, with VariableManager::WriteVarBlock as the writer for round trips. ReadBlock
 * sets the scanner text and parses with a loop limit, keeping the parser so a test can scan what
 * follows the block. Read appends VAR_END and keeps only the manager. Tests cover exact
 * write-read-write text equality with matching variable classes, value parsing rules for each
 * kind, slide references, replacement of a same-named variable, the loop limit, and the
 * runtime_error messages of malformed blocks.
 */
#include "Lib/reader/Parser.h"

#include "Lib/logic/CounterVariable.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace QvLib;

// The writer's text must scan to this first token before ParseVariableBlock is called on the rest.
constexpr int kVarBegin = 176;
// The default limit, well above the number of declarations any test here holds.
constexpr int kLimit = 5000;

std::wstring Written(const VariableManager& variables)
{
    std::wostringstream stream;
    variables.WriteVarBlock(stream, 1);
    return stream.str();
}

// Reads the block that follows VAR_BEGIN; the parser is left where the block
// ended so that tests can look at what follows.
void ReadBlock(CParser& parser, std::wstring text, VariableManager& variables, int limit = kLimit)
{
    // The text is replaced but the parser is kept, so the same parser can read several blocks in
    // one test.
    parser.GetScanner().SetText(std::move(text));
    parser.ParseVariableBlock(limit, variables);
}

VariableManager Read(std::wstring declarations)
{
    CParser parser;
    VariableManager variables;
    // VAR_END is appended so the declarations form a complete block.
    ReadBlock(parser, declarations + L"\nVAR_END\n", variables);
    return variables;
}

// Compares dynamic types entry by entry, so a reference variable that reads back as a plain one
// fails even if its text matches.
template <class List> void ExpectSameClasses(const List& read, const List& written)
{
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(typeid(*read[i]).name(), typeid(*written[i]).name()) << "entry " << i;
}

// ---- round trip ------------------------------------------------------------

TEST(ParserVariableBlock, EveryDeclarationTheWriterWritesReadsBackToTheSameVariable)
{
    VariableManager written;
    written.AddColor(std::make_shared<ColorVariable>(L"red", std::make_shared<Color>(255, 0, 7)));
    written.AddColor(std::make_shared<ColorVariable>(L"unset"));
    written.AddColor(std::make_shared<ColorRefVariable>(L"same", L"red"));
    written.AddColor(std::make_shared<ColorRefSlideVariable>(L"other", SlideReference(2), L"red"));
    written.AddColor(std::make_shared<ColorRefSlideVariable>(L"sub", SlideReference(1, 3), L"red"));
    // The texts hold a '}', carets, quotes, HTML, an empty string, a newline and non-ASCII
    // characters, each of which the writer must escape or quote.
    const std::vector<std::wstring> texts = {
        L"plain words",
        L"a}b\"}c",
        L"carets ^ and ^^ and ^\" stay",
        L"say \"hi\"",
        L"<html><p class=\"x\">a}b</p></html>",
        L"",
        L"line\nbreak",
        L"\u00e9t\u00e9 \u20ac",
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        written.AddText(std::make_shared<TextVariable>(CStringW(L"t" + std::to_wstring(i)),
                                                       std::make_shared<Text>(CStringW(texts[i]))));
    written.AddText(std::make_shared<TextVariable>(L"novalue"));
    written.AddText(
        std::make_shared<TextVariable>(L"uri", std::make_shared<Text>(L"http://host/a b?x=\"1\""), TextKind::Uri));
    written.AddText(std::make_shared<TextVariable>(L"locale", std::make_shared<Text>(L"fr-CA"), TextKind::Locale));
    written.AddText(std::make_shared<TextVariable>(L"time", std::make_shared<Text>(L"12:30"), TextKind::Time));
    // A locale with no value, to check that an empty value keeps its kind.
    written.AddText(std::make_shared<TextVariable>(L"emptylocale", nullptr, TextKind::Locale));
    written.AddText(std::make_shared<TextRefVariable>(L"tref", L"t0", TextKind::Time));
    written.AddText(std::make_shared<TextRefSlideVariable>(L"tslide", SlideReference(4), L"t1", TextKind::Uri));
    written.AddNumber(std::make_shared<NumberVariable>(L"answer", std::make_shared<Number>(42)));
    written.AddNumber(std::make_shared<NumberVariable>(L"negative", std::make_shared<Number>(-7)));
    written.AddNumber(std::make_shared<NumberVariable>(L"none"));
    written.AddNumber(std::make_shared<NumberRefVariable>(L"nref", L"answer"));
    written.AddNumber(std::make_shared<NumberRefSlideVariable>(L"nslide", SlideReference(2, 5), L"answer"));
    written.AddFont(std::make_shared<FontVariable>(L"body", L"DejaVu Sans", L"fonts/dejavu sans.ttf"));
    written.AddFont(std::make_shared<FontRefVariable>(L"heading", L"body"));
    written.AddCounter(std::make_shared<CounterVariable>(L"SALE", L"2027-01-01 00:00", L"DD days HH:MM:SS left", 1));
    written.AddCounter(std::make_shared<CounterVariable>(L"since", L"08:00", L"HH:MM", 0));
    // A counter with an empty target.
    written.AddCounter(std::make_shared<CounterVariable>(L"untargeted", L"", L"MM:SS", 1));

    const std::wstring text = Written(written);
    CParser parser;
    parser.GetScanner().SetText(text);
    // VAR_BEGIN is consumed by hand, because ParseVariableBlock starts after it.
    ASSERT_EQ(parser.GetScanner().ScanToken(), kVarBegin);
    VariableManager read;
    parser.ParseVariableBlock(kLimit, read);

    // Written text must match exactly, which covers the order, names, kinds and escaping of every
    // declaration.
    EXPECT_EQ(Written(read), text);
    ExpectSameClasses(read.GetColors(), written.GetColors());
    ExpectSameClasses(read.GetTexts(), written.GetTexts());
    ExpectSameClasses(read.GetNumbers(), written.GetNumbers());
    ExpectSameClasses(read.GetFonts(), written.GetFonts());
    ExpectSameClasses(read.GetCounters(), written.GetCounters());
    // Text values are also compared directly, so escaping that round-trips into a different value
    // still fails.
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(read.FindText(CStringW(L"t" + std::to_wstring(i)))->GetText().Str(), texts[i]);
    const auto counter = std::dynamic_pointer_cast<CounterVariable>(read.FindCounter(L"SALE"));
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->GetFormat(), L"DD days HH:MM:SS left");
    EXPECT_EQ(counter->GetDirection(), 1);
    // a counter without a target reads back with its format and direction
    const auto untargeted = std::dynamic_pointer_cast<CounterVariable>(read.FindCounter(L"untargeted"));
    ASSERT_TRUE(untargeted);
    EXPECT_TRUE(untargeted->GetTarget().IsEmpty());
    EXPECT_EQ(untargeted->GetFormat(), L"MM:SS");
    EXPECT_EQ(untargeted->GetDirection(), 1);
    // The block consumed exactly its declarations and VAR_END, leaving the scanner at the end of
    // the text.
    EXPECT_EQ(parser.GetScanner().ScanToken(), QvLib::ChannelToken::kEnd);
}

TEST(ParserVariableBlock, EscapedQuoteInsideATextValueDoesNotEndTheRepairedValue)
{
    // The group ends at the first '}'; the repair must read on past the
    // escaped quote to the real end, so the next declaration still reads.
    const VariableManager variables = Read(L"TEXT $t {\"a}b^\"}c\"}\nNUMBER $n {5}");
    ASSERT_TRUE(variables.FindText(L"t"));
    EXPECT_EQ(variables.FindText(L"t")->GetText(), L"a}b\"}c");
    ASSERT_TRUE(variables.FindNumber(L"n"));
    EXPECT_EQ(variables.FindNumber(L"n")->GetValue(), 5);
}

TEST(ParserVariableBlock, EscapedQuoteRightBeforeTheBraceIsNoClosingQuote)
{
    // {"a^"}b"}: the only unescaped quote after the first lies beyond the '}'.
    const VariableManager variables = Read(L"TEXT $t {\"a^\"}b\"}");
    EXPECT_EQ(variables.FindText(L"t")->GetText(), L"a\"}b");
}

// ---- value rules -----------------------------------------------------------

struct ColorCase {
    const wchar_t* group;
    BYTE red, green, blue;
};

TEST(ParserVariableBlock, ColorValues)
{
    // Traced: "256 0 010" gives 0, 0 and 8 (low byte, octal 010). "-1 300 7 99" gives 255 and 44
    // (300 - 256) and 7, with the fourth number ignored. A missing or unreadable part gives 255,
    // as in "1,2,3" and "0x10 2". Words give 0 0 0 yet the colour is not empty.
    const ColorCase cases[] = {
        {L"1 2 3", 1, 2, 3},     {L"  4   5   6  ", 4, 5, 6},  {L"1,2,3", 1, 255, 255},      {L"256 0 010", 0, 0, 8},
        {L"0x10 2", 16, 2, 255}, {L"-1 300 7 99", 255, 44, 7}, {L"red green blue", 0, 0, 0},
    };
    for (const ColorCase& c : cases) {
        const VariableManager variables = Read(std::wstring(L"COLOR $c {") + c.group + L"}");
        const auto color = variables.FindColor(L"c");
        ASSERT_TRUE(color) << c.group;
        EXPECT_FALSE(color->IsEmpty());
        EXPECT_EQ(color->GetRed(), c.red) << c.group;
        EXPECT_EQ(color->GetGreen(), c.green) << c.group;
        EXPECT_EQ(color->GetBlue(), c.blue) << c.group;
    }
}

TEST(ParserVariableBlock, EmptyGroupsDeclareNothingWhileNoGroupDeclaresWithoutValue)
{
    // Empty groups, even with spaces inside, declare no colour, number, font or counter, so
    // nothing is written back.
    VariableManager variables = Read(L"COLOR $c {  }\nNUMBER $n {}\nFONT $f {}\nCOUNTER $k {}");
    EXPECT_EQ(Written(variables), L"");

    // Without a group each kind is declared with no value, except COUNTER, which declares nothing.
    // TEXT, URI, LOCALE and TIME all count as texts, giving four.
    variables = Read(L"COLOR $c\nNUMBER $n\nFONT $f\nTEXT $t\nURI $u\nLOCALE $l\nTIME $m\nCOUNTER $k");
    ASSERT_TRUE(variables.FindColor(L"c"));
    EXPECT_TRUE(variables.FindColor(L"c")->IsEmpty());
    ASSERT_TRUE(variables.FindNumber(L"n"));
    EXPECT_TRUE(variables.FindNumber(L"n")->IsEmpty());
    ASSERT_TRUE(variables.FindFont(L"f"));
    EXPECT_TRUE(variables.FindFont(L"f")->IsEmpty());
    EXPECT_TRUE(variables.GetCounters().empty());
    ASSERT_EQ(variables.GetTexts().size(), 4u);
    const auto locale = std::dynamic_pointer_cast<TextVariable>(variables.FindText(L"l"));
    ASSERT_TRUE(locale);
    EXPECT_EQ(locale->GetKind(), TextKind::Locale);
    EXPECT_TRUE(locale->IsEmpty());
}

TEST(ParserVariableBlock, TextWithEmptyGroupHasAnEmptyValue)
{
    // Written back with its empty value, unlike TEXT $t without a group.
    EXPECT_NE(Written(Read(L"TEXT $t {}")).find(L"TEXT $t {\"\"}\n"), std::wstring::npos);
    EXPECT_NE(Written(Read(L"TEXT $t")).find(L"TEXT $t\n"), std::wstring::npos);
}

struct TextCase {
    const wchar_t* declaration;
    const wchar_t* text;
};

TEST(ParserVariableBlock, TextValues)
{
    // Spaces around the value are trimmed, doubled quotes are stripped, and an unquoted HTML value
    // keeps its '}'. "x^^}y" reads as x^}y, and the unclosed quote in the TIME case leaves just
    // "a".
    const TextCase cases[] = {
        {L"TEXT $v {  \"padded\"  }", L"padded"},
        {L"TEXT $v {bare words}", L"bare words"},
        {L"TEXT $v {\"\"quoted twice\"\"}", L"quoted twice"},
        {L"TEXT $v {<html><b>x}y</b></html>}", L"<html><b>x}y</b></html>"},
        {L"TEXT $v {\"<html><a href=^\"u^\">}}</a></html>\"}", L"<html><a href=\"u\">}}</a></html>"},
        {L"TEXT $v {\"x^^}y\"}", L"x^}y"},
        {L"TEXT $v {\"a}b^^\"}", L"a}b^"},
        {L"URI $v {\"http://h/p\"}", L"http://h/p"},
        {L"TIME $v {\"a}", L"a"},
        {L"LOCALE $v {de-CH}", L"de-CH"},
    };
    for (const TextCase& c : cases) {
        const VariableManager variables = Read(c.declaration);
        ASSERT_TRUE(variables.FindText(L"v")) << c.declaration;
        EXPECT_EQ(variables.FindText(L"v")->GetText(), c.text) << c.declaration;
    }
}

TEST(ParserVariableBlock, NumberValuesTakeTheirBaseFromTheText)
{
    // 0x1F is 31 and 017 is octal 15. "abc" gives 0, yet the number is set, not empty.
    const VariableManager variables = Read(L"NUMBER $a {0x1F}\nNUMBER $b { 017 }\nNUMBER $c {abc}\nNUMBER $d {-3}");
    EXPECT_EQ(variables.FindNumber(L"a")->GetValue(), 31);
    EXPECT_EQ(variables.FindNumber(L"b")->GetValue(), 15);
    EXPECT_EQ(variables.FindNumber(L"c")->GetValue(), 0);
    EXPECT_FALSE(variables.FindNumber(L"c")->IsEmpty());
    EXPECT_EQ(variables.FindNumber(L"d")->GetValue(), -3);
}

TEST(ParserVariableBlock, FontValues)
{
    const VariableManager variables =
        Read(L"FONT $a {Arial}\nFONT $b { \"Noto Serif\" ; \"fonts/noto.ttf\" }\nFONT $c {Mono;x;y}");
    EXPECT_FALSE(variables.FindFont(L"a"));
    ASSERT_TRUE(variables.FindFont(L"b"));
    EXPECT_EQ(variables.FindFont(L"b")->GetFace(), L"Noto Serif");
    EXPECT_EQ(variables.FindFont(L"b")->GetFontPath(), L"fonts/noto.ttf");
    EXPECT_EQ(variables.FindFont(L"c")->GetFontPath(), L"x;y");
}

TEST(ParserVariableBlock, CounterValues)
{
    // The group is target;format;direction. "UP" with spaces gives direction 0, while an empty or
    // other word gives 1. Only two parts, or a reference to another counter, declares nothing,
    // leaving three counters.
    const VariableManager variables = Read(L"COUNTER $up {10:00;HH:MM;  UP }\nCOUNTER $down {10:00;MM;}\n"
                                           L"COUNTER $odd {10:00;MM;sideways}\nCOUNTER $short {10:00;MM}\n"
                                           L"COUNTER $ref $up");
    const auto counter = [&](const wchar_t* name) {
        return std::dynamic_pointer_cast<CounterVariable>(variables.FindCounter(name));
    };
    ASSERT_TRUE(counter(L"up"));
    EXPECT_EQ(counter(L"up")->GetTarget(), L"10:00");
    EXPECT_EQ(counter(L"up")->GetFormat(), L"HH:MM");
    EXPECT_EQ(counter(L"up")->GetDirection(), 0);
    ASSERT_TRUE(counter(L"down"));
    EXPECT_EQ(counter(L"down")->GetDirection(), 1);
    ASSERT_TRUE(counter(L"odd"));
    EXPECT_EQ(counter(L"odd")->GetDirection(), 1);
    EXPECT_FALSE(counter(L"short"));
    EXPECT_FALSE(counter(L"ref"));
    EXPECT_EQ(variables.GetCounters().size(), 3u);
}

TEST(ParserVariableBlock, SlideReferences)
{
    // SLIDE 0 gives a plain reference and SLIDE 2 a slide reference. [1/3] gives a two-part slide
    // reference. A font with SLIDE declares nothing, while a bare font reference is kept.
    const VariableManager variables = Read(L"NUMBER $a SLIDE 0 $x\nNUMBER $b SLIDE 2 $x\nCOLOR $c SLIDE [1/3] $x\n"
                                           L"FONT $f SLIDE 2 $x\nFONT $g $x\nTEXT $t SLIDE 0 $x");
    EXPECT_EQ(typeid(*variables.FindNumber(L"a")), typeid(NumberRefVariable));
    const auto b = std::dynamic_pointer_cast<NumberRefSlideVariable>(variables.FindNumber(L"b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSlideReference(), SlideReference(2));
    EXPECT_EQ(b->GetReferenceName(), L"x");
    const auto c = std::dynamic_pointer_cast<ColorRefSlideVariable>(variables.FindColor(L"c"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSlideReference(), SlideReference(1, 3));
    EXPECT_FALSE(variables.FindFont(L"f"));
    EXPECT_EQ(typeid(*variables.FindFont(L"g")), typeid(FontRefVariable));
    EXPECT_EQ(typeid(*variables.FindText(L"t")), typeid(TextRefVariable));
}

TEST(ParserVariableBlock, LaterDeclarationReplacesAnEarlierOneOfTheSameName)
{
    // Names are matched regardless of case, so $N replaces $n, and the list keeps one entry with
    // the later value.
    const VariableManager variables = Read(L"NUMBER $n {1}\nNUMBER $N {2}");
    ASSERT_EQ(variables.GetNumbers().size(), 1u);
    EXPECT_EQ(variables.GetNumbers()[0]->GetValue(), 2);
}

// ---- limits and errors -----------------------------------------------------

TEST(ParserVariableBlock, LimitStopsBeforeVarEnd)
{
    CParser parser;
    VariableManager variables;
    // Limit 0 reads no declaration and leaves the scanner at the start of the text.
    ReadBlock(parser, L"NUMBER $a {1} NUMBER $b {2} VAR_END", variables, 0);
    EXPECT_TRUE(variables.GetNumbers().empty());
    EXPECT_EQ(parser.GetScanner().GetPosition(), 0u);

    // The same parser is reused; SetText restarts it, and limit 1 stops after the first
    // declaration.
    ReadBlock(parser, L"NUMBER $a {1} NUMBER $b {2} VAR_END", variables, 1);
    EXPECT_EQ(variables.GetNumbers().size(), 1u);
    EXPECT_EQ(parser.GetScanner().ScanToken(), 178); // NUMBER of the second declaration
}

TEST(ParserVariableBlock, EmptyBlockAddsNothingAndConsumesVarEnd)
{
    CParser parser;
    VariableManager variables;
    // A block with no declarations still consumes VAR_END, so the next token is END.
    ReadBlock(parser, L"VAR_END END", variables);
    EXPECT_EQ(Written(variables), L"");
    EXPECT_EQ(parser.GetScanner().ScanToken(), LookUpChannelKeyword(L"END"));
}

struct ErrorCase {
    const wchar_t* text;
    const char* message;
};

TEST(ParserVariableBlock, MalformedBlocksThrowWithTheTokenNumber)
{
    // The message carries the number of the token that stopped the parse. A block that runs out
    // before VAR_END and a quoted value that never closes give the same message.
    const ErrorCase cases[] = {
        {L"junk VAR_END", "CParser::ParseVariableBlock:Unexpected token found 1"},
        {L"COLOR red {1 2 3} VAR_END", "CParser::ParseVariableBlock:Unexpected token found 43"},
        {L"COUNTER {1;2;up} VAR_END", "CParser::ParseVariableBlock:Unexpected token found 208"},
        {L"NUMBER $n {1}\n", "CParser::ParseVariableBlock:Unexpected token found 2"},
        {L"TEXT $t {\"never closed}", "CParser::ParseVariableBlock:Unexpected token found 2"},
    };
    for (const ErrorCase& c : cases) {
        CParser parser;
        VariableManager variables;
        try {
            ReadBlock(parser, c.text, variables);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
