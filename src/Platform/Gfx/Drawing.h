// The drawing layer: render targets, brushes, geometries, layers and bitmaps
// over Cairo image surfaces, with the meanings the renderers were written
// for. Coordinates are DIPs (1/96 inch); a target's surface has DPI/96
// pixels per DIP, set as Cairo's device scale, so every caller draws in DIPs
// and only the surface knows pixels.
//
// Pixels are CAIRO_FORMAT_ARGB32: premultiplied, alpha in the top byte and
// blue in the bottom one of a native word (B G R A in memory here), the
// layout of QvGfx::Bitmap.
//
// Like the interface it stands for, drawing calls report no result: the
// first failure is kept and EndDraw returns it. Creation calls return an
// HRESULT, and a factory's fault injector can make any of them (and EndDraw)
// fail, so callers' failure paths are testable.
#pragma once

#include "Platform/Gfx/Bitmap.h"
#include "Platform/Win/WinTypes.h"

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace QvGfx {

// The target must be made anew (its surface is gone or broken).
constexpr HRESULT D2DERR_RECREATE_TARGET = static_cast<HRESULT>(0x8899000C);
// A bitmap or target larger than the maximum bitmap size was asked for.
constexpr HRESULT D2DERR_MAX_TEXTURE_SIZE_EXCEEDED = static_cast<HRESULT>(0x8899001D);
// A call that the target's state does not allow (EndDraw without BeginDraw,
// a path geometry opened twice, a layer of another target).
constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001);
// Clips and layers pushed and popped out of order, or left pushed at EndDraw.
constexpr HRESULT D2DERR_PUSH_POP_UNBALANCED = static_cast<HRESULT>(0x88990016);

// The side length no bitmap or target may exceed, in pixels, unless the
// factory is told otherwise.
constexpr std::uint32_t kDefaultMaximumBitmapSize = 16384;

// A straight (not premultiplied) colour, each channel 0..1.
struct ColorF {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    friend bool operator==(const ColorF&, const ColorF&) = default;
};

struct PointF {
    float x = 0;
    float y = 0;
    friend bool operator==(const PointF&, const PointF&) = default;
};

struct SizeF {
    float width = 0;
    float height = 0;
    friend bool operator==(const SizeF&, const SizeF&) = default;
};

struct SizeU {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const SizeU&, const SizeU&) = default;
};

// left, top, right, bottom.
struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
    friend bool operator==(const RectF&, const RectF&) = default;
};

// Pixels: left and top included, right and bottom not.
struct RectU {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    friend bool operator==(const RectU&, const RectU&) = default;
};

struct PointU {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

struct RoundedRect {
    RectF rect;
    float radiusX = 0;
    float radiusY = 0;
};

struct Ellipse {
    PointF center;
    float radiusX = 0;
    float radiusY = 0;
};

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Matrix3x2 {
    float m11 = 1;
    float m12 = 0;
    float m21 = 0;
    float m22 = 1;
    float dx = 0;
    float dy = 0;

    static Matrix3x2 Identity() { return {}; }
    static Matrix3x2 Translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Matrix3x2 Scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    friend bool operator==(const Matrix3x2&, const Matrix3x2&) = default;
};

// How edges of geometry are drawn: with coverage antialiasing, or only the
// pixels whose centres lie inside.
enum class AntialiasMode { PerPrimitive = 0, Aliased = 1 };
// What a gradient or bitmap brush paints outside its range.
enum class ExtendMode { Clamp = 0, Wrap = 1, Mirror = 2 };
// Which points a self-overlapping figure covers: an odd number of crossings
// (the default), or a non-zero winding number.
enum class FillMode { Alternate = 0, Winding = 1 };
enum class FigureEnd { Open = 0, Closed = 1 };
enum class InterpolationMode { NearestNeighbor = 0, Linear = 1 };
// Whether a target keeps alpha, or is opaque and ignores it.
enum class AlphaMode { Premultiplied = 1, Ignore = 3 };

// The creation steps and EndDraw, as the fault injector sees them.
enum class GfxOperation {
    CreateTarget,
    CreateCompatibleTarget,
    CreateBitmap,
    CreateBrush,
    CreateGradientStops,
    CreateGeometry,
    CreateLayer,
    EndDraw,
};

// Asked before each operation with the pixel size involved (zero where no
// size applies); a failing HRESULT makes the operation fail with it.
using FaultInjector = std::function<HRESULT(GfxOperation operation, SizeU pixelSize)>;

class RenderTarget;
class BitmapRenderTarget;
class RectangleGeometry;
class RoundedRectangleGeometry;
class EllipseGeometry;
class PathGeometry;

// The settings shared by every target and geometry made from one factory.
// One factory serves one thread.
class Factory : public std::enable_shared_from_this<Factory> {
public:
    static std::shared_ptr<Factory> Create();

    void SetFaultInjector(FaultInjector injector) { m_injector = std::move(injector); }
    // S_OK, or what the injector answers for the operation.
    HRESULT CheckFault(GfxOperation operation, SizeU pixelSize) const;
    void SetMaximumBitmapSize(std::uint32_t pixels) noexcept { m_maximumBitmapSize = pixels; }
    std::uint32_t GetMaximumBitmapSize() const noexcept { return m_maximumBitmapSize; }

    // A target over a new transparent surface of the pixel size, at the DPI
    // (96 when the DPI is not positive). Fails with
    // D2DERR_MAX_TEXTURE_SIZE_EXCEEDED above the maximum bitmap size and
    // E_OUTOFMEMORY when the surface cannot be made.
    HRESULT CreateRenderTarget(SizeU pixelSize, float dpi, std::shared_ptr<BitmapRenderTarget>* target);

    HRESULT CreateRectangleGeometry(const RectF& rect, std::shared_ptr<RectangleGeometry>* geometry) const;
    HRESULT CreateRoundedRectangleGeometry(const RoundedRect& rect,
                                           std::shared_ptr<RoundedRectangleGeometry>* geometry) const;
    HRESULT CreateEllipseGeometry(const Ellipse& ellipse, std::shared_ptr<EllipseGeometry>* geometry) const;
    HRESULT CreatePathGeometry(std::shared_ptr<PathGeometry>* geometry) const;

private:
    Factory() = default;

    FaultInjector m_injector;
    std::uint32_t m_maximumBitmapSize = kDefaultMaximumBitmapSize;
};

// ---- bitmaps -----------------------------------------------------------------------------

// A bitmap area drawn at a scaled size onto whole device pixels, kept for
// later drawings of the same area at the same size, which copy it: made the
// second time in a row that drawing is asked for (the first time it is
// drawn as it is), so that drawings that change every time never pay for a
// picture. Safe to use from several threads.
class ScaledPicture {
public:
    // The source area, the size in device pixels, the filter and the
    // target's DPI.
    struct Key {
        RectF from;
        SizeU size;
        InterpolationMode interpolation;
        float dpi;
        bool operator==(const Key&) const = default;
    };

    ScaledPicture() = default;
    ~ScaledPicture();
    ScaledPicture(const ScaledPicture&) = delete;
    ScaledPicture& operator=(const ScaledPicture&) = delete;

    // The kept picture for the drawing (a new reference), made by make when
    // the drawing was the last one asked for too and the picture needs at
    // most room bytes; null when there is none.
    cairo_surface_t* Get(const Key& key, std::size_t room, const std::function<cairo_surface_t*()>& make);
    void Drop();
    // The bytes of the kept picture's pixels.
    std::size_t Bytes() const;

private:
    mutable std::mutex m_lock;
    std::optional<Key> m_last;
    cairo_surface_t* m_picture = nullptr; // of m_last
};

// Pixels a target can draw: a Cairo image surface with its DPI. A bitmap
// taken from a bitmap target shares the target's surface and sees what is
// drawn there afterwards. A bitmap of fixed pixels (made from pixels, and
// changed only by its Copy functions) drawn opaque twice in a row at the
// same scaled size keeps that scaled picture (one), which later drawings
// copy.
class DeviceBitmap {
public:
    // Takes one reference of the surface.
    DeviceBitmap(cairo_surface_t* surface, float dpi, bool fixedPixels = false);
    ~DeviceBitmap();
    DeviceBitmap(const DeviceBitmap&) = delete;
    DeviceBitmap& operator=(const DeviceBitmap&) = delete;

    SizeU GetPixelSize() const;
    // The pixel size in DIPs at the bitmap's DPI.
    SizeF GetSize() const;
    float GetDpi() const noexcept { return m_dpi; }

    // Copies pixels of the given layout into the area starting at dest (the
    // whole bitmap from (0, 0) when null); rows are pitch bytes apart. The
    // area must lie inside the bitmap (E_INVALIDARG otherwise).
    HRESULT CopyFromMemory(const RectU* dest, const std::uint32_t* pixels, std::uint32_t pitch);
    // Copies the source area (the whole source when null) of another bitmap
    // to dest (the origin when null); the areas must fit (E_INVALIDARG).
    HRESULT CopyFromBitmap(const PointU* dest, const DeviceBitmap& source, const RectU* sourceArea);
    // The pixels of the area (the whole bitmap when null), clipped to the
    // bitmap.
    Bitmap ReadPixels(const RectU* area = nullptr) const;

    cairo_surface_t* GetSurface() const noexcept { return m_surface; }

    // Scaled pictures made so far, of all bitmaps and kept areas.
    static std::uint64_t ScaledPicturesMade();

private:
    friend class RenderTarget;

    cairo_surface_t* m_surface;
    float m_dpi;
    const bool m_fixedPixels;
    mutable ScaledPicture m_scaled; // a bitmap may be drawn on several threads
};

// ---- brushes -----------------------------------------------------------------------------

class Brush {
public:
    virtual ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    void SetOpacity(float opacity) noexcept { m_opacity = opacity; }
    float GetOpacity() const noexcept { return m_opacity; }
    // Maps brush space to the user space it paints in.
    void SetTransform(const Matrix3x2& transform);
    const Matrix3x2& GetTransform() const noexcept { return m_transform; }

    // The Cairo pattern the brush paints with (its transform applied; the
    // opacity is applied by the target).
    cairo_pattern_t* GetPattern() const noexcept { return m_pattern; }

protected:
    // Takes the pattern's reference.
    explicit Brush(cairo_pattern_t* pattern);
    // The pattern's matrix from brush space (before the brush transform).
    void SetPatternSpace(const cairo_matrix_t& userToPattern);

private:
    void ApplyMatrix() const;

    cairo_pattern_t* m_pattern;
    cairo_matrix_t m_patternSpace;
    float m_opacity = 1;
    Matrix3x2 m_transform;
};

class SolidColorBrush final : public Brush {
public:
    explicit SolidColorBrush(const ColorF& color);
    const ColorF& GetColor() const noexcept { return m_color; }

private:
    ColorF m_color;
};

struct GradientStop {
    float position = 0;
    ColorF color;
};

// Gradient stops as the gradient brushes use them: sorted by position (stable
// for equal positions) and confined to 0..1. Stops outside that range are
// replaced by stops at 0 and 1 with the colour interpolated there, since
// Cairo would clamp their positions and move their colours.
class GradientStopCollection {
public:
    GradientStopCollection(std::span<const GradientStop> stops, ExtendMode extend);

    const std::vector<GradientStop>& GetStops() const noexcept { return m_stops; }
    ExtendMode GetExtendMode() const noexcept { return m_extend; }

    // Adds the stops and the extend mode to a gradient pattern. Colours are
    // interpolated between sRGB values as they are, not linearised.
    void ApplyTo(cairo_pattern_t* pattern) const;

private:
    std::vector<GradientStop> m_stops;
    ExtendMode m_extend;
};

// Stops confined to 0..1 as GradientStopCollection keeps them.
std::vector<GradientStop> NormalizeGradientStops(std::span<const GradientStop> stops);

class LinearGradientBrush final : public Brush {
public:
    LinearGradientBrush(PointF start, PointF end, const GradientStopCollection& stops);
};

// An elliptical radial gradient: the unit circle pattern scaled to the radii
// by the pattern matrix. The gradient starts at centre + originOffset and
// reaches its last stop on the ellipse.
class RadialGradientBrush final : public Brush {
public:
    RadialGradientBrush(PointF center, PointF originOffset, float radiusX, float radiusY,
                        const GradientStopCollection& stops);
};

// A bitmap painted at its DIP size from the brush-space origin.
class BitmapBrush final : public Brush {
public:
    BitmapBrush(const DeviceBitmap& bitmap, ExtendMode extendX, ExtendMode extendY, InterpolationMode interpolation);
};

// ---- geometries --------------------------------------------------------------------------

class Geometry {
public:
    virtual ~Geometry();
    // Appends the geometry to the current path of the context.
    virtual void AppendPath(cairo_t* cr) const = 0;
    virtual FillMode GetFillMode() const { return FillMode::Alternate; }
};

class RectangleGeometry final : public Geometry {
public:
    explicit RectangleGeometry(const RectF& rect) : m_rect(rect) {}
    void AppendPath(cairo_t* cr) const override;

private:
    RectF m_rect;
};

class RoundedRectangleGeometry final : public Geometry {
public:
    explicit RoundedRectangleGeometry(const RoundedRect& rect) : m_rect(rect) {}
    void AppendPath(cairo_t* cr) const override;

private:
    RoundedRect m_rect;
};

class EllipseGeometry final : public Geometry {
public:
    explicit EllipseGeometry(const Ellipse& ellipse) : m_ellipse(ellipse) {}
    void AppendPath(cairo_t* cr) const override;

private:
    Ellipse m_ellipse;
};

class GeometrySink;

// Filled figures of straight lines. Opened once for writing through its
// sink; it is drawn only after the sink has been closed.
class PathGeometry final : public Geometry {
public:
    // D2DERR_WRONG_STATE when opened before.
    HRESULT Open(std::shared_ptr<GeometrySink>* sink);
    void AppendPath(cairo_t* cr) const override;
    FillMode GetFillMode() const override { return m_fillMode; }
    std::size_t GetFigureCount() const noexcept { return m_figures.size(); }

private:
    friend class GeometrySink;
    struct Figure {
        std::vector<PointF> points;
        bool closed = false;
    };

    bool m_opened = false;
    bool m_closed = false;
    FillMode m_fillMode = FillMode::Alternate;
    std::vector<Figure> m_figures;
};

class GeometrySink {
public:
    explicit GeometrySink(PathGeometry& path) : m_path(path) {}
    void SetFillMode(FillMode mode);
    void BeginFigure(PointF start);
    void AddLine(PointF point);
    void AddLines(std::span<const PointF> points);
    void EndFigure(FigureEnd end);
    // D2DERR_WRONG_STATE when a figure is still open or the sink was closed.
    HRESULT Close();

private:
    PathGeometry& m_path;
    bool m_inFigure = false;
    bool m_closed = false;
};

// ---- layers ------------------------------------------------------------------------------

// A layer's content is clipped to its bounds and to its geometric mask and
// drawn with its opacity.
struct LayerParameters {
    RectF contentBounds{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                        std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    std::shared_ptr<const Geometry> geometricMask;
    AntialiasMode maskAntialiasMode = AntialiasMode::PerPrimitive;
    Matrix3x2 maskTransform;
    float opacity = 1;
};

// The resource a layer is pushed with; it belongs to the target that made it.
class Layer {
public:
    explicit Layer(const RenderTarget* owner) : m_owner(owner) {}
    const RenderTarget* GetOwner() const noexcept { return m_owner; }

private:
    const RenderTarget* m_owner;
};

// ---- targets -----------------------------------------------------------------------------

class RenderTarget {
public:
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Drawing happens between BeginDraw and EndDraw. EndDraw returns the
    // first failure since BeginDraw (a Cairo error, an unbalanced push or an
    // injected fault) and leaves the clip, transform and layers clean.
    void BeginDraw();
    HRESULT EndDraw();

    void Clear(const ColorF& color);
    void SetTransform(const Matrix3x2& transform);
    Matrix3x2 GetTransform() const { return m_transform; }
    void SetAntialiasMode(AntialiasMode mode) noexcept { m_antialias = mode; }
    AntialiasMode GetAntialiasMode() const noexcept { return m_antialias; }

    // DIPs.
    SizeF GetSize() const;
    SizeU GetPixelSize() const;
    float GetDpi() const noexcept { return m_dpi; }
    std::uint32_t GetMaximumBitmapSize() const { return m_factory->GetMaximumBitmapSize(); }
    const std::shared_ptr<Factory>& GetFactory() const noexcept { return m_factory; }

    HRESULT CreateSolidColorBrush(const ColorF& color, std::shared_ptr<SolidColorBrush>* brush);
    HRESULT CreateGradientStopCollection(std::span<const GradientStop> stops, ExtendMode extend,
                                         std::shared_ptr<GradientStopCollection>* collection);
    HRESULT CreateLinearGradientBrush(PointF start, PointF end, const GradientStopCollection& stops,
                                      std::shared_ptr<LinearGradientBrush>* brush);
    HRESULT CreateRadialGradientBrush(PointF center, PointF originOffset, float radiusX, float radiusY,
                                      const GradientStopCollection& stops, std::shared_ptr<RadialGradientBrush>* brush);
    HRESULT CreateBitmapBrush(const DeviceBitmap& bitmap, ExtendMode extendX, ExtendMode extendY,
                              InterpolationMode interpolation, std::shared_ptr<BitmapBrush>* brush);
    // A bitmap holding a copy of the pixels, at the DPI given (96 when not
    // positive, so one pixel is one DIP).
    HRESULT CreateBitmap(const Bitmap& pixels, float dpi, std::shared_ptr<DeviceBitmap>* bitmap);
    // The same over the pixels' own memory, which the bitmap takes (the
    // pixels are left empty); nothing is taken when it fails.
    HRESULT CreateBitmap(Bitmap&& pixels, float dpi, std::shared_ptr<DeviceBitmap>* bitmap);
    // A transparent target of the DIP size at this target's DPI (this
    // target's size when the size is empty), with this target's antialias
    // mode. An opaque one (alpha ignored, read as 255) draws onto others
    // as a plain copy of its pixels.
    HRESULT CreateCompatibleRenderTarget(SizeF size, std::shared_ptr<BitmapRenderTarget>* target,
                                         AlphaMode alpha = AlphaMode::Premultiplied);
    HRESULT CreateLayer(std::shared_ptr<Layer>* layer);

    void FillRectangle(const RectF& rect, const Brush& brush);
    // Strokes are centred on the outline.
    void DrawRectangle(const RectF& rect, const Brush& brush, float strokeWidth = 1);
    void FillRoundedRectangle(const RoundedRect& rect, const Brush& brush);
    void DrawRoundedRectangle(const RoundedRect& rect, const Brush& brush, float strokeWidth = 1);
    void FillEllipse(const Ellipse& ellipse, const Brush& brush);
    void DrawEllipse(const Ellipse& ellipse, const Brush& brush, float strokeWidth = 1);
    void FillGeometry(const Geometry& geometry, const Brush& brush);
    void DrawGeometry(const Geometry& geometry, const Brush& brush, float strokeWidth = 1);
    void DrawLine(PointF from, PointF to, const Brush& brush, float strokeWidth = 1);

    // Draws the source area of the bitmap (the whole bitmap when null, in the
    // bitmap's DIPs) into dest (the bitmap's size at the origin when null).
    // Edge pixels are extended, not faded, and the drawing is clipped to dest.
    void DrawBitmap(const DeviceBitmap& bitmap, const RectF* dest = nullptr, float opacity = 1,
                    InterpolationMode interpolation = InterpolationMode::Linear, const RectF* source = nullptr);
    // DrawBitmap, opaque and linear, of pixels that the caller knows to stay
    // what they are while kept holds their scaled picture (an area of a
    // bitmap that changes elsewhere); a new picture is kept only within
    // room bytes.
    void DrawBitmap(const DeviceBitmap& bitmap, const RectF& dest, const RectF& source, ScaledPicture& kept,
                    std::size_t room);

    // An aliased clip covers the whole pixels whose centres lie inside.
    void PushAxisAlignedClip(const RectF& rect, AntialiasMode mode);
    void PopAxisAlignedClip();
    void PushLayer(const LayerParameters& parameters, const Layer& layer);
    void PopLayer();

    // The Cairo context in DIPs, with the target's transform, clips and
    // layers, for drawing that has no call here (text, SVG). A caller leaves
    // it as it found it (cairo_save/cairo_restore).
    cairo_t* GetCairo() const noexcept { return m_cr; }
    // The pixels drawn so far.
    Bitmap ReadPixels(const RectU* area = nullptr) const;
    // The target's own pixels, without a copy: valid until the next drawing
    // on the target or its end.
    BitmapView PixelView() const;

protected:
    RenderTarget(std::shared_ptr<Factory> factory, cairo_surface_t* surface, float dpi);

    cairo_surface_t* GetSurface() const noexcept { return m_surface; }

private:
    enum class Pushed { Clip, Layer, LayerGroup };

    // Keeps the first failure for EndDraw.
    void RecordError(HRESULT hr);
    HRESULT CheckFault(GfxOperation operation, SizeU pixelSize = {}) const;
    // Fills or strokes the context's current path with the brush, in the
    // target's antialias mode, and clears the path.
    void FillPath(FillMode mode, const Brush& brush);
    void StrokePath(const Brush& brush, float strokeWidth);
    void PaintWithBrush(const Brush& brush, bool fill);
    // DrawBitmap of whole pixels onto whole pixels at one scale, opaque:
    // false (nothing drawn) for any other drawing.
    bool DrawWholePixels(const DeviceBitmap& bitmap, const RectF& from, const RectF& to);
    // FillRectangle with an opaque linear gradient that changes along one
    // device axis only: its colours worked out for one row (or column) of
    // pixels, then each run of one colour filled plainly; false (nothing
    // drawn) for any other fill.
    bool FillAlongAxis(const RectF& rect, const Brush& brush);
    // DrawBitmap scaled onto whole pixels, opaque, from the kept scaled
    // picture: false (nothing drawn) without one.
    bool DrawScaledPicture(const DeviceBitmap& bitmap, const RectF& from, const RectF& to,
                           InterpolationMode interpolation, ScaledPicture& kept, std::size_t room);
    void Pop(Pushed kind);
    void ApplyTransform();

    std::shared_ptr<Factory> m_factory;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
    float m_dpi;
    Matrix3x2 m_transform;
    AntialiasMode m_antialias = AntialiasMode::PerPrimitive;
    bool m_drawing = false;
    HRESULT m_error = S_OK;
    std::vector<Pushed> m_pushed;
    std::vector<float> m_layerOpacities; // of the pushed layers drawn as groups
};

// A target over its own surface, whose pixels can be taken as a bitmap.
class BitmapRenderTarget final : public RenderTarget {
public:
    BitmapRenderTarget(std::shared_ptr<Factory> factory, cairo_surface_t* surface, float dpi)
        : RenderTarget(std::move(factory), surface, dpi)
    {
    }

    // The bitmap that shares the target's surface.
    HRESULT GetBitmap(std::shared_ptr<DeviceBitmap>* bitmap) const;
};

} // namespace QvGfx
