// A reference from one slide to another, relative to the slide being
// resolved: the single form "SLIDE n" (n steps further in the play order) or
// the two-part form "SLIDE [a/b]" (slide a of the current group of b indexed
// slides). Slide-reference variables embed one; the VAR block reads it after
// a declaration's name.
#pragma once

#include <cstdint>
#include <ostream>

namespace QvLib {

class SlideReference {
public:
    // The unset reference: SLIDE 0, single form.
    SlideReference() = default;
    // The single form: n steps further in the play order.
    explicit SlideReference(std::int32_t first) : m_first(first) {}
    // The two-part form [first/second].
    SlideReference(std::int32_t first, std::int32_t second) : m_first(first), m_second(second), m_twoPart(true) {}
    SlideReference(const SlideReference&) = default;
    SlideReference& operator=(const SlideReference&) = default;
    virtual ~SlideReference() = default;

    std::int32_t GetFirst() const { return m_first; }
    std::int32_t GetSecond() const { return m_second; }
    bool IsTwoPart() const { return m_twoPart; }

    // SLIDE 0 in the single form refers to nothing; the VAR block then builds
    // the plain reference form instead.
    bool IsUnset() const { return m_first == 0 && !m_twoPart; }

    // Indentation (two blanks per level), then "SLIDE n " or "SLIDE [a/b] ":
    // the form always ends in a blank, and no line end follows. Virtual: a
    // USE_CONTENT reference writes its own line in its place, also when it is
    // held as a plain slide reference.
    virtual void Write(std::wostream& stream, int level) const;

    friend bool operator==(const SlideReference&, const SlideReference&) = default;

private:
    std::int32_t m_first = 0;
    std::int32_t m_second = 0;
    bool m_twoPart = false;
};

} // namespace QvLib
