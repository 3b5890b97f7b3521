#include "Lib/logic/SlideVariableScopes.h"

#include "Lib/model/Slide.h"

#include <limits>

namespace QvLib {

ISlide* SlideMapManager::GetVariableScope(const SlideReference* reference)
{
    if (!reference) return nullptr;
    if (reference->IsTwoPart())
        return reference->GetSecond() == 0 ? nullptr : FindIndexedSlide(reference->GetFirst(), reference->GetSecond());
    if (!m_currentSlide) return nullptr;
    return m_stepMaps[m_currentSlide][reference->GetFirst()];
}

IVariableManager* SlideMapManager::SelectVariables(const SlideReference* reference)
{
    ISlide* slide = reference ? GetVariableScope(reference) : m_currentSlide;
    return slide ? &slide->GetVariables() : nullptr;
}

void SlideMapManager::SetCurrentSlide(ISlide* slide)
{
    m_currentSlide = slide;
    m_currentIndex = -1;
    // Lookups leave empty slots behind; no slide is not a slide they hold.
    if (!slide) return;
    if (!m_firstIndexKnown) {
        m_firstIndex.clear();
        for (const auto& [index, indexed] : m_indexMap)
            if (indexed) m_firstIndex.try_emplace(indexed, index);
        m_firstIndexKnown = true;
    }
    if (const auto found = m_firstIndex.find(slide); found != m_firstIndex.end()) m_currentIndex = found->second;
}

ISlide* SlideMapManager::FindIndexedSlide(std::int32_t start, std::int32_t groupSize)
{
    if (m_currentIndex < 0 || groupSize == 0) return nullptr;
    // Authored numbers may be anything: the key is reckoned wide so that a
    // far-off reference misses instead of wrapping onto a real slide.
    const std::int64_t key = std::int64_t{start} + std::int64_t{groupSize} * (m_currentIndex / groupSize) - 1;
    if (key < std::numeric_limits<std::int32_t>::min() || key > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    return m_indexMap[static_cast<std::int32_t>(key)];
}

} // namespace QvLib
