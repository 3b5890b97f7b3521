/*
 * Keeps an ini file as a vector of classified lines, plus a per-section index built from them.
 * Parse decodes and splits the bytes, Classify labels each line, and Index records each section's
 * line range, its first key line per name and all its key lines, while m_firstSection maps each
 * name to its first section. Readers go through FindSection and those maps. Edits change m_lines
 * and call Index again whenever line positions shift, so the index points at current lines.
 * Serialize writes each line's text back, changing only its encoding and line ends.
 */
#include "Platform/Profile/IniDocument.h"

#include "Platform/Win/Encoding.h"

namespace QvPlatform {
namespace {
using Text::SameName;
using Text::Trim;
using Text::TrimLeft;
using Text::TrimRight;
} // namespace

IniDocument::Line IniDocument::Classify(std::wstring text)
{
    Line line;
    const std::wstring_view t = Trim(text);
    if (t.empty() || t.front() == L';') {
        // blank line or comment
    } else if (t.front() == L'[') {
        // The last ']' closes the name, so "[a]b]" names "a]b"; without any ']' the rest of the
        // line is the name.
        const auto close = t.rfind(L']');
        line.kind = Kind::Section;
        line.name = Trim(close == std::wstring_view::npos ? t.substr(1) : t.substr(1, close - 1));
    } else {
        // A line without '=' is still a key, named by the whole trimmed line, with hasValue false;
        // "k = v" gives name "k" and value "v".
        const auto eq = t.find(L'=');
        line.kind = Kind::Key;
        line.name = TrimRight(t.substr(0, eq));
        if (eq != std::wstring_view::npos) {
            line.value = TrimLeft(t.substr(eq + 1));
            line.hasValue = true;
        }
    }
    line.text = std::move(text);
    return line;
}

IniDocument IniDocument::Parse(std::string_view bytes)
{
    IniDocument doc;
    doc.m_unicodeMark =
        bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    const std::wstring text = DecodeTextFileByLine(bytes);
    for (std::size_t pos = 0; pos < text.size();) {
        // CR, LF and CR LF each end one line; a final line break adds no empty line, and empty
        // bytes give no lines.
        auto end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring::npos) end = text.size();
        doc.m_lines.push_back(Classify(text.substr(pos, end - pos)));
        pos = end;
        if (pos < text.size() && text[pos] == L'\r') ++pos;
        if (pos < text.size() && text[pos] == L'\n') ++pos;
    }
    doc.Index();
    return doc;
}

std::string IniDocument::Serialize() const
{
    // Every line, the last included, gets CR LF, so a file that lacked a final line break gains
    // one.
    std::string out = m_unicodeMark ? "\xEF\xBB\xBF" : "";
    for (const auto& line : m_lines) {
        out += WideToUtf8(line.text);
        out += "\r\n";
    }
    return out;
}

void IniDocument::Index()
{
    m_sections.clear();
    m_firstSection.clear();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.kind == Kind::Section) {
            // A section runs to the next header; the last one keeps the end of the file set at its
            // creation.
            if (!m_sections.empty()) m_sections.back().end = i;
            m_sections.push_back(Section{i, m_lines.size(), {}, {}});
            m_firstSection.emplace(line.name, m_sections.size() - 1); // the first one of a name wins
        } else if (line.kind == Kind::Key && !m_sections.empty()) {
            m_sections.back().keys.emplace(line.name, i);
            m_sections.back().keyLines.push_back(i);
        }
    }
}

const IniDocument::Section* IniDocument::FindSection(std::wstring_view name) const
{
    const auto it = m_firstSection.find(Trim(name));
    return it == m_firstSection.end() ? nullptr : &m_sections[it->second];
}

std::optional<std::wstring> IniDocument::Value(std::wstring_view section, std::wstring_view key) const
{
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    const auto it = s->keys.find(Trim(key));
    if (it == s->keys.end()) return std::nullopt;
    std::wstring_view value = m_lines[it->second].value;
    // One pair is removed only when at least two characters are present and both ends carry the
    // same quote: "\"a\"" gives a, while a lone quote stays.
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::wstring(value);
}

std::vector<std::wstring> IniDocument::SectionNames() const
{
    std::vector<std::wstring> names;
    for (const auto& s : m_sections)
        if (m_firstSection.find(m_lines[s.header].name)->second == static_cast<std::size_t>(&s - m_sections.data()))
            names.push_back(m_lines[s.header].name);
    return names;
}

std::optional<std::vector<std::wstring>> IniDocument::KeyNames(std::wstring_view section) const
{
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    std::vector<std::wstring> names;
    for (const std::size_t i : s->keyLines)
        if (s->keys.find(m_lines[i].name)->second == i) names.push_back(m_lines[i].name);
    return names;
}

std::optional<std::vector<std::wstring>> IniDocument::SectionLines(std::wstring_view section) const
{
    const Section* s = FindSection(section);
    if (!s) return std::nullopt;
    std::vector<std::wstring> lines;
    for (const std::size_t i : s->keyLines) {
        const Line& line = m_lines[i];
        // The value was trimmed by Classify, so "k =  v" comes out as "k=v".
        lines.push_back(line.hasValue ? line.name + L"=" + line.value : line.name);
    }
    return lines;
}

bool IniDocument::SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value)
{
    section = Trim(section);
    key = Trim(key);
    const Section* s = FindSection(section);
    if (!s) {
        // A missing section is appended at the end of the file, with the key as its only line.
        m_lines.push_back(Classify(L"[" + std::wstring(section) + L"]"));
        m_lines.push_back(Classify(std::wstring(key) + L"=" + std::wstring(value)));
        Index();
        return true;
    }
    if (const auto it = s->keys.find(key); it != s->keys.end()) {
        Line& line = m_lines[it->second];
        // The key keeps the spelling it has in the file.
        std::wstring text = line.name + L"=" + std::wstring(value);
        // No change is reported only when the whole line already reads name=value exactly: "Key =
        // v" set to "v" becomes "Key=v" and reports a change.
        if (line.text == text) return false;
        line = Classify(std::move(text)); // same kind and name: the index stays valid
        return true;
    }
    // A new key goes after the section's last key line, or right after the header, so comments and
    // blank lines trailing the section stay behind it.
    const std::size_t at = s->keyLines.empty() ? s->header + 1 : s->keyLines.back() + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   Classify(std::wstring(key) + L"=" + std::wstring(value)));
    // The insert shifts every later line, so the whole index is rebuilt.
    Index();
    return true;
}

bool IniDocument::DeleteKey(std::wstring_view section, std::wstring_view key)
{
    const Section* s = FindSection(section);
    if (!s) return false;
    key = Trim(key);
    // Every line of the name goes, so that no later duplicate surfaces.
    std::vector<std::size_t> doomed;
    for (const std::size_t i : s->keyLines)
        if (SameName(m_lines[i].name, key)) doomed.push_back(i);
    if (doomed.empty()) return false;
    // Erasing from the highest position down keeps the lower positions in doomed valid.
    for (auto i = doomed.rbegin(); i != doomed.rend(); ++i)
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*i));
    Index();
    return true;
}

bool IniDocument::DeleteSection(std::wstring_view section)
{
    section = Trim(section);
    bool changed = false;
    // Every section of the name goes, with all its lines; back to front keeps
    // the positions of the earlier ones valid.
    for (auto s = m_sections.rbegin(); s != m_sections.rend(); ++s) {
        if (!SameName(m_lines[s->header].name, section)) continue;
        // The range runs up to the next header, so the section's comments and blank lines go too.
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(s->header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(s->end));
        changed = true;
    }
    if (changed) Index();
    return changed;
}

} // namespace QvPlatform
