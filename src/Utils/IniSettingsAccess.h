// Small typed accesses to Quorvan.ini shared by the section readers and
// writers (IniSettings*.cpp); not for other callers.
#pragma once

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Format.h"
#include "Utils/IniUtils.h"
#include "Utils/SettingsRecords.h"

#include <string>
#include <string_view>
#include <vector>

namespace QvUtils::IniAccess {

// The value into a buffer of size characters (at most size - 1 kept).
inline std::wstring Text(LPCWSTR section, LPCWSTR key, const std::wstring& defaultText, DWORD size, LPCWSTR iniPath)
{
    std::vector<wchar_t> buffer(size, L'\0');
    const DWORD length = GetPrivateProfileStringW(section, key, defaultText.c_str(), buffer.data(), size, iniPath);
    return std::wstring(buffer.data(), length);
}

// The whole value, however long: the buffer grows until the value fits.
inline std::wstring WholeText(LPCWSTR section, LPCWSTR key, const std::wstring& defaultText, LPCWSTR iniPath)
{
    for (DWORD size = 4096;; size *= 2) {
        std::vector<wchar_t> buffer(size, L'\0');
        const DWORD length = GetPrivateProfileStringW(section, key, defaultText.c_str(), buffer.data(), size, iniPath);
        // A value cut to fit answers size - 1.
        if (length + 1 < size) return std::wstring(buffer.data(), length);
    }
}

// The value through the narrow (code-page) function, size in bytes.
inline std::string TextA(const char* section, const char* key, const std::string& defaultText, DWORD size,
                         LPCWSTR iniPath)
{
    const std::string path = QvPlatform::WideToUtf8(iniPath ? iniPath : L"");
    std::vector<char> buffer(size, '\0');
    const DWORD length = GetPrivateProfileStringA(section, key, defaultText.c_str(), buffer.data(), size, path.c_str());
    return std::string(buffer.data(), length);
}

inline int Int(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR iniPath)
{
    return static_cast<int>(GetPrivateProfileIntW(section, key, defaultValue, iniPath));
}

// Booleans: any value but 0 is true, or only the value 1 is.
inline bool NonZero(LPCWSTR section, LPCWSTR key, bool defaultFlag, LPCWSTR iniPath)
{
    return GetProfileBoolW(section, key, defaultFlag, iniPath);
}
inline bool ExactlyOne(LPCWSTR section, LPCWSTR key, bool defaultFlag, LPCWSTR iniPath)
{
    return Int(section, key, defaultFlag ? 1 : 0, iniPath) == 1;
}

inline bool WriteText(LPCWSTR section, LPCWSTR key, const std::wstring& text, LPCWSTR iniPath)
{
    return WritePrivateProfileStringW(section, key, text.c_str(), iniPath) != FALSE;
}
// "%d": a 32-bit value, signed.
inline bool WriteInt(LPCWSTR section, LPCWSTR key, int value, LPCWSTR iniPath)
{
    return WriteText(section, key, QvPlatform::fmt::Wide(L"%d", value), iniPath);
}

// A set optional value in "%d" (booleans 0 or 1), into the writer's results.
// An unset one writes nothing and adds nothing.
template <class T>
void WriteOptional(LPCWSTR section, LPCWSTR key, const Nullable<T>& value, LPCWSTR iniPath, WriteResults& results)
{
    if (value.HasValue()) results.Add(WriteInt(section, key, static_cast<int>(value.GetValue()), iniPath));
}

} // namespace QvUtils::IniAccess
