/*
 * Paints the player's slides with Direct2D, keeping a slide's static objects in an offscreen layer
 * so that later paints copy it and redraw only the dynamic objects. OnRender chooses between a
 * full paint, which rebuilds the layer through RenderAll, and a partial one, which clips to the
 * dirty area and goes through RenderPartial. A dirty area smaller than the window on the layer's
 * own slide first refreshes that area of the layer. Weak pointers tie the layer to the render
 * target it was made on and to its slide, so a new target makes it unused. The progress bar and
 * alert frame are drawn last over each paint of a slide.
 */
#include "Common/render/D2DRendererPlayer.h"

#include "Lib/logic/SlideWindowInfo.h"
#include "Lib/model/ChannelModel.h"
#include "Lib/model/PlayedSlide.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QvCommon {

namespace {

using QvGfx::RectF;

void LogRendering(const char* text)
{
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_RENDERING, text);
}

// The window pixels a DIP rectangle touches, inside the target.
RECT PixelsOf(const RectF& rect, const QvGfx::RenderTarget& target)
{
    // DIPs become pixels at the target's DPI. At 144 DPI the scale is 1.5, so left 10.3 becomes
    // floor(15.45) = 15 and right 20.1 becomes ceil(30.15) = 31. Rounding outward keeps every
    // partly touched pixel, and the clamp keeps the rectangle between 0 and the target's pixel
    // size.
    const double scale = target.GetDpi() / 96.0;
    const QvGfx::SizeU size = target.GetPixelSize();
    const auto pixel = [scale](float value, double (*round)(double), std::uint32_t limit) {
        return static_cast<LONG>(std::clamp(round(value * scale), 0.0, static_cast<double>(limit)));
    };
    return {pixel(rect.left, std::floor, size.width), pixel(rect.top, std::floor, size.height),
            pixel(rect.right, std::ceil, size.width), pixel(rect.bottom, std::ceil, size.height)};
}

// The seconds the progress bar spans: the slide's own, or its longest
// media's when it gives none or is a forced status slide.
std::int64_t ProgressSeconds(const Slide& slide)
{
    // A forced slide counts as 0 so that its longest object duration is used; a slide of 10
    // seconds gives 10, one of 0 falls back to the duration.
    const std::int64_t seconds = slide.IsForcedInclude() ? 0 : slide.GetSeconds();
    return seconds != 0 ? seconds : std::int64_t{slide.GetLongestObjectDuration()};
}

} // namespace

D2DRendererPlayer::D2DRendererPlayer(IFramePresenter* presenter, std::unique_ptr<ISlideImageRenderer> images,
                                     std::unique_ptr<ISlideTextRenderer> text)
    : Direct2DRenderer(presenter, std::move(images), std::move(text))
{
}

void D2DRendererPlayer::SetContext(const QvUtils::PlayerSettingsManager* settings, const ISlideElapsedTime* slideTimer)
{
    m_settings = settings;
    m_slideTimer = slideTimer;
}

std::shared_ptr<QvGfx::BitmapRenderTarget> D2DRendererPlayer::GetStaticLayer() const
{
    // The layer counts only while the target it was drawn for is still the current one; after the
    // target is recreated the owner no longer matches and this gives null, which forces a full
    // paint.
    const std::shared_ptr<QvGfx::BitmapRenderTarget> owner = m_staticLayerOwner.lock();
    return owner && owner == GetRenderTarget() ? m_staticLayer : nullptr;
}

HRESULT D2DRendererPlayer::OnRender(const std::shared_ptr<Slide>& slide, const ChannelModel* channel,
                                    const RectF& paintRect, const RectF& slideRect, QvLib::ISlideWindowInfo* window,
                                    bool* renderAll)
{
    LogRendering("D2DRendererPlayer::OnRender");
    if (const HRESULT hr = CreateDeviceResources(); FAILED(hr)) return hr;
    QvGfx::RenderTarget& target = *GetRenderTarget();

    const RECT dirty = PixelsOf(paintRect, target);
    const QvGfx::SizeU size = target.GetPixelSize();
    // True when the dirty pixels reach every edge of the target; such a paint never takes the
    // layer-refresh path below, so it rebuilds the layer in RenderAll.
    const bool wholeWindow = dirty.left <= 0 && dirty.top <= 0 && dirty.right >= static_cast<LONG>(size.width) &&
                             dirty.bottom >= static_cast<LONG>(size.height);
    // Without a slide there is nothing to rebuild; with a layer and no full paint requested, only
    // the dirty area is drawn.
    bool partial = !slide || (!*renderAll && GetStaticLayer());
    // A full paint requested for part of the window on the layer's own slide repaints just that
    // part of the layer and then goes on as a partial paint; when the refresh fails the whole
    // slide is drawn anew.
    if (!partial && !wholeWindow && GetStaticLayer() && m_staticLayerSlide.lock() == slide &&
        RedrawStaticLayer(slide, channel, paintRect, slideRect, window)) {
        partial = true;
        *renderAll = false;
    }
    target.BeginDraw();
    target.SetTransform(QvGfx::Matrix3x2::Identity());
    if (partial) {
        RenderPartial(slide, channel, paintRect, slideRect, window, target);
    } else {
        RenderAll(slide, channel, slideRect, window, target);
        *renderAll = false;
    }
    if (slide) {
        DrawProgressBar(*slide, channel, window, target);
        DrawAlertFrame(*slide, slideRect, target);
    }

    // Only a partial paint hands its dirty pixels to EndDraw; a full paint passes null.
    const HRESULT hr = EndDraw(partial ? &dirty : nullptr);
    if (hr == QvGfx::D2DERR_RECREATE_TARGET) {
        // The next paint makes everything anew, the static layer included.
        DiscardDeviceResources();
        GetPresenter()->InvalidateAll();
        return S_OK;
    }
    return hr;
}

void D2DRendererPlayer::RenderPartial(const std::shared_ptr<Slide>& slide, const ChannelModel* channel,
                                      const RectF& paintRect, const RectF& slideRect, QvLib::ISlideWindowInfo* window,
                                      QvGfx::RenderTarget& target)
{
    target.PushAxisAlignedClip(paintRect, QvGfx::AntialiasMode::Aliased);
    // Under an opaque band drawn over all of it (a ticker's) the layer
    // would not show.
    const auto layer = GetStaticLayer();
    // The layer's pixels of the paint area are copied one to one under the dynamic pass, unless
    // DynamicObjectCoversOpaquely reports the area hidden; without a slide the layer alone is
    // copied.
    if (layer && !(slide && DynamicObjectCoversOpaquely(*slide, channel, paintRect, slideRect, window, target))) {
        std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
        if (SUCCEEDED(layer->GetBitmap(&bitmap))) {
            target.DrawBitmap(*bitmap, &paintRect, 1.0f, QvGfx::InterpolationMode::NearestNeighbor, &paintRect);
            ++m_staticLayerCopies;
        }
    }
    if (slide) RenderSlide(slide, channel, &paintRect, slideRect, window, kPassDynamic, &target);
    target.PopAxisAlignedClip();
}

bool D2DRendererPlayer::RedrawStaticLayer(const std::shared_ptr<Slide>& slide, const ChannelModel* channel,
                                          const RectF& paintRect, const RectF& slideRect,
                                          QvLib::ISlideWindowInfo* window)
{
    // Called only when GetStaticLayer is non-null, as OnRender checks first; the clip limits both
    // the clear and the static pass to the paint area, leaving the rest of the layer as it was.
    const std::shared_ptr<QvGfx::BitmapRenderTarget> layer = GetStaticLayer();
    layer->BeginDraw();
    layer->SetTransform(QvGfx::Matrix3x2::Identity());
    layer->PushAxisAlignedClip(paintRect, QvGfx::AntialiasMode::Aliased);
    layer->Clear({0, 0, 0, 1});
    RenderSlide(slide, channel, &paintRect, slideRect, window, kPassStatic, layer.get());
    layer->PopAxisAlignedClip();
    const HRESULT hr = layer->EndDraw();
    if (SUCCEEDED(hr)) return true;
    QvUtils::ReportHResultFailure(hr, L"D2DRendererPlayer::OnRender:EndDraw Offscreen");
    return false;
}

void D2DRendererPlayer::RenderAll(const std::shared_ptr<Slide>& slide, const ChannelModel* channel,
                                  const RectF& slideRect, QvLib::ISlideWindowInfo* window, QvGfx::RenderTarget& target)
{
    LogRendering("D2DRendererPlayer::OnRender: Render All");
    // The old layer is dropped first, so a failure below leaves no layer, and GetStaticLayer gives
    // null until a later full paint succeeds.
    m_staticLayer.reset();
    m_staticLayerOwner.reset();
    std::shared_ptr<QvGfx::BitmapRenderTarget> layer;
    // Opaque: each frame copies its pixels instead of blending them.
    const HRESULT created = target.CreateCompatibleRenderTarget({}, &layer, QvGfx::AlphaMode::Ignore);
    if (FAILED(created)) {
        // Without a layer the frame is still whole; the next paint tries
        // the layer again.
        QvUtils::ReportHResultFailure(created, L"D2DRendererPlayer::OnRender:CreateStaticLayer");
        // kPassAll draws static and dynamic objects straight into the window's target.
        RenderSlide(slide, channel, nullptr, slideRect, window, kPassAll, &target);
        return;
    }
    layer->BeginDraw();
    layer->SetTransform(QvGfx::Matrix3x2::Identity());
    layer->Clear({0, 0, 0, 1});
    RenderSlide(slide, channel, nullptr, slideRect, window, kPassStatic, layer.get());
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    HRESULT hr = layer->EndDraw();
    if (SUCCEEDED(hr)) hr = layer->GetBitmap(&bitmap);
    if (FAILED(hr)) {
        // A half-drawn layer is not kept for later frames.
        QvUtils::ReportHResultFailure(hr, L"D2DRendererPlayer::OnRender:EndDraw Offscreen");
        RenderSlide(slide, channel, nullptr, slideRect, window, kPassAll, &target);
        return;
    }
    // The layer is compatible with the target, so it is copied whole with no rectangles; the
    // dynamic objects follow on top.
    target.DrawBitmap(*bitmap, nullptr, 1.0f, QvGfx::InterpolationMode::NearestNeighbor);
    RenderSlide(slide, channel, nullptr, slideRect, window, kPassDynamic, &target);
    // Recorded only after a successful draw: the owner is what GetStaticLayer compares, the slide
    // what OnRender compares before refreshing part of the layer.
    m_staticLayer = std::move(layer);
    m_staticLayerOwner = GetRenderTarget();
    m_staticLayerSlide = slide;
}

void D2DRendererPlayer::DrawProgressBar(const Slide& slide, const ChannelModel* channel,
                                        QvLib::ISlideWindowInfo* window, QvGfx::RenderTarget& target)
{
    const std::int64_t seconds = ProgressSeconds(slide);
    if (seconds <= 0 || !window) return;
    QvLib::RectF band{};
    window->GetBottomBandRect(&band);
    // The default colours are used when no channel is given.
    static const ChannelModel defaults;
    const ChannelModel& colours = channel ? *channel : defaults;
    const QvLib::ColorWithAlpha background = colours.GetBackgroundColor();
    const QvLib::ColorWithAlpha foreground = colours.GetForegroundColor();
    const RectF whole{band.left, band.top, band.right, band.bottom};
    target.FillRectangle(whole, *GetBrush(background, &target));
    // The foreground at alpha 128 over the background tints the part of the band not yet filled.
    target.FillRectangle(whole, *GetBrush(QvLib::ColorWithAlpha::FromColor(foreground.GetColor(), 128), &target));
    // Not limited: past the slide's time the bar runs on beyond the band.
    const float elapsed = m_slideTimer ? static_cast<float>(m_slideTimer->GetElapsedMs()) : 0.0f;
    // With 10 seconds and 2500 ms elapsed the fraction is 0.25, so an 800 DIP band fills 200 DIPs
    // from its left; seconds is above 0 here, so there is no division by zero.
    const float fraction = elapsed / (static_cast<float>(seconds) * 1000.0f);
    const float width = band.right - band.left;
    target.FillRectangle({band.left, band.top, band.left + width * fraction, band.bottom},
                         *GetBrush(foreground, &target));
}

void D2DRendererPlayer::DrawAlertFrame(Slide& slide, const RectF& slideRect, QvGfx::RenderTarget& target)
{
    const SlideAlertInfo& alert = slide.GetAlertInfo();
    // The frame is drawn only while the slide has an alert frame, its phase is on and a colour is
    // set.
    if (!alert.HasAlertFrame() || !slide.GetAlertFramePhase() || !alert.GetAlertColor()) return;
    // The stroke is a 75th of the slide width: 1500 DIPs give 20, inset by 10; an empty or
    // inverted slide area falls back to 1.
    float width = (slideRect.right - slideRect.left) / 75.0f;
    if (width <= 0) width = 1;
    // The stroke's outer edge lies on the slide area's edge.
    const float inset = width / 2;
    target.DrawRectangle({slideRect.left + inset, slideRect.top + inset, slideRect.right - inset,
                          slideRect.bottom - inset},
                         *GetBrush(*alert.GetAlertColor(), &target), width);
}

} // namespace QvCommon
