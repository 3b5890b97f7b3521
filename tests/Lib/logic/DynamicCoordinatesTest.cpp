// Coordinate texts read into expression trees, evaluated against a slide of
// named objects, cloned and written back.
#include "Lib/logic/CoordinateReader.h"
#include "Lib/logic/DynamicCoordinates.h"
#include "Lib/logic/Variables.h"

#include "LogicTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <sstream>

using namespace QvLib;

namespace {

// Objects by name with their logical A, B, C, D; answers as the slide does
// (unknown name or index gives 0, width and height need both edges).
class FakeSlide : public IDynamicCoordinateHelper {
public:
    using Edges = std::array<std::optional<int>, 4>;

    std::optional<int> ResolveOperand(const CStringW& name, int index) const override
    {
        const auto found = objects.find(std::wstring(name.GetString()));
        if (found == objects.end() || index < 0 || index > 5) return 0;
        const Edges& e = found->second;
        if (index < 4) return e[index];
        const auto& from = e[index - 4];
        const auto& to = e[index - 2];
        return from && to ? *to - *from : 0;
    }

    std::map<std::wstring, Edges> objects;
};

std::unique_ptr<DynamicCoordinate> Read(const wchar_t* text, IVariableManager* variables = nullptr)
{
    return ParseCoordinateGroup(text, variables);
}

std::optional<double> EvaluateText(const wchar_t* text, const IDynamicCoordinateHelper& slide)
{
    auto coordinate = Read(text);
    if (!coordinate) return std::nullopt;
    DynamicCoordinate::Evaluate(coordinate.get(), slide);
    return coordinate->GetResult1();
}

std::wstring Written(const DynamicCoordinate& coordinate)
{
    std::wostringstream stream;
    coordinate.Write(stream);
    return stream.str();
}

struct ExpressionCase {
    const wchar_t* text;
    std::optional<double> expected;
};

void ExpectResults(const std::vector<ExpressionCase>& cases, const IDynamicCoordinateHelper& slide)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << QvPlatform::WideToUtf8(c.text));
        EXPECT_EQ(EvaluateText(c.text, slide), c.expected);
    }
}

} // namespace

// Channels were laid out with this arithmetic: operands combine in pairs
// from the left with no precedence, and a leading minus has no left side
// and drops out. Both stay exactly as they are.
TEST(CoordinateExpression, CombinesPairsFromTheLeftWithoutPrecedence)
{
    FakeSlide slide;
    const std::vector<ExpressionCase> cases = {
        {L"1200", 1200},
        {L" 100 + 50 ", 150},
        {L"10-2*3", 24},            // (10 - 2) * 3
        {L"2*3+10-1", 15},          // (2 * 3) + (10 - 1)
        {L"(2*3)+(10-1)", 15},
        {L"10-4-3-2", 5},           // (10 - 4) - (3 - 2), not 1
        {L"1+2*3-4+5", 2},          // ((1 + 2) * (3 - 4)) + 5
        {L"-5", 5},                 // the lone operand, the minus dropped
        {L"-5+3", 2},               // the minus joins 5 and 3
        {L"2(3+4)", 7},             // the 2 before the parenthesis is dropped
        {L"((1+2))*4", 12},
        {L"0x10", 0},               // decimal reading stops at the x
        {L"12abc", 12},
        {L"", std::nullopt},
        {L"+", std::nullopt},
    };
    ExpectResults(cases, slide);
}

TEST(CoordinateExpression, OperatorsAndTheirMissingValues)
{
    FakeSlide slide;
    const std::vector<ExpressionCase> cases = {
        {L"7/2", 3.5},
        {L"7/0", std::nullopt},
        {L"7%0", std::nullopt},
        {L"7%3", 1},
        {L"(0-7)%3", -1},           // the remainder takes the left side's sign
        {L"7%(0-3)", 1},
        {L"(5/2)%(3/2)", 1},        // 2.5 rounds to 3, 1.5 to 2
        {L"(0-5/2)%(7/2)", -3},     // (0 - 5) / 2 = -2.5 rounds to -3, 3.5 to 4
        {L"(3/2)%(1/3)", std::nullopt}, // the right side rounds to 0
        {L"2^10", 1024},
        {L"(0-8)^(1/3)", std::nullopt}, // not a number has no value
        {L"(7/0)+1", std::nullopt}, // no value spreads upwards
    };
    ExpectResults(cases, slide);
}

// Sums and products of the largest 32-bit values must neither overflow nor
// wrap; the remainder of the most negative value by -1 must stay defined.
TEST(CoordinateExpression, HugeOperandsStayDefined)
{
    FakeSlide slide;
    const std::vector<ExpressionCase> cases = {
        {L"2147483647+2147483647", 4294967294.0},
        {L"2147483647*2147483647", 2147483647.0 * 2147483647.0},
        {L"99999999999999", 2147483647},     // read clamped to 32 bits
        {L"(0-2147483647-1)%(0-1)", 0},
        {L"2147483647%(0-1)", 0},
        {L"(0-2147483647)%2147483647", 0},
    };
    ExpectResults(cases, slide);
    const auto power = EvaluateText(L"2147483647^2147483647", slide);
    ASSERT_TRUE(power);
    EXPECT_TRUE(std::isinf(*power));
}

TEST(CoordinateExpression, ObjectOperandsAskTheSlide)
{
    FakeSlide slide;
    slide.objects[L"Title"] = {10, 20, 300, 80};
    slide.objects[L"Half"] = {5, std::nullopt, std::nullopt, 9};
    slide.objects[L"a+b"] = {1, 2, 3, 4};
    const std::vector<ExpressionCase> cases = {
        {L"\"Title\"c+10", 310},
        {L"\"Title\"C+10", 310},
        {L"\"Title\"a", 10},
        {L"\"Title\"B", 20},
        {L"\"Title\"d", 80},
        {L"\"Title\"w", 290},
        {L"\"Title\"h", 60},
        {L"\"Title\"x", 10},        // another letter gives A
        {L"\"Title\"", 10},         // no letter gives A
        {L"\"Nobody\"c", 0},
        {L"\"title\"c", 0},         // names compare exactly
        {L"\"Half\"b", std::nullopt},
        {L"\"Half\"w", 0},
        {L"\"a+b\"d*2", 8},         // delimiters inside the name are part of it
        {L"\"Title", std::nullopt}, // no closing quote, no operand
    };
    ExpectResults(cases, slide);
}

TEST(CoordinateExpression, VariablesRegisterWithTheSlideAndReadZeroWithoutValue)
{
    VariableManager variables;
    auto coordinate = Read(L"$left+10", &variables);
    ASSERT_TRUE(coordinate);
    ASSERT_EQ(variables.GetNumberPlaceholders().size(), 1u);
    EXPECT_EQ(variables.GetNumberPlaceholders()[0]->GetName(), CStringW(L"left"));

    FakeSlide slide;
    DynamicCoordinate::Evaluate(coordinate.get(), slide);
    EXPECT_EQ(coordinate->GetResult1(), 10);

    variables.AddNumber(std::make_shared<NumberVariable>(L"left", std::make_shared<Number>(32)));
    QvLogicTest::FakeSelector selector(&variables);
    variables.ResolvePlaceholders(selector);
    DynamicCoordinate::Evaluate(coordinate.get(), slide);
    EXPECT_EQ(coordinate->GetResult1(), 42);
}

TEST(DynamicCoordinate, RangesEvaluateBothEnds)
{
    FakeSlide slide;
    slide.objects[L"Box"] = {0, 0, 250, 0};
    auto range = Read(L"100 : \"Box\"c+50");
    ASSERT_TRUE(range);
    EXPECT_TRUE(range->IsRange());
    DynamicCoordinate::Evaluate(range.get(), slide);
    EXPECT_EQ(range->GetResult1(), 100);
    EXPECT_EQ(range->GetResult2(), 300);

    // A missing end keeps its earlier result.
    auto open = Read(L":300");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->GetExpression1(), nullptr);
    DynamicCoordinate::Evaluate(open.get(), slide);
    EXPECT_FALSE(open->GetResult1());
    EXPECT_EQ(open->GetResult2(), 300);
}

TEST(DynamicCoordinate, AFailedEvaluationKeepsNoNewResultButTheOldOneIsOverwritten)
{
    FakeSlide slide;
    slide.objects[L"Box"] = {0, 0, 0, 0};
    auto coordinate = Read(L"100/\"Box\"w");
    DynamicCoordinate::Evaluate(coordinate.get(), slide);
    EXPECT_FALSE(coordinate->GetResult1());
    slide.objects[L"Box"] = {0, 0, 4, 0};
    DynamicCoordinate::Evaluate(coordinate.get(), slide);
    EXPECT_EQ(coordinate->GetResult1(), 25);
    DynamicCoordinate::Evaluate(nullptr, slide); // a null coordinate does nothing
}

TEST(DynamicCoordinate, PlainValuesAndApply)
{
    FakeSlide slide;
    DynamicCoordinate plain(6400);
    DynamicCoordinate::Evaluate(&plain, slide);
    EXPECT_EQ(plain.GetResult1(), 6400);

    VariableManager variables;
    plain.Apply(&variables);
    EXPECT_TRUE(variables.GetNumberPlaceholders().empty());

    auto placeholder = std::make_shared<NumberPlaceholder>(L"top");
    auto variable = DynamicCoordinate::InitValue(placeholder);
    variable->Apply(&variables);
    variable->Apply(nullptr);
    ASSERT_EQ(variables.GetNumberPlaceholders().size(), 1u);
    EXPECT_EQ(variables.GetNumberPlaceholders()[0], placeholder);
    DynamicCoordinate::Evaluate(variable.get(), slide);
    EXPECT_EQ(variable->GetResult1(), 0);
}

TEST(DynamicCoordinate, ClonesAreIndependentTreesWithoutResults)
{
    FakeSlide slide;
    slide.objects[L"Title"] = {10, 20, 300, 80};
    auto original = Read(L"(\"Title\"c+5)*2:900");
    DynamicCoordinate::Evaluate(original.get(), slide);
    auto copy = original->Clone();
    EXPECT_FALSE(copy->GetResult1());
    EXPECT_NE(copy->GetExpression1(), original->GetExpression1());
    EXPECT_EQ(Written(*copy), Written(*original));

    original.reset();
    DynamicCoordinate::Evaluate(copy.get(), slide);
    EXPECT_EQ(copy->GetResult1(), 610);
    EXPECT_EQ(copy->GetResult2(), 900);

    DynamicCoordinate value(7);
    auto valueCopy = value.Clone();
    EXPECT_NE(valueCopy->GetValue(), value.GetValue());
    EXPECT_EQ(valueCopy->GetValue()->GetValue(), 7);
}

// The writer's text must read back into the same tree, so every golden is
// also read again and written once more.
TEST(DynamicCoordinateWriter, WritesTextTheReaderReadsBackTheSame)
{
    const std::vector<std::pair<const wchar_t*, std::wstring>> cases = {
        {L"100+50", L"[100+50]"},
        {L"10-2*3", L"[(10-2)*3]"},
        {L"a-b-c-d", L"[(0-0)-(0-0)]"},
        {L"1-2-3-4-5", L"[((1-2)-(3-4))-5]"},
        {L"-5", L"[5]"},
        {L"(7)", L"[(7)]"},
        {L"\"Title\"C + 10", L"[\"Title\"c+10]"},
        {L"\"Title\"h%$gap^2", L"[(\"Title\"h%$gap)^2]"},
        {L"100:300", L"[100:300]"},
        {L":300", L"[:300]"},
        {L"100:", L"[100:]"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << QvPlatform::WideToUtf8(text));
        auto coordinate = Read(text);
        ASSERT_TRUE(coordinate);
        const std::wstring written = Written(*coordinate);
        EXPECT_EQ(written, expected);
        ASSERT_EQ(written.front(), L'[');
        auto again = Read(written.substr(1, written.size() - 2).c_str());
        ASSERT_TRUE(again);
        EXPECT_EQ(Written(*again), written);
    }
}

TEST(DynamicCoordinateWriter, ValuesAndBuiltTrees)
{
    EXPECT_EQ(Written(DynamicCoordinate(1200)), L"1200");
    EXPECT_EQ(Written(DynamicCoordinate(-40)), L"-40");
    EXPECT_EQ(Written(*DynamicCoordinate::InitValue(std::make_shared<NumberPlaceholder>(L"x"))), L"$x");

    // A negative constant inside brackets would read back as a dropped minus.
    auto negative = DynamicCoordinate::InitExpression(CoordinateExpression::InitBinary(
        CoordinateOperator::Add, CoordinateOperationArgument::InitNumber(std::make_shared<Number>(-7)),
        CoordinateOperationArgument::InitNumber(std::make_shared<Number>(INT_MIN + 1))));
    const std::wstring written = Written(*negative);
    EXPECT_EQ(written, L"[(0-7)+(0-2147483647)]");
    FakeSlide slide;
    auto again = Read(written.substr(1, written.size() - 2).c_str());
    DynamicCoordinate::Evaluate(again.get(), slide);
    EXPECT_EQ(again->GetResult1(), -7.0 + INT_MIN + 1);
}
