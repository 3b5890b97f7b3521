// The slide as the player plays it: a CSlide with its place among the
// channel's slides (master and subchannel relations, aliases, the forced
// include of status slides), the display build that turns the statement tree
// into the list of displayed objects under the IF/ELSEIF/ELSE conditions,
// and the passes the player, the renderer and the picture export run over
// the objects.
//
// Threads: the repaint thread steps the running tickers
// (RepaintRunningTickers) while the GUI thread builds, prepares, refreshes,
// lays out and releases the same slide. Every pass that touches the display
// objects, the slide's own object included, therefore runs under the
// slide's object lock. The lock is not recursive: nothing called under it
// may come back into these passes, and nothing called under it may wait for
// the GUI thread (the window's repaint request only posts). Event sinks are
// called without the lock. All other operations run on the thread that owns
// the slide.
#pragma once

#include "Lib/model/ObjectBase.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/Slide.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace QvLib {
class DynamicCoordinateManager;
class IFunctionProcessor;
class IMultimediaFactory;
class ISlideMapManager;
class ISlideWindowInfo;
class ITextRenderer;
} // namespace QvLib

namespace QvCommon {

class IMediaCacheManager;
class IQvInfoManager;

enum SlideKind : std::int16_t {
    kOrdinarySlide = 0,
    kMasterSlide = 1,    // MASTER: drawn under the slides that name its id
    kSubchannelSlide = 2 // SUBCHANNEL "name": stands for another channel
};

class Slide : public QvLib::CSlide {
public:
    // A default CSlide with an empty build tree; an ordinary, indexed slide.
    Slide();
    // The CSlide copy in the given mode, then: master id, kind and forced
    // include copied; subchannel name, aliases and display seconds empty;
    // indexed again; alert-frame phase off; a lock of its own.
    Slide(const Slide& other, QvLib::CopyMode mode = QvLib::CopyMode::SharedSeconds);
    Slide& operator=(const Slide&) = delete;
    ~Slide() override;

    // Copies of this class (Clone goes through CloneSlide).
    std::unique_ptr<QvLib::CSlide> CloneSlide(QvLib::CopyMode mode = QvLib::CopyMode::SharedSeconds) const override;
    std::unique_ptr<Slide> ClonePlayed(QvLib::CopyMode mode = QvLib::CopyMode::SharedSeconds) const;

    // ---- the display build -------------------------------------------------------------
    // Empties the display list and fills it from the build tree, depth first:
    // object nodes that are object instances are appended; at each level of
    // the tree a flag "branch taken" starts true; IF sets it to its
    // condition and enters when true; ELSEIF is evaluated only while the flag
    // is false; ELSE is entered while it is false and leaves it as it is;
    // ENDIF does not reset it. Authored channels rely on all three: an ELSE
    // or ELSEIF without an IF before it at its level is never entered, and a
    // second ELSE after a false IF is entered again. Assignments are not run.
    void Build(QvLib::IFunctionProcessor& processor);

    // A run-time object of the shape with plain coordinates ordered so that
    // A <= C and B <= D, and a new default own design; appended to all
    // objects and to the build tree's root.
    std::shared_ptr<Object> AddObjectWithRect(ObjectShape shape, int x1, int y1, int x2, int y2);

    // ---- passes over the slide object and the display objects (under the lock) -----------
    void PrepareObjects(IMediaCacheManager* cache, bool renewSeparators);
    // Releases every object's instance state, then clears their host value.
    void ReleaseObjectResources();
    void ResetObjects();
    void UpdateTickers(bool advance, bool withSeparator, bool restart);
    // The clock and widget texts brought up to date; always true.
    bool RefreshObjects(HWND window);
    // The repaint thread's step of every running ticker.
    void RepaintRunningTickers(HWND window);
    // The clocks' texts brought up to the time; a changed one invalidates
    // its object.
    void RefreshClocks(HWND window);
    // The coordinate layout of the slide object and the display objects.
    void CalculateObjectCoordinates(QvLib::DynamicCoordinateManager& layout, QvLib::ITextRenderer* textRenderer);
    // Press and hover handling of every display object; OnMouseMove answers
    // whether any display object is hit at the point.
    void OnMouseDown(HWND window, int x, int y);
    bool OnMouseMove(HWND window, int x, int y);
    // The slide is shown in the window: the slide object, then every display
    // object without a legacy DELAY, hand themselves to their media factory;
    // the flag it gets tells whether a display object's post branch that asks
    // to be told (POST_OPTIONS 4) has run.
    void NotifyObjects(HWND window);

    // ---- passes over the slide object and all objects -------------------------------------
    void BuildObjectDocuments();
    void SetObjectsHost(QvLib::ObjectHost host);
    void SetObjectsRepaintTarget(QvLib::ISlideWindowInfo* windowInfo, QvLib::IMultimediaFactory* media);
    void RestoreBranchStates(IQvInfoManager* info);
    void ReloadObjectTexts();

    // ---- linking (the play-list rebuild) --------------------------------------------------
    // References to other slides through the slide maps; the slide's
    // FUNCTION blocks run first when a processor is given.
    void ResolveLinkedObjects(QvLib::ISlideMapManager* maps, QvLib::IFunctionProcessor* processor,
                              QvLib::IVariableManagerSelectable& selector);
    // Designs, XML widgets and contents named on the slide itself.
    void LinkLocalParts();
    // The slide object's parts, the local parts, the XML widgets' data, then
    // every object's parts.
    void LinkObjects();

    // ---- queries ----------------------------------------------------------------------------
    // The first display object hit at the point; found, when given, is set
    // to true then and left alone otherwise.
    std::shared_ptr<Object> ObjectAtPoint(int x, int y, bool* found = nullptr) const;
    // Media content with a non-empty source on the slide object or a
    // display object.
    bool HasMediaObject() const;
    bool HasTicker() const;
    // Every XML widget takes its paging step; true when any page changed.
    bool AnyXmlWidgetChanged();
    bool AnyObjectPostBranchesTo(const CStringW& target) const;
    // The longest media duration in seconds over all objects; 0 without one.
    std::uint32_t GetLongestObjectDuration() const;
    // The designs' font paths of all objects, then the font variables'
    // paths; distinct (exact comparison), in first-seen order.
    std::vector<CStringW> CollectFontPaths();
    // The QR-code element names of the objects that show the widget;
    // distinct and non-empty, in first-seen order.
    std::vector<CStringW> GetUsedWidgetElements(const CStringW& widgetName) const;
    // Widens [minimum, maximum] by the slide numbers of every object's text,
    // branch and image references and by the play steps that the slide's
    // variables copy from ("TEXT $a SLIDE 1 $b"), so that the relative map
    // the rebuild makes holds every slide the slide reaches.
    void GetReferencedSlideRange(std::int32_t& minimum, std::int32_t& maximum) const;

    // ---- members ------------------------------------------------------------------------------
    const CStringW& GetSubchannelName() const noexcept { return m_subchannelName; }
    void SetSubchannelName(const CStringW& name) { m_subchannelName = name; }
    // The SUBCHANNEL slides through which the player merged this slide.
    const std::vector<CStringW>& GetAliasNames() const noexcept { return m_aliasNames; }
    void AddAliasName(const CStringW& name);
    // Not positive means no master.
    std::int32_t GetMasterId() const noexcept { return m_masterId; }
    void SetMasterId(std::int32_t id) noexcept { m_masterId = id; }
    SlideKind GetKind() const noexcept { return m_kind; }
    void SetKind(SlideKind kind) noexcept { m_kind = kind; }
    // SECONDS as the player and the cloud assembly last stored it.
    std::int32_t GetDisplaySeconds() const noexcept { return m_displaySeconds; }
    void SetDisplaySeconds(std::int32_t seconds) noexcept { m_displaySeconds = seconds; }
    // Enters every play list whatever the mode.
    bool IsForcedInclude() const noexcept { return m_forcedInclude; }
    void SetForcedInclude(bool on) noexcept { m_forcedInclude = on; }
    // SLIDEINDEXED as read; the slide index map reads this one, not the
    // CSlide's indexed flag.
    bool IsSlideIndexed() const noexcept { return m_slideIndexed; }
    void SetSlideIndexed(bool on) noexcept { m_slideIndexed = on; }
    // Flipped by the player each time it prepares a blinking alert frame.
    bool GetAlertFramePhase() const noexcept { return m_alertFramePhase; }
    void SetAlertFramePhase(bool on) noexcept { m_alertFramePhase = on; }

private:
    // Calls visit under the lock with the slide object (when asked) and then
    // every non-null object of the list, in order.
    void ForObjects(const QvLib::SlideObjectList& objects, bool withSlideObject,
                    const std::function<void(ObjectBase&)>& visit);

    CStringW m_subchannelName;
    std::vector<CStringW> m_aliasNames;
    std::int32_t m_masterId = 0;
    SlideKind m_kind = kOrdinarySlide;
    std::int32_t m_displaySeconds = 0;
    bool m_forcedInclude = false;
    bool m_slideIndexed = true;
    bool m_alertFramePhase = false;
    // Guards the display objects and their running state between the GUI
    // thread and the repaint thread.
    mutable std::mutex m_objectsMutex;
};

} // namespace QvCommon
