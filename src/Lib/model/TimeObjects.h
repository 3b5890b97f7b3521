// The two text parts of a slide object that show times: the clock (the
// current time, refreshed by the object instance) and the time display (a
// given time, often from feed or widget data, formatted or as how long ago).
// Both hold a format, a language and a location; a named location's UTC
// offset comes from its time-zone document in the local cache. The computed
// text goes into the part's own text content and is drawn like any text.
//
// Times come from the process clock (Platform/Time/Clock.h), local time
// from the zone of $TZ or /etc/localtime.
#pragma once

#include "Lib/logic/Values.h"
#include "Lib/model/TextObject.h"

#include <memory>
#include <ostream>

namespace QvLib {


// True for "UserDateShort", "UserDateLong", "UserTimeShort", "UserTimeLong",
// "UserLanguage" and "UserLocation", compared without case.
bool IsUserTimeWord(const CStringW& text);

class TimeBaseObject : public TextObject {
public:
    // A new text content with its external-text flag set: the object
    // instance rebuilds the text on refresh.
    TimeBaseObject();
    // Clones the format, language and location values; a new empty content;
    // the time-zone state starts clear.
    TimeBaseObject(const TimeBaseObject& other);

    // GetTimeZone when a location value is set.
    virtual void UpdateTime();
    // The part's channel text lines, indented at level.
    virtual void Write(std::wostream& out, int level) const = 0;

    // CLOCK_FORMAT / TIME_OUTPUT_FORMAT: "UserTimeShort", "UserTimeLong",
    // "UserDateShort", "UserDateLong", "Relative" (time display only) or a
    // Windows picture.
    void SetClockFormat(std::shared_ptr<IText> format) { m_format = std::move(format); }
    // CLOCK_LANGUAGE / TIME_LANGUAGE: a locale name, or "UserLanguage".
    void SetClockLanguage(std::shared_ptr<IText> language) { m_language = std::move(language); }
    // CLOCK_LOCATION / TIME_LOCATION: the path of a location's time-zone
    // document, or "UserLocation" for the machine's own zone.
    void SetClockLocation(std::shared_ptr<IText> location) { m_location = std::move(location); }
    std::shared_ptr<IText> GetClockFormat() const { return m_format; }
    std::shared_ptr<IText> GetClockLanguage() const { return m_language; }
    std::shared_ptr<IText> GetClockLocation() const { return m_location; }

    // The location value is set, not empty and no user word: the replicators
    // fetch its document.
    bool HasLocationDocument() const;
    // Reads the UTC offset from the location's time-zone document (the node
    // data/time_zone/utcOffset, decimal hours such as "5.5" or "-3.5", read
    // in the C form whatever the process locale); only with a location
    // document. A document that cannot be loaded leaves the offset unknown,
    // so the machine's local time is shown. Errors are logged as "Exception
    // in GetTimeZone".
    void GetTimeZone();
    // GetTimeZone when the UTC hour differs from the hour of the last load
    // (a new part loads at once): a document is read at most once an hour.
    void RefreshTimeZone();
    // The UTC time moved by the UTC offset.
    SYSTEMTIME ToLocationTime(const SYSTEMTIME& utc) const;
    // The text of the time by the format and language; empty without a
    // format value. A format that is no user word and not empty is a
    // picture; an empty one or another user word gives the short date.
    CStringW FormatSystemTime(const SYSTEMTIME& time) const;

    bool IsOffsetKnown() const noexcept { return m_offsetKnown; }
    int GetUtcOffsetMinutes() const noexcept { return m_utcOffsetMinutes; }

protected:
    // The current time where the part shows it: at the location when its
    // offset is known, else the machine's local time.
    SYSTEMTIME LocationTimeFromUtc(ULONGLONG utc) const;
    // The content's text items become the text and the plain document is
    // rebuilt.
    void ShowText(const CStringW& text);

private:
    std::shared_ptr<IText> m_location;
    std::shared_ptr<IText> m_language;
    std::shared_ptr<IText> m_format;
    bool m_offsetKnown = false;
    int m_utcOffsetMinutes = 0;
    int m_loadHour = -1; // UTC hour of the last load; -1 before one
};

// The current time, refreshed by the object instance's ticks.
class CObjClock : public TimeBaseObject {
public:
    CObjClock() = default;
    // The last text starts empty.
    CObjClock(const CObjClock& other) : TimeBaseObject(other) {}

    // The base's UpdateTime, then Update.
    void UpdateTime() override;
    // "CLOCK_FORMAT", "CLOCK_LANGUAGE" and "CLOCK_LOCATION" with the values
    // that are set.
    void Write(std::wostream& out, int level) const override;

    // Formats the current time; when the text differs from the last one it
    // is shown and the answer is true.
    bool Update();
    // The object instance's refresh tick: Update.
    bool Refresh() { return Update(); }
    // How often the shown text can change, in seconds: 1 when the picture
    // shows seconds (or is a locale form, which may), else 60, since every
    // zone's offset is whole minutes.
    int GetChangeStepSeconds() const;

    const CStringW& GetLastText() const noexcept { return m_lastText; }

private:
    CStringW m_lastText;
};

// A given time (TIME_INPUT), formatted or relative to now.
class TimeDisplayObject : public TimeBaseObject {
public:
    // Own scale-to-fit 1.
    TimeDisplayObject();
    // Clones the input value too; the time starts at 0.
    TimeDisplayObject(const TimeDisplayObject& other);

    // The base's UpdateTime; then, with an input value, the time is read
    // from it (ParseTimeInput) and FormatTime runs.
    void UpdateTime() override;
    // "TIME_INPUT", "TIME_LANGUAGE", "TIME_LOCATION" and "TIME_OUTPUT_FORMAT"
    // with the values that are set.
    void Write(std::wostream& out, int level) const override;

    // Shows the time: nothing for 0; with the format "Relative" how long ago
    // it was ("45s", "5m", "3h", "2d", and from a week on its date "d MMM",
    // with the year when that is not the current one); else formatted in
    // the location's time.
    void FormatTime();

    void SetInput(std::shared_ptr<IText> input) { m_input = std::move(input); }
    std::shared_ptr<IText> GetInput() const { return m_input; }
    // The time in UTC FILETIME ticks; 0 for none.
    ULONGLONG GetTime() const noexcept { return m_time; }
    void SetTime(ULONGLONG time) noexcept { m_time = time; }

private:
    std::shared_ptr<IText> m_input;
    ULONGLONG m_time = 0;
};

// A TIME_INPUT text as a UTC time: an RFC 822 date when the fourth character
// is a comma ("Fri, 01 Dec 2023 11:30:47 GMT"), ISO 8601 when it holds a 'T'
// ("2023-12-01T11:30:47+01:00"), else a whole number of Unix seconds with
// optional blanks around it. 0 for a text shorter than four characters and
// for one that does not read whole as its form (QvUtils::ParseWholeRfc822DateTime,
// QvUtils::ParseWholeIso8601DateTime).
ULONGLONG ParseTimeInput(const CStringW& text);

} // namespace QvLib
