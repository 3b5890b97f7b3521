/*
 * Builds the texts that clock and time-display parts show. TimeBaseObject holds the format,
 * language and location values. GetTimeZone reads a UTC offset from the location's time-zone
 * document, and LocationTimeFromUtc applies that offset, or the machine's local zone when no
 * offset is known. FormatSystemTime then picks a locale form or a Windows picture and passes it to
 * TimeFormat. CObjClock formats the current time and shows it only when the text changed.
 * TimeDisplayObject turns its input into UTC ticks with ParseTimeInput, then formats them or, for
 * "Relative", writes how long ago they were; both end in ShowText.
 */
#include "Lib/model/TimeObjects.h"

#include "Lib/model/ModelWriting.h"
#include "Lib/model/TextContent.h"
#include "Lib/model/TimeFormat.h"
#include "Platform/Query/DataQuery.h"
#include "Platform/Query/XmlTree.h"
#include "Platform/Time/Calendar.h"
#include "Platform/Time/Time.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/TimeUtils.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

namespace QvLib {

namespace {

using QvPlatform::kTicksPerMinute;
using QvPlatform::kTicksPerSecond;

// Words that name the user's own settings rather than a locale name, a picture or a path.
// IsUserTimeWord matches them without case, and a language, location or format equal to one of
// them is handled as "use the default".
constexpr const wchar_t* kUserTimeWords[] = {L"UserDateShort", L"UserDateLong", L"UserTimeShort",
                                             L"UserTimeLong",  L"UserLanguage", L"UserLocation"};

// The format words that name one of the locale's own forms.
constexpr struct {
    const wchar_t* word;
    LocaleTimeForm form;
} kLocaleFormWords[] = {
    {L"UserTimeShort", LocaleTimeForm::ShortTime},
    {L"UserTimeLong", LocaleTimeForm::LongTime},
    {L"UserDateShort", LocaleTimeForm::ShortDate},
    {L"UserDateLong", LocaleTimeForm::LongDate},
};

// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kUnixEpochSeconds = 11644473600LL;
// The largest tick count FileTimeFromUnixSeconds may produce; dividing it by kTicksPerSecond gives
// its upper bound in seconds.
constexpr ULONGLONG kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;

// Each time part gets a content of its own with the external-text flag set. The copy constructor
// calls this again, so a copied part never shares its content with the original.
std::shared_ptr<ContentObjectText> MakeTimeContent()
{
    auto content = std::make_shared<ContentObjectText>();
    content->SetExternalText(true);
    return content;
}

bool HasText(const std::shared_ptr<IText>& value) { return value && !value->IsEmpty(); }

// Text that is empty or all blanks gives an empty view; "  12 \n" gives "12".
std::string_view TrimBlanks(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The number and nothing else (blanks around it allowed), a '+' before it
// too; std::from_chars reads the C form whatever the process locale.
template <class Number> std::optional<Number> ReadWholeNumber(std::string_view text)
{
    text = TrimBlanks(text);
    // std::from_chars does not accept a leading '+', so a single '+' is dropped: "+5.5" reads as
    // 5.5. "+-5" keeps its '+' and fails, and so does "+" on its own.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be consumed, so "5h" or "5 5" gives no value.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The UTC offset of a time-zone document, decimal hours in the C form ("5.5",
// "-3.5", "5.500", "2"), as whole minutes; none for a text that is no number
// or lies beyond a day.
std::optional<int> ParseUtcOffsetHours(std::string_view text)
{
    const std::optional<double> hours = ReadWholeNumber<double>(text);
    // The negated comparison also rejects NaN, which from_chars can read for double, because any
    // comparison with NaN is false. Examples: "5.5" gives 330 minutes and "-3.5" gives -210;
    // lround rounds halves away from zero.
    if (!hours || !(std::fabs(*hours) <= 24)) return std::nullopt;
    return static_cast<int>(std::lround(*hours * 60));
}

ULONGLONG AddTicks(ULONGLONG time, LONGLONG ticks)
{
    // A negative offset larger than the time gives 0, the "no time" value, instead of wrapping
    // around below zero.
    if (ticks < 0 && static_cast<ULONGLONG>(-ticks) > time) return 0;
    return time + static_cast<ULONGLONG>(ticks);
}

ULONGLONG FileTimeFromUnixSeconds(LONGLONG seconds)
{
    // Any input from -kUnixEpochSeconds (1601-01-01) up to kLargest maps into FILETIME ticks. For
    // example, 1700000000 becomes (1700000000 + 11644473600) * kTicksPerSecond; a value outside
    // the range gives 0.
    constexpr LONGLONG kLargest = static_cast<LONGLONG>(kLargestFileTime / kTicksPerSecond) - kUnixEpochSeconds;
    if (seconds < -kUnixEpochSeconds || seconds > kLargest) return 0;
    return static_cast<ULONGLONG>(seconds + kUnixEpochSeconds) * kTicksPerSecond;
}

// RefreshTimeZone compares this hour with the one saved at the last load.
int CurrentUtcHour()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return now.wHour;
}

// How long ago the time was: seconds, minutes, hours, days, and from a week
// on its date (with the year when that is not the current one).
std::wstring RelativeText(ULONGLONG time, ULONGLONG now)
{
    // A time in the future reads as "0s". For 5400 seconds: 90 minutes, then 1 hour, so "1h". For
    // 150 hours: 150 / 24 gives "6d". At 168 hours or more the date is shown instead.
    if (time > now) return L"0s";
    const ULONGLONG seconds = (now - time) / kTicksPerSecond;
    if (seconds <= 59) return std::to_wstring(seconds) + L's';
    const ULONGLONG minutes = seconds / 60;
    if (minutes <= 59) return std::to_wstring(minutes) + L'm';
    const ULONGLONG hours = minutes / 60;
    if (hours <= 23) return std::to_wstring(hours) + L'h';
    if (hours <= 167) return std::to_wstring(hours / 24) + L'd';
    SYSTEMTIME date{};
    SYSTEMTIME today{};
    // If either tick count cannot be converted, the text is empty. The empty locale name selects
    // ICU's default locale.
    if (!QvPlatform::SystemTimeFromTicks(time, date) || !QvPlatform::SystemTimeFromTicks(now, today)) return {};
    return FormatTimePicture(date, date.wYear == today.wYear ? L"d MMM" : L"d MMM yyyy", L"");
}

} // namespace

bool IsUserTimeWord(const CStringW& text)
{
    for (const wchar_t* word : kUserTimeWords)
        if (text.CompareNoCase(word) == 0) return true;
    return false;
}

// ---- TimeBaseObject ----------------------------------------------------------------------

TimeBaseObject::TimeBaseObject() : TextObject(MakeTimeContent()) {}

// m_offsetKnown, m_utcOffsetMinutes and m_loadHour are left out of the initializer list, so they
// take their defaults: offset unknown, and hour -1. The copy's first RefreshTimeZone therefore
// loads the document.
TimeBaseObject::TimeBaseObject(const TimeBaseObject& other)
    : TextObject(other), m_location(other.m_location ? other.m_location->Clone() : nullptr),
      m_language(other.m_language ? other.m_language->Clone() : nullptr),
      m_format(other.m_format ? other.m_format->Clone() : nullptr)
{
    SetContent(MakeTimeContent());
}

void TimeBaseObject::UpdateTime()
{
    if (m_location) GetTimeZone();
}

bool TimeBaseObject::HasLocationDocument() const
{
    return HasText(m_location) && !IsUserTimeWord(m_location->GetText());
}

void TimeBaseObject::GetTimeZone()
{
    // A user word or an empty location leaves the time-zone state untouched.
    if (!HasLocationDocument()) return;
    try {
        // The location was resolved to its cache file when the channel was read.
        const CStringW path = m_location->GetText();

        // The document is read like a feed: decoded, no entities, its size
        // capped; one that cannot be read leaves the offset unknown.
        pugi::xml_document document;
        bool loaded = false;
        try {
            if (QvUtils::FileExistsW(path.GetString(), true)) {
                QvPlatform::LoadXmlTree(path.View(), document);
                loaded = true;
            }
        } catch (const QvPlatform::QueryError& e) {
            if (g_pLog) g_pLog->Printf("Exception in GetTimeZone: %s", e.what());
        }
        // A missing file or a QueryError marks the offset unknown. Other exceptions reach the
        // outer catch and leave the earlier state as it was.
        if (!loaded) {
            m_offsetKnown = false;
            m_utcOffsetMinutes = 0;
            return;
        }
        // The offset is reset before reading, so a document without a utcOffset node, or with a
        // non-number there, still counts as known, with offset 0 (UTC).
        m_utcOffsetMinutes = 0;
        if (const pugi::xpath_node offset = document.select_node("data/time_zone/utcOffset/text()")) {
            const char* text = offset.node().value();
            const std::optional<int> minutes = ParseUtcOffsetHours(text);
            if (minutes)
                m_utcOffsetMinutes = *minutes;
            else if (g_pLog)
                g_pLog->Printf("GetTimeZone: utcOffset is no number of hours: %s", text);
        }
        // The hour is saved only after a successful load. After a failed one, m_loadHour keeps its
        // old value, so RefreshTimeZone tries again whenever the current hour differs from it.
        m_loadHour = CurrentUtcHour();
        m_offsetKnown = true;
    } catch (const std::exception& e) {
        if (g_pLog) g_pLog->Printf("Exception in GetTimeZone: %s", e.what());
    }
}

void TimeBaseObject::RefreshTimeZone()
{
    // A new part has m_loadHour -1, which never matches, so its first call loads the document.
    if (CurrentUtcHour() != m_loadHour) GetTimeZone();
}

// If the UTC time cannot be converted to ticks, it comes back unchanged. Example: 10:00 UTC with
// +330 minutes gives 15:30.
SYSTEMTIME TimeBaseObject::ToLocationTime(const SYSTEMTIME& utc) const
{
    ULONGLONG ticks = 0;
    SYSTEMTIME moved = utc;
    if (QvPlatform::TicksFromSystemTime(utc, ticks))
        QvPlatform::SystemTimeFromTicks(AddTicks(ticks, m_utcOffsetMinutes * static_cast<LONGLONG>(kTicksPerMinute)),
                                        moved);
    return moved;
}

SYSTEMTIME TimeBaseObject::LocationTimeFromUtc(ULONGLONG utc) const
{
    SYSTEMTIME time{};
    if (m_offsetKnown) {
        QvPlatform::SystemTimeFromTicks(utc, time);
        return ToLocationTime(time);
    }
    ULONGLONG local = utc;
    // local starts as utc, so this conversion is the only thing that moves it to the machine's
    // zone.
    QvUtils::UtcFileTimeToLocal(utc, local);
    QvPlatform::SystemTimeFromTicks(local, time);
    return time;
}

CStringW TimeBaseObject::FormatSystemTime(const SYSTEMTIME& time) const
{
    if (!m_format) return {};
    // An empty language or a user word becomes an empty locale name, which means ICU's default
    // locale.
    const CStringW language = HasText(m_language) ? m_language->GetText() : CStringW();
    const std::wstring_view locale = IsUserTimeWord(language) ? std::wstring_view() : language.View();

    const CStringW format = m_format->GetText();
    // The four locale-form words are checked first, so "UserTimeShort" gets the locale's short
    // time. That leaves "UserLanguage" and "UserLocation" for the short-date branch below.
    for (const auto& word : kLocaleFormWords)
        if (format.CompareNoCase(word.word) == 0) return CStringW(FormatLocaleTime(time, word.form, locale));
    // Without a picture of its own the text is the locale's short date.
    if (format.IsEmpty() || IsUserTimeWord(format))
        return CStringW(FormatLocaleTime(time, LocaleTimeForm::ShortDate, locale));
    // Any other format, for example "HH:mm" with "de-DE", is treated as a Windows picture.
    return CStringW(FormatTimePicture(time, format.View(), locale));
}

void TimeBaseObject::ShowText(const CStringW& text)
{
    SetText(text);
    UpdateText();
}

// ---- CObjClock -------------------------------------------------------------------------------

void CObjClock::UpdateTime()
{
    // The time-zone document is read again before every clock update that UpdateTime triggers.
    TimeBaseObject::UpdateTime();
    Update();
}

void CObjClock::Write(std::wostream& out, int level) const
{
    WriteValueLineIfSet(out, level, L"CLOCK_FORMAT ", GetClockFormat());
    WriteValueLineIfSet(out, level, L"CLOCK_LANGUAGE ", GetClockLanguage());
    WriteValueLineIfSet(out, level, L"CLOCK_LOCATION ", GetClockLocation());
}

bool CObjClock::Update()
{
    const CStringW text = FormatSystemTime(LocationTimeFromUtc(QvUtils::GetCurrentFileTime()));
    // An unchanged text is not shown again. The false result tells the caller that nothing needs
    // redrawing.
    if (text == m_lastText) return false;
    m_lastText = text;
    ShowText(text);
    return true;
}

int CObjClock::GetChangeStepSeconds() const
{
    const auto& picture = GetClockFormat();
    if (!picture) return 60;
    const CStringW format = picture->GetText();
    // The short date, and any picture without seconds, changes at most once a minute.
    if (format.IsEmpty() || IsUserTimeWord(format)) return 60; // the short date
    for (const auto& word : kLocaleFormWords)
        if (format.CompareNoCase(word.word) == 0) return 1;
    // Quoted text is shown as it stands.
    bool quoted = false;
    // Each quote toggles the quoted state, so "''" toggles twice and leaves it as it was.
    // "HH:mm:ss" gives 1, while "'s'HH:mm" gives 60. Only a lowercase 's' counts, since "S" is
    // plain text.
    for (const wchar_t c : format.View()) {
        if (c == L'\'') quoted = !quoted;
        else if (!quoted && c == L's') return 1;
    }
    return 60;
}

// ---- TimeDisplayObject -------------------------------------------------------------------------

TimeDisplayObject::TimeDisplayObject() { SetOwnScaleToFit(1); }

// m_time is not in the initializer list, so the copy starts with its default of 0 and shows
// nothing until UpdateTime runs.
TimeDisplayObject::TimeDisplayObject(const TimeDisplayObject& other)
    : TimeBaseObject(other), m_input(other.m_input ? other.m_input->Clone() : nullptr)
{
}

void TimeDisplayObject::UpdateTime()
{
    TimeBaseObject::UpdateTime();
    if (!m_input) return;
    // The input is parsed again on every update, so a changed input text shows at once. An
    // unreadable text gives 0, which clears the display.
    m_time = ParseTimeInput(m_input->GetText());
    FormatTime();
}

void TimeDisplayObject::Write(std::wostream& out, int level) const
{
    WriteValueLineIfSet(out, level, L"TIME_INPUT ", m_input);
    WriteValueLineIfSet(out, level, L"TIME_LANGUAGE ", GetClockLanguage());
    WriteValueLineIfSet(out, level, L"TIME_LOCATION ", GetClockLocation());
    WriteValueLineIfSet(out, level, L"TIME_OUTPUT_FORMAT ", GetClockFormat());
}

void TimeDisplayObject::FormatTime()
{
    CStringW text;
    if (m_time != 0) {
        const auto& format = GetClockFormat();
        // "Relative" is compared with case, unlike the locale-form words.
        if (format && format->GetText() == L"Relative")
            text = CStringW(RelativeText(m_time, QvUtils::GetCurrentFileTime()));
        else
            text = FormatSystemTime(LocationTimeFromUtc(m_time));
    }
    // ShowText runs even for an empty text, so a time of 0 clears whatever was shown before.
    ShowText(text);
}

ULONGLONG ParseTimeInput(const CStringW& text)
{
    const std::wstring& input = text.Str();
    // A Unix number shorter than four characters, such as "600", also gives 0.
    if (input.size() < 4) return 0;
    // Each form is read whole: a text that reads only in part would show a
    // wrong time (midnight for a bad hour, a zone of days), so it gives none.
    if (input[3] == L',') return QvUtils::ParseWholeRfc822DateTime(input.c_str());
    if (input.find(L'T') != std::wstring::npos) return QvUtils::ParseWholeIso8601DateTime(input.c_str());
    // from_chars works on char text, so the input is converted to UTF-8 first. A negative number
    // reaches back to 1601.
    const std::optional<LONGLONG> seconds = ReadWholeNumber<LONGLONG>(QvPlatform::WideToUtf8(input));
    return seconds ? FileTimeFromUnixSeconds(*seconds) : 0;
}

} // namespace QvLib
