// The string syntax of channel text: a quoted string ends at the first double
// quote that no caret ('^') stands before, and a caret always takes the
// character after it with it.
//
// Inline, so that the model and the variables, which write channel text but
// do not link the reader, can use it.
#pragma once

#include "Platform/Win/CString.h"

#include <string>

namespace QvLib {

namespace ChannelEscapeDetail {

constexpr wchar_t kEscape = L'^';

constexpr bool NeedsEscape(wchar_t c) { return c == L'"' || c == kEscape; }

} // namespace ChannelEscapeDetail

// The text with a caret put before every double quote and every caret, so
// that it can be written between double quotes and read back. Nothing else
// changes, line breaks included.
inline CStringW EscapeChannelString(const CStringW& text)
{
    using namespace ChannelEscapeDetail;
    const std::wstring& in = text.Str();
    std::wstring out;
    out.reserve(in.size() + in.size() / 8);
    for (const wchar_t c : in) {
        if (NeedsEscape(c)) out += kEscape;
        out += c;
    }
    return CStringW(std::move(out));
}

// The inverse of EscapeChannelString, read left to right: a caret before a
// caret or a double quote is dropped and that character kept; any other
// caret (as a hand-written text may hold) stays as written.
inline CStringW UnescapeChannelString(const CStringW& text)
{
    using namespace ChannelEscapeDetail;
    const std::wstring& in = text.Str();
    std::wstring out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == kEscape && i + 1 < in.size() && NeedsEscape(in[i + 1])) ++i;
        out += in[i];
    }
    return CStringW(std::move(out));
}

} // namespace QvLib
