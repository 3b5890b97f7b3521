/*
 * Turns the coordinate edges of one slide's objects into pixels, using the window geometry and
 * media sizes given by SetContext. CalculateSlideCoordinates walks the objects twice. Pass 1 lays
 * out every object except wrapping texts with a range, whose edges are only evaluated. Pass 0
 * finishes those. Each object goes either to the polygon layout or to the edge layout, which
 * builds an EdgeContent (a text sizer and paddings, or a picture size) and hands it with the edges
 * to LayoutObjectEdges. Once an object is marked layout-done, every later call returns at once for
 * it.
 */
#include "Lib/logic/DynamicCoordinateManager.h"

#include "Lib/model/ShapedObject.h"
#include "Lib/model/Slide.h"
#include "Lib/model/TimeObjects.h"
#include "Lib/model/XmlWidgetObject.h"
#include "Utils/Log.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <exception>
#include <string>

namespace QvLib {

namespace {

using QvCommon::ObjectBase;
using QvUtils::RoundHalfAwayFromZero;

// The text whose size a range fits: the clock, else the time display, else
// the widget's text, else the text object; none when it shows nothing.
TextObject* SizedText(const ObjectBase& object)
{
    // Each later check overrides the earlier one: the clock wins over the widget, the widget over
    // the time display, and the time display over the plain text object. An empty winner yields
    // null rather than falling back to a lower one.
    TextObject* text = object.GetTextObject();
    if (object.GetTimeDisplay()) text = object.GetTimeDisplay();
    if (object.GetXmlWidgetObject()) text = object.GetXmlWidgetObject().get();
    if (object.GetClock()) text = object.GetClock();
    return text && !text->IsEmpty() ? text : nullptr;
}

// Lays the text of every display state out in the rectangle; the size needed
// is the largest of them.
class StateTextSizer final : public ITextSizer {
public:
    StateTextSizer(ITextRenderer& renderer, ISlideWindowInfo& window, TextObject& text, int fitMode)
        : m_renderer(renderer), m_window(window), m_text(text), m_fitMode(fitMode)
    {
    }

    NeededSize MeasureText(double left, double top, double right, double bottom) override
    {
        // The trial rectangle arrives in doubles, and rounding half away from zero turns 10.5 into
        // 11 and -10.5 into -11 before layout.
        const RECT rect{RoundHalfAwayFromZero(left), RoundHalfAwayFromZero(top), RoundHalfAwayFromZero(right),
                        RoundHalfAwayFromZero(bottom)};
        NeededSize needed;
        // States 0 to 2 are each laid out in the same rectangle, and width and height are
        // maximised separately, so a state 0 of 100x20 and a state 2 of 80x30 need 100x30.
        for (int state = 0; state <= 2; ++state) {
            int height = 0;
            int width = 0;
            m_renderer.LayoutText(rect, m_text.GetDocument(state, false), m_fitMode, &height, &width, &m_window);
            needed.width = std::max<double>(needed.width, width);
            needed.height = std::max<double>(needed.height, height);
        }
        return needed;
    }

private:
    ITextRenderer& m_renderer;
    ISlideWindowInfo& m_window;
    TextObject& m_text;
    int m_fitMode;
};

// An empty edge list has no range and gives false.
bool HasRange(const ObjectEdges& edges)
{
    return std::any_of(edges.begin(), edges.end(), [](const ObjectEdge& edge) { return edge.IsRange(); });
}

std::string PixelText(const std::optional<int>& pixel)
{
    return pixel ? std::to_string(*pixel) : "null";
}

// An empty path becomes no source, so ReadPictureSize is never asked about a blank file name.
std::optional<CStringW> SourceIfAny(const CStringW& text)
{
    if (text.IsEmpty()) return std::nullopt;
    return text;
}

} // namespace

void DynamicCoordinateManager::SetContext(ISlideWindowInfo* windowInfo, IMediaSizes* mediaSizes)
{
    m_windowInfo = windowInfo;
    m_mediaSizes = mediaSizes;
}

void DynamicCoordinateManager::CalculateSlideCoordinates(CSlide& slide, ITextRenderer* textRenderer)
{
    // The slide's own object is laid out before any display object, and in pass 1 only.
    if (const auto background = slide.GetSlideObject()) CalculateCoordinates(slide, textRenderer, 1, *background);

    // The slide's list may not change under the walk: the objects are held.
    const SlideObjectList objects = slide.GetDisplayObjects();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (*it) CalculateAny(slide, textRenderer, 1, **it);

    // The static objects, which the renderer keeps in a cached layer under
    // the others, must be the objects drawn before the first ticker: every
    // object from the first one that is not static on is drawn anew.
    bool allStatic = true;
    // With flags static, static, ticker, static in list order, only the last object loses its
    // below-ticker flag. The ticker itself is not cleared, because the check runs before allStatic
    // changes.
    for (const auto& object : objects) {
        if (!object) continue;
        if (!allStatic) object->ClearBelowTickerFlag();
        if (!object->IsBelowTicker()) allStatic = false;
    }

    // Pass 0 completes the wrapping range texts deferred in pass 1; every other object is already
    // marked done and returns at once.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (*it) CalculateAny(slide, textRenderer, 0, **it);
}

void DynamicCoordinateManager::CalculateAny(CSlide& slide, ITextRenderer* textRenderer, int pass, ObjectBase& object)
{
    // Only a shaped object with a polygon shape takes the point layout, in either pass; everything
    // else takes the edge layout.
    auto* shaped = dynamic_cast<QvCommon::Object*>(&object);
    if (shaped && shaped->GetShape() == QvCommon::SHAPE_POLY)
        CalculateCoordinatesPolygon(slide, *shaped);
    else
        CalculateCoordinates(slide, textRenderer, pass, object);
}

void DynamicCoordinateManager::CalculateCoordinates(CSlide& slide, ITextRenderer* textRenderer, int pass,
                                                    ObjectBase& object)
{
    // Without window geometry, the object is left untouched and not marked done.
    if (object.IsLayoutDone() || !m_windowInfo) return;
    const CStringW name = object.GetName();
    ObjectEdges edges = object.GetEdges();

    TextObject* text = SizedText(object);
    EdgeContent content;
    // The deferred object is evaluated with an empty content and stays not done, so pass 0
    // evaluates and sizes it again.
    if (text && pass == 1 && object.GetTextWrap() == 1 && HasRange(edges)) {
        // Evaluated now, so that other objects can refer to it, and sized
        // in the second pass.
        LayoutObjectEdges(edges, slide, *m_windowInfo, content, name.GetString());
        object.SetEdges(edges);
        return;
    }

    // The sizer lives in this scope so that the pointer stored in content stays valid through
    // LayoutObjectEdges below.
    std::optional<StateTextSizer> sizer;
    SIZE picture{};
    try {
        if (text) {
            content.textMode = true;
            // Without a renderer the content is still in text mode with paddings but has no sizer
            // to measure the text.
            if (textRenderer) {
                sizer.emplace(*textRenderer, *m_windowInfo, *text, object.GetScaleToFit());
                content.textSizer = &*sizer;
            }
            int left = 0, top = 0, right = 0, bottom = 0;
            object.GetScaledPadding(left, top, right, bottom, static_cast<float>(m_windowInfo->GetScaleX()),
                                    static_cast<float>(m_windowInfo->GetScaleY()));
            content.paddings = {double(left), double(top), double(right), double(bottom)};
        } else {
            const ImagePart* image = object.GetImagePart();
            const MediaPart* media = object.GetMediaPart();
            // Sizes come from the state-0 image source and the media file name. The picture size
            // stays zero for text objects and also feeds the image fit below.
            picture = ReadPictureSize(m_mediaSizes,
                                      image ? SourceIfAny(image->GetImageSource(0)) : std::nullopt,
                                      media ? SourceIfAny(media->GetFileName()) : std::nullopt);
            content.pictureWidth = picture.cx;
            content.pictureHeight = picture.cy;
            content.contentAspect = object.GetContentAspect();
        }
    } catch (const std::exception&) {
        // A failure while gathering content is only logged; layout continues with whatever content
        // was already filled in.
        if (g_pLog) g_pLog->Printf("DynamicCoordinateManager::CalculateCoordinates: Crash");
    }

    const bool sized = LayoutObjectEdges(edges, slide, *m_windowInfo, content, name.GetString());
    object.SetEdges(edges);
    // The sizer's trial layouts stay on the document, and the renderer skips documents already
    // laid out, so a sized text must drop them.
    if (sized && text) text->InvalidateLayout();

    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_RENDERING, "DynamicCoordinateManager::CalculateCoordinates::%s %s, %s, %s, %s",
                       QvUtils::WideToUtf8(name.GetString()).c_str(), PixelText(edges[EdgeA].pixel).c_str(),
                       PixelText(edges[EdgeB].pixel).c_str(), PixelText(edges[EdgeC].pixel).c_str(),
                       PixelText(edges[EdgeD].pixel).c_str());

    if (const ImagePart* image = object.GetImagePart()) {
        // The drawn image rectangle needs all four pixel edges; if any is missing, nothing is set
        // and only a log line is written.
        if (std::all_of(edges.begin(), edges.end(), [](const ObjectEdge& edge) { return edge.pixel.has_value(); })) {
            const RECT fitted = image->FitImageRect(
                picture.cx, picture.cy, RECT{*edges[EdgeA].pixel, *edges[EdgeB].pixel, *edges[EdgeC].pixel, *edges[EdgeD].pixel});
            object.SetDrawnImageRect(fitted.left, fitted.top, fitted.right, fitted.bottom);
        } else if (g_pLog) {
            g_pLog->Printf(QvUtils::LOGFLAG_RENDERING, "Could not calculate text wrap");
        }
    }

    // Reached only after a full layout, since the pass-1 deferral returns above.
    object.ClearTickerFlag();
    object.SetLayoutDone(true);
}

void DynamicCoordinateManager::CalculateCoordinatesPolygon(CSlide& slide, QvCommon::Object& object)
{
    if (object.IsLayoutDone() || !m_windowInfo) return;
    ObjectEdges edges = object.GetEdges();
    try {
        LayoutPolygonEdges(edges, object.GetPoints(), slide, *m_windowInfo, object.GetName().GetString());
        object.SetEdges(edges);
    } catch (const std::exception&) {
        if (g_pLog) g_pLog->Printf("DynamicCoordinateManager::CalculateCoordinatesPolygon: Crash");
    }
    // Marked done even when the layout threw and the edges were not stored, so a failing polygon
    // is not retried.
    object.SetLayoutDone(true);
}

} // namespace QvLib
