// The FUNCTION blocks of a slide: which assignments a run collects under
// IF/ELSEIF/ELSE/ENDIF, in which order they apply, and what they copy.
#include "Lib/logic/FunctionManager.h"

#include "Lib/logic/Condition.h"
#include "LogicTestSupport.h"
#include "RecordingFunctionProcessor.h"
#include "Utils/CapturingLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QvLib;

namespace {

// "(Slide.Current(0).Variable(name).Equals(value))"
std::wstring Equals(const wchar_t* name, int value)
{
    // For example, Equals(L"p", 1) gives "(Slide.Current(0).Variable(p).Equals(1))". The
    // FunctionManager conditions ask the processor about the current slide's variable by that
    // name.
    return L"(Slide.Current(0).Variable(" + std::wstring(name) + L").Equals(" + std::to_wstring(value) + L"))";
}

// Both texts stay raw: the value may name a source variable or be anything else, such as a
// literal, and only a run decides whether they match variables.
TextNode::Ptr Set(const wchar_t* target, const wchar_t* value) { return std::make_shared<Assignment>(target, value); }

std::shared_ptr<ConditionObject> Condition(ConditionType type, const std::wstring& text,
                                           std::initializer_list<TextNode::Ptr> branch)
{
    // ELSE is built without any condition text, so the L"" callers pass for it is never used.
    auto node = type == kConditionElse ? std::make_shared<ConditionObject>(type)
                                       : std::make_shared<ConditionObject>(type, CStringW(text));
    for (const auto& child : branch)
        node->AddChild(child);
    return node;
}

// ENDIF is a sibling that follows the IF, ELSEIF and ELSE nodes and closes their block. The
// branches themselves are children of each condition node.
TextNode::Ptr EndIf() { return std::make_shared<ConditionObject>(kConditionEndIf); }

// The selector takes the address of variables and the processor takes a reference to it. Members
// are initialised in declaration order, so variables must stay declared before both.
class FunctionManagerTest : public testing::Test {
protected:
    std::shared_ptr<NumberVariable> AddNumber(const wchar_t* name, int value)
    {
        auto variable = std::make_shared<NumberVariable>(name, std::make_shared<Number>(value));
        variables.AddNumber(variable);
        return variable;
    }

    // Statements are appended to the root in the order given. Sibling order is what ties an IF to
    // the ELSEIF, ELSE and ENDIF that follow it.
    void Add(std::initializer_list<TextNode::Ptr> statements)
    {
        for (const auto& statement : statements)
            manager.GetRoot()->AddChild(statement);
    }

    // Each run walks the whole root, collects the assignments and then applies them. The recording
    // processor notes every variable name a condition asks about.
    void Run() { manager.Run(selector, processor); }

    // "target:value" of each collected assignment.
    std::vector<std::wstring> Collected() const
    {
        std::vector<std::wstring> texts;
        // The assignments are read in the order the last run collected them, which is also the
        // order they were applied in.
        for (const auto& assignment : manager.GetAssignments())
            texts.push_back(assignment->GetTarget().Str() + L":" + assignment->GetValue().Str());
        return texts;
    }

    VariableManager variables;
    QvLogicTest::FakeSelector selector{&variables};
    QvLogicTest::RecordingFunctionProcessor processor{variables};
    FunctionManager manager;
};

TEST_F(FunctionManagerTest, AssignmentCopiesTheSourceNumberIntoANewValue)
{
    const auto a = AddNumber(L"a", 1);
    const auto b = AddNumber(L"b", 7);
    Add({Set(L"a", L"b")});

    Run();

    EXPECT_EQ(a->GetValue(), 7);
    EXPECT_EQ(b->GetValue(), 7);
    // A copy, not the source's value: changing b later leaves a alone.
    EXPECT_NE(a->GetSharedValue(), b->GetSharedValue());
    b->SetValue(std::make_shared<Number>(9));
    EXPECT_EQ(a->GetValue(), 7);
}

TEST_F(FunctionManagerTest, AssignmentsUnderATrueIfApplyInOrderAfterTheWalk)
{
    const auto a = AddNumber(L"a", 1);
    AddNumber(L"b", 7);
    const auto c = AddNumber(L"c", 0);
    // Both assignments sit under one IF that holds, so they are collected in tree order and
    // applied in that same order.
    Add({Condition(kConditionIf, Equals(L"a", 1), {Set(L"a", L"b"), Set(L"c", L"a")}), EndIf()});

    Run();

    EXPECT_EQ(Collected(), (std::vector<std::wstring>{L"a:b", L"c:a"}));
    EXPECT_EQ(a->GetValue(), 7);
    EXPECT_EQ(c->GetValue(), 7); // c = a ran after a = b
}

TEST_F(FunctionManagerTest, ConditionsSeeTheValuesFromBeforeTheRun)
{
    const auto a = AddNumber(L"a", 1);
    AddNumber(L"b", 7);
    const auto c = AddNumber(L"c", 0);
    // The second IF still sees a = 1: nothing applies while the tree is walked.
    Add({Condition(kConditionIf, Equals(L"a", 1), {Set(L"a", L"b")}), EndIf(),
         Condition(kConditionIf, Equals(L"a", 1), {Set(L"c", L"b")}), EndIf()});

    Run();

    EXPECT_EQ(a->GetValue(), 7);
    EXPECT_EQ(c->GetValue(), 7);
}

// Which branch of IF p / ELSEIF q / ELSE is collected.
struct BranchCase {
    int p;
    int q;
    std::vector<std::wstring> collected;
    std::vector<std::wstring> asked;
};

class FunctionManagerBranches : public FunctionManagerTest, public testing::WithParamInterface<BranchCase> {};

TEST_P(FunctionManagerBranches, OneBranchOfABlockIsTaken)
{
    const BranchCase& test = GetParam();
    AddNumber(L"p", test.p);
    AddNumber(L"q", test.q);
    // The trailing Set after ENDIF lies outside the block, so it is collected whichever branch is
    // taken.
    Add({Condition(kConditionIf, Equals(L"p", 1), {Set(L"x", L"if")}),
         Condition(kConditionElseIf, Equals(L"q", 1), {Set(L"x", L"elseif")}),
         Condition(kConditionElse, L"", {Set(L"x", L"else")}), EndIf(), Set(L"y", L"after")});

    Run();

    EXPECT_EQ(Collected(), test.collected);
    EXPECT_EQ(processor.asked, test.asked);
}

INSTANTIATE_TEST_SUITE_P(IfElseIfElse, FunctionManagerBranches,
                         testing::Values(
                             // A true IF: the ELSEIF is not even asked, the ELSE not walked.
                             BranchCase{1, 1, {L"x:if", L"y:after"}, {L"p"}},
                             BranchCase{0, 1, {L"x:elseif", L"y:after"}, {L"p", L"q"}},
                             BranchCase{0, 0, {L"x:else", L"y:after"}, {L"p", L"q"}}));

TEST_F(FunctionManagerTest, ElseIfAfterATrueIfKeepsItsLastResult)
{
    const auto p = AddNumber(L"p", 0);
    AddNumber(L"q", 1);
    // The ELSEIF node is kept so that its stored result can be read after each run.
    const auto elseIf = Condition(kConditionElseIf, Equals(L"q", 1), {});
    Add({Condition(kConditionIf, Equals(L"p", 1), {}), elseIf, EndIf()});
    Run();
    // On the first run the IF is false, so the ELSEIF is evaluated and holds.
    ASSERT_TRUE(elseIf->GetLastResult());

    // Now the IF holds and the ELSEIF would be false, were it evaluated.
    p->SetValue(std::make_shared<Number>(1));
    variables.FindNumber(L"q")->SetValue(std::make_shared<Number>(0));
    Run();

    // On the second run the IF holds, so the ELSEIF is skipped rather than evaluated, and its
    // stored result is not reset.
    EXPECT_TRUE(elseIf->GetLastResult());
}

TEST_F(FunctionManagerTest, ElseAndElseIfBeforeAnyIfAreSkippedAndNestedBlocksHaveTheirOwnFlag)
{
    AddNumber(L"p", 1);
    AddNumber(L"q", 0);
    // With p = 1 and q = 0 the outer IF holds, so its inner block is walked: the inner IF fails
    // and the inner ELSE is taken. The outer ELSE is skipped. The stray ELSEIF at the front
    // collects nothing even though its condition would hold.
    Add({Condition(kConditionElse, L"", {Set(L"x", L"stray-else")}),
         Condition(kConditionElseIf, Equals(L"p", 1), {Set(L"x", L"stray-elseif")}),
         Condition(kConditionIf, Equals(L"p", 1),
                   {Condition(kConditionIf, Equals(L"q", 1), {Set(L"x", L"inner-if")}),
                    Condition(kConditionElse, L"", {Set(L"x", L"inner-else")}), EndIf()}),
         Condition(kConditionElse, L"", {Set(L"x", L"outer-else")}), EndIf()});

    Run();

    EXPECT_EQ(Collected(), std::vector<std::wstring>{L"x:inner-else"});
}

TEST_F(FunctionManagerTest, EveryKindThatBothNamesBearIsCopied)
{
    AddNumber(L"v", 1);
    AddNumber(L"w", 7);
    const auto vText = std::make_shared<TextVariable>(L"v", std::make_shared<Text>(L"old"));
    // The text source is named "W" while the assignment names "w". The expected copy of "new"
    // shows that this lookup ignores case.
    const auto wText = std::make_shared<TextVariable>(L"W", std::make_shared<Text>(L"new"));
    variables.AddText(vText);
    variables.AddText(wText);
    const auto vColor = std::make_shared<ColorVariable>(L"v", std::make_shared<Color>(1, 2, 3));
    variables.AddColor(vColor);
    variables.AddColor(std::make_shared<ColorVariable>(L"w", std::make_shared<Color>(10, 20, 30)));
    const auto vFont = std::make_shared<FontVariable>(L"v", L"Arial", L"arial.ttf");
    variables.AddFont(vFont);
    variables.AddFont(std::make_shared<FontVariable>(L"w", L"Liberation Sans", L"fonts/ls.ttf"));
    // One assignment copies the number, text, colour and font under v from w, one kind at a time.
    Add({Set(L"v", L"w")});

    Run();

    EXPECT_EQ(variables.FindNumber(L"v")->GetValue(), 7);
    EXPECT_EQ(vText->GetText(), L"new");
    wText->SetText(L"changed"); // the text was copied, not shared
    EXPECT_EQ(vText->GetText(), L"new");
    EXPECT_EQ((std::vector<int>{vColor->GetRed(), vColor->GetGreen(), vColor->GetBlue()}),
              (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(vFont->GetFace(), L"Liberation Sans");
    EXPECT_EQ(vFont->GetFontPath(), L"fonts/ls.ttf");
}

TEST_F(FunctionManagerTest, ValuesThatNameNoVariableCopyNothing)
{
    const auto a = AddNumber(L"a", 1);
    const auto text = std::make_shared<TextVariable>(L"a", std::make_shared<Text>(L"kept"));
    variables.AddText(text);
    // A literal, an unknown source and an unknown target.
    Add({Set(L"a", L"5"), Set(L"a", L"nothing"), Set(L"missing", L"a")});

    Run();

    EXPECT_EQ(a->GetValue(), 1);
    EXPECT_EQ(text->GetText(), L"kept");
    // All three are still collected: collecting does not check that the names match variables.
    // Only applying finds nothing to copy.
    EXPECT_EQ(manager.GetAssignments().size(), 3u);
}

TEST_F(FunctionManagerTest, EmptyBlockAndMissingManagerChangeNothing)
{
    const auto a = AddNumber(L"a", 1);
    AddNumber(L"b", 7);
    Run();
    EXPECT_TRUE(manager.GetAssignments().empty());
    EXPECT_EQ(a->GetValue(), 1);

    // Collected, but there are no variables to apply them to.
    Add({Set(L"a", L"b")});
    // A selector with no variable manager lets the walk collect assignments while giving them
    // nothing to apply to.
    QvLogicTest::FakeSelector nowhere(nullptr);
    manager.Run(nowhere, processor);
    EXPECT_EQ(Collected(), std::vector<std::wstring>{L"a:b"});
    EXPECT_EQ(a->GetValue(), 1);
}

TEST_F(FunctionManagerTest, EachRunRefillsTheListAndAppliesAgain)
{
    const auto a = AddNumber(L"a", 1);
    const auto b = AddNumber(L"b", 2);
    Add({Condition(kConditionIf, Equals(L"a", 1), {Set(L"a", L"b")}), EndIf()});
    // a = 1, so the IF holds and a takes b's value of 2.
    Run();
    ASSERT_EQ(a->GetValue(), 2);

    b->SetValue(std::make_shared<Number>(3));
    Run(); // a is 2 now: the IF does not hold
    EXPECT_TRUE(manager.GetAssignments().empty());
    EXPECT_EQ(a->GetValue(), 2);
}

TEST_F(FunctionManagerTest, TheWalkIsLoggedUnderTheSlideFlowCategory)
{
    AddNumber(L"p", 0);
    AddNumber(L"q", 1);
    Add({Condition(kConditionIf, Equals(L"p", 1), {}), Condition(kConditionElseIf, Equals(L"q", 1), {Set(L"x", L"y")}),
         Condition(kConditionElse, L"", {}), EndIf()});
    // The log captures the lines written while it is alive, each with its category flag.
    QvTest::CapturingLog log;

    Run();

    using Line = QvTest::CapturingLog::Line;
    constexpr DWORD flow = QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW;
    // The strings are compared exactly. Only the IF line carries the condition text, the ELSEIF
    // line carries just its result, and the ELSE and ENDIF lines have no space after the colon.
    EXPECT_EQ(log.lines, (std::vector<Line>{
                             {flow, "FunctionManager::Build: IF " + QvPlatform::WideToUtf8(Equals(L"p", 1)) + " false"},
                             {flow, "FunctionManager::Build: ELSEIF true"},
                             {flow, "FunctionManager::Build: Add assignment x:y"},
                             {flow, "FunctionManager::Build:ELSE"},
                             {flow, "FunctionManager::Build:ENDIF"},
                         }));
}

TEST_F(FunctionManagerTest, DeepNestingIsWalkedWithoutExhaustingTheStack)
{
    AddNumber(L"p", 1);
    auto outer = Condition(kConditionIf, Equals(L"p", 1), {});
    TextNode* innermost = outer.get();
    // Each level adds a false IF plus an ELSE sibling, and the next level goes inside that ELSE.
    // The assignment 100000 levels down is reached only by taking every ELSE.
    for (int depth = 0; depth < 100'000; ++depth) {
        auto inner = Condition(kConditionElse, L"", {});
        innermost->AddChild(Condition(kConditionIf, Equals(L"p", 0), {}));
        innermost->AddChild(inner);
        innermost = inner.get();
    }
    innermost->AddChild(Set(L"x", L"deep"));
    Add({outer});

    Run();

    EXPECT_EQ(Collected(), std::vector<std::wstring>{L"x:deep"});
}

} // namespace
