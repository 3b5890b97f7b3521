// Stand-ins for the slide renderer's helpers: a picture renderer that draws
// green rectangles, a text renderer that records what it is asked, and a
// presenter that keeps the frames of a window renderer.
#pragma once

#include "Common/render/Direct2DRenderer.h"
#include "Lib/model/ImagePart.h"
#include "Lib/model/ShapedObject.h"
#include "Lib/model/TextDocument.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace QvTest {

// Draws each picture as a green rectangle over its destination and records
// what it was asked.
class FakeImages final : public QvCommon::ISlideImageRenderer {
public:
    struct Drawn {
        CStringW key;
        QvGfx::RectF dest;
        int pass;
    };

    void SetWicUtility(WicUtility*) override {}
    void SetAnimatedGifsEnabled(bool enabled) override { gifsEnabled = enabled; }
    bool AddBitmapToCache(ImagePart*, int, QvGfx::RenderTarget*, unsigned* maxWidth, unsigned* maxHeight) override
    {
        *maxWidth = std::max(*maxWidth, gifWidth);
        *maxHeight = std::max(*maxHeight, gifHeight);
        return animated;
    }
    void RenderImage(ImagePart*, const QvGfx::RectF& dest, const QvGfx::RectF&, int, const int* pass, bool* staticContent,
                     const CStringW& key, QvGfx::RenderTarget* target, QvGfx::BitmapRenderTarget*) override
    {
        drawn.push_back({key, dest, *pass});
        if (changesByItself) *staticContent = false;
        if (!paints) return;
        std::shared_ptr<QvGfx::SolidColorBrush> green;
        target->CreateSolidColorBrush({0, 1, 0, 1}, &green);
        target->FillRectangle(dest, *green);
    }
    void ClearCaches() override { ++cacheClears; }
    void ClearBitmaps() override {}

    std::optional<bool> gifsEnabled;
    bool paints = true;
    bool animated = false;
    unsigned gifWidth = 0;
    unsigned gifHeight = 0;
    bool changesByItself = false;
    std::vector<Drawn> drawn;
    int cacheClears = 0;
};

// Records the texts it is asked to draw; lays a document out as one piece
// of a set size.
class FakeText final : public QvCommon::ISlideTextRenderer {
public:
    struct ObjectText {
        CStringW object;
        int counter;
    };
    struct Line {
        POINT origin;
        CStringW key;
    };

    HRESULT CreateDeviceIndependentResources() override { return S_OK; }
    void SetRenderer(QvCommon::IDirect2DRenderer* renderer) override { brushes = renderer; }
    void SetFontFiles(const ChannelModel&) override {}
    void LayoutText(const RECT&, QvLib::TextDocument*, int, int*, int*, QvLib::ISlideWindowInfo*) override {}
    bool LayoutDocument(const RECT& rect, QvLib::TextDocument* document, double) override
    {
        layoutRects.push_back(rect);
        auto piece = std::make_shared<QvLib::DrawInfo>(std::make_shared<QvLib::TextParagraph>());
        piece->width = lineWidth;
        piece->height = lineHeight;
        document->AddPiece(piece);
        document->laidOut = 1;
        ++layouts;
        return true;
    }
    void DrawDocument(QvLib::TextDocument*, const POINT* origin, QvGfx::RenderTarget*, const CStringW* key) override
    {
        lines.push_back({*origin, key ? *key : CStringW()});
    }
    void DrawObjectText(QvLib::TextDocument* document, const QvGfx::RectF&, QvCommon::ObjectBase& object, int counter,
                        const QvLib::SlideObjectList&, QvLib::ISlideWindowInfo*, QvGfx::RenderTarget*) override
    {
        (void)document; // the objects here have no texts: the calls are what counts
        texts.push_back({object.GetName(), counter});
    }
    void RemoveCachedLayout(const CStringW& key) override { removed.push_back(key); }
    void ClearLayoutCache() override { ++layoutCacheClears; }
    void DiscardDeviceResources() override { ++discards; }

    QvCommon::IDirect2DRenderer* brushes = nullptr;
    float lineWidth = 0;
    float lineHeight = 0;
    int layouts = 0;
    std::vector<RECT> layoutRects;
    std::vector<ObjectText> texts;
    std::vector<Line> lines;
    std::vector<CStringW> removed;
    int layoutCacheClears = 0;
    int discards = 0;
};


// An object with a picture, which the fake draws green.
inline std::shared_ptr<QvCommon::Object> WithImage(std::shared_ptr<QvCommon::Object> object)
{
    object->SetImagePart(std::make_unique<ImagePart>());
    return object;
}


// Keeps every frame it is given to show, with its dirty pixels.
class FakePresenter final : public QvCommon::IFramePresenter {
public:
    SIZE GetClientSize() const override { return client; }
    float GetDpi() const override { return 96; }
    HRESULT Present(const QvGfx::DeviceBitmap& frame, const RECT* dirty) override
    {
        frames.push_back(frame.ReadPixels());
        dirtyRects.push_back(dirty ? std::optional<RECT>(*dirty) : std::nullopt);
        return presentResult;
    }
    void InvalidateAll() override { ++invalidations; }

    SIZE client{120, 80};
    HRESULT presentResult = S_OK;
    std::vector<QvGfx::Bitmap> frames;
    std::vector<std::optional<RECT>> dirtyRects; // none: the whole frame
    int invalidations = 0;
};

} // namespace QvTest
