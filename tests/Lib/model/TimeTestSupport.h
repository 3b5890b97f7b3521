// A fixed moment and ICU's default locale (the user's locale of the time
// parts) set for a scope.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <unicode/locid.h>

namespace QvTest {

// Tuesday, 5 March 2024, 14:07:09, with a wrong day of week: the formatting
// takes the weekday from the date.
inline SYSTEMTIME Afternoon()
{
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = 14;
    time.wMinute = 7;
    time.wSecond = 9;
    return time;
}

class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const char* name) : m_saved(icu::Locale::getDefault())
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    ~ScopedDefaultLocale()
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(m_saved, status);
    }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    icu::Locale m_saved;
};

} // namespace QvTest
