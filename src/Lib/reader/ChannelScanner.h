// The tokenizer of channel text (.chn files): keywords, words, quoted
// strings, variable references and bracketed groups, read on demand from the
// whole channel held as one wide string. The channel grammar is written in
// the operations below. Malformed text never stops the scanner: unknown
// characters are skipped, unclosed strings and groups run to the end, and
// every read past the end gives the end token.
#pragma once

#include "Lib/model/SlideReference.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace QvLib {

// Token numbers that belong to no keyword.
namespace ChannelToken {
constexpr int kEmptyText = 0;   // the channel text is empty
constexpr int kWord = 1;        // a word that is no keyword
constexpr int kEnd = 2;         // end of the text
constexpr int kString = 10;     // a quoted string
constexpr int kSquareGroup = 100;
constexpr int kRoundGroup = 106;
constexpr int kVariable = 179;  // $name
constexpr int kBraceGroup = 180;
constexpr int kPlus = 209;
// The keywords the scanner and the parser name in their code.
constexpr int kChnl = 48;
constexpr int kSlide = 34;
constexpr int kText = 5;
constexpr int kFont = 11;
constexpr int kColor = 43;
constexpr int kTime = 58;
constexpr int kVarEnd = 177;
constexpr int kNumber = 178;
constexpr int kUri = 181;
constexpr int kLocale = 207;
constexpr int kCounter = 208;
} // namespace ChannelToken

struct ChannelKeyword {
    std::wstring_view text;
    int token;
};

// Every keyword with its token number, sorted by text (case significant).
std::span<const ChannelKeyword> ChannelKeywords();
// The keyword's token number, or ChannelToken::kWord for any other word.
int LookUpChannelKeyword(std::wstring_view word);

// Groups, blocks and conditions nest at most this deep; deeper input is
// refused with a log line instead of being followed.
constexpr int kMaxChannelNesting = 64;

// The integer at the front of the text in the C locale: base 0 takes the
// base from the text (0x hexadecimal, a leading 0 octal, else decimal), a
// sign is allowed, reading stops at the first character that does not fit,
// and the value is clamped to 32 bits; 0 when there is no number.
std::int32_t ChannelInteger(const wchar_t* text, int base = 0);

class ChannelScanner {
public:
    ChannelScanner() = default;

    // Gives the scanner channel text held in memory; no header is checked.
    void SetText(std::wstring text);
    const std::wstring& GetText() const { return m_text; }
    std::size_t GetPosition() const { return m_position; }
    const CStringW& GetTokenText() const { return m_token; }

    // Reads a channel file: CHNL 1003 is UTF-8; any other version is UTF-8
    // when the bytes are valid UTF-8, else the legacy code page. A UTF-8
    // byte-order mark is dropped, CR LF reads as LF and a byte 0x1A ends the
    // text. False (logged) when the file cannot be read, is empty or does not
    // begin with CHNL; else the position stands after the version number.
    bool LoadFile(const CStringW& path);

    // The next token's number; its text is GetTokenText(). A quoted
    // string's text has its escapes (^^ and ^") undone here, once.
    int ScanToken();
    // Back to where the last token began; only the last token can be put back.
    void PutBack();
    // Reads a token: true when it is the given one, else it is put back.
    bool Expect(int token);
    int ScanAndCopy(CStringW& text);

    // Numbers convert the text of any token, in the C locale whatever the
    // process locale; the token is consumed in any case. Integers take their
    // base from the text (0x hexadecimal, a leading 0 octal) and stop at the
    // first character that does not fit; 0 when there is no number.
    std::int32_t ReadInteger();
    std::int32_t ReadHex();
    double ReadFloat();
    // A word gives its integer; any other token is put back and gives none.
    std::optional<std::int32_t> ReadOptionalInteger();

    // Each reads one token and gives its text when it is of the named kind,
    // else none (the token stays consumed).
    std::optional<CStringW> ReadString();
    std::optional<CStringW> ReadVariableName();
    std::optional<CStringW> ReadSquareGroup();
    std::optional<CStringW> ReadRoundGroup();
    std::optional<CStringW> ReadBraceGroup();
    // $name: the name out, false. A string: its text out, true. Anything
    // else: true, text unchanged.
    bool ReadStringOrVariable(CStringW& text);
    // Copies the token text out: $name gives false, a word true; any other
    // token throws std::runtime_error.
    bool ParseNumberOrVariable(CStringW& text);
    // SLIDE n or SLIDE [a/b]; the unset reference (token put back) without SLIDE.
    SlideReference ReadSlideReference();

    // Steps over the character at the position, then reads up to the closing
    // character at depth 0 (an opening character, when given, nests). The
    // position is left on the closing character or at the end.
    CStringW ReadDelimited(std::optional<wchar_t> opening, wchar_t closing);
    // The rest of the line; the position is left on the line feed.
    CStringW ReadRestOfLine();
    // The text up to and including the first occurrence of the terminator,
    // the position after it; without one the rest of the text.
    CStringW ReadUntil(std::wstring_view terminator);
    // The same, but a caret takes the character after it with it, as in a
    // quoted string, so an escaped character never starts the terminator.
    CStringW ReadUntilUnescaped(std::wstring_view terminator);

private:
    int ScanString();
    int ScanVariable();
    // Braces do not nest: a brace group ends at the first closing brace.
    int ScanGroup(std::optional<wchar_t> opening, wchar_t closing, int token);
    int ScanWord();
    // The end of a group whose opening character is at start - 1; the depth
    // is capped when nesting is allowed.
    std::size_t FindGroupEnd(std::size_t start, std::optional<wchar_t> opening, wchar_t closing,
                              bool& tooDeep) const;
    std::optional<CStringW> ReadTokenOf(int token);
    // Moves the position to the end of the terminator found at 'found' (the
    // end of the text when npos) and gives the text passed over.
    CStringW TakeThrough(std::size_t found, std::size_t terminatorSize);

    std::wstring m_text;
    std::size_t m_position = 0;
    std::size_t m_mark = 0;
    CStringW m_token;
};

} // namespace QvLib
