// The channel model's slide neighbourhood and index maps: which slide a
// slide reference reaches, filled by the play-list rebuild and looked up
// through the slide map manager.
#include "Lib/model/ChannelModel.h"

#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/PlayedSlide.h"

#include <algorithm>
#include <limits>

void ChannelModel::BuildIndexMap()
{
    auto& indexMap = m_slideMaps->GetIndexMap();
    indexMap.clear();
    std::int32_t next = 0;
    for (const SlidePtr& slide : m_playList)
        if (slide->IsSlideIndexed()) indexMap[next++] = slide.get();
}

ChannelModel::RelativeSlideMap ChannelModel::BuildRelativeMap(std::int32_t minimum, std::int32_t maximum,
                                                              QvCommon::Slide* slide)
{
    // Stepping goes round the play list (or round the play order, when it
    // has one): what a step beyond the larger of their sizes reaches, a
    // nearer step reached already, and the de-duplication below drops it.
    // So stepping no further gives the same slides, and a far reference
    // ("SLIDE 2147483647") costs no more than the play list.
    const std::int32_t reach = static_cast<std::int32_t>(std::min<std::size_t>(
        std::max(m_playList.size(), m_playOrder.size()), std::numeric_limits<std::int32_t>::max()));
    maximum = std::min(maximum, reach);
    minimum = std::max(minimum, -reach);
    RelativeSlideMap map{{0, slide}};
    // Stepping as the player would, so the map honours targets, schedules
    // and wrap-around; a step that reaches nothing makes no entry and the
    // next step starts from the same slide.
    const auto walk = [&](std::int32_t direction, std::int32_t step, std::int32_t last) {
        QvCommon::Slide* current = slide;
        for (std::int32_t offset = direction; direction > 0 ? offset <= last : offset >= last; offset += direction) {
            if (SlidePtr reached = StepSlide(step, current)) {
                current = reached.get();
                map[offset] = current;
            }
        }
    };
    walk(1, kStepNext, maximum);
    walk(-1, kStepPrevious, minimum);
    // On a short play list the far offsets wrap onto slides already reached;
    // behind first, then ahead from the far end, so the nearer entry stays.
    for (std::int32_t offset = minimum; offset < 0; ++offset)
        DropDuplicateOffset(offset, map);
    for (std::int32_t offset = maximum; offset > 0; --offset)
        DropDuplicateOffset(offset, map);
    return map;
}

void ChannelModel::DropDuplicateOffset(std::int32_t offset, RelativeSlideMap& map)
{
    QvLib::ISlide* const slide = map[offset];
    if (!slide) return;
    const bool twin = std::any_of(map.begin(), map.end(),
                                  [&](const auto& entry) { return entry.first != offset && entry.second == slide; });
    if (twin) map.erase(offset);
}

QvLib::ISlide* ChannelModel::FindVariableScope(std::int32_t offset)
{
    QvLib::ISlide* current = m_slideMaps->GetCurrentSlide();
    if (offset == 0 || !current) return current;
    auto& relative = m_slideMaps->GetStepMaps();
    const auto map = relative.find(current);
    if (map == relative.end()) return nullptr;
    const auto entry = map->second.find(offset);
    return entry == map->second.end() ? nullptr : entry->second;
}

QvLib::ISlide* ChannelModel::FindVariableScopeForIndex(std::int32_t start, std::int32_t groupSize)
{
    return groupSize <= 0 ? nullptr : m_slideMaps->FindIndexedSlide(start, groupSize);
}

void ChannelModel::SelectVariableScope(QvCommon::Slide* slide) { m_slideMaps->SetCurrentSlide(slide); }
