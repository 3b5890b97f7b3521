/*
 * Replaces every "[key]" placeholder in channel text with a value, but only when each place where
 * it occurs can hold the value without changing how the channel reader splits the text.
 * PlaceholderWalk scans the text by the reader's rules and records each occurrence with its place
 * and whether it lies inside a function. Refusal judges the value against each place, and
 * FillChannelPlaceholders fills the text only when no place refuses it. Values go escaped into
 * strings and quoted braces and unchanged into other places, and placeholders inside comments stay
 * as written.
 */
#include "Lib/reader/ChannelPlaceholders.h"

#include "Lib/reader/ChannelEscape.h"
#include "Lib/reader/ChannelScanner.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace QvLib {

namespace {

enum class Place { String, QuotedBrace, Brace, Square, Round, Word, RichText, Comment };

// at is where the placeholder starts in the text; inFunction tells whether a function-begin
// keyword came before it without a function-end keyword in between.
struct Found {
    std::size_t at;
    Place place;
    bool inFunction;
};

// Finds the placeholders of a text as the channel scanner reads it: the same
// tokens, strings and groups, and the raw reads the parser adds (rich text
// read on past its string, statements read by the line).
class PlaceholderWalk {
public:
    PlaceholderWalk(const std::wstring& text, const std::wstring& placeholder)
        : m_text(text), m_placeholder(placeholder), m_size(text.size())
    {
    }

    std::vector<Found> Run()
    {
        std::size_t i = 0;
        while (i < m_size) {
            // This check comes before any other character, so a "[K]" standing on its own is a
            // word place and not a square group.
            if (PlaceholderAt(i)) {
                Add(i, Place::Word);
                i += m_placeholder.size();
                continue;
            }
            switch (const wchar_t c = m_text[i]) {
            // A comment runs to the line break, or to the end of the text when there is none.
            case L'%': {
                const std::size_t end = std::min(m_text.find(L'\n', i), m_size);
                Collect(i, end, Place::Comment);
                i = end + 1;
                break;
            }
            case L'"': i = String(i); break;
            case L'$': {
                const std::size_t end = ChannelVariableEnd(m_text, i + 1);
                Collect(i + 1, end, Place::Word);
                i = end + 1;
                break;
            }
            case L'(': i = Group(i, L'(', L')', Place::Round); break;
            case L'[': i = Group(i, L'[', L']', Place::Square); break;
            case L'{': {
                // A brace group ends at the first "}". It is a quoted brace when its first
                // non-blank character is a quote, as in '{ "[K]" }'.
                const std::size_t end = std::min(m_text.find(L'}', i + 1), m_size);
                const std::size_t first = m_text.find_first_not_of(L" \t\r\n", i + 1);
                Collect(i + 1, end, first < end && m_text[first] == L'"' ? Place::QuotedBrace : Place::Brace);
                i = end + 1;
                break;
            }
            // A "-" before a word is read together with the word; any other "-" is passed over
            // together with the character after it.
            case L'-':
                if (i + 1 < m_size && IsChannelWordStart(m_text[i + 1]))
                    i = Word(i);
                else
                    i += 2;
                break;
            default: i = IsChannelWordStart(c) ? Word(i) : i + 1;
            }
        }
        return std::move(m_found);
    }

private:
    bool PlaceholderAt(std::size_t i) const { return m_text.compare(i, m_placeholder.size(), m_placeholder) == 0; }
    void Add(std::size_t at, Place place) { m_found.push_back({at, place, m_inFunction}); }

    // Every placeholder that lies in [from, to).
    void Collect(std::size_t from, std::size_t to, Place place)
    {
        // Occurrences are found in ascending order, and only whole ones count: one that starts
        // inside the range but runs past its end is left out.
        for (std::size_t at = m_text.find(m_placeholder, from); at != std::wstring::npos && at + m_placeholder.size() <= to;
             at = m_text.find(m_placeholder, at + m_placeholder.size()))
            Add(at, place);
    }

    // A word, and the separator that goes with it; the position after them.
    std::size_t Word(std::size_t start)
    {
        std::size_t end = start + 1;
        while (end < m_size && IsChannelWordChar(m_text[end]))
            ++end;
        const int token = LookUpChannelKeyword(std::wstring_view(m_text).substr(start, end - start));
        // Function begin and end keywords set the in-function mark that Refusal uses to check for
        // line breaks.
        if (token == ChannelToken::kFunctionBegin) m_inFunction = true;
        if (token == ChannelToken::kFunctionEnd) m_inFunction = false;
        // A placeholder right after the word is a word place; otherwise the one character after
        // the word is passed over as its separator.
        if (end < m_size && PlaceholderAt(end)) {
            Add(end, Place::Word);
            return end + m_placeholder.size();
        }
        return end + 1;
    }

    // A quoted string, and what rich text reads on after it; the position after them.
    std::size_t String(std::size_t quote)
    {
        std::size_t end = quote + 1;
        // A caret takes the next character with it, so an escaped quote does not end the string.
        while (end < m_size && m_text[end] != L'"')
            end += m_text[end] == L'^' ? 2 : 1;
        end = std::min(end, m_size);
        Collect(quote + 1, end, Place::String);
        const std::wstring_view content = std::wstring_view(m_text).substr(quote + 1, end - quote - 1);
        // In '"<html><a href="x">[K]</html>"' the string ends at the quote before x and holds
        // "<html>" but not "</html>". The walk then reads on to '</html>"', so [K] becomes a
        // rich-text place.
        if (end >= m_size || content.find(L"<html>") == std::wstring_view::npos ||
            content.find(L"</html>") != std::wstring_view::npos)
            return end + 1;
        // A quote of the HTML ended the string: the reader takes the rest up
        // to "</html>" and a quote as it stands.
        constexpr std::wstring_view kEnd = L"</html>\"";
        const std::size_t found = m_text.find(kEnd, end + 1);
        const std::size_t rawEnd = found == std::wstring::npos ? m_size : found + kEnd.size();
        Collect(end + 1, rawEnd, Place::RichText);
        return rawEnd;
    }

    std::size_t Group(std::size_t start, wchar_t opening, wchar_t closing, Place place)
    {
        const std::size_t end = ChannelGroupEnd(m_text, start + 1, opening, closing);
        Collect(start + 1, end, place);
        return end + 1;
    }

    const std::wstring& m_text;
    const std::wstring& m_placeholder;
    const std::size_t m_size;
    bool m_inFunction = false;
    std::vector<Found> m_found;
};

bool Holds(const std::wstring& value, std::wstring_view part) { return value.find(part) != std::wstring::npos; }

// One word as the scanner reads it, optionally after a "-".
bool IsOneWord(const std::wstring& value)
{
    // An empty value or a lone "-" is not one word.
    const std::size_t start = !value.empty() && value[0] == L'-' ? 1 : 0;
    return start < value.size() && IsChannelWordStart(value[start]) &&
           std::all_of(value.begin() + static_cast<std::ptrdiff_t>(start), value.end(), IsChannelWordChar);
}

// Why the place cannot hold the value whole; empty when it can.
std::string Refusal(const Found& found, const std::wstring& value)
{
    // Checked before the place itself, so a line break is refused for every occurrence inside a
    // function, comments included.
    if (found.inFunction && value.find_first_of(L"\r\n") != std::wstring::npos)
        return "a line break in a statement, which is read by the line";
    const std::size_t html = value.find(L"<html>");
    const bool openHtml = html != std::wstring::npos && value.find(L"</html>", html) == std::wstring::npos;
    switch (found.place) {
    case Place::String:
        if (openHtml) return "\"<html>\" without \"</html>\", which rich text reads on past its string";
        return {};
    case Place::QuotedBrace:
    case Place::Brace:
        if (Holds(value, L"}")) return "\"}\", which ends a brace group";
        if (openHtml) return "\"<html>\" without \"</html>\", which rich text reads on past its group";
        if (found.place == Place::QuotedBrace) return {};
        if (Holds(value, L"\"")) return "a quote in a brace group without quotes";
        if (!value.empty() && (std::iswspace(static_cast<wint_t>(value.front())) ||
                               std::iswspace(static_cast<wint_t>(value.back()))))
            return "blanks at an end of a brace group, which are trimmed";
        return {};
    case Place::Square:
        if (!IsOneWord(value)) return "not one word in a square group (a coordinate expression)";
        return {};
    case Place::Round:
        // OR and AND are found anywhere in the value, so a word such as "ORDER" is refused as
        // well.
        if (!IsOneWord(value) || Holds(value, L"OR") || Holds(value, L"AND"))
            return "not one word without OR or AND in a round group (a condition)";
        return {};
    case Place::Word:
        // A keyword would be read as that keyword, so the value must look up as a plain word.
        if (!IsOneWord(value) || LookUpChannelKeyword(value) != ChannelToken::kWord)
            return "not one word that is no keyword, where it stands on its own";
        return {};
    case Place::RichText:
        if (Holds(value, L"</html>\"")) return "\"</html>\" and a quote, which end rich text";
        return {};
    case Place::Comment: return {};
    }
    return {};
}

} // namespace

std::optional<std::wstring> FillChannelPlaceholders(const std::wstring& text, const std::wstring& key,
                                                    const std::wstring& value, std::string& problem)
{
    const std::wstring placeholder = L"[" + key + L"]";
    const std::vector<Found> places = PlaceholderWalk(text, placeholder).Run();
    // Every place is checked before anything is written, so a refusal returns no text and leaves
    // its reason in problem.
    for (const Found& found : places) {
        problem = Refusal(found, value);
        if (!problem.empty()) return std::nullopt;
    }
    // Escaped once for all string and quoted-brace places; for example, say "hi" becomes say
    // ^"hi^".
    const std::wstring escaped = EscapeChannelString(CStringW(value)).Str();
    std::wstring filled;
    filled.reserve(text.size() + places.size() * escaped.size());
    std::size_t copied = 0;
    for (const Found& found : places) {
        // A comment place is skipped without moving copied, so its placeholder stays in the text
        // as written.
        if (found.place == Place::Comment) continue;
        // The walk records places from left to right, and this piece-by-piece copy depends on that
        // order.
        filled.append(text, copied, found.at - copied);
        filled += found.place == Place::String || found.place == Place::QuotedBrace ? escaped : value;
        copied = found.at + placeholder.size();
    }
    filled.append(text, copied, std::wstring::npos);
    return filled;
}

} // namespace QvLib
