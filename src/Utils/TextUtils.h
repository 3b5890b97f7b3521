// Text helpers both programs use: UTF-8 conversion, the HTML character
// entities that channel texts and feeds carry, marked-up text reduced to
// plain text, white-space tests, MD5 in hexadecimal, rounding, the
// indentation of the channel text writers and the settings' user agent.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

namespace QvUtils {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

// Decodes "&amp;", "&quot;", "&apos;", "&lt;", "&gt;", "&nbsp;" (an ordinary
// blank), names compared without case, and decimal references "&#n;" (a
// reference of 0 produces nothing). Anything else is copied as it stands.
std::wstring DecodeEntitiesW(const wchar_t* text); // empty for null; a copy when there is no '&'
std::wstring DecodeEntities(const std::wstring& text);
// At most count - 1 characters and a terminator.
void DecodeEntitiesToBuffer(wchar_t* buffer, std::size_t count, const wchar_t* text);
// Every '&' written as "&amp;": whatever the text holds, DecodeEntities gives
// it back unchanged.
std::wstring EncodeAmpersands(std::wstring_view text);

// What a '<' or '>' that starts or ends no tag is: by default it counts as
// one (a stray '>' ends a tag that never began, so "5 > 3" loses it); with
// Keep it is text, and only a '<' followed by a letter, '/', '!' or '?' and
// closed by a later '>' starts a tag.
enum class StrayBrackets { Drop, Keep };

// Drops tags, tabs, carriage returns and the blanks that start a line;
// keeps line feeds and the blanks after visible text of the same line (also
// inside a tag).
std::wstring StripMarkupTags(const std::wstring& text, StrayBrackets strays = StrayBrackets::Drop);

// True when the text is not null and holds a character that is not white space.
bool HasNonSpaceTextA(const char* text);
bool HasNonSpaceTextW(const wchar_t* text);

// The MD5 digest of the text's bytes as 32 lowercase hexadecimal digits and
// a terminator; the buffer holds at least 33 characters.
void Md5HexDigest(char* buffer, const char* text);

double AbsDouble(double x);
// Halves away from zero (2.5 gives 3, -2.5 gives -3); values beyond the
// 32-bit range give its ends, not-a-number gives 0.
int RoundHalfAwayFromZero(double x);

// Two blanks per level; nothing for 0 or less.
void WriteIndent(std::ostream& out, int count);
void WriteIndent(std::wostream& out, int count);

std::wstring GetDefaultUserAgent();

} // namespace QvUtils
