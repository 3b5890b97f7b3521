// Draws slides and their objects into a drawing-layer target: background,
// fill, clipping shape, picture, text, ticker and border of each object, in
// the order of the slide's display list (a master slide's objects first).
//
// Two kinds of renderer: the window renderer draws into a back buffer that a
// presenter copies to the player window, with aliased geometry; the picture
// renderer draws slides into pictures of a fixed pixel size, antialiased.
// Both own their picture and text renderers and a cache of solid brushes.
#pragma once

#include "Common/render/SlideImageRenderer.h"
#include "Common/render/SlideTextRenderer.h"
#include "Lib/logic/DynamicCoordinateManager.h"
#include "Lib/model/Slide.h"
#include "Platform/Gfx/Bitmap.h"
#include "Platform/Gfx/Drawing.h"
#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>

class ChannelModel;
class FillSpec;
class WicUtility;

namespace QvLib {
class ColorWithAlpha;
class IColor;
class ISlideWindowInfo;
class TextDocument;
} // namespace QvLib

namespace QvCommon {

class Slide;

// The render passes: the whole slide, the static layer (the prefix of
// objects that never change by themselves, and the background), and the
// dynamic layer (everything after it).
enum RenderPass : int { kPassAll = 0, kPassStatic = 1, kPassDynamic = 2 };

// The player window as the window renderer sees it.
class IFramePresenter {
public:
    // The client area in pixels.
    virtual SIZE GetClientSize() const = 0;
    virtual float GetDpi() const = 0;
    // Shows the finished frame; dirty: the window pixels drawn anew, null
    // for the whole frame.
    virtual HRESULT Present(const QvGfx::DeviceBitmap& frame, const RECT* dirty) = 0;
    // Asks for a repaint of the whole window.
    virtual void InvalidateAll() = 0;

protected:
    ~IFramePresenter() = default;
};

class Direct2DRenderer : public QvLib::ITextRenderer, public IDirect2DRenderer {
public:
    // A picture renderer of the pixel size, at the DPI.
    Direct2DRenderer(unsigned width, unsigned height, float dpi, std::unique_ptr<ISlideImageRenderer> images,
                     std::unique_ptr<ISlideTextRenderer> text);
    // A window renderer presenting through the presenter (not owned).
    Direct2DRenderer(IFramePresenter* presenter, std::unique_ptr<ISlideImageRenderer> images,
                     std::unique_ptr<ISlideTextRenderer> text);
    virtual ~Direct2DRenderer();
    Direct2DRenderer(const Direct2DRenderer&) = delete;
    Direct2DRenderer& operator=(const Direct2DRenderer&) = delete;

    // Gives the text renderer this brush source, then makes the
    // device-independent and, when that worked, the device resources.
    HRESULT Initialize();
    // Not owned; handed to the picture renderer too.
    void SetWicUtility(WicUtility* utility);
    void SetFontFiles(const ChannelModel& channel);

    HRESULT CreateDeviceIndependentResources();
    // S_OK when there was nothing to do; S_FALSE when a picture renderer
    // has no WicUtility.
    HRESULT CreateDeviceResources();
    void DiscardDeviceResources();
    // What depends on the target's size: brushes, bitmaps, the offscreen
    // layers and the GIF atlas.
    void DiscardDeviceResourcesNotResizable();
    // When a new slide starts: cached pictures, brushes and text layouts.
    void ClearResourceCaches();
    // The window renderer's new client size.
    void OnResize(unsigned width, unsigned height);
    // Ends drawing on the render target and presents the frame of a window
    // renderer: its dirty pixels, or all of it when dirty is null.
    HRESULT EndDraw(const RECT* dirty = nullptr);

    // ---- ITextRenderer ---------------------------------------------------------------
    void LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height, int* width,
                    QvLib::ISlideWindowInfo* window) override;

    // ---- brushes ---------------------------------------------------------------------
    // Opaque; cached by colour whatever the target.
    std::shared_ptr<QvGfx::SolidColorBrush> GetBrush(COLORREF color, QvGfx::RenderTarget* target) override;
    std::shared_ptr<QvGfx::SolidColorBrush> GetBrush(const QvLib::IColor& color, QvGfx::RenderTarget* target);
    // With the colour's alpha; a missing colour is opaque white.
    std::shared_ptr<QvGfx::SolidColorBrush> GetBrush(const QvLib::ColorWithAlpha& color, QvGfx::RenderTarget* target);

    const std::shared_ptr<QvGfx::Factory>& GetFactory() const noexcept { return m_factory; }
    const std::shared_ptr<QvGfx::BitmapRenderTarget>& GetRenderTarget() const noexcept { return m_renderTarget; }
    // The atlas the animated GIFs are composed in; null until a slide needs it.
    const std::shared_ptr<QvGfx::BitmapRenderTarget>& GetAnimatedGifTarget() const noexcept { return m_gifTarget; }

    // ---- slides ----------------------------------------------------------------------
    // Decodes the slide's pictures ahead of drawing and sizes the GIF atlas
    // for its animated GIFs.
    void PreloadSlideImages(const std::shared_ptr<Slide>& slide);
    // Draws the pass of the slide into the target, between the caller's
    // BeginDraw and EndDraw. slideRect: the slide area in DIPs; clip: the
    // repainted part (objects wholly outside it are skipped), or null.
    void RenderSlide(const std::shared_ptr<Slide>& slide, const ChannelModel* channel, const QvGfx::RectF* clip,
                     const QvGfx::RectF& slideRect, QvLib::ISlideWindowInfo* window, int pass,
                     QvGfx::RenderTarget* target);
    // The whole slide on black in a new bitmap of the render target's size;
    // null when it could not be drawn.
    std::shared_ptr<QvGfx::DeviceBitmap> RenderSlideToBitmap(const std::shared_ptr<Slide>& slide,
                                                             const ChannelModel* channel, const QvGfx::RectF& slideRect,
                                                             QvLib::ISlideWindowInfo* window);
    // The whole slide on blue, as the picture of a picture renderer; null
    // when drawing failed, so that a half-drawn picture never replaces a
    // good one.
    std::shared_ptr<QvGfx::Bitmap> RenderSlideToWicBitmap(const std::shared_ptr<Slide>& slide,
                                                          const ChannelModel* channel, const QvGfx::RectF& slideRect,
                                                          QvLib::ISlideWindowInfo* window);
    // The same picture left in the render target: a view of its pixels,
    // valid until the next drawing, so that a writer of many pictures
    // copies and allocates no frame; none when drawing failed.
    std::optional<QvGfx::BitmapView> RenderSlideToPixels(const std::shared_ptr<Slide>& slide,
                                                         const ChannelModel* channel, const QvGfx::RectF& slideRect,
                                                         QvLib::ISlideWindowInfo* window);

protected:
    // The window renderer's presenter; null for a picture renderer.
    IFramePresenter* GetPresenter() const noexcept { return m_presenter; }
    // Whether an object of the slide drawn in the dynamic pass (one not
    // below the ticker) fills every pixel the area touches with one opaque
    // colour, so that nothing drawn before it in the area shows.
    bool DynamicObjectCoversOpaquely(const Slide& slide, const ChannelModel* channel, const QvGfx::RectF& area,
                                     const QvGfx::RectF& slideRect, QvLib::ISlideWindowInfo* window,
                                     const QvGfx::RenderTarget& target) const;

private:
    void RenderSlideObjects(const Slide& slide, int& counter, const QvGfx::RectF* clip, const QvGfx::RectF& slideRect,
                            QvLib::ISlideWindowInfo* window, int pass, QvGfx::RenderTarget* target);
    void RenderSlideObject(ObjectBase& object, int counter, const QvGfx::RectF* clip,
                           const QvLib::SlideObjectList& displayList, const QvGfx::RectF& slideRect,
                           QvLib::ISlideWindowInfo* window, int pass, QvGfx::RenderTarget* target);
    using LinearBrushMaker = std::function<std::shared_ptr<QvGfx::Brush>(QvGfx::PointF from, QvGfx::PointF to)>;

    // The cached solid brush of the ARGB colour, made on the target when new.
    std::shared_ptr<QvGfx::SolidColorBrush> BrushFor(std::uint32_t argb, QvGfx::RenderTarget* target);
    void DrawBorder(const ObjectBase& object, int borderKind, float width, const QvGfx::RectF& outer,
                    const QvGfx::RectF& inner, float rx, float ry, int shape, std::span<const POINT> points,
                    const QvGfx::RectF& slideRect, QvGfx::RenderTarget* target);
    void FillFromEdges(const QvGfx::RectF& rect, const LinearBrushMaker& linear, QvGfx::RenderTarget* target);
    void FillShape(int kind, const QvGfx::RectF& rect, float rx, float ry, const FillSpec& fill, int shape,
                   QvGfx::RenderTarget* target, std::span<const POINT> points, float offsetX, float offsetY);
    std::shared_ptr<QvGfx::PathGeometry> CreatePolygonGeometry(std::span<const POINT> points, float offsetX,
                                                               float offsetY) const;
    std::shared_ptr<QvGfx::PathGeometry> CreatePathGeometryFromPoints(std::span<const QvGfx::PointF> points,
                                                                      QvGfx::FillMode mode) const;
    void PrepareTickerLines(ObjectBase& object, QvLib::ISlideWindowInfo* window);
    void RenderTicker(const QvGfx::RectF& inner, ObjectBase& object, QvLib::ISlideWindowInfo* window,
                      QvGfx::RenderTarget* target);
    void RenderText(QvLib::TextDocument* document, const QvGfx::RectF& rect, ObjectBase& object, int counter,
                    const QvLib::SlideObjectList& displayList, QvLib::ISlideWindowInfo* window,
                    QvGfx::RenderTarget* target);
    // The GIF atlas of the atlas size, halved while the target refuses it.
    void CreateAnimatedGifTarget();

    std::unique_ptr<ISlideImageRenderer> m_images;
    std::unique_ptr<ISlideTextRenderer> m_text;
    IFramePresenter* m_presenter = nullptr;
    std::shared_ptr<QvGfx::Factory> m_factory;
    std::shared_ptr<QvGfx::BitmapRenderTarget> m_renderTarget;
    std::shared_ptr<QvGfx::BitmapRenderTarget> m_gifTarget;
    std::map<std::uint32_t, std::shared_ptr<QvGfx::SolidColorBrush>> m_brushes; // by ARGB
    WicUtility* m_wicUtility = nullptr;
    bool m_isPictureRenderer;
    unsigned m_width = 0;
    unsigned m_height = 0;
    float m_dpi = 96;
    unsigned m_atlasSize = 0;
    QvGfx::AntialiasMode m_antialias;
};

} // namespace QvCommon
