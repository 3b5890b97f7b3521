// What the slide renderer asks of the image renderer: preloading pictures
// and drawing an object's picture, animated GIFs composed in a shared atlas
// target. Picture paths are used as the objects give them: they were
// resolved to local files when the channel was read.
#pragma once

#include "Platform/Gfx/Drawing.h"
#include "Platform/Win/CString.h"

class ImagePart;
class WicUtility;

namespace QvCommon {

class ISlideImageRenderer {
public:
    virtual ~ISlideImageRenderer() = default;
    // Not owned.
    virtual void SetWicUtility(WicUtility* utility) = 0;
    // Without animation a GIF shows its first frame (the picture export).
    virtual void SetAnimatedGifsEnabled(bool enabled) = 0;
    // Decodes the picture of the display state into the bitmap cache. True
    // only for a picture of several frames (an animated GIF), whose
    // first-frame size it folds into the two maxima.
    virtual bool AddBitmapToCache(ImagePart* part, int state, QvGfx::RenderTarget* target, unsigned* maxWidth,
                                  unsigned* maxHeight) = 0;
    // Draws the picture into dest; reference is the rectangle the
    // screen-proportional placement measures against. pass: 0 the whole
    // slide, 1 the static layer, 2 the dynamic one. *staticContent becomes
    // false for a picture that changes by itself (an animated GIF). key: the
    // object's name. gifTarget: the atlas of GIF frames, or null.
    virtual void RenderImage(ImagePart* part, const QvGfx::RectF& dest, const QvGfx::RectF& reference, int state,
                             const int* pass, bool* staticContent, const CStringW& key, QvGfx::RenderTarget* target,
                             QvGfx::BitmapRenderTarget* gifTarget) = 0;
    // Drops decoded pictures, then ClearBitmaps.
    virtual void ClearCaches() = 0;
    // Drops the bitmaps (which belong to a target) and the GIF atlas places.
    virtual void ClearBitmaps() = 0;
};

} // namespace QvCommon
