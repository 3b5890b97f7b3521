// One ini file in memory: its lines as they were, what each line is, and an
// index of the first section and the first key of every name. Names match
// without case; where a name occurs twice, the first occurrence is the one
// that is read and written. Edits change the lines and leave every other
// line (comments, blank lines, text before the first section) as it was.
#pragma once

#include "Platform/Profile/TextBuffers.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QvPlatform {

class IniDocument {
public:
    // Decodes the file: a UTF-16 mark decides for the whole file, otherwise
    // each line is UTF-8 when valid, else the legacy code page.
    static IniDocument Parse(std::string_view bytes);
    // UTF-8 with CR LF line ends; a UTF-8 mark when the file had a Unicode one.
    std::string Serialize() const;

    // The value of the first key of that name in the first section of that
    // name, trimmed, with one pair of enclosing quotes removed. Null when the
    // section or key is missing.
    std::optional<std::wstring> Value(std::wstring_view section, std::wstring_view key) const;
    // Section names, each name once, in file order.
    std::vector<std::wstring> SectionNames() const;
    // Key names of the section, each name once, in file order; null when the
    // section is missing.
    std::optional<std::vector<std::wstring>> KeyNames(std::wstring_view section) const;
    // The key lines of the section as "key=value" (value trimmed, quotes
    // kept; a line without '=' as its key alone); null when it is missing.
    std::optional<std::vector<std::wstring>> SectionLines(std::wstring_view section) const;

    // Each edit returns whether the lines changed.
    bool SetValue(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    bool DeleteKey(std::wstring_view section, std::wstring_view key);
    bool DeleteSection(std::wstring_view section);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::wstring text;
        Kind kind = Kind::Other;
        std::wstring name;  // section or key name, trimmed
        std::wstring value; // key value, trimmed (quotes kept)
        bool hasValue = false;
    };
    struct Section {
        std::size_t header = 0;                                     // line of "[name]"
        std::size_t end = 0;                                        // first line after the section
        std::map<std::wstring, std::size_t, Text::NoCaseLess> keys; // first key line of each name
        std::vector<std::size_t> keyLines;                          // every key line, in order
    };

    static Line Classify(std::wstring text);
    void Index();
    const Section* FindSection(std::wstring_view name) const;

    std::vector<Line> m_lines;
    bool m_unicodeMark = false;
    std::vector<Section> m_sections;
    std::map<std::wstring, std::size_t, Text::NoCaseLess> m_firstSection; // name -> index in m_sections
};

} // namespace QvPlatform
