// printf-style formatting with the Windows rules the system's texts are
// written in, type-safe: the arguments are captured with their C++ types, so
// a narrow text given to a wide format (or the other way round) is converted
// (UTF-8), a missing argument prints nothing, and nothing depends on the
// process locale. Integer conversions read the argument at the width the
// format gives (none or l: 32 bits, h: 16, hh: 8, ll, I64, j: 64, z, I, t:
// pointer size), as the C library would. %n is never honoured.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace QvPlatform::fmt {

class Arg {
public:
    enum class Kind { Int, UInt, Double, Narrow, Wide, Pointer };

    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T>)
    Arg(T v) : m_kind(Kind::Int), m_int(static_cast<std::int64_t>(v)) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T>)
    Arg(T v) : m_kind(Kind::UInt), m_uint(static_cast<std::uint64_t>(v)) {}
    template <class T>
        requires std::is_enum_v<T>
    Arg(T v) : Arg(static_cast<std::underlying_type_t<T>>(v)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    Arg(T v) : m_kind(Kind::Double), m_double(static_cast<double>(v)) {}

    Arg(const char* s) : m_kind(Kind::Narrow), m_narrow(s ? std::string_view(s) : std::string_view()), m_null(!s) {}
    Arg(char* s) : Arg(static_cast<const char*>(s)) {}
    Arg(std::string_view s) : m_kind(Kind::Narrow), m_narrow(s) {}
    Arg(const std::string& s) : m_kind(Kind::Narrow), m_narrow(s) {}
    Arg(const wchar_t* s) : m_kind(Kind::Wide), m_wide(s ? std::wstring_view(s) : std::wstring_view()), m_null(!s) {}
    Arg(wchar_t* s) : Arg(static_cast<const wchar_t*>(s)) {}
    Arg(std::wstring_view s) : m_kind(Kind::Wide), m_wide(s) {}
    Arg(const std::wstring& s) : m_kind(Kind::Wide), m_wide(s) {}
    // The string classes (anything with GetString() and GetLength()).
    template <class S>
        requires requires(const S& s) {
            { s.GetString() } -> std::convertible_to<const char*>;
            { s.GetLength() } -> std::convertible_to<int>;
        }
    Arg(const S& s) : Arg(std::string_view(s.GetString(), static_cast<std::size_t>(s.GetLength()))) {}
    template <class S>
        requires requires(const S& s) {
            { s.GetString() } -> std::convertible_to<const wchar_t*>;
            { s.GetLength() } -> std::convertible_to<int>;
        }
    Arg(const S& s) : Arg(std::wstring_view(s.GetString(), static_cast<std::size_t>(s.GetLength()))) {}
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, wchar_t>)
    Arg(T* p) : m_kind(Kind::Pointer), m_uint(reinterpret_cast<std::uintptr_t>(p)) {}
    Arg(std::nullptr_t) : m_kind(Kind::Pointer), m_uint(0) {}

    Kind kind() const { return m_kind; }
    // The argument as an integer conversion of 8, 16, 32 or 64 bits reads
    // it: an integer wraps to that width, as the C library reads it; a
    // double is clamped to the conversion's range and NaN gives 0 (a cast out
    // of range would be undefined).
    std::int64_t AsInt(int bits) const;
    std::uint64_t AsUInt(int bits) const;
    double AsDouble() const;
    std::string_view narrow() const { return m_narrow; }
    std::wstring_view wide() const { return m_wide; }
    bool IsNullText() const { return m_null; }

private:
    Kind m_kind;
    union {
        std::int64_t m_int;
        std::uint64_t m_uint;
        double m_double;
    };
    std::string_view m_narrow;
    std::wstring_view m_wide;
    bool m_null = false;
};

std::string FormatA(const char* format, std::span<const Arg> args);
std::wstring FormatW(const wchar_t* format, std::span<const Arg> args);

template <class... A>
std::string Narrow(const char* format, const A&... args)
{
    const Arg list[] = {Arg(args)..., Arg(0)};
    return FormatA(format, std::span<const Arg>(list, sizeof...(A)));
}

template <class... A>
std::wstring Wide(const wchar_t* format, const A&... args)
{
    const Arg list[] = {Arg(args)..., Arg(0)};
    return FormatW(format, std::span<const Arg>(list, sizeof...(A)));
}

// Copies text into a buffer of size characters; false (and a truncated,
// terminated buffer) when it does not fit.
bool CopyToBuffer(char* buffer, std::size_t size, std::string_view text);
bool CopyToBuffer(wchar_t* buffer, std::size_t size, std::wstring_view text);

} // namespace QvPlatform::fmt

// ---- Windows-named formatting into buffers ----------------------------------

constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);
constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057);

// StringCchPrintf: S_OK, or STRSAFE_E_INSUFFICIENT_BUFFER with the text
// truncated and terminated.
template <class... A>
HRESULT StringCchPrintfA(char* buffer, std::size_t size, const char* format, const A&... args)
{
    if (!buffer || size == 0) return STRSAFE_E_INVALID_PARAMETER;
    return QvPlatform::fmt::CopyToBuffer(buffer, size, QvPlatform::fmt::Narrow(format, args...))
               ? S_OK
               : STRSAFE_E_INSUFFICIENT_BUFFER;
}

template <class... A>
HRESULT StringCchPrintfW(wchar_t* buffer, std::size_t size, const wchar_t* format, const A&... args)
{
    if (!buffer || size == 0) return STRSAFE_E_INVALID_PARAMETER;
    return QvPlatform::fmt::CopyToBuffer(buffer, size, QvPlatform::fmt::Wide(format, args...))
               ? S_OK
               : STRSAFE_E_INSUFFICIENT_BUFFER;
}

// _snprintf_s with _TRUNCATE: the number of characters written, or -1 when
// the text was truncated (the buffer is always terminated).
template <class... A>
int FormatTruncatedA(char* buffer, std::size_t size, const char* format, const A&... args)
{
    if (!buffer || size == 0) return -1;
    const std::string text = QvPlatform::fmt::Narrow(format, args...);
    return QvPlatform::fmt::CopyToBuffer(buffer, size, text) ? static_cast<int>(text.size()) : -1;
}

template <class... A>
int FormatTruncatedW(wchar_t* buffer, std::size_t size, const wchar_t* format, const A&... args)
{
    if (!buffer || size == 0) return -1;
    const std::wstring text = QvPlatform::fmt::Wide(format, args...);
    return QvPlatform::fmt::CopyToBuffer(buffer, size, text) ? static_cast<int>(text.size()) : -1;
}
