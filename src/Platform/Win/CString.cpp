/*
 * Implements the locale-independent character services the string classes call, using ICU's
 * Unicode tables: case-insensitive ordering by simple case folding, upper and lower case mapping,
 * and whitespace tests. Wide text is handled one wchar_t at a time. Narrow text is decoded as
 * UTF-8 code points, with invalid bytes read as U+FFFD, and case mapping re-encodes it.
 */
#include "Platform/Win/CString.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace QvPlatform {
namespace {

// Decodes the next code point of UTF-8 text; invalid bytes read as U+FFFD.
char32_t NextUtf8(std::string_view s, std::size_t& i)
{
    UChar32 c;
    // ICU's macro advances an int32_t offset, so i goes through one and ends just past the decoded
    // sequence, one to four bytes further on.
    int32_t index = static_cast<int32_t>(i);
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), index, static_cast<int32_t>(s.size()), c);
    i = static_cast<std::size_t>(index);
    return static_cast<char32_t>(c);
}

int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

template <class Map>
void MapUtf8(std::string& s, Map map)
{
    // A new buffer is built because a mapped code point may take a different number of bytes; an
    // invalid byte read as U+FFFD comes back as three.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t c = map(NextUtf8(s, i));
        char buf[4];
        int32_t n = 0;
        [[maybe_unused]] UBool error = false;
        U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, static_cast<UChar32>(c), error);
        out.append(buf, static_cast<std::size_t>(n));
    }
    s = std::move(out);
}

} // namespace

int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        const UChar32 x = u_foldCase(static_cast<UChar32>(a[i]), U_FOLD_CASE_DEFAULT);
        const UChar32 y = u_foldCase(static_cast<UChar32>(b[i]), U_FOLD_CASE_DEFAULT);
        if (x != y) return Sign(static_cast<long long>(x) - y);
    }
    // With a shared prefix the shorter string sorts first: "ab" against "ABC" gives -1.
    return Sign(static_cast<long long>(a.size()) - static_cast<long long>(b.size()));
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const UChar32 x = u_foldCase(static_cast<UChar32>(NextUtf8(a, i)), U_FOLD_CASE_DEFAULT);
        const UChar32 y = u_foldCase(static_cast<UChar32>(NextUtf8(b, j)), U_FOLD_CASE_DEFAULT);
        if (x != y) return Sign(static_cast<long long>(x) - y);
    }
    // When one side runs out, the side with bytes left is greater; only the sign of the remaining
    // byte counts matters.
    return Sign(static_cast<long long>(a.size() - i) - static_cast<long long>(b.size() - j));
}

void MakeUpperInPlace(std::wstring& s)
{
    for (auto& c : s) c = static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c)));
}

void MakeLowerInPlace(std::wstring& s)
{
    for (auto& c : s) c = static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c)));
}

void MakeUpperInPlace(std::string& s)
{
    MapUtf8(s, [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

void MakeLowerInPlace(std::string& s)
{
    MapUtf8(s, [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

bool IsSpace(wchar_t c)
{
    if (c < 0x80) return IsSpace(static_cast<char>(c));
    return u_isspace(static_cast<UChar32>(c));
}

} // namespace QvPlatform
