/*
 * Reads REGEDIT4 or version 5 registry text into a tree of RegKeyNode and writes the tree back as
 * REGEDIT4 text. Parse decodes the bytes, joins wrapped lines, then treats each line either as a
 * key header, which makes the whole key path through Create and receives the value lines after it,
 * or as a value line, parsed by ParseData and stored with SetValue. Serialize walks the tree
 * depth-first through AppendKey, and AppendValue picks the quoted, dword or hex form of each
 * value. Subkey lookups binary-search each subkeys vector, so AddSubkey must insert at the sorted
 * position to keep it ordered without case.
 */
#include "Platform/Profile/RegistryHive.h"

#include "Platform/Profile/TextBuffers.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"

#include <algorithm>
#include <cstdio>

namespace QvPlatform {
namespace {

// Only these type numbers change how a value is read or written; any other type passes through as
// hex(n) bytes.
constexpr DWORD kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7;

using Text::SameName;
using Text::Trim;

// ---- reading ---------------------------------------------------------------

// The logical lines of the file: a line that ends with '\' goes on in the
// next one (long hex values are wrapped that way).
std::vector<std::wstring> LogicalLines(std::wstring_view text)
{
    std::vector<std::wstring> lines;
    std::wstring pending;
    bool continuing = false;
    for (std::size_t pos = 0; pos <= text.size();) {
        auto end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring_view::npos) end = text.size();
        std::wstring_view line = text.substr(pos, end - pos);
        // A wrapped part loses its indent, so the two blanks AppendHex puts before each
        // continuation vanish.
        if (continuing) line = Trim(line);
        const std::wstring_view trimmed = Trim(line);
        // A trailing backslash continues the line except on a key header; for example 'hex:01,\'
        // followed by '  02' gives 'hex:01,02'.
        continuing = !trimmed.empty() && trimmed.back() == L'\\' && !trimmed.starts_with(L"[");
        pending += continuing ? trimmed.substr(0, trimmed.size() - 1) : line;
        if (!continuing) {
            lines.push_back(std::move(pending));
            pending.clear();
        }
        if (end == text.size()) break;
        // CR LF counts as one break; a lone CR or LF is one break too.
        pos = end + ((text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ? 2 : 1);
    }
    // A file that ends inside a continuation still keeps the text gathered so far.
    if (!pending.empty()) lines.push_back(std::move(pending));
    return lines;
}

// A quoted text at s[pos] ('"' there); pos moves past the closing quote.
// A backslash takes the next character as it is.
bool ReadQuoted(std::wstring_view s, std::size_t& pos, std::wstring& out)
{
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        wchar_t c = s[pos];
        if (c == L'"') {
            ++pos;
            return true;
        }
        // A backslash keeps the next character whatever it is, so a backslash before a quote gives
        // the quote and does not end the text.
        if (c == L'\\' && pos + 1 < s.size()) c = s[++pos];
        out += c;
    }
    // No closing quote: the caller skips the line.
    return false;
}

int HexDigit(wchar_t c) { return QvPlatform::HexDigitValue(static_cast<char32_t>(c)); }

bool ParseHexNumber(std::wstring_view s, unsigned long long& value)
{
    value = 0;
    // At most 16 digits, so the value cannot overflow 64 bits; callers check their own narrower
    // limits.
    if (s.empty() || s.size() > 16) return false;
    for (const wchar_t c : s) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// "01,02,ff" (blanks allowed around the bytes).
bool ParseHexBytes(std::wstring_view s, std::string& out)
{
    // An empty or blank text gives zero bytes and succeeds, and a trailing comma is accepted: '01,
    // ff,' gives two bytes.
    out.clear();
    s = Trim(s);
    while (!s.empty()) {
        const auto comma = s.find(L',');
        unsigned long long byte;
        if (!ParseHexNumber(Trim(s.substr(0, comma)), byte) || byte > 0xFF) return false;
        out += static_cast<char>(byte);
        if (comma == std::wstring_view::npos) break;
        s = Trim(s.substr(comma + 1));
    }
    return true;
}

std::wstring DecodeUtf16Le(std::string_view bytes)
{
    // An odd trailing byte is dropped, since only size / 2 units are built.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    std::wstring out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives
        // 0x1F600; an unpaired surrogate stays a unit of its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

// The data after '=' of a value line; false when it is not a value this
// store knows (a deletion mark "-" included).
bool ParseData(std::wstring_view s, bool utf16Hex, RegValue& value)
{
    // The quoted form is always REG_SZ; the terminator it leaves out is added back here, matching
    // AppendValue, which drops it when writing.
    if (s.starts_with(L"\"")) {
        std::size_t pos = 0;
        std::wstring text;
        if (!ReadQuoted(s, pos, text)) return false;
        value.type = kSz;
        value.text = std::move(text);
        value.text += L'\0';
        return true;
    }
    if (s.starts_with(L"dword:")) {
        unsigned long long v;
        // Up to eight hex digits, stored as four little-endian bytes: dword:00000102 gives 02 01
        // 00 00.
        if (!ParseHexNumber(Trim(s.substr(6)), v) || v > 0xFFFFFFFFull) return false;
        value.type = kDword;
        value.data.clear();
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((v >> (8 * i)) & 0xFF);
        return true;
    }
    if (!s.starts_with(L"hex")) return false;
    s.remove_prefix(3);
    DWORD type = kBinary;
    // hex(t) carries the type number in hex, so hex(2) is REG_EXPAND_SZ; a bare hex: is
    // REG_BINARY.
    if (s.starts_with(L"(")) {
        const auto close = s.find(L')');
        unsigned long long t;
        if (close == std::wstring_view::npos || !ParseHexNumber(s.substr(1, close - 1), t) || t > 0xFFFFFFFFull)
            return false;
        type = static_cast<DWORD>(t);
        s.remove_prefix(close + 1);
    }
    if (!s.starts_with(L":")) return false;
    std::string bytes;
    if (!ParseHexBytes(s.substr(1), bytes)) return false;
    value.type = type;
    // String types keep their characters in text, NULs from the bytes included: version 5 bytes
    // are UTF-16LE, REGEDIT4 bytes go through DecodeAnsi.
    if (IsRegistryStringType(type))
        value.text = utf16Hex ? DecodeUtf16Le(bytes) : DecodeAnsi(bytes);
    else
        value.data = std::move(bytes);
    return true;
}

std::vector<std::wstring> SplitPath(std::wstring_view path, std::wstring_view rootName)
{
    std::vector<std::wstring> names;
    for (std::size_t pos = 0; pos <= path.size();) {
        auto end = path.find(L'\\', pos);
        if (end == std::wstring_view::npos) end = path.size();
        // Empty names from doubled, leading or trailing backslashes are skipped.
        if (end > pos) names.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    // A leading root name is dropped, so HKEY_CURRENT_USER\Software\X gives Software, X, while a
    // path without it is read from the root.
    if (!names.empty() && SameName(names.front(), rootName)) names.erase(names.begin());
    return names;
}

// ---- writing ---------------------------------------------------------------

void AppendQuoted(std::string& out, std::wstring_view s)
{
    std::wstring escaped;
    escaped.reserve(s.size() + 2);
    escaped += L'"';
    for (const wchar_t c : s) {
        if (c == L'\\' || c == L'"') escaped += L'\\';
        escaped += c;
    }
    escaped += L'"';
    out += WideToUtf8(escaped);
}

// A string the quoted form holds exactly: one terminator at the end, and no
// control character that could break the line.
bool IsPlainString(std::wstring_view text)
{
    // An inner NUL or other control character is below 0x20 and refuses the text, so the quoted
    // form plus the terminator ParseData adds back rebuilds it exactly.
    if (text.empty() || text.back() != L'\0') return false;
    text.remove_suffix(1);
    return std::none_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 && c != L'\t'; });
}

void AppendHex(std::string& out, std::string_view bytes, std::size_t column)
{
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
        out += digits;
        column += 2;
        if (i + 1 < bytes.size()) {
            out += ',';
            ++column;
            // Past column 76 the line wraps after a comma with a trailing backslash and a
            // two-blank indent, which LogicalLines joins back.
            if (column > 76) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
}

void AppendValue(std::string& out, const RegValue& v)
{
    const std::size_t lineStart = out.size();
    if (v.name.empty())
        out += '@';
    else
        AppendQuoted(out, v.name);
    out += '=';
    // The terminator is left out of the quoted form.
    if (v.type == kSz && IsPlainString(v.text)) {
        AppendQuoted(out, std::wstring_view(v.text).substr(0, v.text.size() - 1));
    } else if (v.type == kDword && v.data.size() == 4) {
        unsigned long value = 0;
        // The bytes are little-endian, so 01 00 00 00 is written dword:00000001; DWORD data of any
        // other length falls to hex(4).
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(v.data[i]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08lx", value);
        out += text;
    } else {
        char prefix[24];
        if (v.type == kBinary)
            std::snprintf(prefix, sizeof prefix, "hex:");
        else
            std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(v.type));
        out += prefix;
        // Starts counting at the length of the line so far, so name, '=' and prefix count toward
        // the wrap column; string types are written as the UTF-8 of their text, NULs included.
        AppendHex(out, IsRegistryStringType(v.type) ? WideToUtf8(v.text) : v.data, out.size() - lineStart);
    }
    out += "\r\n";
}

void AppendKey(std::string& out, const RegKeyNode& key, const std::wstring& path, bool isRoot)
{
    // Every key is written, so that keys without values live on.
    if (!isRoot || !key.values.empty()) {
        // Each header names the whole path from the root, so Parse rebuilds the key from that line
        // alone.
        out += "\r\n[" + WideToUtf8(path) + "]\r\n";
        for (const auto& v : key.values)
            AppendValue(out, v);
    }
    for (const auto& sub : key.subkeys)
        AppendKey(out, sub, path + L"\\" + sub.name, false);
}

// Linear search without case; the return type follows items, so a const vector gives a const
// pointer, and the pointer does not outlive a later insert into the vector.
template <class Vector> auto FindByName(Vector& items, std::wstring_view name) -> decltype(items.data())
{
    for (auto& item : items)
        if (SameName(item.name, name)) return &item;
    return nullptr;
}

} // namespace

bool IsRegistryStringType(DWORD type) { return type == kSz || type == kExpandSz || type == kMultiSz; }

const RegValue* RegKeyNode::FindValue(std::wstring_view valueName) const { return FindByName(values, valueName); }
RegValue* RegKeyNode::FindValue(std::wstring_view valueName) { return FindByName(values, valueName); }

bool RegKeyNode::SetValue(RegValue value)
{
    RegValue* existing = FindValue(value.name);
    if (!existing) {
        // New values go at the end, which keeps creation order.
        values.push_back(std::move(value));
        return true;
    }
    // Taking the stored spelling makes a change of case alone compare equal, so no change is
    // reported.
    value.name = existing->name;
    if (*existing == value) return false;
    *existing = std::move(value);
    return true;
}

bool RegKeyNode::DeleteValue(std::wstring_view valueName)
{
    const RegValue* v = FindValue(valueName);
    if (!v) return false;
    // The index is the pointer's offset into values.
    values.erase(values.begin() + (v - values.data()));
    return true;
}

namespace {
// A binary search that holds only while every subkey was inserted at this same position, keeping
// subkeys sorted without case.
auto SubkeyPosition(std::vector<RegKeyNode>& subkeys, std::wstring_view name)
{
    return std::lower_bound(subkeys.begin(), subkeys.end(), name,
                            [](const RegKeyNode& k, std::wstring_view n) { return CompareNoCase(k.name, n) < 0; });
}
} // namespace

const RegKeyNode* RegKeyNode::FindSubkey(std::wstring_view keyName) const
{
    return const_cast<RegKeyNode*>(this)->FindSubkey(keyName);
}

RegKeyNode* RegKeyNode::FindSubkey(std::wstring_view keyName)
{
    const auto it = SubkeyPosition(subkeys, keyName);
    return (it != subkeys.end() && SameName(it->name, keyName)) ? &*it : nullptr;
}

RegKeyNode& RegKeyNode::AddSubkey(std::wstring_view keyName)
{
    const auto it = SubkeyPosition(subkeys, keyName);
    if (it != subkeys.end() && SameName(it->name, keyName)) return *it;
    RegKeyNode node;
    node.name = keyName;
    // The insert keeps the order but may move the vector's elements, so pointers to sibling
    // subkeys taken earlier no longer hold.
    return *subkeys.insert(it, std::move(node));
}

bool RegKeyNode::DeleteSubkey(std::wstring_view keyName)
{
    const auto it = SubkeyPosition(subkeys, keyName);
    if (it == subkeys.end() || !SameName(it->name, keyName)) return false;
    subkeys.erase(it);
    return true;
}

const RegKeyNode* RegistryHive::Find(const std::vector<std::wstring>& path) const
{
    return const_cast<RegistryHive*>(this)->Find(path);
}

RegKeyNode* RegistryHive::Find(const std::vector<std::wstring>& path)
{
    // Walks one name at a time from the root; an empty path gives the root.
    RegKeyNode* node = &m_root;
    for (const auto& name : path)
        if (!(node = node->FindSubkey(name))) return nullptr;
    return node;
}

RegKeyNode& RegistryHive::Create(const std::vector<std::wstring>& path, bool& created)
{
    // created turns true at the first missing name; every name after it is then missing and made
    // too.
    created = false;
    RegKeyNode* node = &m_root;
    for (const auto& name : path) {
        if (RegKeyNode* sub = node->FindSubkey(name)) {
            node = sub;
        } else {
            node = &node->AddSubkey(name);
            created = true;
        }
    }
    return *node;
}

RegistryHive RegistryHive::Parse(std::string_view bytes, std::wstring_view rootName)
{
    RegistryHive hive;
    bool utf16Hex = false;
    bool headerSeen = false;
    RegKeyNode* current = nullptr;
    for (const std::wstring& raw : LogicalLines(DecodeTextFile(bytes))) {
        const std::wstring_view line = Trim(raw);
        if (line.empty() || line.front() == L';') continue;
        // Only the first meaningful line may be the header; a version 5 header makes hex strings
        // UTF-16LE, and a line that is neither header is read as an ordinary line.
        if (!headerSeen) {
            headerSeen = true;
            if (line == L"REGEDIT4") continue;
            if (line.starts_with(L"Windows Registry Editor Version 5")) {
                utf16Hex = true;
                continue;
            }
        }
        if (line.front() == L'[') {
            const auto close = line.rfind(L']');
            // The path runs to the last ']', or to the line's end when there is none.
            const std::wstring_view path = line.substr(1, (close == std::wstring_view::npos ? line.size() : close) - 1);
            bool created = false;
            // A '[-path]' deletion header selects no key and deletes nothing;
            // '[HKEY_CURRENT_USER]' alone gives an empty path, which is the root.
            current = path.starts_with(L"-") ? nullptr : &hive.Create(SplitPath(path, rootName), created);
            continue;
        }
        // Value lines before the first header or after a deletion header are dropped.
        if (!current) continue;
        RegValue value;
        std::size_t pos = 0;
        if (line.front() == L'@') {
            pos = 1;
        } else if (line.front() != L'"' || !ReadQuoted(line, pos, value.name)) {
            continue;
        }
        const std::wstring_view rest = Trim(line.substr(pos));
        // Lines without '=' or with data ParseData refuses, a '-' deletion mark included, are
        // skipped without failing the parse.
        if (!rest.starts_with(L"=") || !ParseData(Trim(rest.substr(1)), utf16Hex, value)) continue;
        // A repeated name replaces the earlier value but keeps its place and spelling.
        current->SetValue(std::move(value));
    }
    return hive;
}

std::string RegistryHive::Serialize(std::wstring_view rootName) const
{
    // The output is always REGEDIT4 with CR LF line ends, whichever format was read.
    std::string out = "REGEDIT4\r\n";
    AppendKey(out, m_root, std::wstring(rootName), true);
    return out;
}

} // namespace QvPlatform
