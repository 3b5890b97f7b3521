#include "Lib/logic/CoordinateReader.h"

#include "Lib/logic/VariableManager.h"
#include "Lib/logic/Variables.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <vector>

namespace QvLib {

namespace {

constexpr wchar_t kDelimiters[] = L"+-*/()\"^%$";

using Operands = std::vector<std::shared_ptr<CoordinateOperationArgument>>;
using Operators = std::vector<CoordinateOperator>;

std::size_t FindDelimiter(const std::wstring& text, std::size_t from = 0)
{
    return text.find_first_of(kDelimiters, from);
}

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
std::int32_t ReadDecimal(const std::wstring& text)
{
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - L'0'), std::int64_t{INT_MAX} + 1);
    value = negative ? -value : std::min<std::int64_t>(value, INT_MAX);
    return static_cast<std::int32_t>(value);
}

int IndexOfLetter(wchar_t letter)
{
    static constexpr wchar_t kLetters[] = L"abcdwh";
    const wchar_t* found = std::char_traits<wchar_t>::find(kLetters, 6, static_cast<wchar_t>(std::towlower(letter)));
    return found ? static_cast<int>(found - kLetters) : 0;
}

std::shared_ptr<CoordinateOperationArgument> ParseCoordinateOperand(const std::wstring& text, IVariableManager* variables)
{
    if (text.empty()) return nullptr;
    if (text[0] == L'$') {
        std::wstring name = text;
        name.erase(std::remove(name.begin(), name.end(), L'$'), name.end());
        auto placeholder = std::make_shared<NumberPlaceholder>(CStringW(name));
        if (variables) variables->AddNumberPlaceholder(placeholder);
        return CoordinateOperationArgument::InitNumber(std::move(placeholder));
    }
    if (text[0] == L'"') {
        const std::size_t close = text.find(L'"', 1);
        if (close == std::wstring::npos) return nullptr;
        const int index = close + 1 < text.size() ? IndexOfLetter(text[close + 1]) : 0;
        return CoordinateOperationArgument::InitName(CStringW(text.substr(1, close - 1)), index);
    }
    return CoordinateOperationArgument::InitNumber(std::make_shared<Number>(ReadDecimal(text)));
}

// Combines a flat sequence in pairs from the left, round after round, with
// no precedence: a b c d with o1 o2 o3 give (a o1 b) o2 (c o3 d).
std::unique_ptr<CoordinateExpression> BuildCoordinateExpression(Operands operands, Operators operators)
{
    while (operands.size() > 1) {
        Operands nextOperands;
        Operators nextOperators;
        for (std::size_t k = 0; 2 * k + 1 < operands.size(); ++k) {
            if (2 * k < operators.size())
                nextOperands.push_back(CoordinateOperationArgument::InitExpression(
                    CoordinateExpression::InitBinary(operators[2 * k], operands[2 * k], operands[2 * k + 1])));
            if (2 * k + 1 < operators.size()) nextOperators.push_back(operators[2 * k + 1]);
        }
        if (operands.size() % 2 == 1) nextOperands.push_back(operands.back());
        operands = std::move(nextOperands);
        operators = std::move(nextOperators);
    }
    if (operands.empty() || operands[0]->GetKind() != CoordinateOperationArgument::Kind::Expression) return nullptr;
    return operands[0]->GetExpression()->Clone();
}

} // namespace

std::unique_ptr<CoordinateExpression> ParseCoordinateExpression(std::wstring& text, IVariableManager* variables)
{
    Operands operands;
    Operators operators;
    const auto addOperand = [&](std::shared_ptr<CoordinateOperationArgument> operand) {
        if (operand) operands.push_back(std::move(operand));
    };
    std::size_t p = FindDelimiter(text);
    bool closed = false;
    while (p != std::wstring::npos && !closed) {
        const wchar_t c = text[p];
        if (c == L'$') {
            p = FindDelimiter(text, p + 1);
        } else if (c == L'"') {
            const std::size_t close = text.find(L'"', p + 1);
            p = close == std::wstring::npos ? close : FindDelimiter(text, close + 1);
        } else if (c == L'(') {
            text.erase(0, p + 1);
            if (auto inner = ParseCoordinateExpression(text, variables))
                operands.push_back(CoordinateOperationArgument::InitExpression(std::move(inner)));
            p = FindDelimiter(text);
        } else if (c == L')') {
            closed = true;
        } else {
            addOperand(ParseCoordinateOperand(text.substr(0, p), variables));
            operators.push_back(OperatorOf(c));
            text.erase(0, p + 1);
            p = FindDelimiter(text);
        }
    }
    addOperand(ParseCoordinateOperand(text.substr(0, closed ? p : text.size()), variables));
    text.erase(0, closed ? p + 1 : text.size());

    if (operands.empty()) return nullptr;
    // A lone operand ignores the operators beside it, so "[-5]" is 5.
    if (operands.size() == 1) return CoordinateExpression::InitOperand(std::move(operands[0]));
    return BuildCoordinateExpression(std::move(operands), std::move(operators));
}

std::unique_ptr<DynamicCoordinate> ParseCoordinateGroup(std::wstring text, IVariableManager* variables)
{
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
