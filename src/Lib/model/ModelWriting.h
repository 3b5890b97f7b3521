// Line pieces shared by the channel text writers of the slide contents,
// references, branches and slide records.
#pragma once

#include "Lib/logic/ChannelWriting.h"
#include "Lib/logic/Values.h"
#include "Lib/reader/ChannelEscape.h"
#include "Platform/Win/CString.h"
#include "Utils/TextUtils.h"

#include <memory>
#include <ostream>

namespace QvLib {

// The text between double quotes, escaped so that the reader finds the end
// of the string and gets the text back unchanged. No line end.
inline void WriteQuoted(std::wostream& out, const CStringW& text)
{
    out << L'"' << EscapeChannelString(text).Str() << L'"';
}

// WriteQuoted for a keyword whose string the reader decodes entities in:
// each '&' written as "&amp;".
inline void WriteQuotedEntityEncoded(std::wostream& out, const CStringW& text)
{
    WriteQuoted(out, CStringW(QvUtils::EncodeAmpersands(text.View())));
}

// An indented line: the keyword (which carries its trailing blank) and the
// text between double quotes.
inline void WriteQuotedLine(std::wostream& out, int level, const wchar_t* keyword, const CStringW& text)
{
    QvUtils::WriteIndent(out, level);
    out << keyword;
    WriteQuoted(out, text);
    EndLine(out);
}

// An indented line holding only the keyword.
inline void WriteKeywordLine(std::wostream& out, int level, const wchar_t* keyword)
{
    QvUtils::WriteIndent(out, level);
    out << keyword;
    EndLine(out);
}

// An indented line: the keyword (which carries its trailing blank) and a
// number in decimal.
template <class Number> void WriteNumberLine(std::wostream& out, int level, const wchar_t* keyword, Number number)
{
    QvUtils::WriteIndent(out, level);
    out << keyword << number;
    EndLine(out);
}

// An indented line: the keyword (which carries its trailing blank) and a held
// value in its own channel form (a constant, or a variable's reference form).
template <class Value> void WriteValueLine(std::wostream& out, int level, const wchar_t* keyword, const Value& value)
{
    QvUtils::WriteIndent(out, level);
    out << keyword;
    value.Write(out, 0);
    EndLine(out);
}

// WriteValueLine when the value is set; nothing without one.
template <class Value>
void WriteValueLineIfSet(std::wostream& out, int level, const wchar_t* keyword, const std::shared_ptr<Value>& value)
{
    if (value) WriteValueLine(out, level, keyword, *value);
}

// WriteValueLine for a keyword whose string the reader decodes entities in
// (file references, branch targets): a constant text with each '&' as "&amp;".
inline void WriteEntityEncodedLine(std::wostream& out, int level, const wchar_t* keyword, const IText& value)
{
    struct Encoded {
        const IText& text;
        void Write(std::wostream& stream, int valueLevel) const { text.WriteEntityEncoded(stream, valueLevel); }
    };
    WriteValueLine(out, level, keyword, Encoded{value});
}

inline void WriteEntityEncodedLineIfSet(std::wostream& out, int level, const wchar_t* keyword,
                                        const std::shared_ptr<IText>& value)
{
    if (value) WriteEntityEncodedLine(out, level, keyword, *value);
}

} // namespace QvLib
