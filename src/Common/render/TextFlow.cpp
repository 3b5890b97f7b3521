// How the paragraphs of a document flow into a rectangle: pieces, lines
// beside the objects a text wraps around, columns, ticker lines, line
// spacing and the two fitting rules.
#include "Common/render/D2DTextRenderer.h"

#include "Lib/logic/SlideWindowInfo.h"
#include "Lib/model/ObjectBase.h"
#include "Lib/model/TextDocument.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace QvCommon {

namespace {

// Overlap of two rectangles whose right and bottom edges are exclusive, so rectangles that only
// touch do not overlap: for {0,0,10,10} and {10,0,20,10} the overlap's left and right are both 10
// and the result is false. `out` is written only when the overlap is non-empty.
bool Intersect(const RECT& a, const RECT& b, RECT* out = nullptr)
{
    const RECT both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
    if (both.left >= both.right || both.top >= both.bottom) return false;
    if (out) *out = both;
    return true;
}

// Counts the paragraph in UTF-16 code units, the same units as the text positions and line lengths
// that DirectWrite reports.
int ParagraphLength(const QvLib::TextParagraph& paragraph)
{
    return static_cast<int>(QvPlatform::Utf16Length(paragraph.GetText().View()));
}

// Asks for the line count with no buffer first, then fills a vector of that size. Zero lines or a
// failing second call yield an empty vector, which callers treat as "no lines".
std::vector<DWRITE_LINE_METRICS> LineMetrics(const QvGfx::TextLayout& layout)
{
    UINT count = 0;
    layout.GetLineMetrics(nullptr, 0, &count);
    std::vector<DWRITE_LINE_METRICS> lines(count);
    if (count && FAILED(layout.GetLineMetrics(lines.data(), count, &count))) lines.clear();
    return lines;
}

} // namespace

// ---- flow region ------------------------------------------------------------------------

void ExtendedTextLayout::AddObstacles(const std::vector<RECT>& rects, float scaleX, float scaleY)
{
    // The 50-unit clearance kept around each obstacle follows the window scale, so at scaleX 0.5
    // it is 25 pixels wide.
    const LONG marginX = static_cast<LONG>(50 * scaleX);
    const LONG marginY = static_cast<LONG>(50 * scaleY);
    for (const RECT& rect : rects) {
        RECT inside;
        // Only the part of an obstacle inside m_rect is kept. It is then grown by the clearance
        // and moved into coordinates relative to m_rect's top-left corner, so it may reach below
        // zero. Example: with m_rect {100,100,500,500} and an obstacle {200,150,300,250} at scale
        // 1, the stored rectangle is {50,0,250,200}.
        if (!Intersect(rect, m_rect, &inside)) continue;
        m_obstacles.push_back(RECT{inside.left - marginX - m_rect.left, inside.top - marginY - m_rect.top,
                                   inside.right + marginX - m_rect.left, inside.bottom + marginY - m_rect.top});
    }
}

// Shrinks the candidate band `in` against each obstacle in turn, testing each one against the band
// as already shrunk, so the order of m_obstacles matters. A band that starts above an obstacle
// stops at its top. A band that starts beside an obstacle stops at its bottom and keeps the free
// side next to it. Example: in {0,0,400,600} against obstacle {50,0,250,200} gives {0,0,50,200}.
// The result can be empty, and callers check for that.
void ExtendedTextLayout::GetFlowRect(const RECT& in, RECT& out) const
{
    out = in;
    for (const RECT& obstacle : m_obstacles) {
        if (!Intersect(out, obstacle)) continue;
        if (out.top < obstacle.top) {
            out.bottom = obstacle.top;
        } else if (out.top < obstacle.bottom) {
            out.bottom = obstacle.bottom;
            if (out.left < obstacle.left)
                out.right = obstacle.left;
            else if (out.left < obstacle.right)
                out.left = obstacle.right;
        }
    }
}

// Uses the same rule as Intersect, so a box that only touches an obstacle's edge does not count as
// hitting it.
bool ExtendedTextLayout::IntersectsObstacle(const RECT& rect) const
{
    return std::any_of(m_obstacles.begin(), m_obstacles.end(),
                       [&rect](const RECT& obstacle) { return Intersect(rect, obstacle); });
}

// ---- fitting ------------------------------------------------------------------------------

void D2DTextRenderer::LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height,
                                 int* width, QvLib::ISlideWindowInfo* window)
{
    // Same as the overload below, but without wrapping around objects.
    LayoutText(rect, document, fitMode, height, width, window, nullptr);
}

bool D2DTextRenderer::LayoutDocument(const RECT& rect, QvLib::TextDocument* document, double scale)
{
    return LayoutDocument(rect, document, scale, nullptr);
}

void D2DTextRenderer::LayoutText(const RECT& rect, QvLib::TextDocument* document, int fitMode, int* height,
                                 int* width, QvLib::ISlideWindowInfo* window,
                                 const std::shared_ptr<ExtendedTextLayout>& region)
{
    // A document whose laidOut flag is set is left as it is; the flag is set at the end of this
    // method.
    if (!document || document->laidOut || !window) return;
    const double start = window->GetUniformScale();
    double scale = start;
    // Mode 1 searches for a scale at which the whole document fits. Example from start 1.0: at 1.0
    // it does not fit, so 0.5; that fits, so the step halves to 0.25 and it tries 0.75. If 0.75
    // does not fit, it goes back to 0.5 with the same step, then on to 0.625, and so on.
    if (fitMode == 1) {
        // Halving steps: down while the text does not fit, then back up in
        // ever smaller steps once it does.
        double step = start / 2;
        for (int n = 0;;) {
            if (LayoutDocument(rect, document, scale, region)) {
                // A fit on the very first try (n == 0) keeps the starting scale, so the text is
                // never enlarged past it. The search also stops after 20 refinements, or once the
                // step is below 1% of the scale.
                if (n == 0 || n > 19 || step < scale / 100) break;
                step /= 2;
                ++n;
                scale = std::max(0.0, scale + step);
            } else {
                // The scale is clamped at zero, so shrinking ends there, or after 21 steps. When
                // the loop stops in this branch, the last layout tried is one that did not fit.
                if (n > 20 || scale <= 0) break;
                ++n;
                scale = std::max(0.0, scale - step);
            }
        }
    } else if (fitMode == 2) {
        // Mode 2 keeps the scale and shortens the last placed piece instead. LayoutDocument stops
        // at the first paragraph that does not fit, so the last piece is where the text overflows.
        if (!LayoutDocument(rect, document, scale, region) && !document->GetPieces().empty()) {
            const std::shared_ptr<QvLib::DrawInfo> last = document->GetPieces().back();
            document->RemoveLastPiece();
            last->text = L"...";
            // A negative length is taken as running to the end of the paragraph, and a negative
            // start as 0.
            if (last->length < 0) last->length = ParagraphLength(*last->paragraph) - std::max(last->start, 0);
            const float rectWidth = static_cast<float>(rect.right - rect.left);
            const float rectHeight = static_cast<float>(rect.bottom - rect.top);
            // Drops one code unit at a time, and also a trailing newline, until the shortened
            // piece fits whole in the height left below its own top. A successful LayoutPiece adds
            // the piece back; if the length reaches 0, nothing is added back.
            while (last->length >= 1) {
                const CStringW text = last->paragraph->GetTextRange(last->start, last->length);
                if (!text.IsEmpty() && text[text.GetLength() - 1] == L'\n') --last->length;
                float y = last->top;
                if (LayoutPiece(rectWidth, rectHeight - y, *document, last, scale, &y, 0, true)) break;
                --last->length;
            }
        }
    } else {
        LayoutDocument(rect, document, scale, region);
    }

    const int layoutHeight = document->GetLayoutHeight();
    const int rectHeight = rect.bottom - rect.top;
    // Justification 0 centres the text and 2 puts it at the bottom; any other value puts it at the
    // top. Example: a 300-high rect with a 200-high layout gives an offset of 50 when centred and
    // 100 at the bottom. A layout taller than the rect gives a negative offset.
    document->verticalOffset = document->verticalJustification == 0   ? (rectHeight - layoutHeight) / 2
                               : document->verticalJustification == 2 ? rectHeight - layoutHeight
                                                                       : 0;
    if (height) *height = layoutHeight;
    if (width) *width = document->GetLayoutWidth();
    // This is the last scale tried, which mode 1 may have changed.
    document->scale = scale;
    document->laidOut = 1;
}

// Stacks the paragraphs from y = 0 downward, picking one strategy per paragraph in this order:
// whole-box single line, flow around obstacles, list-indent columns, plain wrapping.
bool D2DTextRenderer::LayoutDocument(const RECT& rect, QvLib::TextDocument* document, double scale,
                                     const std::shared_ptr<ExtendedTextLayout>& region)
{
    if (!document) return false;
    document->ClearPieces();
    const float width = static_cast<float>(rect.right - rect.left);
    const float height = static_cast<float>(rect.bottom - rect.top);
    float y = 0;
    for (const auto& paragraph : document->GetParagraphs()) {
        if (document->wholeBoxMode) {
            LayoutSingleLinePiece(width, height - y, *document, std::make_shared<QvLib::DrawInfo>(paragraph), scale,
                                  &y, 0);
        } else if (region && region->HasObstacles()) {
            FlowAroundObstacles(rect, *document, paragraph, scale, &y, *region);
        } else if (!paragraph->listIndents.empty()) {
            LayoutColumnPieces(width, height - y, *document, paragraph, scale, &y);
        } else {
            LayoutPiece(width, height - y, *document, std::make_shared<QvLib::DrawInfo>(paragraph), scale, &y, 0,
                        false);
        }
        // Returns false at the first paragraph not placed completely. The pieces placed up to that
        // point stay in the document, which mode 2 of LayoutText depends on. Lines are aligned
        // only after a full success.
        if (!document->IsParagraphDone(paragraph.get())) return false;
    }
    document->AlignLinePieces();
    return true;
}

// ---- pieces ---------------------------------------------------------------------------------

bool D2DTextRenderer::LayoutPiece(float width, float height, QvLib::TextDocument& document,
                                  const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, float* y, float left,
                                  bool whole)
{
    // Lays the piece out in a width × height box, applies the paragraph's line spacing, and
    // appends it at *y. It returns false, adding nothing, when the text is wider than the box or
    // when `whole` is set and the text is too tall.
    piece->availableWidth = width;
    const std::shared_ptr<QvGfx::TextLayout> layout =
        CreateTextLayoutFromParagraph(*piece->paragraph, piece.get(), scale, width, height, m_wordWrapping,
                                      IsListParagraph(document, piece->paragraph.get()));
    if (!layout) return false;
    DWRITE_TEXT_METRICS metrics;
    if (FAILED(layout->GetMetrics(&metrics))) return false;
    float textHeight = metrics.height;
    float baseline = 0;
    float factor = 0;
    AdjustLineSpacing(*piece->paragraph, *layout, scale, &baseline, &factor, &textHeight);

    // Text that is too tall is cut to the lines that fit. A line that would exactly fill the
    // remaining height is dropped, because the test is >=. Example: height 50 with 20-high lines
    // keeps two lines (40); the third would reach 60. If not even the first line fits, the length
    // becomes 0 and the piece is still added, with height 0.
    if (textHeight > height && !document.noHeightLimit) {
        if (whole) return false;
        // The lines that fit from the top.
        float sum = 0;
        int length = 0;
        for (const DWRITE_LINE_METRICS& line : LineMetrics(*layout)) {
            if (sum + line.height >= height) break;
            sum += line.height;
            length += static_cast<int>(line.length);
        }
        piece->length = length;
        textHeight = sum;
    }
    // Catches text that cannot wrap narrow enough, such as a single word wider than the box.
    if (metrics.width > metrics.layoutWidth) return false;

    piece->height = textHeight;
    piece->width = metrics.width;
    piece->left = left;
    piece->top = *y;
    piece->spacingFactor = factor;
    piece->firstBaseline = baseline;
    *y += textHeight;
    document.AddPiece(piece);
    // The link areas come from the full layout; BuildLinkAreas limits them to this piece's range.
    BuildLinkAreas(*layout, *piece);
    return true;
}

// Used for whole-box mode: no wrapping, no height check and no line spacing. The piece is always
// added unless the layout cannot be made. Its availableWidth is the measured width, not the box
// width.
void D2DTextRenderer::LayoutSingleLinePiece(float width, float height, QvLib::TextDocument& document,
                                            const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, float* y,
                                            float left)
{
    const std::shared_ptr<QvGfx::TextLayout> layout = CreateTextLayoutFromParagraph(
        *piece->paragraph, piece.get(), scale, width, std::max(0.0f, height), DWRITE_WORD_WRAPPING_NO_WRAP);
    DWRITE_TEXT_METRICS metrics;
    if (!layout || FAILED(layout->GetMetrics(&metrics))) return;
    piece->height = metrics.height;
    piece->width = metrics.width;
    piece->availableWidth = metrics.width;
    piece->left = left;
    piece->top = *y;
    *y += metrics.height;
    document.AddPiece(piece);
}

// Each listIndents entry becomes a column at its own indent. Every column starts at the same top,
// and y ends at the bottom of the tallest one.
void D2DTextRenderer::LayoutColumnPieces(float width, float height, QvLib::TextDocument& document,
                                         const std::shared_ptr<QvLib::TextParagraph>& paragraph, double scale,
                                         float* y)
{
    const float top = *y;
    float bottom = top;
    int start = 0;
    // The columns take consecutive ranges of the paragraph in listIndents order. Each range is as
    // long as all the runs carrying that key, wherever those runs sit.
    for (const auto& [key, position] : paragraph->listIndents) {
        int length = 0;
        for (std::size_t i = 0; i < paragraph->GetRuns().size(); ++i) {
            if (paragraph->GetRuns()[i]->key != key) continue;
            int offset = 0;
            int runLength = 0;
            paragraph->GetRunRange(static_cast<int>(i), offset, runLength);
            length += runLength;
        }
        auto piece = std::make_shared<QvLib::DrawInfo>(paragraph);
        piece->start = start;
        piece->length = length;
        // The indent is scaled by 10 × scale and truncated to whole pixels: position 12 at scale
        // 0.5 gives x = 60.
        const float x = static_cast<float>(static_cast<int>(position * 10 * scale));
        float columnY = top;
        LayoutPiece(width - x, height, document, piece, scale, &columnY, x, false);
        bottom = std::max(bottom, columnY);
        start += length;
    }
    *y = bottom;
}

// Alternates two steps. First it fills the free band at the current y with as much text as fits.
// Then it tries to add one line below that, in the same band, and takes it back if it hits an
// obstacle. `end` is the text position where the next piece starts.
void D2DTextRenderer::FlowAroundObstacles(const RECT& rect, QvLib::TextDocument& document,
                                          const std::shared_ptr<QvLib::TextParagraph>& paragraph, double scale,
                                          float* y, const ExtendedTextLayout& region)
{
    const LONG rectWidth = rect.right - rect.left;
    const LONG rectHeight = rect.bottom - rect.top;
    // Every round takes text or moves down, so a paragraph needs at most a
    // round per character and per pixel row; more means no progress.
    const int rounds = ParagraphLength(*paragraph) + static_cast<int>(rectHeight) + 2;
    int end = 0;
    for (int round = 0;; ++round) {
        if (round == rounds) {
            if (g_pLog)
                g_pLog->Write(QvUtils::LOGFLAG_RENDERING,
                              "D2DTextRenderer::LayoutDocument: the text flow around objects made no progress; "
                              "the paragraph does not fit");
            return;
        }
        RECT band;
        // The band starts at y rounded up to a whole pixel and spans the full width down to the
        // rect bottom before GetFlowRect shrinks it.
        region.GetFlowRect(RECT{0, static_cast<LONG>(std::ceil(*y)), rectWidth, rectHeight}, band);
        if (band.left >= band.right || band.top >= band.bottom) return;
        auto piece = std::make_shared<QvLib::DrawInfo>(paragraph);
        piece->start = end;
        LayoutPiece(static_cast<float>(band.right - band.left), static_cast<float>(band.bottom - band.top), document,
                    piece, scale, y, static_cast<float>(band.left), false);
        // LayoutPiece sets a length only when it cuts the text. A negative length therefore means
        // the rest of the paragraph was placed, and the paragraph is done.
        if (piece->length < 0) return;
        // Nothing fit beside this obstacle; the empty piece stays and the flow resumes below the
        // band.
        if (piece->length == 0) {
            if (g_pLog) g_pLog->DebugPrintf("No text fit\n");
            *y = static_cast<float>(band.bottom);
            continue;
        }
        end = piece->start + piece->length;
        // The flow ends once the band is full, or when the band already reaches the bottom of the
        // rect.
        if (*y >= static_cast<float>(band.bottom) || band.bottom >= rectHeight) return;

        const float before = *y;
        auto line = std::make_shared<QvLib::DrawInfo>(paragraph);
        line->start = end;
        // A failed layout leaves y and `end` as they were, and the next round recomputes the band
        // from the same y.
        if (!LayoutLineBesideObstacle(static_cast<float>(band.right - band.left),
                                      static_cast<float>(rectHeight) - *y, document, line, scale, y,
                                      static_cast<float>(band.left)))
            continue;
        // The line's box is rounded outward to whole pixels before it is tested against the
        // obstacles.
        const RECT box{static_cast<LONG>(std::floor(line->left)), static_cast<LONG>(std::floor(line->top)),
                       static_cast<LONG>(std::ceil(line->left + line->width)),
                       static_cast<LONG>(std::ceil(line->top + line->height))};
        if (region.IntersectsObstacle(box)) {
            // Removes the line just added and restores y, so the next round lays out text from the
            // same `end` in the band that GetFlowRect gives at that y.
            document.RemoveLastPiece();
            *y = before;
        } else {
            end = line->start + line->length;
        }
    }
}

// Places only the first line that the layout produces.
bool D2DTextRenderer::LayoutLineBesideObstacle(float width, float height, QvLib::TextDocument& document,
                                               const std::shared_ptr<QvLib::DrawInfo>& piece, double scale, float* y,
                                               float left)
{
    piece->availableWidth = width;
    const std::shared_ptr<QvGfx::TextLayout> layout =
        CreateTextLayoutFromParagraph(*piece->paragraph, piece.get(), scale, width, std::max(0.0f, height),
                                      m_wordWrapping, IsListParagraph(document, piece->paragraph.get()));
    if (!layout) return false;
    const std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(*layout);
    if (lines.empty()) return false;
    const DWRITE_LINE_METRICS& first = lines.front();
    piece->length = static_cast<int>(first.length);
    piece->height = first.height;
    UINT count = 0;
    DWRITE_HIT_TEST_METRICS hit;
    // The width is measured over the line's text without its trailing whitespace. It is 0 for a
    // line of only whitespace, or when the hit test does not succeed with its single result slot.
    piece->width = first.length > first.trailingWhitespaceLength &&
                           SUCCEEDED(layout->HitTestTextRange(0, first.length - first.trailingWhitespaceLength, 0, 0,
                                                              &hit, 1, &count))
                       ? hit.width
                       : 0;
    piece->left = left;
    piece->top = *y;
    *y += piece->height;
    document.AddPiece(piece);
    BuildLinkAreas(*layout, *piece);
    return true;
}

// A lineSpacing of 0, or a layout with fewer than two lines, leaves the layout untouched and the
// factor 0.
void D2DTextRenderer::AdjustLineSpacing(const QvLib::TextParagraph& paragraph, QvGfx::TextLayout& layout,
                                        double scale, float* baseline, float* factor, float* height)
{
    *factor = 0;
    if (paragraph.lineSpacing == 0) return;
    // The extra gap is in tenths scaled like the text. The first line's height plus the gap
    // becomes a proportion, floored at 0.1. Example: a 20-high first line with lineSpacing 1 at
    // scale 1 gives a gap of 10 and a proportion of 1.5.
    const float spacing = static_cast<float>(paragraph.lineSpacing * 10 * scale);
    const std::vector<DWRITE_LINE_METRICS> lines = LineMetrics(layout);
    if (lines.size() < 2) return;
    *baseline = lines.front().baseline;
    const float proportion = std::max(0.1f, (lines.front().height + spacing) / lines.front().height);
    const HRESULT hr =
        layout.SetLineSpacing(DWRITE_LINE_SPACING_METHOD_PROPORTIONAL, proportion, m_lineSpacingBaseline);
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::GetTextLayout:QueryInterface TextLayout3");
        return;
    }
    *factor = proportion;
    DWRITE_TEXT_METRICS metrics;
    // The height is measured again after the new spacing, so callers size the piece by the spaced
    // lines.
    if (SUCCEEDED(layout.GetMetrics(&metrics))) *height = metrics.height;
}

// Records a rectangle, in layout coordinates, for each hit-test area of every run with a
// background or a link, tagged with that run.
void D2DTextRenderer::BuildLinkAreas(const QvGfx::TextLayout& layout, QvLib::DrawInfo& piece)
{
    const auto& runs = piece.paragraph->GetRuns();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i]->hasBackground && !runs[i]->hasLink) continue;
        int offset = 0;
        int length = 0;
        piece.paragraph->GetRunRange(static_cast<int>(i), offset, length);
        // ClipRange narrows the run's range to this piece and skips runs outside it.
        if (!piece.ClipRange(offset, length)) continue;
        UINT count = 0;
        const auto start = static_cast<UINT>(offset);
        const auto size = static_cast<UINT>(length);
        // The first call, without a buffer, only gets the area count. Any answer other than
        // E_NOT_SUFFICIENT_BUFFER, including a success with no areas, skips the run.
        if (layout.HitTestTextRange(start, size, 0, 0, nullptr, 0, &count) != E_NOT_SUFFICIENT_BUFFER) continue;
        std::vector<DWRITE_HIT_TEST_METRICS> hits(count);
        if (FAILED(layout.HitTestTextRange(start, size, 0, 0, hits.data(), count, &count))) continue;
        for (const DWRITE_HIT_TEST_METRICS& hit : hits)
            piece.linkAreas.emplace_back(hit.left, hit.top, hit.left + hit.width, hit.top + hit.height, runs[i].get());
    }
}

// ---- objects ----------------------------------------------------------------------------------

void D2DTextRenderer::DrawObjectText(QvLib::TextDocument* document, const QvGfx::RectF& objectRect,
                                     ObjectBase& object, int /*objectIndex*/, const QvLib::SlideObjectList& displayList,
                                     QvLib::ISlideWindowInfo* window, QvGfx::RenderTarget* target)
{
    if (!document || !window) return;
    const auto scaleX = static_cast<float>(window->GetScaleX());
    const auto scaleY = static_cast<float>(window->GetScaleY());
    int padLeft = 0;
    int padTop = 0;
    int padRight = 0;
    int padBottom = 0;
    object.GetScaledPadding(padLeft, padTop, padRight, padBottom, scaleX, scaleY);
    const RECT drawn = object.GetRect();
    // The text is laid out in the object's rect minus its scaled padding, and drawn from
    // objectRect's corner plus the same padding, rounded to whole pixels.
    const RECT textRect{drawn.left + padLeft, drawn.top + padTop, drawn.right - padRight, drawn.bottom - padBottom};
    const POINT origin{static_cast<LONG>(std::lround(objectRect.left + static_cast<float>(padLeft))),
                       static_cast<LONG>(std::lround(objectRect.top + static_cast<float>(padTop)))};

    std::shared_ptr<ExtendedTextLayout> region;
    if (object.GetTextWrap()) {
        region = std::make_shared<ExtendedTextLayout>(textRect);
        // The objects after this one are drawn over it.
        const auto self = std::find_if(displayList.begin(), displayList.end(),
                                       [&object](const auto& other) { return other.get() == &object; });
        std::vector<RECT> above;
        for (auto it = self == displayList.end() ? self : self + 1; it != displayList.end(); ++it)
            if (*it && (*it)->HasDrawableContent()) above.push_back((*it)->GetBounds());
        region->AddObstacles(above, scaleX, scaleY);
    }
    // The object's scale-to-fit setting becomes the fitMode of LayoutText.
    LayoutText(textRect, document, object.GetScaleToFit(), nullptr, nullptr, window, region);
    DrawDocument(document, &origin, target, nullptr);
}

} // namespace QvCommon
