// CStringW and CStringA: value-semantic strings with the ATL operations the
// system uses. Narrow text is UTF-8; conversions between the two go through
// UTF-8. Case-insensitive comparison and case mapping use Unicode simple case
// rules, independent of the process locale. Invalid arguments raise
// CAtlException(E_INVALIDARG), as ATL does.
#pragma once

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Format.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

namespace QvPlatform {

// Locale-independent character services shared by the string classes.
int CompareNoCase(std::wstring_view a, std::wstring_view b);
int CompareNoCase(std::string_view a, std::string_view b);
void MakeUpperInPlace(std::wstring& s);
void MakeLowerInPlace(std::wstring& s);
void MakeUpperInPlace(std::string& s);
void MakeLowerInPlace(std::string& s);
bool IsSpace(wchar_t c);
// Only the six ASCII whitespace characters count, with no locale lookup; the wide IsSpace hands
// characters below 0x80 to this one.
inline bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Counts characters up to the first null through char_traits; callers check the pointer for null
// before calling.
template <class Ch>
inline std::size_t TextLength(const Ch* s)
{
    return std::char_traits<Ch>::length(s);
}

} // namespace QvPlatform

// Ch is char or wchar_t and YCHAR is the other width; every constructor or assignment taking YCHAR
// text, or the other CStringT, converts it through Convert. All state is the one string m_s, so
// copies are independent values.
template <class Ch>
class CStringT {
public:
    using XCHAR = Ch;
    using YCHAR = std::conditional_t<sizeof(Ch) == 1, wchar_t, char>;
    using PXSTR = Ch*;
    using PCXSTR = const Ch*;
    using PCYSTR = const YCHAR*;
    using StringType = std::basic_string<Ch>;
    using ViewType = std::basic_string_view<Ch>;

    CStringT() = default;
    CStringT(PCXSTR s) { if (s) m_s = s; }
    CStringT(PCXSTR s, int length)
    {
        // A negative length raises, and so does a null pointer with a positive one; null with zero
        // gives an empty string. Exactly length characters are copied, embedded nulls included.
        if (length < 0) AtlThrow(E_INVALIDARG);
        if (!s && length > 0) AtlThrow(E_INVALIDARG);
        if (s) m_s.assign(s, static_cast<std::size_t>(length));
    }
    CStringT(PCYSTR s) { if (s) m_s = Convert(std::basic_string_view<YCHAR>(s)); }
    CStringT(PCYSTR s, int length)
    {
        // Unlike the same-width form, a null pointer gives an empty string whatever the length,
        // but a negative length still raises.
        if (length < 0) AtlThrow(E_INVALIDARG);
        if (s) m_s = Convert(std::basic_string_view<YCHAR>(s, static_cast<std::size_t>(length)));
    }
    CStringT(const CStringT<YCHAR>& other) : m_s(Convert(other.View())) {}
    // A negative repeat counts as zero, so CStringT('x', -3) is empty.
    explicit CStringT(Ch c, int repeat = 1) : m_s(static_cast<std::size_t>(std::max(repeat, 0)), c) {}
    CStringT(const StringType& s) : m_s(s) {}
    CStringT(StringType&& s) noexcept : m_s(std::move(s)) {}
    explicit CStringT(ViewType s) : m_s(s) {}

    // ---- access ----------------------------------------------------------
    operator PCXSTR() const noexcept { return m_s.c_str(); }
    PCXSTR GetString() const noexcept { return m_s.c_str(); }
    int GetLength() const noexcept { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const noexcept { return m_s.empty(); }
    void Empty() noexcept { m_s.clear(); }
    // The non-const Str hands out the storage itself; changes made through it change this string.
    const StringType& Str() const noexcept { return m_s; }
    StringType& Str() noexcept { return m_s; }
    ViewType View() const noexcept { return m_s; }

    Ch GetAt(int i) const
    {
        if (i < 0 || i >= GetLength()) AtlThrow(E_INVALIDARG);
        return m_s[static_cast<std::size_t>(i)];
    }
    void SetAt(int i, Ch c)
    {
        if (i < 0 || i >= GetLength()) AtlThrow(E_INVALIDARG);
        m_s[static_cast<std::size_t>(i)] = c;
    }
    Ch operator[](int i) const
    {
        // ATL allows reading the terminator.
        if (i < 0 || i > GetLength()) AtlThrow(E_INVALIDARG);
        // For "ab", index 2 reads the terminator Ch(0) from c_str and index 3 raises.
        return m_s.c_str()[i];
    }

    // ---- assignment and concatenation ------------------------------------
    CStringT& operator=(PCXSTR s)
    {
        SetString(s);
        return *this;
    }
    CStringT& operator=(PCYSTR s)
    {
        m_s = s ? Convert(std::basic_string_view<YCHAR>(s)) : StringType();
        return *this;
    }
    CStringT& operator=(const CStringT<YCHAR>& s)
    {
        m_s = Convert(s.View());
        return *this;
    }
    CStringT& operator=(Ch c)
    {
        m_s.assign(1, c);
        return *this;
    }
    CStringT& operator=(const StringType& s)
    {
        m_s = s;
        return *this;
    }
    void SetString(PCXSTR s)
    {
        if (s)
            m_s.assign(s);
        else
            m_s.clear();
    }
    void SetString(PCXSTR s, int length)
    {
        // Same rules as the counted constructor: a negative length, or null with a positive
        // length, raises.
        if (length < 0 || (!s && length > 0)) AtlThrow(E_INVALIDARG);
        if (s)
            m_s.assign(s, static_cast<std::size_t>(length));
        else
            m_s.clear();
    }

    CStringT& operator+=(const CStringT& s)
    {
        m_s += s.m_s;
        return *this;
    }
    CStringT& operator+=(PCXSTR s)
    {
        if (s) m_s += s;
        return *this;
    }
    CStringT& operator+=(PCYSTR s)
    {
        if (s) m_s += Convert(std::basic_string_view<YCHAR>(s));
        return *this;
    }
    CStringT& operator+=(Ch c)
    {
        m_s += c;
        return *this;
    }
    CStringT& operator+=(const StringType& s)
    {
        m_s += s;
        return *this;
    }
    void Append(PCXSTR s) { *this += s; }
    void Append(PCXSTR s, int length)
    {
        if (length < 0 || (!s && length > 0)) AtlThrow(E_INVALIDARG);
        // At most length characters are taken, fewer when s ends first: Append("abc", 10) appends
        // three. The full length of s is measured before clamping, so s must be null-terminated
        // even when length is shorter.
        if (s) m_s.append(s, std::min<std::size_t>(static_cast<std::size_t>(length), QvPlatform::TextLength(s)));
    }
    void Append(const CStringT& s) { m_s += s.m_s; }
    void AppendChar(Ch c) { m_s += c; }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_s + b.m_s); }
    // A null pointer on either side returns the other operand unchanged.
    friend CStringT operator+(const CStringT& a, PCXSTR b) { return b ? CStringT(a.m_s + b) : a; }
    friend CStringT operator+(PCXSTR a, const CStringT& b) { return a ? CStringT(StringType(a) + b.m_s) : b; }
    friend CStringT operator+(const CStringT& a, Ch b) { return CStringT(a.m_s + b); }
    friend CStringT operator+(Ch a, const CStringT& b) { return CStringT(StringType(1, a) + b.m_s); }

    // ---- comparison ------------------------------------------------------
    int Compare(PCXSTR s) const
    {
        if (!s) AtlThrow(E_INVALIDARG);
        // Ordinal comparison by code unit; std::string's result is reduced to -1, 0 or 1.
        const int c = m_s.compare(s);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    int CompareNoCase(PCXSTR s) const
    {
        if (!s) AtlThrow(E_INVALIDARG);
        // Folds case through QvPlatform::CompareNoCase, so narrow text compares by UTF-8 code
        // point.
        return QvPlatform::CompareNoCase(View(), ViewType(s));
    }
    friend bool operator==(const CStringT& a, const CStringT& b) noexcept { return a.m_s == b.m_s; }
    // A null pointer equals nothing, not even an empty string.
    friend bool operator==(const CStringT& a, PCXSTR b) { return b && a.m_s == b; }
    friend bool operator<(const CStringT& a, const CStringT& b) noexcept { return a.m_s < b.m_s; }
    friend bool operator>(const CStringT& a, const CStringT& b) noexcept { return a.m_s > b.m_s; }

    // ---- searching -------------------------------------------------------
    int Find(Ch c, int start = 0) const noexcept
    {
        // A start outside 0 to length minus one gives -1, so an empty string never matches.
        if (start < 0 || start >= GetLength()) return -1;
        return Pos(m_s.find(c, static_cast<std::size_t>(start)));
    }
    int Find(PCXSTR sub, int start = 0) const
    {
        if (!sub) AtlThrow(E_INVALIDARG);
        // Here start may equal the length, so an empty sub is found there: for "abc", Find("", 3)
        // is 3.
        if (start < 0 || start > GetLength()) return -1;
        return Pos(m_s.find(sub, static_cast<std::size_t>(start)));
    }
    int ReverseFind(Ch c) const noexcept { return Pos(m_s.rfind(c)); }
    int FindOneOf(PCXSTR chars) const
    {
        if (!chars) AtlThrow(E_INVALIDARG);
        return Pos(m_s.find_first_of(chars));
    }

    // ---- extraction ------------------------------------------------------
    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    CStringT Mid(int first, int count) const
    {
        // Out-of-range arguments are clamped rather than raising: a negative first counts as 0, a
        // first past the end gives an empty string, and "hello".Mid(3, 10) gives "lo".
        first = std::max(first, 0);
        count = std::max(count, 0);
        if (first > GetLength()) return CStringT();
        count = std::min(count, GetLength() - first);
        return CStringT(m_s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
    }
    CStringT Left(int count) const
    {
        // Counts are clamped to 0 and the length, so Left(-1) is empty and Left(99) is the whole
        // string.
        count = std::clamp(count, 0, GetLength());
        return CStringT(m_s.substr(0, static_cast<std::size_t>(count)));
    }
    CStringT Right(int count) const
    {
        count = std::clamp(count, 0, GetLength());
        return CStringT(m_s.substr(static_cast<std::size_t>(GetLength() - count)));
    }
    CStringT SpanIncluding(PCXSTR chars) const
    {
        if (!chars) AtlThrow(E_INVALIDARG);
        const auto n = m_s.find_first_not_of(chars);
        // The prefix made only of characters in chars: "aabxa" with "ab" gives "aab"; with no
        // other character the whole string is returned.
        return Left(n == StringType::npos ? GetLength() : static_cast<int>(n));
    }
    CStringT SpanExcluding(PCXSTR chars) const
    {
        if (!chars) AtlThrow(E_INVALIDARG);
        const auto n = m_s.find_first_of(chars);
        // The prefix before the first character found in chars, or the whole string when none
        // occurs.
        return Left(n == StringType::npos ? GetLength() : static_cast<int>(n));
    }
    // The next token after start, skipping leading delimiters; start becomes
    // -1 when no token is left.
    CStringT Tokenize(PCXSTR tokens, int& start) const
    {
        if (start < 0) AtlThrow(E_INVALIDARG);
        if (!tokens || !*tokens) {
            if (start < GetLength()) return Mid(start);
        } else if (start < GetLength()) {
            const auto begin = m_s.find_first_not_of(tokens, static_cast<std::size_t>(start));
            if (begin != StringType::npos) {
                auto end = m_s.find_first_of(tokens, begin);
                if (end == StringType::npos) end = m_s.size();
                // start moves past the delimiter that ended the token. For "a,b" with ",": from 0
                // the token is "a" and start becomes 2; from 2 it is "b" and start becomes 4; from
                // 4, past the length, start becomes -1 and the result is empty.
                start = static_cast<int>(end) + 1;
                return CStringT(m_s.substr(begin, end - begin));
            }
        }
        start = -1;
        return CStringT();
    }

    // ---- modification ----------------------------------------------------
    CStringT& MakeUpper()
    {
        // Simple one-to-one mapping per code point; narrow text is re-encoded, so its invalid
        // UTF-8 bytes become U+FFFD.
        QvPlatform::MakeUpperInPlace(m_s);
        return *this;
    }
    CStringT& MakeLower()
    {
        QvPlatform::MakeLowerInPlace(m_s);
        return *this;
    }
    CStringT& MakeReverse()
    {
        // Reverses code units, so a character made of several units has its units reversed too.
        std::reverse(m_s.begin(), m_s.end());
        return *this;
    }
    CStringT& TrimLeft()
    {
        std::size_t i = 0;
        while (i < m_s.size() && QvPlatform::IsSpace(m_s[i])) ++i;
        m_s.erase(0, i);
        return *this;
    }
    CStringT& TrimRight()
    {
        std::size_t n = m_s.size();
        while (n > 0 && QvPlatform::IsSpace(m_s[n - 1])) --n;
        m_s.resize(n);
        return *this;
    }
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& TrimLeft(Ch c)
    {
        // When every character is c, find_first_not_of gives npos and the clamp to the size erases
        // everything.
        m_s.erase(0, std::min(m_s.find_first_not_of(c), m_s.size()));
        return *this;
    }
    CStringT& TrimRight(Ch c)
    {
        const auto n = m_s.find_last_not_of(c);
        // When every character is c the string becomes empty.
        m_s.resize(n == StringType::npos ? 0 : n + 1);
        return *this;
    }
    CStringT& Trim(Ch c) { return TrimRight(c).TrimLeft(c); }
    CStringT& TrimLeft(PCXSTR chars)
    {
        // Null or empty chars leave the string unchanged.
        if (chars && *chars) m_s.erase(0, std::min(m_s.find_first_not_of(chars), m_s.size()));
        return *this;
    }
    CStringT& TrimRight(PCXSTR chars)
    {
        if (chars && *chars) {
            const auto n = m_s.find_last_not_of(chars);
            m_s.resize(n == StringType::npos ? 0 : n + 1);
        }
        return *this;
    }
    CStringT& Trim(PCXSTR chars) { return TrimRight(chars).TrimLeft(chars); }

    int Replace(Ch oldChar, Ch newChar) noexcept
    {
        int count = 0;
        for (auto& c : m_s)
            if (c == oldChar) {
                c = newChar;
                ++count;
            }
        return count;
    }
    int Replace(PCXSTR oldText, PCXSTR newText)
    {
        if (!oldText) AtlThrow(E_INVALIDARG);
        const std::size_t oldLen = QvPlatform::TextLength(oldText);
        // An empty oldText replaces nothing and returns 0.
        if (oldLen == 0) return 0;
        const ViewType replacement = newText ? ViewType(newText) : ViewType();
        int count = 0;
        StringType out;
        std::size_t pos = 0;
        // Each search resumes after the previous match, so matches never overlap: in "aaa",
        // replacing "aa" with "b" gives "ba" and returns 1. A null newText deletes the matches.
        for (std::size_t hit; (hit = m_s.find(oldText, pos, oldLen)) != StringType::npos; pos = hit + oldLen) {
            out.append(m_s, pos, hit - pos);
            out.append(replacement);
            ++count;
        }
        // The string is rebuilt only when something matched; otherwise it is left untouched.
        if (count) {
            out.append(m_s, pos);
            m_s = std::move(out);
        }
        return count;
    }
    int Remove(Ch c)
    {
        const auto before = m_s.size();
        std::erase(m_s, c);
        return static_cast<int>(before - m_s.size());
    }
    int Insert(int index, Ch c) { return Insert(index, StringType(1, c).c_str()); }
    int Insert(int index, PCXSTR s)
    {
        // The index is clamped into the string, a null s inserts nothing, and the new length is
        // returned either way.
        index = std::clamp(index, 0, GetLength());
        if (s) m_s.insert(static_cast<std::size_t>(index), s);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        index = std::max(index, 0);
        // A negative index counts as 0, an index at or past the end changes nothing, and a count
        // running past the end deletes only to the end.
        if (count > 0 && index < GetLength())
            m_s.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
        return GetLength();
    }
    void Truncate(int length)
    {
        // Only shortens: a length above the current one raises.
        if (length < 0 || length > GetLength()) AtlThrow(E_INVALIDARG);
        m_s.resize(static_cast<std::size_t>(length));
    }

    // ---- raw buffer access -----------------------------------------------
    // GetBuffer(n) gives room for n characters and a terminator; after
    // writing, ReleaseBuffer(-1) takes the length up to the terminator.
    PXSTR GetBuffer() { return m_s.data(); }
    PXSTR GetBuffer(int minLength)
    {
        if (minLength < 0) AtlThrow(E_INVALIDARG);
        // The string grows to minLength with null characters and never shrinks here; std::string
        // keeps its own terminator after the last character, which gives the room the comment
        // above promises. The pointer lasts until the string next changes.
        if (static_cast<std::size_t>(minLength) > m_s.size()) m_s.resize(static_cast<std::size_t>(minLength));
        return m_s.data();
    }
    PXSTR GetBufferSetLength(int length)
    {
        if (length < 0) AtlThrow(E_INVALIDARG);
        // Resizes to exactly length, shrinking as well as growing.
        m_s.resize(static_cast<std::size_t>(length));
        return m_s.data();
    }
    void ReleaseBuffer(int newLength = -1)
    {
        if (newLength < 0) {
            // With a negative length the string is cut at the first null, and stays whole when
            // there is none; an explicit length may not exceed the current size.
            const auto end = std::find(m_s.begin(), m_s.end(), Ch(0));
            m_s.resize(static_cast<std::size_t>(end - m_s.begin()));
        } else {
            if (static_cast<std::size_t>(newLength) > m_s.size()) AtlThrow(E_INVALIDARG);
            m_s.resize(static_cast<std::size_t>(newLength));
        }
    }
    void ReleaseBufferSetLength(int length) { ReleaseBuffer(length); }
    void Preallocate(int length)
    {
        // Reserves capacity only; zero or negative lengths are ignored.
        if (length > 0) m_s.reserve(static_cast<std::size_t>(length));
    }

    // ---- formatting ------------------------------------------------------
    template <class... A>
    void Format(PCXSTR format, const A&... args)
    {
        if (!format) AtlThrow(E_INVALIDARG);
        // Format replaces the content while AppendFormat adds to it; a null format raises in both.
        m_s = FormatText(format, args...);
    }
    template <class... A>
    void AppendFormat(PCXSTR format, const A&... args)
    {
        if (!format) AtlThrow(E_INVALIDARG);
        m_s += FormatText(format, args...);
    }

private:
    template <class... A>
    static StringType FormatText(PCXSTR format, const A&... args)
    {
        if constexpr (sizeof(Ch) == 1)
            return QvPlatform::fmt::Narrow(format, args...);
        else
            return QvPlatform::fmt::Wide(format, args...);
    }
    static StringType Convert(std::basic_string_view<YCHAR> s)
    {
        // Narrow strings get UTF-8 from wide text, and wide strings get wide text from UTF-8.
        if constexpr (sizeof(Ch) == 1)
            return QvPlatform::WideToUtf8(s);
        else
            return QvPlatform::Utf8ToWide(s);
    }
    static int Pos(std::size_t p) noexcept { return p == StringType::npos ? -1 : static_cast<int>(p); }

    StringType m_s;
};

using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
using CAtlStringW = CStringW;
using CAtlStringA = CStringA;

// ATL's conversion helpers: a temporary of the other width.
class CW2A {
public:
    // The code page argument is ignored: conversion is always UTF-8. A null source yields a null
    // pointer rather than an empty string, tracked in m_null; the pointer lasts as long as this
    // object.
    explicit CW2A(const wchar_t* s, UINT = CP_UTF8) : m_s(s ? QvPlatform::WideToUtf8(s) : std::string()), m_null(!s) {}
    operator const char*() const noexcept { return m_null ? nullptr : m_s.c_str(); }

private:
    std::string m_s;
    bool m_null;
};

class CA2W {
public:
    // Same rules as CW2A, converting in the other direction.
    explicit CA2W(const char* s, UINT = CP_UTF8) : m_s(s ? QvPlatform::Utf8ToWide(s) : std::wstring()), m_null(!s) {}
    operator const wchar_t*() const noexcept { return m_null ? nullptr : m_s.c_str(); }

private:
    std::wstring m_s;
    bool m_null;
};
