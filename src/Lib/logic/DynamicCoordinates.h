// Object coordinates that are more than a number: a number variable, an
// expression over the edges and sizes of other objects of the slide, or a
// range [minimum:maximum] within which the object is fitted to its content.
// A coordinate is evaluated in design units of the slide; the results are
// kept on the coordinate and its expression nodes until the next evaluation.
#pragma once

#include "Lib/logic/Values.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

namespace QvLib {

class IVariableManager;

// Answers the operands that name another object of the slide.
class IDynamicCoordinateHelper {
public:
    // index: 0 A, 1 B, 2 C, 3 D, 4 width (C - A), 5 height (D - B).
    virtual std::optional<int> ResolveOperand(const CStringW& name, int index) const = 0;

protected:
    ~IDynamicCoordinateHelper() = default;
};

enum class CoordinateOperator : std::int32_t {
    None = 0, Add = 1, Subtract = 2, Divide = 3, Multiply = 4, Remainder = 5, Power = 6,
};

// The written form of an operator ('+' for Add ...); 0 for None.
wchar_t GetOperatorCharacter(CoordinateOperator op);

class CoordinateExpression;

// One operand of an expression node.
class CoordinateOperationArgument {
public:
    enum class Kind : std::int32_t { Number = 0, Object = 1, Expression = 2 };

    static std::shared_ptr<CoordinateOperationArgument> InitNumber(std::shared_ptr<INumber> number);
    static std::shared_ptr<CoordinateOperationArgument> InitName(CStringW name, int index);
    static std::shared_ptr<CoordinateOperationArgument> InitExpression(std::unique_ptr<CoordinateExpression> expression);
    ~CoordinateOperationArgument();

    // The number is shared with the copy, the nested node cloned.
    std::shared_ptr<CoordinateOperationArgument> Clone() const;
    std::optional<double> Evaluate(const IDynamicCoordinateHelper& resolver);
    // A number, a variable "$name", an object operand "name"c, a nested node
    // between parentheses.
    void Write(std::wostream& stream) const;

    Kind GetKind() const { return m_kind; }
    const std::shared_ptr<INumber>& GetNumber() const { return m_number; }
    const CStringW& GetName() const { return m_name; }
    int GetIndex() const { return m_index; }
    const CoordinateExpression* GetExpression() const { return m_expression.get(); }

private:
    CoordinateOperationArgument() = default;

    Kind m_kind = Kind::Number;
    std::shared_ptr<INumber> m_number;
    CStringW m_name;
    int m_index = 0;
    std::unique_ptr<CoordinateExpression> m_expression;
};

// A node: one operand (operator None) or two joined by an operator.
class CoordinateExpression {
public:
    static std::unique_ptr<CoordinateExpression> InitOperand(std::shared_ptr<CoordinateOperationArgument> operand);
    static std::unique_ptr<CoordinateExpression> InitBinary(CoordinateOperator op,
                                                            std::shared_ptr<CoordinateOperationArgument> left,
                                                            std::shared_ptr<CoordinateOperationArgument> right);

    std::unique_ptr<CoordinateExpression> Clone() const;
    // Evaluates both operands and combines them; the result is kept. A
    // division or remainder by zero, a missing operand and a result that is
    // not a number give no value, so the coordinate keeps its old pixel.
    void Evaluate(const IDynamicCoordinateHelper& resolver);
    // The text the coordinate reader turns back into this same tree: the
    // operands with the operator between them, nested nodes in parentheses.
    void Write(std::wostream& stream) const;

    const std::optional<double>& GetResult() const { return m_result; }
    CoordinateOperator GetOperator() const { return m_operator; }
    const CoordinateOperationArgument* GetLeft() const { return m_left.get(); }
    const CoordinateOperationArgument* GetRight() const { return m_right.get(); }

private:
    CoordinateExpression() = default;

    std::optional<double> m_result;
    CoordinateOperator m_operator = CoordinateOperator::None;
    std::shared_ptr<CoordinateOperationArgument> m_left;
    std::shared_ptr<CoordinateOperationArgument> m_right;
};

// One coordinate of an object (A, B, C or D) or of a polygon point.
class DynamicCoordinate {
public:
    enum class Kind : std::int32_t { Value = 0, Range = 1, Expression = 2 };

    // A plain number: the defaults of slides and objects.
    explicit DynamicCoordinate(std::int32_t value);

    static std::unique_ptr<DynamicCoordinate> InitValue(std::shared_ptr<INumber> value);
    // Either end may be missing ("[:300]").
    static std::unique_ptr<DynamicCoordinate> InitRange(std::unique_ptr<CoordinateExpression> minimum,
                                                        std::unique_ptr<CoordinateExpression> maximum);
    static std::unique_ptr<DynamicCoordinate> InitExpression(std::unique_ptr<CoordinateExpression> expression);

    // The value cloned, the expressions cloned; no results.
    std::unique_ptr<DynamicCoordinate> Clone() const;

    // Fills result 1 (and for a range result 2). A null coordinate does
    // nothing; a missing range end leaves its result as it was.
    static void Evaluate(DynamicCoordinate* coordinate, const IDynamicCoordinateHelper& resolver);
    // Hands a number variable held as the value to the slide's variables, so
    // that it is resolved with the slide's other placeholders.
    void Apply(IVariableManager* variables) const;
    // The text after a coordinate keyword: the value's own form, "[expr]" or
    // "[minimum:maximum]". No line end.
    void Write(std::wostream& stream) const;

    Kind GetKind() const { return m_kind; }
    bool IsRange() const { return m_kind == Kind::Range; }
    const std::shared_ptr<INumber>& GetValue() const { return m_value; }
    const CoordinateExpression* GetExpression1() const { return m_expression1.get(); }
    const CoordinateExpression* GetExpression2() const { return m_expression2.get(); }
    const std::optional<double>& GetResult1() const { return m_result1; }
    const std::optional<double>& GetResult2() const { return m_result2; }

    // Polygon points keep their own logical and pixel values here.
    std::optional<int> logical;
    std::optional<int> pixel;
    double pixelFloat = 0;

private:
    DynamicCoordinate() = default;

    Kind m_kind = Kind::Value;
    std::shared_ptr<INumber> m_value;
    std::unique_ptr<CoordinateExpression> m_expression1;
    std::unique_ptr<CoordinateExpression> m_expression2;
    std::optional<double> m_result1;
    std::optional<double> m_result2;
};

// A polygon point.
struct DynamicPoint {
    DynamicPoint(std::unique_ptr<DynamicCoordinate> x, std::unique_ptr<DynamicCoordinate> y)
        : x(std::move(x)), y(std::move(y))
    {
    }
    std::unique_ptr<DynamicPoint> Clone() const;

    std::unique_ptr<DynamicCoordinate> x;
    std::unique_ptr<DynamicCoordinate> y;
};

} // namespace QvLib
