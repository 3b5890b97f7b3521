/*
 * Tests how CParser reads a single coordinate: plain numbers, $ placeholders, bracketed
 * expressions and ranges, and the output of DynamicCoordinate::Write read back to the same text.
 * Most tests go through Read, which gives each call a fresh parser, or through Evaluated, which
 * also evaluates the result against the fixed edges of TitleOnly. Placeholders are registered only
 * when a VariableManager is passed. The same manager can be shared across calls, so names collect
 * in the order they are read. Failing input gives a null coordinate and one log line, which the
 * CapturingLog in scope records.
 */
#include "Lib/reader/Parser.h"

#include "Lib/logic/CoordinateReader.h"
#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"

#include "Utils/CapturingLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace QvLib;

// The object Title spans 100..400 across and 50..80 down.
class TitleOnly : public IDynamicCoordinateHelper {
public:
    // Answers only for the name "Title" and looks the edge up by index. The cases below use x →
    // index 0 (100), c and C → index 2 (400) and w → index 4 (300).
    std::optional<int> ResolveOperand(const CStringW& name, int index) const override
    {
        if (name != L"Title") return std::nullopt;
        constexpr int kEdges[] = {100, 50, 400, 80, 300, 30};
        return kEdges[index];
    }
};

// Gives the exact text a coordinate writes, so read and written forms can be compared as strings.
std::wstring Written(const DynamicCoordinate& coordinate)
{
    std::wostringstream stream;
    coordinate.Write(stream);
    return stream.str();
}

// Each call uses a new parser, so no scanner position or state carries over between calls. With no
// variables, placeholders are built but not registered.
std::unique_ptr<DynamicCoordinate> Read(std::wstring text, IVariableManager* variables = nullptr)
{
    CParser parser;
    parser.GetScanner().SetText(std::move(text));
    return parser.ParseCoordinate(variables);
}

// A text that does not parse gives nullopt instead of a value, so the tests can expect failure and
// success the same way.
std::optional<double> Evaluated(std::wstring text)
{
    auto coordinate = Read(std::move(text));
    if (!coordinate) return std::nullopt;
    DynamicCoordinate::Evaluate(coordinate.get(), TitleOnly());
    return coordinate->GetResult1();
}

// Builds nine coordinates that cover every written form: plain values, a placeholder, closed and
// half-open ranges, nested binary expressions and a range of expressions.
TEST(ParserCoordinate, EveryWrittenFormReadsBackToTheSameText)
{
    std::vector<std::unique_ptr<DynamicCoordinate>> coordinates;
    // 1200 and -15 are plain numbers; the sign must survive writing and reading.
    coordinates.push_back(DynamicCoordinate::InitValue(std::make_shared<Number>(1200)));
    coordinates.push_back(DynamicCoordinate::InitValue(std::make_shared<Number>(-15)));
    coordinates.push_back(DynamicCoordinate::InitValue(std::make_shared<NumberPlaceholder>(L"left")));
    const auto operand = [](std::shared_ptr<CoordinateOperationArgument> argument) {
        return CoordinateExpression::InitOperand(std::move(argument));
    };
    const auto number = [](int value) {
        return CoordinateOperationArgument::InitNumber(std::make_shared<Number>(value));
    };
    coordinates.push_back(DynamicCoordinate::InitRange(operand(number(100)), operand(number(300))));
    // A null side stands for an open end of the range, e.g. [:300].
    coordinates.push_back(DynamicCoordinate::InitRange(nullptr, operand(number(300))));
    coordinates.push_back(DynamicCoordinate::InitRange(operand(number(100)), nullptr));
    coordinates.push_back(DynamicCoordinate::InitExpression(CoordinateExpression::InitBinary(
        CoordinateOperator::Add, CoordinateOperationArgument::InitName(L"Title", 2), number(10))));
    coordinates.push_back(DynamicCoordinate::InitExpression(CoordinateExpression::InitBinary(
        CoordinateOperator::Multiply,
        CoordinateOperationArgument::InitExpression(CoordinateExpression::InitBinary(
            CoordinateOperator::Subtract,
            CoordinateOperationArgument::InitNumber(std::make_shared<NumberPlaceholder>(L"width")), number(-4))),
        CoordinateOperationArgument::InitExpression(CoordinateExpression::InitBinary(
            CoordinateOperator::Remainder, CoordinateOperationArgument::InitName(L"Logo", 5), number(7))))));
    coordinates.push_back(DynamicCoordinate::InitRange(
        CoordinateExpression::InitBinary(CoordinateOperator::Divide, CoordinateOperationArgument::InitName(L"Title", 4),
                                         number(2)),
        CoordinateExpression::InitBinary(CoordinateOperator::Power, number(2), number(8))));

    // All of them in a row, as the object grammar reads them one after another.
    std::wstring text;
    // The trailing space separates one written form from the next, as in a channel line.
    for (const auto& coordinate : coordinates)
        text += Written(*coordinate) + L' ';
    CParser parser;
    parser.GetScanner().SetText(text);
    // Shared by all reads, so each placeholder is registered once in reading order: "left" from
    // the third value, then "width" from inside the nested expression. Names such as "Title" and
    // "Logo" are object operands, not placeholders.
    VariableManager variables;
    for (const auto& coordinate : coordinates) {
        const auto read = parser.ParseCoordinate(&variables);
        ASSERT_TRUE(read) << Written(*coordinate);
        EXPECT_EQ(Written(*read), Written(*coordinate));
        EXPECT_EQ(read->GetKind(), coordinate->GetKind()) << Written(*coordinate);
    }
    // Every character was consumed, so no form read less or more than it wrote.
    EXPECT_EQ(parser.GetScanner().ScanToken(), ChannelToken::kEnd);
    ASSERT_EQ(variables.GetNumberPlaceholders().size(), 2u);
    EXPECT_EQ(variables.GetNumberPlaceholders()[0]->GetName(), L"left");
    EXPECT_EQ(variables.GetNumberPlaceholders()[1]->GetName(), L"width");
}

TEST(ParserCoordinate, PlainValues)
{
    struct Case {
        const wchar_t* text;
        int value;
    };
    // "0x10" reads as hex 16 and "010" as octal 8. A word that is no number still yields a Value
    // coordinate that reads 0.
    const Case cases[] = {{L"1200", 1200}, {L"0x10", 16}, {L"010", 8}, {L"-5", -5}, {L"abc", 0}};
    for (const Case& c : cases) {
        const auto coordinate = Read(c.text);
        ASSERT_TRUE(coordinate) << c.text;
        EXPECT_EQ(coordinate->GetKind(), DynamicCoordinate::Kind::Value);
        ASSERT_TRUE(coordinate->GetValue());
        EXPECT_EQ(coordinate->GetValue()->GetValue(), c.value) << c.text;
    }
}

TEST(ParserCoordinate, VariableValueIsARegisteredPlaceholder)
{
    VariableManager variables;
    const auto coordinate = Read(L"$top", &variables);
    ASSERT_TRUE(coordinate);
    ASSERT_EQ(variables.GetNumberPlaceholders().size(), 1u);
    // The same pointer is both the coordinate's value and the registered entry, so setting the
    // variable later changes the coordinate.
    EXPECT_EQ(coordinate->GetValue(), variables.GetNumberPlaceholders()[0]);
    EXPECT_EQ(variables.GetNumberPlaceholders()[0]->GetName(), L"top");
    // Without variables nothing is registered, and the placeholder reads 0.
    const auto alone = Read(L"$top");
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->GetValue()->GetValue(), 0);
}

TEST(ParserCoordinate, BracketGroupsEvaluateFromTheLeftWithoutPrecedence)
{
    struct Case {
        const wchar_t* text;
        double value;
    };
    // Operators apply strictly left to right. For example, [10-2*3] is (10-2)*3 = 24 and
    // [2*3+10-1] is ((6+10)-1) = 15; parentheses are needed to get 6+9. Named operands resolve
    // through TitleOnly: "Title"c+10 = 400+10 and "Title"w/2 = 300/2.
    const Case cases[] = {
        {L"[0x10]", 0},         {L"[ 100 + 50 ]", 150},    {L"[10-2*3]", 24},
        {L"[2*3+10-1]", 15},    {L"[(2*3)+(10-1)]", 15},   {L"[-5]", 5},
        {L"[2(3+4)]", 7},       {L"[\"Title\"c+10]", 410}, {L"[\"Title\"C+10]", 410},
        {L"[\"Title\"x]", 100}, {L"[\"Title\"w/2]", 150},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = Evaluated(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
    }
}

TEST(ParserCoordinate, RangesAndEmptyGroups)
{
    const auto range = Read(L"[100:300]");
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->IsRange());
    EXPECT_TRUE(range->GetExpression1());
    EXPECT_TRUE(range->GetExpression2());
    const auto open = Read(L"[:300]");
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->IsRange());
    EXPECT_FALSE(open->GetExpression1());
    // An empty group and a group with an operator but no operands give no coordinate at all.
    EXPECT_EQ(Read(L"[]"), nullptr);
    EXPECT_EQ(Read(L"[ + ]"), nullptr);
}

// Reading, evaluating and writing a coordinate descend once per level of
// parentheses: deeper than the cap, the coordinate is refused and logged.
TEST(ParserCoordinate, ParenthesesNestAtMostToTheCap)
{
    // Wraps "3+4" in the given number of parentheses inside one group, e.g. 2 levels give
    // [((3+4))+1], which evaluates to 8.
    const auto nested = [](int levels, const wchar_t* inner) {
        return L"[" + std::wstring(static_cast<std::size_t>(levels), L'(') + inner +
               std::wstring(static_cast<std::size_t>(levels), L')') + L"+1]";
    };
    const struct {
        int levels;
        std::optional<double> value;
    } cases[] = {{1, 8}, {kMaxCoordinateNesting, 8}, {kMaxCoordinateNesting + 1, std::nullopt}, {100'000, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        QvTest::CapturingLog log;
        EXPECT_EQ(Evaluated(nested(c.levels, L"3+4")), c.value);
        if (c.value) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            EXPECT_EQ(log.Texts(), std::vector<std::string>{"ParseCoordinateExpression: parentheses nested deeper "
                                                            "than 64 levels; the coordinate is ignored"});
        }
    }
    // Unclosed, as a fuzzer writes them; and in a range, each side on its own.
    QvTest::CapturingLog log;
    // Unclosed parentheses past the cap are refused without reading to the end.
    EXPECT_EQ(Read(L"[" + std::wstring(100'000, L'(')), nullptr);
    // The over-deep left side is dropped as null while the right side 5 is still read, so the
    // range survives half-open.
    const auto range = Read(L"[" + std::wstring(100'000, L'(') + L"1:5]");
    ASSERT_TRUE(range);
    EXPECT_FALSE(range->GetExpression1());
    EXPECT_TRUE(range->GetExpression2());
}

// A channel of 200 KB that is one such coordinate reads without a crash: the
// object keeps no coordinate, the slides around it read as written.
TEST(ParserCoordinate, DeeplyNestedCoordinateInAChannelIsDropped)
{
    QvTest::CapturingLog log;
    // The rectangle's third coordinate is 100,000 levels deep; the coordinates before and after it
    // are plain numbers.
    const std::wstring text = L"CHNL 1003\nSLIDE \"deep\"\nBEGIN\nOBJECT_BEGIN\nRECTANGLE \"r\" 0 [" +
                              std::wstring(100'000, L'(') + L"1" + std::wstring(100'000, L')') +
                              L"] 10 10\nOBJECT_END\nEND\nSLIDE \"after\"\nBEGIN\nEND\n";
    ChannelModel model;
    SlideList slides;
    CParser().ParseChannelText(&model, slides, text);
    ASSERT_EQ(slides.size(), 2u);
    ASSERT_EQ(slides[0]->GetAllObjects().size(), 1u);
    // Only the over-deep edge is null; the edges on either side still read. The next slide is
    // still parsed, so the scanner resynchronises after the refused coordinate.
    EXPECT_NE(slides[0]->GetAllObjects()[0]->GetCoordinate(EdgeA), nullptr);
    EXPECT_EQ(slides[0]->GetAllObjects()[0]->GetCoordinate(EdgeB), nullptr);
    EXPECT_NE(slides[0]->GetAllObjects()[0]->GetCoordinate(EdgeC), nullptr);
    EXPECT_EQ(slides[1]->GetName(), L"after");
}

// The text of a long sum is read in one pass into a balanced tree of pairs.
TEST(ParserCoordinate, LongSumReadsWhole)
{
    // 50,000 copies of "2+" and a final 2 make 50,001 twos, which sum to 100,002. This would be
    // far over the nesting cap if each operator added a level.
    std::wstring sum = L"[";
    for (int i = 0; i < 50'000; ++i)
        sum += L"2+";
    EXPECT_EQ(Evaluated(sum + L"2]"), 100'002.0);
}

TEST(ParserCoordinate, TokenThatIsNoNumberGivesNoCoordinateAndIsLogged)
{
    // A string, a brace group, a round group outside brackets and empty text are all refused. Each
    // logs exactly one line whose text names ParseCoordinate.
    for (const wchar_t* text : {L"\"quoted\"", L"{braced}", L"(round)", L""}) {
        QvTest::CapturingLog log;
        EXPECT_EQ(Read(text), nullptr) << text;
        ASSERT_EQ(log.lines.size(), 1u) << text;
        EXPECT_EQ(log.lines[0], (QvTest::CapturingLog::Line{std::nullopt, "CParser::ParseCoordinate: Exception"}));
    }
}

TEST(ParserCoordinate, ReadNumberOrVariableThrowsForOtherTokens)
{
    CParser parser;
    // Three tokens in a row: a number, a variable and a string. The same parser reads them one
    // call at a time.
    parser.GetScanner().SetText(L"12 $n \"s\"");
    VariableManager variables;
    EXPECT_EQ(parser.ReadNumberOrVariable(&variables)->GetValue(), 12);
    // The second call returns the placeholder that was registered for $n, not a copy.
    const auto placeholder = parser.ReadNumberOrVariable(&variables);
    EXPECT_EQ(variables.GetNumberPlaceholders().size(), 1u);
    EXPECT_EQ(variables.GetNumberPlaceholders()[0], placeholder);
    // Unlike ParseCoordinate, this method throws instead of logging, so the caller must catch it.
    try {
        parser.ReadNumberOrVariable(&variables);
        ADD_FAILURE() << "a string is no number";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "ParseNumberOrVariable::Unexpected token found 10");
    }
}

} // namespace
