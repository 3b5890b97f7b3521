// Reading and writing text values of the registry hives in tests, where a
// test checks what the system registered.
#pragma once

#include "Platform/Profile/Registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace QvTest {

// The text of the value; none when the key or the value is missing.
inline std::optional<std::string> ReadRegistryText(HKEY root, const std::string& path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char data[MAX_PATH] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    const LSTATUS error = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS) return std::nullopt;
    return std::string(data);
}

// Writes the text as REG_SZ, creating the key.
inline void WriteRegistryText(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

} // namespace QvTest
