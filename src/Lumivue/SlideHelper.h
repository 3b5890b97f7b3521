// The player's navigation: which channel plays and which slide comes next.
// SlideHelper reads a channel file into a ChannelModel, merges the channels
// its placeholder slides name, detects high-priority slides and decides
// whether the channel pops up, relocates the channel's file references,
// prepares the play list for the output, chooses the first slide after a
// read, and swaps the channel for a built-in status channel while no content
// is available. It also starts a chosen slide (GoSlide: build, fit, lay out,
// transition or direct show) and handles the pointer on a slide (hit test
// with the master slide, click dispatch, press, hover cursor, the parked
// pointer of the screensaver and its jitter filter).
//
// One instance is a member of the application object. Everything here runs
// on the GUI thread; the only values another thread may read are the
// static-slide and objects-stay-hidden flags, which are atomic.
#pragma once

#include "Lib/model/ChannelModel.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>

namespace QvCommon {
class CSlideWindowInfo;
class Direct2DRenderer;
class IMediaCacheManager;
class IBackgroundSound;
class IPlayerEngine;
class IPlayerMediaFactory;
class ObjectBase;
class Slide;
class WipeManager;
} // namespace QvCommon

class Transition;
class WicUtility;

namespace QvLib {
class DynamicCoordinateManager;
class IBranchManager;
class IFunctionProcessor;
class IPathRelocator;
} // namespace QvLib

namespace QvUtils {
class PlayerSettingsManager;
}

// The channel files read during one read, by name: a channel that names
// itself, directly or through others, is read once.
using ChannelReadSet = std::map<CStringW, bool>;

// What a slide start works with. The application object fills it once;
// nothing is owned. The window and the function processor are needed; every
// other service may be null and its steps are then skipped.
struct SlideStartServices {
    HWND window = nullptr;
    QvCommon::WipeManager* transitions = nullptr;
    QvLib::IFunctionProcessor* functions = nullptr;
    QvCommon::IPlayerMediaFactory* media = nullptr;
    QvLib::DynamicCoordinateManager* coordinates = nullptr;
    QvCommon::Direct2DRenderer* renderer = nullptr;
    QvCommon::CSlideWindowInfo* windowInfo = nullptr;
    WicUtility* imaging = nullptr;
    QvLib::IBranchManager* branches = nullptr;
    QvCommon::IBackgroundSound* sound = nullptr;
};

// The screensaver's pointer: hidden while the screensaver idles (the main
// window's idle handling sets it), and its last position as the jitter
// filter saw it (x INT_MAX: none yet).
struct ScreensaverPointer {
    bool hidden = false;
    int lastX = INT_MAX;
    int lastY = 0;
};

class SlideHelper {
public:
    using SlidePtr = std::shared_ptr<QvCommon::Slide>;

    // The play-list mode before any is chosen: regular and alerting slides.
    static constexpr std::int32_t kInitialPlayListMode = 3;

    SlideHelper() = default;
    ~SlideHelper();
    SlideHelper(const SlideHelper&) = delete;
    SlideHelper& operator=(const SlideHelper&) = delete;

    // Neither is owned; both may be null. The media cache is the one new
    // channels share their paging states and global tickers through.
    void SetServices(QvCommon::IPlayerEngine* engine, QvUtils::PlayerSettingsManager* settings,
                     std::shared_ptr<QvCommon::IMediaCacheManager> mediaCache = nullptr);

    // ---- reading -------------------------------------------------------------------------
    // Reads the channel file (8-bit name) into the channel: 0 on success or
    // when there is nothing to do (no settings, already read in this read),
    // 1 when the cached file is missing or does not parse. Detects
    // high-priority slides, asks for the popup once per channel version and
    // relocates the channel. Without an engine the name is the local file.
    int ReadSlides(ChannelModel& channel, const char* channelName, ChannelReadSet& readSet, bool screensaver);
    // Completes a channel after ReadSlides: sub-channels merged and their
    // placeholders removed, the download-error slide when nothing could be
    // read, run seconds and object flags set. Always 0.
    int CheckForSlideAndInsertSubchannels(std::uint16_t objectFlags, ChannelModel& channel, ChannelReadSet& readSet,
                                          bool screensaver);
    // Puts the slides of the channels that placeholder slides name before
    // their placeholders, to any depth; the placeholders stay.
    ChannelModel& InsertSubChannels(ChannelModel& channel, ChannelModel& topChannel, ChannelReadSet& readSet,
                                    bool screensaver);
    // Rewrites every file reference of the channel's slides for the
    // channel's location; nothing without settings.
    void RelocateChannel(ChannelModel& channel, const char* channelName);
    // The relocator RelocateChannel uses: the engine's cache when there is
    // an engine, else the channel file's own folder.
    std::shared_ptr<QvLib::IPathRelocator> MakeChannelRelocator(const char* channelName) const;
    std::unique_ptr<ChannelModel> MakeChannelModel() const;
    // The cloud edition's channel, assembled from the cloud cache of the
    // settings' data folder; its slides come relocated. Never none.
    std::unique_ptr<ChannelModel> ReadOrvexChannel() const;

    // ---- play list -----------------------------------------------------------------------
    // 3 messaging and alerting, 1 messaging, 2 alerting, 0 neither; 0
    // without settings.
    std::int32_t GetPlayListModeFromSettings(bool screensaver) const;
    bool HasPlayListModeChanged(bool screensaver) const;
    // Chooses the mode for the output, stores it and rebuilds the channel's
    // play list; nothing for a null channel.
    void PreparePlayList(ChannelModel* channel, bool screensaver, std::int32_t slideFilter,
                         QvLib::IFunctionProcessor* processor);
    std::int32_t GetPlayListMode() const noexcept { return m_playListMode; }

    // ---- choosing slides -----------------------------------------------------------------
    // Takes a freshly read channel and chooses its next slide: the entry on
    // screen of a cloud channel, the high-priority slide, the resume slide,
    // the first slide, else "No Presentation Published". When the slide on
    // screen continues while its media still play, the channel waits as the
    // pending channel; otherwise it replaces the current channel at once
    // (a channel still pending from before is dropped) and the
    // channel-changed flag is set. A continuing slide sets resume-now.
    void InitializeChannel(std::unique_ptr<ChannelModel> channel, QvCommon::IPlayerMediaFactory* media);
    // Chooses the next slide of the current channel again (after its play
    // list was rebuilt for new settings); a continuing slide sets resume-now.
    void InitializeCurrentChannel();
    // Replaces a status channel (on screen or next) by the one the code asks
    // for; content on screen or next is never replaced.
    void ShowInfoSlide(int infoCode, bool screensaver);
    // Sets the transitions' backward flag for previous and first, then steps
    // the channel; empty without a channel.
    SlidePtr StepToSlide(std::int32_t step, ChannelModel* channel, const QvCommon::Slide* current,
                         QvCommon::WipeManager* transitions);
    void ActivatePendingChannel();
    void SetPendingChannel(std::unique_ptr<ChannelModel> channel);

    // ---- starting a slide ----------------------------------------------------------------
    // Prepares and starts the slide: build, fit, coordinates, render state,
    // media of the slide left behind, hidden branches, show delays, then the
    // transition or the direct show; finally replays a state change that
    // arrived during the start. After a channel change all media close
    // (and the channel-changed flag is cleared), else only the video.
    void GoSlide(const SlideStartServices& services, const SlidePtr& slide, const SlidePtr& previous,
                 ChannelModel* channel, bool noTransition);
    // Tickers, repaint, object notifications and background sound.
    void StartSlideWithoutTransition(const SlideStartServices& services, const SlidePtr& slide,
                                     QvCommon::Slide* master);
    // The slide's background sound, unless it is muted by the slide's media.
    static void StartSlideSound(const QvCommon::Slide& slide, QvCommon::IBackgroundSound* sound, bool soundOff);
    static void StepSlideTickers(QvCommon::Slide& slide, QvCommon::Slide* master, bool advance, bool withSeparator);
    // The shown slide's objects (the master's first) hand themselves to the
    // media factory they were given, which starts their media and web content.
    static void NotifySlideObjects(HWND window, QvCommon::Slide& slide, QvCommon::Slide* master);

    // ---- pointer -------------------------------------------------------------------------
    // The object under the slide point: the slide's, else the master's,
    // else the slide's own object (a click on the background uses the
    // slide's branch). found tells whether a display object was hit.
    static std::shared_ptr<QvCommon::ObjectBase> FindObjectAtPoint(const QvCommon::Slide& slide, int x, int y,
                                                                  bool& found, const ChannelModel* channel);
    // False, doing nothing, in the screensaver unless it is interactive;
    // else the click goes to the object and true.
    bool HandleClick(HWND window, const SlidePtr& slide, int x, int y, bool screensaver,
                     QvLib::IBranchManager* branches, const ChannelModel* channel);
    void ClickOnObject(HWND window, QvCommon::Slide& slide, int x, int y, bool screensaver,
                       QvLib::IBranchManager* branches, const ChannelModel* channel);
    static void PressOnSlide(HWND window, QvCommon::Slide* slide, int x, int y, const ChannelModel* channel);
    // Hover states of the slide and its master; the hand over an object,
    // else the arrow, set only when it changes and the pointer shows.
    void UpdateCursorAt(HWND window, QvCommon::Slide* slide, int x, int y, const ChannelModel* channel);
    void UpdateCursorAtPointer(HWND window, QvCommon::Slide* slide, const QvCommon::CSlideWindowInfo* windowInfo,
                               const ChannelModel* channel);
    // Moves a hidden pointer to the window's bottom-right pixel.
    void ParkCursor(HWND window);
    // The screensaver's jitter filter: true when the move is to be ignored
    // (within 3 s of the start, after more than 0.1 s since the last move,
    // or by at most 5 pixels each way). Times are FILETIME units.
    static bool IsInsignificantMouseMove(ULONGLONG sinceStart, int x, int y, int& lastX, int& lastY,
                                         ULONGLONG interval);

    // ---- state ---------------------------------------------------------------------------
    ChannelModel* GetCurrentChannel() const noexcept { return m_currentChannel.get(); }
    // Takes a new channel; the old one is freed.
    void SetCurrentChannel(std::unique_ptr<ChannelModel> channel);
    ChannelModel* GetPendingChannel() const noexcept { return m_pendingChannel.get(); }
    const SlidePtr& GetCurrentSlide() const noexcept { return m_currentSlide; }
    void SetCurrentSlide(SlidePtr slide) { m_currentSlide = std::move(slide); }
    const SlidePtr& GetNextSlide() const noexcept { return m_nextSlide; }
    void SetNextSlide(SlidePtr slide) { m_nextSlide = std::move(slide); }
    bool IsChannelChanged() const noexcept { return m_channelChanged; }
    void SetChannelChanged(bool on) noexcept { m_channelChanged = on; }
    bool IsResumeNow() const noexcept { return m_resumeNow; }
    void SetResumeNow(bool on) noexcept { m_resumeNow = on; }
    bool IsHighPriorityOnly() const noexcept { return m_highPriorityOnly; }
    void SetHighPriorityOnly(bool on) noexcept { m_highPriorityOnly = on; }
    const CStringW& GetResumeSlideName() const noexcept { return m_resumeSlideName; }
    void SetResumeSlideName(const CStringW& name) { m_resumeSlideName = name; }

    // True when the started slide has no active object: nothing changes by
    // itself, so the repaint loop may rest.
    bool IsStaticSlide() const noexcept { return m_staticSlide.load(); }
    // Set while a transition runs on a slide with show delays or erase
    // times: its objects stay hidden until the paint path unhides them.
    bool ObjectsStayHidden() const noexcept { return m_objectsStayHidden.load(); }
    // The start in progress (0 when none): a nested start changes it.
    int GetGoSlideCallCount() const noexcept { return m_goSlideCallCount; }
    ScreensaverPointer& GetPointer() noexcept { return m_pointer; }

private:
    // The messaging and alerting switches of the player or the screensaver.
    void ReadSlideSwitches(bool screensaver, bool& messaging, bool& alerting) const;
    // The high-priority and popup test of every slide of a read channel.
    void DetectHighPrioritySlides(ChannelModel& channel, const char* channelName, bool screensaver);
    // The slide InitializeChannel chooses; continues tells whether it is the
    // slide on screen going on.
    SlidePtr ChooseFirstSlide(ChannelModel& channel, bool& continues);
    // Steps 10 to 17 of a start, which a nested start may cut short.
    void StartPreparedSlide(const SlideStartServices& services, const SlidePtr& slide, QvCommon::Slide* master,
                            const SlidePtr& previous, ChannelModel* channel, const Transition* transition,
                            int thisCall);
    // The transition to run, or null: none is wanted or available.
    const Transition* DecideTransition(const SlideStartServices& services, const SlidePtr& slide,
                                       const SlidePtr& previous, bool noTransition) const;
    bool StartTransition(const SlideStartServices& services, const SlidePtr& slide, ChannelModel* channel,
                         const Transition& values);
    // Replays the state change that arrived while the slide changed.
    void ReplayDeferredState(HWND window);

    std::unique_ptr<ChannelModel> m_currentChannel;
    std::unique_ptr<ChannelModel> m_pendingChannel;
    SlidePtr m_currentSlide;
    SlidePtr m_nextSlide;
    bool m_channelChanged = false;
    bool m_resumeNow = false;
    bool m_highPriorityOnly = false;
    CStringW m_resumeSlideName;
    QvCommon::IPlayerEngine* m_engine = nullptr;
    QvUtils::PlayerSettingsManager* m_settings = nullptr;
    std::shared_ptr<QvCommon::IMediaCacheManager> m_mediaCache;
    std::int32_t m_playListMode = kInitialPlayListMode;

    int m_goSlideCallCount = 0;
    std::atomic<bool> m_objectsStayHidden{false};
    std::atomic<bool> m_staticSlide{false};
    ScreensaverPointer m_pointer;
    // The cursor last set by UpdateCursorAt (null: none yet).
    HCURSOR m_cursor = nullptr;
};
