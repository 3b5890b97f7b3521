// The pictures of slides and objects. D2DImageRenderer draws bitmaps placed
// by the object's image position (fit, crop, stretch, tile, alignment, the
// legacy screen-proportional mode), turned by the photo's stored orientation
// and blurred; it keeps the decoded bitmaps, and places animated GIFs in a
// shared atlas target where AnimatedGifRenderer composes their frames.
// SvgRenderer draws SVG documents and recolours their root. AnimatedGifTimers
// is the window's side of GIF timing: one-shot timers that make the next
// paint compose the next frame.
#pragma once

#include "Common/render/SlideImageRenderer.h"
#include "Common/render/WicUtility.h"
#include "Platform/Gfx/Drawing.h"
#include "Platform/Win/CString.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

class ImagePart;

namespace QvLib {
class ISlideWindowInfo;
}

namespace QvCommon {

// Composes an animated GIF's frames in its area of the atlas target,
// following each frame's disposal. Nothing it draws leaves the GIF's area,
// so the other GIFs of the atlas never change.
class AnimatedGifRenderer {
public:
    // Disposes of the frame drawn last and draws the GIF's current frame
    // (BeginDraw and EndDraw on the atlas around both); the frame index moves
    // on. A frame that cannot be decoded is left out and the GIF goes on. A
    // frame composed in an earlier loop and kept (ComposedGifFrames) is
    // copied instead.
    HRESULT AdvanceFrame(QvGfx::BitmapRenderTarget& gifTarget, QvLib::AnimatedGifInfo& gif, WicUtility& wic) const;

private:
    HRESULT DisposeCurrentFrame(QvGfx::BitmapRenderTarget& gifTarget, QvLib::AnimatedGifInfo& gif) const;
    void DrawImage(QvGfx::BitmapRenderTarget& gifTarget, QvLib::AnimatedGifInfo& gif, WicUtility& wic) const;
    // Clears the part of the area inside the GIF's own area to the colour.
    static void ClearArea(QvGfx::RenderTarget& gifTarget, const QvGfx::RectF& area, const QvLib::AnimatedGifInfo& gif,
                          std::uint32_t argb);
    static void SaveComposedFrame(const QvGfx::BitmapRenderTarget& gifTarget, QvLib::AnimatedGifInfo& gif);
    // The current frame as kept from an earlier loop, copied into the GIF's
    // area; false when it was not kept.
    static bool DrawComposedFrame(QvGfx::BitmapRenderTarget& gifTarget, QvLib::AnimatedGifInfo& gif);
    // Keeps the GIF's area as the current frame left it, within the budget.
    static void KeepComposedFrame(const QvGfx::BitmapRenderTarget& gifTarget, QvLib::AnimatedGifInfo& gif);
    static HRESULT RestoreSavedFrame(QvGfx::BitmapRenderTarget& gifTarget, const QvLib::AnimatedGifInfo& gif);
};

// SVG documents through librsvg, read from memory without a base file so
// that a document never loads another file.
class SvgRenderer {
public:
    // The document's size: its viewBox width and height, else its width and
    // height attributes (each 0 when absent). Sets the part's SVG flag when
    // the document loads; false when it does not.
    static bool GetImageSize(ImagePart* part, const CStringW& path, float* width, float* height);
    // Draws the document into the viewport, by its own aspect rules, clipped
    // to clip; the part's SVG fill and stroke colours, when set, become the
    // root element's. False when the document does not load or has no size.
    static bool DrawSvg(QvGfx::RenderTarget& target, const ImagePart* part, const CStringW& path,
                        const QvGfx::RectF& viewport, const QvGfx::RectF& clip);
};

// The X display's default screen in pixels; 0 x 0 without a display.
SIZE PrimaryScreenSize();

class D2DImageRenderer final : public ISlideImageRenderer {
public:
    void SetWicUtility(WicUtility* utility) override { m_wic = utility; }
    // Off for the picture export: an animated GIF shows its first frame.
    void SetAnimatedGifsEnabled(bool enabled) override { m_gifsEnabled = enabled; }
    // The screen size the screen-proportional placement measures against
    // (the display's at first).
    void SetScreenSize(SIZE size) { m_screen = size; }

    // The part's picture source for the display state, mapped to a local file.
    CStringW GetImagePath(const ImagePart* part, int state) const;

    bool AddBitmapToCache(ImagePart* part, int state, QvGfx::RenderTarget* target, unsigned* maxWidth,
                          unsigned* maxHeight) override;
    // The bitmap to draw for the part: cached, freshly decoded, or the atlas
    // of an animated GIF (whose own area the caller draws); null when there
    // is none (an SVG, a missing file, no room in the atlas).
    std::shared_ptr<QvGfx::DeviceBitmap> DrawImage(ImagePart* part, const QvGfx::RectF& dest, int state,
                                                   const int* pass, bool* staticContent, const CStringW& key,
                                                   QvGfx::RenderTarget* target, QvGfx::BitmapRenderTarget* gifTarget);
    void RenderImage(ImagePart* part, const QvGfx::RectF& dest, const QvGfx::RectF& reference, int state,
                     const int* pass, bool* staticContent, const CStringW& key, QvGfx::RenderTarget* target,
                     QvGfx::BitmapRenderTarget* gifTarget) override;
    void ClearCaches() override;
    void ClearBitmaps() override;

private:
    // A turned or blurred picture as drawn: the file, the drawn pixel size,
    // the blur deviation and the orientation.
    struct EffectKey {
        CStringW path;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t deviation = 0;
        std::int32_t orientation = 0;

        // The path by its own order: a tuple would compare the strings'
        // buffer addresses through their conversion to a pointer.
        friend bool operator<(const EffectKey& a, const EffectKey& b)
        {
            if (a.path != b.path) return a.path < b.path;
            return std::tie(a.width, a.height, a.deviation, a.orientation) <
                   std::tie(b.width, b.height, b.deviation, b.orientation);
        }
    };
    // A picture of the effect path as its first decoding found it: its
    // stored size within the maximum bitmap size, and its orientation.
    struct EffectSource {
        QvGfx::FrameSize size;
        unsigned orientation = 0;
    };

    // The first frame as a bitmap; stores the orientation in the part.
    std::shared_ptr<QvGfx::DeviceBitmap> DecodeBitmap(ImagePart* part, const QvLib::ImageLoaderData& image,
                                                      QvGfx::RenderTarget& target, const wchar_t* context) const;
    // Finds the GIF its place in the atlas, row by row; false (logged) when
    // it does not fit.
    bool PlaceInAtlas(QvLib::AnimatedGifInfo& gif, const QvGfx::BitmapRenderTarget* gifTarget);
    // Fills dest with copies of the bitmap (of its area when given), in
    // phase with the part's alignment.
    void TileBitmap(const ImagePart& part, const QvGfx::DeviceBitmap& bitmap, const QvGfx::RectF* area,
                    const QvGfx::RectF& dest, QvGfx::RenderTarget& target) const;
    // A turned or blurred picture, drawn from the effect cache.
    void RenderImageWithEffects(ImagePart* part, const CStringW& path, const QvGfx::RectF& dest,
                                QvGfx::RenderTarget& target);
    // The picture turned, scaled to width x height pixels and blurred; the
    // file is opened when image is empty.
    std::shared_ptr<QvGfx::DeviceBitmap> RenderEffect(std::shared_ptr<QvLib::ImageLoaderData> image,
                                                      const CStringW& path, unsigned orientation, std::uint32_t width,
                                                      std::uint32_t height, std::int32_t deviation,
                                                      QvGfx::RenderTarget& target) const;

    AnimatedGifRenderer m_gifRenderer;
    std::map<CStringW, std::shared_ptr<QvGfx::DeviceBitmap>> m_bitmapCache;
    std::map<CStringW, EffectSource> m_effectSources;
    std::map<EffectKey, std::shared_ptr<QvGfx::DeviceBitmap>> m_effectCache;
    // GIFs registered but without room in the atlas: never drawn, since
    // their area would be another GIF's.
    std::set<CStringW> m_unplacedGifs;
    WicUtility* m_wic = nullptr;
    std::uint32_t m_atlasX = 0;
    std::uint32_t m_atlasY = 0;
    std::uint32_t m_rowHeight = 0;
    bool m_gifsEnabled = true;
    SIZE m_screen = PrimaryScreenSize();
};

// Starts and stops the player window's one-shot timers.
class IGifTimerSink {
public:
    virtual void SetGifTimer(UINT_PTR id, UINT milliseconds) = 0;
    virtual void KillGifTimer(UINT_PTR id) = 0;

protected:
    ~IGifTimerSink() = default;
};

// Paces the animated GIFs: after a paint that composed a frame, each GIF's
// timer runs for that frame's delay; its tick makes the GIF due again and
// repaints every object that shows it.
class AnimatedGifTimers {
public:
    // A GIF's timer identifier is its timer number plus this: a range of
    // its own above the main window's fixed timers, so that no GIF number
    // ever takes one of theirs.
    static constexpr UINT_PTR kFirstTimerId = 1000;

    // None is owned.
    AnimatedGifTimers(WicUtility& wic, IGifTimerSink& sink, QvLib::ISlideWindowInfo& window)
        : m_wic(wic), m_sink(sink), m_window(window)
    {
    }

    // After a paint: starts the timer of every GIF whose frame was composed
    // and that has not shown its last loop.
    void StartTimers();
    // A timer tick; false when the identifier is no GIF's.
    bool OnTimer(HWND window, UINT_PTR id);

private:
    WicUtility& m_wic;
    IGifTimerSink& m_sink;
    QvLib::ISlideWindowInfo& m_window;
};

} // namespace QvCommon
