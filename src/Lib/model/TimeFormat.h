// Dates and times written by the Windows format pictures that channels give
// clocks and time displays ("dddd, MMMM d", "HH:mm", "h:mm tt", quoted
// literals ...), with the day, month, era and AM/PM names of a locale taken
// from ICU, so that the text never depends on the process's C locale.
//
// A picture is read in one pass: d, M, y and g are date codes, h, H, m, s
// and t time codes (case matters: "D", "Y", "S" ... are plain text), a run of
// one letter is one code, and text between single quotes is copied as it
// stands ("''" is one quote, inside or outside a quoted text).
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>

namespace QvLib {

// The longest text a time part shows, in characters.
constexpr std::size_t kMaxTimeTextLength = 99;

// The locale's own forms that the format words UserTimeShort, UserTimeLong,
// UserDateShort and UserDateLong stand for.
enum class LocaleTimeForm { ShortTime, LongTime, ShortDate, LongDate };

// The time written by the picture in the named locale: a Windows or BCP 47
// name such as "de-DE" or "de_DE"; empty for ICU's default locale (the
// user's). A locale ICU has no data for takes the default one. The calendar
// is the Gregorian one whatever the locale prefers. A date that does not
// exist gives the empty text; a longer result is cut to kMaxTimeTextLength.
std::wstring FormatTimePicture(const SYSTEMTIME& time, std::wstring_view picture, std::wstring_view localeName);

// The same with the locale's own picture of the form.
std::wstring FormatLocaleTime(const SYSTEMTIME& time, LocaleTimeForm form, std::wstring_view localeName);

// The locale's own picture of the form, in the Windows picture syntax.
std::wstring GetLocaleTimePicture(LocaleTimeForm form, std::wstring_view localeName);

} // namespace QvLib
