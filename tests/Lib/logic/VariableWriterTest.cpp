// Golden channel text of every value and variable writer: one row per
// keyword form.
#include "Lib/logic/Variables.h"

#include "LogicTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace QvLib;
using QvLogicTest::Written;

namespace {

// One table row: the label names the row in a failure message, write builds a fresh object and
// returns the text it writes, and expected is the whole text that must come out, compared exactly.
struct WriterCase {
    const char* label;
    std::function<std::wstring()> write;
    std::wstring expected;
};

// Wraps a literal in a shared text value, so each row's lambda builds its own object and no row
// shares state with another.
std::shared_ptr<IText> T(const wchar_t* text) { return std::make_shared<Text>(text); }

// Through the value interface, as an object holding the value writes it.
std::wstring AsText(std::shared_ptr<IText> value, int level = 0) { return Written(*value, level); }
// Like AsText, the parameter type decides which interface the object is written through, so a
// variable row checks the same text an object holding it as a number would write; level is the
// indentation depth and defaults to zero.
std::wstring AsNumber(std::shared_ptr<INumber> value, int level = 0) { return Written(*value, level); }
std::wstring AsColor(std::shared_ptr<IColor> value, int level = 0) { return Written(*value, level); }
std::wstring AsFont(std::shared_ptr<IFontVariable> value, int level = 0) { return Written(*value, level); }

} // namespace

// Every row is checked even after a failure, because EXPECT_EQ does not stop the test, so one
// broken form does not hide the others.
TEST(VariableWriter, EveryFormWritesItsChannelText)
{
    // Indentation is two blanks per level: level 1 gives two blanks and level 2 gives four. Bare
    // values and placeholders ignore the level. Quoted text puts a caret before each quote and
    // doubles each caret, so say "hi" becomes say ^"hi^". The LOCALE form writes its text unquoted
    // and unescaped.
    const std::vector<WriterCase> cases = {
        // Values after a keyword.
        {"text", [] { return AsText(T(L"Hello world")); }, L"\"Hello world\""},
        {"empty text", [] { return AsText(T(L"")); }, L"\"\""},
        {"text with quotes", [] { return AsText(T(L"say \"hi\"")); }, L"\"say ^\"hi^\"\""},
        {"text with caret", [] { return AsText(T(L"2^10")); }, L"\"2^^10\""},
        {"text with line break", [] { return AsText(T(L"a\nb")); }, L"\"a\nb\""},
        {"text ignores level", [] { return AsText(T(L"x"), 3); }, L"\"x\""},
        {"number", [] { return AsNumber(std::make_shared<Number>(1200)); }, L"1200"},
        {"negative number", [] { return AsNumber(std::make_shared<Number>(-2147483647 - 1)); }, L"-2147483648"},
        {"colour", [] { return AsColor(std::make_shared<Color>(255, 0, 10)); }, L"255 0 10"},

        // Text declarations, one per kind word.
        {"TEXT", [] { return AsText(std::make_shared<TextVariable>(L"Title", T(L"Hi"))); }, L"TEXT $Title {\"Hi\"}\n"},
        {"URI", [] { return AsText(std::make_shared<TextVariable>(L"u", T(L"http://x/a b"), TextKind::Uri)); },
         L"URI $u {\"http://x/a b\"}\n"},
        {"TIME", [] { return AsText(std::make_shared<TextVariable>(L"t", T(L"12:00"), TextKind::Time)); },
         L"TIME $t {\"12:00\"}\n"},
        {"LOCALE bare", [] { return AsText(std::make_shared<TextVariable>(L"l", T(L"de-DE"), TextKind::Locale)); },
         L"LOCALE $l {de-DE}\n"},
        {"LOCALE unescaped", [] { return AsText(std::make_shared<TextVariable>(L"l", T(L"a\"^b"), TextKind::Locale)); },
         L"LOCALE $l {a\"^b}\n"},
        {"TEXT escaped", [] { return AsText(std::make_shared<TextVariable>(L"t", T(L"a\"b^c"))); },
         L"TEXT $t {\"a^\"b^^c\"}\n"},
        {"TEXT empty value", [] { return AsText(std::make_shared<TextVariable>(L"t", T(L""))); }, L"TEXT $t {\"\"}\n"},
        {"TEXT no value", [] { return AsText(std::make_shared<TextVariable>(L"t")); }, L"TEXT $t\n"},
        {"LOCALE no value", [] { return AsText(std::make_shared<TextVariable>(L"l", nullptr, TextKind::Locale)); },
         L"LOCALE $l\n"},
        {"TEXT indented", [] { return AsText(std::make_shared<TextVariable>(L"t", T(L"x")), 2); },
         L"    TEXT $t {\"x\"}\n"},
        {"NUMBER", [] { return AsNumber(std::make_shared<NumberVariable>(L"n", std::make_shared<Number>(-3)), 1); },
         L"  NUMBER $n {-3}\n"},
        {"NUMBER no value", [] { return AsNumber(std::make_shared<NumberVariable>(L"n")); }, L"NUMBER $n\n"},
        {"COLOR", [] { return AsColor(std::make_shared<ColorVariable>(L"c", std::make_shared<Color>(1, 2, 255)), 1); },
         L"  COLOR $c {1 2 255}\n"},
        {"COLOR no value", [] { return AsColor(std::make_shared<ColorVariable>(L"c")); }, L"COLOR $c\n"},
        {"FONT", [] { return AsFont(std::make_shared<FontVariable>(L"f", L"Arial", L"fonts\\a.ttf"), 1); },
         L"  FONT $f {Arial;fonts\\a.ttf}\n"},
        {"FONT no path", [] { return AsFont(std::make_shared<FontVariable>(L"f", L"Arial", L"")); },
         L"FONT $f {Arial;}\n"},
        {"FONT empty face", [] { return AsFont(std::make_shared<FontVariable>(L"f", L"", L"a.ttf")); }, L"FONT $f\n"},

        // Reference forms.
        {"TEXT ref", [] { return AsText(std::make_shared<TextRefVariable>(L"a", L"B"), 1); }, L"  TEXT $a $B\n"},
        {"URI ref", [] { return AsText(std::make_shared<TextRefVariable>(L"a", L"b", TextKind::Uri)); },
         L"URI $a $b\n"},
        {"LOCALE ref", [] { return AsText(std::make_shared<TextRefVariable>(L"a", L"b", TextKind::Locale)); },
         L"LOCALE $a $b\n"},
        {"NUMBER ref", [] { return AsNumber(std::make_shared<NumberRefVariable>(L"a", L"b")); }, L"NUMBER $a $b\n"},
        {"COLOR ref", [] { return AsColor(std::make_shared<ColorRefVariable>(L"a", L"b")); }, L"COLOR $a $b\n"},
        {"FONT ref", [] { return AsFont(std::make_shared<FontRefVariable>(L"a", L"b"), 1); }, L"  FONT $a $b\n"},

        // Slide-reference forms: two blanks before the second '$'.
        {"TEXT slide ref",
         [] { return AsText(std::make_shared<TextRefSlideVariable>(L"a", SlideReference(2), L"b"), 1); },
         L"  TEXT $a SLIDE 2  $b\n"},
        {"TIME slide ref [a/b]",
         [] {
             // A two-part reference such as SlideReference(1, 3) is written in brackets as [1/3],
             // while a one-part reference writes its number bare, negative numbers included;
             // TextKind::Time swaps the TEXT word for TIME.
             return AsText(std::make_shared<TextRefSlideVariable>(L"a", SlideReference(1, 3), L"b", TextKind::Time));
         },
         L"TIME $a SLIDE [1/3]  $b\n"},
        {"NUMBER slide ref",
         [] { return AsNumber(std::make_shared<NumberRefSlideVariable>(L"a", SlideReference(-1), L"b")); },
         L"NUMBER $a SLIDE -1  $b\n"},
        {"COLOR slide ref [a/b]",
         [] { return AsColor(std::make_shared<ColorRefSlideVariable>(L"a", SlideReference(2, 4), L"b")); },
         L"COLOR $a SLIDE [2/4]  $b\n"},

        // Placeholders: no indentation, no line end.
        {"text placeholder", [] { return AsText(std::make_shared<TextPlaceholder>(L"Name"), 3); }, L"$Name"},
        {"counter placeholder", [] { return AsText(std::make_shared<TextPlaceholder>(L"c", L"HH:MM:SS"), 1); },
         L"$c(HH:MM:SS)"},
        {"number placeholder", [] { return AsNumber(std::make_shared<NumberPlaceholder>(L"left"), 2); }, L"$left"},
        {"colour placeholder", [] { return AsColor(std::make_shared<ColorPlaceholder>(L"fg"), 2); }, L"$fg"},
        {"font placeholder", [] { return AsFont(std::make_shared<FontPlaceholder>(L"face"), 2); }, L"$face"},

        // The slide reference itself.
        {"slide reference", [] { return Written(SlideReference(5), 1); }, L"  SLIDE 5 "},
        {"two-part slide reference", [] { return Written(SlideReference(2, 4)); }, L"SLIDE [2/4] "},
        {"unset slide reference", [] { return Written(SlideReference()); }, L"SLIDE 0 "},
    };
    // Each lambda runs only here, so every row builds and writes its object on its own. The label
    // is streamed only when the comparison fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.write(), c.expected) << c.label;
}

TEST(VariableWriter, DeclarationAndInterfaceWriteTheSameText)
{
    // A variable written through BaseVariable (the VAR block) and through its
    // value interface (an object holding it) gives the same declaration.
    const TextVariable text(L"t", T(L"v"), TextKind::Uri);
    // A slide-reference number variable has the longest declaration form, SLIDE plus two blanks
    // before the second name, so both paths are checked on it.
    const NumberRefSlideVariable number(L"n", SlideReference(3), L"m");
    // The cast alone picks the writer. Level 1 also checks that both paths indent alike.
    EXPECT_EQ(Written(static_cast<const BaseVariable&>(text), 1), Written(static_cast<const IText&>(text), 1));
    EXPECT_EQ(Written(static_cast<const BaseVariable&>(number)), Written(static_cast<const INumber&>(number)));
}

TEST(VariableWriter, EachLineIsFlushed)
{
    // A stream that records flushes: every declaration ends with one.
    struct CountingBuffer : std::wstringbuf {
        // Counts calls to sync, which the stream makes on its buffer each time it is flushed.
        int syncs = 0;
        int sync() override
        {
            // The base sync still runs, so the count is the only change and the written text stays
            // readable through str().
            ++syncs;
            return std::wstringbuf::sync();
        }
    } buffer;
    // The stream writes straight into the counting buffer, so every flush of the stream is
    // counted.
    std::wostream stream(&buffer);
    // One declaration with a value and one without, so the no-value form is checked to flush too.
    TextVariable(L"a", T(L"x")).Write(stream, 0);
    NumberVariable(L"b").Write(stream, 0);
    // Exactly two: writing a declaration flushes once, and the value nested inside its braces adds
    // no flush of its own.
    EXPECT_EQ(buffer.syncs, 2);
    // Both lines arrive in order, each with its own line end and no indentation at level 0.
    EXPECT_EQ(buffer.str(), L"TEXT $a {\"x\"}\nNUMBER $b\n");
}

TEST(VariableWriter, KindWordsOutsideTheFourFallBackToText)
{
    // Each of the four named kinds maps to its own keyword.
    EXPECT_STREQ(GetTextKindWord(TextKind::Text), L"TEXT");
    EXPECT_STREQ(GetTextKindWord(TextKind::Uri), L"URI");
    EXPECT_STREQ(GetTextKindWord(TextKind::Locale), L"LOCALE");
    EXPECT_STREQ(GetTextKindWord(TextKind::Time), L"TIME");
    // A kind outside the four, 7 here, gets the TEXT word rather than no word at all.
    EXPECT_STREQ(GetTextKindWord(static_cast<TextKind>(7)), L"TEXT");
}
