// Text conversions and the buffer contracts that the Windows-named functions
// of this folder share, so that every A and W pair is one template.
#pragma once

#include "Platform/Win/Encoding.h"
#include "Platform/Win/WinTypes.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace QvPlatform {

// UTF-8 text as narrow (unchanged) or wide characters.
template <class Ch> std::basic_string<Ch> FromUtf8(std::string_view text)
{
    if constexpr (sizeof(Ch) == 1)
        return std::string(text);
    else
        return Utf8ToWide(text);
}

// Narrow (UTF-8) or wide text as UTF-8; null is empty.
inline std::string ToUtf8(const char* text) { return text ? std::string(text) : std::string(); }
inline std::string ToUtf8(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

// The contract of GetEnvironmentVariable, GetTempPath, GetWindowsDirectory:
// when the text and its terminator fit, they are copied and the length
// without the terminator is returned; otherwise nothing is written and the
// size needed, terminator included, is returned.
template <class Ch> DWORD CopyTextOrNeeded(std::basic_string_view<Ch> text, Ch* buffer, DWORD size)
{
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// At most maxUnits code units of UTF-8 text, never cutting a character.
inline std::string TruncateUtf8(std::string text, std::size_t maxUnits)
{
    if (text.size() <= maxUnits) return text;
    std::size_t end = maxUnits;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// UTF-8 text as Ch, at most maxUnits characters of Ch.
template <class Ch> std::basic_string<Ch> FromUtf8Truncated(std::string_view text, std::size_t maxUnits)
{
    if constexpr (sizeof(Ch) == 1) {
        return TruncateUtf8(std::string(text), maxUnits);
    } else {
        std::wstring wide = Utf8ToWide(text);
        if (wide.size() > maxUnits) wide.resize(maxUnits);
        return wide;
    }
}

} // namespace QvPlatform
