// What the slide renderer asks of the text renderer, and the brush source it
// gives the text renderer in return. The slide renderer reaches text only
// through ISlideTextRenderer, so it can be drawn and tested without fonts.
#pragma once

#include "Lib/model/Slide.h"
#include "Platform/Gfx/Drawing.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <memory>

class ChannelModel;

namespace QvLib {
class ISlideWindowInfo;
class TextDocument;
} // namespace QvLib

namespace QvCommon {

class ObjectBase;

// The cached solid brushes of the slide renderer.
class IDirect2DRenderer {
public:
    // A solid brush of the opaque colour, or null when it cannot be made.
    virtual std::shared_ptr<QvGfx::SolidColorBrush> GetBrush(COLORREF color, QvGfx::RenderTarget* target) = 0;

protected:
    ~IDirect2DRenderer() = default;
};

// Lays out and draws the text documents of a slide's objects. The channel's
// font files were resolved to local files when the channel was read.
class ISlideTextRenderer {
public:
    virtual ~ISlideTextRenderer() = default;
    // Makes what needs no target (the font machinery).
    virtual HRESULT CreateDeviceIndependentResources() = 0;
    // The brush source; not owned.
    virtual void SetRenderer(IDirect2DRenderer* renderer) = 0;
    // Loads the channel's own font files in place of those loaded before.
    virtual void SetFontFiles(const ChannelModel& channel) = 0;

    // Lays the document out in the pixel rectangle with the fit mode (0 none,
    // 1 shrink, 2 cut), unless it is laid out already, and gives the height
    // and width of what was laid out; a null document or output is ignored.
    virtual void LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height, int* width,
                            QvLib::ISlideWindowInfo* window) = 0;
    // Lays every paragraph out at the scale; true when all of them fitted.
    virtual bool LayoutDocument(const RECT& rect, QvLib::TextDocument* document, double scale) = 0;
    // Draws the laid-out document at the origin (DIPs). With a key the
    // layout is cached under it until RemoveCachedLayout or
    // ClearLayoutCache.
    virtual void DrawDocument(QvLib::TextDocument* document, const POINT* origin, QvGfx::RenderTarget* target,
                              const CStringW* key) = 0;
    // The text of one object inside its rectangle: lays out (around the
    // objects of the display list that the text flows around) and draws. A
    // null document is ignored. objectIndex counts the slide's objects from 1.
    virtual void DrawObjectText(QvLib::TextDocument* document, const QvGfx::RectF& objectRect, ObjectBase& object,
                                int objectIndex, const QvLib::SlideObjectList& displayList,
                                QvLib::ISlideWindowInfo* window, QvGfx::RenderTarget* target) = 0;
    virtual void RemoveCachedLayout(const CStringW& key) = 0;
    virtual void ClearLayoutCache() = 0;
    // Drops what belongs to a target (brushes, cached layouts drawn on it).
    virtual void DiscardDeviceResources() = 0;
};

} // namespace QvCommon
