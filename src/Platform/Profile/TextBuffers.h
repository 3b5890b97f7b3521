// What the ini and registry functions share: names compared without case,
// blanks trimmed, and the buffer contracts for both character widths (texts
// from the caller converted to wide text, results converted back and copied
// into fixed-size buffers with Windows' truncation rules). Narrow text is
// UTF-8, and a cut never splits a UTF-8 sequence.
#pragma once

#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/WinTypes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QvPlatform::Text {

// Names match as Windows matches them: without case.
inline bool SameName(std::wstring_view a, std::wstring_view b) { return CompareNoCase(a, b) == 0; }

struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareNoCase(a, b) < 0; }
};

// Blanks around names and values in the files.
constexpr std::wstring_view kBlanks = L" \t\r\n\v\f";

inline std::wstring_view TrimLeft(std::wstring_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    return first == std::wstring_view::npos ? std::wstring_view() : s.substr(first);
}

inline std::wstring_view TrimRight(std::wstring_view s)
{
    const auto last = s.find_last_not_of(kBlanks);
    return last == std::wstring_view::npos ? std::wstring_view() : s.substr(0, last + 1);
}

inline std::wstring_view Trim(std::wstring_view s) { return TrimRight(TrimLeft(s)); }

// A caller's text as wide text; null stays null.
inline std::optional<std::wstring> ToWide(const char* s)
{
    if (!s) return std::nullopt;
    return Utf8ToWide(s);
}
inline std::optional<std::wstring> ToWide(const wchar_t* s)
{
    if (!s) return std::nullopt;
    return std::wstring(s);
}

template <class Ch> std::basic_string<Ch> FromWide(std::wstring_view s)
{
    if constexpr (sizeof(Ch) == 1)
        return WideToUtf8(s);
    else
        return std::wstring(s);
}

// The longest prefix of at most n units that ends on a character boundary.
inline std::size_t CutPoint(std::string_view s, std::size_t n)
{
    if (n >= s.size()) return s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}
inline std::size_t CutPoint(std::wstring_view s, std::size_t n) { return std::min(n, s.size()); }

// Copies a text into buffer (size units including the terminator), cut to
// size - 1 units. Returns the units copied; sets ERROR_MORE_DATA when cut.
template <class Ch> DWORD CopyText(std::basic_string_view<Ch> text, Ch* buffer, DWORD size, bool& cut)
{
    cut = false;
    if (!buffer || size == 0) return 0;
    const std::size_t n = CutPoint(text, size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    cut = n < text.size();
    return static_cast<DWORD>(n);
}

// Copies a list as NUL-separated texts with a final extra NUL. When it does
// not fit, the list is cut to size - 2 units and ends with two NULs; the
// result is then the units copied before them (size - 2 for wide text).
// Otherwise the result counts every unit but the final NUL.
template <class Ch> DWORD CopyList(const std::vector<std::basic_string<Ch>>& items, Ch* buffer, DWORD size, bool& cut)
{
    cut = false;
    if (!buffer || size == 0) return 0;
    std::basic_string<Ch> joined;
    for (const auto& item : items) {
        joined += item;
        joined += Ch(0);
    }
    if (joined.size() + 1 <= size) {
        std::copy(joined.begin(), joined.end(), buffer);
        buffer[joined.size()] = 0;
        if (joined.empty() && size > 1) buffer[1] = 0;
        return static_cast<DWORD>(joined.size());
    }
    cut = true;
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    const std::size_t n = CutPoint(std::basic_string_view<Ch>(joined), size - 2);
    std::copy_n(joined.data(), n, buffer);
    buffer[n] = 0;
    buffer[n + 1] = 0;
    return static_cast<DWORD>(n);
}

} // namespace QvPlatform::Text
