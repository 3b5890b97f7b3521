// The IF, ELSEIF, ELSE and ENDIF statements of a slide's statement tree and
// the condition language they carry, for example
//   (XmlWidget(news).IsNotEmpty) AND (Slide.Current(0).Variable($n).GreaterThan(3))
// A condition is parsed once, when its node is made, and evaluated against a
// function processor each time the slide is built.
#pragma once

#include "Lib/logic/IFunctionProcessor.h"
#include "Lib/model/TextNode.h"
#include "Platform/Win/CString.h"

#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace QvLib {

// The words of a function chain, compared exactly and with case.
enum FunctionCode : int {
    kFnUnknown = 0,
    kFnXmlWidget = 1,
    kFnOffset = 2,
    kFnElement = 3,
    kFnIsEmpty = 4,
    kFnIsNotEmpty = 5,
    kFnEquals = 6,
    kFnContains = 7,
    kFnCheckSlideIndex = 8,
    kFnSlide = 9,
    kFnObject = 10,
    kFnText = 11,
    kFnMedia = 12,
    kFnImage = 13,
    kFnVideo = 14,
    kFnCurrent = 15,
    kFnIndex = 16,
    kFnContentObject = 17,
    kFnVariable = 18,
    kFnDevice = 19,
    kFnKind = 20,
    kFnNotEquals = 21,
    kFnLessThan = 22,
    kFnGreaterThan = 23,
};

// One item of a chain: its word and its argument texts as written.
class FunctionObject {
public:
    FunctionObject(FunctionCode code, std::vector<CStringW> arguments)
        : m_code(code), m_arguments(std::move(arguments))
    {
    }

    FunctionCode GetCode() const noexcept { return m_code; }
    // Argument i, or an empty text when there is none.
    CStringW GetArgument(std::size_t i) const;
    // Argument i read as a decimal integer (leading blanks and a sign
    // allowed); 0 when it does not start with a number or is missing.
    int GetIntArgument(std::size_t i) const;

private:
    FunctionCode m_code;
    std::vector<CStringW> m_arguments;
};

// A chain of items such as Slide.Current(0).Object(o).Text.IsEmpty.
class ConditionOperand {
public:
    using Chain = std::vector<std::shared_ptr<FunctionObject>>;

    explicit ConditionOperand(Chain chain) : m_chain(std::move(chain)) {}

    bool Evaluate(IFunctionProcessor& fp);
    bool GetLastResult() const noexcept { return m_lastResult; }
    // Slide.Current(n) widens the range to n: the slide map must hold the
    // slide n steps ahead for the condition to see it.
    void WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const;

private:
    const FunctionObject* Item(std::size_t i) const { return i < m_chain.size() ? m_chain[i].get() : nullptr; }
    FunctionCode CodeAt(std::size_t i) const;
    bool EvaluateXmlWidget(IFunctionProcessor& fp) const;
    bool EvaluateDevice(IFunctionProcessor& fp) const;
    bool EvaluateSlide(IFunctionProcessor& fp) const;
    ISlide* SelectSlideScope(IFunctionProcessor& fp) const;

    Chain m_chain;
    bool m_lastResult = false;
};

class IConditionOperation {
public:
    virtual ~IConditionOperation() = default;
    virtual bool Evaluate(IFunctionProcessor& fp) = 0;
    // The play steps its operands look at, folded into the range.
    virtual void WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const = 0;
};

enum ConditionOperator : int { kAnd = 0, kOr = 1, kNoOperator = 2 };

// Two conditions joined by AND or OR; both sides are always evaluated, left
// first, since an evaluation may have effects on the processor's side.
class ConditionOperation : public IConditionOperation {
public:
    ConditionOperation(std::shared_ptr<IConditionOperation> left, std::shared_ptr<IConditionOperation> right,
                       ConditionOperator op)
        : m_left(std::move(left)), m_right(std::move(right)), m_operator(op)
    {
    }

    bool Evaluate(IFunctionProcessor& fp) override;
    void WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const override;

private:
    std::shared_ptr<IConditionOperation> m_left;
    std::shared_ptr<IConditionOperation> m_right;
    ConditionOperator m_operator;
};

class SingleConditionOperation : public IConditionOperation {
public:
    explicit SingleConditionOperation(std::shared_ptr<ConditionOperand> operand) : m_operand(std::move(operand)) {}

    bool Evaluate(IFunctionProcessor& fp) override { return m_operand && m_operand->Evaluate(fp); }
    void WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const override
    {
        if (m_operand) m_operand->WidenToSlideSteps(minimum, maximum);
    }

private:
    std::shared_ptr<ConditionOperand> m_operand;
};

enum ConditionType : int { kConditionIf = 0, kConditionEndIf = 1, kConditionElse = 2, kConditionElseIf = 3 };

// One IF, ELSEIF, ELSE or ENDIF statement. The statements of a block are
// siblings in the enclosing node's child list; IF, ELSEIF and ELSE hold the
// statements of their branch as children.
class ConditionObject : public TextNode {
public:
    explicit ConditionObject(ConditionType type);
    ConditionObject(ConditionType type, CStringW text);
    // Copies the node and re-parses its text: copies never share an
    // operation, whose operands keep per-evaluation results.
    ConditionObject(const ConditionObject& other);

    // The parsed condition, or null when the text yields nothing usable.
    // Operands of AND and OR stand in parentheses and a sequence groups to
    // the right: (P) AND (Q) OR (R) is P AND (Q OR R).
    static std::shared_ptr<IConditionOperation> ParseCondition(std::wstring_view text);

    ConditionType GetType() const noexcept { return m_type; }
    const CStringW& GetText() const noexcept { return m_text; }
    bool GetLastResult() const noexcept { return m_lastResult; }
    // False without a usable condition.
    bool Evaluate(IFunctionProcessor& fp);
    void WidenToSlideSteps(std::int32_t& minimum, std::int32_t& maximum) const
    {
        if (m_operation) m_operation->WidenToSlideSteps(minimum, maximum);
    }

    // The statement line at the level, then the branch one level deeper.
    void Write(std::wostream& out, int level, StyleWriteCarry* carry) const override;
    std::unique_ptr<TextNode> Clone() const override;

private:
    void WriteStatementLine(std::wostream& out, int level) const;

    ConditionType m_type;
    CStringW m_text;
    bool m_lastResult = false;
    std::shared_ptr<IConditionOperation> m_operation;
};

} // namespace QvLib
