/*
 * Typed ini reads and writes built on the private-profile functions. Booleans read as true for any
 * non-zero number and are written as "0" or "1". Integers are written in decimal. 64-bit values
 * are parsed from the text, because GetPrivateProfileInt returns only an unsigned int.
 */
#include "Utils/IniUtils.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Format.h"

#include <cstdlib>

namespace QvUtils {

bool GetProfileBoolA(LPCSTR section, LPCSTR key, bool defaultFlag, LPCSTR fileName)
{
    // A value that is present but not numeric reads as 0, so it gives false rather than the
    // default.
    return GetPrivateProfileIntA(section, key, defaultFlag ? 1 : 0, fileName) != 0;
}

bool GetProfileBoolW(LPCWSTR section, LPCWSTR key, bool defaultFlag, LPCWSTR fileName)
{
    return GetPrivateProfileIntW(section, key, defaultFlag ? 1 : 0, fileName) != 0;
}

INT64 GetProfileInt64A(LPCSTR section, LPCSTR key, INT64 defaultValue, LPCSTR fileName)
{
    char text[80];
    // 80 characters is ample for any 64-bit decimal, sign included. An absent key yields the empty
    // default and so the caller's default.
    GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName);
    if (!text[0]) return defaultValue;
    // As "%I64d" scans: blanks, a sign, decimal digits; no digits read as 0.
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // When end equals text, no digits were read: "abc" gives 0, not the default. "42x" gives 42
    // because the trailing text is ignored.
    return end == text ? 0 : value;
}

void WriteProfileBoolA(LPCSTR section, LPCSTR key, bool flag, LPCSTR fileName)
{
    // Unlike the Int writers, the bool writers discard the write's result.
    WritePrivateProfileStringA(section, key, flag ? "1" : "0", fileName);
}

void WriteProfileBoolW(LPCWSTR section, LPCWSTR key, bool flag, LPCWSTR fileName)
{
    WritePrivateProfileStringW(section, key, flag ? L"1" : L"0", fileName);
}

bool WriteProfileIntA(LPCSTR section, LPCSTR key, int value, LPCSTR fileName)
{
    return WritePrivateProfileStringA(section, key, QvPlatform::fmt::Narrow("%d", value).c_str(), fileName) != FALSE;
}

bool WriteProfileIntW(LPCWSTR section, LPCWSTR key, int value, LPCWSTR fileName)
{
    return WritePrivateProfileStringW(section, key, QvPlatform::fmt::Wide(L"%d", value).c_str(), fileName) != FALSE;
}

bool WriteProfileInt64A(LPCSTR section, LPCSTR key, INT64 value, LPCSTR fileName)
{
    return WritePrivateProfileStringA(section, key, QvPlatform::fmt::Narrow("%I64d", value).c_str(), fileName) != FALSE;
}

} // namespace QvUtils
