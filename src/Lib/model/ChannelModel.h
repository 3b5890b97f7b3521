// The channel in memory: every slide of a channel file (or of the cloud
// content), the play list the player walks, the channel's texts and branding
// colours, the play order of the cloud edition, and the slide map manager
// through which slide references are resolved.
//
// The reader or the cloud assembly fills it; RebuildPlayList prepares it for
// playing (choosing the slides, filling the slide maps and linking the
// objects); the player steps through it with StepSlide. It has no lock: the
// player uses its channel on the GUI thread and the picture export works on
// its own copy, which also has its own media cache manager, so that paging
// states and global tickers are never shared between the two threads.
#pragma once

#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/SlideAlertInfo.h"
#include "Platform/Win/CString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace QvCommon {
class IMediaCacheManager;
class IQvInfoManager;
class Slide;
} // namespace QvCommon

namespace QvLib {
class IFunctionProcessor;
class IMultimediaFactory;
class ISlide;
class ISlideWindowInfo;
struct SlideIdentifier;
class SlideMapManager;
} // namespace QvLib

// Which way StepSlide moves. Every other number behaves as kCurrent.
enum SlideStep : std::int32_t {
    kStepCurrent = 0, // the given slide when it is scheduled now, else the next that is
    kStepNext = 1,
    kStepPrevious = 2,
    kStepFirst = 3,
};

// Which slides RebuildPlayList puts in the play list. Every other number is
// the default mode (not skipped, priority at least the minimum).
enum PlayListMode : std::int32_t {
    kPlayListRegular = 1,
    kPlayListAlerting = 2,
    kPlayListLockScreenPictures = 4,
    kPlayListDesktopPictures = 5,
    kPlayListTvOutput = 6,
    kPlayListScreensaverOutput = 7,
    kPlayListAll = 8,
};

class ChannelModel {
public:
    using SlidePtr = std::shared_ptr<QvCommon::Slide>;
    using SlideList = std::vector<SlidePtr>;
    // Offset from a slide (0 itself, n steps ahead, -n behind) to the slide
    // there; the slide map manager keeps one per play-list slide.
    using RelativeSlideMap = std::map<std::int32_t, QvLib::ISlide*>;

    // Empty; the cache manager is the one the slides' paging states and
    // global tickers go through (the process's shared cache for the player).
    explicit ChannelModel(std::shared_ptr<QvCommon::IMediaCacheManager> mediaCache = nullptr);
    // The copy for another thread: every slide copied deeply (no value is
    // shared with the source's slides), texts and colours cloned, and the
    // given cache manager, which must be the copy's own, in place of the
    // source's. Play list, play order, flags and slide maps start empty; the
    // copy is rebuilt for its own mode before it is used.
    ChannelModel(const ChannelModel& other, std::shared_ptr<QvCommon::IMediaCacheManager> ownMediaCache);
    ChannelModel(const ChannelModel&) = delete;
    ChannelModel& operator=(const ChannelModel&) = delete;
    ~ChannelModel();

    // ---- slides --------------------------------------------------------------------------
    // Null slides are ignored; beyond the list's maximum size "list too long".
    void AddSlide(SlidePtr slide);
    const SlideList& GetSlides() const noexcept { return m_slides; }
    const SlideList& GetPlayList() const noexcept { return m_playList; }
    // Replaces the slide list (the player merges sub-channels into it).
    void SetSlides(SlideList slides) { m_slides = std::move(slides); }
    // Appends to the play list as it stands, without a rebuild (the status
    // slide the player shows when nothing else is playable).
    void AppendToPlayList(SlidePtr slide) { m_playList.push_back(std::move(slide)); }

    // ---- play list and play order --------------------------------------------------------
    // Chooses the play-list slides for the mode (forced-include slides
    // always; master and subchannel slides never), fills the index and
    // relative maps and links the objects of every play-list slide and of
    // the master slides they are drawn on.
    void RebuildPlayList(std::int32_t minimumPriority, std::int32_t mode, QvLib::IFunctionProcessor* processor);
    // Removes the play-list slides whose name is not in the list (exact);
    // an empty list keeps all.
    void KeepOnlyNamedSlides(const std::vector<CStringW>& names);
    // Appends (name, number of entries of that name before it).
    void AppendToPlayOrder(const CStringW& slideName);
    bool HasPlayOrder() const noexcept { return !m_playOrder.empty(); }
    // The entry at the position; ("", 0) when the position is past the end.
    SlidePosition GetCurrentPlayOrderEntry() const;
    // Moves the position to the entry and answers its active slide; without a
    // name, the active slide of the first entry from the position on that
    // has one.
    SlidePtr SelectPlayOrderEntry(const SlidePosition& entry);
    std::uint32_t GetPlayOrderPosition() const noexcept { return m_playOrderPosition; }
    // The slide the player shows after `current` for the step (SlideStep):
    // the play order first, then LOOP_SLIDE, the NEXT and PREVIOUS targets
    // and the schedules. Empty when no play-list slide is scheduled now.
    SlidePtr StepSlide(std::int32_t step, const QvCommon::Slide* current);

    // ---- look-ups (names compared exactly) -----------------------------------------------
    // The first play-list slide of the name that is scheduled now.
    SlidePtr FindActiveSlideByName(const CStringW& name) const;
    // The first ordinary slide of the name among all slides.
    SlidePtr FindRegularSlideByName(const CStringW& name) const;
    // The first play-list slide with the id.
    SlidePtr FindSlideById(std::int32_t id) const;
    // The first play-list slide merged through the subchannel of that name,
    // or with fromEnd the last.
    SlidePtr FindSlideByAlias(const CStringW& name, bool fromEnd) const;
    // The first play-list slide of PRIORITY 10 that is scheduled now.
    SlidePtr FindHighPrioritySlide() const;
    // Exactly one play-list slide is scheduled now.
    bool HasSinglePlayableSlide() const;
    // The slide whose id is the slide's MASTERID, or null; shared, for a
    // holder that must keep it alive beyond a reading of the channel.
    QvCommon::Slide* GetMasterSlide(const QvCommon::Slide& slide) const;
    SlidePtr GetSharedMasterSlide(const QvCommon::Slide& slide) const;
    // All slides of PRIORITY 10, whatever their kind or skip flag.
    std::vector<CStringW> GetHighPrioritySlideNames() const;
    std::vector<CStringW> GetToastSlideNames() const;
    bool AnySlidePostBranchesTo(const CStringW& text) const;

    // ---- slide neighbourhood and index maps ----------------------------------------------
    // Numbers the indexed play-list slides 0, 1, 2 ... in the index map.
    void BuildIndexMap();
    // The slides that stepping from the slide reaches, offsets minimum to
    // maximum, with the wrapped duplicates dropped.
    RelativeSlideMap BuildRelativeMap(std::int32_t minimum, std::int32_t maximum, QvCommon::Slide* slide);
    static void DropDuplicateOffset(std::int32_t offset, RelativeSlideMap& map);
    // The slide at the offset from the current slide, or null.
    QvLib::ISlide* FindVariableScope(std::int32_t offset);
    // Slide `start` of the current group of `groupSize` indexed slides, or null.
    QvLib::ISlide* FindVariableScopeForIndex(std::int32_t start, std::int32_t groupSize);
    // Makes the slide the current slide of the slide maps.
    void SelectVariableScope(QvCommon::Slide* slide);
    QvLib::SlideMapManager& GetSlideMapManager() noexcept { return *m_slideMaps; }

    // ---- texts, flags and colours --------------------------------------------------------
    const CStringW& GetTitle() const noexcept { return m_title; }
    void SetTitle(const CStringW& text) { m_title = text; }
    const CStringW& GetAuthor() const noexcept { return m_author; }
    void SetAuthor(const CStringW& text) { m_author = text; }
    const CStringW& GetDescription() const noexcept { return m_description; }
    void SetDescription(const CStringW& text) { m_description = text; }
    const CStringW& GetKeywords() const noexcept { return m_keywords; }
    void SetKeywords(const CStringW& text) { m_keywords = text; }
    bool IsPopup() const noexcept { return m_popup; }
    void SetPopup(bool on) noexcept { m_popup = on; }
    bool IsChannelRead() const noexcept { return m_channelRead; }
    void SetChannelRead(bool on) noexcept { m_channelRead = on; }
    bool HasHighPrioritySlide() const noexcept { return m_hasHighPrioritySlide; }
    void SetHasHighPrioritySlide(bool on) noexcept { m_hasHighPrioritySlide = on; }
    // Copies whose colour no later change of the channel's colour reaches.
    QvLib::ColorWithAlpha GetBackgroundColor() const;
    QvLib::ColorWithAlpha GetForegroundColor() const;
    // The colour is stored shared.
    void SetBackgroundColor(std::shared_ptr<QvLib::IColor> color, BYTE alpha);
    void SetForegroundColor(std::shared_ptr<QvLib::IColor> color, BYTE alpha);

    // The cache this channel's slides share paging states and global tickers
    // through; may be null (nothing is shared).
    const std::shared_ptr<QvCommon::IMediaCacheManager>& GetMediaCache() const noexcept { return m_mediaCache; }

    // ---- passes over every slide ---------------------------------------------------------
    void SetObjectsRepaintTarget(QvLib::ISlideWindowInfo* windowInfo, QvLib::IMultimediaFactory* media);
    void PassToAllObjects(QvCommon::IQvInfoManager* stateManager);
    // The font paths of all slides, each once (exact comparison), first seen first.
    std::vector<CStringW> CollectFontPaths() const;
    // Gives every XML widget the cache's paging state for its key (made when
    // missing), so that widgets with one key page together across slides and
    // channel re-reads; drops the states no widget uses any more.
    void CollectXmlWidgets(QvCommon::IMediaCacheManager& cache);

private:
    // PRIORITY of the slides that interrupt the others.
    static constexpr std::int32_t kHighPriority = 10;

    // The slide of the play list at that place, or end.
    SlideList::const_iterator FindInPlayList(const QvCommon::Slide* slide) const;
    // A position past the end of the play order becomes 0.
    void WrapPlayOrderPosition() noexcept;
    // The play-order rounds of StepSlide; may turn kStepFirst into kStepNext.
    SlidePtr StepPlayOrder(std::int32_t& step);
    // The candidate of StepSlide before the schedules are looked at.
    SlidePtr ChooseStepCandidate(std::int32_t& step, const QvCommon::Slide* current) const;
    SlidePtr FindTarget(const std::shared_ptr<QvLib::SlideIdentifier>& target, bool fromEnd) const;
    // Binds the objects of a slide of the rebuild: its variables and the
    // references of its objects resolved from the slide as the current one,
    // then its own designs, widgets and parts, then its text documents.
    void LinkSlide(QvCommon::Slide& slide, QvLib::IFunctionProcessor* processor);
    // Whether the mode (and the forced-include flag) puts the slide in the play list.
    static bool IsIncluded(QvCommon::Slide& slide, std::int32_t minimumPriority, std::int32_t mode);

    SlideList m_slides;
    SlideList m_playList;
    CStringW m_title;
    CStringW m_author;
    CStringW m_description;
    CStringW m_keywords;
    bool m_popup = false;
    bool m_channelRead = false;
    bool m_hasHighPrioritySlide = false;
    std::unique_ptr<QvLib::SlideMapManager> m_slideMaps;
    QvLib::ColorWithAlpha m_backgroundColor{255, 255, 255, 255};
    QvLib::ColorWithAlpha m_foregroundColor{189, 189, 194, 255};
    std::vector<SlidePosition> m_playOrder;
    std::uint32_t m_playOrderPosition = 0;
    std::shared_ptr<QvCommon::IMediaCacheManager> m_mediaCache;
};
