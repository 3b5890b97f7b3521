// Which slide the player shows next: the cloud edition's play order first,
// then LOOP_SLIDE, the NEXT and PREVIOUS targets of the current slide, and
// the schedules, which pass over a slide that is not on now in the
// direction of the step.
#include "Lib/model/ChannelModel.h"

#include "Lib/model/PlayedSlide.h"

#include <algorithm>

using QvCommon::Slide;

ChannelModel::SlideList::const_iterator ChannelModel::FindInPlayList(const Slide* slide) const
{
    return std::find_if(m_playList.begin(), m_playList.end(),
                        [slide](const SlidePtr& entry) { return slide && entry.get() == slide; });
}

ChannelModel::SlidePtr ChannelModel::StepPlayOrder(std::int32_t& step)
{
    const std::uint32_t size = static_cast<std::uint32_t>(m_playOrder.size());
    for (std::uint32_t round = 0; round < size; ++round) {
        switch (step) {
        case kStepNext:
            if (++m_playOrderPosition >= size) m_playOrderPosition = 0;
            break;
        case kStepPrevious:
            m_playOrderPosition = m_playOrderPosition == 0 ? size - 1 : m_playOrderPosition - 1;
            break;
        case kStepFirst:
            m_playOrderPosition = 0;
            break;
        default:
            break;
        }
        // A play-order selection that found nothing leaves the position past
        // the end, where a step that keeps the position would read.
        WrapPlayOrderPosition();
        // The occurrence number is not used: the first active slide of the name.
        if (SlidePtr slide = FindActiveSlideByName(m_playOrder[m_playOrderPosition].slideName)) return slide;
        if (step == kStepFirst) step = kStepNext;
    }
    return nullptr;
}

ChannelModel::SlidePtr ChannelModel::FindTarget(const std::shared_ptr<QvLib::SlideIdentifier>& target,
                                                bool fromEnd) const
{
    if (!target) return nullptr;
    switch (target->kind) {
    case QvLib::SlideIdentifier::kSlideById:
        return FindSlideById(target->number);
    case QvLib::SlideIdentifier::kSlideByName:
        return FindActiveSlideByName(target->text);
    case QvLib::SlideIdentifier::kSubchannelByName:
        return FindSlideByAlias(target->text, fromEnd);
    default:
        return nullptr;
    }
}

ChannelModel::SlidePtr ChannelModel::ChooseStepCandidate(std::int32_t& step, const Slide* current) const
{
    const auto own = FindInPlayList(current);
    if (step == kStepNext) {
        if (!current) return m_playList.front();
        SlidePtr candidate = own != m_playList.end() && own + 1 != m_playList.end() ? *(own + 1) : nullptr;
        if (SlidePtr target = FindTarget(current->GetNextSlide(), false)) candidate = std::move(target);
        return candidate ? candidate : m_playList.front();
    }
    if (step == kStepPrevious) {
        if (!current) return m_playList.back();
        SlidePtr candidate;
        if (own == m_playList.end())
            candidate = m_playList.back();
        else if (own != m_playList.begin())
            candidate = *(own - 1);
        if (SlidePtr target = FindTarget(current->GetPreviousSlide(), true)) candidate = std::move(target);
        return candidate ? candidate : m_playList.back();
    }
    // The current slide itself, unless the step asks for the first; a
    // current slide outside the play list has no entry to start from, so it
    // starts from the first as well.
    const bool fromFirst = step == kStepFirst || own == m_playList.end();
    step = kStepNext;
    return fromFirst ? m_playList.front() : *own;
}

ChannelModel::SlidePtr ChannelModel::StepSlide(std::int32_t step, const Slide* current)
{
    if (m_playList.empty()) return nullptr;
    if (!m_playOrder.empty())
        if (SlidePtr slide = StepPlayOrder(step)) return slide;

    if (current && current->IsLoopSlide()) {
        const auto own = FindInPlayList(current);
        if (own != m_playList.end()) return *own;
        // A loop slide that is not played itself starts from the first slide.
        step = kStepFirst;
    }

    const SlidePtr candidate = ChooseStepCandidate(step, current);
    const std::size_t size = m_playList.size();
    std::size_t index = static_cast<std::size_t>(FindInPlayList(candidate.get()) - m_playList.begin());
    for (std::size_t round = 1;; ++round) {
        const SlidePtr& slide = m_playList[index];
        if (slide->IsScheduledNow()) return slide;
        if (round > size) return nullptr;
        index = step == kStepPrevious ? (index == 0 ? size - 1 : index - 1) : (index + 1 == size ? 0 : index + 1);
    }
}
