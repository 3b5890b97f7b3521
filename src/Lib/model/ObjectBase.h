// A slide object as the player places and runs it: the object definition
// (CObj) plus its coordinates on the slide and its rectangle in the window,
// the ticker it runs on the display, and the window information and event
// sink that the player gives it. The slide's passes prepare, link, refresh
// and release it; the renderer asks it for its geometry, paddings, fills and
// documents; the mouse handling asks it for links.
//
// The coordinates in force (left, top, right, bottom) are the pixel values
// the coordinate layout (Lib/logic/CoordinateLayout.h) computes from the
// coordinates A, B, C, D. Until it has run they are unset, and every
// operation that needs them answers as for an object that is not there.
#pragma once

#include "Lib/logic/CoordinateLayout.h"
#include "Lib/logic/DynamicCoordinates.h"
#include "Lib/logic/SlideWindowInfo.h"
#include "Lib/model/ObjectServices.h"
#include "Lib/model/SlideObject.h"
#include "Platform/Win/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace QvLib {


// A value the player stores on the objects of a shown slide (0 when none):
// the media players read it as the start offset in seconds.
using ObjectHost = std::intptr_t;

// What the media and web hosts ask of a placed object.
class IObjectBase {
public:
    // The object's rectangle in window pixels: the coordinates in force scaled
    // by the window's DPI scale (halves away from zero) plus the slide area's
    // offset. All four are 0 before the layout. Without window information
    // the scale is 1 and the offset 0, as everywhere in the object.
    virtual void GetPosition(int* x, int* y, int* width, int* height) const = 0;
    // GetPosition as left, top, right, bottom.
    virtual RECT GetRect() const = 0;
    virtual ObjectHost GetHost() const = 0;
    // The branch content's target text; empty without one.
    virtual CStringW GetBranchText() const = 0;
    virtual MediaPart* GetMediaPart() const = 0;
    // A web page's own IS_GLOBAL when the object shows one, else the object's.
    virtual bool IsGlobal() const = 0;
    virtual BrowserPart* GetBrowserPart() const = 0;
    virtual CStringW GetName() const = 0;
    virtual IBranchObj* GetBranch() const = 0;
    // The branch content's flags of the FLAGS bits 0x400 and 0x10; false
    // without branch content.
    virtual bool GetBranchFlag400() const = 0;
    virtual bool GetBranchFlag10() const = 0;

protected:
    ~IObjectBase() = default;
};

} // namespace QvLib

namespace QvCommon {

class ObjectBase : public QvLib::IObjectBase, public QvLib::CObj {
public:
    using EdgeIndex = QvLib::EdgeIndex;

    ~ObjectBase() override;

    // ---- IObjectBase -------------------------------------------------------------
    void GetPosition(int* x, int* y, int* width, int* height) const override;
    RECT GetRect() const override;
    QvLib::ObjectHost GetHost() const override { return m_host; }
    CStringW GetBranchText() const override;
    MediaPart* GetMediaPart() const override { return CObj::GetMediaPart(); }
    bool IsGlobal() const override;
    BrowserPart* GetBrowserPart() const override { return CObj::GetBrowserPart(); }
    CStringW GetName() const override { return CObj::GetName(); }
    QvLib::IBranchObj* GetBranch() const override { return CObj::GetBranch(); }
    bool GetBranchFlag400() const override;
    bool GetBranchFlag10() const override;

    // ---- CObj ----------------------------------------------------------------------
    // 0 for a clock or a time display, else TEXTWRAP of the designs, else 0.
    std::int32_t GetTextWrap() const override;
    // The scale-to-fit of the first of time display, widget text, clock and
    // text object; 0 without any. Never throws.
    std::int32_t GetScaleToFit() const override;

    // A copy of the same class (every copy is a shaped object).
    virtual std::unique_ptr<ObjectBase> CloneInstance() const = 0;

    // ---- the display passes --------------------------------------------------------
    // Drops the laid-out text of every text part and ticker line and clears
    // the layout-done flag, so that the next layout computes the object anew.
    void ResetLayouts();
    // Before the slide is shown: repeating hidden and post branches are
    // armed again; the ticker instance is chosen (a global object shares one
    // ticker per name and feed across slides through the media cache;
    // renewSeparators renews the separator text of a shared ticker's lines);
    // clock and time display are brought up to date; widget values are
    // taken. A null cache shares nothing.
    void Prepare(IMediaCacheManager* cache, bool renewSeparators);
    // When the slide leaves the display: the ticker stops (and, unless the
    // object is global, drops its lines) and is let go, the layouts are
    // reset, and the display state returns to normal unless a post branch
    // that runs once keeps the object clicked.
    void ReleaseInstance();
    // When the play list is rebuilt: every part takes the object's design,
    // external texts and widget values are read, the ticker builds its
    // documents and becomes the ticker instance, and the media part learns
    // its duration.
    void LinkParts();
    // For a text from an external file: the normal document, and the hover
    // and clicked ones that the design or the content asks for, when missing.
    void BuildStateDocuments();
    // One step of the ticker's animation; the object's rectangle is repainted
    // when the ticker moved.
    void RepaintTicker(HWND window);
    // The player's tick for the shown slide: clock and widget values are
    // brought up to date and changed texts repainted. True when a widget
    // value changed.
    bool RefreshTimedTexts(HWND window);
    // Runs the ticker instance: starts its pause timer, gives it a first line,
    // and with restart puts it back to its start (144 pixels in for a
    // right-to-left ticker); otherwise, with advance, moves a right-to-left
    // ticker one step.
    void TickerStep(bool advance, bool withSeparator, bool restart);
    bool HasTicker() const { return GetTickerPart() != nullptr; }
    // Rebuilds the normal document when the external text file changed.
    void RefreshText();
    void SetWindowInfo(QvLib::ISlideWindowInfo* windowInfo, QvLib::IMultimediaFactory* media);
    QvLib::ISlideWindowInfo* GetWindowInfo() const noexcept { return m_windowInfo; }
    // A post branch (or hidden branch) that runs once and that the user has
    // already run is marked done; the post branch shows the object clicked.
    void RestoreBranchState(IQvInfoManager* info);
    // The object has a post branch with exactly this (non-empty) target.
    bool PostBranchTargetIs(const CStringW& target) const;
    void SetHost(QvLib::ObjectHost host) noexcept { m_host = host; }
    virtual bool HasClickedVariant() const { return false; }
    virtual bool HasHoverVariant() const { return false; }

    // ---- geometry ---------------------------------------------------------------------
    // True when all four coordinates in force are set; otherwise logs that
    // they are not and answers false.
    bool AreCoordinatesValid() const;
    // The clicked state; its rectangle is repainted when the object has a
    // clicked variant.
    void ShowClicked(HWND window);
    // The slide is shown in the window: hands this object to the media
    // factory, when there is one, to start its media and web content.
    void NotifySink(HWND window, bool muteFlagged);
    // The radii of the drawn ROUNDRECT corners in layout pixels: half the
    // corner numbers, which count tenths of design units, scaled.
    SIZE GetCornerRadii() const;
    // The rectangle (left, top, right, bottom) the object's image was last
    // drawn in when it shows an image without background, else the
    // coordinates in force; empty before the layout.
    RECT GetBounds() const;
    // Kept only for an object with an image and no background, once laid out.
    void SetDrawnImageRect(LONG left, LONG top, LONG right, LONG bottom);

    // ---- look -------------------------------------------------------------------------
    // BORDER and THICKNESS of the designs (own first); both 0 without BORDER,
    // the thickness 0 with border kind 0.
    void GetBorder(std::int32_t& kind, std::int32_t& thickness) const;
    std::shared_ptr<QvLib::IColor> GetBorderColor() const;
    // The fill of the display state; type 7 means no background.
    FillSpec* GetStateFill() const;
    void GetPadding(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom) const;
    // PADDING by the factors: left and top rounded down, right and bottom up.
    void GetScaledPadding(int& left, int& top, int& right, int& bottom, float horizontal, float vertical) const;
    // The document of the display state of the first of text object, time
    // display, widget text and clock; null without any.
    QvLib::TextDocument* GetTextDocument() const;
    // The text object's document, built anew, unless its text comes from an
    // external file (those are built by BuildStateDocuments).
    QvLib::TextDocument* BuildTextDocument() const;
    // The link of the laid-out text at the window point (x, y); empty when
    // there is none or the object is not laid out.
    CStringW GetLinkAt(int x, int y) const;
    // The link of the ticker at the point; empty without ticker.
    CStringW GetTickerLinkAt(int x, int y) const;
    // The widget's QR-code element name when the object shows that widget.
    CStringW GetQrCodeElementFor(const CStringW& widgetName) const;
    // Whether there is anything to draw: an existing image file (its local
    // path), a media file or web page (by name), a background, or text.
    bool HasDrawableContent() const;
    // The clock's text brought up to the time; a changed one invalidates
    // the object (with its static layer). True when it changed.
    bool RefreshClockText(HWND window);
    // Copies the widget's current values into the object's parts: image (or
    // QR code), branch target (only a slide or web address), time, text.
    void RefreshWidgetParts();
    // Loads (register) the design's font files for this process, or unloads
    // those this object loaded. Font registrations are counted per process,
    // so an object never takes back a registration it did not make: a copy
    // of a shown slide going away leaves the original's fonts in place.
    void RegisterPrivateFonts(bool registerFonts) const;

    // ---- what the channel reader stores ------------------------------------------------
    std::int32_t GetFlagsValue() const noexcept { return m_flagsValue; }
    void SetFlagsValue(std::int32_t flags) noexcept { m_flagsValue = flags; }
    // Set by the player's slide change on objects whose legacy DELAY is not 0:
    // a hidden object is not hit by the mouse.
    bool IsHidden() const noexcept { return m_hidden; }
    void SetHidden(bool hidden) noexcept { m_hidden = hidden; }
    // A, B, C, D; null when not given (a polygon has none).
    QvLib::DynamicCoordinate* GetCoordinate(EdgeIndex edge) const { return m_coordinates[edge].get(); }
    void SetCoordinate(EdgeIndex edge, std::unique_ptr<QvLib::DynamicCoordinate> coordinate);
    // The two numbers of a ROUNDRECT statement.
    SIZE GetCornerSize() const noexcept { return m_cornerSize; }
    void SetCornerSize(SIZE size) noexcept { m_cornerSize = size; }
    // The coordinate the layout derives from the others to keep a picture's
    // aspect: 0 A ... 3 D, 4 none.
    int GetContentAspect() const noexcept { return m_contentAspect; }
    void SetContentAspect(int edge) noexcept { m_contentAspect = edge; }
    // CHANNELMAPFLAGS 1 on the object's statement.
    bool GetChannelMapFlag() const noexcept { return m_channelMapFlag; }
    void SetChannelMapFlag(bool on) noexcept { m_channelMapFlag = on; }

    // ---- what the coordinate layout computes --------------------------------------------
    // The four edges with their coordinates and the values of the last
    // layout, ready for LayoutObjectEdges; SetEdges stores the results back.
    QvLib::ObjectEdges GetEdges() const;
    void SetEdges(const QvLib::ObjectEdges& edges);
    // A to D as last evaluated, in design units.
    const std::optional<int>& GetLogical(EdgeIndex edge) const { return m_logical[edge]; }
    // Left, top, right, bottom in force, and before rounding.
    const std::optional<int>& GetPixel(EdgeIndex edge) const { return m_pixel[edge]; }
    float GetExactPixel(EdgeIndex edge) const { return m_exact[edge]; }
    // Throw std::logic_error("Value of Nullable is not set.") when unset.
    int GetLeft() const;
    int GetTop() const;
    int GetRight() const;
    int GetBottom() const;
    // Set once the layout has computed the object; it then leaves it alone.
    bool IsLayoutDone() const noexcept { return m_layoutDone; }
    void SetLayoutDone(bool done) noexcept { m_layoutDone = done; }
    // Drawn in the pass before the tickers: set until the layout reaches a
    // ticker. ClearTickerFlag clears it on an object with a ticker;
    // ClearBelowTickerFlag on every object after one.
    bool IsBelowTicker() const noexcept { return m_belowTicker; }
    void ClearTickerFlag();
    void ClearBelowTickerFlag() noexcept { m_belowTicker = false; }

    // ---- run-time -------------------------------------------------------------------------
    const std::shared_ptr<QvLib::TickerObject>& GetTickerInstance() const noexcept { return m_tickerInstance; }
    QvLib::IMultimediaFactory* GetMediaFactory() const noexcept { return m_media; }
    const RECT& GetDrawnImageRect() const noexcept { return m_drawnImageRect; }
    // A reference that expires when this object is destroyed. Media and web
    // hosts outlive a re-read of the channel; they hold this, never the bare
    // pointer. Used on the UI thread only, which also destroys objects.
    std::weak_ptr<ObjectBase> WeakRef() const noexcept { return m_self; }

protected:
    // A default object.
    ObjectBase();
    // The object definition and what the channel reader stored; the layout
    // and run-time state start anew.
    ObjectBase(const ObjectBase& other);

    // The window's scale from design units; 1 without window information.
    double GetScaleX() const { return m_windowInfo ? m_windowInfo->GetScaleX() : 1.0; }
    double GetScaleY() const { return m_windowInfo ? m_windowInfo->GetScaleY() : 1.0; }
    // The laid-out normal document of the text object, or null.
    QvLib::TextDocument* GetLaidOutNormalDocument() const;
    // The coordinates in force as floats, when all four are set.
    std::optional<QvLib::RectF> GetRectF() const;
    // Asks the window information to repaint the object's rectangle (with
    // the slide offset); nothing before the layout or without window
    // information.
    void InvalidateOwnRect(HWND window, bool renderAll) const;

private:
    // The object's IS_GLOBAL (not the web page's).
    bool IsOwnGlobal() const noexcept { return CObj::IsGlobal(); }
    // Text object, time display, widget text and clock; each may be null.
    std::array<QvLib::TextObject*, 4> TextParts() const;
    // The object shows an image and its display state has no background:
    // its bounds are where the image was drawn.
    bool ShowsBareImage() const;
    void PrepareTicker(IMediaCacheManager* cache, bool renewSeparators);

    std::int32_t m_flagsValue = 0;
    bool m_hidden = false;
    std::array<std::unique_ptr<QvLib::DynamicCoordinate>, 4> m_coordinates;
    SIZE m_cornerSize{0, 0};
    std::array<std::optional<int>, 4> m_logical;
    std::array<std::optional<int>, 4> m_pixel;
    std::array<float, 4> m_exact{};
    bool m_layoutDone = false;
    int m_contentAspect = 4;
    QvLib::ObjectHost m_host = 0;
    bool m_belowTicker = true;
    bool m_channelMapFlag = false;
    std::shared_ptr<QvLib::TickerObject> m_tickerInstance;
    QvLib::IMultimediaFactory* m_media = nullptr;
    QvLib::ISlideWindowInfo* m_windowInfo = nullptr;
    RECT m_drawnImageRect{0, 0, 0, 0};
    // The font files this object registered, once per registration.
    mutable std::vector<CStringW> m_registeredFonts;
    // Owns nothing (its deleter does nothing): it exists only for WeakRef to
    // expire with the object. A copy gets its own.
    std::shared_ptr<ObjectBase> m_self{this, [](ObjectBase*) {}};
};

} // namespace QvCommon
