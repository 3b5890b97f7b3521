/*
 * Draws image parts onto a render target in three ways. Still pictures are decoded from frame 0
 * and drawn whole or fitted. Animated GIFs are packed into one shared atlas target, advanced there
 * frame by frame, and drawn from their own area of it. Blurred or turned photos go an effect path
 * that turns, scales and blurs the picture at its drawn pixel size and caches the result.
 * ClearBitmaps drops every bitmap and restarts the atlas packing, while ClearCaches also forgets
 * what each picture's size and orientation were.
 */
#include "Common/render/D2DImageRenderer.h"

#include "Common/render/Direct2DRenderer.h"
#include "Lib/model/ImagePart.h"
#include "Platform/Gfx/Blur.h"
#include "Utils/Log.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

using QvLib::AnimatedGifInfo;
using QvLib::ImageLoaderData;

namespace QvCommon {

namespace {

// Space kept free to the right of each GIF in the atlas.
constexpr std::uint32_t kAtlasGap = 5;

QvLib::RectF ToModel(const QvGfx::RectF& r) { return {r.left, r.top, r.right, r.bottom}; }
QvGfx::RectF ToGfx(const QvLib::RectF& r) { return {r.left, r.top, r.right, r.bottom}; }
QvGfx::RectF ToGfx(const RECT& r)
{
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}
// Each edge is truncated toward zero, so 10.7 becomes 10.
RECT ToRect(const QvGfx::RectF& r)
{
    return {static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
            static_cast<LONG>(r.bottom)};
}

// A part with no size mode reads as -1.
std::int32_t SizeMode(const ImagePart& part) { return part.GetImagePosition().GetSizeMode().value_or(-1); }

// Where a row or column of n tiles of the given length starts so that the
// alignment holds: 1 left or top, 2 right or bottom, 0 centred; without an
// alignment at the start.
float TileStart(float start, float length, float tile, const std::optional<std::int32_t>& alignment, bool truncate)
{
    // The tiles are rounded up to cover the whole length. With a length of 250 and a tile of 100
    // this is 300, so alignment 2 starts 50 before the start and centring starts 25 before it. An
    // empty alignment matches neither test and starts at the start.
    const float tiles = std::ceil(length / tile) * tile;
    if (alignment == 2) return start + length - tiles;
    if (alignment == 0) {
        const float centred = start + (length - tiles) / 2;
        // Truncation goes toward zero, so a centred start of -25.5 becomes -25.
        return truncate ? std::trunc(centred) : centred;
    }
    return start;
}

// The matrix that turns a picture by the orientation (degrees the stored
// picture is turned by; drawing turns it back) and scales it, mapping the
// stored picture's pixels to the drawn ones.
cairo_matrix_t OrientedScale(unsigned orientation, double width, double height, double sx, double sy)
{
    // For cairo, x' = xx*x + xy*y + x0 and y' = yx*x + yy*y + y0. At 90 a stored point (x, y)
    // lands at (y, width - x), so the stored width becomes the shown height. At 270 it lands at
    // (height - y, x).
    cairo_matrix_t turn;
    switch (orientation) {
    case 90: // a quarter turn anticlockwise
        cairo_matrix_init(&turn, 0, -1, 1, 0, 0, width);
        break;
    case 180:
        cairo_matrix_init(&turn, -1, 0, 0, -1, width, height);
        break;
    case 270: // a quarter turn clockwise
        cairo_matrix_init(&turn, 0, 1, -1, 0, height, 0);
        break;
    default:
        cairo_matrix_init_identity(&turn);
        break;
    }
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, sx, sy);
    cairo_matrix_t result;
    // The turn is applied before the scale. For a stored 400x300 at 90 scaled to 150x200, the
    // shown size is 300x400 and both factors are 0.5. The stored (0,300) turns to (300,400) and
    // scales to (150,200).
    cairo_matrix_multiply(&result, &turn, &scale);
    return result;
}

// The stored picture turned and scaled to width x height pixels.
std::optional<QvGfx::Bitmap> TurnAndScale(QvGfx::Bitmap stored, unsigned orientation, int width, int height)
{
    // Drawn 1:1 it would be the same pixels.
    if (orientation == 0 && stored.width == width && stored.height == height) return stored;
    const bool quarter = orientation == 90 || orientation == 270;
    const double shownWidth = quarter ? stored.height : stored.width;
    const double shownHeight = quarter ? stored.width : stored.height;
    QvGfx::Bitmap result(width, height);
    // Both surfaces wrap the bitmaps' own buffers, so painting writes straight into result. The
    // const_cast exists only because cairo takes a non-const pointer for its source.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(stored.pixels.data())), CAIRO_FORMAT_ARGB32,
        stored.width, stored.height, stored.Stride());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(result.pixels.data()), CAIRO_FORMAT_ARGB32, width, height, result.Stride());
    cairo_t* cr = cairo_create(surface);
    const cairo_matrix_t matrix =
        OrientedScale(orientation, stored.width, stored.height, width / shownWidth, height / shownHeight);
    cairo_set_matrix(cr, &matrix);
    cairo_set_source_surface(cr, source, 0, 0);
    // PAD repeats the edge pixels beyond the picture, so filtering at the borders samples them
    // instead of transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // SOURCE copies pixels, alpha included, instead of blending over whatever the new buffer
    // holds.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // The status is read before the context is destroyed.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(source);
    if (!ok) return std::nullopt;
    return result;
}

} // namespace

SIZE PrimaryScreenSize()
{
    Display* display = XOpenDisplay(nullptr);
    // Without an X display the size is 0 x 0.
    if (!display) return SIZE{0, 0};
    const int screen = DefaultScreen(display);
    const SIZE size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
    XCloseDisplay(display);
    return size;
}

CStringW D2DImageRenderer::GetImagePath(const ImagePart* part, int state) const
{
    return part->GetImageSource(state);
}

// Decodes frame 0 within the target's maximum bitmap size and creates a device bitmap at 96 DPI. A
// failure to create it is reported under the given context.
std::shared_ptr<QvGfx::DeviceBitmap> D2DImageRenderer::DecodeBitmap(ImagePart* part, const ImageLoaderData& image,
                                                                    QvGfx::RenderTarget& target,
                                                                    const wchar_t* context) const
{
    unsigned orientation = 0;
    const std::optional<QvGfx::Bitmap> frame =
        m_wic->GetFrameConverter(0, target.GetMaximumBitmapSize(), image, &orientation);
    // The orientation is recorded even when decoding fails. RenderImage checks it right after
    // DrawImage to send a turned photo to the effect path.
    part->SetOrientation(static_cast<std::int32_t>(orientation));
    if (!frame) return nullptr;
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    const HRESULT hr = target.CreateBitmap(*frame, 96, &bitmap);
    QvUtils::ReportHResultFailure(hr, context);
    return bitmap;
}

// Prepares one image before drawing. A single-frame picture is decoded into the bitmap cache
// unless it is turned, and the call answers false. A GIF answers true and grows maxWidth and
// maxHeight to the largest logical screen seen so far. GIFs never enter the cache, so they are
// loaded again on every call.
bool D2DImageRenderer::AddBitmapToCache(ImagePart* part, int state, QvGfx::RenderTarget* target, unsigned* maxWidth,
                                        unsigned* maxHeight)
{
    if (!part) return false;
    const CStringW path = GetImagePath(part, state);
    // Paths already cached, empty paths and a missing target are skipped before anything is
    // loaded.
    if (path.IsEmpty() || m_bitmapCache.contains(path) || !target) return false;
    if (!m_wic) {
        if (g_pLog) g_pLog->Printf("Direct2DRenderer::AddBitmapToCache:WicUtility is NULL");
        return false;
    }
    const std::shared_ptr<ImageLoaderData> image = m_wic->LoadImageFromFile(path);
    if (!image) return false;
    const unsigned frames = image->decoder->FrameCount();
    if (frames == 1) {
        std::shared_ptr<QvGfx::DeviceBitmap> bitmap =
            DecodeBitmap(part, *image, *target, L"D2DImageRenderer::AddBitmapToCache::CreateBitmapFromWicBitmap");
        // A turned photo is drawn by the effect path, which keeps its own.
        if (bitmap && part->GetOrientation() == 0) m_bitmapCache.emplace(path, std::move(bitmap));
        // Single frames answer false even when they were cached.
        return false;
    }
    // Zero frames, such as from a decoder that read none, end here.
    if (frames < 2) return false;
    // The atlas holds the GIF's logical screen, which its first frame need not fill.
    QvGfx::FrameSize size{};
    // The first frame's size is the fallback. Without either size the maxima stay unchanged.
    if (const std::optional<QvGfx::GifScreen> screen = image->decoder->GetGifScreen())
        size = {screen->width, screen->height};
    else if (const std::optional<QvGfx::FrameSize> first = image->decoder->GetFrameSize(0))
        size = *first;
    *maxWidth = std::max(*maxWidth, static_cast<unsigned>(size.width));
    *maxHeight = std::max(*maxHeight, static_cast<unsigned>(size.height));
    return true;
}

// Returns the bitmap to draw. For a still picture this is the cached one, or one decoded now that
// is not cached here. For a GIF it is the whole atlas, after recording where the GIF is drawn and,
// outside the static pass, advancing it when its timer has set state 1.
std::shared_ptr<QvGfx::DeviceBitmap> D2DImageRenderer::DrawImage(ImagePart* part, const QvGfx::RectF& dest, int state,
                                                                 const int* pass, bool* staticContent,
                                                                 const CStringW& key, QvGfx::RenderTarget* target,
                                                                 QvGfx::BitmapRenderTarget* gifTarget)
{
    if (!m_wic || !part || part->IsSvg()) return nullptr;
    const CStringW path = GetImagePath(part, state);
    if (path.IsEmpty()) return nullptr;

    // With GIFs disabled every image is treated as a still frame 0.
    std::shared_ptr<AnimatedGifInfo> gif = m_gifsEnabled ? m_wic->FindAnimatedGif(path) : nullptr;
    // A GIF that once failed to fit in the atlas is not tried again until ClearBitmaps empties
    // this set, and nothing is drawn for it.
    if (gif && m_unplacedGifs.contains(path)) return nullptr;
    if (gif) {
        // The first rectangle per key is kept. OnTimer invalidates these rectangles when the next
        // frame is due.
        gif->objectRects.try_emplace(key, ToModel(dest));
    } else {
        if (const auto cached = m_bitmapCache.find(path); cached != m_bitmapCache.end()) return cached->second;
        if (!target) return nullptr;
        const std::shared_ptr<ImageLoaderData> image = m_wic->LoadImageFromFile(path);
        if (!image) return nullptr;
        // This decoding is not cached, so a picture that AddBitmapToCache never saw is decoded on
        // every draw.
        if (image->decoder->FrameCount() == 1 || !m_gifsEnabled)
            return DecodeBitmap(part, *image, *target, L"D2DImageRenderer::DrawImage::CreateBitmapFromWicBitmap");
        // The part is marked animated before placement, so RenderImage skips the SVG fallback even
        // when the GIF cannot be placed.
        part->SetAnimated(true);
        gif = m_wic->CreateAnimatedGifInfo(path, image);
        if (!gif) return nullptr;
        if (!PlaceInAtlas(*gif, gifTarget)) {
            m_unplacedGifs.insert(path);
            return nullptr;
        }
        gif->objectRects.emplace(key, ToModel(dest));
    }

    if (staticContent) *staticContent = false;
    if (!gifTarget) return nullptr;
    // The static pass only returns the atlas. Other passes draw the next frame when state is 1 and
    // always set state 2, which StartTimers waits for to arm the frame's delay.
    if (!pass || *pass != kPassStatic) {
        if (gif->state == 1) m_gifRenderer.AdvanceFrame(*gifTarget, *gif, *m_wic);
        gif->state = 2;
    }
    std::shared_ptr<QvGfx::DeviceBitmap> atlas;
    // The result is not checked, so a failure leaves atlas null.
    gifTarget->GetBitmap(&atlas);
    return atlas;
}

// Packs GIFs in rows from the top left, with kAtlasGap after each one. In a 200x200 atlas, a
// 100x50 GIF goes to (0,0). The next 100x80 GIF would end at 105+100+5 = 210, so it wraps to
// (0,50), and the lowest bottom becomes 130.
bool D2DImageRenderer::PlaceInAtlas(AnimatedGifInfo& gif, const QvGfx::BitmapRenderTarget* gifTarget)
{
    // Without an atlas the size is zero, nothing fits, and placement fails.
    const QvGfx::SizeF size = gifTarget ? gifTarget->GetSize() : QvGfx::SizeF{};
    const auto atlasWidth = static_cast<std::uint32_t>(size.width);
    const auto atlasHeight = static_cast<std::uint32_t>(size.height);
    std::uint32_t x = m_atlasX;
    std::uint32_t y = m_atlasY;
    if (x + gif.pixelWidth + kAtlasGap > atlasWidth) {
        x = 0;
        y = m_rowHeight;
    }
    // A GIF goes only where it fits whole, also at the start of a new row.
    if (x + gif.pixelWidth + kAtlasGap > atlasWidth || y + gif.pixelHeight + kAtlasGap > atlasHeight) {
        if (g_pLog)
            g_pLog->Printf(QvUtils::LOGFLAG_RENDERING,
                           "D2DImageRenderer::DrawImage::Animated Gif Render Target is too small");
        return false;
    }
    gif.originX = x;
    gif.originY = y;
    m_atlasX = x + gif.pixelWidth + kAtlasGap;
    m_atlasY = y;
    // This is the lowest bottom of every GIF placed so far, since y only grows. The next row
    // therefore starts below all of them, with no gap added.
    m_rowHeight = std::max(m_rowHeight, y + gif.pixelHeight);
    return true;
}

// Routes a part to its drawing path. Blurred or turned parts go to the effect path. Everything
// else gets its bitmap from DrawImage and is drawn tiled, in the legacy screen-relative size, or
// fitted by the part. A missing bitmap falls back to SVG unless the part is animated.
void D2DImageRenderer::RenderImage(ImagePart* part, const QvGfx::RectF& dest, const QvGfx::RectF& reference, int state,
                                   const int* pass, bool* staticContent, const CStringW& key,
                                   QvGfx::RenderTarget* target, QvGfx::BitmapRenderTarget* gifTarget)
{
    if (!m_wic || !part || !target) return;
    const CStringW path = GetImagePath(part, state);
    // The orientation is known here only once an earlier decoding has recorded it.
    if (part->GetBlurDeviation() >= 1 || part->GetOrientation() != 0) {
        RenderImageWithEffects(part, path, dest, *target);
        return;
    }

    const std::shared_ptr<QvGfx::DeviceBitmap> bitmap =
        DrawImage(part, dest, state, pass, staticContent, key, target, gifTarget);
    // A photo decoded just now may turn out to be turned.
    if (part->GetOrientation() != 0) {
        RenderImageWithEffects(part, path, dest, *target);
        return;
    }
    float width = 0;
    float height = 0;
    if (bitmap) {
        const QvGfx::SizeF size = bitmap->GetSize();
        width = size.width;
        height = size.height;
    } else if (!part->IsAnimated()) {
        SvgRenderer::GetImageSize(part, path, &width, &height);
    }
    // The GIF is looked up again because DrawImage may have just created it.
    const std::shared_ptr<AnimatedGifInfo> gif = m_gifsEnabled ? m_wic->FindAnimatedGif(path) : nullptr;
    QvGfx::RectF source{0, 0, width, height};
    if (gif) {
        width = gif->pixelWidth;
        height = gif->pixelHeight;
        source = {static_cast<float>(gif->originX), static_cast<float>(gif->originY),
                  static_cast<float>(gif->originX) + width, static_cast<float>(gif->originY) + height};
    }
    // A zero or negative size draws nothing.
    if (width <= 0 || height <= 0) return;

    const std::int32_t mode = SizeMode(*part);
    if (mode == IMAGE_TILE) {
        // A GIF tiles only its own area of the atlas, not the whole atlas.
        if (bitmap) TileBitmap(*part, *bitmap, gif ? &source : nullptr, dest, *target);
        return;
    }
    QvGfx::RectF fitted = dest;
    bool useSource = gif != nullptr;
    // The image's pixels are taken as a share of the screen and mapped into the reference. With a
    // reference 960 wide, a screen 1920 wide and an image 400 wide, the drawn width is 200. The
    // result is centred in dest and cut to it.
    if (mode == IMAGE_LEGACY_BPOS3) {
        if (m_screen.cx <= 0 || m_screen.cy <= 0) return;
        const float drawnWidth = (reference.right - reference.left) * width / static_cast<float>(m_screen.cx);
        const float drawnHeight = (reference.bottom - reference.top) * height / static_cast<float>(m_screen.cy);
        // The max and min keep an image larger than dest from starting or ending outside it.
        fitted.left = std::max(dest.left, dest.left + (dest.right - dest.left - drawnWidth) / 2);
        fitted.right = std::min(fitted.left + drawnWidth, dest.right);
        fitted.top = std::max(dest.top, dest.top + (dest.bottom - dest.top - drawnHeight) / 2);
        fitted.bottom = std::min(fitted.top + drawnHeight, dest.bottom);
    } else {
        // FitImageRectF adjusts both the image rectangle (the part of the picture to show) and the
        // placed one. For stills only crop mode draws from that part; other modes draw the whole
        // bitmap.
        RECT image = ToRect(source);
        QvLib::RectF placed = ToModel(dest);
        part->FitImageRectF(image, placed, nullptr);
        fitted = ToGfx(placed);
        source = ToGfx(image);
        useSource = useSource || mode == IMAGE_CROP;
    }
    if (!bitmap) {
        // The SVG renderer is given both the full and the fitted rectangle.
        if (!part->IsAnimated()) SvgRenderer::DrawSvg(*target, part, path, dest, fitted);
        return;
    }
    // The atlas shows the frame before the next one.
    if (gif && gif->frameCount > 0 &&
        gif->composed.DrawScaled((gif->frameIndex + gif->frameCount - 1) % gif->frameCount, *target, *bitmap, fitted,
                                 source))
        return;
    target->DrawBitmap(*bitmap, &fitted, 1.0f, QvGfx::InterpolationMode::Linear, useSource ? &source : nullptr);
}

// Fills dest with a wrapping brush of the tile, shifted so that the tiles line up as the part's
// alignment asks. The horizontal start is kept fractional and the vertical start is truncated.
void D2DImageRenderer::TileBitmap(const ImagePart& part, const QvGfx::DeviceBitmap& bitmap, const QvGfx::RectF* area,
                                  const QvGfx::RectF& dest, QvGfx::RenderTarget& target) const
{
    // The tile is the bitmap, or for a GIF its own area of the atlas.
    std::shared_ptr<QvGfx::DeviceBitmap> own;
    const QvGfx::DeviceBitmap* tile = &bitmap;
    // A wrapping brush repeats its whole bitmap, so a GIF's area is copied out of the atlas on
    // every call. Left and top are truncated and right and bottom rounded up, so partly covered
    // pixels are kept.
    if (area) {
        const float scale = bitmap.GetDpi() / 96.0f;
        const QvGfx::RectU pixels{static_cast<std::uint32_t>(area->left * scale),
                                  static_cast<std::uint32_t>(area->top * scale),
                                  static_cast<std::uint32_t>(std::ceil(area->right * scale)),
                                  static_cast<std::uint32_t>(std::ceil(area->bottom * scale))};
        // If the copy fails, nothing is tiled.
        if (FAILED(target.CreateBitmap(bitmap.ReadPixels(&pixels), bitmap.GetDpi(), &own))) return;
        tile = own.get();
    }
    const QvGfx::SizeF size = tile->GetSize();
    const ImagePosition position = part.GetImagePosition();
    const float startX = TileStart(dest.left, dest.right - dest.left, size.width, position.GetHorizontalAlign(), false);
    const float startY = TileStart(dest.top, dest.bottom - dest.top, size.height, position.GetVerticalAlign(), true);
    std::shared_ptr<QvGfx::BitmapBrush> brush;
    if (FAILED(target.CreateBitmapBrush(*tile, QvGfx::ExtendMode::Wrap, QvGfx::ExtendMode::Wrap,
                                        QvGfx::InterpolationMode::Linear, &brush)))
        return;
    brush->SetTransform(QvGfx::Matrix3x2::Translation(startX, startY));
    target.FillRectangle(dest, *brush);
}

// Draws a blurred or turned picture at its exact pixel size. The first time a path is seen, its
// stored size (fitted within the maximum bitmap size) and orientation are recorded. The loaded
// image is then handed to RenderEffect so it is not loaded twice. The drawn bitmap is cached by
// path, pixel size, blur and orientation.
void D2DImageRenderer::RenderImageWithEffects(ImagePart* part, const CStringW& path, const QvGfx::RectF& dest,
                                              QvGfx::RenderTarget& target)
{
    // What the picture is, from its first decoding.
    auto known = m_effectSources.find(path);
    std::shared_ptr<ImageLoaderData> image;
    if (known == m_effectSources.end()) {
        image = m_wic->LoadImageFromFile(path);
        if (!image) return;
        const std::optional<QvGfx::FrameSize> stored = image->decoder->GetFrameSize(0);
        if (!stored) return;
        known = m_effectSources
                    .emplace(path, EffectSource{QvGfx::FitWithin(*stored, target.GetMaximumBitmapSize()),
                                                WicUtility::GetOrientation(*image)})
                    .first;
    }
    const EffectSource& picture = known->second;
    // Keeping the orientation on the part makes RenderImage route it here directly on later
    // paints.
    part->SetOrientation(static_cast<std::int32_t>(picture.orientation));
    const bool quarter = picture.orientation == 90 || picture.orientation == 270;
    // A quarter turn swaps width and height. A stored 4000x3000 at 90 shows as 3000x4000.
    const LONG shownWidth = quarter ? picture.size.height : picture.size.width;
    const LONG shownHeight = quarter ? picture.size.width : picture.size.height;
    if (shownWidth <= 0 || shownHeight <= 0) return;
    RECT shown{0, 0, shownWidth, shownHeight};

    float scaleX = 1;
    float scaleY = 1;
    part->GetImageScale(shown, ToModel(dest), scaleX, scaleY);
    QvLib::RectF placed = ToModel(dest);
    part->FitImageRectF(shown, placed, nullptr);
    const QvGfx::RectF fitted = ToGfx(placed);
    const float dpi = target.GetDpi();
    const float sx = dpi * scaleX / 96;
    const float sy = dpi * scaleY / 96;
    // A shown width of 3000 with scaleX 0.1 at 144 DPI gives sx 0.15 and 450 pixels. Sizes never
    // drop below 1.
    const auto width = static_cast<std::uint32_t>(std::max(1.0f, std::round(static_cast<float>(shownWidth) * sx)));
    const auto height = static_cast<std::uint32_t>(std::max(1.0f, std::round(static_cast<float>(shownHeight) * sy)));
    const std::int32_t deviation = part->GetBlurDeviation();

    // Deviations of zero and below share one entry, since only 1 and above are blurred.
    const EffectKey key{path, width, height, std::max(deviation, 0), static_cast<std::int32_t>(picture.orientation)};
    auto drawn = m_effectCache.find(key);
    if (drawn == m_effectCache.end()) {
        std::shared_ptr<QvGfx::DeviceBitmap> bitmap =
            RenderEffect(image, path, picture.orientation, width, height, deviation, target);
        // A failed render is not cached, so it is tried again on each paint.
        if (!bitmap) return;
        drawn = m_effectCache.emplace(key, std::move(bitmap)).first;
    }

    // In crop mode the whole scaled picture starts before the fitted
    // rectangle by the part that is cut away.
    float left = fitted.left;
    float top = fitted.top;
    if (SizeMode(*part) == IMAGE_CROP) {
        // After fitting, shown.left holds the cut-away offset in picture pixels, and sx / dpi * 96
        // turns it into DIPs. With an offset of 100 and scaleX 0.5, the picture starts 50 DIPs
        // earlier.
        left -= static_cast<float>(shown.left) * sx / dpi * 96;
        top -= static_cast<float>(shown.top) * sy / dpi * 96;
    }
    // The bitmap was created at the target's DPI, so its DIP size is its pixel size times 96 over
    // that DPI.
    const QvGfx::SizeF size = drawn->second->GetSize();
    const QvGfx::RectF where{left, top, left + size.width, top + size.height};
    // The clip hides the cut-away part in crop mode and any overhang from rounding.
    target.PushAxisAlignedClip(fitted, QvGfx::AntialiasMode::Aliased);
    target.DrawBitmap(*drawn->second, &where, 1.0f, QvGfx::InterpolationMode::Linear);
    target.PopAxisAlignedClip();
}

// Produces the effect bitmap. It rejects sizes above the maximum texture, decodes frame 0, turns
// and scales it to width x height, blurs it, and creates the bitmap at the target's DPI.
std::shared_ptr<QvGfx::DeviceBitmap> D2DImageRenderer::RenderEffect(std::shared_ptr<ImageLoaderData> image,
                                                                    const CStringW& path, unsigned orientation,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    std::int32_t deviation,
                                                                    QvGfx::RenderTarget& target) const
{
    const std::uint32_t maximum = target.GetMaximumBitmapSize();
    // An oversized request is reported and yields no bitmap.
    if (width > maximum || height > maximum) {
        QvUtils::ReportHResultFailure(QvGfx::D2DERR_MAX_TEXTURE_SIZE_EXCEEDED,
                                      L"D2DImageRenderer::RenderImageWithEffects");
        return nullptr;
    }
    // On a cache miss after the first call no image was passed, so it is loaded again.
    if (!image) image = m_wic->LoadImageFromFile(path);
    if (!image) return nullptr;
    // The orientation is not read here, since the caller already knows it.
    std::optional<QvGfx::Bitmap> stored = m_wic->GetFrameConverter(0, maximum, *image, nullptr);
    if (!stored) return nullptr;
    std::optional<QvGfx::Bitmap> pixels =
        TurnAndScale(std::move(*stored), orientation, static_cast<int>(width), static_cast<int>(height));
    if (!pixels) return nullptr;
    // The deviation is in DIPs.
    if (deviation >= 1)
        pixels = QvGfx::GaussianBlur(std::move(*pixels), static_cast<float>(deviation) * target.GetDpi() / 96,
                                     QvGfx::BlurEdges::Transparent);
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    QvUtils::ReportHResultFailure(target.CreateBitmap(std::move(*pixels), target.GetDpi(), &bitmap),
                                  L"D2DImageRenderer::RenderImageWithEffects");
    return bitmap;
}

// Unlike ClearBitmaps, this also forgets each path's recorded size and orientation.
void D2DImageRenderer::ClearCaches()
{
    m_effectSources.clear();
    ClearBitmaps();
}

// Dropping the GIFs and resetting the cursor lets every GIF be placed anew from the atlas's top
// left. GIFs that failed to fit may then be tried again.
void D2DImageRenderer::ClearBitmaps()
{
    m_bitmapCache.clear();
    m_effectCache.clear();
    m_unplacedGifs.clear();
    if (m_wic) m_wic->ClearAnimatedGifs();
    m_atlasX = 0;
    m_atlasY = 0;
    m_rowHeight = 0;
}

} // namespace QvCommon
