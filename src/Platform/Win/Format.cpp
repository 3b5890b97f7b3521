#include "Platform/Win/Format.h"

#include "Platform/Win/Encoding.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace QvPlatform::fmt {

std::int64_t Arg::AsInt(int bits) const
{
    if (m_kind == Kind::Double) {
        const std::int64_t max = std::numeric_limits<std::int64_t>::max() >> (64 - bits);
        const double limit = std::ldexp(1.0, bits - 1); // max + 1, exact as a double
        if (std::isnan(m_double)) return 0;
        if (m_double >= limit) return max;
        if (m_double <= -limit) return -max - 1;
        return static_cast<std::int64_t>(m_double);
    }
    const int unused = 64 - bits; // sign-extended from the conversion's width
    return static_cast<std::int64_t>(AsUInt(bits) << unused) >> unused;
}

std::uint64_t Arg::AsUInt(int bits) const
{
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max() >> (64 - bits);
    switch (m_kind) {
    case Kind::Int: return static_cast<std::uint64_t>(m_int) & max;
    case Kind::UInt:
    case Kind::Pointer: return m_uint & max;
    case Kind::Double:
        if (!(m_double > 0)) return 0; // NaN and negatives
        return m_double >= std::ldexp(1.0, bits) ? max : static_cast<std::uint64_t>(m_double);
    default: return 0;
    }
}

double Arg::AsDouble() const
{
    switch (m_kind) {
    case Kind::Int: return static_cast<double>(m_int);
    case Kind::UInt: return static_cast<double>(m_uint);
    case Kind::Double: return m_double;
    default: return 0.0;
    }
}

namespace {

struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    int bits = 32;       // width at which an integer argument is read
    char letter = 0; // d i u o x X c C s S f F e E g G a A p %
};

// The C library writes a number in the calling thread's locale, and the
// configuration may give the process one whose decimal point is a comma.
// Formatted texts (channel text, logs, settings) always take the C form, so
// a conversion runs with the C locale for its duration.
class CNumericLocale {
public:
    CNumericLocale() : m_previous(Locale() ? uselocale(Locale()) : static_cast<locale_t>(0)) {}
    ~CNumericLocale()
    {
        if (m_previous) uselocale(m_previous);
    }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    static locale_t Locale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        return c;
    }

    locale_t m_previous;
};

template <class Ch>
std::basic_string<Ch> Widen(std::string_view ascii)
{
    return std::basic_string<Ch>(ascii.begin(), ascii.end());
}

template <class Ch>
class Formatter {
public:
    Formatter(const Ch* format, std::span<const Arg> args) : m_format(format), m_args(args) {}

    std::basic_string<Ch> Run()
    {
        if (!m_format) return {};
        for (const Ch* p = m_format; *p;) {
            if (*p != Ch('%')) {
                m_out += *p++;
                continue;
            }
            const Ch* start = p++;
            if (*p == Ch('%')) {
                m_out += Ch('%');
                ++p;
                continue;
            }
            Conversion conversion;
            if (!Parse(p, conversion)) {
                // Not a conversion we know: keep the text as it stands.
                m_out.append(start, p);
                continue;
            }
            Emit(conversion);
        }
        return std::move(m_out);
    }

private:
    const Arg* Next() { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }

    static constexpr int kMaxWrittenNumber = 999999;

    // Widths and precisions, written or given as arguments, are held to the
    // largest a format can write, so that none makes a text of gigabytes.
    static int Capped(std::int64_t count) { return static_cast<int>(std::min<std::int64_t>(count, kMaxWrittenNumber)); }

    // A width or precision: digits, or * for the next argument, an int as the
    // C library reads it (in 64 bits, so that the most negative int has a
    // positive counterpart). Only the digits are capped here.
    std::int64_t ReadCount(const Ch*& p)
    {
        if (*p == Ch('*')) {
            ++p;
            const Arg* a = Next();
            return a ? a->AsInt(32) : 0;
        }
        int n = 0;
        while (*p >= Ch('0') && *p <= Ch('9'))
            n = Capped(std::int64_t{n} * 10 + (*p++ - Ch('0')));
        return n;
    }

    bool Parse(const Ch*& p, Conversion& conv)
    {
        while (*p == Ch('-') || *p == Ch('+') || *p == Ch(' ') || *p == Ch('#') || *p == Ch('0'))
            conv.flags += static_cast<char>(*p++);
        if (*p == Ch('*') || (*p >= Ch('0') && *p <= Ch('9'))) {
            const std::int64_t width = ReadCount(p);
            if (width < 0) conv.flags += '-'; // a negative width left-justifies
            conv.width = Capped(width < 0 ? -width : width);
        }
        if (*p == Ch('.')) {
            ++p;
            const std::int64_t precision = ReadCount(p);
            conv.precision = precision < 0 ? -1 : Capped(precision); // negative: as if none was given
        }
        // Length modifiers, including the Windows ones.
        if (*p == Ch('h')) {
            ++p;
            conv.bits = 16;
            if (*p == Ch('h')) {
                ++p;
                conv.bits = 8;
            }
        } else if (*p == Ch('l')) {
            ++p;
            if (*p == Ch('l')) {
                ++p;
                conv.bits = 64;
            }
        } else if (*p == Ch('I')) {
            ++p;
            if (p[0] == Ch('6') && p[1] == Ch('4')) {
                p += 2;
                conv.bits = 64;
            } else if (p[0] == Ch('3') && p[1] == Ch('2')) {
                p += 2;
                conv.bits = 32;
            } else {
                conv.bits = 64;
            }
        } else if (*p == Ch('j') || *p == Ch('z') || *p == Ch('t') || *p == Ch('q')) {
            ++p;
            conv.bits = 64;
        } else if (*p == Ch('L') || *p == Ch('w')) {
            ++p;
        }
        static constexpr std::string_view kConversions = "diuoxXcCsSfFeEgGaAp";
        if (*p == 0 || static_cast<std::uint32_t>(*p) > 0x7F ||
            kConversions.find(static_cast<char>(*p)) == std::string_view::npos)
            return false;
        conv.letter = static_cast<char>(*p++);
        return true;
    }

    void Pad(std::basic_string<Ch> body, const Conversion& conv)
    {
        const int len = static_cast<int>(body.size());
        if (conv.width > len) {
            const std::basic_string<Ch> fill(static_cast<std::size_t>(conv.width - len), Ch(' '));
            if (conv.flags.find('-') != std::string::npos)
                body += fill;
            else
                body = fill + body;
        }
        m_out += body;
    }

    std::string CFormat(const Conversion& conv, const char* length, char conversion) const
    {
        // Appended piece by piece: "literal" + std::string draws a false
        // -Wrestrict from g++ 12 in optimised builds.
        std::string s = "%";
        s += conv.flags;
        if (conv.width >= 0) s += std::to_string(conv.width);
        if (conv.precision >= 0) {
            s += '.';
            s += std::to_string(conv.precision);
        }
        s += length;
        s += conversion;
        return s;
    }

    template <class V>
    void EmitNumber(const std::string& cformat, V value)
    {
        const CNumericLocale numeric;
        char small[128];
        int n = std::snprintf(small, sizeof small, cformat.c_str(), value);
        if (n < 0) return;
        if (static_cast<std::size_t>(n) < sizeof small) {
            m_out += Widen<Ch>(std::string_view(small, static_cast<std::size_t>(n)));
            return;
        }
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::snprintf(big.data(), big.size(), cformat.c_str(), value);
        big.resize(static_cast<std::size_t>(n));
        m_out += Widen<Ch>(big);
    }

    void EmitText(const Arg* a, const Conversion& conv)
    {
        std::basic_string<Ch> text;
        if (!a) {
        } else if (a->IsNullText()) {
            text = Widen<Ch>("(null)");
        } else if (a->kind() == Arg::Kind::Narrow) {
            if constexpr (sizeof(Ch) == 1)
                text.assign(a->narrow());
            else
                text = Utf8ToWide(a->narrow());
        } else if (a->kind() == Arg::Kind::Wide) {
            if constexpr (sizeof(Ch) == 1)
                text = WideToUtf8(a->wide());
            else
                text.assign(a->wide());
        }
        if (conv.precision >= 0 && text.size() > static_cast<std::size_t>(conv.precision)) {
            std::size_t cut = static_cast<std::size_t>(conv.precision);
            if constexpr (sizeof(Ch) == 1) // never split a UTF-8 sequence
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
            text.resize(cut);
        }
        Pad(std::move(text), conv);
    }

    void EmitChar(const Arg* a, const Conversion& conv)
    {
        // An int, as the C library reads it; what is no character is U+FFFD.
        const char32_t cp = a ? ScalarOrReplacement(static_cast<char32_t>(a->AsUInt(32))) : 0;
        std::basic_string<Ch> text;
        if (cp != 0) {
            if constexpr (sizeof(Ch) == 1)
                text = WideToUtf8(std::wstring(1, static_cast<wchar_t>(cp)));
            else
                text.assign(1, static_cast<Ch>(cp));
        } else if (a) {
            text.assign(1, Ch(0)); // %c of 0 writes a NUL, as the C library does
        }
        Pad(std::move(text), conv);
    }

    void Emit(const Conversion& conv)
    {
        const char c = conv.letter;
        if (c == 's' || c == 'S') return EmitText(Next(), conv);
        if (c == 'c' || c == 'C') return EmitChar(Next(), conv);
        const Arg* a = Next();
        if (!a) return;
        switch (c) {
        case 'd':
        case 'i': return EmitNumber(CFormat(conv, "ll", 'd'), static_cast<long long>(a->AsInt(conv.bits)));
        case 'u':
        case 'o':
        case 'x':
        case 'X': return EmitNumber(CFormat(conv, "ll", c), static_cast<unsigned long long>(a->AsUInt(conv.bits)));
        case 'p': {
            // Windows writes pointers as upper-case hexadecimal of the full width.
            Conversion p = conv;
            p.flags = "0";
            p.width = static_cast<int>(sizeof(void*) * 2);
            p.precision = -1;
            std::string cformat = CFormat(p, "ll", 'X');
            char buf[32];
            std::snprintf(buf, sizeof buf, cformat.c_str(), static_cast<unsigned long long>(a->AsUInt(64)));
            return Pad(Widen<Ch>(buf), conv);
        }
        default: // floating point
            return EmitNumber(CFormat(conv, "", c), a->AsDouble());
        }
    }

    const Ch* m_format;
    std::span<const Arg> m_args;
    std::size_t m_next = 0;
    std::basic_string<Ch> m_out;
};

template <class Ch>
bool Copy(Ch* buffer, std::size_t size, std::basic_string_view<Ch> text)
{
    if (!buffer || size == 0) return false;
    const bool fits = text.size() < size;
    std::size_t n = fits ? text.size() : size - 1;
    if constexpr (sizeof(Ch) == 1)
        if (!fits)
            while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n * sizeof(Ch));
    buffer[n] = 0;
    return fits;
}

} // namespace

std::string FormatA(const char* format, std::span<const Arg> args) { return Formatter<char>(format, args).Run(); }

std::wstring FormatW(const wchar_t* format, std::span<const Arg> args)
{
    return Formatter<wchar_t>(format, args).Run();
}

bool CopyToBuffer(char* buffer, std::size_t size, std::string_view text) { return Copy(buffer, size, text); }
bool CopyToBuffer(wchar_t* buffer, std::size_t size, std::wstring_view text) { return Copy(buffer, size, text); }

} // namespace QvPlatform::fmt
