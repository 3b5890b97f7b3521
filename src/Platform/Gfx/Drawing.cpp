/*
 * Implements the drawing layer over Cairo image surfaces. Factory creates render targets and
 * geometries, asking an optional fault injector first. RenderTarget owns a surface and its cairo_t
 * and keeps its own transform; BeginDraw and EndDraw bracket drawing, and EndDraw reports the
 * first error recorded in between and pops any clips and layers still pushed. Lengths are in DIPs
 * at 96 per inch: each surface gets a device scale of dpi / 96, and pixel sizes are derived with
 * the same ratio. Brushes wrap Cairo patterns; DrawBitmap tries an exact pixel copy, then a cached
 * prescaled picture, then a sampled pattern.
 */
#include "Platform/Gfx/Drawing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace QvGfx {

namespace {

constexpr float kBaseDpi = 96.0F;

// A DPI of zero, below zero or NaN falls back to 96, so every scale dpi / 96 is positive.
float DpiOrBase(float dpi) { return dpi > 0 ? dpi : kBaseDpi; }

// Matrix3x2 maps points as row vectors, x' = x m11 + y m21 + dx and y' = x m12 + y m22 + dy, so
// m12 goes to Cairo's yx and m21 to its xy.
cairo_matrix_t ToCairo(const Matrix3x2& m)
{
    cairo_matrix_t result;
    cairo_matrix_init(&result, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    return result;
}

cairo_antialias_t ToCairo(AntialiasMode mode)
{
    return mode == AntialiasMode::Aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT;
}

// Clamp, and any value outside the listed ones, pads with the edge colour.
cairo_extend_t ToCairo(ExtendMode mode)
{
    switch (mode) {
    case ExtendMode::Wrap:
        return CAIRO_EXTEND_REPEAT;
    case ExtendMode::Mirror:
        return CAIRO_EXTEND_REFLECT;
    case ExtendMode::Clamp:
        break;
    }
    return CAIRO_EXTEND_PAD;
}

cairo_filter_t ToCairo(InterpolationMode mode)
{
    return mode == InterpolationMode::NearestNeighbor ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
}

HRESULT FromCairo(cairo_status_t status)
{
    if (status == CAIRO_STATUS_SUCCESS) return S_OK;
    // Out of memory keeps its own code; every other Cairo failure is reported as
    // D2DERR_RECREATE_TARGET.
    return status == CAIRO_STATUS_NO_MEMORY ? E_OUTOFMEMORY : D2DERR_RECREATE_TARGET;
}

// The negated less-than tests make a rectangle with a NaN edge count as empty too.
bool IsEmpty(const RectF& rect) { return !(rect.left < rect.right) || !(rect.top < rect.bottom); }

// Pixels of a DIP length at a DPI; a part of a pixel counts as a pixel.
std::uint32_t PixelsOf(float dips, float dpi)
{
    // The small tolerance keeps float noise from adding a pixel: 10 DIPs at 144 DPI give exactly
    // 15, and 10.1 DIPs at 96 DPI give 11.
    const double pixels = std::ceil(static_cast<double>(dips) * dpi / kBaseDpi - 1e-4);
    // Results of zero or below give 0, and huge ones saturate at the largest 32-bit value, which
    // MakeSurface then rejects as too large.
    return pixels <= 0 ? 0 : pixels >= 4294967295.0 ? 0xFFFFFFFFU : static_cast<std::uint32_t>(pixels);
}

// A new image surface of the size at the DPI: the size checked against the
// maximum, the fault injector asked, the allocation checked.
HRESULT MakeSurface(const Factory& factory, GfxOperation operation, SizeU size, float dpi, cairo_surface_t** surface,
                    cairo_format_t format = CAIRO_FORMAT_ARGB32)
{
    *surface = nullptr;
    // The size limit is checked before the fault injector, so an oversized request fails with
    // D2DERR_MAX_TEXTURE_SIZE_EXCEEDED even when a fault is injected.
    if (size.width > factory.GetMaximumBitmapSize() || size.height > factory.GetMaximumBitmapSize())
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    if (const HRESULT hr = factory.CheckFault(operation, size); FAILED(hr)) return hr;
    cairo_surface_t* created =
        cairo_image_surface_create(format, static_cast<int>(size.width), static_cast<int>(size.height));
    // A failed creation still returns a surface object in an error state, which is destroyed here;
    // the failure is reported as out of memory whatever Cairo's status was.
    if (const HRESULT hr = FromCairo(cairo_surface_status(created)); FAILED(hr)) {
        cairo_surface_destroy(created);
        return E_OUTOFMEMORY;
    }
    // The device scale lets callers draw in DIPs: at 144 DPI it is 1.5, so a 10-DIP line covers 15
    // pixels.
    const double scale = DpiOrBase(dpi) / kBaseDpi;
    cairo_surface_set_device_scale(created, scale, scale);
    *surface = created;
    return S_OK;
}

SizeU SurfaceSize(cairo_surface_t* surface)
{
    return {static_cast<std::uint32_t>(cairo_image_surface_get_width(surface)),
            static_cast<std::uint32_t>(cairo_image_surface_get_height(surface))};
}

// The area of the surface clipped to it; the whole surface for null.
RectU ClippedArea(cairo_surface_t* surface, const RectU* area)
{
    const SizeU size = SurfaceSize(surface);
    // Each edge is clamped to the surface, then right and bottom are raised to left and top, so
    // the result lies inside the surface and never has a negative size: on a 100 x 50 surface,
    // {90, 10, 120, 5} becomes {90, 10, 100, 10}.
    if (!area) return {0, 0, size.width, size.height};
    RectU clipped{std::min(area->left, size.width), std::min(area->top, size.height), std::min(area->right, size.width),
                  std::min(area->bottom, size.height)};
    clipped.right = std::max(clipped.left, clipped.right);
    clipped.bottom = std::max(clipped.top, clipped.bottom);
    return clipped;
}

Bitmap ReadSurface(cairo_surface_t* surface, const RectU* area)
{
    // Pending Cairo drawing must reach the memory before it is copied.
    cairo_surface_flush(surface);
    const RectU rect = ClippedArea(surface, area);
    Bitmap result(static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied one at a time because the surface's stride may exceed the result's packed
    // width * 4.
    for (int y = 0; y < result.height; ++y) {
        std::memcpy(&result.At(0, y), data + static_cast<std::size_t>(rect.top + y) * stride + rect.left * 4,
                    static_cast<std::size_t>(result.width) * 4);
    }
    // An opaque surface leaves its alpha byte undefined.
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24)
        for (std::uint32_t& pixel : result.pixels) pixel |= 0xFF000000u;
    return result;
}

// Appends a closed ellipse (an axis-aligned arc scaled to the radii).
void AppendEllipse(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to)
{
    // Cairo keeps the path in device space, so scaling the arc's coordinates here draws an
    // ellipse; the restore brings back the caller's matrix without touching the path.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
}

} // namespace

// ---- factory -----------------------------------------------------------------------------

std::shared_ptr<Factory> Factory::Create() { return std::shared_ptr<Factory>(new Factory()); }

HRESULT Factory::CheckFault(GfxOperation operation, SizeU pixelSize) const
{
    // Without an injector, every operation succeeds.
    return m_injector ? m_injector(operation, pixelSize) : S_OK;
}

HRESULT Factory::CreateRenderTarget(SizeU pixelSize, float dpi, std::shared_ptr<BitmapRenderTarget>* target)
{
    // The output is cleared first, so on failure the caller holds null; on success the new target
    // is given a shared reference to this factory.
    target->reset();
    cairo_surface_t* surface = nullptr;
    if (const HRESULT hr = MakeSurface(*this, GfxOperation::CreateTarget, pixelSize, dpi, &surface); FAILED(hr))
        return hr;
    *target = std::make_shared<BitmapRenderTarget>(shared_from_this(), surface, DpiOrBase(dpi));
    return S_OK;
}

namespace {

template <typename T, typename... Args>
HRESULT MakeGeometry(const Factory& factory, std::shared_ptr<T>* geometry, Args&&... args)
{
    geometry->reset();
    // Geometries carry no pixels, so the injector sees an empty size.
    if (const HRESULT hr = factory.CheckFault(GfxOperation::CreateGeometry, {}); FAILED(hr)) return hr;
    *geometry = std::make_shared<T>(std::forward<Args>(args)...);
    return S_OK;
}

} // namespace

HRESULT Factory::CreateRectangleGeometry(const RectF& rect, std::shared_ptr<RectangleGeometry>* geometry) const
{
    return MakeGeometry(*this, geometry, rect);
}

HRESULT Factory::CreateRoundedRectangleGeometry(const RoundedRect& rect,
                                                std::shared_ptr<RoundedRectangleGeometry>* geometry) const
{
    return MakeGeometry(*this, geometry, rect);
}

HRESULT Factory::CreateEllipseGeometry(const Ellipse& ellipse, std::shared_ptr<EllipseGeometry>* geometry) const
{
    return MakeGeometry(*this, geometry, ellipse);
}

HRESULT Factory::CreatePathGeometry(std::shared_ptr<PathGeometry>* geometry) const
{
    return MakeGeometry(*this, geometry);
}

// ---- bitmaps -----------------------------------------------------------------------------

DeviceBitmap::DeviceBitmap(cairo_surface_t* surface, float dpi, bool fixedPixels)
    : m_surface(surface), m_dpi(DpiOrBase(dpi)), m_fixedPixels(fixedPixels)
{
}

// Each DeviceBitmap holds one reference to its surface and drops it here.
DeviceBitmap::~DeviceBitmap() { cairo_surface_destroy(m_surface); }

namespace {
// A single count for all bitmaps, incremented under each picture's own lock rather than a shared
// one, which is why it is atomic.
std::atomic<std::uint64_t> g_scaledPicturesMade{0};
} // namespace

std::uint64_t DeviceBitmap::ScaledPicturesMade() { return g_scaledPicturesMade.load(); }

ScaledPicture::~ScaledPicture()
{
    // Drops the cache's own reference; callers of Get destroy the references they were given.
    if (m_picture) cairo_surface_destroy(m_picture);
}

// The key names the source area, pixel size, interpolation and DPI of a request. A key that
// differs from the last one drops the picture and remembers the new key; only a repeat of the same
// key builds and keeps a picture. The returned surface carries an added reference for the caller
// to destroy.
cairo_surface_t* ScaledPicture::Get(const Key& key, std::size_t room, const std::function<cairo_surface_t*()>& make)
{
    std::lock_guard lock(m_lock);
    if (m_last != key) {
        // Asked once: drawn as it is; a second time in a row, kept.
        if (m_picture) cairo_surface_destroy(m_picture);
        m_picture = nullptr;
        m_last = key;
        return nullptr;
    }
    if (!m_picture) {
        // The room is checked before anything is built: a 200 x 100 picture needs 80000 bytes, so
        // with a room of 50000 every repeat returns null while the key stays remembered.
        if (std::size_t{key.size.width} * key.size.height * 4 > room) return nullptr;
        m_picture = make();
        // A failed build keeps nothing and is not counted; the next repeat of the key tries again.
        if (!m_picture) return nullptr;
        ++g_scaledPicturesMade;
    }
    return cairo_surface_reference(m_picture);
}

void ScaledPicture::Drop()
{
    std::lock_guard lock(m_lock);
    if (m_picture) cairo_surface_destroy(m_picture);
    m_picture = nullptr;
    // The key is forgotten too, so the next Get counts as a first ask and draws without keeping.
    m_last.reset();
}

std::size_t ScaledPicture::Bytes() const
{
    std::lock_guard lock(m_lock);
    if (!m_picture) return 0;
    // Measured as stride times height, the memory the surface holds, which can exceed width * 4 *
    // height.
    return static_cast<std::size_t>(cairo_image_surface_get_stride(m_picture)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(m_picture));
}

SizeU DeviceBitmap::GetPixelSize() const { return SurfaceSize(m_surface); }

SizeF DeviceBitmap::GetSize() const
{
    const SizeU pixels = GetPixelSize();
    // DIPs are pixels scaled by 96 / DPI: 300 pixels at 144 DPI are 200 DIPs.
    return {static_cast<float>(pixels.width) * kBaseDpi / m_dpi, static_cast<float>(pixels.height) * kBaseDpi / m_dpi};
}

HRESULT DeviceBitmap::CopyFromMemory(const RectU* dest, const std::uint32_t* pixels, std::uint32_t pitch)
{
    const SizeU size = GetPixelSize();
    const RectU area = dest ? *dest : RectU{0, 0, size.width, size.height};
    // Reversed or overreaching areas are rejected, while an empty area passes and copies nothing;
    // pitch is the source's row distance in bytes.
    if (area.left > area.right || area.top > area.bottom || area.right > size.width || area.bottom > size.height)
        return E_INVALIDARG;
    // The pixels are about to change, so any prescaled picture of them is dropped.
    m_scaled.Drop();
    // Flushing before the write and marking the surface dirty after it tell Cairo that its memory
    // changed behind its back.
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    const auto* source = reinterpret_cast<const unsigned char*>(pixels);
    for (std::uint32_t y = area.top; y < area.bottom; ++y) {
        // memmove is used rather than memcpy because the source rows may lie in this surface's own
        // memory.
        std::memmove(data + static_cast<std::size_t>(y) * stride + area.left * 4,
                     source + static_cast<std::size_t>(y - area.top) * pitch,
                     static_cast<std::size_t>(area.right - area.left) * 4);
    }
    cairo_surface_mark_dirty(m_surface);
    return S_OK;
}

HRESULT DeviceBitmap::CopyFromBitmap(const PointU* dest, const DeviceBitmap& source, const RectU* sourceArea)
{
    const SizeU sourceSize = source.GetPixelSize();
    const RectU area = sourceArea ? *sourceArea : RectU{0, 0, sourceSize.width, sourceSize.height};
    if (area.left > area.right || area.top > area.bottom || area.right > sourceSize.width ||
        area.bottom > sourceSize.height)
        return E_INVALIDARG;
    const PointU at = dest ? *dest : PointU{};
    m_scaled.Drop();
    // Read first, so that a copy within one bitmap sees the pixels before it.
    const Bitmap pixels = source.ReadPixels(&area);
    // The destination rectangle has the source area's size and sits at the given point;
    // CopyFromMemory rejects it if it overreaches this bitmap.
    const RectU target{at.x, at.y, at.x + (area.right - area.left), at.y + (area.bottom - area.top)};
    return CopyFromMemory(&target, pixels.pixels.data(), static_cast<std::uint32_t>(pixels.Stride()));
}

Bitmap DeviceBitmap::ReadPixels(const RectU* area) const { return ReadSurface(m_surface, area); }

// ---- brushes -----------------------------------------------------------------------------

Brush::Brush(cairo_pattern_t* pattern) : m_pattern(pattern) { cairo_matrix_init_identity(&m_patternSpace); }

Brush::~Brush() { cairo_pattern_destroy(m_pattern); }

void Brush::SetPatternSpace(const cairo_matrix_t& userToPattern)
{
    m_patternSpace = userToPattern;
    // A change to either part recomputes the pattern matrix from both.
    ApplyMatrix();
}

void Brush::SetTransform(const Matrix3x2& transform)
{
    m_transform = transform;
    ApplyMatrix();
}

// Cairo's pattern matrix maps user space to pattern space, and cairo_matrix_multiply applies its
// first operand first, so the inverse brush transform comes before the pattern's own space.
void Brush::ApplyMatrix() const
{
    // User space to brush space (the inverse transform), then to the
    // pattern's own space. A transform that cannot be inverted paints as the
    // identity.
    cairo_matrix_t userToBrush = ToCairo(m_transform);
    if (cairo_matrix_invert(&userToBrush) != CAIRO_STATUS_SUCCESS) cairo_matrix_init_identity(&userToBrush);
    cairo_matrix_t userToPattern;
    cairo_matrix_multiply(&userToPattern, &userToBrush, &m_patternSpace);
    cairo_pattern_set_matrix(m_pattern, &userToPattern);
}

SolidColorBrush::SolidColorBrush(const ColorF& color)
    : Brush(cairo_pattern_create_rgba(color.r, color.g, color.b, color.a)), m_color(color)
{
}

namespace {

ColorF Lerp(const ColorF& a, const ColorF& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The colour of sorted stops at a position, the end colours held beyond them.
ColorF ColorAt(const std::vector<GradientStop>& sorted, float position)
{
    // Positions at or before the first stop take its colour, and positions past the last stop take
    // the last colour.
    if (position <= sorted.front().position) return sorted.front().color;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const GradientStop& right = sorted[i];
        if (position <= right.position) {
            const GradientStop& left = sorted[i - 1];
            const float span = right.position - left.position;
            // Between two stops the colour is interpolated linearly: red at 0.2 and blue at 0.6
            // give the halfway mix at 0.4. Two stops at one position give the right one's colour
            // there.
            return span > 0 ? Lerp(left.color, right.color, (position - left.position) / span) : right.color;
        }
    }
    return sorted.back().color;
}

} // namespace

std::vector<GradientStop> NormalizeGradientStops(std::span<const GradientStop> stops)
{
    std::vector<GradientStop> sorted(stops.begin(), stops.end());
    // A stable sort keeps stops at equal positions in their given order, which is what lets two of
    // them make a hard edge.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    // An empty set stays empty; ColorAt below needs at least one stop.
    if (sorted.empty()) return sorted;
    // Stops outside [0, 1] are dropped, and when any lay beyond an end, a stop is added at that
    // end with the colour the full set has there. Black at -1 and white at 1 give mid-grey at 0
    // and white at 1; a lone red stop at 2 becomes red at 1.
    const bool below = sorted.front().position < 0;
    const bool above = sorted.back().position > 1;
    std::vector<GradientStop> result;
    if (below) result.push_back({0, ColorAt(sorted, 0)});
    for (const GradientStop& stop : sorted) {
        if (stop.position >= 0 && stop.position <= 1) result.push_back(stop);
    }
    if (above) result.push_back({1, ColorAt(sorted, 1)});
    return result;
}

GradientStopCollection::GradientStopCollection(std::span<const GradientStop> stops, ExtendMode extend)
    : m_stops(NormalizeGradientStops(stops)), m_extend(extend)
{
}

void GradientStopCollection::ApplyTo(cairo_pattern_t* pattern) const
{
    for (const GradientStop& stop : m_stops) {
        cairo_pattern_add_color_stop_rgba(pattern, stop.position, stop.color.r, stop.color.g, stop.color.b,
                                          stop.color.a);
    }
    // The extend mode decides what lies before 0 and past 1 along the gradient.
    cairo_pattern_set_extend(pattern, ToCairo(m_extend));
}

LinearGradientBrush::LinearGradientBrush(PointF start, PointF end, const GradientStopCollection& stops)
    : Brush(cairo_pattern_create_linear(start.x, start.y, end.x, end.y))
{
    stops.ApplyTo(GetPattern());
}

namespace {

// The unit circle stands for the ellipse; a zero radius becomes a tiny one,
// so everything lies beyond the last stop.
cairo_pattern_t* UnitRadialPattern(PointF originOffset, float radiusX, float radiusY)
{
    // Negative radii act as their magnitude, and zero radii are raised to kTiny, so the divisions
    // stay finite.
    constexpr float kTiny = 1e-6F;
    const double rx = std::max(std::fabs(radiusX), kTiny);
    const double ry = std::max(std::fabs(radiusY), kTiny);
    // The end circle is the unit circle at the origin; the focal point, with radius 0, is the
    // origin offset divided by the radii, so an offset of 5 with a radius of 10 lands at 0.5.
    return cairo_pattern_create_radial(originOffset.x / rx, originOffset.y / ry, 0, 0, 0, 1);
}

} // namespace

RadialGradientBrush::RadialGradientBrush(PointF center, PointF originOffset, float radiusX, float radiusY,
                                         const GradientStopCollection& stops)
    : Brush(UnitRadialPattern(originOffset, radiusX, radiusY))
{
    stops.ApplyTo(GetPattern());
    constexpr float kTiny = 1e-6F;
    cairo_matrix_t userToUnit;
    // cairo_matrix_translate applies its translation before the scale, so a user point first has
    // the centre subtracted and is then divided by the radii: with centre (50, 50) and radius 10,
    // (60, 50) goes to (1, 0), the ellipse's edge.
    cairo_matrix_init_scale(&userToUnit, 1.0 / std::max(std::fabs(radiusX), kTiny),
                            1.0 / std::max(std::fabs(radiusY), kTiny));
    cairo_matrix_translate(&userToUnit, -center.x, -center.y);
    // Stored as the pattern space, so a later SetTransform combines its inverse with this mapping.
    SetPatternSpace(userToUnit);
}

BitmapBrush::BitmapBrush(const DeviceBitmap& bitmap, ExtendMode extendX, ExtendMode extendY,
                         InterpolationMode interpolation)
    : Brush(cairo_pattern_create_for_surface(bitmap.GetSurface()))
{
    // Cairo has one extend mode for both axes; the horizontal one decides
    // unless only the vertical one repeats.
    const ExtendMode extend = extendX == ExtendMode::Clamp ? extendY : extendX;
    cairo_pattern_set_extend(GetPattern(), ToCairo(extend));
    cairo_pattern_set_filter(GetPattern(), ToCairo(interpolation));
}

// ---- geometries --------------------------------------------------------------------------

Geometry::~Geometry() = default;

void RectangleGeometry::AppendPath(cairo_t* cr) const
{
    // An empty rectangle adds no path, so filling or stroking it paints nothing.
    if (IsEmpty(m_rect)) return;
    cairo_rectangle(cr, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
}

void RoundedRectangleGeometry::AppendPath(cairo_t* cr) const
{
    const RectF& r = m_rect.rect;
    if (IsEmpty(r)) return;
    // Radii larger than half the side are cut to half the side.
    const double rx = std::min(std::fabs(m_rect.radiusX), (r.right - r.left) / 2);
    // A 10 x 4 rectangle with radii 3 and 3 gets corners 3 wide and 2 high.
    const double ry = std::min(std::fabs(m_rect.radiusY), (r.bottom - r.top) / 2);
    // A zero radius on either axis, after the cut, gives square corners.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
        return;
    }
    constexpr double kQuarter = M_PI / 2;
    // A new sub-path keeps the first arc from joining a line to any earlier point; cairo_arc then
    // draws the straight sides between the corners, which run clockwise on screen from the top
    // right.
    cairo_new_sub_path(cr);
    AppendEllipse(cr, r.right - rx, r.top + ry, rx, ry, -kQuarter, 0);
    AppendEllipse(cr, r.right - rx, r.bottom - ry, rx, ry, 0, kQuarter);
    AppendEllipse(cr, r.left + rx, r.bottom - ry, rx, ry, kQuarter, 2 * kQuarter);
    AppendEllipse(cr, r.left + rx, r.top + ry, rx, ry, 2 * kQuarter, 3 * kQuarter);
    cairo_close_path(cr);
}

void EllipseGeometry::AppendPath(cairo_t* cr) const
{
    const double rx = std::fabs(m_ellipse.radiusX);
    const double ry = std::fabs(m_ellipse.radiusY);
    // A zero radius on either axis adds nothing.
    if (rx <= 0 || ry <= 0) return;
    cairo_new_sub_path(cr);
    AppendEllipse(cr, m_ellipse.center.x, m_ellipse.center.y, rx, ry, 0, 2 * M_PI);
    cairo_close_path(cr);
}

HRESULT PathGeometry::Open(std::shared_ptr<GeometrySink>* sink)
{
    sink->reset();
    // A path can be opened only once; a second Open fails and leaves the sink null.
    if (m_opened) return D2DERR_WRONG_STATE;
    // The sink writes its figures into this geometry.
    m_opened = true;
    *sink = std::make_shared<GeometrySink>(*this);
    return S_OK;
}

void PathGeometry::AppendPath(cairo_t* cr) const
{
    // The path draws nothing until its sink is closed.
    if (!m_closed) return;
    for (const Figure& figure : m_figures) {
        if (figure.points.empty()) continue;
        cairo_move_to(cr, figure.points.front().x, figure.points.front().y);
        for (std::size_t i = 1; i < figure.points.size(); ++i)
            cairo_line_to(cr, figure.points[i].x, figure.points[i].y);
        // An open figure is not closed here: a stroke leaves its gap, while Cairo's fill closes it
        // anyway.
        if (figure.closed) cairo_close_path(cr);
    }
}

void GeometrySink::SetFillMode(FillMode mode)
{
    // Changes after Close are ignored.
    if (!m_closed) m_path.m_fillMode = mode;
}

void GeometrySink::BeginFigure(PointF start)
{
    // A figure cannot begin inside another one or after Close; its start becomes its first point.
    if (m_closed || m_inFigure) return;
    m_inFigure = true;
    m_path.m_figures.push_back({{start}, false});
}

void GeometrySink::AddLine(PointF point)
{
    // Lines outside a figure are dropped.
    if (m_inFigure) m_path.m_figures.back().points.push_back(point);
}

void GeometrySink::AddLines(std::span<const PointF> points)
{
    for (const PointF& point : points)
        AddLine(point);
}

void GeometrySink::EndFigure(FigureEnd end)
{
    if (!m_inFigure) return;
    m_inFigure = false;
    // Only FigureEnd::Closed closes the figure.
    m_path.m_figures.back().closed = end == FigureEnd::Closed;
}

HRESULT GeometrySink::Close()
{
    // Close fails while a figure is still open or when called a second time; only a successful
    // Close makes the path drawable.
    if (m_closed || m_inFigure) return D2DERR_WRONG_STATE;
    m_closed = true;
    m_path.m_closed = true;
    return S_OK;
}

// ---- targets -----------------------------------------------------------------------------

RenderTarget::RenderTarget(std::shared_ptr<Factory> factory, cairo_surface_t* surface, float dpi)
    : m_factory(std::move(factory)), m_surface(surface), m_cr(cairo_create(surface)), m_dpi(DpiOrBase(dpi))
{
}

RenderTarget::~RenderTarget()
{
    // The context is destroyed before the target's reference to the surface it draws on.
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void RenderTarget::RecordError(HRESULT hr)
{
    // Only the first failure of a draw is kept.
    if (SUCCEEDED(m_error)) m_error = hr;
}

HRESULT RenderTarget::CheckFault(GfxOperation operation, SizeU pixelSize) const
{
    return m_factory->CheckFault(operation, pixelSize);
}

void RenderTarget::BeginDraw()
{
    // A new draw forgets earlier errors.
    m_drawing = true;
    m_error = S_OK;
}

HRESULT RenderTarget::EndDraw()
{
    if (!m_drawing) return D2DERR_WRONG_STATE;
    m_drawing = false;
    // Pushes left open are reported and then popped, so the context ends back in its base state;
    // this report stays first, ahead of any later failure.
    if (!m_pushed.empty()) RecordError(D2DERR_PUSH_POP_UNBALANCED);
    while (!m_pushed.empty())
        Pop(m_pushed.back());
    // Cairo's status sticks to the context, so failures during drawing come out here.
    RecordError(FromCairo(cairo_status(m_cr)));
    RecordError(CheckFault(GfxOperation::EndDraw));
    cairo_surface_flush(m_surface);
    const HRESULT result = m_error;
    // The error is cleared once it has been reported.
    m_error = S_OK;
    return result;
}

void RenderTarget::ApplyTransform()
{
    const cairo_matrix_t matrix = ToCairo(m_transform);
    // cairo_set_matrix replaces the CTM, while the surface's device scale is kept apart from it,
    // so m_transform stays a mapping from DIPs to DIPs.
    cairo_set_matrix(m_cr, &matrix);
}

void RenderTarget::SetTransform(const Matrix3x2& transform)
{
    m_transform = transform;
    ApplyTransform();
}

void RenderTarget::Clear(const ColorF& color)
{
    // Clearing ignores the transform but keeps to the clip.
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    // SOURCE replaces the pixels, alpha included, instead of blending over them.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(m_cr, color.r, color.g, color.b, color.a);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

SizeF RenderTarget::GetSize() const
{
    const SizeU pixels = GetPixelSize();
    return {static_cast<float>(pixels.width) * kBaseDpi / m_dpi, static_cast<float>(pixels.height) * kBaseDpi / m_dpi};
}

SizeU RenderTarget::GetPixelSize() const { return SurfaceSize(m_surface); }

namespace {

template <typename T, typename... Args> HRESULT MakeResource(HRESULT fault, std::shared_ptr<T>* out, Args&&... args)
{
    out->reset();
    // The fault is checked before construction, and the output stays null on failure.
    if (FAILED(fault)) return fault;
    *out = std::make_shared<T>(std::forward<Args>(args)...);
    return S_OK;
}

} // namespace

HRESULT RenderTarget::CreateSolidColorBrush(const ColorF& color, std::shared_ptr<SolidColorBrush>* brush)
{
    return MakeResource(CheckFault(GfxOperation::CreateBrush), brush, color);
}

HRESULT RenderTarget::CreateGradientStopCollection(std::span<const GradientStop> stops, ExtendMode extend,
                                                   std::shared_ptr<GradientStopCollection>* collection)
{
    return MakeResource(CheckFault(GfxOperation::CreateGradientStops), collection, stops, extend);
}

HRESULT RenderTarget::CreateLinearGradientBrush(PointF start, PointF end, const GradientStopCollection& stops,
                                                std::shared_ptr<LinearGradientBrush>* brush)
{
    return MakeResource(CheckFault(GfxOperation::CreateBrush), brush, start, end, stops);
}

HRESULT RenderTarget::CreateRadialGradientBrush(PointF center, PointF originOffset, float radiusX, float radiusY,
                                                const GradientStopCollection& stops,
                                                std::shared_ptr<RadialGradientBrush>* brush)
{
    return MakeResource(CheckFault(GfxOperation::CreateBrush), brush, center, originOffset, radiusX, radiusY, stops);
}

HRESULT RenderTarget::CreateBitmapBrush(const DeviceBitmap& bitmap, ExtendMode extendX, ExtendMode extendY,
                                        InterpolationMode interpolation, std::shared_ptr<BitmapBrush>* brush)
{
    return MakeResource(CheckFault(GfxOperation::CreateBrush), brush, bitmap, extendX, extendY, interpolation);
}

HRESULT RenderTarget::CreateBitmap(const Bitmap& pixels, float dpi, std::shared_ptr<DeviceBitmap>* bitmap)
{
    // The const overload copies the pixels and hands the copy on.
    return CreateBitmap(Bitmap(pixels), dpi, bitmap);
}

HRESULT RenderTarget::CreateBitmap(Bitmap&& pixels, float dpi, std::shared_ptr<DeviceBitmap>* bitmap)
{
    bitmap->reset();
    // The pixel count must equal width times height exactly.
    if (pixels.width < 0 || pixels.height < 0 ||
        pixels.pixels.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height))
        return E_INVALIDARG;
    const SizeU size{static_cast<std::uint32_t>(pixels.width), static_cast<std::uint32_t>(pixels.height)};
    if (size.width > m_factory->GetMaximumBitmapSize() || size.height > m_factory->GetMaximumBitmapSize())
        return D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
    if (const HRESULT hr = CheckFault(GfxOperation::CreateBitmap, size); FAILED(hr)) return hr;
    // The surface draws from the pixels' own memory, which it keeps until
    // it is destroyed: a picture is never held twice.
    auto owned = std::make_unique<std::vector<std::uint32_t>>(std::move(pixels.pixels));
    // The surface draws straight from the vector's memory with the packed stride of width * 4.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(owned->data()), CAIRO_FORMAT_ARGB32, static_cast<int>(size.width),
        static_cast<int>(size.height), pixels.Stride());
    // Only the key's address matters: it names the slot that holds the vector so it can be deleted
    // when the surface is destroyed.
    static cairo_user_data_key_t s_pixelsKey;
    const auto release = [](void* memory) { delete static_cast<std::vector<std::uint32_t>*>(memory); };
    // On failure the surface is destroyed and the pixels go back into the caller's bitmap, which
    // is left as it came in.
    if (FAILED(FromCairo(cairo_surface_status(surface))) ||
        cairo_surface_set_user_data(surface, &s_pixelsKey, owned.get(), release) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        pixels.pixels = std::move(*owned);
        return E_OUTOFMEMORY;
    }
    // From here on, the surface's release callback deletes the vector.
    owned.release(); // now the surface's
    // On success the caller's bitmap is left empty.
    pixels = Bitmap();
    // The bitmap is created as fixed pixels, which lets DrawBitmap keep prescaled pictures of it.
    const double scale = DpiOrBase(dpi) / kBaseDpi;
    cairo_surface_set_device_scale(surface, scale, scale);
    *bitmap = std::make_shared<DeviceBitmap>(surface, dpi, true);
    return S_OK;
}

HRESULT RenderTarget::CreateCompatibleRenderTarget(SizeF size, std::shared_ptr<BitmapRenderTarget>* target,
                                                   AlphaMode alpha)
{
    target->reset();
    // A size with either side zero or below means this target's own pixel size; otherwise each
    // side rounds up: 100.5 DIPs at 144 DPI need ceil(150.75) = 151 pixels.
    const SizeU pixels = size.width > 0 && size.height > 0
                             ? SizeU{PixelsOf(size.width, m_dpi), PixelsOf(size.height, m_dpi)}
                             : GetPixelSize();
    cairo_surface_t* surface = nullptr;
    if (const HRESULT hr = MakeSurface(*m_factory, GfxOperation::CreateCompatibleTarget, pixels, m_dpi, &surface,
                                       alpha == AlphaMode::Ignore ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32);
        FAILED(hr))
        return hr;
    auto created = std::make_shared<BitmapRenderTarget>(m_factory, surface, m_dpi);
    // The new target inherits this target's antialias mode and DPI, but not its transform.
    created->SetAntialiasMode(m_antialias);
    *target = std::move(created);
    return S_OK;
}

HRESULT RenderTarget::CreateLayer(std::shared_ptr<Layer>* layer)
{
    // The layer records this target as its owner, which PushLayer checks.
    return MakeResource(CheckFault(GfxOperation::CreateLayer), layer, this);
}

void RenderTarget::PaintWithBrush(const Brush& brush, bool fill)
{
    cairo_set_antialias(m_cr, ToCairo(m_antialias));
    cairo_set_source(m_cr, brush.GetPattern());
    // An opaque brush draws straight onto the target.
    if (brush.GetOpacity() >= 1) {
        fill ? cairo_fill(m_cr) : cairo_stroke(m_cr);
        return;
    }
    // Otherwise the shape is drawn into a group, which is then painted with the brush's opacity; a
    // negative opacity paints nothing.
    cairo_push_group(m_cr);
    fill ? cairo_fill(m_cr) : cairo_stroke(m_cr);
    cairo_pop_group_to_source(m_cr);
    cairo_paint_with_alpha(m_cr, std::max(0.0F, brush.GetOpacity()));
}

void RenderTarget::FillPath(FillMode mode, const Brush& brush)
{
    cairo_set_fill_rule(m_cr, mode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    PaintWithBrush(brush, true);
}

void RenderTarget::StrokePath(const Brush& brush, float strokeWidth)
{
    // A width of zero, below zero or NaN discards the path and draws nothing.
    if (!(strokeWidth > 0)) {
        cairo_new_path(m_cr);
        return;
    }
    // The line width is in user space, so it scales with the transform.
    cairo_set_line_width(m_cr, strokeWidth);
    PaintWithBrush(brush, false);
}

void RenderTarget::FillRectangle(const RectF& rect, const Brush& brush)
{
    // A linear gradient that runs along the device axes fills as bands of solid colour; anything
    // else takes the general path.
    if (FillAlongAxis(rect, brush)) return;
    FillGeometry(RectangleGeometry(rect), brush);
}

namespace {

// Whether a gradient's stops are all opaque (and there is one at least).
bool HasOpaqueStops(cairo_pattern_t* pattern)
{
    int count = 0;
    // A pattern without stops, or one that is not a gradient, reports false.
    if (cairo_pattern_get_color_stop_count(pattern, &count) != CAIRO_STATUS_SUCCESS || count == 0) return false;
    for (int i = 0; i < count; ++i) {
        double offset = 0, red = 0, green = 0, blue = 0, alpha = 0;
        cairo_pattern_get_color_stop_rgba(pattern, i, &offset, &red, &green, &blue, &alpha);
        if (alpha < 1) return false;
    }
    return true;
}

} // namespace

// Samples the gradient once into a strip one pixel thick, then fills each run of equal colour as a
// solid rectangle. Returns false, leaving the fill to the caller, for a translucent brush, a
// pattern that is not linear, any translucent stop, an empty rectangle, a rotating or shearing
// transform, a gradient that varies along both device axes, or a span outside 1 to the maximum
// bitmap size.
bool RenderTarget::FillAlongAxis(const RectF& rect, const Brush& brush)
{
    cairo_pattern_t* pattern = brush.GetPattern();
    if (brush.GetOpacity() < 1 || cairo_pattern_get_type(pattern) != CAIRO_PATTERN_TYPE_LINEAR ||
        !HasOpaqueStops(pattern) || IsEmpty(rect))
        return false;
    cairo_matrix_t ctm;
    cairo_get_matrix(m_cr, &ctm);
    // A rotation or shear would tilt the bands.
    if (ctm.xy != 0 || ctm.yx != 0) return false;
    // Device pixels to pattern space.
    const double scale = m_dpi / kBaseDpi;
    cairo_matrix_t toPattern;
    // toPattern maps a device pixel to device DIPs, then through the inverse CTM to user space,
    // then through the brush's matrix to pattern space; each multiply applies its left operand
    // first.
    cairo_matrix_init_scale(&toPattern, 1 / scale, 1 / scale);
    cairo_matrix_t fromDevice = ctm;
    if (cairo_matrix_invert(&fromDevice) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_multiply(&toPattern, &toPattern, &fromDevice);
    cairo_matrix_t patternMatrix;
    cairo_pattern_get_matrix(pattern, &patternMatrix);
    cairo_matrix_multiply(&toPattern, &toPattern, &patternMatrix);
    // The gradient's parameter grows along (x1 - x0, y1 - y0) in pattern
    // space: constant along device rows or columns, or neither.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_pattern_get_linear_points(pattern, &x0, &y0, &x1, &y1);
    // alongX and alongY are how fast the gradient parameter changes per device pixel step in x and
    // in y. A gradient from (0, 0) to (0, 100) under identity matrices gives alongX of 0, so each
    // row has one colour.
    const double alongX = toPattern.xx * (x1 - x0) + toPattern.yx * (y1 - y0);
    const double alongY = toPattern.xy * (x1 - x0) + toPattern.yy * (y1 - y0);
    // The tolerance scales with the length of the gradient vector, so only true zeros pass.
    const double length = std::abs(x1 - x0) + std::abs(y1 - y0);
    const bool down = std::abs(alongX) < 1e-9 * length; // one colour a row
    if (!down && !(std::abs(alongY) < 1e-9 * length)) return false;

    // The rows (or columns) the rectangle touches, in device pixels.
    double left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
    // The rectangle's corners go through the CTM and the DPI scale and are widened to whole
    // pixels: at 96 DPI with the identity, top 10.2 and bottom 20.7 give pixels 10 to 21, a count
    // of 11.
    cairo_user_to_device(m_cr, &left, &top);
    cairo_user_to_device(m_cr, &right, &bottom);
    const double from = std::floor(std::min(down ? top : left, down ? bottom : right) * scale);
    const double to = std::ceil(std::max(down ? top : left, down ? bottom : right) * scale);
    const int count = static_cast<int>(to - from);
    // An empty span, or one wider than a bitmap may be, takes the general path.
    if (count <= 0 || count > static_cast<int>(m_factory->GetMaximumBitmapSize())) return false;

    // The colours of those rows, drawn by Cairo at the pixels' centres as
    // the fill would draw them.
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, down ? 1 : count, down ? count : 1);
    // Strip pixel i stands for device pixel from + i along the varying axis, so Cairo samples the
    // gradient at the same pixel centres as a fill on the target would.
    cairo_matrix_t stripToPattern;
    cairo_matrix_init_translate(&stripToPattern, down ? 0 : from, down ? from : 0);
    cairo_matrix_multiply(&stripToPattern, &stripToPattern, &toPattern);
    cairo_pattern_set_matrix(pattern, &stripToPattern);
    cairo_t* cr = cairo_create(strip);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The brush's own matrix is put back before anything can fail.
    cairo_pattern_set_matrix(pattern, &patternMatrix);
    cairo_surface_flush(strip);
    // If the strip could not be made, the fill is left to the general path.
    if (cairo_surface_status(strip) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(strip);
        return false;
    }
    const unsigned char* data = cairo_image_surface_get_data(strip);
    // In a column strip the pixels lie a stride apart; in a row strip they lie four bytes apart.
    const int step = down ? cairo_image_surface_get_stride(strip) : 4;
    const auto colour = [&](int i) { return *reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(i) * step); };

    // Each run of rows of one colour filled with it: a plain fill each, with
    // the rectangle's own edges (and antialiasing) and the target's clip.
    cairo_save(m_cr);
    // The save and restore keep the band fills' antialias mode, path and source out of the
    // target's state.
    cairo_set_antialias(m_cr, ToCairo(m_antialias));
    for (int first = 0; first < count;) {
        // Runs of equal colour merge: colours A, A, B over three rows make two fills, rows 0 to 2
        // and 2 to 3.
        const std::uint32_t pixel = colour(first);
        int end = first + 1;
        while (end < count && colour(end) == pixel) ++end;
        // The run's edges in user space.
        double a = (from + first) / scale;
        // Run edges go back from device pixels to device DIPs and then through the inverse CTM to
        // user space; without shear, the other coordinate does not affect the result.
        double b = (from + end) / scale;
        double unused = 0;
        if (down) {
            cairo_device_to_user(m_cr, &unused, &a);
            cairo_device_to_user(m_cr, &unused, &b);
        } else {
            cairo_device_to_user(m_cr, &a, &unused);
            cairo_device_to_user(m_cr, &b, &unused);
        }
        // Each band is cut to the rectangle, so the first and last bands keep its fractional
        // edges; min and max handle a transform that flips the axis.
        const double low = std::max(static_cast<double>(down ? rect.top : rect.left), std::min(a, b));
        const double high = std::min(static_cast<double>(down ? rect.bottom : rect.right), std::max(a, b));
        if (high > low) {
            cairo_new_path(m_cr);
            if (down)
                cairo_rectangle(m_cr, rect.left, low, rect.right - rect.left, high - low);
            else
                cairo_rectangle(m_cr, low, rect.top, high - low, rect.bottom - rect.top);
            // All stops are opaque, so the strip's premultiplied bytes equal the straight colour
            // and its alpha byte can be dropped.
            cairo_set_source_rgb(m_cr, ((pixel >> 16) & 0xFF) / 255.0, ((pixel >> 8) & 0xFF) / 255.0,
                                 (pixel & 0xFF) / 255.0);
            cairo_fill(m_cr);
        }
        first = end;
    }
    cairo_restore(m_cr);
    cairo_surface_destroy(strip);
    return true;
}

void RenderTarget::DrawRectangle(const RectF& rect, const Brush& brush, float strokeWidth)
{
    DrawGeometry(RectangleGeometry(rect), brush, strokeWidth);
}

void RenderTarget::FillRoundedRectangle(const RoundedRect& rect, const Brush& brush)
{
    FillGeometry(RoundedRectangleGeometry(rect), brush);
}

void RenderTarget::DrawRoundedRectangle(const RoundedRect& rect, const Brush& brush, float strokeWidth)
{
    DrawGeometry(RoundedRectangleGeometry(rect), brush, strokeWidth);
}

void RenderTarget::FillEllipse(const Ellipse& ellipse, const Brush& brush)
{
    FillGeometry(EllipseGeometry(ellipse), brush);
}

void RenderTarget::DrawEllipse(const Ellipse& ellipse, const Brush& brush, float strokeWidth)
{
    DrawGeometry(EllipseGeometry(ellipse), brush, strokeWidth);
}

void RenderTarget::FillGeometry(const Geometry& geometry, const Brush& brush)
{
    cairo_new_path(m_cr);
    geometry.AppendPath(m_cr);
    FillPath(geometry.GetFillMode(), brush);
}

void RenderTarget::DrawGeometry(const Geometry& geometry, const Brush& brush, float strokeWidth)
{
    cairo_new_path(m_cr);
    geometry.AppendPath(m_cr);
    StrokePath(brush, strokeWidth);
}

void RenderTarget::DrawLine(PointF from, PointF to, const Brush& brush, float strokeWidth)
{
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, from.x, from.y);
    cairo_line_to(m_cr, to.x, to.y);
    StrokePath(brush, strokeWidth);
}

namespace {

// The source area of the bitmap as a pattern that paints it onto the
// destination in user space; null for an empty area.
cairo_pattern_t* AreaPattern(const DeviceBitmap& bitmap, const RectF& from, const RectF& to,
                             InterpolationMode interpolation)
{
    // The source area, widened to whole pixels, as a surface of its own: the
    // padding then repeats the area's own edge pixels, never its neighbours'
    // in a larger bitmap.
    const double scale = bitmap.GetDpi() / kBaseDpi;
    // The source rectangle in the bitmap's DIPs becomes pixels, widened outward and clamped into
    // the bitmap: at 192 DPI a left edge of 10.3 DIPs gives floor(20.6) = 20.
    const SizeU pixels = bitmap.GetPixelSize();
    const double left = std::clamp(std::floor(from.left * scale), 0.0, static_cast<double>(pixels.width));
    const double top = std::clamp(std::floor(from.top * scale), 0.0, static_cast<double>(pixels.height));
    const double right = std::clamp(std::ceil(from.right * scale), left, static_cast<double>(pixels.width));
    const double bottom = std::clamp(std::ceil(from.bottom * scale), top, static_cast<double>(pixels.height));
    // No part of the source lies in the bitmap, so the caller draws nothing.
    if (right <= left || bottom <= top) return nullptr;
    // Cairo takes the area in the bitmap's DIPs (it keeps the bitmap's
    // scale) and rounds its pixel edges inwards: a hair wider keeps them on
    // the whole pixels meant.
    constexpr double kHair = 1e-6;
    cairo_surface_t* area =
        cairo_surface_create_for_rectangle(bitmap.GetSurface(), (left - kHair) / scale, (top - kHair) / scale,
                                           (right - left + 2 * kHair) / scale, (bottom - top + 2 * kHair) / scale);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(area);
    // The pattern holds its own reference to the sub-surface.
    cairo_surface_destroy(area);

    // User space to the area's DIPs: dest onto the source rectangle.
    cairo_matrix_t matrix;
    // Read right to left: a user point is moved by -to, scaled by the ratio of source size to
    // destination size, then moved into the sub-surface. With source {10, 0, 20, 10}, destination
    // {100, 0, 200, 100} and 96 DPI, user x 150 gives 50, then 5, and 5 in the sub-surface, which
    // starts at bitmap DIP 10: the middle of the source.
    cairo_matrix_init_translate(&matrix, from.left - left / scale, from.top - top / scale);
    cairo_matrix_scale(&matrix, (from.right - from.left) / (to.right - to.left),
                       (from.bottom - from.top) / (to.bottom - to.top));
    cairo_matrix_translate(&matrix, -to.left, -to.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    // Padding repeats the area's edge pixels beyond it, so filtering at the destination's edges
    // does not fade to transparent.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, ToCairo(interpolation));
    return pattern;
}

// A value within a thousandth of a pixel of a whole number counts as whole.
bool IsWhole(double value) { return std::abs(value - std::round(value)) < 1e-3; }

} // namespace

void RenderTarget::DrawBitmap(const DeviceBitmap& bitmap, const RectF* dest, float opacity,
                              InterpolationMode interpolation, const RectF* source)
{
    const SizeF size = bitmap.GetSize();
    const RectF from = source ? *source : RectF{0, 0, size.width, size.height};
    // Without a destination, the source's size is drawn at the origin.
    const RectF to = dest ? *dest : RectF{0, 0, from.right - from.left, from.bottom - from.top};
    if (IsEmpty(from) || IsEmpty(to)) return;
    // Only full opacity takes the exact copy or the kept picture; anything else is sampled and
    // painted with alpha.
    if (opacity >= 1 && DrawWholePixels(bitmap, from, to)) return;
    // Bitmaps made by CreateBitmap keep their pictures in their own cache, with no limit on its
    // size.
    if (opacity >= 1 && bitmap.m_fixedPixels &&
        DrawScaledPicture(bitmap, from, to, interpolation, bitmap.m_scaled, std::numeric_limits<std::size_t>::max()))
        return;

    cairo_pattern_t* pattern = AreaPattern(bitmap, from, to, interpolation);
    if (!pattern) return;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, to.left, to.top, to.right - to.left, to.bottom - to.top);
    cairo_set_antialias(m_cr, ToCairo(m_antialias));
    // The clip confines the padded pattern to the destination, with its edges antialiased in the
    // target's mode.
    cairo_clip(m_cr);
    cairo_set_source(m_cr, pattern);
    cairo_paint_with_alpha(m_cr, std::clamp(opacity, 0.0F, 1.0F));
    cairo_restore(m_cr);
    cairo_pattern_destroy(pattern);
}

void RenderTarget::DrawBitmap(const DeviceBitmap& bitmap, const RectF& dest, const RectF& source, ScaledPicture& kept,
                              std::size_t room)
{
    // This overload draws at full opacity with linear filtering and keeps its picture in the
    // caller's cache within room bytes; when that fails it falls back to the sampling overload.
    if (IsEmpty(source) || IsEmpty(dest) || DrawWholePixels(bitmap, source, dest)) return;
    if (DrawScaledPicture(bitmap, source, dest, InterpolationMode::Linear, kept, room)) return;
    DrawBitmap(bitmap, &dest, 1, InterpolationMode::Linear, &source);
}

bool RenderTarget::DrawScaledPicture(const DeviceBitmap& bitmap, const RectF& from, const RectF& to,
                                     InterpolationMode interpolation, ScaledPicture& kept, std::size_t room)
{
    // Only a pure translation keeps destination pixels aligned with a prescaled picture.
    if (m_transform.m11 != 1 || m_transform.m12 != 0 || m_transform.m21 != 0 || m_transform.m22 != 1) return false;
    const double scale = m_dpi / kBaseDpi;
    const double left = (to.left + m_transform.dx) * scale;
    const double top = (to.top + m_transform.dy) * scale;
    const double right = (to.right + m_transform.dx) * scale;
    const double bottom = (to.bottom + m_transform.dy) * scale;
    // The destination's edges must fall on whole device pixels, so the picture maps one to one
    // onto them.
    if (!IsWhole(left) || !IsWhole(top) || !IsWhole(right) || !IsWhole(bottom)) return false;
    const SizeU pixels{static_cast<std::uint32_t>(std::lround(right - left)),
                       static_cast<std::uint32_t>(std::lround(bottom - top))};
    // The destination's position is not part of the key, so the same picture serves the area
    // wherever it is drawn on whole pixels.
    const ScaledPicture::Key key{from, pixels, interpolation, m_dpi};
    cairo_surface_t* picture = kept.Get(key, room, [&]() -> cairo_surface_t* {
        cairo_pattern_t* pattern = AreaPattern(bitmap, from, to, interpolation);
        if (!pattern) return nullptr;
        // The picture is exactly the destination's pixel size and has the target's device scale,
        // so its user space is in DIPs.
        cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pixels.width),
                                                           static_cast<int>(pixels.height));
        cairo_surface_set_device_scale(made, scale, scale);
        // The target's user space, so that the pixels are sampled where the
        // target's would be.
        cairo_t* cr = cairo_create(made);
        cairo_translate(cr, -to.left, -to.top);
        // SOURCE copies the pattern's pixels, transparency included, into the new surface.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_pattern_destroy(pattern);
        if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(made);
            return nullptr;
        }
        return made;
    });
    // A null picture means a first ask, a picture larger than room, or a failed build; the caller
    // samples instead.
    if (!picture) return false;
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, to.left, to.top, to.right - to.left, to.bottom - to.top);
    cairo_clip(m_cr);
    // The picture is placed at the destination's corner and read with nearest filtering, since its
    // pixels already match the target's.
    cairo_set_source_surface(m_cr, picture, to.left, to.top);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    // Drops the reference Get added; the cache keeps its own.
    cairo_surface_destroy(picture);
    return true;
}

bool RenderTarget::DrawWholePixels(const DeviceBitmap& bitmap, const RectF& from, const RectF& to)
{
    const auto same = [](double a, double b) { return std::abs(a - b) < 1e-3; };
    // The direct copy needs the same DPI on both sides, a pure translation, and equal source and
    // destination sizes.
    if (bitmap.GetDpi() != m_dpi || m_transform.m11 != 1 || m_transform.m12 != 0 || m_transform.m21 != 0 ||
        m_transform.m22 != 1 || !same(from.right - from.left, to.right - to.left) ||
        !same(from.bottom - from.top, to.bottom - to.top))
        return false;
    const double scale = m_dpi / kBaseDpi;
    const SizeU pixels = bitmap.GetPixelSize();
    const double fromLeft = from.left * scale;
    const double fromTop = from.top * scale;
    // A source reaching outside the bitmap would need padding at its edges.
    if (fromLeft < 0 || fromTop < 0 || from.right * scale > pixels.width + 1e-3 ||
        from.bottom * scale > pixels.height + 1e-3)
        return false; // edges to extend
    // Every edge, in source and destination pixels, must be whole: at 144 DPI a source edge of 2
    // DIPs is pixel 3, while 2.5 DIPs is 3.75 and fails.
    for (const double edge : {fromLeft, fromTop, from.right * scale, from.bottom * scale, (to.left + m_transform.dx) * scale,
                              (to.top + m_transform.dy) * scale, (to.right + m_transform.dx) * scale,
                              (to.bottom + m_transform.dy) * scale})
        if (!IsWhole(edge)) return false;
    // Whole pixels onto whole pixels: the bitmap's own surface at a whole
    // pixel's offset, which Cairo copies row by row instead of sampling.
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, to.left, to.top, to.right - to.left, to.bottom - to.top);
    cairo_clip(m_cr);
    // The surface is offset so that the source's corner lands on the destination's; the offset is
    // rounded to a whole pixel and given back in DIPs.
    cairo_set_source_surface(m_cr, bitmap.GetSurface(), std::round((to.left - from.left) * scale) / scale,
                             std::round((to.top - from.top) * scale) / scale);
    cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    return true;
}

void RenderTarget::PushAxisAlignedClip(const RectF& rect, AntialiasMode mode)
{
    // Each push saves the context and records its kind, so pops can be matched and EndDraw can
    // unwind them.
    cairo_save(m_cr);
    m_pushed.push_back(Pushed::Clip);
    cairo_new_path(m_cr);
    if (mode == AntialiasMode::Aliased) {
        // The pixels whose centres lie inside, as a rectangle in device
        // pixels: each edge at ceil(edge - 0.5).
        double x1 = rect.left;
        // At 96 DPI, a left edge at device 10.4 becomes ceil(9.9) = 10, which includes pixel 10
        // with its centre at 10.5, while 10.6 becomes 11. A right edge at 20.5 becomes 20, so
        // pixel 19 is the last one inside.
        double y1 = rect.top;
        double x2 = rect.right;
        double y2 = rect.bottom;
        cairo_user_to_device(m_cr, &x1, &y1);
        cairo_user_to_device(m_cr, &x2, &y2);
        const double scale = m_dpi / kBaseDpi;
        const auto edge = [scale](double dips) { return std::ceil(dips * scale - 0.5) / scale; };
        const double left = edge(std::min(x1, x2));
        const double top = edge(std::min(y1, y2));
        const double right = edge(std::max(x1, x2));
        const double bottom = edge(std::max(y1, y2));
        // The rectangle is given in device DIPs under an identity matrix, and then the target's
        // transform returns; the path keeps its device position.
        cairo_identity_matrix(m_cr);
        // A reversed rectangle clips to nothing.
        cairo_rectangle(m_cr, left, top, std::max(0.0, right - left), std::max(0.0, bottom - top));
        ApplyTransform();
    } else {
        cairo_rectangle(m_cr, rect.left, rect.top, std::max(0.0F, rect.right - rect.left),
                        std::max(0.0F, rect.bottom - rect.top));
    }
    // The antialias mode decides whether the clip's edges are soft.
    cairo_set_antialias(m_cr, ToCairo(mode));
    cairo_clip(m_cr);
}

void RenderTarget::PopAxisAlignedClip() { Pop(Pushed::Clip); }

void RenderTarget::PushLayer(const LayerParameters& parameters, const Layer& layer)
{
    // A layer from another target records an error and pushes nothing; the matching pop then finds
    // nothing to pop, and the first error stands.
    if (layer.GetOwner() != this) {
        RecordError(D2DERR_WRONG_STATE);
        return;
    }
    cairo_save(m_cr);
    cairo_new_path(m_cr);
    cairo_set_antialias(m_cr, ToCairo(parameters.maskAntialiasMode));
    // Unbounded content (the usual -FLT_MAX to FLT_MAX) is kept within the
    // range Cairo's fixed-point coordinates hold.
    constexpr double kFar = 1 << 20;
    // kFar is 2^20; bounds beyond it are clamped, and reversed bounds clip everything.
    const RectF& bounds = parameters.contentBounds;
    const double left = std::clamp<double>(bounds.left, -kFar, kFar);
    const double top = std::clamp<double>(bounds.top, -kFar, kFar);
    cairo_rectangle(m_cr, left, top, std::max(0.0, std::clamp<double>(bounds.right, -kFar, kFar) - left),
                    std::max(0.0, std::clamp<double>(bounds.bottom, -kFar, kFar) - top));
    cairo_clip(m_cr);
    if (parameters.geometricMask) {
        // The mask is built under the mask transform on top of the target's transform;
        // ApplyTransform then resets the matrix, while the clip keeps the mask's shape.
        const cairo_matrix_t mask = ToCairo(parameters.maskTransform);
        cairo_transform(m_cr, &mask);
        parameters.geometricMask->AppendPath(m_cr);
        cairo_set_fill_rule(m_cr, parameters.geometricMask->GetFillMode() == FillMode::Winding
                                      ? CAIRO_FILL_RULE_WINDING
                                      : CAIRO_FILL_RULE_EVEN_ODD);
        // An empty geometry hides everything drawn in the layer.
        cairo_clip(m_cr);
        ApplyTransform();
    }
    // A translucent layer collects its drawing in a group, which is painted with the opacity when
    // the layer is popped; an opaque layer needs only the saved state.
    if (parameters.opacity < 1) {
        cairo_push_group(m_cr);
        m_pushed.push_back(Pushed::LayerGroup);
        // The group's own state restarts; keep the clip's paint opacity.
        m_layerOpacities.push_back(std::max(0.0F, parameters.opacity));
    } else {
        m_pushed.push_back(Pushed::Layer);
    }
}

void RenderTarget::PopLayer()
{
    // PopLayer pops whichever layer kind is on top; a clip on top makes the pop unbalanced.
    if (!m_pushed.empty() && m_pushed.back() == Pushed::LayerGroup) {
        Pop(Pushed::LayerGroup);
        return;
    }
    Pop(Pushed::Layer);
}

void RenderTarget::Pop(Pushed kind)
{
    // A pop that does not match the top of the stack records an error and changes nothing.
    if (m_pushed.empty() || m_pushed.back() != kind) {
        RecordError(D2DERR_PUSH_POP_UNBALANCED);
        return;
    }
    m_pushed.pop_back();
    if (kind == Pushed::LayerGroup) {
        // The group is painted with the layer's opacity while the layer's clips still hold, and
        // only then is the state restored.
        cairo_pop_group_to_source(m_cr);
        cairo_paint_with_alpha(m_cr, m_layerOpacities.back());
        m_layerOpacities.pop_back();
    }
    cairo_restore(m_cr);
    // cairo_restore brings back the matrix from push time; reapplying m_transform keeps any
    // SetTransform made while the push was open.
    ApplyTransform();
}

Bitmap RenderTarget::ReadPixels(const RectU* area) const { return ReadSurface(m_surface, area); }

BitmapView RenderTarget::PixelView() const
{
    // The view points into the surface's memory, so it stays valid only while the target lives;
    // later drawing shows in it after a flush.
    cairo_surface_flush(m_surface);
    return {reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(m_surface)),
            cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface),
            cairo_image_surface_get_stride(m_surface)};
}

HRESULT BitmapRenderTarget::GetBitmap(std::shared_ptr<DeviceBitmap>* bitmap) const
{
    // The bitmap shares the target's surface through a new reference, so later drawing into the
    // target changes the bitmap too.
    cairo_surface_flush(GetSurface());
    *bitmap = std::make_shared<DeviceBitmap>(cairo_surface_reference(GetSurface()), GetDpi());
    return S_OK;
}

} // namespace QvGfx
