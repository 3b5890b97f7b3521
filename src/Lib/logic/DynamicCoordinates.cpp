/*
 * Evaluates, copies and writes back the coordinate expression trees. A DynamicCoordinate holds a
 * number, one expression or two range expressions. Each expression node holds one or two operands,
 * and an operand is a number, an object reference answered by IDynamicCoordinateHelper, or a
 * nested node. Evaluation runs from the coordinate down through nodes and operands, and each node
 * stores its result, so a missing value at a leaf becomes an empty result higher up. Write emits
 * the text the coordinate reader takes back, and Clone copies the structure without any results.
 */
#include "Lib/logic/DynamicCoordinates.h"

#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Utils/TextUtils.h"

#include <cmath>
#include <cstdlib>

namespace QvLib {

namespace {

// Gives no value only for division or remainder by zero. None hands back the left side, though
// Evaluate handles None before calling this.
std::optional<double> Combine(CoordinateOperator op, double left, double right)
{
    switch (op) {
    case CoordinateOperator::Add: return left + right;
    case CoordinateOperator::Subtract: return left - right;
    case CoordinateOperator::Multiply: return left * right;
    case CoordinateOperator::Divide:
        if (right == 0) return std::nullopt;
        return left / right;
    case CoordinateOperator::Remainder: {
        // 64-bit, so that the most negative 32-bit value divided by -1 is
        // defined; the remainder takes the sign of the left side.
        const std::int64_t divisor = QvUtils::RoundHalfAwayFromZero(right);
        if (divisor == 0) return std::nullopt;
        return static_cast<double>(QvUtils::RoundHalfAwayFromZero(left) % divisor);
    }
    case CoordinateOperator::Power: return std::pow(left, right);
    case CoordinateOperator::None: break;
    }
    return left;
}

std::unique_ptr<CoordinateExpression> CloneOrNull(const std::unique_ptr<CoordinateExpression>& expression)
{
    return expression ? expression->Clone() : nullptr;
}

void WriteOrNothing(std::wostream& stream, const CoordinateExpression* expression)
{
    if (expression) expression->Write(stream);
}

// A missing expression leaves the result as it was.
void EvaluateInto(CoordinateExpression* expression, std::optional<double>& result,
                  const IDynamicCoordinateHelper& resolver)
{
    if (!expression) return;
    expression->Evaluate(resolver);
    result = expression->GetResult();
}

} // namespace

wchar_t GetOperatorCharacter(CoordinateOperator op)
{
    switch (op) {
    case CoordinateOperator::Add: return L'+';
    case CoordinateOperator::Subtract: return L'-';
    case CoordinateOperator::Divide: return L'/';
    case CoordinateOperator::Multiply: return L'*';
    case CoordinateOperator::Remainder: return L'%';
    case CoordinateOperator::Power: return L'^';
    case CoordinateOperator::None: break;
    }
    return 0;
}

// ---- operand ---------------------------------------------------------------

CoordinateOperationArgument::~CoordinateOperationArgument() = default;

std::shared_ptr<CoordinateOperationArgument> CoordinateOperationArgument::InitNumber(std::shared_ptr<INumber> number)
{
    // The default kind is Number, so only the number needs setting.
    std::shared_ptr<CoordinateOperationArgument> argument(new CoordinateOperationArgument);
    argument->m_number = std::move(number);
    return argument;
}

std::shared_ptr<CoordinateOperationArgument> CoordinateOperationArgument::InitName(CStringW name, int index)
{
    std::shared_ptr<CoordinateOperationArgument> argument(new CoordinateOperationArgument);
    argument->m_kind = Kind::Object;
    argument->m_name = std::move(name);
    // The index is stored as given; only 0 to 5 have a written letter.
    argument->m_index = index;
    return argument;
}

std::shared_ptr<CoordinateOperationArgument>
CoordinateOperationArgument::InitExpression(std::unique_ptr<CoordinateExpression> expression)
{
    std::shared_ptr<CoordinateOperationArgument> argument(new CoordinateOperationArgument);
    argument->m_kind = Kind::Expression;
    argument->m_expression = std::move(expression);
    return argument;
}

std::shared_ptr<CoordinateOperationArgument> CoordinateOperationArgument::Clone() const
{
    std::shared_ptr<CoordinateOperationArgument> copy(new CoordinateOperationArgument);
    copy->m_kind = m_kind;
    // The copy and the original point at the same INumber, while the nested node is deep-copied.
    copy->m_number = m_number;
    copy->m_name = m_name;
    copy->m_index = m_index;
    copy->m_expression = CloneOrNull(m_expression);
    return copy;
}

// A number gives its value at each call, an object reference gives the resolver's integer, and a
// nested node is re-evaluated and its stored result returned. A null number or expression gives no
// value.
std::optional<double> CoordinateOperationArgument::Evaluate(const IDynamicCoordinateHelper& resolver)
{
    switch (m_kind) {
    case Kind::Number:
        if (!m_number) return std::nullopt;
        return m_number->GetValue();
    case Kind::Object: {
        const std::optional<int> value = resolver.ResolveOperand(m_name, m_index);
        if (!value) return std::nullopt;
        return *value;
    }
    case Kind::Expression:
        if (!m_expression) return std::nullopt;
        m_expression->Evaluate(resolver);
        return m_expression->GetResult();
    }
    return std::nullopt;
}

void CoordinateOperationArgument::Write(std::wostream& stream) const
{
    static constexpr wchar_t kIndexLetters[] = L"abcdwh";
    switch (m_kind) {
    case Kind::Number:
        if (!m_number) return;
        if (const auto* number = dynamic_cast<const Number*>(m_number.get()); number && number->GetValue() < 0) {
            // The reader takes a leading minus for an operator without a left
            // side, so a negative constant is written as a difference.
            stream << L"(0-" << -static_cast<std::int64_t>(number->GetValue()) << L')';
            return;
        }
        // Non-negative constants and any other INumber, such as a variable, use their own written
        // form.
        m_number->Write(stream, 0);
        return;
    case Kind::Object:
        stream << L'"' << m_name.GetString() << L'"';
        // Indexes 0 to 5 map to a, b, c, d, w and h, so index 4 on Box writes "Box"w; any other
        // index writes the bare quoted name.
        if (m_index >= 0 && m_index < 6) stream << kIndexLetters[m_index];
        return;
    case Kind::Expression:
        // The parentheses keep the nested node a single operand when read back, so 2*(3+4) does
        // not turn into 2*3+4.
        stream << L'(';
        WriteOrNothing(stream, m_expression.get());
        stream << L')';
        return;
    }
}

// ---- node ------------------------------------------------------------------

std::unique_ptr<CoordinateExpression>
CoordinateExpression::InitOperand(std::shared_ptr<CoordinateOperationArgument> operand)
{
    // The operator stays None and the right side empty, so the node's value is its operand's
    // value.
    std::unique_ptr<CoordinateExpression> node(new CoordinateExpression);
    node->m_left = std::move(operand);
    return node;
}

std::unique_ptr<CoordinateExpression> CoordinateExpression::InitBinary(CoordinateOperator op,
                                                                       std::shared_ptr<CoordinateOperationArgument> left,
                                                                       std::shared_ptr<CoordinateOperationArgument> right)
{
    std::unique_ptr<CoordinateExpression> node(new CoordinateExpression);
    node->m_operator = op;
    node->m_left = std::move(left);
    node->m_right = std::move(right);
    return node;
}

std::unique_ptr<CoordinateExpression> CoordinateExpression::Clone() const
{
    // The copy starts with no result, and operands copy through their own Clone, so numbers are
    // shared and nested nodes duplicated.
    std::unique_ptr<CoordinateExpression> copy(new CoordinateExpression);
    copy->m_operator = m_operator;
    if (m_left) copy->m_left = m_left->Clone();
    if (m_right) copy->m_right = m_right->Clone();
    return copy;
}

void CoordinateExpression::Evaluate(const IDynamicCoordinateHelper& resolver)
{
    // Cleared first, so any failure below leaves the node empty instead of holding its previous
    // value.
    m_result.reset();
    // Both operands are evaluated even for None, so a nested node on either side refreshes its
    // stored result.
    const std::optional<double> left = m_left ? m_left->Evaluate(resolver) : std::nullopt;
    const std::optional<double> right = m_right ? m_right->Evaluate(resolver) : std::nullopt;
    if (m_operator == CoordinateOperator::None) {
        m_result = left;
        return;
    }
    // A missing side gives no value: "Box"c+10, when the resolver cannot answer Box, is empty
    // rather than 10.
    if (!left || !right) return;
    const std::optional<double> result = Combine(m_operator, *left, *right);
    // A NaN result is dropped, so (0-8)^0.5 leaves the node empty.
    if (result && !std::isnan(*result)) m_result = result;
}

void CoordinateExpression::Write(std::wostream& stream) const
{
    if (m_left) m_left->Write(stream);
    if (m_operator == CoordinateOperator::None) return;
    // The operator character sits between the operands with no spaces, as in "Box"c-10.
    stream << GetOperatorCharacter(m_operator);
    if (m_right) m_right->Write(stream);
}

// ---- coordinate ------------------------------------------------------------

DynamicCoordinate::DynamicCoordinate(std::int32_t value) : m_value(std::make_shared<Number>(value)) {}

std::unique_ptr<DynamicCoordinate> DynamicCoordinate::InitValue(std::shared_ptr<INumber> value)
{
    std::unique_ptr<DynamicCoordinate> coordinate(new DynamicCoordinate);
    coordinate->m_value = std::move(value);
    return coordinate;
}

std::unique_ptr<DynamicCoordinate> DynamicCoordinate::InitRange(std::unique_ptr<CoordinateExpression> minimum,
                                                                std::unique_ptr<CoordinateExpression> maximum)
{
    std::unique_ptr<DynamicCoordinate> coordinate(new DynamicCoordinate);
    coordinate->m_kind = Kind::Range;
    coordinate->m_expression1 = std::move(minimum);
    coordinate->m_expression2 = std::move(maximum);
    return coordinate;
}

std::unique_ptr<DynamicCoordinate> DynamicCoordinate::InitExpression(std::unique_ptr<CoordinateExpression> expression)
{
    std::unique_ptr<DynamicCoordinate> coordinate(new DynamicCoordinate);
    coordinate->m_kind = Kind::Expression;
    coordinate->m_expression1 = std::move(expression);
    return coordinate;
}

std::unique_ptr<DynamicCoordinate> DynamicCoordinate::Clone() const
{
    std::unique_ptr<DynamicCoordinate> copy(new DynamicCoordinate);
    copy->m_kind = m_kind;
    // A value coordinate copies only its value and other kinds copy only their expressions;
    // results, logical, pixel and pixelFloat start fresh.
    if (m_kind == Kind::Value) {
        if (m_value) copy->m_value = m_value->Clone();
    } else {
        copy->m_expression1 = CloneOrNull(m_expression1);
        copy->m_expression2 = CloneOrNull(m_expression2);
    }
    return copy;
}

void DynamicCoordinate::Evaluate(DynamicCoordinate* coordinate, const IDynamicCoordinateHelper& resolver)
{
    if (!coordinate) return;
    switch (coordinate->m_kind) {
    case Kind::Value:
        // Result 1 is refreshed from the value at every evaluation; a null value keeps the old
        // result.
        if (coordinate->m_value) coordinate->m_result1 = coordinate->m_value->GetValue();
        return;
    case Kind::Range:
    case Kind::Expression:
        EvaluateInto(coordinate->m_expression1.get(), coordinate->m_result1, resolver);
        // Result 2 is filled only for ranges, so an expression coordinate keeps whatever result 2
        // it had.
        if (coordinate->m_kind == Kind::Range) EvaluateInto(coordinate->m_expression2.get(), coordinate->m_result2, resolver);
        return;
    }
}

void DynamicCoordinate::Apply(IVariableManager* variables) const
{
    if (!variables || !m_value) return;
    variables->AddNumberPlaceholder(std::dynamic_pointer_cast<INumberVariable>(m_value));
}

void DynamicCoordinate::Write(std::wostream& stream) const
{
    if (m_kind == Kind::Value) {
        if (m_value) m_value->Write(stream, 0);
        return;
    }
    // Both expression kinds are bracketed; a range puts a colon between its ends, so one with only
    // a maximum writes [:300].
    stream << L'[';
    WriteOrNothing(stream, m_expression1.get());
    if (m_kind == Kind::Range) {
        stream << L':';
        WriteOrNothing(stream, m_expression2.get());
    }
    stream << L']';
}

std::unique_ptr<DynamicPoint> DynamicPoint::Clone() const
{
    // A null axis stays null in the copy.
    return std::make_unique<DynamicPoint>(x ? x->Clone() : nullptr, y ? y->Clone() : nullptr);
}

} // namespace QvLib
