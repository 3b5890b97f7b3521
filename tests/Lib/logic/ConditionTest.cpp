// Conditions of the statement tree: parsing and evaluating against a
// recording function processor, copying, and writing IF blocks back as
// channel text that the reader's round group gives back unchanged.
#include "Lib/logic/Condition.h"

#include "LogicTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace QvLib;

namespace {

// Answers every question from a table (false when absent) and records each
// question as text, e.g. IsVariableEmpty(S0,x). Scope n is what
// GetSlideScope(n) gives for n < 8, S8 is the indexed scope, null is none.
class RecordingProcessor : public IFunctionProcessor {
public:
    // Every question in the order it was asked, scope lookups included. The tests compare the
    // whole list, so the exact text of each entry matters.
    std::vector<std::wstring> calls;
    // Keyed by the recorded text of a question. A missing key answers false, so a case lists only
    // the questions that should come out true.
    std::map<std::wstring, bool> answers;

    // Builds its text by hand because both arguments are ints, in the same shape Call gives, e.g.
    // CheckSlideIndex(3,-2).
    bool CheckSlideIndex(int index, int divisor) override
    {
        return Ask(L"CheckSlideIndex(" + std::to_wstring(index) + L"," + std::to_wstring(divisor) + L")");
    }
    bool IsXmlWidgetEmpty(const CStringW& widget) override { return Ask(Call(L"IsXmlWidgetEmpty", {widget})); }
    bool IsXmlWidgetOffsetEmpty(const CStringW& widget, int offset) override
    {
        return Ask(Call(L"IsXmlWidgetOffsetEmpty", {widget, Number(offset)}));
    }
    bool IsXmlWidgetElementEmpty(const CStringW& widget, int offset, const CStringW& field) override
    {
        return Ask(Call(L"IsXmlWidgetElementEmpty", {widget, Number(offset), field}));
    }
    // The scope pointer is written through Name, so a record such as IsObjectTextEmpty(S1,o) shows
    // which slot the chain handed over.
    bool IsObjectTextEmpty(ISlide* scope, const CStringW& object) override
    {
        return Ask(Call(L"IsObjectTextEmpty", {Name(scope), object}));
    }
    bool ObjectTextEquals(ISlide* scope, const CStringW& object, const CStringW& text) override
    {
        return Ask(Call(L"ObjectTextEquals", {Name(scope), object, text}));
    }
    bool ObjectTextContains(ISlide* scope, const CStringW& object, const CStringW& text) override
    {
        return Ask(Call(L"ObjectTextContains", {Name(scope), object, text}));
    }
    bool IsObjectMediaEmpty(ISlide* scope, const CStringW& object) override
    {
        return Ask(Call(L"IsObjectMediaEmpty", {Name(scope), object}));
    }
    // Recorded but never looked up in answers. Steps 0..7 map to slots S0..S7, and anything else,
    // such as 9, maps to null, which the chain still passes on to the next question.
    ISlide* GetSlideScope(int stepsAhead) override
    {
        calls.push_back(Call(L"GetSlideScope", {Number(stepsAhead)}));
        return stepsAhead >= 0 && stepsAhead < 8 ? Scope(static_cast<std::size_t>(stepsAhead)) : nullptr;
    }
    // Both arguments are recorded but do not affect the result: every indexed scope is slot 8,
    // written S8.
    ISlide* GetIndexedSlideScope(int start, int step) override
    {
        calls.push_back(Call(L"GetIndexedSlideScope", {Number(start), Number(step)}));
        return Scope(8);
    }
    bool IsContentObjectEmpty(ISlide* scope, const CStringW& content) override
    {
        return Ask(Call(L"IsContentObjectEmpty", {Name(scope), content}));
    }
    bool HasContentObjectText(ISlide* scope, const CStringW& content) override
    {
        return Ask(Call(L"HasContentObjectText", {Name(scope), content}));
    }
    bool HasContentObjectImage(ISlide* scope, const CStringW& content) override
    {
        return Ask(Call(L"HasContentObjectImage", {Name(scope), content}));
    }
    bool HasContentObjectVideo(ISlide* scope, const CStringW& content) override
    {
        return Ask(Call(L"HasContentObjectVideo", {Name(scope), content}));
    }
    bool HasContentObjectBrowser(ISlide* scope, const CStringW& content) override
    {
        return Ask(Call(L"HasContentObjectBrowser", {Name(scope), content}));
    }
    bool IsVariableEmpty(ISlide* scope, const CStringW& variable) override
    {
        return Ask(Call(L"IsVariableEmpty", {Name(scope), variable}));
    }
    // Records both readings of the item's argument: text|integer.
    bool VariableEquals(ISlide* scope, const CStringW& variable, const FunctionObject& item) override
    {
        // Equals(abc) gives abc|0 and Equals( 5) gives " 5|5". One record thus shows both the text
        // and the integer the processor would see.
        const CStringW reading = item.GetArgument(0) + L"|" + Number(item.GetIntArgument(0));
        return Ask(Call(L"VariableEquals", {Name(scope), variable, reading}));
    }
    bool VariableContains(ISlide* scope, const CStringW& variable, const CStringW& text) override
    {
        return Ask(Call(L"VariableContains", {Name(scope), variable, text}));
    }
    bool IsVariableLessThan(ISlide* scope, const CStringW& variable, int value) override
    {
        return Ask(Call(L"IsVariableLessThan", {Name(scope), variable, Number(value)}));
    }
    bool IsVariableGreaterThan(ISlide* scope, const CStringW& variable, int value) override
    {
        return Ask(Call(L"IsVariableGreaterThan", {Name(scope), variable, Number(value)}));
    }
    bool IsDeviceKind(int kind) override { return Ask(Call(L"IsDeviceKind", {Number(kind)})); }

private:
    static CStringW Number(int value) { return CStringW(std::to_wstring(value)); }
    // A comma goes before every argument but the first, found by the text still ending in '('. For
    // example, IsVariableEmpty with S0 and x gives IsVariableEmpty(S0,x).
    static std::wstring Call(const wchar_t* name, std::initializer_list<CStringW> arguments)
    {
        std::wstring text = name;
        text += L'(';
        for (const CStringW& argument : arguments) {
            if (text.back() != L'(') text += L',';
            text += argument.Str();
        }
        return text + L')';
    }
    // The lookup runs before the move, since the string is moved into calls. The call is recorded
    // whether or not it has an answer.
    bool Ask(std::wstring call)
    {
        const auto answer = answers.find(call);
        calls.push_back(std::move(call));
        return answer != answers.end() && answer->second;
    }
    // Scopes are only compared, never looked into.
    ISlide* Scope(std::size_t n) { return reinterpret_cast<ISlide*>(&m_scopes[n]); }
    // Compares by address against each slot. Any pointer that is not one of the nine, null
    // included, gives null.
    CStringW Name(ISlide* scope) const
    {
        for (std::size_t n = 0; n < m_scopes.size(); ++n)
            if (scope == reinterpret_cast<const ISlide*>(&m_scopes[n])) return L"S" + Number(static_cast<int>(n));
        return L"null";
    }

    // Nine bytes give nine distinct addresses: S0..S7 for GetSlideScope and S8 for
    // GetIndexedSlideScope.
    std::array<char, 9> m_scopes{};
};

// One parameterised case: the condition text parsed as an IF, the preset answers, the exact
// ordered questions and the expected result.
struct ConditionCase {
    const wchar_t* text;
    std::map<std::wstring, bool> answers;
    std::vector<std::wstring> expectedCalls;
    bool expected;
};

// Lets gtest name a failing case by its condition text in UTF-8 instead of dumping the struct's
// bytes.
void PrintTo(const ConditionCase& c, std::ostream* os) { *os << QvPlatform::WideToUtf8(c.text); }

class ConditionEvaluation : public testing::TestWithParam<ConditionCase> {};

// Checks the result, that GetLastResult stores it, and the full question sequence. The sequence
// also shows which parts of the text were parsed at all.
TEST_P(ConditionEvaluation, AsksTheProcessorAndCombinesItsAnswers)
{
    const ConditionCase& c = GetParam();
    ConditionObject condition(kConditionIf, c.text);
    RecordingProcessor fp;
    fp.answers = c.answers;
    EXPECT_EQ(condition.Evaluate(fp), c.expected);
    EXPECT_EQ(condition.GetLastResult(), c.expected);
    EXPECT_EQ(fp.calls, c.expectedCalls);
}

// P, Q and R stand for single conditions with a call of their own.
constexpr const wchar_t* kP = L"IsVariableEmpty(S0,p)";
constexpr const wchar_t* kQ = L"IsVariableEmpty(S0,q)";
constexpr const wchar_t* kR = L"IsVariableEmpty(S0,r)";
// Each Slide.Current(0) in a condition asks for this scope before its own question, so it comes
// before every P, Q or R in the expected lists.
constexpr const wchar_t* kScope0 = L"GetSlideScope(0)";

// The first cases show that an empty text, the lower-case word slide and an unclosed group each
// give false without asking anything. In the cases with several groups every group is asked, and
// only the joining word decides the result.
INSTANTIATE_TEST_SUITE_P(
    OperatorsAndGrouping, ConditionEvaluation,
    testing::Values(
        ConditionCase{L"", {}, {}, false},
        ConditionCase{L"slide.Current(0).Variable(p).IsEmpty", {{kP, true}}, {}, false},
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty", {{kP, true}}, {}, false},
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty)", {{kP, true}}, {kScope0, kP}, true},
        // Lower-case and and nothing between the groups join nothing.
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) and (Slide.Current(0).Variable(q).IsEmpty)",
                      {{kP, true}, {kQ, true}}, {kScope0, kP, kScope0, kQ}, false},
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty)(Slide.Current(0).Variable(q).IsEmpty)",
                      {{kP, true}, {kQ, true}}, {kScope0, kP, kScope0, kQ}, false},
        // Without parentheses the right side is ignored...
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) AND Slide.Current.Variable.IsEmpty",
                      {{kP, true}}, {kScope0, kP}, true},
        // ...unless it holds one: the right side then starts there and
        // yields nothing usable.
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) AND Slide.Current(0).Variable(q).IsEmpty",
                      {{kP, true}}, {kScope0, kP}, false},
        // Both sides are asked even when the left one decides.
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) AND (Slide.Current(0).Variable(q).IsEmpty)",
                      {{kQ, true}}, {kScope0, kP, kScope0, kQ}, false},
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) OR (Slide.Current(0).Variable(q).IsEmpty)",
                      {{kP, true}}, {kScope0, kP, kScope0, kQ}, true},
        // A sequence groups to the right: P OR (Q AND R).
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) OR (Slide.Current(0).Variable(q).IsEmpty) AND "
                      L"(Slide.Current(0).Variable(r).IsEmpty)",
                      {{kP, true}, {kQ, true}}, {kScope0, kP, kScope0, kQ, kScope0, kR}, true},
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) AND (Slide.Current(0).Variable(q).IsEmpty) OR "
                      L"(Slide.Current(0).Variable(r).IsEmpty)",
                      {{kQ, true}, {kR, true}}, {kScope0, kP, kScope0, kQ, kScope0, kR}, false},
        // Inner parentheses group as written: (P AND Q) OR R.
        ConditionCase{L"((Slide.Current(0).Variable(p).IsEmpty) AND (Slide.Current(0).Variable(q).IsEmpty)) OR "
                      L"(Slide.Current(0).Variable(r).IsEmpty)",
                      {{kR, true}}, {kScope0, kP, kScope0, kQ, kScope0, kR}, true},
        // OR is looked for first, as a substring, in whatever stands between.
        ConditionCase{L"(Slide.Current(0).Variable(p).IsEmpty) AND_OR (Slide.Current(0).Variable(q).IsEmpty)",
                      {{kP, true}}, {kScope0, kP, kScope0, kQ}, true}));

// Blanks inside CheckSlideIndex are dropped. IsNotEmpty inverts the answer to the Empty question,
// and Element needs an Offset before it. Device.Kind maps Phone, PC, TV, TVP, LockedScreen and
// DesktopBackground to 0 through 5 in any letter case. Text.Equals keeps only its first argument
// (Hi there of "Hi there,x"), while Contains(,x) ends up with x. LessThan(12abc) reads 12, and
// Slide.Previous(1) stops the chain before any question.
INSTANTIATE_TEST_SUITE_P(
    ChainForms, ConditionEvaluation,
    testing::Values(
        ConditionCase{L"CheckSlideIndex(1,0)", {}, {L"CheckSlideIndex(1,0)"}, false},
        ConditionCase{L"CheckSlideIndex( 3,-2)", {{L"CheckSlideIndex(3,-2)", true}}, {L"CheckSlideIndex(3,-2)"}, true},
        ConditionCase{L"Nothing(1).IsEmpty", {}, {}, false},
        // XML widgets.
        ConditionCase{L"XmlWidget(news).IsNotEmpty", {{L"IsXmlWidgetEmpty(news)", true}},
                      {L"IsXmlWidgetEmpty(news)"}, false},
        ConditionCase{L"XmlWidget(news).Offset(2).IsEmpty", {{L"IsXmlWidgetOffsetEmpty(news,2)", true}},
                      {L"IsXmlWidgetOffsetEmpty(news,2)"}, true},
        ConditionCase{L"XmlWidget(news).Offset(2).Element(title).IsNotEmpty", {},
                      {L"IsXmlWidgetElementEmpty(news,2,title)"}, true},
        ConditionCase{L"XmlWidget(news).Offset(2).Element(title)", {}, {}, false},
        ConditionCase{L"XmlWidget(news).Element(title).IsEmpty", {}, {}, false},
        // Device kinds, upper-cased before the lookup.
        ConditionCase{L"Device.Kind.Equals(tv)", {{L"IsDeviceKind(2)", true}}, {L"IsDeviceKind(2)"}, true},
        ConditionCase{L"Device.Kind.Equals(TV)", {{L"IsDeviceKind(2)", true}}, {L"IsDeviceKind(2)"}, true},
        ConditionCase{L"Device.Kind.Equals(Pc)", {}, {L"IsDeviceKind(1)"}, false},
        ConditionCase{L"Device.Kind.Equals(tvp)", {}, {L"IsDeviceKind(3)"}, false},
        ConditionCase{L"Device.Kind.Equals(LockedScreen)", {}, {L"IsDeviceKind(4)"}, false},
        ConditionCase{L"Device.Kind.Equals(desktopBackground)", {}, {L"IsDeviceKind(5)"}, false},
        ConditionCase{L"Device.Kind.Equals(Phone)", {{L"IsDeviceKind(0)", true}}, {L"IsDeviceKind(0)"}, true},
        ConditionCase{L"Device.Kind.NotEquals(TV)", {}, {}, false},
        ConditionCase{L"Device.Equals(TV)", {}, {}, false},
        // Objects of a slide.
        ConditionCase{L"Slide.Current(0).Object(o)", {}, {kScope0}, false},
        ConditionCase{L"Slide.Current(1).Object(o).Text.IsEmpty", {}, {L"GetSlideScope(1)",
                      L"IsObjectTextEmpty(S1,o)"}, false},
        ConditionCase{L"Slide.Current(0).Object(o).Text.IsNotEmpty", {}, {kScope0, L"IsObjectTextEmpty(S0,o)"}, true},
        ConditionCase{L"Slide.Current(0).Object(o).Text.Equals(Hi there,x)", {{L"ObjectTextEquals(S0,o,Hi there)", true}},
                      {kScope0, L"ObjectTextEquals(S0,o,Hi there)"}, true},
        ConditionCase{L"Slide.Current(0).Object(o).Text.Contains(,x)", {}, {kScope0, L"ObjectTextContains(S0,o,x)"},
                      false},
        ConditionCase{L"Slide.Current(0).Object(o).Media.IsEmpty", {{L"IsObjectMediaEmpty(S0,o)", true}},
                      {kScope0, L"IsObjectMediaEmpty(S0,o)"}, true},
        ConditionCase{L"Slide.Current(0).Object(o).Media.IsNotEmpty", {}, {kScope0, L"IsObjectMediaEmpty(S0,o)"}, true},
        // The Object form fails at Variable, which is tried there.
        ConditionCase{L"Slide.Current(0).Object(o).Variable(v).IsEmpty", {}, {kScope0, L"IsVariableEmpty(S0,v)"},
                      false},
        ConditionCase{L"Slide.Current(0).Object(o).Text.Variable(v).IsNotEmpty", {},
                      {kScope0, L"IsVariableEmpty(S0,v)"}, true},
        // Content objects.
        ConditionCase{L"Slide.Current(0).ContentObject(c).IsNotEmpty", {}, {kScope0, L"IsContentObjectEmpty(S0,c)"},
                      true},
        ConditionCase{L"Slide.Current(0).ContentObject(c).Text.IsEmpty", {},
                      {kScope0, L"HasContentObjectText(S0,c)"}, true},
        ConditionCase{L"Slide.Current(0).ContentObject(c).Image.IsNotEmpty", {{L"HasContentObjectImage(S0,c)", true}},
                      {kScope0, L"HasContentObjectImage(S0,c)"}, true},
        ConditionCase{L"Slide.Current(0).ContentObject(c).Video.IsEmpty", {{L"HasContentObjectVideo(S0,c)", true}},
                      {kScope0, L"HasContentObjectVideo(S0,c)"}, false},
        // Media asks image, video, browser and stops at the first present.
        ConditionCase{L"Slide.Current(0).ContentObject(c).Media.IsNotEmpty", {{L"HasContentObjectVideo(S0,c)", true}},
                      {kScope0, L"HasContentObjectImage(S0,c)", L"HasContentObjectVideo(S0,c)"}, true},
        ConditionCase{L"Slide.Current(0).ContentObject(c).Media.IsEmpty", {},
                      {kScope0, L"HasContentObjectImage(S0,c)", L"HasContentObjectVideo(S0,c)",
                       L"HasContentObjectBrowser(S0,c)"},
                      true},
        ConditionCase{L"Slide.Current(0).ContentObject(c).Media.Variable(v).IsEmpty", {},
                      {kScope0, L"IsVariableEmpty(S0,v)"}, false},
        // Variables, with the leading $ dropped and blanks kept.
        ConditionCase{L"Slide.Current(0).Variable($x).Equals(5)", {}, {kScope0, L"VariableEquals(S0,x,5|5)"}, false},
        ConditionCase{L"Slide.Current(0).Variable(x).Equals(5)", {}, {kScope0, L"VariableEquals(S0,x,5|5)"}, false},
        ConditionCase{L"Slide.Current(0).Variable($$x).Equals( 5)", {}, {kScope0, L"VariableEquals(S0,x, 5|5)"},
                      false},
        ConditionCase{L"Slide.Current(0).Variable(x).NotEquals(abc)", {}, {kScope0, L"VariableEquals(S0,x,abc|0)"},
                      true},
        ConditionCase{L"Slide.Current(0).Variable(x).Contains(Wor)", {{L"VariableContains(S0,x,Wor)", true}},
                      {kScope0, L"VariableContains(S0,x,Wor)"}, true},
        ConditionCase{L"Slide.Current(0).Variable(n).LessThan(12abc)", {}, {kScope0, L"IsVariableLessThan(S0,n,12)"},
                      false},
        ConditionCase{L"Slide.Index(2,3).Variable(n).GreaterThan(-4)", {{L"IsVariableGreaterThan(S8,n,-4)", true}},
                      {L"GetIndexedSlideScope(2,3)", L"IsVariableGreaterThan(S8,n,-4)"}, true},
        ConditionCase{L"Slide.Current(9).Variable(n).IsEmpty", {}, {L"GetSlideScope(9)", L"IsVariableEmpty(null,n)"},
                      false},
        // A word other than Current or Index gives the null scope, still
        // asked; a word outside the table ends the chain.
        ConditionCase{L"Slide.Text.Variable(n).IsEmpty", {{L"IsVariableEmpty(null,n)", true}},
                      {L"IsVariableEmpty(null,n)"}, true},
        ConditionCase{L"Slide.Previous(1).Variable(n).IsEmpty", {{L"IsVariableEmpty(null,n)", true}}, {}, false},
        ConditionCase{L"Slide.Current(0).Variable(n)", {}, {kScope0}, false},
        ConditionCase{L"Slide", {}, {}, false},
        // An item with arguments must be followed directly by '.'.
        ConditionCase{L"Slide.Current(0) .Variable(n).IsEmpty", {}, {kScope0}, false}));

// A text read returns the argument as given, or an empty string past the end. An integer read
// takes a leading number after blanks (" -12x" gives -12), gives 0 for text without one or past
// the end, and clamps 99999999999 to INT_MAX.
TEST(FunctionObject, ArgumentsReadAsTextAndAsIntegers)
{
    const FunctionObject item(kFnEquals, {L" -12x", L"abc", L"99999999999"});
    EXPECT_EQ(item.GetArgument(0), L" -12x");
    EXPECT_EQ(item.GetArgument(3), L"");
    EXPECT_EQ(item.GetIntArgument(0), -12);
    EXPECT_EQ(item.GetIntArgument(1), 0);
    EXPECT_EQ(item.GetIntArgument(2), INT_MAX);
    EXPECT_EQ(item.GetIntArgument(3), 0);
}

// IF, ELSEIF and ELSE are all condition nodes, and only ENDIF has a kind of its own. An ELSE has
// no text, so evaluating it asks nothing and gives false.
TEST(ConditionObject, NodeKindsFollowTheType)
{
    EXPECT_EQ(ConditionObject(kConditionIf, L"Device.Kind.Equals(TV)").GetKind(), TextNode::kConditionNode);
    EXPECT_EQ(ConditionObject(kConditionElseIf).GetKind(), TextNode::kConditionNode);
    EXPECT_EQ(ConditionObject(kConditionElse).GetKind(), TextNode::kConditionNode);
    EXPECT_EQ(ConditionObject(kConditionEndIf).GetKind(), TextNode::kEndIfNode);
    RecordingProcessor fp;
    EXPECT_FALSE(ConditionObject(kConditionElse).Evaluate(fp));
    EXPECT_TRUE(fp.calls.empty());
}

// GetLastResult follows the latest Evaluate, not the first: the same condition flips from true to
// false once its answer is removed.
TEST(ConditionObject, LastResultFollowsEveryEvaluation)
{
    ConditionObject condition(kConditionIf, L"Device.Kind.Equals(TV)");
    RecordingProcessor fp;
    fp.answers[L"IsDeviceKind(2)"] = true;
    EXPECT_TRUE(condition.Evaluate(fp));
    EXPECT_TRUE(condition.GetLastResult());
    fp.answers.clear();
    EXPECT_FALSE(condition.Evaluate(fp));
    EXPECT_FALSE(condition.GetLastResult());
}

// Each level of parentheses is one more descent; past the cap the condition
// is dropped rather than taking the stack down.
TEST(ConditionObject, ParenthesesNestDownToTheCap)
{
    // nested(2) gives ((Device.Kind.Equals(TV))), one descent for each pair of parentheses.
    const auto nested = [](int levels) {
        return std::wstring(static_cast<std::size_t>(levels), L'(') + L"Device.Kind.Equals(TV)" +
               std::wstring(static_cast<std::size_t>(levels), L')');
    };
    RecordingProcessor fp;
    fp.answers[L"IsDeviceKind(2)"] = true;
    EXPECT_TRUE(ConditionObject(kConditionIf, nested(1000)).Evaluate(fp));
    EXPECT_FALSE(ConditionObject(kConditionIf, nested(1001)).Evaluate(fp));
    EXPECT_FALSE(ConditionObject(kConditionIf, nested(20000)).Evaluate(fp));
    // Only one question was recorded in all: the 1000-level condition reached the processor, and
    // the deeper ones were dropped before asking anything.
    EXPECT_EQ(fp.calls, std::vector<std::wstring>{L"IsDeviceKind(2)"});
}

// The tree the channel reader builds for
//   IF (a) [IF (b) ENDIF] ELSEIF (c) [ ] ELSE [IF (d) ELSE ENDIF] ENDIF
// as siblings under the root, branches as children.
TextNode BuildIfBlock(const wchar_t* a)
{
    // A plain TextNode serves as the root, and only its children are written.
    TextNode root;
    auto ifNode = std::make_shared<ConditionObject>(kConditionIf, a);
    auto inner = std::make_shared<ConditionObject>(kConditionIf, L"XmlWidget(news).IsEmpty");
    ifNode->AddChild(inner);
    ifNode->AddChild(std::make_shared<ConditionObject>(kConditionEndIf));
    auto elseNode = std::make_shared<ConditionObject>(kConditionElse);
    elseNode->AddChild(std::make_shared<ConditionObject>(kConditionIf, L"(CheckSlideIndex(1,2)) OR (Slide)"));
    elseNode->AddChild(std::make_shared<ConditionObject>(kConditionElse));
    // A null child among the branches. The expected text shows that the writer skips it, and the
    // cloned tree writes the same text.
    elseNode->AddChild(nullptr);
    elseNode->AddChild(std::make_shared<ConditionObject>(kConditionEndIf));
    root.AddChild(ifNode);
    // An ELSEIF without branches is written as a single line at the sibling level.
    root.AddChild(std::make_shared<ConditionObject>(kConditionElseIf, L"Device.Kind.Equals(PC)"));
    root.AddChild(elseNode);
    root.AddChild(std::make_shared<ConditionObject>(kConditionEndIf));
    return root;
}

// Writes each top-level child at the given level. As the expected text shows, the branches of each
// child come out one level deeper.
std::wstring WriteChildren(const TextNode& root, int level)
{
    std::wostringstream out;
    for (const auto& child : root.GetChildren()) child->Write(out, level, nullptr);
    return out.str();
}

TEST(ConditionWriter, WritesEveryStatementAtItsLevel)
{
    const TextNode root = BuildIfBlock(L"Slide.Current(0).Variable($x).Equals(5)");
    // Two blanks per level: level 1 indents the siblings by 2, and their branches, at level 2, by
    // 4.
    EXPECT_EQ(WriteChildren(root, 1), L"  IF (Slide.Current(0).Variable($x).Equals(5))\n"
                                      L"    IF (XmlWidget(news).IsEmpty)\n"
                                      L"    ENDIF\n"
                                      L"  ELSEIF (Device.Kind.Equals(PC))\n"
                                      L"  ELSE\n"
                                      L"    IF ((CheckSlideIndex(1,2)) OR (Slide))\n"
                                      L"    ELSE\n"
                                      L"    ENDIF\n"
                                      L"  ENDIF\n");
    // At level 0 the first line has no indent.
    EXPECT_EQ(WriteChildren(root, 0).substr(0, 4), L"IF (");
}

// The condition of a written IF or ELSEIF line as the channel reader takes
// it: the inner text of the round group after the keyword, where only round
// brackets nest.
std::wstring ReadBackCondition(std::wstring_view line)
{
    // Takes the first '(' on the line, which is the one after the keyword, and counts depth from
    // there.
    const std::size_t open = line.find(L'(');
    int depth = 0;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == L'(') ++depth;
        // A ')' seen at depth 0 closes the group, so IF ((a) OR (b)) gives (a) OR (b). Without a
        // closing bracket, the rest of the line is returned.
        if (line[i] == L')' && depth-- == 0) return std::wstring(line.substr(open + 1, i - open - 1));
    }
    return std::wstring(line.substr(open + 1));
}

// Condition texts are wide text: they go out unconverted, non-ASCII letters,
// quotes and carets included, and the reader gets the same condition back.
TEST(ConditionWriter, ConditionTextReadsBackUnchanged)
{
    // Non-ASCII letters, quotes and a caret appear inside an argument and across an OR of two
    // groups.
    for (const wchar_t* text : {L"Slide.Current(0).Object(o).Text.Equals(Café)",
                                L"Slide.Current(0).Variable(x).Equals(say \"hi\" ^ \u041f\u0440\u0438\u0432\u0435\u0442)",
                                L"(Slide.Current(0).Object(\u00e9t\u00e9).Text.IsEmpty) OR (Device.Kind.Equals(\u20ac))"}) {
        for (const ConditionType type : {kConditionIf, kConditionElseIf}) {
            SCOPED_TRACE(QvPlatform::WideToUtf8(text));
            const ConditionObject written(type, text);
            std::wostringstream out;
            written.Write(out, 2, nullptr);
            const std::wstring keyword = type == kConditionIf ? L"IF (" : L"ELSEIF (";
            // Level 2 gives four blanks, and the text sits exactly as given between the keyword's
            // bracket and the closing one.
            EXPECT_EQ(out.str(), L"    " + keyword + text + L")\n");

            // The read-back text must equal the original and, with an empty answer table, ask the
            // same questions. The non-empty check shows that the texts really parsed.
            ConditionObject readBack(type, ReadBackCondition(out.str()));
            EXPECT_EQ(readBack.GetText(), written.GetText());
            RecordingProcessor original;
            RecordingProcessor again;
            // Evaluated on a copy because written is const and Evaluate stores the last result.
            ConditionObject(written).Evaluate(original);
            readBack.Evaluate(again);
            EXPECT_EQ(again.calls, original.calls);
            EXPECT_FALSE(again.calls.empty());
        }
    }
}

TEST(ConditionWriter, DeepNestingIsWrittenWithoutDescending)
{
    // 100000 IF nodes, each the only branch of the one before it.
    constexpr int kLevels = 100000;
    auto top = std::make_shared<ConditionObject>(kConditionIf, L"Slide");
    ConditionObject* node = top.get();
    for (int i = 1; i < kLevels; ++i) {
        auto inner = std::make_shared<ConditionObject>(kConditionIf, L"Slide");
        ConditionObject* next = inner.get();
        node->AddChild(std::move(inner));
        node = next;
    }
    // Started far below level 0, so that no line is indented: the test is
    // about the depth, not about gigabytes of blanks.
    std::wostringstream out;
    // Each nested node is written one level deeper, so even the deepest, at level -2, stays below
    // 0.
    top->Write(out, -kLevels - 1, nullptr);
    const std::wstring text = out.str();
    // One line per node and nothing else, since the chain holds no ENDIF.
    EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), kLevels);
    // Each "IF (Slide)\n" is 11 characters long, so the last 22 are the two deepest lines.
    EXPECT_EQ(text.substr(text.size() - 22), L"IF (Slide)\nIF (Slide)\n");
}

TEST(ConditionObject, CopiesReparseAndKeepTheBranches)
{
    // P OR device kind tv, with only the device answer set to true below.
    const TextNode root = BuildIfBlock(L"(Slide.Current(0).Variable(p).IsEmpty) OR (Device.Kind.Equals(tv))");
    const auto& source = static_cast<ConditionObject&>(*root.GetChildren().front());
    RecordingProcessor fp;
    fp.answers[L"IsDeviceKind(2)"] = true;
    // The source gets a true last result first, so the clone's false result below shows that
    // results are not carried over.
    ASSERT_TRUE(const_cast<ConditionObject&>(source).Evaluate(fp));

    // Clone copies the whole tree with its branches, and the two trees write the same text.
    const auto clone = root.Clone();
    EXPECT_EQ(WriteChildren(*clone, 0), WriteChildren(root, 0));
    auto& copy = dynamic_cast<ConditionObject&>(*clone->GetChildren().front());
    EXPECT_NE(&copy, &source);
    EXPECT_EQ(copy.GetType(), kConditionIf);
    EXPECT_FALSE(copy.GetLastResult()); // results are not copied
    RecordingProcessor copyFp;
    copyFp.answers = fp.answers;
    EXPECT_TRUE(copy.Evaluate(copyFp));
    // The copy parses its text again: it asks for scope 0, then P, then tv upper-cased to TV,
    // which is kind 2.
    EXPECT_EQ(copyFp.calls, (std::vector<std::wstring>{kScope0, kP, L"IsDeviceKind(2)"}));
    // The ENDIF sibling keeps its own node kind after cloning.
    EXPECT_EQ(dynamic_cast<ConditionObject&>(*clone->GetChildren().back()).GetKind(), TextNode::kEndIfNode);
}

} // namespace
