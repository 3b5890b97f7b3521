// The geometry of the slide area in its window, as the objects of a shown
// slide see it: where the area starts, how design units and DIPs scale to
// the window, and the repaint of a part of it. The player's slide window
// implements it (the picture export has its own, which repaints nothing);
// one object serves the coordinate layout too, through ISlideWindowScales.
#pragma once

#include "Lib/logic/CoordinateLayout.h"
#include "Platform/Win/WinTypes.h"

namespace QvLib {

struct RectF; // left, top, right, bottom as floats (Lib/model/ImagePart.h)

class ISlideWindowInfo : public ISlideWindowScales {
public:
    // The slide area's left and top in window pixels; either output may be
    // null.
    virtual void GetSlideOffset(int* x, int* y) const = 0;
    // GetScaleX, GetScaleY (ISlideWindowScales): DIPs per design unit.
    // The smaller of the two fits of the design area into the slide area.
    virtual double GetUniformScale() const = 0;
    // Asks the window to repaint the rectangle (DIPs relative to the slide
    // area; moved by the slide area's origin when addOffset is set). With
    // renderAll the next paint draws the whole slide anew.
    virtual void InvalidateSlideRect(HWND window, const RectF& rect, bool renderAll, bool addOffset) = 0;
    // Window pixels per DIP.
    virtual double GetDpiScaleX() const = 0;
    virtual double GetDpiScaleY() const = 0;
    // The band at the bottom of the slide area (the progress bar) into the
    // given rectangle, which is returned.
    virtual RectF* GetBottomBandRect(RectF* rect) const = 0;

protected:
    ~ISlideWindowInfo() = default;
};

} // namespace QvLib
