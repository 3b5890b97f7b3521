// Which slide a slide reference reaches. A reference is relative to the
// slide being resolved: "SLIDE n" is the slide n steps further in the play
// order, "SLIDE [a/b]" slide a of the group of b consecutive indexed slides
// that holds the current one. The channel model fills the two maps at every
// play-list rebuild, makes each slide current in turn and resolves that
// slide's variables with this manager as the selector; the condition
// functions reach other slides through the same maps.
#pragma once

#include "Lib/logic/VariableManager.h"

#include <cstdint>
#include <map>
#include <unordered_map>

namespace QvLib {

class ISlide;

class ISlideMapManager {
public:
    // The slide the reference reaches from the current slide, or null.
    virtual ISlide* GetVariableScope(const SlideReference* reference) = 0;
    virtual ISlide* GetCurrentSlide() const = 0;

protected:
    ~ISlideMapManager() = default;
};

class SlideMapManager final : public ISlideMapManager, public IVariableManagerSelectable {
public:
    // Keys are ordered, and a slot that was looked up but never filled holds
    // null: lookups may add such slots, which change no answer.
    using IndexMap = std::map<std::int32_t, ISlide*>;
    using StepMap = std::map<std::int32_t, ISlide*>;
    using StepMaps = std::map<ISlide*, StepMap>;

    SlideMapManager() = default;
    SlideMapManager(const SlideMapManager&) = delete;
    SlideMapManager& operator=(const SlideMapManager&) = delete;
    ~SlideMapManager() = default;

    // Null without a reference. The two-part form [a/b] reaches index-map
    // key a + b * (current index / b) - 1, nothing while the current slide
    // has no index or b is 0; the single form n reaches entry n of the
    // current slide's step map (0 is the slide itself once the map is
    // filled).
    ISlide* GetVariableScope(const SlideReference* reference) override;
    ISlide* GetCurrentSlide() const override { return m_currentSlide; }

    // The variables of the referenced slide, or of the current slide
    // without a reference; null when that reaches no slide.
    IVariableManager* SelectVariables(const SlideReference* reference) override;

    // The slide becomes current; its index is the key of the first
    // index-map entry (in key order) that holds it, -1 when none does.
    void SetCurrentSlide(ISlide* slide);

    // Slide `start` (counted from 1) of the current group of `groupSize`
    // indexed slides, for a group size other than 0: null while the current
    // slide has no index or when the key lies outside the 32-bit range or
    // holds no slide.
    ISlide* FindIndexedSlide(std::int32_t start, std::int32_t groupSize);

    std::int32_t GetCurrentIndex() const noexcept { return m_currentIndex; }
    // The maps, for the channel model to fill and for readers. The index
    // map is filled through the reference this gives, before the next
    // SetCurrentSlide: that one looks slides up anew.
    IndexMap& GetIndexMap() noexcept
    {
        m_firstIndexKnown = false;
        return m_indexMap;
    }
    const IndexMap& GetIndexMap() const noexcept { return m_indexMap; }
    StepMaps& GetStepMaps() noexcept { return m_stepMaps; }
    const StepMaps& GetStepMaps() const noexcept { return m_stepMaps; }

private:
    IndexMap m_indexMap;
    // Each slide's first index-map key, made from the map when a slide
    // becomes current after the map was handed out for filling: a channel
    // makes each of its slides current in turn, and a search of the map for
    // each would cost the square of the slides.
    std::unordered_map<const ISlide*, std::int32_t> m_firstIndex;
    bool m_firstIndexKnown = false;
    StepMaps m_stepMaps;
    std::int32_t m_currentIndex = -1;
    ISlide* m_currentSlide = nullptr;
};

} // namespace QvLib
