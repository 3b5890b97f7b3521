/*
 * Implements a slide display object: its pixel geometry, its preparation for and release from a
 * slide, its timed refreshes and its look taken from the design manager. LinkParts wires the
 * design into the image, text, widget, clock, time-display and ticker parts and makes the object's
 * own ticker the running instance. Prepare may swap that instance for one shared through the media
 * cache, and ReleaseInstance stops it and drops it. Positions, rectangles and link hit tests are
 * built from the four pixel edges and need all four set. Without them the getters throw, so
 * callers check AreCoordinatesValid first.
 */
#include "Lib/model/ObjectBase.h"

#include "Platform/Gfx/FontResources.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/SettingsRecords.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <cmath>

namespace QvCommon {
namespace {

using QvLib::ObjectEdges;
using QvLib::TextDocument;
using QvLib::TextObject;
using QvUtils::RoundHalfAwayFromZero;

// Where a scrolling ticker starts again: a right-to-left line 144 pixels in,
// every other direction half way.
constexpr float kRestartRightLeft = 144.0f;
constexpr float kRestartOther = 0.5f;

// Gives the empty string when the branch has no target, so callers treat a missing target like an
// empty one.
CStringW TargetText(const BranchOptions& branch)
{
    const auto target = branch.GetTarget();
    return target ? target->GetText() : CStringW();
}

// A text counts as a placeholder when its first character is '['; the empty text never does.
bool IsPlaceholder(const CStringW& text) { return !text.IsEmpty() && text[0] == L'['; }

// Names a file or page, not a placeholder still to be filled.
bool NamesSomething(const CStringW& text) { return !text.IsEmpty() && !IsPlaceholder(text); }

// The state has no document of its own (it would answer the normal one).
bool LacksStateDocument(TextObject& text, int state)
{
    TextDocument* document = text.GetDocument(state, false);
    // A state other than normal lacks a document when it gets back the same document as state 0,
    // because it would only be falling back to that one. The normal state lacks one only when the
    // result is null.
    return !document || (state != QvLib::OBJECT_STATE_NORMAL && document == text.GetDocument(0, false));
}

} // namespace

ObjectBase::ObjectBase() = default;

// Each present dynamic coordinate is cloned, so the copy owns its own; the other listed members
// are copied by value.
ObjectBase::ObjectBase(const ObjectBase& other)
    : IObjectBase(other),
      CObj(other),
      m_flagsValue(other.m_flagsValue),
      m_cornerSize(other.m_cornerSize),
      m_contentAspect(other.m_contentAspect),
      m_channelMapFlag(other.m_channelMapFlag)
{
    for (std::size_t i = 0; i < m_coordinates.size(); ++i)
        if (other.m_coordinates[i]) m_coordinates[i] = other.m_coordinates[i]->Clone();
}

ObjectBase::~ObjectBase()
{
    // The layouts are reset first, then the running ticker is stopped, and that ticker may be one
    // shared with other global objects.
    ResetLayouts();
    if (m_tickerInstance) m_tickerInstance->Stop();
}

// ---- IObjectBase ------------------------------------------------------------------

void ObjectBase::GetPosition(int* x, int* y, int* width, int* height) const
{
    *x = *y = *width = *height = 0;
    // If any pixel edge is unset, all four outputs stay zero.
    if (!AreCoordinatesValid()) return;
    // Without window info the scale is 1 and no offset is added. Example: left 100, right 300, x
    // scale 1.5 and x offset 20 give x 170 and width 300.
    const double dpiX = m_windowInfo ? m_windowInfo->GetDpiScaleX() : 1.0;
    const double dpiY = m_windowInfo ? m_windowInfo->GetDpiScaleY() : 1.0;
    int offsetX = 0;
    int offsetY = 0;
    if (m_windowInfo) m_windowInfo->GetSlideOffset(&offsetX, &offsetY);
    *x = RoundHalfAwayFromZero(dpiX * GetLeft()) + offsetX;
    *y = RoundHalfAwayFromZero(dpiY * GetTop()) + offsetY;
    *width = RoundHalfAwayFromZero(dpiX * (GetRight() - GetLeft()));
    *height = RoundHalfAwayFromZero(dpiY * (GetBottom() - GetTop()));
}

RECT ObjectBase::GetRect() const
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    GetPosition(&x, &y, &width, &height);
    // Right and bottom are worked out as position plus size, so they include the slide offset as
    // well.
    return RECT{x, y, x + width, y + height};
}

CStringW ObjectBase::GetBranchText() const
{
    const auto content = GetBranchContent();
    return content ? content->GetSourceText() : CStringW();
}

bool ObjectBase::IsGlobal() const
{
    const auto browser = GetBrowserContent();
    // A browser content's answer takes precedence over the object's own global setting.
    return browser ? browser->IsGlobal() : IsOwnGlobal();
}

bool ObjectBase::GetBranchFlag400() const
{
    const auto content = GetBranchContent();
    return content && content->GetBranchFlag400();
}

bool ObjectBase::GetBranchFlag10() const
{
    const auto content = GetBranchContent();
    return content && content->GetBranchFlag10();
}

// ---- CObj -----------------------------------------------------------------------------

std::int32_t ObjectBase::GetTextWrap() const
{
    // Clock and time-display objects never wrap their text.
    if (GetClock() || GetTimeDisplay()) return 0;
    return CObj::GetTextWrap();
}

std::int32_t ObjectBase::GetScaleToFit() const
{
    // The first present part in this order decides: time display, widget, clock, then plain text.
    // The answer is 0 when none of them is present.
    for (const TextObject* part : {static_cast<TextObject*>(GetTimeDisplay()),
                                   static_cast<TextObject*>(GetXmlWidgetObject().get()),
                                   static_cast<TextObject*>(GetClock()), GetTextObject()})
        if (part) return part->GetScaleToFit();
    return 0;
}

// ---- the display passes -------------------------------------------------------------

std::array<TextObject*, 4> ObjectBase::TextParts() const
{
    // This order matters to GetTextDocument: the plain text part comes first, then the time
    // display, the widget and the clock.
    return {GetTextObject(), GetTimeDisplay(), GetXmlWidgetObject().get(), GetClock()};
}

void ObjectBase::ResetLayouts()
{
    for (TextObject* part : TextParts())
        if (part) part->InvalidateLayout();
    if (m_tickerInstance) m_tickerInstance->ResetLineLayouts();
    // Clearing m_layoutDone makes the next display pass lay the object out again.
    m_layoutDone = false;
}

void ObjectBase::Prepare(IMediaCacheManager* cache, bool renewSeparators)
{
    for (BranchOptions* branch : {GetHiddenBranch(), GetPostBranch()})
        if (branch) branch->RearmIfRepeating();
    // Each present hidden and post branch is rearmed before the ticker is set up.
    PrepareTicker(cache, renewSeparators);
    if (QvLib::CObjClock* clock = GetClock()) {
        clock->RefreshTimeZone();
        clock->Update();
    }
    if (QvLib::TimeDisplayObject* display = GetTimeDisplay()) {
        display->RefreshTimeZone();
        display->FormatTime();
    }
    // The widget parts are refreshed after the clock and the time display have updated.
    if (GetXmlWidgetObject()) RefreshWidgetParts();
}

void ObjectBase::PrepareTicker(IMediaCacheManager* cache, bool renewSeparators)
{
    const QvLib::TickerPart* part = GetTickerPart();
    // If there is no ticker part, no ticker or an empty source, m_tickerInstance is left exactly
    // as it was.
    if (!part || !part->GetTicker()) return;
    const CStringW source = part->GetSource();
    if (source.IsEmpty()) return;
    const std::shared_ptr<QvLib::TickerObject>& own = part->GetTicker();
    // Global objects of one name and feed run one ticker across slides: the
    // first one prepared lends its ticker to the others, each of which runs
    // it with its own settings.
    const bool shared = cache && IsOwnGlobal();
    // The cache key is the object name followed by the source: name "News" and source "feed.xml"
    // give "Newsfeed.xml".
    CStringW key = GetName();
    key += source;
    if (shared) {
        // A cached media that is not a TickerObject fails the cast and counts as missing. The
        // object's own ticker is then used and passed to AddMedia under the same key.
        if (auto ticker = std::dynamic_pointer_cast<QvLib::TickerObject>(cache->GetMedia(key))) {
            ticker->SetDesign(GetDesignManager());
            ticker->Configure(own->GetSeparator(), own->GetSeparatorStyle(), own->GetSource(), own->GetSpeed(),
                              own->GetPause(), renewSeparators);
            m_tickerInstance = std::move(ticker);
            return;
        }
    }
    // This runs when the ticker is not shared (no cache, or the object is not own-global) or when
    // this object is the first with its key.
    m_tickerInstance = own;
    if (shared) cache->AddMedia(key, own);
}

void ObjectBase::ReleaseInstance()
{
    if (m_tickerInstance) {
        m_tickerInstance->Stop();
        // A shared ticker keeps its lines for the next slide that runs it.
        if (!IsOwnGlobal()) m_tickerInstance->Reset();
    }
    ResetLayouts();
    // The pointer is dropped only after ResetLayouts, because ResetLayouts also clears the
    // ticker's line layouts.
    m_tickerInstance.reset();
    // A post branch that runs once keeps showing the object clicked.
    const BranchOptions* post = GetPostBranch();
    // Without a post branch, or with a repeating one (option 2 set), the object goes back to the
    // normal state.
    if (!post || post->GetOption2()) SetDisplayState(QvLib::OBJECT_STATE_NORMAL);
}

void ObjectBase::LinkParts()
{
    const auto design = GetDesignManager();
    // Only the value 1 turns on unformatting for the image and the text.
    const bool unformat = GetUnformatContent() == 1;
    if (ImagePart* image = GetImagePart()) {
        image->SetDesignManager(design);
        if (unformat) image->SetUseDesign(true);
    }
    if (TextObject* text = GetTextObject()) {
        text->SetDesign(design);
        text->ReloadExternalText();
        if (unformat) text->SetUnformat(1);
    }
    if (const auto& widget = GetXmlWidgetObject()) {
        widget->SetDesign(design);
        widget->RefreshValues();
    }
    if (QvLib::CObjClock* clock = GetClock()) {
        clock->SetDesign(design);
        clock->UpdateTime();
    }
    if (QvLib::TimeDisplayObject* display = GetTimeDisplay()) {
        display->SetDesign(design);
        display->UpdateTime();
    }
    // This runs for every object, with or without a widget; without one it only rebuilds changing
    // external text.
    RefreshWidgetParts();
    if (const QvLib::TickerPart* part = GetTickerPart(); part && part->GetTicker()) {
        part->GetTicker()->SetDesign(design);
        part->GetTicker()->BuildDocuments();
        // The object's own ticker becomes the instance here, and Prepare may later replace it with
        // a shared one.
        m_tickerInstance = part->GetTicker();
    }
    // The media duration is read again from the file name each time the parts are linked.
    if (MediaPart* media = GetMediaPart()) media->SetDuration(GetMediaDurationSeconds(media->GetFileName()));
}

void ObjectBase::BuildStateDocuments()
{
    TextObject* text = GetTextObject();
    // Only text parts with external text get their state documents built here.
    if (!text || !text->HasExternalText()) return;
    const auto design = GetDesignManager();
    if (LacksStateDocument(*text, QvLib::OBJECT_STATE_NORMAL)) text->Rebuild(QvLib::OBJECT_STATE_NORMAL, false);
    // Hover and clicked documents are rebuilt only when the design or the text has a variant for
    // that state; otherwise the state keeps answering with the normal document.
    if (LacksStateDocument(*text, QvLib::OBJECT_STATE_HOVER) && (design->HasHoverVariant() || text->HasHoverText()))
        text->Rebuild(QvLib::OBJECT_STATE_HOVER, false);
    if (LacksStateDocument(*text, QvLib::OBJECT_STATE_CLICKED) &&
        (design->HasClickedVariant() || text->HasClickedText()))
        text->Rebuild(QvLib::OBJECT_STATE_CLICKED, false);
}

void ObjectBase::RepaintTicker(HWND window)
{
    // The object is invalidated only when Advance reports a step, and false is passed as
    // renderAll.
    if (m_tickerInstance && m_tickerInstance->Advance()) InvalidateOwnRect(window, false);
}

bool ObjectBase::RefreshClockText(HWND window)
{
    // Returns false and repaints nothing when there is no clock or when its text did not change.
    if (!GetClock() || !GetClock()->Refresh()) return false;
    RefreshWidgetParts();
    InvalidateOwnRect(window, true);
    return true;
}

bool ObjectBase::RefreshTimedTexts(HWND window)
{
    // The clock is refreshed first and its result kept; its repaint comes after the widget check.
    const bool clockChanged = GetClock() && GetClock()->Refresh();
    bool widgetChanged = false;
    if (const auto& widget = GetXmlWidgetObject(); widget && widget->RefreshValues()) {
        RefreshWidgetParts();
        // The object shows another item: its text or picture changed.
        InvalidateOwnRect(window, true);
        widgetChanged = true;
    }
    const TextObject* text = GetTextObject();
    if ((text && !text->AreTextItemsValid()) || clockChanged) {
        RefreshWidgetParts();
        InvalidateOwnRect(window, true);
    }
    // Only a widget change is reported. A clock change or stale text items repaint the object but
    // still return false.
    return widgetChanged;
}

void ObjectBase::TickerStep(bool advance, bool withSeparator, bool restart)
{
    if (!m_tickerInstance) return;
    QvLib::TickerObject& ticker = *m_tickerInstance;
    ticker.StartPauseTimer();
    ticker.Start();
    // An empty ticker gets its first line before any scrolling happens.
    if (ticker.GetLines().empty()) ticker.AddLine(withSeparator, true);
    const bool rightLeft = ticker.GetDirection() == QvLib::TICKER_RIGHT_LEFT;
    // A restart takes precedence over advancing, and a ticker that does not run right to left
    // never advances here.
    if (restart)
        ticker.SetScrollPosition(rightLeft ? kRestartRightLeft : kRestartOther);
    else if (rightLeft && advance)
        ticker.Advance();
}

void ObjectBase::RefreshText()
{
    TextObject* text = GetTextObject();
    // The normal document is rebuilt only when the reload reports new text.
    if (text && text->ReloadExternalText()) text->Rebuild(QvLib::OBJECT_STATE_NORMAL, false);
}

void ObjectBase::SetWindowInfo(QvLib::ISlideWindowInfo* windowInfo, QvLib::IMultimediaFactory* media)
{
    // Until these are set, positions use scale 1 with no offset, and repaint requests and media
    // starts are skipped.
    m_windowInfo = windowInfo;
    m_media = media;
}

void ObjectBase::RestoreBranchState(IQvInfoManager* info)
{
    if (!info) return;
    // Only a branch that runs once is remembered as run.
    if (BranchOptions* post = GetPostBranch(); post && !post->GetOption2()) {
        const CStringW target = TargetText(*post);
        // An empty target is never looked up, so a post branch without a target is never marked
        // done.
        if (!target.IsEmpty() && info->HasPostBranch(target)) {
            post->SetDone(true);
            // A post branch that has already run shows the object clicked, in line with
            // ReleaseInstance keeping the clicked state for such branches.
            SetDisplayState(QvLib::OBJECT_STATE_CLICKED);
        }
    }
    if (BranchOptions* hidden = GetHiddenBranch(); hidden && !hidden->GetOption2()) {
        const CStringW target = TargetText(*hidden);
        if (!target.IsEmpty() && info->HasHiddenBranch(target)) hidden->SetDone(true);
    }
}

bool ObjectBase::PostBranchTargetIs(const CStringW& target) const
{
    const BranchOptions* post = GetPostBranch();
    if (!post) return false;
    const CStringW own = TargetText(*post);
    // Two empty targets never count as a match.
    return !own.IsEmpty() && own == target;
}

// ---- geometry -------------------------------------------------------------------------

bool ObjectBase::AreCoordinatesValid() const
{
    // Every pixel edge must be set; the first unset one writes a log entry and fails the check.
    for (const auto& pixel : m_pixel) {
        if (!pixel) {
            if (g_pLog)
                g_pLog->Write(QvUtils::LOGFLAG_DISPLAYSLIDE_PROGFLOW,
                              "ObjectBase::AreCoordinatesValid: Not all coordinates are valid");
            return false;
        }
    }
    return true;
}

void ObjectBase::ShowClicked(HWND window)
{
    SetDisplayState(QvLib::OBJECT_STATE_CLICKED);
    // The state always changes, but the repaint happens only when there is a clicked look to show.
    if (HasClickedVariant()) InvalidateOwnRect(window, true);
}

void ObjectBase::NotifySink(HWND window, bool muteFlagged)
{
    if (m_media) m_media->StartMedia(window, this, muteFlagged);
}

SIZE ObjectBase::GetCornerRadii() const
{
    // The stored size is multiplied by 10, scaled and halved: cx 4 with scale 1.5 gives
    // round(4*10*1.5*0.5) = 30.
    return SIZE{RoundHalfAwayFromZero(m_cornerSize.cx * 10 * GetScaleX() * 0.5),
                RoundHalfAwayFromZero(m_cornerSize.cy * 10 * GetScaleY() * 0.5)};
}

bool ObjectBase::ShowsBareImage() const
{
    const FillSpec* fill = GetStateFill();
    // A bare image is an image part whose fill for the current state is FILL_NONE.
    return GetImagePart() && fill && fill->GetType() == FILL_NONE;
}

RECT ObjectBase::GetBounds() const
{
    // For a bare image, the bounds are whatever SetDrawnImageRect last stored.
    if (ShowsBareImage()) return m_drawnImageRect;
    // Any unset edge gives an empty rectangle instead of the throw that GetLeft and the other edge
    // getters raise.
    if (!m_pixel[0] || !m_pixel[1] || !m_pixel[2] || !m_pixel[3]) return RECT{0, 0, 0, 0};
    return RECT{*m_pixel[0], *m_pixel[1], *m_pixel[2], *m_pixel[3]};
}

void ObjectBase::SetDrawnImageRect(LONG left, LONG top, LONG right, LONG bottom)
{
    // The call is ignored unless all edges are set and the object shows a bare image.
    if (AreCoordinatesValid() && ShowsBareImage()) m_drawnImageRect = RECT{left, top, right, bottom};
}

std::optional<QvLib::RectF> ObjectBase::GetRectF() const
{
    if (!AreCoordinatesValid()) return std::nullopt;
    // Returns the raw pixel edges, with no DPI scale or slide offset, unlike GetPosition.
    return QvLib::RectF{static_cast<float>(GetLeft()), static_cast<float>(GetTop()), static_cast<float>(GetRight()),
                        static_cast<float>(GetBottom())};
}

void ObjectBase::InvalidateOwnRect(HWND window, bool renderAll) const
{
    if (!m_windowInfo) return;
    // Nothing happens without window info or while an edge is unset.
    if (const auto rect = GetRectF()) m_windowInfo->InvalidateSlideRect(window, *rect, renderAll, true);
}

// ---- look -----------------------------------------------------------------------------

void ObjectBase::GetBorder(std::int32_t& kind, std::int32_t& thickness) const
{
    const auto design = GetDesignManager();
    const QvLib::DesignObject* own = design->GetOwnDesign();
    const QvLib::DesignObject* used = design->GetUsedDesign().get();
    // Each field comes from the object's own design when set there, otherwise from the used
    // design, otherwise it is missing.
    const auto first = [&](std::optional<std::int32_t> BorderSpec::*field) -> std::optional<std::int32_t> {
        if (own && (own->GetBorder().*field)) return own->GetBorder().*field;
        if (used && (used->GetBorder().*field)) return used->GetBorder().*field;
        return std::nullopt;
    };
    const auto borderKind = first(&BorderSpec::kind);
    kind = borderKind.value_or(0);
    // A missing kind gives kind 0 and forces thickness 0. A kind of 2 in the own design with
    // thickness 3 only in the used design gives 2 and 3.
    thickness = kind == 0 ? 0 : first(&BorderSpec::thickness).value_or(0);
}

std::shared_ptr<QvLib::IColor> ObjectBase::GetBorderColor() const
{
    return GetDesignManager()->GetBorderPen(GetDisplayState());
}

FillSpec* ObjectBase::GetStateFill() const { return GetDesignManager()->GetFill(GetDisplayState()); }

void ObjectBase::GetPadding(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom) const
{
    GetDesignManager()->GetPaddings(left, top, right, bottom);
}

void ObjectBase::GetScaledPadding(int& left, int& top, int& right, int& bottom, float horizontal,
                                  float vertical) const
{
    std::int32_t padding[4] = {};
    GetPadding(&padding[0], &padding[1], &padding[2], &padding[3]);
    // Rounded outwards, so that the text never reaches into the padding.
    left = RoundHalfAwayFromZero(std::floor(padding[0] * horizontal));
    top = RoundHalfAwayFromZero(std::floor(padding[1] * vertical));
    right = RoundHalfAwayFromZero(std::ceil(padding[2] * horizontal));
    bottom = RoundHalfAwayFromZero(std::ceil(padding[3] * vertical));
}

TextDocument* ObjectBase::GetTextDocument() const
{
    // The first present part in TextParts order supplies the document for the current display
    // state.
    for (TextObject* part : TextParts())
        if (part) return part->GetDocument(GetDisplayState(), false);
    return nullptr;
}

TextDocument* ObjectBase::BuildTextDocument() const
{
    TextObject* text = GetTextObject();
    // Returns null for external text, whose documents come from BuildStateDocuments and Rebuild.
    // This is the only lookup here that passes true as the second argument.
    if (!text || text->HasExternalText()) return nullptr;
    return text->GetDocument(GetDisplayState(), true);
}

TextDocument* ObjectBase::GetLaidOutNormalDocument() const
{
    TextObject* text = GetTextObject();
    TextDocument* document = text ? text->GetDocument(QvLib::OBJECT_STATE_NORMAL, false) : nullptr;
    // A document that is not yet laid out counts as none, so link hit tests wait until layout is
    // done.
    return document && document->laidOut ? document : nullptr;
}

CStringW ObjectBase::GetLinkAt(int x, int y) const
{
    const TextDocument* document = GetLaidOutNormalDocument();
    if (!document || !m_pixel[0] || !m_pixel[1]) return CStringW();
    std::int32_t paddingLeft = 0;
    std::int32_t paddingTop = 0;
    GetPadding(&paddingLeft, &paddingTop, nullptr, nullptr);
    // The text origin is the left and top pixel edges plus the scaled padding: left 100 with
    // padding 8 at scale 1.5 gives 112.
    return document->GetLinkAt(x, y, *m_pixel[0] + RoundHalfAwayFromZero(paddingLeft * GetScaleX()),
                               *m_pixel[1] + RoundHalfAwayFromZero(paddingTop * GetScaleY()));
}

CStringW ObjectBase::GetTickerLinkAt(int x, int y) const
{
    // Ticker links are hit-tested with a zero origin, so x and y are passed on unchanged.
    return m_tickerInstance ? m_tickerInstance->GetLinkAt(x, y, 0, 0) : CStringW();
}

CStringW ObjectBase::GetQrCodeElementFor(const CStringW& widgetName) const
{
    const auto& widget = GetXmlWidgetObject();
    // Returns empty unless the widget's name matches exactly.
    return widget && widget->GetWidgetName() == widgetName ? widget->GetQrCodeElement() : CStringW();
}

bool ObjectBase::HasDrawableContent() const
{
    if (const ImagePart* image = GetImagePart(); image && image->GetImageContent()) {
        const CStringW source = image->GetImageSource(GetDisplayState());
        // An image counts only when its source for the current state is not a placeholder and the
        // file exists.
        if (!IsPlaceholder(source) && QvUtils::FileExistsW(source.GetString())) return true;
    }
    if (const MediaPart* media = GetMediaPart(); media && NamesSomething(media->GetFileName())) return true;
    if (const auto browser = GetBrowserContent(); browser && NamesSomething(browser->GetSourceText())) return true;
    if (const FillSpec* fill = GetStateFill(); fill && fill->GetType() != FILL_NONE) return true;
    // As a last resort, any non-empty display text makes the object drawable.
    return !GetDisplayText().IsEmpty();
}

void ObjectBase::RefreshWidgetParts()
{
    TextObject* text = GetTextObject();
    const auto& widget = GetXmlWidgetObject();
    if (!widget) {
        if (text && !text->AreTextItemsValid() && text->HasExternalText()) {
            // A text expression with a changing item (a countdown) is
            // markup, built rich at the start: refreshed the same way, or
            // its tags would show from the first tick on. A clock's or time
            // display's computed text stays plain.
            if (GetClock() || GetTimeDisplay())
                text->UpdateText();
            else
                text->Rebuild(QvLib::OBJECT_STATE_NORMAL, false);
        }
        return;
    }
    widget->RefreshValues();
    // When the widget offers an image or a QR-code element, an image part and an image content are
    // created if missing, and the source is set to the widget's image value.
    if (!widget->GetImageElement().IsEmpty() || !widget->GetQrCodeElement().IsEmpty()) {
        if (!GetImagePart()) {
            auto part = std::make_unique<ImagePart>(std::make_shared<QvLib::ContentObjectImage>());
            part->SetDesignManager(GetDesignManager());
            SetImagePart(std::move(part));
        }
        ImagePart* image = GetImagePart();
        if (!image->GetImageContent()) image->SetImageContent(std::make_shared<QvLib::ContentObjectImage>());
        image->GetImageContent()->SetSource(std::make_shared<QvLib::Text>(widget->GetImageValue()));
    }
    // The widget hands out a branch target only when it names a slide or a
    // web page; anything else leaves the object without one.
    const CStringW target = widget->GetBranchValue();
    // This runs on every refresh, so the branch content is replaced even when the target is empty.
    SetBranchContent(QvLib::ContentObjectBranch::CreateRunTime(
        target.IsEmpty() ? nullptr : std::make_shared<QvLib::Text>(target)));
    if (QvLib::TimeDisplayObject* display = GetTimeDisplay()) {
        display->SetInput(std::make_shared<QvLib::Text>(widget->GetTimeValue()));
        display->UpdateTime();
    }
    // A widget-bound object's text is the widget object's own document.
    if (!widget->GetTextElement().IsEmpty()) widget->UpdateText();
    // The external text is updated after the widget's own text.
    if (text && text->HasExternalText()) text->UpdateText();
}

void ObjectBase::RegisterPrivateFonts(bool registerFonts) const
{
    // Each register call adds every path to the list, so a path registered twice is listed twice.
    // Each unregister call removes only one entry per path and skips paths this object never
    // registered.
    for (const CStringW& path : GetFontPaths()) {
        if (path.IsEmpty()) continue;
        if (registerFonts) {
            AddFontResourceExW(path.GetString(), FR_PRIVATE, nullptr);
            m_registeredFonts.push_back(path);
        } else if (const auto it = std::find(m_registeredFonts.begin(), m_registeredFonts.end(), path);
                   it != m_registeredFonts.end()) {
            RemoveFontResourceExW(path.GetString(), FR_PRIVATE, nullptr);
            m_registeredFonts.erase(it);
        }
    }
}

// ---- coordinates ------------------------------------------------------------------------

void ObjectBase::SetCoordinate(EdgeIndex edge, std::unique_ptr<QvLib::DynamicCoordinate> coordinate)
{
    // Assigning to the unique_ptr destroys any coordinate previously held for that edge.
    m_coordinates[edge] = std::move(coordinate);
}

ObjectEdges ObjectBase::GetEdges() const
{
    ObjectEdges edges;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // The coordinates are lent as raw pointers and stay owned by this object.
        edges[i].coordinate = m_coordinates[i].get();
        edges[i].logical = m_logical[i];
        edges[i].pixel = m_pixel[i];
        edges[i].pixelFloat = m_exact[i];
    }
    return edges;
}

void ObjectBase::SetEdges(const ObjectEdges& edges)
{
    for (std::size_t i = 0; i < edges.size(); ++i) {
        m_logical[i] = edges[i].logical;
        m_pixel[i] = edges[i].pixel;
        // The exact pixel value is cast to float when stored.
        m_exact[i] = static_cast<float>(edges[i].pixelFloat);
    }
}

namespace {

int ValueOf(const std::optional<int>& value)
{
    // An unset edge throws through ThrowNullableNotSet, which is why GetPosition and GetRectF
    // check AreCoordinatesValid first.
    if (!value) QvUtils::ThrowNullableNotSet();
    return *value;
}

} // namespace

int ObjectBase::GetLeft() const { return ValueOf(m_pixel[QvLib::EdgeA]); }
int ObjectBase::GetTop() const { return ValueOf(m_pixel[QvLib::EdgeB]); }
int ObjectBase::GetRight() const { return ValueOf(m_pixel[QvLib::EdgeC]); }
int ObjectBase::GetBottom() const { return ValueOf(m_pixel[QvLib::EdgeD]); }

void ObjectBase::ClearTickerFlag()
{
    // Only an object with a ticker clears its below-ticker flag.
    if (HasTicker()) m_belowTicker = false;
}

} // namespace QvCommon
