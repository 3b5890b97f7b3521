// The renderer of the player and screensaver window: a window renderer with
// a paint procedure and two overlays.
//
// The paint procedure keeps the part of a slide that never changes by itself
// (its static layer) in a full-size bitmap and, on an ordinary repaint, only
// copies the repainted rectangle of that bitmap and draws the dynamic objects
// meeting it, so tickers, animated GIFs, clocks and hover states repaint many
// times a second without drawing the whole slide. The static layer is drawn
// again when the window asks for it (g_bRenderAll) or when it is missing
// (first paint, resize, lost target): whole for a new slide or a paint of
// the whole window, else only inside the repainted rectangle, since whatever
// changed there invalidated what it changed.
//
// Over every frame with a slide: the progress bar of the slide's time along
// the bottom of the slide area, and the blinking frame of an alerting slide.
//
// GUI thread only.
#pragma once

#include "Common/render/Direct2DRenderer.h"

#include <cstdint>
#include <memory>

namespace QvUtils {
class PlayerSettingsManager;
}

namespace QvCommon {

// How long the slide on show has been running, as the progress bar reads it.
class ISlideElapsedTime {
public:
    // Milliseconds since the slide started, not counting pauses.
    virtual std::uint32_t GetElapsedMs() const = 0;

protected:
    ~ISlideElapsedTime() = default;
};

class D2DRendererPlayer final : public Direct2DRenderer {
public:
    // A window renderer presenting through the presenter (not owned); no
    // settings and no slide timer yet.
    D2DRendererPlayer(IFramePresenter* presenter, std::unique_ptr<ISlideImageRenderer> images,
                      std::unique_ptr<ISlideTextRenderer> text);

    // Neither is owned. Called once after Initialize and SetWicUtility;
    // without a slide timer the progress bar stays empty.
    void SetContext(const QvUtils::PlayerSettingsManager* settings, const ISlideElapsedTime* slideTimer);

    // Paints one frame of the slide (or, without one, the static layer
    // alone) and presents it. paintRect: the window's update rectangle in
    // DIPs; slideRect: the slide area in DIPs. A full frame is drawn when
    // *renderAll is set or the static layer is missing, and clears
    // *renderAll; otherwise only paintRect is drawn again. A lost target
    // discards the device resources, asks for a whole new paint and answers
    // S_OK.
    HRESULT OnRender(const std::shared_ptr<Slide>& slide, const ChannelModel* channel, const QvGfx::RectF& paintRect,
                     const QvGfx::RectF& slideRect, QvLib::ISlideWindowInfo* window, bool* renderAll);

    // The static layer of the last full frame while it belongs to the
    // current render target; null before one and after a discard or resize.
    std::shared_ptr<QvGfx::BitmapRenderTarget> GetStaticLayer() const;
    // The partial frames that copied the static layer so far.
    std::uint64_t GetStaticLayerCopies() const noexcept { return m_staticLayerCopies; }

private:
    // The partial frame: the static layer's copy and the dynamic objects
    // inside paintRect.
    void RenderPartial(const std::shared_ptr<Slide>& slide, const ChannelModel* channel, const QvGfx::RectF& paintRect,
                       const QvGfx::RectF& slideRect, QvLib::ISlideWindowInfo* window, QvGfx::RenderTarget& target);
    // The static layer of the same slide drawn anew inside paintRect; false
    // when it could not be.
    bool RedrawStaticLayer(const std::shared_ptr<Slide>& slide, const ChannelModel* channel,
                           const QvGfx::RectF& paintRect, const QvGfx::RectF& slideRect,
                           QvLib::ISlideWindowInfo* window);
    // The full frame: the static layer drawn anew, then copied whole, then
    // the dynamic objects.
    void RenderAll(const std::shared_ptr<Slide>& slide, const ChannelModel* channel, const QvGfx::RectF& slideRect,
                   QvLib::ISlideWindowInfo* window, QvGfx::RenderTarget& target);
    // The slide's elapsed share of its duration over a band of the channel's
    // colours; nothing for a slide without duration.
    void DrawProgressBar(const Slide& slide, const ChannelModel* channel, QvLib::ISlideWindowInfo* window,
                         QvGfx::RenderTarget& target);
    // The alert colour stroked inside the slide area's edge, 1/75 of its
    // width wide, while the blink phase is on.
    void DrawAlertFrame(Slide& slide, const QvGfx::RectF& slideRect, QvGfx::RenderTarget& target);

    const QvUtils::PlayerSettingsManager* m_settings = nullptr;
    const ISlideElapsedTime* m_slideTimer = nullptr;
    std::shared_ptr<QvGfx::BitmapRenderTarget> m_staticLayer;
    // The render target the static layer was drawn for: a discarded or
    // resized target leaves the layer stale.
    std::weak_ptr<QvGfx::BitmapRenderTarget> m_staticLayerOwner;
    // The slide the static layer shows.
    std::weak_ptr<Slide> m_staticLayerSlide;
    std::uint64_t m_staticLayerCopies = 0;
};

} // namespace QvCommon
