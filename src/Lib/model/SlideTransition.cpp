/*
 * Maps transition and direction words to codes and back, and writes a slide's TRANSITION line and
 * its sound lines. Parsing goes through word tables compared without case. Writing indexes fixed
 * arrays by code, so each array's order must follow the enum values. A Transition starts with its
 * type's defaults, and SetTransitionValues then overrides only the values that are given.
 */
#include "Lib/model/SlideTransition.h"

#include "Lib/model/ModelWriting.h"

#include <iterator>
#include <utility>

namespace {

struct WordCode {
    const wchar_t* word;
    std::int32_t code;
};

constexpr WordCode kTypeWords[] = {
    {L"fade", TRANSITION_FADE},   {L"push", TRANSITION_PUSH}, {L"reveal", TRANSITION_REVEAL},
    {L"shape", TRANSITION_SHAPE}, {L"wipe", TRANSITION_WIPE},
};

constexpr WordCode kDirectionWords[] = {
    {L"from_left", DIRECTION_FROM_LEFT},
    {L"from_right", DIRECTION_FROM_RIGHT},
    {L"from_top", DIRECTION_FROM_TOP},
    {L"from_bottom", DIRECTION_FROM_BOTTOM},
    {L"in", DIRECTION_IN},
    {L"out", DIRECTION_OUT},
};

// The first entry whose word equals text, ignoring case, gives its code, so "PUSH" gives 3; text
// that matches no entry gives other.
template <std::size_t N> std::int32_t ParseWord(const CStringW& text, const WordCode (&table)[N], std::int32_t other)
{
    for (const WordCode& entry : table)
        if (text.CompareNoCase(entry.word) == 0) return entry.code;
    return other;
}

std::int32_t DefaultDuration(std::int32_t type)
{
    if (type == TRANSITION_PUSH || type == TRANSITION_REVEAL) return 3000;
    if (type == TRANSITION_SHAPE) return 1250;
    return 2000;
}

// Lets callers pass null for the values they do not want.
void Fill(std::int32_t* place, std::int32_t value)
{
    if (place) *place = value;
}

} // namespace

std::int32_t ParseTransitionType(CStringW text) { return ParseWord(text, kTypeWords, TRANSITION_NONE); }

std::int32_t ParseTransitionDirection(CStringW text) { return ParseWord(text, kDirectionWords, DIRECTION_NOT_GIVEN); }

const wchar_t* TransitionTypeWord(std::int32_t type)
{
    static constexpr const wchar_t* kWords[] = {L"No Transition", L"Fade", L"Wipe", L"Push", L"Reveal", L"Shape"};
    return type >= 0 && type < static_cast<std::int32_t>(std::size(kWords)) ? kWords[type] : L"??";
}

const wchar_t* TransitionDirectionWord(std::int32_t direction)
{
    static constexpr const wchar_t* kWords[] = {L"From_Left",   L"From_Right", L"From_Top",
                                                L"From_Bottom", L"In",         L"Out"};
    // DIRECTION_NOT_GIVEN (6) falls outside the array and so writes "Default".
    return direction >= 0 && direction < static_cast<std::int32_t>(std::size(kWords)) ? kWords[direction] : L"Default";
}

// ---- Transition ----------------------------------------------------------------

Transition::Transition(std::int32_t type)
    : m_type(type), m_duration(DefaultDuration(type)),
      m_direction(type == TRANSITION_SHAPE ? DIRECTION_OUT : DIRECTION_FROM_LEFT)
{
}

void Transition::SetTransitionValues(std::int32_t duration, std::int32_t acceleration, std::int32_t deceleration,
                                     std::int32_t width, std::int32_t zoom, std::int32_t direction)
{
    // A negative value keeps what is stored, so callers pass -1 for values they leave alone.
    if (duration >= 0) m_duration = duration;
    if (acceleration >= 0) m_acceleration = acceleration;
    if (deceleration >= 0) m_deceleration = deceleration;
    if (width >= 0) m_width = width;
    if (zoom >= 0) m_zoom = zoom;
    if (direction != DIRECTION_NOT_GIVEN) m_direction = direction;
}

void Transition::GetTransitionValues(std::int32_t* type, std::int32_t* duration, std::int32_t* acceleration,
                                     std::int32_t* deceleration, std::int32_t* width, std::int32_t* zoom,
                                     std::int32_t* direction) const
{
    Fill(type, m_type);
    Fill(duration, m_duration);
    Fill(acceleration, m_acceleration);
    Fill(deceleration, m_deceleration);
    Fill(width, m_width);
    Fill(zoom, m_zoom);
    Fill(direction, m_direction);
}

void Transition::Write(std::wostream& out, int level) const
{
    QvUtils::WriteIndent(out, level);
    out << L"TRANSITION \"" << TransitionTypeWord(m_type) << L'"';
    out << L" DURATION " << m_duration;
    if (m_type == TRANSITION_WIPE || m_type == TRANSITION_SHAPE) out << L" WIDTH " << m_width;
    // The range 2 to 5 covers wipe, push, reveal and shape, which relies on the order of the enum
    // values.
    if (m_type >= TRANSITION_WIPE && m_type <= TRANSITION_SHAPE)
        out << L" DIRECTION \"" << TransitionDirectionWord(m_direction) << L'"';
    if (m_type == TRANSITION_PUSH) out << L" ACCELERATION " << m_acceleration << L" DECELARATION " << m_deceleration;
    if (m_type == TRANSITION_REVEAL) out << L" ZOOM " << m_zoom;
    QvLib::EndLine(out);
}

// ---- SlideSound ------------------------------------------------------------------

SlideSound::SlideSound(const SlideSound& other)
    : m_entry(other.m_entry ? std::make_unique<SlideSoundEntry>(*other.m_entry) : nullptr)
{
}

void SlideSound::GetSlideSound(CStringW* name, bool* mute) const
{
    // Without an entry the places keep whatever the caller put in them.
    if (!m_entry) return;
    if (name) *name = m_entry->streamName;
    if (mute) *mute = m_entry->muteByMedia;
}

void SlideSound::Write(std::wostream& out) const
{
    if (!m_entry) return;
    // These lines start with a blank instead of the indentation other lines use.
    if (m_entry->muteByMedia) {
        out << L" SOUND_MUTE_BY_MCIFILE 1";
        QvLib::EndLine(out);
    }
    if (!m_entry->streamName.IsEmpty()) {
        out << L" SOUND_STREAM ";
        QvLib::WriteQuotedEntityEncoded(out, m_entry->streamName);
        QvLib::EndLine(out);
    }
    // The empty line always closes the sound part, even when neither line above was written.
    QvLib::EndLine(out);
}
