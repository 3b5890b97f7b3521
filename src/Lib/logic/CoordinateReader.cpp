/*
 * Reads the text of a coordinate into expression trees in one forward pass. ExpressionReader
 * splits the text at delimiters into operand texts and operators, and descends into itself at each
 * '(' while sharing one position, down to kMaxCoordinateNesting. ParseCoordinateOperand turns each
 * operand text into a number, a registered variable placeholder or a quoted name with a letter
 * index. BuildCoordinateExpression then combines them with no precedence.
 * ParseCoordinateExpression cuts the consumed text off the caller's string, and
 * ParseCoordinateGroup builds a range or a single expression from it.
 */
#include "Lib/logic/CoordinateReader.h"

#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"
#include "Utils/Log.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <string_view>
#include <vector>

namespace QvLib {

namespace {

// '$' and '"' are delimiters only so the reader can step over them: a variable name or a quoted
// name stays part of one operand, and the operator characters inside quotes are not split.
constexpr wchar_t kDelimiters[] = L"+-*/()\"^%$";

using Operands = std::vector<std::shared_ptr<CoordinateOperationArgument>>;
using Operators = std::vector<CoordinateOperator>;

CoordinateOperator OperatorOf(wchar_t c)
{
    switch (c) {
    case L'+': return CoordinateOperator::Add;
    case L'-': return CoordinateOperator::Subtract;
    case L'/': return CoordinateOperator::Divide;
    case L'*': return CoordinateOperator::Multiply;
    case L'%': return CoordinateOperator::Remainder;
    case L'^': return CoordinateOperator::Power;
    default: return CoordinateOperator::None;
    }
}

// Decimal from the start, a sign allowed, up to the first non-digit; no
// digits give 0, values beyond 32 bits their end of the range.
std::int32_t ReadDecimal(std::wstring_view text)
{
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    std::int64_t value = 0;
    // Each step caps the value at INT_MAX + 1, so the 64-bit value cannot overflow. "-2147483649"
    // ends as -2147483648, "99999999999" as INT_MAX, and "12ab" as 12.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - L'0'), std::int64_t{INT_MAX} + 1);
    value = negative ? -value : std::min<std::int64_t>(value, INT_MAX);
    return static_cast<std::int32_t>(value);
}

int IndexOfLetter(wchar_t letter)
{
    static constexpr wchar_t kLetters[] = L"abcdwh";
    // Case-insensitive position in "abcdwh": 'C' gives 2 and 'h' gives 5. Any other letter gives
    // 0, the same as 'a'.
    const wchar_t* found = std::char_traits<wchar_t>::find(kLetters, 6, static_cast<wchar_t>(std::towlower(letter)));
    return found ? static_cast<int>(found - kLetters) : 0;
}

std::shared_ptr<CoordinateOperationArgument> ParseCoordinateOperand(std::wstring_view text, IVariableManager* variables)
{
    if (text.empty()) return nullptr;
    if (text[0] == L'$') {
        std::wstring name(text);
        // Every '$' is removed, not only the leading one, so "$$x$" becomes the name "x".
        name.erase(std::remove(name.begin(), name.end(), L'$'), name.end());
        auto placeholder = std::make_shared<NumberPlaceholder>(CStringW(name));
        if (variables) variables->AddNumberPlaceholder(placeholder);
        return CoordinateOperationArgument::InitNumber(std::move(placeholder));
    }
    if (text[0] == L'"') {
        const std::size_t close = text.find(L'"', 1);
        if (close == std::wstring_view::npos) return nullptr;
        // The character right after the closing quote picks the index: "\"box\"w" gives the name
        // box with index 4. Without a closing quote the operand is dropped.
        const int index = close + 1 < text.size() ? IndexOfLetter(text[close + 1]) : 0;
        return CoordinateOperationArgument::InitName(CStringW(text.substr(1, close - 1)), index);
    }
    // Any other text is read as a decimal, so "abc" is 0.
    return CoordinateOperationArgument::InitNumber(std::make_shared<Number>(ReadDecimal(text)));
}

// Combines a flat sequence in pairs from the left, round after round, with
// no precedence: a b c d with o1 o2 o3 give (a o1 b) o2 (c o3 d).
std::unique_ptr<CoordinateExpression> BuildCoordinateExpression(Operands operands, Operators operators)
{
    // Five operands a..e with o1..o4: the first round gives (a o1 b), (c o3 d), e with o2, o4, and
    // the second gives ((a o1 b) o2 (c o3 d)) and e with o4. The final pair then applies o4.
    while (operands.size() > 2) {
        Operands nextOperands;
        Operators nextOperators;
        for (std::size_t k = 0; 2 * k + 1 < operands.size(); ++k) {
            // When there are fewer operators than pairs, a pair without its operator is dropped.
            if (2 * k < operators.size())
                nextOperands.push_back(CoordinateOperationArgument::InitExpression(
                    CoordinateExpression::InitBinary(operators[2 * k], operands[2 * k], operands[2 * k + 1])));
            if (2 * k + 1 < operators.size()) nextOperators.push_back(operators[2 * k + 1]);
        }
        if (operands.size() % 2 == 1) nextOperands.push_back(operands.back());
        operands = std::move(nextOperands);
        operators = std::move(nextOperators);
    }
    // The last pair is the result itself, not a copy of it.
    if (operands.size() == 2)
        return operators.empty() ? nullptr : CoordinateExpression::InitBinary(operators[0], operands[0], operands[1]);
    // One operand is left here only after a combining round. That operand holds its expression
    // shared, so a clone is returned as the owned tree.
    if (operands.empty() || operands[0]->GetKind() != CoordinateOperationArgument::Kind::Expression) return nullptr;
    return operands[0]->GetExpression()->Clone();
}

// Reads expressions forward through one text, each character looked at once
// (the text is never cut), and descends once per '(' down to the cap.
class ExpressionReader {
public:
    ExpressionReader(std::wstring_view text, IVariableManager* variables) : m_text(text), m_variables(variables) {}

    // The expression from the position on; afterwards the position stands
    // after its closing ')', or at the end of the text.
    std::unique_ptr<CoordinateExpression> Read(int depth);
    std::size_t GetPosition() const { return m_position; }
    bool IsTooDeep() const { return m_tooDeep; }

private:
    std::size_t FindDelimiter(std::size_t from) const { return m_text.find_first_of(kDelimiters, from); }

    std::wstring_view m_text;
    IVariableManager* m_variables;
    std::size_t m_position = 0;
    bool m_tooDeep = false;
};

std::unique_ptr<CoordinateExpression> ExpressionReader::Read(int depth)
{
    // m_tooDeep stays set, so every enclosing level returns null as well.
    if (depth > kMaxCoordinateNesting) {
        m_tooDeep = true;
        return nullptr;
    }
    Operands operands;
    Operators operators;
    const auto addOperand = [&](std::size_t end) {
        if (auto operand = ParseCoordinateOperand(m_text.substr(m_position, end - m_position), m_variables))
            operands.push_back(std::move(operand));
    };
    // The operand text runs from the position to the delimiter p.
    std::size_t p = FindDelimiter(m_position);
    bool closed = false;
    while (p != std::wstring_view::npos && !closed) {
        const wchar_t c = m_text[p];
        if (c == L'$') {
            // Skips the '$' itself, so the variable name runs on to the next real delimiter.
            p = FindDelimiter(p + 1);
        } else if (c == L'"') {
            const std::size_t close = m_text.find(L'"', p + 1);
            // With no closing quote the loop ends and the rest of the text becomes one operand,
            // which the operand parser rejects.
            p = close == std::wstring_view::npos ? close : FindDelimiter(close + 1);
        } else if (c == L'(') {
            // What stands before the '(' is dropped.
            m_position = p + 1;
            // The inner call moves the shared position past its ')', so scanning resumes after the
            // parenthesised group.
            auto inner = Read(depth + 1);
            if (m_tooDeep) return nullptr;
            if (inner) operands.push_back(CoordinateOperationArgument::InitExpression(std::move(inner)));
            p = FindDelimiter(m_position);
        } else if (c == L')') {
            closed = true;
        } else {
            // The operand text before the operator may be empty, as in "-5". It is then dropped
            // while the operator is still kept.
            addOperand(p);
            operators.push_back(OperatorOf(c));
            m_position = p + 1;
            p = FindDelimiter(m_position);
        }
    }
    const std::size_t end = closed ? p : m_text.size();
    addOperand(end);
    // With a ')' the position stands after it, otherwise at the end of the text.
    m_position = closed ? end + 1 : end;

    if (operands.empty()) return nullptr;
    // A lone operand ignores the operators beside it, so "[-5]" is 5.
    if (operands.size() == 1) return CoordinateExpression::InitOperand(std::move(operands[0]));
    return BuildCoordinateExpression(std::move(operands), std::move(operators));
}

} // namespace

std::unique_ptr<CoordinateExpression> ParseCoordinateExpression(std::wstring& text, IVariableManager* variables)
{
    ExpressionReader reader(text, variables);
    auto expression = reader.Read(0);
    if (reader.IsTooDeep()) {
        if (g_pLog)
            g_pLog->Printf("ParseCoordinateExpression: parentheses nested deeper than %d levels; the coordinate is ignored",
                           kMaxCoordinateNesting);
        text.clear();
        return nullptr;
    }
    // For "1+2)+3" the position is 4, so the expression is 1+2 and the text left is "+3".
    text.erase(0, reader.GetPosition());
    return expression;
}

std::unique_ptr<DynamicCoordinate> ParseCoordinateGroup(std::wstring text, IVariableManager* variables)
{
    // The first ':' splits a range: "10:" gives a minimum of 10 and a null maximum. A range is
    // built even when both ends are null, and text left after a ')' in either end is dropped with
    // the local strings.
    text.erase(std::remove(text.begin(), text.end(), L' '), text.end());
    const std::size_t colon = text.find(L':');
    if (colon != std::wstring::npos) {
        std::wstring minimum = text.substr(0, colon);
        std::wstring maximum = text.substr(colon + 1);
        return DynamicCoordinate::InitRange(ParseCoordinateExpression(minimum, variables),
                                            ParseCoordinateExpression(maximum, variables));
    }
    auto expression = ParseCoordinateExpression(text, variables);
    return expression ? DynamicCoordinate::InitExpression(std::move(expression)) : nullptr;
}

} // namespace QvLib
