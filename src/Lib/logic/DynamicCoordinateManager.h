// Computes the pixel coordinates of a slide's objects before the slide is
// drawn: every coordinate expression is evaluated against the slide, scaled
// to the window, and range coordinates are fitted to the object's text,
// picture or video. The window and the picture export each own one.
#pragma once

#include "Lib/logic/CoordinateLayout.h"
#include "Lib/logic/SlideWindowInfo.h"
#include "Platform/Win/WinTypes.h"

namespace QvCommon {
class Object;
class ObjectBase;
} // namespace QvCommon

namespace QvLib {

class CSlide;
class TextDocument;

// Lays a text document out in a pixel rectangle, as the text renderer does.
class ITextRenderer {
public:
    // Lays the document out with the fit mode (SCALETOFIT: 0 none, 1 shrink,
    // 2 cut) unless it is laid out already, and gives the height and width of
    // what was laid out; a null document or output is ignored.
    virtual void LayoutText(const RECT& rect, TextDocument* document, int fitMode, int* height, int* width,
                            ISlideWindowInfo* window) = 0;

protected:
    ~ITextRenderer() = default;
};

class DynamicCoordinateManager {
public:
    // The window geometry and the source of picture and video sizes; neither
    // is owned. Without window geometry nothing is computed; without sizes,
    // pictures do not size their objects.
    void SetContext(ISlideWindowInfo* windowInfo, IMediaSizes* mediaSizes);

    // The slide's own object, then its display objects from the last to the
    // first, so that an object can refer to those drawn above it. Texts that
    // wrap within a range wait for the second pass, when every other object
    // has its place. A null text renderer sizes no text.
    void CalculateSlideCoordinates(CSlide& slide, ITextRenderer* textRenderer);
    // One object, unless its layout is done; pass 1 defers wrapping texts
    // with a range.
    void CalculateCoordinates(CSlide& slide, ITextRenderer* textRenderer, int pass, QvCommon::ObjectBase& object);
    void CalculateCoordinatesPolygon(CSlide& slide, QvCommon::Object& object);

private:
    void CalculateAny(CSlide& slide, ITextRenderer* textRenderer, int pass, QvCommon::ObjectBase& object);

    ISlideWindowInfo* m_windowInfo = nullptr;
    IMediaSizes* m_mediaSizes = nullptr;
};

} // namespace QvLib
