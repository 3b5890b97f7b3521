#include "Lib/model/TimeFormat.h"

#include "Platform/Time/Calendar.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QvLib {

namespace {

using Symbols = icu::DateFormatSymbols;

constexpr wchar_t kQuote = L'\'';

std::wstring ToWide(const icu::UnicodeString& text)
{
    std::string utf8;
    text.toUTF8String(utf8);
    return QvPlatform::Utf8ToWide(utf8);
}

// The named locale (ICU's default for an empty name) with the Gregorian
// calendar, which the SYSTEMTIME fields are counted in.
icu::Locale MakeLocale(std::wstring_view name)
{
    icu::Locale locale =
        name.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(QvPlatform::WideToUtf8(name).c_str());
    if (locale.isBogus()) locale = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

// ---- reading a picture ------------------------------------------------------------

// A run of one code letter, or literal text (code 0).
struct PictureToken {
    wchar_t code = 0;
    std::size_t count = 0;
    std::wstring literal;
};

constexpr bool IsPictureCode(wchar_t c)
{
    return c == L'd' || c == L'M' || c == L'y' || c == L'g' || c == L'h' || c == L'H' || c == L'm' || c == L's' ||
           c == L't';
}

// Reads the quoted text that starts at the quote at position at and appends
// it to text; answers the position after it. "''" is one quote, also inside
// a quoted text; a quote that is never closed runs to the end.
std::size_t ReadQuoted(std::wstring_view picture, std::size_t at, std::wstring& text)
{
    if (at + 1 < picture.size() && picture[at + 1] == kQuote) {
        text += kQuote;
        return at + 2;
    }
    for (std::size_t i = at + 1; i < picture.size(); ++i) {
        if (picture[i] != kQuote) {
            text += picture[i];
        } else if (i + 1 < picture.size() && picture[i + 1] == kQuote) {
            text += kQuote;
            ++i;
        } else {
            return i + 1;
        }
    }
    return picture.size();
}

std::vector<PictureToken> ReadPicture(std::wstring_view picture)
{
    std::vector<PictureToken> tokens;
    auto literal = [&tokens]() -> std::wstring& {
        if (tokens.empty() || tokens.back().code != 0) tokens.emplace_back();
        return tokens.back().literal;
    };
    for (std::size_t i = 0; i < picture.size();) {
        const wchar_t c = picture[i];
        if (c == kQuote) {
            i = ReadQuoted(picture, i, literal());
        } else if (IsPictureCode(c)) {
            const std::size_t end = std::min(picture.find_first_not_of(c, i), picture.size());
            tokens.push_back({c, end - i, {}});
            i = end;
        } else {
            literal() += c;
            ++i;
        }
    }
    return tokens;
}

// ---- writing a picture -------------------------------------------------------------

std::wstring Number(int value, std::size_t minimumDigits)
{
    std::wstring digits = std::to_wstring(value);
    if (digits.size() < minimumDigits) digits.insert(0, minimumDigits - digits.size(), L'0');
    return digits;
}

class PictureWriter {
public:
    PictureWriter(const SYSTEMTIME& time, int dayOfWeek, const Symbols& symbols, bool monthWithDay)
        : m_time(time), m_dayOfWeek(dayOfWeek), m_symbols(symbols),
          // Languages that inflect month names take the form that goes with
          // a day number ("5 марта") only where the picture shows one.
          m_monthContext(monthWithDay ? Symbols::FORMAT : Symbols::STANDALONE)
    {
    }

    std::wstring Field(wchar_t code, std::size_t count) const
    {
        const bool two = count >= 2;
        switch (code) {
        case L'd':
            if (count >= 4) return Name(&Symbols::getWeekdays, Symbols::FORMAT, Symbols::WIDE, m_dayOfWeek + 1);
            if (count == 3)
                return Name(&Symbols::getWeekdays, Symbols::FORMAT, Symbols::ABBREVIATED, m_dayOfWeek + 1);
            return Number(m_time.wDay, two ? 2 : 1);
        case L'M':
            if (count >= 4) return Name(&Symbols::getMonths, m_monthContext, Symbols::WIDE, m_time.wMonth - 1);
            if (count == 3) return Name(&Symbols::getMonths, m_monthContext, Symbols::ABBREVIATED, m_time.wMonth - 1);
            return Number(m_time.wMonth, two ? 2 : 1);
        case L'y':
            if (count >= 3) return Number(m_time.wYear, 1);
            return Number(m_time.wYear % 100, two ? 2 : 1);
        case L'g':
            return Listed(m_symbols.getEras(m_count), 1); // the era of every year from 1 on
        case L'h':
            return Number(m_time.wHour % 12 == 0 ? 12 : m_time.wHour % 12, two ? 2 : 1);
        case L'H':
            return Number(m_time.wHour, two ? 2 : 1);
        case L'm':
            return Number(m_time.wMinute, two ? 2 : 1);
        case L's':
            return Number(m_time.wSecond, two ? 2 : 1);
        case L't': {
            const std::wstring marker = Listed(m_symbols.getAmPmStrings(m_count), m_time.wHour >= 12 ? 1 : 0);
            return two ? marker : marker.substr(0, 1);
        }
        default:
            return {};
        }
    }

private:
    using NameList = const icu::UnicodeString* (Symbols::*)(int32_t&, Symbols::DtContextType,
                                                             Symbols::DtWidthType) const;

    std::wstring Name(NameList list, Symbols::DtContextType context, Symbols::DtWidthType width, int index) const
    {
        return Listed((m_symbols.*list)(m_count, context, width), index);
    }

    std::wstring Listed(const icu::UnicodeString* names, int index) const
    {
        return names && index >= 0 && index < m_count ? ToWide(names[index]) : std::wstring();
    }

    const SYSTEMTIME& m_time;
    int m_dayOfWeek;
    const Symbols& m_symbols;
    Symbols::DtContextType m_monthContext;
    mutable int32_t m_count = 0;
};

bool ShowsDayNumber(const std::vector<PictureToken>& tokens)
{
    return std::any_of(tokens.begin(), tokens.end(),
                       [](const PictureToken& token) { return token.code == L'd' && token.count <= 2; });
}

// The date symbols of a locale, made once per thread: making them reads the
// locale's data, which costs far more than writing a time with them (every
// clock of a channel is written when the channel is read). Null when the
// locale has none.
const Symbols* SymbolsOf(const icu::Locale& locale)
{
    thread_local std::map<std::string, std::unique_ptr<Symbols>> made;
    const std::string key = locale.getName();
    auto found = made.find(key);
    if (found == made.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto symbols = std::make_unique<Symbols>(locale, status);
        if (U_FAILURE(status)) symbols.reset();
        found = made.emplace(key, std::move(symbols)).first;
    }
    return found->second.get();
}

std::wstring Format(const SYSTEMTIME& time, std::wstring_view picture, const icu::Locale& locale)
{
    ULONGLONG ticks = 0;
    if (!QvPlatform::TicksFromSystemTime(time, ticks)) return {};
    const int dayOfWeek =
        QvPlatform::DayOfWeekFromDays(static_cast<long long>(ticks / QvPlatform::kTicksPerDay) +
                                      QvPlatform::kFileTimeEpochDays);

    const Symbols* symbols = SymbolsOf(locale);
    if (!symbols) return {};

    const std::vector<PictureToken> tokens = ReadPicture(picture);
    const PictureWriter writer(time, dayOfWeek, *symbols, ShowsDayNumber(tokens));
    std::wstring text;
    for (const PictureToken& token : tokens) {
        text += token.code ? writer.Field(token.code, token.count) : token.literal;
        if (text.size() >= kMaxTimeTextLength) break;
    }
    if (text.size() > kMaxTimeTextLength) text.resize(kMaxTimeTextLength);
    return text;
}

// ---- the locale's own pictures -------------------------------------------------------

// One ICU pattern field as a Windows picture code; fields that Windows
// pictures cannot show (zones, fractions of seconds ...) are left out.
std::wstring WindowsField(wchar_t letter, std::size_t count)
{
    const bool two = count >= 2;
    switch (letter) {
    case L'G':
        return L"gg";
    case L'y':
    case L'Y':
    case L'u':
    case L'U':
    case L'r':
        // Windows locales write the full year also in their short dates,
        // where ICU's patterns give two digits.
        return L"yyyy";
    case L'M':
    case L'L':
        return std::wstring(std::min<std::size_t>(count, 4), L'M');
    case L'd':
        return two ? L"dd" : L"d";
    case L'E':
    case L'c':
    case L'e':
        return count >= 4 ? L"dddd" : L"ddd";
    case L'h':
    case L'K':
        return two ? L"hh" : L"h";
    case L'H':
    case L'k':
        return two ? L"HH" : L"H";
    case L'm':
        return two ? L"mm" : L"m";
    case L's':
        return two ? L"ss" : L"s";
    case L'a':
    case L'b':
    case L'B':
        return L"tt";
    default:
        return {};
    }
}

constexpr bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// ICU patterns quote literal text as Windows pictures do, so quoted text is
// copied as it stands.
std::wstring ToWindowsPicture(std::wstring_view pattern)
{
    std::wstring picture;
    for (std::size_t i = 0; i < pattern.size();) {
        const wchar_t c = pattern[i];
        if (c == kQuote) {
            std::wstring quoted;
            const std::size_t end = ReadQuoted(pattern, i, quoted);
            picture.append(pattern.substr(i, end - i));
            i = end;
        } else if (IsAsciiLetter(c)) {
            const std::size_t end = std::min(pattern.find_first_not_of(c, i), pattern.size());
            picture += WindowsField(c, end - i);
            i = end;
        } else {
            // CLDR puts a narrow no-break space before the day period, a
            // character that many display fonts lack; Windows has a blank.
            picture += c == L'\u202F' ? L' ' : c;
            ++i;
        }
    }
    return picture;
}

std::wstring LocalePicture(LocaleTimeForm form, const icu::Locale& locale)
{
    std::unique_ptr<icu::DateFormat> format;
    switch (form) {
    case LocaleTimeForm::ShortTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        break;
    case LocaleTimeForm::LongTime:
        format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
        break;
    case LocaleTimeForm::ShortDate:
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
        break;
    case LocaleTimeForm::LongDate:
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
        break;
    }
    const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
    if (!simple) return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return ToWindowsPicture(ToWide(pattern));
}

} // namespace

std::wstring FormatTimePicture(const SYSTEMTIME& time, std::wstring_view picture, std::wstring_view localeName)
{
    return Format(time, picture, MakeLocale(localeName));
}

std::wstring FormatLocaleTime(const SYSTEMTIME& time, LocaleTimeForm form, std::wstring_view localeName)
{
    const icu::Locale locale = MakeLocale(localeName);
    return Format(time, LocalePicture(form, locale), locale);
}

std::wstring GetLocaleTimePicture(LocaleTimeForm form, std::wstring_view localeName)
{
    return LocalePicture(form, MakeLocale(localeName));
}

} // namespace QvLib
