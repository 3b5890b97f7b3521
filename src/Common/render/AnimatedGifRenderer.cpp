#include "Common/render/D2DImageRenderer.h"

#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

using QvLib::AnimatedGifInfo;

namespace QvCommon {

namespace {

QvGfx::ColorF ColorFromArgb(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// The GIF's own area of the atlas, in DIPs.
QvGfx::RectF GifArea(const AnimatedGifInfo& gif)
{
    const auto left = static_cast<float>(gif.originX);
    const auto top = static_cast<float>(gif.originY);
    return {left, top, left + gif.pixelWidth, top + gif.pixelHeight};
}

// The current frame's rectangle moved to the GIF's place in the atlas.
QvGfx::RectF FrameArea(const AnimatedGifInfo& gif)
{
    const auto left = static_cast<float>(gif.originX);
    const auto top = static_cast<float>(gif.originY);
    return {left + gif.frameLeft, top + gif.frameTop, left + gif.frameRight, top + gif.frameBottom};
}

// The pixels of the atlas that a DIP rectangle touches, inside the atlas.
QvGfx::RectU PixelArea(const QvGfx::RenderTarget& target, const QvGfx::RectF& area)
{
    const double scale = target.GetDpi() / 96.0;
    const QvGfx::SizeU size = target.GetPixelSize();
    const auto pixel = [scale](float value, double (*round)(double), std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp(round(value * scale), 0.0, static_cast<double>(limit)));
    };
    return {pixel(area.left, std::floor, size.width), pixel(area.top, std::floor, size.height),
            pixel(area.right, std::ceil, size.width), pixel(area.bottom, std::ceil, size.height)};
}

} // namespace

HRESULT AnimatedGifRenderer::AdvanceFrame(QvGfx::BitmapRenderTarget& gifTarget, AnimatedGifInfo& gif,
                                          WicUtility& wic) const
{
    gifTarget.BeginDraw();
    HRESULT hr = S_OK;
    if (!DrawComposedFrame(gifTarget, gif)) {
        hr = DisposeCurrentFrame(gifTarget, gif);
        if (SUCCEEDED(hr)) DrawImage(gifTarget, gif, wic);
    }
    const HRESULT end = gifTarget.EndDraw();
    return FAILED(hr) ? hr : end;
}

bool AnimatedGifRenderer::DrawComposedFrame(QvGfx::BitmapRenderTarget& gifTarget, AnimatedGifInfo& gif)
{
    const QvLib::ComposedGifFrames::Frame* frame = gif.composed.Find(gif.frameIndex);
    if (!frame) return false;
    const QvGfx::RectU area = PixelArea(gifTarget, GifArea(gif));
    if (static_cast<int>(area.right - area.left) != frame->picture.width ||
        static_cast<int>(area.bottom - area.top) != frame->picture.height)
        return false;
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    if (FAILED(gifTarget.GetBitmap(&bitmap))) return false;
    if (gif.frameIndex == 0) ++gif.loopNumber;
    // A frame to be taken back keeps what was before it, as when composed:
    // the next frame may have to be composed from the file.
    if (frame->disposal == 3) {
        if (gif.frameIndex == 0) ClearArea(gifTarget, GifArea(gif), gif, gif.backgroundColor);
        SaveComposedFrame(gifTarget, gif);
    }
    if (FAILED(bitmap->CopyFromMemory(&area, frame->picture.pixels.data(),
                                      static_cast<std::uint32_t>(frame->picture.Stride()))))
        return false;
    gif.frameLeft = frame->left;
    gif.frameTop = frame->top;
    gif.frameRight = frame->right;
    gif.frameBottom = frame->bottom;
    gif.frameDelay = frame->delay;
    gif.disposal = frame->disposal;
    gif.frameIndex = (gif.frameIndex + 1) % gif.frameCount;
    return true;
}

void AnimatedGifRenderer::KeepComposedFrame(const QvGfx::BitmapRenderTarget& gifTarget, AnimatedGifInfo& gif)
{
    const QvGfx::RectU area = PixelArea(gifTarget, GifArea(gif));
    QvLib::ComposedGifFrames::Frame frame;
    frame.left = gif.frameLeft;
    frame.top = gif.frameTop;
    frame.right = gif.frameRight;
    frame.bottom = gif.frameBottom;
    frame.delay = gif.frameDelay;
    frame.disposal = gif.disposal;
    const std::size_t bytes = std::size_t{area.right - area.left} * (area.bottom - area.top) * 4;
    if (bytes == 0 || QvLib::ComposedGifFrames::BytesInUse() + bytes > QvLib::ComposedGifFrames::GetBudgetBytes())
        return;
    frame.picture = gifTarget.ReadPixels(&area);
    gif.composed.Keep(gif.frameIndex, std::move(frame));
}

HRESULT AnimatedGifRenderer::DisposeCurrentFrame(QvGfx::BitmapRenderTarget& gifTarget, AnimatedGifInfo& gif) const
{
    switch (gif.disposal) {
    case 2: // restore to background
        ClearArea(gifTarget, FrameArea(gif), gif, gif.backgroundColor);
        return S_OK;
    case 3: // restore to previous
        return RestoreSavedFrame(gifTarget, gif);
    default:
        // 0 (not specified), 1 (keep) and the undefined 4 to 7 leave the
        // frame in place; failing on the undefined ones would stop the GIF
        // on that frame for good.
        return S_OK;
    }
}

void AnimatedGifRenderer::DrawImage(QvGfx::BitmapRenderTarget& gifTarget, AnimatedGifInfo& gif, WicUtility& wic) const
{
    // Reads the frame's rectangle, delay and disposal, even when its pixels
    // cannot be had.
    std::optional<QvGfx::Bitmap> frame = wic.GetFrameMetadata(&gif);
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    if (frame) {
        const HRESULT hr = gifTarget.CreateBitmap(std::move(*frame), 96, &bitmap);
        QvUtils::ReportHResultFailure(hr, L"AnimatedGifRenderer::DrawImage::CreateBitmapFromWicBitmap");
    }
    // A new loop starts from the background. Before a frame that is to be
    // taken back, the GIF's picture is kept; for a first frame that is the
    // cleared area, so that taking it back never shows the last loop.
    if (gif.frameIndex == 0) {
        ClearArea(gifTarget, GifArea(gif), gif, gif.backgroundColor);
        ++gif.loopNumber;
    }
    if (gif.disposal == 3) SaveComposedFrame(gifTarget, gif);
    if (bitmap) {
        // A frame larger than its logical screen stays inside the GIF's own
        // area: the atlas holds other GIFs next to it.
        gifTarget.PushAxisAlignedClip(GifArea(gif), QvGfx::AntialiasMode::Aliased);
        const QvGfx::RectF dest = FrameArea(gif);
        gifTarget.DrawBitmap(*bitmap, &dest, 1.0f, QvGfx::InterpolationMode::Linear);
        gifTarget.PopAxisAlignedClip();
        KeepComposedFrame(gifTarget, gif);
    }
    gif.frameIndex = (gif.frameIndex + 1) % gif.frameCount;
}

void AnimatedGifRenderer::ClearArea(QvGfx::RenderTarget& gifTarget, const QvGfx::RectF& area,
                                    const AnimatedGifInfo& gif, std::uint32_t argb)
{
    const QvGfx::RectF own = GifArea(gif);
    const QvGfx::RectF clip{std::max(area.left, own.left), std::max(area.top, own.top), std::min(area.right, own.right),
                            std::min(area.bottom, own.bottom)};
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    gifTarget.PushAxisAlignedClip(clip, QvGfx::AntialiasMode::Aliased);
    gifTarget.Clear(ColorFromArgb(argb));
    gifTarget.PopAxisAlignedClip();
}

void AnimatedGifRenderer::SaveComposedFrame(const QvGfx::BitmapRenderTarget& gifTarget, AnimatedGifInfo& gif)
{
    // Only the GIF's own area: restoring the whole atlas would take back
    // the frames the other GIFs showed since.
    const QvGfx::RectU area = PixelArea(gifTarget, GifArea(gif));
    gif.savedPicture = gifTarget.ReadPixels(&area);
}

HRESULT AnimatedGifRenderer::RestoreSavedFrame(QvGfx::BitmapRenderTarget& gifTarget, const AnimatedGifInfo& gif)
{
    if (!gif.savedPicture) return E_FAIL;
    const QvGfx::Bitmap& saved = *gif.savedPicture;
    if (saved.width == 0 || saved.height == 0) return S_OK;
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    if (const HRESULT hr = gifTarget.GetBitmap(&bitmap); FAILED(hr)) return hr;
    const QvGfx::RectU corner = PixelArea(gifTarget, GifArea(gif));
    const QvGfx::RectU area{corner.left, corner.top, corner.left + static_cast<std::uint32_t>(saved.width),
                            corner.top + static_cast<std::uint32_t>(saved.height)};
    return bitmap->CopyFromMemory(&area, saved.pixels.data(), static_cast<std::uint32_t>(saved.Stride()));
}

} // namespace QvCommon
