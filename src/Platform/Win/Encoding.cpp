/*
 * Converts between UTF-8, wide text (one wchar_t per code point) and Windows code pages.
 * Utf8ToWide and IsValidUtf8 share DecodeUtf8At, which validates one sequence and reports how many
 * bytes to replace when it fails; all UTF-8 output goes through AppendUtf8, which turns non-scalar
 * values into U+FFFD. Text files are decoded by their byte-order mark, or else by the "ANSI" rule
 * in DecodeAnsi: valid UTF-8 stays UTF-8, and anything else goes to DecodeCodePage with the legacy
 * code page, which is read once from the environment and cached in an atomic. DecodeCodePage uses
 * a table for Windows-1252 and ICU for other code pages. The Windows-style MultiByteToWideChar and
 * WideCharToMultiByte are built on these functions.
 */
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Wipe.h"

#include "Platform/Win/Error.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>

namespace QvPlatform {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 when the
// bytes there do not start a valid sequence (the caller then replaces the
// maximal invalid subpart, which is at least one byte).
std::size_t DecodeUtf8At(std::string_view bytes, std::size_t i, char32_t& cp, std::size_t& invalidLength)
{
    // Requires i < bytes.size(); the caller guarantees this.
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 leads are rejected because they could only encode overlong ASCII, and leads above
    // F4 would give values beyond U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F;
        // After E0, a second byte of at least A0 rules out overlong forms below U+0800; after ED,
        // a second byte of at most 9F rules out surrogates.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07;
        // F0 needs at least 90 so the form is not overlong, and F4 allows at most 8F so the value
        // stays at or below U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        invalidLength = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k <= need; ++k) {
        // A sequence cut off by the end of the input counts as invalid, the same as a bad
        // continuation byte.
        if (i + k >= bytes.size()) break;
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        // Only the first continuation byte has the narrowed range; the later ones take any 80 to
        // BF.
        const unsigned char l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) break;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (k <= need) {
        // For example, E2 82 41 stops at k = 2 because 41 is not a continuation byte, so E2 82
        // becomes one U+FFFD and 41 is decoded next as 'A'.
        invalidLength = k; // the lead byte and the continuation bytes that fitted
        return 0;
    }
    return need + 1;
}

template <class String> void AppendUtf8(String& out, char32_t cp)
{
    cp = ScalarOrReplacement(cp);
    // For example, U+20AC takes the three-byte branch: E0|2, 80|02, 80|2C give E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned bytes map to the C1
// control of the same value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::wstring DecodeCp1252(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Outside 80 to 9F, each byte is the code point of the same value.
        out += (b >= 0x80 && b <= 0x9F) ? static_cast<wchar_t>(kCp1252High[b - 0x80]) : static_cast<wchar_t>(b);
    }
    return out;
}

UINT LegacyCodePageFromEnvironment()
{
    if (const char* v = std::getenv("QV_LEGACY_CODEPAGE")) {
        char* end = nullptr;
        unsigned long cp = std::strtoul(v, &end, 10);
        // Only a whole decimal number from 1 to 65535 is accepted; an empty value, trailing
        // characters or 0 fall back to 1252.
        if (end != v && *end == 0 && cp > 0 && cp < 65536) return static_cast<UINT>(cp);
    }
    return 1252;
}

// 0 means the environment has not been read yet; GetLegacyCodePage fills the value in on first
// use.
std::atomic<UINT> g_legacyCodePage{0};

// The length of the run of ASCII bytes at the front, eight bytes at a time:
// channel and configuration files are mostly ASCII.
std::size_t AsciiRun(std::string_view bytes)
{
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        // memcpy reads the word without an unaligned or type-punned load.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & kHighBits) break;
    }
    // Finishes the tail and also finds the exact stop inside the word whose high bits were set.
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    // Never more characters than bytes: written in place, then cut to size.
    std::wstring out(text.size(), L'\0');
    wchar_t* next = out.data();
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            *next++ = static_cast<wchar_t>(byte);
            ++i;
            continue;
        }
        char32_t cp = 0;
        std::size_t invalid = 0;
        // On failure, invalid is at least 1, so the loop always advances.
        if (const std::size_t n = DecodeUtf8At(text, i, cp, invalid)) {
            *next++ = static_cast<wchar_t>(cp);
            i += n;
        } else {
            *next++ = kReplacement;
            i += invalid;
        }
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return out;
}

template <class String> String WideToUtf8As(std::wstring_view text)
{
    String out;
    out.reserve(text.size());
    for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::string WideToUtf8(std::wstring_view text) { return WideToUtf8As<std::string>(text); }

SecretString WideToUtf8Secret(std::wstring_view text) { return WideToUtf8As<SecretString>(text); }

void AppendUtf16AsUtf8(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined into one value: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate reaches AppendUtf8 unchanged and
        // becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        AppendUtf8(out, c);
    }
}

namespace {

// The escape of a control character, or none for any other.
std::optional<std::string> ControlEscape(char32_t c)
{
    switch (c) {
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    default: break;
    }
    char text[8];
    // For example, ESC (0x1B) becomes "\x1B".
    if (c < 0x20 || c == 0x7F) {
        std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned>(c));
        return text;
    }
    if (c >= 0x80 && c <= 0x9F) {
        std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
        return text;
    }
    return std::nullopt;
}

} // namespace

std::string EscapeControlCharacters(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // C1 characters are two bytes in UTF-8: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (const auto escape = ControlEscape(next); escape && next >= 0x80) {
                out += *escape;
                ++i;
                continue;
            }
        }
        // Other bytes at or above 0x80 are copied unchanged, so multi-byte characters pass through
        // intact.
        if (const auto escape = byte < 0x80 ? ControlEscape(byte) : std::nullopt)
            out += *escape;
        else
            out += utf8[i];
    }
    return out;
}

std::wstring EscapeControlCharacters(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (const auto escape = ControlEscape(static_cast<char32_t>(c)))
            out.append(escape->begin(), escape->end());
        else
            out += c;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        // substr only makes a view, so skipping ASCII runs copies no bytes.
        if (const std::size_t ascii = AsciiRun(bytes.substr(i))) {
            i += ascii;
            continue;
        }
        char32_t cp;
        std::size_t invalid = 0;
        std::size_t n = DecodeUtf8At(bytes, i, cp, invalid);
        // Any invalid sequence makes the whole input invalid, including one cut off at the end.
        if (!n) return false;
        i += n;
    }
    return true;
}

UINT GetLegacyCodePage()
{
    UINT cp = g_legacyCodePage.load(std::memory_order_relaxed);
    // If two threads both find 0, each reads the environment and stores the same value.
    // SetLegacyCodePage(0) makes the next call read the environment again.
    if (cp == 0) {
        cp = LegacyCodePageFromEnvironment();
        g_legacyCodePage.store(cp, std::memory_order_relaxed);
    }
    return cp;
}

void SetLegacyCodePage(UINT codePage) { g_legacyCodePage.store(codePage, std::memory_order_relaxed); }

std::wstring DecodeCodePage(std::string_view bytes, UINT codePage)
{
    // These four code pages all mean UTF-8 in this build.
    if (codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP)
        return Utf8ToWide(bytes);
    if (codePage == 1252 || bytes.empty()) return DecodeCp1252(bytes);

    // ICU is asked for "windows-" plus the number, such as "windows-1250"; if the converter cannot
    // be opened, Windows-1252 is used.
    const std::string name = "windows-" + std::to_string(codePage);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open(name.c_str(), &status), ucnv_close);
    if (U_FAILURE(status) || !conv) return DecodeCp1252(bytes);

    // Two UTF-16 units per byte, plus one unit of room for a terminator.
    std::u16string utf16(bytes.size() * 2 + 1, u'\0');
    status = U_ZERO_ERROR;
    int32_t len = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(utf16.data()),
                                static_cast<int32_t>(utf16.size()), bytes.data(), static_cast<int32_t>(bytes.size()),
                                &status);
    // Any ICU failure, including a buffer overflow, falls back to Windows-1252 for the whole
    // input.
    if (U_FAILURE(status)) return DecodeCp1252(bytes);
    std::wstring out;
    out.reserve(static_cast<std::size_t>(len));
    for (int32_t i = 0; i < len; ++i) {
        char32_t c = utf16[static_cast<std::size_t>(i)];
        // wchar_t holds a whole code point here, so a surrogate pair becomes one character.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < len) {
            char32_t d = utf16[static_cast<std::size_t>(i) + 1];
            if (d >= 0xDC00 && d <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                ++i;
            }
        }
        out += static_cast<wchar_t>(c);
    }
    return out;
}

std::wstring DecodeAnsi(std::string_view bytes)
{
    if (IsValidUtf8(bytes)) return Utf8ToWide(bytes);
    return DecodeCodePage(bytes, GetLegacyCodePage());
}

std::wstring DecodeTextFile(std::string_view bytes)
{
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    // After a UTF-8 mark, the rest is decoded as UTF-8 only; invalid bytes become U+FFFD and are
    // never tried in the legacy code page.
    if (starts("\xEF\xBB\xBF")) return Utf8ToWide(bytes.substr(3));
    const bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
    if (le || be) {
        std::wstring out;
        out.reserve(bytes.size() / 2);
        auto unit = [&](std::size_t i) -> char32_t {
            const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            return le ? (a | (b << 8)) : ((a << 8) | b);
        };
        // Starts after the 2-byte mark; a final odd byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t c = unit(i);
            // i + 3 < size makes sure the following unit is complete before it is read.
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
                char32_t d = unit(i + 2);
                if (d >= 0xDC00 && d <= 0xDFFF) {
                    out += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                    i += 2;
                    continue;
                }
            }
            // Units that are not surrogates pass through unchanged.
            out += static_cast<wchar_t>(ScalarOrReplacement(c)); // a lone surrogate
        }
        return out;
    }
    return DecodeAnsi(bytes);
}

std::wstring DecodeTextFileByLine(std::string_view bytes)
{
    // UTF-16 cannot be cut at single CR or LF bytes, so it goes through the whole-file path.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return DecodeTextFile(bytes);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::wstring out;
    out.reserve(bytes.size());
    // CR and LF are never part of a multi-byte character in UTF-8 or in a
    // legacy code page, so cutting at them splits no character.
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n"), bytes.size());
        out += DecodeAnsi(bytes.substr(0, end));
        // A run of line-end bytes is copied as it is: "a\r\n\r\nb" decodes "a", appends the four
        // line-end characters, then decodes "b".
        const std::size_t next = std::min(bytes.find_first_not_of("\r\n", end), bytes.size());
        out.append(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.begin() + static_cast<std::ptrdiff_t>(next));
        bytes.remove_prefix(next);
    }
    return out;
}

std::size_t Utf16Length(std::wstring_view text)
{
    std::size_t n = 0;
    for (wchar_t c : text) n += (static_cast<char32_t>(c) > 0xFFFF) ? 2 : 1;
    return n;
}

std::size_t IndexFromUtf16Offset(std::wstring_view text, std::size_t offset)
{
    std::size_t units = 0, i = 0;
    // An offset that falls inside a surrogate pair rounds up past that character: offset 1 in a
    // text that starts with U+1F600 gives index 1.
    for (; i < text.size() && units < offset; ++i) units += (static_cast<char32_t>(text[i]) > 0xFFFF) ? 2 : 1;
    return i;
}

} // namespace QvPlatform

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, wchar_t* dst, int dstSize)
{
    if (!src || dstSize < 0 || (dstSize > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 counts the terminator, so the result also includes the L'\0' it produces.
    const std::size_t n = srcLength < 0 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLength);
    const std::string_view bytes(src, n);
    const bool utf8 = codePage == CP_UTF8 || codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP;
    // The flag is checked only for the UTF-8 code pages; other code pages ignore it.
    if (utf8 && (flags & MB_ERR_INVALID_CHARS) && !QvPlatform::IsValidUtf8(bytes)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    const std::wstring wide = QvPlatform::DecodeCodePage(bytes, codePage);
    // A destination size of 0 returns the needed count and writes nothing.
    if (dstSize == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<std::size_t>(dstSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(wide.begin(), wide.end(), dst);
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLength, char* dst, int dstSize,
                        const char*, BOOL* usedDefaultChar)
{
    if (!src || dstSize < 0 || (dstSize > 0 && !dst)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // This function never sets the flag to TRUE, and defaultChar is ignored: replacements are
    // always U+FFFD.
    if (usedDefaultChar) *usedDefaultChar = FALSE;
    const std::size_t n = srcLength < 0 ? std::wcslen(src) + 1 : static_cast<std::size_t>(srcLength);
    const std::wstring_view wide(src, n);
    // The check comes before conversion because WideToUtf8 would otherwise silently replace these
    // values.
    const bool invalid = std::any_of(wide.begin(), wide.end(),
                                     [](wchar_t c) { return !QvPlatform::IsValidScalar(static_cast<char32_t>(c)); });
    if (invalid && (flags & WC_ERR_INVALID_CHARS)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    (void)codePage; // every code page this build writes is UTF-8
    const std::string bytes = QvPlatform::WideToUtf8(wide);
    if (dstSize == 0) return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<std::size_t>(dstSize)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}
