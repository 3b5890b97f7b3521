/*
 * Keeps a channel's slides and answers look-ups over them. All slides live in m_slides, while
 * m_playList holds the slides in play: look-ups by id, alias and active name search only the play
 * list, and look-ups by regular name, master id and the name collections search every slide. The
 * play order is a list of (slide name, occurrence) entries with a cursor, m_playOrderPosition,
 * that SelectPlayOrderEntry moves and WrapPlayOrderPosition returns to zero. The copy constructor
 * deep-copies the slides and colours and takes its own media cache and a new slide map manager,
 * but not the play list or play order.
 */
#include "Lib/model/ChannelModel.h"

#include "Utils/MediaCache.h"
#include "Lib/logic/SlideVariableScopes.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/XmlWidget.h"

#include <algorithm>

using QvCommon::Slide;

namespace {

bool HasPriority(Slide& slide, std::int32_t priority)
{
    // Only an exact match of the priority number counts.
    return slide.GetAlertInfo().GetPriority() == priority;
}

// Appends the text unless an equal one is there already.
void AppendDistinct(std::vector<CStringW>& list, const CStringW& text)
{
    // A linear search keeps the first appearance and its order; adding A, B, A gives A, B.
    if (std::find(list.begin(), list.end(), text) == list.end()) QvLib::AppendBounded(list, text);
}

} // namespace

ChannelModel::ChannelModel(std::shared_ptr<QvCommon::IMediaCacheManager> mediaCache)
    : m_slideMaps(std::make_unique<QvLib::SlideMapManager>()), m_mediaCache(std::move(mediaCache))
{
}

ChannelModel::ChannelModel(const ChannelModel& other, std::shared_ptr<QvCommon::IMediaCacheManager> ownMediaCache)
    : m_title(other.m_title),
      m_author(other.m_author),
      m_description(other.m_description),
      m_keywords(other.m_keywords),
      m_slideMaps(std::make_unique<QvLib::SlideMapManager>()),
      m_backgroundColor(QvLib::ColorWithAlpha::DeepCopy(other.m_backgroundColor)),
      m_foregroundColor(QvLib::ColorWithAlpha::DeepCopy(other.m_foregroundColor)),
      m_mediaCache(std::move(ownMediaCache))
{
    // Null slides are skipped, so the copy can hold fewer slides than the original.
    m_slides.reserve(other.m_slides.size());
    for (const SlidePtr& slide : other.m_slides)
        if (slide) m_slides.push_back(std::make_shared<Slide>(*slide, QvLib::CopyMode::Deep));
}

ChannelModel::~ChannelModel() = default;

void ChannelModel::AddSlide(SlidePtr slide)
{
    // A null slide is ignored.
    if (slide) QvLib::AppendBounded(m_slides, std::move(slide));
}

// ---- play list and play order ------------------------------------------------------------

void ChannelModel::KeepOnlyNamedSlides(const std::vector<CStringW>& names)
{
    // An empty name list keeps the whole play list instead of emptying it.
    if (names.empty()) return;
    std::erase_if(m_playList, [&names](const SlidePtr& slide) {
        // Names compare exactly, so a name differing only in case removes the slide.
        return std::find(names.begin(), names.end(), slide->GetName()) == names.end();
    });
}

void ChannelModel::AppendToPlayOrder(const CStringW& slideName)
{
    // The occurrence counts earlier entries with the same name; appending A, B, A gives
    // occurrences 0, 0 and 1.
    const auto earlier = std::count_if(m_playOrder.begin(), m_playOrder.end(),
                                       [&slideName](const SlidePosition& entry) { return entry.slideName == slideName; });
    QvLib::AppendBounded(m_playOrder, SlidePosition(slideName, static_cast<std::int32_t>(earlier)));
}

SlidePosition ChannelModel::GetCurrentPlayOrderEntry() const
{
    // A cursor past the end gives a default entry instead of reading out of range.
    if (m_playOrderPosition >= m_playOrder.size()) return {};
    return m_playOrder[m_playOrderPosition];
}

ChannelModel::SlidePtr ChannelModel::SelectPlayOrderEntry(const SlidePosition& entry)
{
    if (m_playOrder.empty()) return nullptr;
    if (!entry.slideName.IsEmpty()) {
        for (std::uint32_t index = 0; index < m_playOrder.size(); ++index) {
            const SlidePosition& candidate = m_playOrder[index];
            if (candidate.slideName != entry.slideName) continue;
            // Each entry with the name moves the cursor, so if no occurrence matches, the scan
            // below starts at the last entry with that name.
            m_playOrderPosition = index;
            // Once the occurrence matches, the result is returned even when that slide is not
            // scheduled now (null), without trying the scan below.
            if (candidate.occurrence == entry.occurrence) return FindActiveSlideByName(candidate.slideName);
        }
    }
    // The scan covers each entry at most once, starting at the cursor and wrapping. The cursor is
    // left on the slide returned, not past it. With three entries, the cursor at 2 and entry 2
    // inactive, it wraps and tries entry 0.
    for (std::size_t round = 0; round < m_playOrder.size(); ++round) {
        WrapPlayOrderPosition();
        if (SlidePtr slide = FindActiveSlideByName(m_playOrder[m_playOrderPosition].slideName)) return slide;
        ++m_playOrderPosition;
    }
    return nullptr;
}

void ChannelModel::WrapPlayOrderPosition() noexcept
{
    if (m_playOrderPosition >= m_playOrder.size()) m_playOrderPosition = 0;
}

// ---- look-ups ---------------------------------------------------------------------------------

ChannelModel::SlidePtr ChannelModel::FindActiveSlideByName(const CStringW& name) const
{
    const auto found = std::find_if(m_playList.begin(), m_playList.end(), [&name](const SlidePtr& slide) {
        // Only slides in the play list that are scheduled now count.
        return slide->GetName() == name && slide->IsScheduledNow();
    });
    return found == m_playList.end() ? nullptr : *found;
}

ChannelModel::SlidePtr ChannelModel::FindRegularSlideByName(const CStringW& name) const
{
    const auto found = std::find_if(m_slides.begin(), m_slides.end(), [&name](const SlidePtr& slide) {
        // Searches every slide, not only the play list, and only ordinary slides.
        return slide->GetName() == name && slide->GetKind() == QvCommon::kOrdinarySlide;
    });
    return found == m_slides.end() ? nullptr : *found;
}

ChannelModel::SlidePtr ChannelModel::FindSlideById(std::int32_t id) const
{
    // Any slide in the play list with the id counts, scheduled now or not.
    const auto found = std::find_if(m_playList.begin(), m_playList.end(),
                                    [id](const SlidePtr& slide) { return slide->GetId() == id; });
    return found == m_playList.end() ? nullptr : *found;
}

ChannelModel::SlidePtr ChannelModel::FindSlideByAlias(const CStringW& name, bool fromEnd) const
{
    // Aliases match exactly; fromEnd gives the last slide in the play list with the alias instead
    // of the first.
    const auto hasAlias = [&name](const SlidePtr& slide) {
        const auto& aliases = slide->GetAliasNames();
        return std::find(aliases.begin(), aliases.end(), name) != aliases.end();
    };
    if (fromEnd) {
        const auto found = std::find_if(m_playList.rbegin(), m_playList.rend(), hasAlias);
        return found == m_playList.rend() ? nullptr : *found;
    }
    const auto found = std::find_if(m_playList.begin(), m_playList.end(), hasAlias);
    return found == m_playList.end() ? nullptr : *found;
}

ChannelModel::SlidePtr ChannelModel::FindHighPrioritySlide() const
{
    const auto found = std::find_if(m_playList.begin(), m_playList.end(), [](const SlidePtr& slide) {
        // The first high-priority slide in the play-list order that is also scheduled now.
        return HasPriority(*slide, kHighPriority) && slide->IsScheduledNow();
    });
    return found == m_playList.end() ? nullptr : *found;
}

bool ChannelModel::HasSinglePlayableSlide() const
{
    // Exactly one: no scheduled slide, or two of them, gives false.
    return std::count_if(m_playList.begin(), m_playList.end(),
                         [](const SlidePtr& slide) { return slide->IsScheduledNow(); }) == 1;
}

// The pointer stays valid only while the model still holds the master slide.
Slide* ChannelModel::GetMasterSlide(const Slide& slide) const { return GetSharedMasterSlide(slide).get(); }

ChannelModel::SlidePtr ChannelModel::GetSharedMasterSlide(const Slide& slide) const
{
    const std::int32_t masterId = slide.GetMasterId();
    // An id of zero or below means the slide has no master.
    if (masterId <= 0) return nullptr;
    const auto found = std::find_if(m_slides.begin(), m_slides.end(),
                                    [masterId](const SlidePtr& candidate) { return candidate->GetId() == masterId; });
    return found == m_slides.end() ? nullptr : *found;
}

std::vector<CStringW> ChannelModel::GetHighPrioritySlideNames() const
{
    std::vector<CStringW> names;
    // Every slide counts, whether or not it is in the play list or scheduled now.
    for (const SlidePtr& slide : m_slides)
        if (HasPriority(*slide, kHighPriority)) QvLib::AppendBounded(names, slide->GetName());
    return names;
}

std::vector<CStringW> ChannelModel::GetToastSlideNames() const
{
    std::vector<CStringW> names;
    for (const SlidePtr& slide : m_slides)
        if (slide->IsToastNotification()) QvLib::AppendBounded(names, slide->GetName());
    return names;
}

bool ChannelModel::AnySlidePostBranchesTo(const CStringW& text) const
{
    return std::any_of(m_slides.begin(), m_slides.end(),
                       [&text](const SlidePtr& slide) { return slide->AnyObjectPostBranchesTo(text); });
}

// ---- colours ------------------------------------------------------------------------------------

QvLib::ColorWithAlpha ChannelModel::GetBackgroundColor() const
{
    return QvLib::ColorWithAlpha::DeepCopy(m_backgroundColor);
}

QvLib::ColorWithAlpha ChannelModel::GetForegroundColor() const
{
    return QvLib::ColorWithAlpha::DeepCopy(m_foregroundColor);
}

void ChannelModel::SetBackgroundColor(std::shared_ptr<QvLib::IColor> color, BYTE alpha)
{
    m_backgroundColor = QvLib::ColorWithAlpha::FromColor(std::move(color), alpha);
}

void ChannelModel::SetForegroundColor(std::shared_ptr<QvLib::IColor> color, BYTE alpha)
{
    m_foregroundColor = QvLib::ColorWithAlpha::FromColor(std::move(color), alpha);
}

// ---- passes over every slide ----------------------------------------------------------------

void ChannelModel::SetObjectsRepaintTarget(QvLib::ISlideWindowInfo* windowInfo, QvLib::IMultimediaFactory* media)
{
    // Every slide gets the target, not only those in the play list.
    for (const SlidePtr& slide : m_slides)
        slide->SetObjectsRepaintTarget(windowInfo, media);
}

void ChannelModel::PassToAllObjects(QvCommon::IQvInfoManager* stateManager)
{
    for (const SlidePtr& slide : m_slides)
        slide->RestoreBranchStates(stateManager);
}

std::vector<CStringW> ChannelModel::CollectFontPaths() const
{
    std::vector<CStringW> paths;
    for (const SlidePtr& slide : m_slides)
        for (const CStringW& path : slide->CollectFontPaths())
            AppendDistinct(paths, path);
    return paths;
}

void ChannelModel::CollectXmlWidgets(QvCommon::IMediaCacheManager& cache)
{
    // A mark and sweep: flags are cleared, each widget marks its cache entry, and entries left
    // unmarked are removed afterwards. Widgets with the same key text share one paging object.
    cache.ResetUsedFlags();
    for (const SlidePtr& slide : m_slides) {
        for (const std::shared_ptr<QvLib::XmlWidget>& widget : slide->GetXmlWidgets()) {
            if (!widget) continue;
            const CStringW key = widget->GetKeyText();
            auto paging = std::dynamic_pointer_cast<QvLib::XmlWidgetCacheInfo>(cache.GetSharedMedia(key));
            // An entry missing under the key, or one of another type, is replaced by a new paging
            // object stored under that key.
            if (!paging) {
                paging = std::make_shared<QvLib::XmlWidgetCacheInfo>();
                paging->SetKeyText(key);
                cache.SetSharedMedia(key, paging);
            }
            paging->SetUsed(true);
            widget->SetPaging(std::move(paging));
        }
    }
    cache.RemoveUnusedMedia();
}
