/*
 * Converts text between UTF-8 and wide form, decodes and encodes HTML entities, reduces marked-up
 * text to plain text, and provides small helpers for white-space tests, MD5, rounding and
 * indentation. DecodeEntitiesToBuffer does the decoding. DecodeEntities gives it a buffer one
 * longer than the input, which is always enough, since each entity yields at most one character
 * and other characters copy one for one. DecodeEntitiesW skips the work when no '&' occurs.
 * StripMarkupTags makes one pass, keeping a tag depth and a flag for whether the current line has
 * visible text yet.
 */
#include "Utils/TextUtils.h"

#include "Platform/Crypto/Md5.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <vector>

namespace QvUtils {
namespace {

// The full entity text, '&' and ';' included, and the one character it yields.
struct Entity {
    std::wstring_view name;
    wchar_t character;
};

// Names are compared without case, so "&AMP;" decodes too; the first name that matches is used.
constexpr Entity kEntities[] = {
    {L"&amp;", L'&'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&nbsp;", L' '},
};

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && QvPlatform::CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// The character of a decimal reference: wide characters hold every code
// point here, so the value is kept whole; what is no character becomes U+FFFD.
wchar_t CharacterOfReference(unsigned long value)
{
    // Values above U+10FFFF and surrogate halves (D800 to DFFF) become U+FFFD.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return L'\uFFFD';
    return static_cast<wchar_t>(value);
}

} // namespace

std::wstring Utf8ToWide(const std::string& text) { return QvPlatform::Utf8ToWide(text); }
std::string WideToUtf8(const std::wstring& text) { return QvPlatform::WideToUtf8(text); }

void DecodeEntitiesToBuffer(wchar_t* buffer, std::size_t count, const wchar_t* text)
{
    // A null or empty buffer gets nothing; a null text decodes as the empty text.
    if (!buffer || count == 0) return;
    std::size_t written = 0;
    const std::wstring_view source(text ? text : L"");
    std::size_t position = 0;
    // The loop stops once only the terminator's place is left, so a long text is cut there.
    while (written + 1 < count && position < source.size()) {
        const std::wstring_view rest = source.substr(position);
        if (rest.front() == L'&') {
            bool matched = false;
            for (const auto& entity : kEntities) {
                if (StartsWithNoCase(rest, entity.name)) {
                    buffer[written++] = entity.character;
                    position += entity.name.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
            // Only decimal references "&#digits;" are decoded: "&#65;" gives 'A' and consumes five
            // characters. "&#x41;" or digits without a closing ';' leave the '&' to be copied as
            // text, and reading resumes at the next character.
            if (rest.size() >= 2 && rest[1] == L'#') {
                std::size_t end = 2;
                unsigned long value = 0;
                while (end < rest.size() && rest[end] >= L'0' && rest[end] <= L'9') {
                    value = std::min<unsigned long>(value * 10 + static_cast<unsigned long>(rest[end] - L'0'),
                                                    0x110000); // beyond every code point; stops growing
                    ++end;
                }
                if (end < rest.size() && rest[end] == L';') {
                    // "&#;" and "&#0;" are consumed and produce nothing; the capped value 0x110000
                    // becomes U+FFFD.
                    if (value != 0) buffer[written++] = CharacterOfReference(value);
                    position += end + 1;
                    continue;
                }
            }
        }
        buffer[written++] = rest.front();
        ++position;
    }
    // written is always below count here, so the terminator fits.
    buffer[written] = 0;
}

std::wstring DecodeEntities(const std::wstring& text)
{
    std::vector<wchar_t> buffer(text.size() + 1);
    DecodeEntitiesToBuffer(buffer.data(), buffer.size(), text.c_str());
    return std::wstring(buffer.data());
}

std::wstring EncodeAmpersands(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (c == L'&')
            out += L"&amp;";
        else
            out += c;
    }
    return out;
}

std::wstring DecodeEntitiesW(const wchar_t* text)
{
    if (!text) return {};
    if (!std::wcschr(text, L'&')) return text;
    return DecodeEntities(text);
}

namespace {

// Whether the '<' at the index starts a tag: a letter, '/', '!' or '?'
// follows it, and a '>' closes it later.
bool StartsTag(const std::wstring& text, std::size_t at)
{
    // A '<' that ends the text starts no tag.
    if (at + 1 >= text.size()) return false;
    const wchar_t next = text[at + 1];
    const bool tagLike = (next >= L'a' && next <= L'z') || (next >= L'A' && next <= L'Z') || next == L'/' ||
                         next == L'!' || next == L'?';
    return tagLike && text.find(L'>', at + 2) != std::wstring::npos;
}

} // namespace

std::wstring StripMarkupTags(const std::wstring& text, StrayBrackets strays)
{
    std::wstring out;
    out.reserve(text.size());
    // Whether the current line has visible text yet; blanks before it are dropped, and each line
    // feed resets it.
    bool visible = false;
    // Characters are written only while depth is below 1. With Drop, a stray '>' takes depth below
    // zero, and text still shows there.
    int depth = 0;
    const auto character = [&](wchar_t c) {
        if (depth >= 1) return;
        out += c;
        visible = true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // Kept, a bracket that starts or ends no tag is an ordinary character.
        if (strays == StrayBrackets::Keep &&
            ((c == L'<' && (depth > 0 || !StartsTag(text, i))) || (c == L'>' && depth == 0))) {
            character(c);
            continue;
        }
        switch (c) {
        // Line feeds are kept even inside a tag.
        case L'\n':
            out += c;
            visible = false;
            break;
        case L'\t':
        case L'\r':
            break;
        case L' ':
            if (visible) out += c;
            break;
        case L'<':
            ++depth;
            break;
        case L'>':
            --depth;
            break;
        default:
            character(c);
            break;
        }
    }
    return out;
}

bool HasNonSpaceTextA(const char* text)
{
    if (!text) return false;
    for (; *text; ++text)
        if (!QvPlatform::IsSpace(*text)) return true;
    return false;
}

bool HasNonSpaceTextW(const wchar_t* text)
{
    if (!text) return false;
    for (; *text; ++text)
        if (!QvPlatform::IsSpace(*text)) return true;
    return false;
}

void Md5HexDigest(char* buffer, const char* text)
{
    if (!buffer) return;
    // A null text is digested as the empty text.
    const std::string hex = QvPlatform::Md5Hex(text ? std::string_view(text) : std::string_view());
    std::memcpy(buffer, hex.c_str(), hex.size() + 1);
}

double AbsDouble(double x) { return std::fabs(x); }

int RoundHalfAwayFromZero(double x)
{
    if (std::isnan(x)) return 0;
    // 2.5 gives trunc(3.0) = 3, -2.5 gives trunc(-3.0) = -3, and 2.4 gives trunc(2.9) = 2.
    const double rounded = std::trunc(x < 0 ? x - 0.5 : x + 0.5);
    // The ends are checked before the cast, since converting an out-of-range double to int is
    // undefined.
    if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(rounded);
}

void WriteIndent(std::ostream& out, int count)
{
    for (int i = 0; i < count; ++i)
        out << "  ";
}

void WriteIndent(std::wostream& out, int count)
{
    for (int i = 0; i < count; ++i)
        out << L"  ";
}

std::wstring GetDefaultUserAgent()
{
    return L"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 1.0.3705)";
}

} // namespace QvUtils
