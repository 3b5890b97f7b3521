// Two small records that a slide owns: the transition with which it comes on
// screen (TRANSITION) and the sound that plays while it shows (SOUND_STREAM,
// SOUND_MUTE_BY_MCIFILE).
#pragma once

#include "Platform/Win/CString.h"

#include <cstdint>
#include <memory>
#include <ostream>

enum TransitionType : std::int32_t {
    TRANSITION_NONE = 0,
    TRANSITION_FADE = 1,
    TRANSITION_WIPE = 2,
    TRANSITION_PUSH = 3,
    TRANSITION_REVEAL = 4,
    TRANSITION_SHAPE = 5,
};

enum TransitionDirection : std::int32_t {
    DIRECTION_FROM_LEFT = 0,
    DIRECTION_FROM_RIGHT = 1,
    DIRECTION_FROM_TOP = 2,
    DIRECTION_FROM_BOTTOM = 3,
    DIRECTION_IN = 4,
    DIRECTION_OUT = 5,
    DIRECTION_NOT_GIVEN = 6,
};

// The type named by a TRANSITION word, compared without case: "fade" 1,
// "push" 3, "reveal" 4, "shape" 5, "wipe" 2; any other text 0.
std::int32_t ParseTransitionType(CStringW text);
// "from_left" 0 ... "out" 5 without case; any other text 6 (not given).
std::int32_t ParseTransitionDirection(CStringW text);
// The written words: "No Transition", "Fade" ... "Shape"; "??" for a type
// outside 0 to 5.
const wchar_t* TransitionTypeWord(std::int32_t type);
// "From_Left" ... "Out"; "Default" outside 0 to 5.
const wchar_t* TransitionDirectionWord(std::int32_t direction);

class Transition {
public:
    // The type with its defaults: duration 2000 ms (3000 for push and
    // reveal, 1250 for shape), acceleration 50, deceleration 40, width 50,
    // zoom 110, direction From_Left (Out for shape).
    explicit Transition(std::int32_t type);

    // Each of the first five replaces its value when it is 0 or more; the
    // direction replaces its value unless it is 6 (not given).
    void SetTransitionValues(std::int32_t duration, std::int32_t acceleration, std::int32_t deceleration,
                             std::int32_t width, std::int32_t zoom, std::int32_t direction);
    // Fills every place that is given.
    void GetTransitionValues(std::int32_t* type, std::int32_t* duration, std::int32_t* acceleration,
                             std::int32_t* deceleration, std::int32_t* width, std::int32_t* zoom,
                             std::int32_t* direction) const;
    std::unique_ptr<Transition> Clone() const { return std::make_unique<Transition>(*this); }

    // One line: TRANSITION with the type word and DURATION; WIDTH for wipe
    // and shape; DIRECTION for wipe, push, reveal and shape; ACCELERATION and
    // DECELARATION (the channel keyword is spelled so) for push; ZOOM for reveal.
    void Write(std::wostream& out, int level) const;

    std::int32_t GetType() const noexcept { return m_type; }
    std::int32_t GetDuration() const noexcept { return m_duration; }
    std::int32_t GetAcceleration() const noexcept { return m_acceleration; }
    std::int32_t GetDeceleration() const noexcept { return m_deceleration; }
    std::int32_t GetWidth() const noexcept { return m_width; }
    std::int32_t GetZoom() const noexcept { return m_zoom; }
    std::int32_t GetDirection() const noexcept { return m_direction; }

private:
    std::int32_t m_type;
    std::int32_t m_duration;
    std::int32_t m_acceleration = 50;
    std::int32_t m_deceleration = 40;
    std::int32_t m_width = 50;
    std::int32_t m_zoom = 110;
    std::int32_t m_direction;
};

// The sound of a slide: the SOUND_STREAM file and whether media files of the
// slide mute it.
struct SlideSoundEntry {
    explicit SlideSoundEntry(CStringW name, bool mute = false) : streamName(std::move(name)), muteByMedia(mute) {}

    CStringW streamName;
    bool muteByMedia = false;
};

class SlideSound {
public:
    explicit SlideSound(std::unique_ptr<SlideSoundEntry> entry = nullptr) : m_entry(std::move(entry)) {}
    // The same stream name and mute flag, in an entry of its own.
    SlideSound(const SlideSound& other);
    SlideSound& operator=(const SlideSound&) = delete;

    std::unique_ptr<SlideSound> Clone() const { return std::make_unique<SlideSound>(*this); }

    bool HasEntry() const noexcept { return m_entry != nullptr; }
    const SlideSoundEntry* GetEntry() const noexcept { return m_entry.get(); }
    // Fills the places that are given; nothing without an entry.
    void GetSlideSound(CStringW* name, bool* mute) const;

    // Nothing without an entry; else " SOUND_MUTE_BY_MCIFILE 1" with the
    // mute flag, " SOUND_STREAM" with a stream name, and an empty line.
    void Write(std::wostream& out) const;

private:
    std::unique_ptr<SlideSoundEntry> m_entry;
};
