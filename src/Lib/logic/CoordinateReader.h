// The text of a coordinate inside square brackets, read into the
// expression trees of DynamicCoordinates.h. The channel reader hands over
// the inner text of a bracket group; plain numbers and variables outside
// brackets are its own.
#pragma once

#include "Lib/logic/DynamicCoordinates.h"

#include <memory>
#include <string>

namespace QvLib {

class IVariableManager;

// Parentheses nest at most this deep, as deep as the groups of channel text
// may: a deeper coordinate is refused with a log line, since reading,
// evaluating and writing it descend once per level.
constexpr int kMaxCoordinateNesting = 64;

// The inner text of "[...]": blanks removed everywhere, then a range when
// it holds ':' (either end may be missing), else an expression; null when
// the text holds no operand. Variables are registered with the given
// variables (may be null). The text is read in one pass.
std::unique_ptr<DynamicCoordinate> ParseCoordinateGroup(std::wstring text, IVariableManager* variables);

// Reads one expression from the front of the text and leaves in it what
// follows: after a closing ')' the rest of the text, else nothing. Null when
// there is no operand, and null with nothing left for parentheses nested
// deeper than kMaxCoordinateNesting (logged).
std::unique_ptr<CoordinateExpression> ParseCoordinateExpression(std::wstring& text, IVariableManager* variables);

} // namespace QvLib
