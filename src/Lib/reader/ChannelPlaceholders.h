// Placeholders "[key]" in channel text, filled with values from outside (the
// template push channel fills a template with pushed values): each value is
// written as its place in the text needs it, so that the channel reader
// reads exactly the value there and nothing else. A value that one of its
// places cannot hold whole is refused at every place of its key, which then
// keeps the placeholder as written.
//
// A place is what the reader makes of the placeholder as it scans the text:
// - in a quoted string: quotes and carets are escaped with a caret; line
//   breaks stay. Refused: "<html>" without a "</html>" after it (the reader
//   of rich text would read on past the string).
// - in a brace group ({...}) whose text starts with a quote: as in a string,
//   and "}" is refused (a brace group ends at its first "}").
// - in any other brace group: written as it is; refused: "}", a quote,
//   blanks or line breaks at either end (the group is trimmed and its
//   quotes dropped) and "<html>" as above.
// - in a square group (a coordinate expression, whose reader takes quotes
//   for names and carets for powers) or a round group (a condition, whose
//   operators are found anywhere in its text): written as it is; the value
//   must be one word (letters, digits, "_" and "."), optionally after a
//   "-", and in a round group hold no "OR" or "AND".
// - standing on its own, or inside a word or a $variable: one word as above
//   that is no keyword.
// - inside a string that rich text reads on ("<html>" whose "</html>" lies
//   beyond the string's first unescaped quote): written as it is; refused:
//   "</html>" followed by a quote.
// - in a comment: not filled (nothing reads it).
// Between FUNCTION_BEGIN and FUNCTION_END, whose statements are read line by
// line, a value holding a line break is refused at any place.
#pragma once

#include <optional>
#include <string>

namespace QvLib {

// The text with every "[key]" filled with the value, or none when a place
// of the key cannot hold the value whole (why in problem). A text without
// the placeholder comes back as it is.
std::optional<std::wstring> FillChannelPlaceholders(const std::wstring& text, const std::wstring& key,
                                                    const std::wstring& value, std::string& problem);

} // namespace QvLib
