// The text of a slide's objects: turns the runs of a text document into
// formats and layouts of the text layer, flows the paragraphs into an
// object's rectangle (wrapping, line spacing, columns, ticker lines, text
// around the objects above it, shrinking or cutting to fit) and draws the
// laid-out pieces with their backgrounds, shadow, extrusion, outline and run
// colours.
//
// One renderer has its own text factory (font map and context), so the
// window's renderer and the export thread's share no text state. All calls
// come from the thread that paints.
#pragma once

#include "Common/render/FontLoader.h"
#include "Common/render/SlideTextRenderer.h"
#include "Platform/Gfx/TextFactory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace QvLib {
class DrawInfo;
class TextParagraph;
class TextRun;
} // namespace QvLib

namespace QvCommon {

// The flow region of a text that wraps around the objects drawn above it:
// the text rectangle (window pixels) and the obstacles inside it, relative
// to the rectangle's top-left corner.
class ExtendedTextLayout {
public:
    explicit ExtendedTextLayout(const RECT& rect) : m_rect(rect) {}

    // The part of each rectangle inside the text rectangle, widened by 50
    // design units on every side, as an obstacle.
    void AddObstacles(const std::vector<RECT>& rects, float scaleX, float scaleY);
    // The part of the band that lies beside or above the obstacles it meets.
    void GetFlowRect(const RECT& in, RECT& out) const;
    bool IntersectsObstacle(const RECT& rect) const;
    bool HasObstacles() const { return !m_obstacles.empty(); }
    const std::vector<RECT>& GetObstacles() const { return m_obstacles; }

private:
    RECT m_rect;
    std::vector<RECT> m_obstacles;
};

// The weight a face name implies ("Semibold" 600, "Black" 900 ...), 400
// when it names none.
int GetFontWeightFromName(const CStringW& face);

class D2DTextRenderer final : public ISlideTextRenderer {
public:
    D2DTextRenderer() = default;
    ~D2DTextRenderer() override = default;
    D2DTextRenderer(const D2DTextRenderer&) = delete;
    D2DTextRenderer& operator=(const D2DTextRenderer&) = delete;

    HRESULT CreateDeviceIndependentResources() override;
    void SetRenderer(IDirect2DRenderer* renderer) override { m_renderer = renderer; }
    void SetFontFiles(const ChannelModel& channel) override;

    void LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height, int* width,
                    QvLib::ISlideWindowInfo* window) override;
    bool LayoutDocument(const RECT& rect, QvLib::TextDocument* document, double scale) override;
    void DrawDocument(QvLib::TextDocument* document, const POINT* origin, QvGfx::RenderTarget* target,
                      const CStringW* key) override;
    void DrawObjectText(QvLib::TextDocument* document, const QvGfx::RectF& objectRect, ObjectBase& object,
                        int objectIndex, const QvLib::SlideObjectList& displayList, QvLib::ISlideWindowInfo* window,
                        QvGfx::RenderTarget* target) override;
    void RemoveCachedLayout(const CStringW& key) override;
    void ClearLayoutCache() override;
    void DiscardDeviceResources() override;

    // With the flow region of a text that wraps around other objects.
    void LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height, int* width,
                    QvLib::ISlideWindowInfo* window, const std::shared_ptr<ExtendedTextLayout>& region);
    bool LayoutDocument(const RECT& rect, QvLib::TextDocument* document, double scale,
                        const std::shared_ptr<ExtendedTextLayout>& region);

    // One layout of a paragraph, or of a piece of it (its text and suffix);
    // null for a paragraph without runs or a layout that cannot be made.
    // inList: the paragraph belongs to a list block, which is aligned as a
    // whole, so the layout keeps its lines at the leading edge.
    std::shared_ptr<QvGfx::TextLayout> CreateTextLayoutFromParagraph(const QvLib::TextParagraph& paragraph,
                                                                     const QvLib::DrawInfo* piece, double scale,
                                                                     float maxWidth, float maxHeight,
                                                                     int wordWrapping, bool inList = false);
    // The format of the base run at the scale and a layout of the text with
    // the base run's character spacing; null for a negative size.
    std::shared_ptr<QvGfx::TextLayout> GetTextLayout(const QvLib::TextRun& baseRun, double scale,
                                                     const CStringW& text, float maxWidth, float maxHeight);
    // The family under which the face exists in the collection (the face, or
    // its longest prefix of whole words); empty when none does.
    CStringW IsInFontCollection(const QvGfx::FontCollection* collection, const CStringW& face) const;
    void IterateFonts(const QvGfx::FontCollection* collection) const;
    // The format of a base run at the scale: its size (pixel sizes taken as
    // points, at least 1 DIP), the weight of its face name raised to bold by
    // its own weight, italic, and the family it resolves to.
    std::shared_ptr<QvGfx::TextFormat> CreateTextFormat(const QvLib::TextRun& baseRun, double scale);

    int GetWordWrapping() const { return m_wordWrapping; }
    // Text layouts made so far (each one shapes its text): a piece drawn
    // again as it was laid out reuses its layout.
    std::uint64_t GetLayoutsMade() const { return m_layoutsMade; }
    const std::shared_ptr<QvGfx::TextFactory>& GetFactory() const { return m_factory; }
    const std::shared_ptr<QvGfx::FontCollection>& GetCustomCollection() const { return m_customCollection; }

private:
    // The collection and family a face resolves to: the channel's own fonts
    // first, then the system's, else the face itself in the system's.
    std::pair<std::shared_ptr<QvGfx::FontCollection>, CStringW> ResolveFace(const CStringW& face) const;
    void SetWordWrapping(QvGfx::TextLayout& layout, int wordWrapping);
    void ApplyRunColors(QvGfx::TextLayout& layout, const QvLib::DrawInfo& piece, QvGfx::RenderTarget* target);
    void DrawPiece(const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, QvGfx::TextLayout& layout, float x,
                   float y, QvGfx::RenderTarget* target);
    // Shadow, extrusion and outline of the piece's first run, drawn with
    // their top-left corner at (x, y) of cr.
    void DrawEffects(const QvLib::DrawInfo& piece, QvGfx::TextLayout& layout, cairo_t* cr, float x, float y,
                     QvGfx::RenderTarget* target);
    // The colour of the brush source's brush; none without one.
    std::optional<QvGfx::ColorF> BrushColor(COLORREF color, QvGfx::RenderTarget* target) const;
    // List blocks are aligned as a whole, so their layouts keep the leading
    // edge.
    static bool IsListParagraph(const QvLib::TextDocument& document, const QvLib::TextParagraph* paragraph);

    // ---- flow ----
    bool LayoutPiece(float width, float height, QvLib::TextDocument& document,
                     const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, float* y, float left, bool whole);
    void LayoutSingleLinePiece(float width, float height, QvLib::TextDocument& document,
                               const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, float* y, float left);
    void LayoutColumnPieces(float width, float height, QvLib::TextDocument& document,
                            const std::shared_ptr<QvLib::TextParagraph>& paragraph, double scale, float* y);
    void FlowAroundObstacles(const RECT& rect, QvLib::TextDocument& document,
                             const std::shared_ptr<QvLib::TextParagraph>& paragraph, double scale, float* y,
                             const ExtendedTextLayout& region);
    bool LayoutLineBesideObstacle(float width, float height, QvLib::TextDocument& document,
                                  const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, float* y, float left);
    void AdjustLineSpacing(const QvLib::TextParagraph& paragraph, QvGfx::TextLayout& layout, double scale,
                           float* baseline, float* factor, float* height);
    void BuildLinkAreas(const QvGfx::TextLayout& layout, QvLib::DrawInfo& piece);

    std::shared_ptr<QvGfx::TextFactory> m_factory;
    std::shared_ptr<FontLoader> m_fontLoader;
    std::shared_ptr<QvGfx::FontCollection> m_customCollection;
    // The layout a piece was last drawn with, valid while the piece lives
    // and stays as laid out.
    std::shared_ptr<QvGfx::TextLayout> PieceLayout(const QvLib::TextDocument& document,
                                                   const std::shared_ptr<QvLib::DrawInfo>& piece);

    std::map<std::wstring, std::shared_ptr<QvGfx::TextLayout>> m_layoutCache;
    struct DrawnPiece {
        std::weak_ptr<QvLib::DrawInfo> piece;
        int start = 0;
        int length = 0;
        float width = 0;
        float height = 0;
        float spacingFactor = 0;
        double scale = 0;
        CStringW text;
        std::shared_ptr<QvGfx::TextLayout> layout;
    };
    std::unordered_map<const QvLib::DrawInfo*, DrawnPiece> m_pieceLayouts;
    std::size_t m_pieceLayoutsSweepAt = 64;
    std::uint64_t m_layoutsMade = 0;
    // The effects of laid-out pieces as pictures (an outline of width 3 is
    // 48 drawings of the text), kept while the piece stays as laid out.
    struct EffectsPicture {
        std::weak_ptr<QvLib::DrawInfo> piece;
        int start = 0;
        int length = 0;
        float width = 0;
        float height = 0;
        double scale = 0;      // the document's
        double deviceScale = 0; // the target's pixels per DIP
        float left = 0;        // of the picture against the piece, DIPs
        float top = 0;
        std::shared_ptr<cairo_surface_t> surface;
    };
    std::vector<EffectsPicture> m_effects;
    IDirect2DRenderer* m_renderer = nullptr;
    int m_wordWrapping = DWRITE_WORD_WRAPPING_EMERGENCY_BREAK;
    float m_lineSpacingBaseline = 1.0f;
};

} // namespace QvCommon
