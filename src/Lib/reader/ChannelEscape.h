// The string syntax of channel text: a quoted string ends at the first double
// quote that no caret ('^') stands before, and a caret always takes the
// character after it with it.
#pragma once

#include "Platform/Win/CString.h"

namespace QvLib {

// The text with a caret put before every double quote and every caret, so
// that it can be written between double quotes and read back. Nothing else
// changes, line breaks included.
CStringW EscapeChannelString(const CStringW& text);

// The inverse of EscapeChannelString, read left to right: a caret before a
// caret or a double quote is dropped and that character kept; any other
// caret (as a hand-written text may hold) stays as written.
CStringW UnescapeChannelString(const CStringW& text);

} // namespace QvLib
