/*
 * Draws slides and their objects with a 2D graphics device, either into a fixed-size picture whose
 * animated GIFs stand still or into a window-sized target whose finished frames go to a frame
 * presenter. Initialize makes the factory and then the render target. PreloadSlideImages caches
 * each object's picture and sizes a square atlas for animated GIFs, which CreateDeviceResources
 * builds when one is needed. RenderSlide draws the background of the master slide (or of the slide
 * itself), then the master's objects and the slide's objects in list order; each object is drawn
 * as fill, shape-masked picture, text, ticker and border, filtered by pass so static and changing
 * objects can be drawn apart. Brushes are cached by ARGB value and, with the picture and text
 * resources, are dropped when the device target is discarded or resized, while text and pictures
 * are delegated to the owned text and picture renderers.
 */
#include "Common/render/Direct2DRenderer.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/ColorsAndFills.h"
#include "Lib/model/Design.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/PlayedSlide.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextDocument.h"
#include "Lib/model/Ticker.h"
#include "Utils/Log.h"
#include "Utils/PathUtils.h"
#include "Utils/SettingsRecords.h"
#include "Utils/TextUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace QvCommon {

namespace {

using QvGfx::AntialiasMode;
using QvGfx::ColorF;
using QvGfx::PointF;
using QvGfx::RectF;

constexpr DWORD kRenderingLog = 0x20;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// The GIF atlas is halved on refusal while it is larger than this.
constexpr unsigned kSmallestAtlasRetry = 100;

// Writes nothing when there is no global log.
void LogRendering(const char* text)
{
    if (g_pLog) g_pLog->Write(kRenderingLog, text);
}

int Nearest(double value) { return QvUtils::RoundHalfAwayFromZero(value); }

// Packs the channels as 0xAARRGGBB: Argb(255, 0, 0, 255) gives 0xFF0000FF.
std::uint32_t Argb(BYTE alpha, BYTE red, BYTE green, BYTE blue)
{
    return (std::uint32_t{alpha} << 24) | (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
}

std::uint32_t ArgbOf(const QvLib::ColorWithAlpha& color)
{
    // A colour without an RGB value becomes opaque white, and its own alpha is ignored.
    const auto rgb = color.GetColor();
    return rgb ? Argb(color.GetAlpha(), rgb->GetRed(), rgb->GetGreen(), rgb->GetBlue()) : kWhite;
}

ColorF ColorOf(std::uint32_t argb)
{
    // Each byte is divided by 255, and the channels go out in red, green, blue, alpha order. For
    // example, 0x80FF0000 gives red 1, green 0, blue 0 and alpha about 0.502.
    const auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0F; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

// A display object of the pass: static objects in pass 1, the others in
// pass 2, all in pass 0.
bool InPass(int pass, bool isStatic)
{
    if (pass == kPassStatic) return isStatic;
    if (pass == kPassDynamic) return !isStatic;
    return true;
}

int ShapeOf(const ObjectBase& object)
{
    // Only an Object carries a shape, so any other display object is drawn as a rectangle.
    // RenderSlideObject relies on this when it casts a polygon to Object.
    const auto* shaped = dynamic_cast<const Object*>(&object);
    return shaped ? shaped->GetShape() : SHAPE_RECTANGLE;
}

// The object's border width in DIPs; *kind gets the border's kind.
int BorderWidth(const ObjectBase& object, QvLib::ISlideWindowInfo* window, std::int32_t* kind)
{
    std::int32_t thickness = 0;
    object.GetBorder(*kind, thickness);
    // A border kind of 0 keeps the raw thickness unscaled, while a shown border is scaled by the
    // horizontal scale for every side and is at least 1 wide. For example, thickness 2 at a scale
    // of 0.4 gives 2 × 10 × 0.4 = 8.
    return *kind != 0 ? std::max(1, Nearest(thickness * 10.0 * window->GetScaleX())) : thickness;
}

// Where an object's fill and picture go: inside half its border.
RectF InnerRect(const RectF& outer, int borderWidth)
{
    // This is integer division: a width of 5 insets each side by 2, and a width of 1 insets
    // nothing.
    const auto half = static_cast<float>(borderWidth / 2);
    return {outer.left + half, outer.top + half, outer.right - half, outer.bottom - half};
}

// The object's rectangle on the slide.
RectF OuterRect(const ObjectBase& object, const RectF& slideRect)
{
    // Object coordinates are relative to the slide, so only the slide's top-left is added and
    // nothing is scaled here.
    return {slideRect.left + static_cast<float>(object.GetLeft()), slideRect.top + static_cast<float>(object.GetTop()),
            slideRect.left + static_cast<float>(object.GetRight()),
            slideRect.top + static_cast<float>(object.GetBottom())};
}

// The background fill of the slide's object, made drawable: no fill becomes
// a plain fill and a fill without colours gets blue. The change is kept, so
// it is made in the object's own design: a design other slides use stays as
// it is.
FillSpec* DrawableBackgroundFill(ObjectBase& background)
{
    FillSpec* fill = background.GetStateFill();
    // A missing fill comes back as null, and a fill that already has a type and colours comes back
    // untouched; only the others are edited.
    if (!fill || (fill->GetType() != FILL_NONE && !fill->GetColors().empty())) return fill;
    QvLib::DesignObject& own = background.GetDesignManager()->EnsureOwnDesign();
    const int state = background.GetDisplayState();
    // A fill not already held by the own design for this state or for the normal state is copied
    // into it for this state, so the edits below land on that copy.
    if (fill != own.GetFill(state) && fill != own.GetFill(QvLib::OBJECT_STATE_NORMAL)) {
        own.SetFill(state, std::make_unique<FillSpec>(*fill));
        fill = own.GetFill(state);
    }
    if (fill->GetType() == FILL_NONE) fill->SetType(FILL_PLAIN);
    if (fill->GetColors().empty()) fill->AddColor(std::make_shared<QvLib::ColorWithAlpha>(0, 0, 255, 255));
    return fill;
}

// Runs the object's picture drawing with its static flag, which the picture
// renderer clears for a picture that changes by itself.
void RenderObjectImage(ISlideImageRenderer& images, ObjectBase& object, const RectF& dest, const RectF& reference,
                       int pass, QvGfx::RenderTarget* target, QvGfx::BitmapRenderTarget* gifTarget)
{
    ImagePart* part = object.GetImagePart();
    if (!part) return;
    // The picture renderer works on a local copy of the pass and of this flag. Only the flag is
    // written back, and only by clearing it.
    bool isStatic = object.IsBelowTicker();
    images.RenderImage(part, dest, reference, object.GetDisplayState(), &pass, &isStatic, object.GetName(), target,
                       gifTarget);
    if (!isStatic) object.ClearBelowTickerFlag();
}

// The one document an object's text is drawn from: its text part's,
// brought up to date (built again only when its texts or style changed, so
// its layout stays), else that of its clock, time display or widget.
QvLib::TextDocument* DrawnTextDocument(const ObjectBase& object)
{
    if (QvLib::TextDocument* built = object.BuildTextDocument()) return built;
    return object.GetTextDocument();
}

// Per-primitive antialiasing while it lives, for curved and polygonal shapes.
class SmoothShapes {
public:
    // The previous mode is saved even when no smoothing is asked and is restored on destruction,
    // so nested uses and early returns leave the target as they found it.
    SmoothShapes(QvGfx::RenderTarget* target, bool smooth) : m_target(target), m_saved(target->GetAntialiasMode())
    {
        if (smooth) target->SetAntialiasMode(AntialiasMode::PerPrimitive);
    }
    ~SmoothShapes() { m_target->SetAntialiasMode(m_saved); }
    SmoothShapes(const SmoothShapes&) = delete;
    SmoothShapes& operator=(const SmoothShapes&) = delete;

private:
    QvGfx::RenderTarget* m_target;
    AntialiasMode m_saved;
};

// A layer masked by the geometry while it lives; nothing when the layer
// cannot be made.
class MaskLayer {
public:
    MaskLayer(QvGfx::RenderTarget* target, std::shared_ptr<const QvGfx::Geometry> mask) : m_target(target)
    {
        // A null mask pushes nothing, which is how rectangles draw their pictures unmasked.
        if (!mask) return;
        std::shared_ptr<QvGfx::Layer> layer;
        const HRESULT hr = target->CreateLayer(&layer);
        if (FAILED(hr)) {
            QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::RenderSlideObject:CreateLayer");
            return;
        }
        QvGfx::LayerParameters parameters;
        parameters.geometricMask = std::move(mask);
        // Until Pop or destruction, everything drawn is clipped to the mask geometry.
        target->PushLayer(parameters, *layer);
        m_pushed = true;
    }
    ~MaskLayer() { Pop(); }
    MaskLayer(const MaskLayer&) = delete;
    MaskLayer& operator=(const MaskLayer&) = delete;

    // This ends the mask early, and the flag makes a later Pop or the destructor do nothing.
    void Pop()
    {
        if (m_pushed) m_target->PopLayer();
        m_pushed = false;
    }

private:
    QvGfx::RenderTarget* m_target;
    bool m_pushed = false;
};

} // namespace

// The picture renderer keeps its own pixel size and DPI, draws smooth edges and is given no
// presenter.
Direct2DRenderer::Direct2DRenderer(unsigned width, unsigned height, float dpi,
                                   std::unique_ptr<ISlideImageRenderer> images,
                                   std::unique_ptr<ISlideTextRenderer> text)
    : m_images(std::move(images)), m_text(std::move(text)), m_isPictureRenderer(true), m_width(width), m_height(height),
      m_dpi(dpi), m_antialias(AntialiasMode::PerPrimitive)
{
    // A picture is a moment: its GIFs stand still.
    m_images->SetAnimatedGifsEnabled(false);
}

// The window renderer takes its size and DPI from the presenter each time a target is made, and it
// draws aliased edges.
Direct2DRenderer::Direct2DRenderer(IFramePresenter* presenter, std::unique_ptr<ISlideImageRenderer> images,
                                   std::unique_ptr<ISlideTextRenderer> text)
    : m_images(std::move(images)), m_text(std::move(text)), m_presenter(presenter), m_isPictureRenderer(false),
      m_antialias(AntialiasMode::Aliased)
{
    m_images->SetAnimatedGifsEnabled(true);
}

// Drops the device objects, the caches and the render target before the owned renderers are
// destroyed.
Direct2DRenderer::~Direct2DRenderer() { DiscardDeviceResources(); }

// Order matters here: the text renderer is linked to this renderer first, and the factory must
// exist before the device target is made from it. Device creation is skipped when the factory step
// fails.
HRESULT Direct2DRenderer::Initialize()
{
    m_text->SetRenderer(this);
    HRESULT hr = CreateDeviceIndependentResources();
    if (SUCCEEDED(hr)) hr = CreateDeviceResources();
    return hr;
}

void Direct2DRenderer::SetWicUtility(WicUtility* utility)
{
    // A picture renderer cannot make its target until this is set; CreateDeviceResources returns
    // S_FALSE without it.
    m_wicUtility = utility;
    m_images->SetWicUtility(utility);
}

void Direct2DRenderer::SetFontFiles(const ChannelModel& channel) { m_text->SetFontFiles(channel); }

HRESULT Direct2DRenderer::CreateDeviceIndependentResources()
{
    m_factory = QvGfx::Factory::Create();
    return m_text->CreateDeviceIndependentResources();
}

HRESULT Direct2DRenderer::CreateDeviceResources()
{
    LogRendering("Direct2DRenderer::CreateDeviceResources");
    // Repeated calls keep an existing target, and the GIF atlas target is made again only after it
    // was dropped and while an atlas size is known.
    if (!m_renderTarget) {
        QvGfx::SizeU size{m_width, m_height};
        float dpi = m_dpi;
        const wchar_t* step = L"Direct2DRenderer::CreateDeviceResources:CreateWicBitmapRenderTarget";
        if (m_isPictureRenderer) {
            if (!m_wicUtility) {
                LogRendering("Direct2DRenderer::CreateDeviceResources: WicUtility is NULL");
                // S_FALSE counts as success for SUCCEEDED, so callers must also check that a
                // target exists, as RenderSlideToBitmap does.
                return S_FALSE;
            }
        } else {
            const SIZE client = m_presenter->GetClientSize();
            // A negative client size is clamped to 0 before the unsigned conversion.
            size = {static_cast<std::uint32_t>(std::max<LONG>(client.cx, 0)),
                    static_cast<std::uint32_t>(std::max<LONG>(client.cy, 0))};
            dpi = m_presenter->GetDpi();
            step = L"Direct2DRenderer::CreateDeviceResources:CreateHwndRenderTarget";
        }
        const HRESULT hr = m_factory->CreateRenderTarget(size, dpi, &m_renderTarget);
        if (FAILED(hr)) {
            QvUtils::ReportHResultFailure(hr, step);
            return hr;
        }
        // A new target gets the renderer's antialiasing: per-primitive for pictures and aliased
        // for windows.
        m_renderTarget->SetAntialiasMode(m_antialias);
    }
    // The atlas size comes from PreloadSlideImages; while it is 0, no GIF target is made.
    if (!m_gifTarget && m_atlasSize != 0) CreateAnimatedGifTarget();
    return S_OK;
}

void Direct2DRenderer::CreateAnimatedGifTarget()
{
    LogRendering("Direct2DRenderer::CreateDeviceResources:Create m_animatedGifRenderTarget");
    if (g_pLog)
        g_pLog->Printf(kRenderingLog, "Direct2DRenderer::CreateDeviceResources: Maximum Bitmap Size %f",
                       static_cast<double>(m_atlasSize));
    // A device that refuses the size gets half of it, down to a small atlas.
    for (;;) {
        const auto side = static_cast<float>(m_atlasSize);
        const HRESULT hr = m_renderTarget->CreateCompatibleRenderTarget({side, side}, &m_gifTarget);
        if (SUCCEEDED(hr)) break;
        QvUtils::ReportHResultFailure(
            hr, L"Direct2DRenderer::CreateDeviceResources:CreateCompatibleRenderTarget Animated Gif");
        const bool refused = hr == E_OUTOFMEMORY || hr == QvGfx::D2DERR_MAX_TEXTURE_SIZE_EXCEEDED;
        // Any other error stops at once, and a refused size stops once the size is 100 or less.
        // From 1600 the tries are 1600, 800, 400, 200 and 100, and m_atlasSize keeps the last size
        // tried.
        if (!refused || m_atlasSize <= kSmallestAtlasRetry) break;
        m_atlasSize /= 2;
    }
    if (g_pLog) g_pLog->Printf(kRenderingLog, "Maximum Bitmap Size %f", static_cast<double>(m_atlasSize));
    // When every try failed, the GIF target stays null, and that null target is what the picture
    // renderer is later handed.
    if (!m_gifTarget && g_pLog)
        g_pLog->Write("Direct2DRenderer::CreateDeviceResources: AnimatedGifRenderTarget is null");
}

void Direct2DRenderer::DiscardDeviceResourcesNotResizable()
{
    // Drops what belongs to the current device target but leaves the picture and layout caches
    // that ClearResourceCaches empties.
    LogRendering("Direct2DRenderer::DiscardDeviceResourcesNotResizable");
    m_brushes.clear();
    m_images->ClearBitmaps();
    m_text->DiscardDeviceResources();
    m_gifTarget.reset();
}

void Direct2DRenderer::DiscardDeviceResources()
{
    // Everything goes, in this order: device objects, then caches, then the target itself, which
    // the next CreateDeviceResources makes again.
    LogRendering("Direct2DRenderer::DiscardDeviceResources");
    DiscardDeviceResourcesNotResizable();
    ClearResourceCaches();
    m_renderTarget.reset();
}

void Direct2DRenderer::ClearResourceCaches()
{
    m_images->ClearCaches();
    m_brushes.clear();
    m_text->ClearLayoutCache();
}

void Direct2DRenderer::OnResize(unsigned width, unsigned height)
{
    LogRendering("Direct2DRenderer::OnResize");
    // Only a window renderer resizes, since a picture keeps the size it was made with; an
    // unchanged pixel size does nothing.
    if (m_isPictureRenderer || !m_renderTarget) return;
    if (m_renderTarget->GetPixelSize() == QvGfx::SizeU{width, height}) return;
    // The GIF atlas target is dropped as well, so CreateDeviceResources rebuilds it when next
    // called while an atlas size is known.
    DiscardDeviceResourcesNotResizable();
    m_renderTarget.reset();
    const HRESULT hr = m_factory->CreateRenderTarget({width, height}, m_presenter->GetDpi(), &m_renderTarget);
    // On failure the target stays null, and CreateDeviceResources makes it again from the client
    // size later.
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::OnResize");
        return;
    }
    m_renderTarget->SetAntialiasMode(m_antialias);
    // The whole window is repainted, because nothing has been drawn on the new target yet.
    m_presenter->InvalidateAll();
}

HRESULT Direct2DRenderer::EndDraw(const RECT* dirty)
{
    // A failed EndDraw returns before anything is presented.
    HRESULT hr = m_renderTarget->EndDraw();
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::EndDraw");
        return hr;
    }
    // With a presenter, the finished frame is taken as a bitmap and handed over with the dirty
    // rectangle.
    if (m_presenter) {
        std::shared_ptr<QvGfx::DeviceBitmap> frame;
        hr = m_renderTarget->GetBitmap(&frame);
        if (SUCCEEDED(hr)) hr = m_presenter->Present(*frame, dirty);
    }
    return hr;
}

void Direct2DRenderer::LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height, int* width,
                                  QvLib::ISlideWindowInfo* window)
{
    m_text->LayoutText(rect, document, fitMode, height, width, window);
}

// ---- brushes -------------------------------------------------------------------------

std::shared_ptr<QvGfx::SolidColorBrush> Direct2DRenderer::BrushFor(std::uint32_t argb, QvGfx::RenderTarget* target)
{
    // Brushes are cached by ARGB value alone, so the first target that asks for a colour makes its
    // brush and later calls reuse it. With a null target, only a brush already in the cache can be
    // returned.
    if (const auto found = m_brushes.find(argb); found != m_brushes.end()) return found->second;
    if (!target) return nullptr;
    std::shared_ptr<QvGfx::SolidColorBrush> brush;
    const HRESULT hr = target->CreateSolidColorBrush(ColorOf(argb), &brush);
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::GetBrush");
        return nullptr;
    }
    // A failed creation is not cached, so the next call tries again.
    m_brushes.emplace(argb, brush);
    return brush;
}

std::shared_ptr<QvGfx::SolidColorBrush> Direct2DRenderer::GetBrush(COLORREF color, QvGfx::RenderTarget* target)
{
    // COLORREF is 0x00BBGGRR.
    const auto byte = [color](int shift) { return static_cast<BYTE>((color >> shift) & 0xFF); };
    // For example, 0x000000FF gives Argb(255, 0xFF, 0, 0) = 0xFFFF0000, which is opaque red; the
    // COLORREF's top byte is ignored.
    return BrushFor(Argb(255, byte(0), byte(8), byte(16)), target);
}

std::shared_ptr<QvGfx::SolidColorBrush> Direct2DRenderer::GetBrush(const QvLib::IColor& color,
                                                                   QvGfx::RenderTarget* target)
{
    // A colour without alpha is always opaque.
    return BrushFor(Argb(255, color.GetRed(), color.GetGreen(), color.GetBlue()), target);
}

std::shared_ptr<QvGfx::SolidColorBrush> Direct2DRenderer::GetBrush(const QvLib::ColorWithAlpha& color,
                                                                   QvGfx::RenderTarget* target)
{
    // Alpha is kept, and a colour without RGB becomes opaque white.
    return BrushFor(ArgbOf(color), target);
}

// ---- slides --------------------------------------------------------------------------

void Direct2DRenderer::PreloadSlideImages(const std::shared_ptr<Slide>& slide)
{
    if (!slide) return;
    std::vector<ObjectBase*> objects;
    // The slide's own object comes first, then its display objects; master slide objects are not
    // preloaded here.
    if (const auto own = slide->GetSlideObject()) objects.push_back(own.get());
    for (const auto& object : slide->GetDisplayObjects())
        objects.push_back(object.get());

    unsigned animated = 0;
    unsigned maxWidth = 0;
    unsigned maxHeight = 0;
    for (ObjectBase* object : objects) {
        ImagePart* part = object->GetImagePart();
        // The picture renderer is handed maxWidth and maxHeight to update, and it returns true for
        // each picture counted as animated.
        if (part &&
            m_images->AddBitmapToCache(part, object->GetDisplayState(), m_renderTarget.get(), &maxWidth, &maxHeight))
            ++animated;
    }
    // A square of GIFs, each with a gap of 5; the atlas only grows.
    const auto perSide = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(animated))));
    // For example, 5 animated GIFs with the largest at 120 × 80 give ceil(sqrt 5) = 3 per side,
    // and 3 × (120 + 5) = 375.
    const std::uint64_t needed = perSide * (std::uint64_t{std::max(maxWidth, maxHeight)} + 5);
    if (animated != 0 && needed > m_atlasSize) {
        // The size is capped at 32 bits. Dropping the GIF target makes CreateDeviceResources build
        // one of the new size.
        m_atlasSize = static_cast<unsigned>(std::min<std::uint64_t>(needed, 0xFFFFFFFFu));
        m_gifTarget.reset();
    }
}

void Direct2DRenderer::RenderSlide(const std::shared_ptr<Slide>& slide, const ChannelModel* channel, const RectF* clip,
                                   const RectF& slideRect, QvLib::ISlideWindowInfo* window, int pass,
                                   QvGfx::RenderTarget* target)
{
    if (!slide || !target) return;
    // A letterboxed slide keeps to its area.
    const bool clipped = slideRect.left > 0 || slideRect.top > 0;
    if (clipped) target->PushAxisAlignedClip(slideRect, AntialiasMode::PerPrimitive);

    // The background comes from the master slide when the channel has one, and otherwise from the
    // slide. With a master, the slide's own background object is not drawn.
    Slide* master = channel ? channel->GetMasterSlide(*slide) : nullptr;
    const Slide& backgroundSlide = master ? *master : *slide;
    const std::shared_ptr<Object> background = backgroundSlide.GetSlideObject();
    if (background && InPass(pass, background->IsBelowTicker())) {
        ImagePart* image = background->GetImagePart();
        // A picture set not to fit whose file exists on disk covers the whole slide, so the fill
        // under it is skipped.
        const bool imageFillsSlide =
            image && image->IsNotFit() &&
            QvUtils::FileExistsW(image->GetImageSource(background->GetDisplayState()).GetString(), true);
        if (!imageFillsSlide) {
            if (const FillSpec* fill = DrawableBackgroundFill(*background))
                FillShape(fill->GetType(), slideRect, 0, 0, *fill, SHAPE_RECTANGLE, target, {}, 0, 0);
        }
        // The background picture uses the slide rectangle both as its destination and as its
        // reference.
        RenderObjectImage(*m_images, *background, slideRect, slideRect, pass, target, m_gifTarget.get());
        const QvLib::SlideObjectList& objects = backgroundSlide.GetDisplayObjects();
        // Background text gets counter 0 and is laid out against the display objects of the slide
        // that gave the background.
        RenderText(DrawnTextDocument(*background), slideRect, *background, 0, objects, window, target);
    }

    // Counters start at 1 and run on from the master's objects into the slide's. Every object is
    // counted, drawn or not, so an object keeps the same number in each pass.
    int counter = 1;
    if (master) RenderSlideObjects(*master, counter, clip, slideRect, window, pass, target);
    RenderSlideObjects(*slide, counter, clip, slideRect, window, pass, target);
    if (clipped) target->PopAxisAlignedClip();
}

void Direct2DRenderer::RenderSlideObjects(const Slide& slide, int& counter, const RectF* clip, const RectF& slideRect,
                                          QvLib::ISlideWindowInfo* window, int pass, QvGfx::RenderTarget* target)
{
    const QvLib::SlideObjectList& objects = slide.GetDisplayObjects();
    for (const auto& object : objects) {
        if (InPass(pass, object->IsBelowTicker()))
            RenderSlideObject(*object, counter, clip, objects, slideRect, window, pass, target);
        ++counter;
    }
}

void Direct2DRenderer::RenderSlideObject(ObjectBase& object, int counter, const RectF* clip,
                                         const QvLib::SlideObjectList& displayList, const RectF& slideRect,
                                         QvLib::ISlideWindowInfo* window, int pass, QvGfx::RenderTarget* target)
{
    // Hidden objects, objects with invalid coordinates, and empty or inverted rectangles draw
    // nothing.
    if (object.IsHidden() || !object.AreCoordinatesValid()) return;
    const RectF outer = OuterRect(object, slideRect);
    if (outer.left >= outer.right || outer.top >= outer.bottom) return;

    std::int32_t borderKind = 0;
    const int width = BorderWidth(object, window, &borderKind);
    const RectF inner = InnerRect(outer, width);
    const double scaleX = window->GetScaleX();
    const double scaleY = window->GetScaleY();
    const SIZE corners = object.GetCornerSize();
    // Corner sizes are in design units: ×10 and the window scale give DIPs, and half of that is
    // the radius. For example, 20 at a scale of 0.5 gives 20 × 10 × 0.5 × 0.5 = 50.
    const auto rx = static_cast<float>(Nearest(corners.cx * 10.0 * scaleX * 0.5));
    const auto ry = static_cast<float>(Nearest(corners.cy * 10.0 * scaleY * 0.5));

    // Skips an object whose inner rectangle lies wholly outside the clip; an object that only
    // touches its edge still draws.
    if (clip &&
        (inner.left > clip->right || inner.top > clip->bottom || clip->left > inner.right || clip->top > inner.bottom))
        return;

    const int shape = ShapeOf(object);
    std::vector<POINT> points;
    // ShapeOf returns SHAPE_POLY only for an Object, so this cast holds.
    if (shape == SHAPE_POLY) points = static_cast<const Object&>(object).GetPolygonPoints();

    // The draw order is fill, masked picture, text, ticker, and then the border over them all.
    if (const FillSpec* fill = object.GetStateFill())
        FillShape(fill->GetType(), inner, rx, ry, *fill, shape, target, points, slideRect.left, slideRect.top);

    // The picture is clipped to the shape.
    std::shared_ptr<const QvGfx::Geometry> outline;
    // Rectangles get no outline, so their picture is not masked.
    if (shape == SHAPE_ROUNDRECT) {
        std::shared_ptr<QvGfx::RoundedRectangleGeometry> rounded;
        const HRESULT hr = m_factory->CreateRoundedRectangleGeometry({inner, rx, ry}, &rounded);
        QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::RenderSlideObject:CreateRoundedRectangleGeometry");
        outline = rounded;
    } else if (shape == SHAPE_ELLIPSE) {
        std::shared_ptr<QvGfx::EllipseGeometry> ellipse;
        const PointF center{(inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2};
        const HRESULT hr = m_factory->CreateEllipseGeometry(
            {center, (inner.right - inner.left) / 2, (inner.bottom - inner.top) / 2}, &ellipse);
        QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::RenderSlideObject:CreateEllipseGeometry");
        outline = ellipse;
    } else if (shape == SHAPE_POLY) {
        outline = CreatePolygonGeometry(points, slideRect.left, slideRect.top);
    }
    {
        // The scope pops the mask before the text and the border, so those are drawn unmasked.
        MaskLayer layer(target, outline);
        RenderObjectImage(*m_images, object, inner, slideRect, pass, target, m_gifTarget.get());
    }

    RenderText(DrawnTextDocument(object), inner, object, counter, displayList, window, target);
    RenderTicker(inner, object, window, target);

    if (width > 0)
        DrawBorder(object, borderKind, static_cast<float>(width), outer, inner, rx, ry, shape, points, slideRect,
                   target);
}

bool Direct2DRenderer::DynamicObjectCoversOpaquely(const Slide& slide, const ChannelModel* channel, const RectF& area,
                                                   const RectF& slideRect, QvLib::ISlideWindowInfo* window,
                                                   const QvGfx::RenderTarget& target) const
{
    // Without a window the border width cannot be scaled, so the answer is no.
    if (!window) return false;
    // Every pixel the area touches, in DIPs.
    const double scale = target.GetDpi() / 96.0;
    // Rounds the area outward to whole device pixels. At 144 DPI the scale is 1.5: a left of 10.3
    // DIPs gives floor(15.45) = 15 pixels, which is back to 10 DIPs, and a right of 20.1 gives
    // ceil(30.15) = 31 pixels, about 20.67 DIPs.
    const RectF pixels{static_cast<float>(std::floor(area.left * scale) / scale),
                       static_cast<float>(std::floor(area.top * scale) / scale),
                       static_cast<float>(std::ceil(area.right * scale) / scale),
                       static_cast<float>(std::ceil(area.bottom * scale) / scale)};
    const auto covers = [&pixels](const RectF& rect) {
        return rect.left <= pixels.left && rect.top <= pixels.top && rect.right >= pixels.right &&
               rect.bottom >= pixels.bottom;
    };
    // A letterboxed slide keeps to its area: outside it the layer shows.
    if (!covers(slideRect)) return false;
    const auto coveredBy = [&](const ObjectBase& object) {
        // Static-pass objects, hidden objects, objects with invalid coordinates and non-rectangles
        // never count.
        if (object.IsBelowTicker() || object.IsHidden() || !object.AreCoordinatesValid() ||
            ShapeOf(object) != SHAPE_RECTANGLE)
            return false;
        const FillSpec* fill = object.GetStateFill();
        // The fill must draw a single opaque colour: either a plain fill or a one-colour fill,
        // with its first colour at alpha 255. This matches the solid brush FillShape uses for
        // those fills, so gradients never count.
        if (!fill || fill->GetType() == FILL_NONE || fill->GetColors().empty() ||
            (fill->GetColors().size() != 1 && fill->GetType() != FILL_PLAIN) ||
            fill->GetColors().front()->GetAlpha() != 255)
            return false;
        std::int32_t borderKind = 0;
        // The inner rectangle, where the fill is drawn, must cover the snapped area on its own.
        return covers(InnerRect(OuterRect(object, slideRect), BorderWidth(object, window, &borderKind)));
    };
    const Slide* master = channel ? channel->GetMasterSlide(slide) : nullptr;
    // Master objects are checked before the slide's, and one covering object is enough.
    for (const Slide* drawn : {master, &slide}) {
        if (!drawn) continue;
        for (const auto& object : drawn->GetDisplayObjects())
            if (coveredBy(*object)) return true;
    }
    return false;
}

void Direct2DRenderer::DrawBorder(const ObjectBase& object, int borderKind, float width, const RectF& outer,
                                  const RectF& inner, float rx, float ry, int shape, std::span<const POINT> points,
                                  const RectF& slideRect, QvGfx::RenderTarget* target)
{
    const auto color = object.GetBorderColor();
    // A border without its own colour is black, and a brush that cannot be made skips the border.
    const auto brush = color ? GetBrush(*color, target) : BrushFor(kBlack, target);
    if (!brush) return;
    {
        // Smoothing applies only to non-rectangles, and it is restored before the highlight is
        // drawn.
        SmoothShapes smooth(target, shape != SHAPE_RECTANGLE);
        switch (shape) {
        case SHAPE_ROUNDRECT:
            target->DrawRoundedRectangle({inner, rx, ry}, *brush, width);
            break;
        case SHAPE_ELLIPSE: {
            const PointF center{(outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2};
            // The radii run from the outer centre to the inner edges.
            target->DrawEllipse({center, center.x - inner.left, center.y - inner.top}, *brush, width);
            break;
        }
        case SHAPE_POLY:
            // A polygon whose geometry cannot be made draws no border.
            if (const auto polygon = CreatePolygonGeometry(points, slideRect.left, slideRect.top))
                target->DrawGeometry(*polygon, *brush, width);
            break;
        default:
            target->DrawRectangle(inner, *brush, width);
            break;
        }
    }
    // Raised and sunken borders light the upper-left half of the outline.
    if (borderKind != 2 && borderKind != 3) return;
    // The highlight is a white rectangle stroke on the inner rectangle for every shape. It is
    // masked to the triangle formed by the outer top-left, top-right and bottom-left corners.
    const PointF triangle[] = {{outer.left, outer.top}, {outer.right, outer.top}, {outer.left, outer.bottom}};
    const auto highlight = BrushFor(kWhite, target);
    MaskLayer layer(target, CreatePathGeometryFromPoints(triangle, QvGfx::FillMode::Winding));
    if (highlight) target->DrawRectangle(inner, *highlight, width);
}

void Direct2DRenderer::FillShape(int kind, const RectF& rect, float rx, float ry, const FillSpec& fill, int shape,
                                 QvGfx::RenderTarget* target, std::span<const POINT> points, float offsetX,
                                 float offsetY)
{
    const FillSpec::ColorList& colors = fill.GetColors();
    // A fill with no type or no colours draws nothing.
    if (kind == FILL_NONE || colors.empty()) return;

    std::shared_ptr<QvGfx::Brush> brush;
    // A plain fill or a single colour uses the first colour as a solid brush. Gradients therefore
    // have at least two colours, so last is at least 1 and the offsets below never divide by zero.
    if (colors.size() == 1 || kind == FILL_PLAIN) {
        brush = GetBrush(*colors.front(), target);
    } else {
        std::vector<QvGfx::GradientStop> stops;
        const std::size_t last = colors.size() - 1;
        for (std::size_t i = 0; i <= last; ++i) {
            // The radial fill runs from its last colour at the centre.
            const QvLib::ColorWithAlpha& color = *colors[kind == 4 ? last - i : i];
            // Stops are spread evenly: three colours give offsets 0, 0.5 and 1.
            stops.push_back({static_cast<float>(i) / static_cast<float>(last), ColorOf(ArgbOf(color))});
        }
        std::shared_ptr<QvGfx::GradientStopCollection> collection;
        // If the stops cannot be made, nothing is filled.
        if (FAILED(target->CreateGradientStopCollection(stops, QvGfx::ExtendMode::Clamp, &collection))) return;
        // A failed brush creation leaves a null brush, which is checked before filling.
        const auto linear = [&](PointF from, PointF to) -> std::shared_ptr<QvGfx::Brush> {
            std::shared_ptr<QvGfx::LinearGradientBrush> made;
            target->CreateLinearGradientBrush(from, to, *collection, &made);
            return made;
        };
        // Kind 1 runs top to bottom, 2 left to right, 6 top-left to bottom-right and 10 top-right
        // to bottom-left. Any multi-colour kind without a case here draws nothing.
        switch (kind) {
        case 1:
            brush = linear({0, rect.top}, {0, rect.bottom});
            break;
        case 2:
            brush = linear({rect.left, 0}, {rect.right, 0});
            break;
        case 6:
            brush = linear({rect.left, rect.top}, {rect.right, rect.bottom});
            break;
        case 10:
            brush = linear({rect.right, rect.top}, {rect.left, rect.bottom});
            break;
        case 4: {
            std::shared_ptr<QvGfx::RadialGradientBrush> radial;
            // The radial gradient is centred on the rectangle with radii of half its width and
            // half its height, and its origin offset is zero.
            target->CreateRadialGradientBrush({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, {},
                                              (rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2, *collection,
                                              &radial);
            brush = radial;
            break;
        }
        case 3:
            // Draws straight into the rectangle and returns, skipping the shape switch below.
            FillFromEdges(rect, linear, target);
            return;
        default:
            return;
        }
    }
    if (!brush) return;

    SmoothShapes smooth(target, shape != SHAPE_RECTANGLE);
    switch (shape) {
    case SHAPE_ROUNDRECT:
        target->FillRoundedRectangle({rect, rx, ry}, *brush);
        break;
    case SHAPE_ELLIPSE:
        target->FillEllipse({{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2},
                             (rect.right - rect.left) / 2,
                             (rect.bottom - rect.top) / 2},
                            *brush);
        break;
    case SHAPE_POLY:
        // Polygon points are relative to the slide, and the offsets move them onto the target.
        if (const auto polygon = CreatePolygonGeometry(points, offsetX, offsetY))
            target->FillGeometry(*polygon, *brush);
        break;
    default:
        target->FillRectangle(rect, *brush);
        break;
    }
}

void Direct2DRenderer::FillFromEdges(const RectF& rect, const LinearBrushMaker& linear, QvGfx::RenderTarget* target)
{
    // Four gradients from the edges to the centre: the halves top and
    // bottom, then the side triangles over them. The shape is not applied.
    SmoothShapes smooth(target, true);
    // For example, a rectangle of 0..200 × 0..100 has its centre at (100, 50), so the top half
    // covers 0..50 and fades towards the centre line.
    const float cx = (rect.left + rect.right) / 2;
    const float cy = (rect.top + rect.bottom) / 2;
    if (const auto brush = linear({0, rect.top}, {0, cy}))
        target->FillRectangle({rect.left, rect.top, rect.right, cy}, *brush);
    if (const auto brush = linear({0, rect.bottom}, {0, cy}))
        target->FillRectangle({rect.left, cy, rect.right, rect.bottom}, *brush);
    // Each triangle joins the centre to two corners of one side. With the example above, the left
    // triangle is (100, 50), (0, 0), (0, 100), shaded from x 0 to 100.
    const PointF leftSide[] = {{cx, cy}, {rect.left, rect.top}, {rect.left, rect.bottom}};
    const PointF rightSide[] = {{cx, cy}, {rect.right, rect.top}, {rect.right, rect.bottom}};
    const auto brushLeft = linear({rect.left, 0}, {cx, 0});
    const auto left = CreatePathGeometryFromPoints(leftSide, QvGfx::FillMode::Alternate);
    if (brushLeft && left) target->FillGeometry(*left, *brushLeft);
    const auto brushRight = linear({rect.right, 0}, {cx, 0});
    const auto right = CreatePathGeometryFromPoints(rightSide, QvGfx::FillMode::Alternate);
    if (brushRight && right) target->FillGeometry(*right, *brushRight);
}

std::shared_ptr<QvGfx::PathGeometry> Direct2DRenderer::CreatePolygonGeometry(std::span<const POINT> points,
                                                                             float offsetX, float offsetY) const
{
    std::vector<PointF> moved;
    moved.reserve(points.size());
    // Points are integers relative to the slide, and each one is moved by the offset.
    for (const POINT& point : points)
        moved.push_back({static_cast<float>(point.x) + offsetX, static_cast<float>(point.y) + offsetY});
    return CreatePathGeometryFromPoints(moved, QvGfx::FillMode::Alternate);
}

std::shared_ptr<QvGfx::PathGeometry> Direct2DRenderer::CreatePathGeometryFromPoints(std::span<const PointF> points,
                                                                                    QvGfx::FillMode mode) const
{
    std::shared_ptr<QvGfx::PathGeometry> path;
    std::shared_ptr<QvGfx::GeometrySink> sink;
    HRESULT hr = m_factory->CreatePathGeometry(&path);
    if (SUCCEEDED(hr)) hr = path->Open(&sink);
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"Direct2DRenderer::CreatePathGeometryFromPoints");
        // Returns null only when the path or its sink cannot be made; callers then skip drawing.
        return nullptr;
    }
    sink->SetFillMode(mode);
    // Fewer than three points enclose nothing: the path stays empty.
    if (points.size() > 2) {
        sink->BeginFigure(points.front());
        sink->AddLines(points.subspan(1));
        sink->EndFigure(QvGfx::FigureEnd::Closed);
    }
    // The sink is closed even for an empty path, so the geometry comes back either way.
    sink->Close();
    return path;
}

// ---- text and tickers ----------------------------------------------------------------

void Direct2DRenderer::RenderText(QvLib::TextDocument* document, const RectF& rect, ObjectBase& object, int counter,
                                  const QvLib::SlideObjectList& displayList, QvLib::ISlideWindowInfo* window,
                                  QvGfx::RenderTarget* target)
{
    m_text->DrawObjectText(document, rect, object, counter, displayList, window, target);
}

void Direct2DRenderer::PrepareTickerLines(ObjectBase& object, QvLib::ISlideWindowInfo* window)
{
    std::array<int, 4> design{};
    // The four design edges come from the object's logical values, and a missing one throws.
    for (int edge = QvLib::EdgeA; edge <= QvLib::EdgeD; ++edge) {
        const std::optional<int>& value = object.GetLogical(static_cast<QvLib::EdgeIndex>(edge));
        if (!value) QvUtils::ThrowNullableNotSet();
        design[edge] = *value;
    }
    const double scale = window->GetScaleY();
    // A negative vertical scale skips layout, and RenderTicker then draws nothing either.
    if (scale < 0) return;
    // The lines are laid out, measured and placed in DIPs, so their box is
    // the design rectangle scaled as the window scales it.
    const double scaleX = window->GetScaleX();
    // For example, design edges 0, 0, 1000, 200 at a horizontal scale of 0.5 and a vertical scale
    // of 0.4 give a box 500 wide and 80 high.
    const RECT box{Nearest(design[0] * scaleX), Nearest(design[1] * scale), Nearest(design[2] * scaleX),
                   Nearest(design[3] * scale)};
    const int boxWidth = box.right - box.left;
    const int boxHeight = box.bottom - box.top;

    QvLib::TickerObject& ticker = *object.GetTickerInstance();
    const int direction = ticker.GetDirection();
    // 1 top, 0 centre, 2 bottom; a rising ticker enters from the bottom.
    const int justification =
        direction == QvLib::TICKER_BOTTOM_TOP ? 2 : object.GetDesignManager()->GetVerticalJustify();
    for (const auto& line : ticker.GetLines()) {
        // Each line is laid out once, and a line without a document is skipped and never drawn.
        if (line->laidOut || !line->document) continue;
        QvLib::TextDocument& document = *line->document;
        // A document is also laid out only once, with the justification and scale it has at that
        // time.
        if (!document.laidOut) {
            document.verticalJustification = justification;
            document.scale = scale;
            m_text->LayoutDocument(box, &document, scale);
        }
        const int layoutHeight = document.GetLayoutHeight();
        // A rising line spans the box width and its whole layout height. Its textHeight is capped
        // at the box height, and RenderTicker uses it for the distance the line travels.
        if (direction == QvLib::TICKER_BOTTOM_TOP) {
            line->width = static_cast<float>(boxWidth);
            line->height = static_cast<float>(layoutHeight);
            line->textHeight = static_cast<float>(std::min(layoutHeight, boxHeight));
        } else if (direction == QvLib::TICKER_RIGHT_LEFT) {
            // Places a sideways line vertically. With a box 80 high and a layout 40 high, centre
            // gives 20, bottom gives 40 and top gives 0.
            document.verticalOffset = justification == 0   ? (boxHeight - layoutHeight) / 2
                                      : justification == 2 ? boxHeight - layoutHeight
                                                           : 0;
            // A gap of 100 design units follows every item.
            line->width = static_cast<float>(Nearest(document.GetLayoutWidth() + 100 * scale));
            line->height = static_cast<float>(boxHeight);
        }
        line->laidOut = true;
    }
}

void Direct2DRenderer::RenderTicker(const RectF& inner, ObjectBase& object, QvLib::ISlideWindowInfo* window,
                                    QvGfx::RenderTarget* target)
{
    const std::shared_ptr<QvLib::TickerObject> ticker = object.GetTickerInstance();
    // An object with no ticker, or a window with a negative vertical scale, draws nothing.
    if (!ticker || window->GetScaleY() < 0) return;
    PrepareTickerLines(object, window);

    // Lines are placed in the object's own coordinates, without the slide offset; dx and dy below
    // move them onto the target.
    const int x1 = object.GetLeft();
    const int y1 = object.GetTop();
    const int x2 = object.GetRight();
    const int y2 = object.GetBottom();
    // The repaint thread moves the ticker meanwhile: the frame is drawn from
    // one reading of its movement, and only a restart is handed back.
    const QvLib::TickerObject::Motion motion = ticker->GetMotion();
    const float position = motion.position;
    const QvLib::TickerObject::LineList& lines = ticker->GetLines();
    bool newLineNeeded = false;
    bool firstMovedOut = false;

    if (ticker->GetDirection() == QvLib::TICKER_RIGHT_LEFT && !lines.empty()) {
        float x = static_cast<float>(lines.front()->startsAtRight ? x2 : x1) - position;
        for (const auto& line : lines) {
            if (!line->laidOut) continue;
            line->x = Nearest(x);
            line->y = y1;
            x += line->width;
            // x only grows along the list, so this is set exactly when the first placed line ends
            // left of the object's left edge.
            if (static_cast<float>(x1) > x) firstMovedOut = true;
        }
        // When the last line is placed and its end has come inside the box, a gap would follow it,
        // so the next item is added after drawing.
        newLineNeeded = lines.back()->laidOut && static_cast<float>(x2) > x;
    } else if (ticker->GetDirection() == QvLib::TICKER_BOTTOM_TOP && !lines.empty()) {
        QvLib::TickerLineObject& first = *lines.front();
        if (first.laidOut) {
            const float boxHeight = static_cast<float>(y2 - y1);
            const float moved = (first.textHeight + boxHeight) * position;
            // The first line counts as gone only while scrolling out, and only once it has moved
            // its full height plus the box height.
            if (motion.phase == QvLib::TICKER_SCROLLING_OUT && moved >= first.height + boxHeight) {
                firstMovedOut = true;
                newLineNeeded = true;
            }
            first.x = x1;
            first.y = Nearest(static_cast<float>(y2) - moved);
        }
    }
    // The motion read above is handed back, so the restart uses the same reading this frame was
    // placed with.
    if (firstMovedOut) ticker->RestartMotion(motion);

    // Lines are drawn where the object's rectangle lies now, inside it.
    const float dx = inner.left - static_cast<float>(x1);
    const float dy = inner.top - static_cast<float>(y1);
    // The aliased clip to the inner rectangle cuts entering and leaving lines at the object's
    // inside edge.
    target->PushAxisAlignedClip(inner, AntialiasMode::Aliased);
    for (const auto& line : lines) {
        if (!line->laidOut) continue;
        const POINT origin{Nearest(line->x + dx), Nearest(line->y + dy)};
        // The line id lets the text renderer keep that line's layout between frames, and the
        // layout is dropped when the line is removed below.
        m_text->DrawDocument(line->document.get(), &origin, target, &line->id);
    }
    target->PopAxisAlignedClip();

    // Lines are added and removed only after drawing, so the list does not change while it is
    // walked.
    if (newLineNeeded) {
        ticker->StepItem();
        ticker->AddLine(false, false);
    }
    if (firstMovedOut) {
        m_text->RemoveCachedLayout(lines.front()->id);
        ticker->RemoveFirstLine();
    }
}

// ---- whole slides --------------------------------------------------------------------

std::shared_ptr<QvGfx::DeviceBitmap> Direct2DRenderer::RenderSlideToBitmap(const std::shared_ptr<Slide>& slide,
                                                                           const ChannelModel* channel,
                                                                           const RectF& slideRect,
                                                                           QvLib::ISlideWindowInfo* window)
{
    // Makes the device target first if needed. A picture renderer without a WIC utility gets
    // S_FALSE and no target, which is why the target is checked as well.
    if (FAILED(CreateDeviceResources()) || !m_renderTarget) return nullptr;
    std::shared_ptr<QvGfx::BitmapRenderTarget> picture;
    // The slide is drawn into a separate compatible target, so the main target's contents are left
    // alone.
    const HRESULT created = m_renderTarget->CreateCompatibleRenderTarget({}, &picture);
    if (FAILED(created)) {
        QvUtils::ReportHResultFailure(created, L"Direct2DRenderer::RenderSlideToBitmap:CreateCompatibleRenderTarget");
        return nullptr;
    }
    if (!slide) return nullptr;
    picture->BeginDraw();
    picture->SetTransform(QvGfx::Matrix3x2::Identity());
    // The picture is cleared to opaque black and drawn with every pass, so static and changing
    // objects end up in the one bitmap.
    picture->Clear({0, 0, 0, 1});
    RenderSlide(slide, channel, nullptr, slideRect, window, kPassAll, picture.get());
    QvUtils::ReportHResultFailure(picture->EndDraw(), L"Direct2DRenderer::RenderSlideToBitmap:EndDraw");
    std::shared_ptr<QvGfx::DeviceBitmap> bitmap;
    const HRESULT taken = picture->GetBitmap(&bitmap);
    QvUtils::ReportHResultFailure(taken, L"Direct2DRenderer::RenderSlideToBitmap:GetBitmap");
    return SUCCEEDED(taken) ? bitmap : nullptr;
}

std::shared_ptr<QvGfx::Bitmap> Direct2DRenderer::RenderSlideToWicBitmap(const std::shared_ptr<Slide>& slide,
                                                                        const ChannelModel* channel,
                                                                        const RectF& slideRect,
                                                                        QvLib::ISlideWindowInfo* window)
{
    // The bitmap is built from the pixels read back from the main render target after a successful
    // draw.
    if (!RenderSlideToPixels(slide, channel, slideRect, window)) return nullptr;
    return std::make_shared<QvGfx::Bitmap>(m_renderTarget->ReadPixels());
}

std::optional<QvGfx::BitmapView> Direct2DRenderer::RenderSlideToPixels(const std::shared_ptr<Slide>& slide,
                                                                       const ChannelModel* channel,
                                                                       const QvGfx::RectF& slideRect,
                                                                       QvLib::ISlideWindowInfo* window)
{
    // Unlike RenderSlideToBitmap, this draws on the main render target and never creates it; with
    // no target, it returns nothing.
    if (!m_renderTarget) return std::nullopt;
    // Preloading first caches the slide's pictures and sizes the GIF atlas before anything is
    // drawn.
    PreloadSlideImages(slide);
    m_renderTarget->BeginDraw();
    // The target is cleared to opaque blue (red 0, green 0, blue 1, alpha 1) before the slide is
    // drawn.
    m_renderTarget->Clear({0, 0, 1, 1});
    RenderSlide(slide, channel, nullptr, slideRect, window, kPassAll, m_renderTarget.get());
    // A picture whose drawing failed is not given out: it would replace the
    // last good one.
    if (FAILED(EndDraw())) return std::nullopt;
    return m_renderTarget->PixelView();
}

} // namespace QvCommon
