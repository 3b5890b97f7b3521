// One registry root in memory, and its text form: a REGEDIT4 file.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Quorvanta\Player]
//   "Path"="/opt/quorvanta"
//   "IsOrvexPlayer"=dword:00000001
//   @="default value"
//   "Data"=hex:01,02,03
//   "Folder"=hex(2):25,54,45,4d,50,25,00
//
// Text is UTF-8, names and strings escape '\' and '"' with a backslash. A
// string that the quoted form cannot hold exactly (no terminator, an inner
// NUL, a control character) is written as hex(1). The hex forms of the string
// types (1 REG_SZ, 2 REG_EXPAND_SZ, 7 REG_MULTI_SZ) hold UTF-8 bytes, NULs
// included; files in the version 5 format (UTF-16 hex bytes) are read too.
// Key and value names match without case and keep the case they were created
// with; subkeys are kept in name order, values in the order they were made.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace QvPlatform {

bool IsRegistryStringType(DWORD type);

struct RegValue {
    std::wstring name;
    DWORD type = 0;
    std::wstring text; // the string types: the characters as stored, NULs included
    std::string data;  // every other type: the bytes
    bool operator==(const RegValue&) const = default;
};

struct RegKeyNode {
    std::wstring name;
    std::vector<RegValue> values;
    std::vector<RegKeyNode> subkeys; // ordered by name without case

    const RegValue* FindValue(std::wstring_view valueName) const;
    RegValue* FindValue(std::wstring_view valueName);
    // Adds a value or replaces the one of that name (which keeps its
    // spelling); false when it already held exactly this.
    bool SetValue(RegValue value);
    bool DeleteValue(std::wstring_view valueName);

    const RegKeyNode* FindSubkey(std::wstring_view keyName) const;
    RegKeyNode* FindSubkey(std::wstring_view keyName);
    RegKeyNode& AddSubkey(std::wstring_view keyName); // the existing one when there is one
    bool DeleteSubkey(std::wstring_view keyName);
};

class RegistryHive {
public:
    // rootName ("HKEY_CURRENT_USER") is the first name of every key path in
    // the file; paths without it are read as relative to the root.
    static RegistryHive Parse(std::string_view bytes, std::wstring_view rootName);
    std::string Serialize(std::wstring_view rootName) const;

    const RegKeyNode* Find(const std::vector<std::wstring>& path) const;
    RegKeyNode* Find(const std::vector<std::wstring>& path);
    // Makes the key and every missing key above it; created tells whether
    // any was made.
    RegKeyNode& Create(const std::vector<std::wstring>& path, bool& created);

    RegKeyNode& Root() { return m_root; }
    const RegKeyNode& Root() const { return m_root; }

private:
    RegKeyNode m_root;
};

} // namespace QvPlatform
