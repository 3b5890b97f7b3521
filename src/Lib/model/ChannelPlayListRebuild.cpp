// Prepares the channel for playing: chooses the play-list slides for the
// mode, fills the slide maps the references go through and binds the
// objects of every play-list slide and of the master slides under them.
#include "Lib/model/ChannelModel.h"

#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/PlayedSlide.h"

#include <algorithm>

using QvCommon::Slide;

bool ChannelModel::IsIncluded(Slide& slide, std::int32_t minimumPriority, std::int32_t mode)
{
    if (slide.IsForcedInclude()) return true;
    const bool prioritised = slide.GetAlertInfo().GetPriority() >= minimumPriority;
    switch (mode) {
    case kPlayListRegular:
        return !slide.IsAlerting() && !slide.IsSkipped() && prioritised;
    case kPlayListAlerting:
        return slide.IsAlerting() && !slide.IsSkipped() && prioritised;
    // The picture and output modes do not look at the skip flag.
    case kPlayListLockScreenPictures:
        return slide.IsLockedScreenImage();
    case kPlayListDesktopPictures:
        return slide.IsDesktopBackgroundImage();
    case kPlayListTvOutput:
        return slide.IsTvOutput() && prioritised;
    case kPlayListScreensaverOutput:
        return slide.IsScreensaverOutput() && prioritised;
    case kPlayListAll:
        return true;
    default:
        return !slide.IsSkipped() && prioritised;
    }
}

void ChannelModel::RebuildPlayList(std::int32_t minimumPriority, std::int32_t mode,
                                   QvLib::IFunctionProcessor* processor)
{
    m_slideMaps->GetStepMaps().clear();
    m_playList.clear();
    m_hasHighPrioritySlide = false;

    for (const SlidePtr& slide : m_slides) {
        // Master and subchannel slides never play, forced or not.
        if (slide->GetKind() != QvCommon::kOrdinarySlide || !IsIncluded(*slide, minimumPriority, mode)) continue;
        QvLib::AppendBounded(m_playList, slide);
        if (slide->GetAlertInfo().GetPriority() == kHighPriority) m_hasHighPrioritySlide = true;
    }

    BuildIndexMap();

    for (const SlidePtr& slide : m_playList) {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        slide->GetReferencedSlideRange(minimum, maximum);
        m_slideMaps->GetStepMaps()[slide.get()] = BuildRelativeMap(minimum, maximum, slide.get());
        LinkSlide(*slide, processor);
    }

    // A master slide never plays, but its objects are drawn under the slides
    // that name it and need their designs, widgets, clocks and tickers bound
    // as much as those of the slides: each one in use is linked once. It has
    // no place in the play order, so it gets no relative map.
    std::vector<Slide*> masters;
    for (const SlidePtr& slide : m_playList) {
        Slide* master = GetMasterSlide(*slide);
        if (!master || std::find(masters.begin(), masters.end(), master) != masters.end() ||
            FindInPlayList(master) != m_playList.end())
            continue;
        masters.push_back(master);
        LinkSlide(*master, processor);
    }
}

void ChannelModel::LinkSlide(Slide& slide, QvLib::IFunctionProcessor* processor)
{
    SelectVariableScope(&slide);
    slide.ResolveLinkedObjects(m_slideMaps.get(), processor, *m_slideMaps);
    slide.LinkObjects();
    slide.BuildObjectDocuments();
}
