// Line mechanics shared by the channel text writers of the model and the
// variables.
#pragma once

#include "Utils/TextUtils.h"

#include <ostream>

namespace QvLib {

// Two blanks per level; nothing for level 0 or less.
inline void WriteIndentation(std::wostream& stream, int level) { QvUtils::WriteIndent(stream, level); }

// A line ends with the stream's newline and a flush.
inline void EndLine(std::wostream& stream) { stream << std::endl; }

} // namespace QvLib
