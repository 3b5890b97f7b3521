// Text encodings. Wide text is wchar_t (UTF-32 here); narrow text in memory
// is UTF-8, which is also this build's "ANSI code page". Files that were
// written on Windows in a legacy code page are still read correctly: bytes
// that are valid UTF-8 are UTF-8, anything else is decoded with the legacy
// code page (default Windows-1252, setting QV_LEGACY_CODEPAGE). The system
// never writes a legacy code page.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// With the Windows contract: a source length of -1 includes the terminator;
// a destination size of 0 asks for the needed size. Invalid input becomes
// U+FFFD unless the *_ERR_INVALID_CHARS flag asks for failure
// (ERROR_NO_UNICODE_TRANSLATION). CP_ACP, CP_OEMCP and CP_THREAD_ACP are UTF-8.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, wchar_t* dst, int dstSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLength, char* dst, int dstSize,
                        const char* defaultChar, BOOL* usedDefaultChar);

namespace QvPlatform {

// A Unicode scalar value: a code point that is not a surrogate.
constexpr bool IsValidScalar(char32_t cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }
// The value when it is a scalar value, else U+FFFD.
constexpr char32_t ScalarOrReplacement(char32_t cp) { return IsValidScalar(cp) ? cp : U'\uFFFD'; }

// UTF-8 to wide; each invalid sequence becomes one U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Wide to UTF-8; surrogates and values beyond U+10FFFF become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// UTF-16 appended as UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view text);

bool IsValidUtf8(std::string_view bytes);

// The text with every control character (C0, DEL and C1) written out as an
// escape: \n, \r, \t, \xNN for the others below 0x80, \u00NN for C1. Text
// from outside passes through here before it reaches a log, so that it can
// never end a line or forge one. Everything else (also a backslash) stays.
std::string EscapeControlCharacters(std::string_view utf8);
std::wstring EscapeControlCharacters(std::wstring_view text);

// The legacy code page used for bytes that are not UTF-8.
UINT GetLegacyCodePage();
void SetLegacyCodePage(UINT codePage);

// Bytes in the given Windows code page (1252, 1250 ...) to wide text; an
// unknown code page decodes as Windows-1252.
std::wstring DecodeCodePage(std::string_view bytes, UINT codePage);

// "ANSI" text: valid UTF-8 is UTF-8, otherwise the legacy code page.
std::wstring DecodeAnsi(std::string_view bytes);

// A whole text file: a UTF-16 (LE or BE) or UTF-8 byte-order mark decides,
// otherwise the "ANSI" rule. The mark is not part of the result.
std::wstring DecodeTextFile(std::string_view bytes);
// A text file whose lines may differ in encoding (a UTF-8 file that gained a
// line from an editor saving in the legacy code page): as DecodeTextFile,
// except that without a UTF-16 mark each line follows the "ANSI" rule on its
// own. Line ends are kept.
std::wstring DecodeTextFileByLine(std::string_view bytes);

// Counts and offsets in UTF-16 code units, for the limits and text ranges
// that are defined in UTF-16 terms.
std::size_t Utf16Length(std::wstring_view text);
// The index in text of the UTF-16 offset (clamped to the text's end).
std::size_t IndexFromUtf16Offset(std::wstring_view text, std::size_t offset);

// The value of a hexadecimal digit, or -1.
constexpr int HexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

} // namespace QvPlatform
