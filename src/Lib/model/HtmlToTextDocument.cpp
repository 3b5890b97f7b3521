#include "Lib/model/HtmlToTextDocument.h"

#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Utils/TextUtils.h"

#include <htmlcxx/html/Node.h>
#include <htmlcxx/html/ParserSax.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace QvLib {

namespace {

using htmlcxx::HTML::Node;

// ---- the tree ---------------------------------------------------------------

// Tag names in ASCII lower case, for the comparisons without case.
std::string LowerName(const std::string& name)
{
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Script and style elements hold code, not text to show (HTML pasted from
// the web carries style sheets). htmlcxx keeps what they hold as text up to
// their end tag, or to the end of the input when there is none, as browsers
// do.
bool HoldsNoText(const Node& node)
{
    if (!node.isTag()) return false;
    const std::string name = LowerName(node.tagName());
    return name == "script" || name == "style";
}

// The parsed HTML as a tree kept in one array (children and siblings by
// index), built from htmlcxx's tokens by the rules of its DOM parser:
//  - the root is an unnamed tag node;
//  - every start tag is appended to the open element and becomes the open
//    element itself (void elements such as "br" included);
//  - an end tag closes the innermost open element of that name (compared
//    without case); the open elements inside it are flattened, their
//    children becoming their following siblings;
//  - an end tag that closes nothing is kept as a comment node.
// Finding the element an end tag closes and flattening cost constant time
// per element, so a text of n characters builds in O(n) however deep it
// nests; nothing here or in the walk below recurses.
class HtmlTree : public htmlcxx::HTML::ParserSax {
public:
    struct Entry {
        // Node has no move constructor: each node is copied once, here.
        explicit Entry(const Node& from) : node(from) {}

        Node node;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
    };

    std::deque<Entry>& Entries() { return m_entries; }

protected:
    void beginParsing() override
    {
        m_entries.clear();
        m_open.clear();
        m_openByName.clear();
        Node root;
        root.offset(0);
        root.length(0);
        root.isTag(true);
        root.isComment(false);
        m_entries.emplace_back(root);
        m_open.push_back(0);
    }

    void foundTag(Node node, bool isEnd) override
    {
        if (!isEnd) {
            std::string name = LowerName(node.tagName());
            const int index = Append(node);
            m_openByName[std::move(name)].push_back(m_open.size());
            m_open.push_back(index);
            return;
        }
        const auto found = m_openByName.find(LowerName(node.tagName()));
        if (found == m_openByName.end() || found->second.empty()) {
            node.isTag(false);
            node.isComment(true);
            Append(node);
            return;
        }
        const std::size_t match = found->second.back();
        while (m_open.size() - 1 > match) {
            const int inner = m_open.back();
            m_open.pop_back();
            Flatten(inner, m_open.back());
            Forget(inner);
        }
        Forget(m_open.back());
        m_open.pop_back();
    }

    void foundText(Node node) override { Append(node); }
    void foundComment(Node node) override { Append(node); }

private:
    int Append(const Node& node)
    {
        const int index = static_cast<int>(m_entries.size());
        m_entries.emplace_back(node);
        Entry& parent = m_entries[static_cast<std::size_t>(m_open.back())];
        if (parent.lastChild < 0) {
            parent.firstChild = index;
        } else {
            m_entries[static_cast<std::size_t>(parent.lastChild)].nextSibling = index;
        }
        parent.lastChild = index;
        return index;
    }

    // The children of the node become its following siblings.
    void Flatten(int index, int parentIndex)
    {
        Entry& entry = m_entries[static_cast<std::size_t>(index)];
        if (entry.firstChild < 0) return;
        m_entries[static_cast<std::size_t>(entry.lastChild)].nextSibling = entry.nextSibling;
        entry.nextSibling = entry.firstChild;
        Entry& parent = m_entries[static_cast<std::size_t>(parentIndex)];
        if (parent.lastChild == index) parent.lastChild = entry.lastChild;
        entry.firstChild = entry.lastChild = -1;
    }

    // Drops a closed element from the by-name index (it is the innermost
    // open element of its name).
    void Forget(int index)
    {
        auto& positions = m_openByName[LowerName(m_entries[static_cast<std::size_t>(index)].node.tagName())];
        if (!positions.empty()) positions.pop_back();
    }

    // A deque: htmlcxx's Node has no move constructor, and a growing vector
    // would copy every node again and again.
    std::deque<Entry> m_entries;
    std::vector<int> m_open; // the open elements, root first
    std::unordered_map<std::string, std::vector<std::size_t>> m_openByName;
};

// ---- text helpers -------------------------------------------------------------

// Text and attribute values of the parsed HTML, entities decoded.
std::wstring Decoded(const std::string& utf8) { return QvUtils::DecodeEntities(QvPlatform::Utf8ToWide(utf8)); }

// The decoded value of an attribute, when the node has it.
bool GetAttribute(const Node& node, const char* name, std::wstring& value)
{
    const auto [found, raw] = node.attribute(name);
    if (found) value = Decoded(raw);
    return found;
}

std::wstring_view Trim(std::wstring_view text)
{
    while (!text.empty() && QvPlatform::IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && QvPlatform::IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The leading integer of a text as the C library reads it: white space, an
// optional sign, digits. Saturates instead of overflowing.
bool ParseLeadingInt(std::wstring_view text, std::int64_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && QvPlatform::IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    const std::size_t digits = i;
    std::int64_t v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = std::min<std::int64_t>(v * 10 + (text[i] - L'0'), std::numeric_limits<int>::max());
    }
    value = negative ? -v : v;
    return i > digits;
}

std::int64_t LeadingInt(std::wstring_view text)
{
    std::int64_t value = 0;
    ParseLeadingInt(text, value);
    return value;
}

int ClampFontHeight(std::int64_t height)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(height, HtmlTextConverter::kMinFontHeight, HtmlTextConverter::kMaxFontHeight));
}

int SaturatedProduct(std::int64_t a, std::int64_t b)
{
    const std::int64_t limit = std::numeric_limits<int>::max();
    if (a != 0 && std::abs(b) > limit / std::abs(a))
        return (a < 0) != (b < 0) ? -static_cast<int>(limit) : static_cast<int>(limit);
    return static_cast<int>(std::clamp<std::int64_t>(a * b, -limit, limit));
}

// Percent of the default height. A negative height is the character-height
// form of a font size, so the magnitude is kept in range and the sign kept.
int RelativeFontHeight(std::int64_t percent, int defaultHeight)
{
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(defaultHeight));
    const int height = ClampFontHeight(SaturatedProduct(percent, magnitude) / 100);
    return defaultHeight < 0 ? -height : height;
}

bool HasClass(std::wstring_view classes, std::wstring_view name)
{
    std::size_t i = 0;
    while (i < classes.size()) {
        while (i < classes.size() && QvPlatform::IsSpace(classes[i]))
            ++i;
        std::size_t j = i;
        while (j < classes.size() && !QvPlatform::IsSpace(classes[j]))
            ++j;
        if (j > i && classes.substr(i, j - i) == name) return true;
        i = j;
    }
    return false;
}

int HexDigit(wchar_t c) { return QvPlatform::HexDigitValue(static_cast<char32_t>(c)); }

} // namespace

// ---- HtmlTextConverter ----------------------------------------------------------

HtmlTextConverter::HtmlTextConverter(TextDocument* document, const TextRun* defaultRun,
                                     std::shared_ptr<TextParagraph> defaultParagraph)
    : m_document(document), m_defaultRun(defaultRun), m_defaultParagraph(std::move(defaultParagraph))
{
}

HtmlTextConverter::~HtmlTextConverter() = default;

void HtmlTextConverter::Convert(const CStringW& html)
{
    if (!m_document || !m_defaultRun || !m_defaultParagraph) return;

    std::wstring text;
    text.reserve(static_cast<std::size_t>(html.GetLength()));
    for (const wchar_t c : html.View()) {
        if (c != L'\r' && c != L'\n' && c != L'\t') text.push_back(c);
    }
    HtmlTree tree;
    tree.parse(QvPlatform::WideToUtf8(text));
    auto& entries = tree.Entries();

    m_currentParagraph = m_document->GetLastParagraph();
    if (!m_currentParagraph) m_currentParagraph = GetOrCreateParagraph(m_document);
    m_currentRun = m_currentParagraph->GetLastRun();
    if (!m_currentRun) m_currentRun = NewRun(*m_currentParagraph);

    // Pre-order walk with an explicit stack of (entry, depth); the root is
    // at depth 0.
    std::vector<std::pair<int, int>> pending;
    if (!entries.empty()) pending.emplace_back(0, 0);
    int previousDepth = 0;
    bool startNewRun = false;
    while (!pending.empty()) {
        const auto [index, depth] = pending.back();
        pending.pop_back();
        auto& entry = entries[static_cast<std::size_t>(index)];
        if (entry.nextSibling >= 0) pending.emplace_back(entry.nextSibling, depth);
        if (entry.firstChild >= 0 && !HoldsNoText(entry.node)) pending.emplace_back(entry.firstChild, depth + 1);

        if (depth <= previousDepth) {
            for (int level = depth; level <= previousDepth; ++level)
                CloseLevel(level);
            startNewRun = true;
        }
        m_currentDepth = depth;
        Node& node = entry.node;
        if (node.isTag()) {
            HandleTag(node, depth);
        } else if (!node.isComment()) {
            if (startNewRun || !m_currentRun || m_currentRun->hasText) {
                m_currentRun = NewRun(*m_currentParagraph);
                startNewRun = false;
            }
            if (!m_lists.empty()) m_currentRun->key = 1;
            m_currentRun->SetText(CStringW(Decoded(node.text())));
        }
        previousDepth = depth;
    }

    m_runStyles.clear();
    m_paragraphStyles.clear();
    m_lists.clear();
    m_currentParagraph.reset();
    m_currentRun = nullptr;
    m_currentDepth = 0;
    m_document->RemoveEmptyRuns();
}

void HtmlTextConverter::CloseLevel(int level)
{
    m_runStyles.erase(level);
    m_paragraphStyles.erase(level);
    if (!m_lists.empty() && m_lists.erase(level) > 0) m_currentParagraph = GetOrCreateParagraph(m_document);
}

void HtmlTextConverter::HandleTag(Node& node, int depth)
{
    node.parseAttributes();
    const std::string& name = node.tagName();
    if (name == "br") {
        if (!m_currentRun) m_currentRun = NewRun(*m_currentParagraph);
        m_currentRun->AppendText(L"\r\n");
    } else if (name == "li") {
        AddListItem(node);
        m_currentParagraph = m_document->GetLastParagraph();
        m_currentRun = m_currentParagraph->GetLastRun();
    } else if (name == "p") {
        if (m_currentRun && m_currentRun->hasText) m_currentRun->AppendText(L"\r\n");
        auto style = GetOrCreateParagraph(nullptr);
        std::wstring align;
        if (GetAttribute(node, "align", align)) {
            if (align == L"left") {
                style->alignment = 1;
            } else if (align == L"right") {
                style->alignment = 2;
            } else if (align == L"center") {
                style->alignment = 0;
            }
        }
        m_paragraphStyles.try_emplace(depth, std::move(style));
        m_currentParagraph = GetOrCreateParagraph(m_document);
        ApplyTagStyle(node);
    } else if (name == "span" || name == "strike" || name == "em" || name == "strong" || name == "b" || name == "u" ||
               name == "s" || name == "a") {
        ApplyTagStyle(node);
    } else if (name == "ul" || name == "ol") {
        auto list = std::make_shared<ListInfo>();
        m_lists.try_emplace(depth, ListFrame{1, static_cast<int>(m_lists.size()), name == "ol", list});
        ApplyTagStyle(node);
        list->alignment = m_currentParagraph->alignment;
        m_document->AddListBlock(std::move(list));
    }
    // Any other tag ("html", "div", "h1" ...) adds nothing; its children are
    // still converted.
}

std::unique_ptr<TextRun> HtmlTextConverter::NewRun() const
{
    auto run = std::make_unique<TextRun>();
    run->CopyStyle(m_runStyles.empty() ? m_defaultRun : m_runStyles.rbegin()->second.get());
    return run;
}

TextRun* HtmlTextConverter::NewRun(TextParagraph& paragraph) const { return paragraph.AddRun(NewRun()); }

std::shared_ptr<TextParagraph> HtmlTextConverter::GetOrCreateParagraph(TextDocument* document) const
{
    std::shared_ptr<TextParagraph> paragraph;
    if (document) {
        paragraph = document->GetLastParagraph();
        if (!paragraph || paragraph->HasTextRun()) {
            paragraph = std::make_shared<TextParagraph>();
            document->AddParagraph(paragraph);
        }
    } else {
        paragraph = std::make_shared<TextParagraph>();
    }
    paragraph->CopyAttributes(m_paragraphStyles.empty() ? m_defaultParagraph.get()
                                                        : m_paragraphStyles.rbegin()->second.get());
    return paragraph;
}

void HtmlTextConverter::ApplyTagStyle(const Node& node)
{
    const auto [entry, added] = m_runStyles.try_emplace(m_currentDepth, NewRun());
    if (!added) return;
    TextRun& style = *entry->second;

    std::wstring value;
    if (GetAttribute(node, "class", value)) {
        // The size class among the element's classes; an element with other
        // classes only goes back to the default size.
        int percent = 100;
        if (HasClass(value, L"ql-size-huge")) {
            percent = 200;
        } else if (HasClass(value, L"ql-size-large")) {
            percent = 150;
        } else if (HasClass(value, L"ql-size-small")) {
            percent = 75;
        }
        style.sizeInPixels = 0;
        style.font.lfHeight = RelativeFontHeight(percent, m_defaultRun->font.lfHeight);
    }
    if (GetAttribute(node, "style", value)) ApplyCss(style, value);

    // After the style attribute, so that "strong" and "b" stay bold whatever
    // their style says.
    const std::string& name = node.tagName();
    if (name == "strike" || name == "s") {
        style.font.lfStrikeOut = 1;
    } else if (name == "em") {
        style.font.lfItalic = 1;
    } else if (name == "u") {
        style.font.lfUnderline = 1;
    } else if (name == "strong" || name == "b") {
        style.bold = 1;
    } else if (name == "a" && GetAttribute(node, "href", value)) {
        style.hasLink = 1;
        style.linkTarget = CStringW(value);
    }
}

void HtmlTextConverter::ApplyCss(TextRun& style, std::wstring_view declarations) const
{
    while (!declarations.empty()) {
        const std::size_t end = declarations.find(L';');
        const std::wstring_view declaration = declarations.substr(0, end);
        declarations = end == std::wstring_view::npos ? std::wstring_view() : declarations.substr(end + 1);

        const std::size_t colon = declaration.find(L':');
        if (colon == std::wstring_view::npos || colon == 0) continue;
        const std::wstring_view name = Trim(declaration.substr(0, colon));
        const std::wstring_view value = Trim(declaration.substr(colon + 1));

        if (name == L"font-family") {
            // A face in single quotes, or in double quotes inside a style
            // attribute that is itself in single quotes.
            const std::size_t first = value.find_first_not_of(L"'\"");
            const std::size_t last = value.find_last_not_of(L"'\"");
            style.SetFaceName(first == std::wstring_view::npos ? std::wstring_view()
                                                               : value.substr(first, last - first + 1));
        } else if (name == L"font-weight") {
            style.bold = value == L"bold";
        } else if (name == L"font-style") {
            style.font.lfItalic = value == L"italic";
        } else if (name == L"font-size") {
            // A size without a number ("large") is ignored rather than taken
            // as 0, which would make the text vanish.
            std::int64_t size = 0;
            if (!ParseLeadingInt(value, size)) continue;
            if (value.find(L'%') != std::wstring_view::npos) {
                style.sizeInPixels = 0;
                style.font.lfHeight = RelativeFontHeight(size, m_defaultRun->font.lfHeight);
            } else {
                style.sizeInPixels = value.find(L"pt") == std::wstring_view::npos ? 1 : 0;
                style.font.lfHeight = ClampFontHeight(size);
            }
        } else if (name == L"text-decoration") {
            style.font.lfUnderline = value == L"underline";
        } else if (name == L"color") {
            style.textColor = ParseCssColour(value);
        } else if (name == L"background-color") {
            // "transparent" (common in pasted text) means no background, not
            // a black one.
            if (value == L"transparent") {
                style.hasBackground = 0;
                continue;
            }
            style.hasBackground = 1;
            style.backgroundColor = ParseCssColour(value);
        }
    }
}

COLORREF HtmlTextConverter::ParseCssColour(std::wstring_view text)
{
    const std::size_t hash = text.find(L'#');
    if (hash != std::wstring_view::npos) {
        std::wstring_view digits = text.substr(hash + 1);
        while (!digits.empty() && QvPlatform::IsSpace(digits.front()))
            digits.remove_prefix(1);
        std::uint64_t v = 0;
        std::size_t count = 0;
        for (; count < digits.size() && HexDigit(digits[count]) >= 0; ++count) {
            if (count >= 8) return 0; // beyond 32 bits: not a colour
            v = v * 16 + static_cast<std::uint64_t>(HexDigit(digits[count]));
        }
        if (count == 0) return 0;
        if (count == 3 || count == 4) {
            // Short forms: each digit doubled; a fourth digit is the alpha.
            if (count == 4) v >>= 4;
            const std::uint64_t r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
            v = (r * 0x11) << 16 | (g * 0x11) << 8 | (b * 0x11);
        } else if (count == 8) {
            v >>= 8; // the last two digits are an alpha
        }
        return static_cast<COLORREF>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16));
    }
    const std::size_t open = text.find(L'(');
    std::wstring_view rest = open == std::wstring_view::npos ? text : text.substr(open + 1);
    std::int64_t parts[3] = {0, 0, 0};
    for (auto& part : parts) {
        const std::size_t comma = rest.find(L',');
        part = std::clamp<std::int64_t>(LeadingInt(rest.substr(0, comma)), 0, 255);
        if (comma == std::wstring_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return static_cast<COLORREF>(parts[0] | parts[1] << 8 | parts[2] << 16);
}

void HtmlTextConverter::AddListItem(const Node& node)
{
    const auto paragraph = GetOrCreateParagraph(m_document);
    paragraph->alignment = 1;
    ApplyTagStyle(node);
    if (m_lists.empty()) return;

    ListFrame& frame = m_lists.rbegin()->second;
    TextRun* bullet = NewRun(*paragraph);
    bullet->key = 0;
    frame.list->AddParagraph(paragraph);

    const std::int64_t height = bullet->font.lfHeight;
    const int bulletX = SaturatedProduct(height, 2 * static_cast<std::int64_t>(frame.nestingLevel) + 1);
    const int textX = static_cast<int>(
        std::clamp<std::int64_t>(bulletX + height, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    paragraph->listIndents = {{0, bulletX}, {1, textX}};

    bullet->font.lfUnderline = 0;
    if (frame.ordered) {
        bullet->text = CStringW(QvPlatform::fmt::Wide(L"%d.", frame.counter));
        if (frame.counter < std::numeric_limits<int>::max()) ++frame.counter;
    } else {
        bullet->font.lfStrikeOut = 0;
        bullet->font.lfCharSet = SYMBOL_CHARSET;
        bullet->font.lfItalic = 0;
        bullet->font.lfWeight = FW_NORMAL;
        if (frame.nestingLevel == 0) {
            bullet->SetFaceName(L"Symbol");
            bullet->text = CStringW(L"\u00B7");
        } else if (frame.nestingLevel == 1) {
            bullet->font.lfCharSet = ANSI_CHARSET;
            bullet->SetFaceName(L"Courier New");
            bullet->text = CStringW(L"o");
        } else {
            bullet->SetFaceName(L"Wingdings");
            bullet->text = CStringW(L"\u00A7");
        }
    }
    bullet->hasText = 1;
}

} // namespace QvLib
