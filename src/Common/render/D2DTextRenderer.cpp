/*
 * Turns the pieces of a laid-out text document into text layouts and draws them onto a target
 * through cairo. DrawDocument walks the pieces, takes a layout from the keyed cache (single-piece
 * documents only) or from PieceLayout, fills the backgrounds of the link areas, then has DrawPiece
 * paint the cached effects picture and the coloured text. PieceLayout builds missing layouts
 * through CreateTextLayoutFromParagraph, GetTextLayout, CreateTextFormat and ResolveFace, which
 * look in the custom collection from SetFontFiles before the system's.
 * CreateDeviceIndependentResources must run first, since every layout needs the factory. The three
 * caches live until ClearLayoutCache or DiscardDeviceResources.
 */
#include "Common/render/D2DTextRenderer.h"

#include "Lib/model/ChannelModel.h"
#include "Lib/model/TextDocument.h"
#include "Platform/Files/ShellPath.h"
#include "Platform/Win/Encoding.h"
#include "Utils/Log.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <cstdint>

namespace QvCommon {

namespace {

// The length in UTF-16 code units, which is what a text range counts, so a range of it covers the
// whole layout text.
UINT Utf16Length(const CStringW& text) { return static_cast<UINT>(QvPlatform::Utf16Length(text.View())); }

// A range of the paragraph made relative to a layout whose text starts at
// `start` in the paragraph; empty when it lies before that.
DWRITE_TEXT_RANGE RelativeRange(int offset, int length, int start)
{
    // 64-bit so offset + length cannot overflow. Example: offset 5, length 10, start 8 gives first
    // 0, end 7, range {0, 7}; offset 2, length 3, start 8 gives end -3, so the range is empty.
    const std::int64_t first = std::max<std::int64_t>(0, std::int64_t{offset} - start);
    const std::int64_t end = std::int64_t{offset} + length - start;
    if (end <= first) return {};
    return {static_cast<UINT>(first), static_cast<UINT>(end - first)};
}

// Only a face lighter than bold with a LOGFONT weight above 400 is raised to 700: "Light" (300)
// with lfWeight 700 gives 700, while "Black" (900) keeps 900.
int RaisedWeight(int nameWeight, const QvLib::TextRun& run)
{
    return nameWeight < DWRITE_FONT_WEIGHT_BOLD && run.font.lfWeight > 400 ? DWRITE_FONT_WEIGHT_BOLD : nameWeight;
}

DWRITE_FONT_STYLE StyleOf(const QvLib::TextRun& run)
{
    // Only lfItalic equal to 1 counts as italic; any other value stays normal.
    return run.font.lfItalic == 1 ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL;
}

void LogRendering(const wchar_t* text)
{
    // Without the global log the message is dropped.
    if (g_pLog) g_pLog->Write(QvUtils::LOGFLAG_RENDERING, text);
}

} // namespace

// Substrings are matched in lower case, in this order, so the first word found wins: "Thin Bold"
// gives 100, "Extra Light" 200, "Semi Light" 350, "Demibold" 600, "UltraBlack" 950, and "Boldface"
// counts as bold.
int GetFontWeightFromName(const CStringW& face)
{
    CStringW name = face;
    name.MakeLower();
    const auto has = [&name](const wchar_t* word) { return name.Find(word) >= 0; };
    if (has(L"thin")) return 100;
    if (has(L"light")) {
        if (has(L"extra") || has(L"ultra")) return 200;
        return has(L"semi") ? 350 : 300;
    }
    if (has(L"medium")) return 500;
    if (has(L"bold")) {
        if (has(L"demi") || has(L"semi")) return 600;
        return has(L"extra") || has(L"ultra") ? 800 : 700;
    }
    if (has(L"heavy")) return 900;
    if (has(L"black")) return has(L"extra") || has(L"ultra") ? 950 : 900;
    return 400;
}

HRESULT D2DTextRenderer::CreateDeviceIndependentResources()
{
    // Without the factory GetTextLayout and SetFontFiles do nothing, so this must succeed before
    // any text is drawn.
    const HRESULT hr = QvGfx::TextFactory::Create(&m_factory);
    if (FAILED(hr))
        QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::CreateDeviceIndependentResources:DWriteCreateFactory");
    return hr;
}

void D2DTextRenderer::SetFontFiles(const ChannelModel& channel)
{
    // The old collection is dropped first, so on any failure below faces resolve in the system
    // collection alone.
    m_customCollection.reset();
    m_fontLoader.reset();
    if (!m_factory) return;
    std::vector<CStringW> files;
    for (const CStringW& path : channel.CollectFontPaths()) {
        // Paths that do not exist on disk are left out of the loader.
        if (PathFileExistsW(path.GetString())) files.push_back(path);
    }
    m_fontLoader = std::make_shared<FontLoader>(std::move(files), m_factory.get());
    const UINT key = 0;
    const HRESULT hr = m_factory->CreateCustomFontCollection(m_fontLoader.get(), &key, sizeof key, &m_customCollection);
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::SetFontFiles:CreateCustomFontCollection");
        return;
    }
    // Lists the loaded families in the rendering log.
    IterateFonts(m_customCollection.get());
}

void D2DTextRenderer::IterateFonts(const QvGfx::FontCollection* collection) const
{
    if (!collection || !g_pLog) return;
    for (UINT i = 0; i < collection->GetFontFamilyCount(); ++i)
        g_pLog->Printf(QvUtils::LOGFLAG_RENDERING, L"D2DTextRenderer::IterateFonts: %ls", collection->GetFamilyName(i).c_str());
}

CStringW D2DTextRenderer::IsInFontCollection(const QvGfx::FontCollection* collection, const CStringW& face) const
{
    if (collection) {
        // A face such as "Liberation Sans Narrow Bold" may be a family whose
        // style words follow: whole words are taken off from the end.
        CStringW name = face;
        // A failed lookup counts as not found; a name without a space is tried once, then the loop
        // stops.
        while (!name.IsEmpty()) {
            UINT index = 0;
            BOOL exists = FALSE;
            if (SUCCEEDED(collection->FindFamilyName(name.GetString(), &index, &exists)) && exists) return name;
            const int space = name.ReverseFind(L' ');
            if (space < 0) break;
            name = name.Left(space);
        }
    }
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_RENDERING, L"D2DTextRenderer::IsInFontCollection: %ls not found in custom collection.",
                       face.GetString());
    return CStringW();
}

std::pair<std::shared_ptr<QvGfx::FontCollection>, CStringW> D2DTextRenderer::ResolveFace(const CStringW& face) const
{
    // The custom collection is searched first, so a channel font shadows a system family of the
    // same name.
    CStringW family = IsInFontCollection(m_customCollection.get(), face);
    if (!family.IsEmpty()) return {m_customCollection, family};
    const std::shared_ptr<QvGfx::FontCollection> system = m_factory->GetSystemFontCollection();
    family = IsInFontCollection(system.get(), face);
    // A face found nowhere is still passed on unchanged, with the system collection.
    return {system, family.IsEmpty() ? face : family};
}

std::shared_ptr<QvGfx::TextFormat> D2DTextRenderer::CreateTextFormat(const QvLib::TextRun& baseRun, double scale)
{
    int size = baseRun.font.lfHeight;
    // Pixel sizes become points by integer division: 16 px gives 12, 13 px gives 9.
    if (baseRun.sizeInPixels) size = size * 72 / 96;
    // Example: lfHeight 12, scale 1 gives 10 * 12 * 72 / 96 = 90 DIPs; a zero or negative size is
    // raised to 1.
    const float fontSize = std::max(1.0f, static_cast<float>(10.0 * size * scale * 72 / 96));
    const CStringW face = baseRun.GetFaceName();
    const int weight = RaisedWeight(GetFontWeightFromName(face), baseRun);
    auto [collection, family] = ResolveFace(face);
    std::shared_ptr<QvGfx::TextFormat> format;
    // The locale is always en-us, whatever the text.
    const HRESULT hr = m_factory->CreateTextFormat(family.GetString(), std::move(collection), weight,
                                                   StyleOf(baseRun), fontSize, L"en-us", &format);
    if (FAILED(hr)) QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::CreateTextFormat");
    return format;
}

std::shared_ptr<QvGfx::TextLayout> D2DTextRenderer::GetTextLayout(const QvLib::TextRun& baseRun, double scale,
                                                                  const CStringW& text, float maxWidth,
                                                                  float maxHeight)
{
    // Zero bounds are accepted; only negative ones are refused.
    if (maxWidth < 0 || maxHeight < 0) {
        LogRendering(L"D2DTextRenderer::GetTextLayout: negative maxWidth or maxHeight");
        return nullptr;
    }
    if (!m_factory) return nullptr;
    const std::shared_ptr<QvGfx::TextFormat> format = CreateTextFormat(baseRun, scale);
    if (!format) return nullptr;
    std::shared_ptr<QvGfx::TextLayout> layout;
    // Counted before creation, so a failed creation is counted too.
    ++m_layoutsMade;
    HRESULT hr = m_factory->CreateTextLayout(text.View(), *format, maxWidth, maxHeight, &layout);
    if (FAILED(hr)) {
        QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::GetTextLayout:CreateTextLayout");
        return nullptr;
    }
    if (baseRun.characterSpacing != 0) {
        // Half the amount goes to each of the two spacing arguments: characterSpacing 2 at scale 1
        // gives 10 and 10.
        const float spacing = static_cast<float>(baseRun.characterSpacing * 10 * scale) * 0.5f;
        hr = layout->SetCharacterSpacing(spacing, spacing, 0, DWRITE_TEXT_RANGE{0, Utf16Length(text)});
        if (FAILED(hr)) QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::GetTextLayout:GetCharacterSpacing");
    }
    return layout;
}

void D2DTextRenderer::SetWordWrapping(QvGfx::TextLayout& layout, int wordWrapping)
{
    const HRESULT hr = layout.SetWordWrapping(wordWrapping);
    if (SUCCEEDED(hr)) return;
    if (g_pLog)
        g_pLog->Printf(QvUtils::LOGFLAG_RENDERING, "D2DTextRenderer::CreateTextLayoutFromParagraph: SetWordWrapping Failed: %d",
                       hr);
    // A text layer without emergency breaks: plain wrapping from now on.
    if (hr == E_INVALIDARG) m_wordWrapping = DWRITE_WORD_WRAPPING_WRAP;
}

std::shared_ptr<QvGfx::TextLayout> D2DTextRenderer::CreateTextLayoutFromParagraph(
    const QvLib::TextParagraph& paragraph, const QvLib::DrawInfo* piece, double scale, float maxWidth,
    float maxHeight, int wordWrapping, bool inList)
{
    const auto& runs = paragraph.GetRuns();
    if (runs.empty()) return nullptr;
    // The offset of the piece in the paragraph, clamped at 0, which shifts every run range into
    // layout coordinates.
    const int start = piece ? std::max(piece->start, 0) : 0;
    // A piece's layout text is its range of the paragraph followed by its own suffix text.
    const CStringW text = piece ? paragraph.GetTextRange(piece->start, piece->length) + piece->text : paragraph.GetText();
    // The first run sets the format of the whole layout; the later runs only override their
    // ranges.
    const std::shared_ptr<QvGfx::TextLayout> layout = GetTextLayout(*runs.front(), scale, text, maxWidth, maxHeight);
    if (!layout) return nullptr;
    SetWordWrapping(*layout, wordWrapping);
    // Alignment 0 centres and 2 trails; any other value keeps the format's default, and list
    // paragraphs are never realigned.
    if (!inList && paragraph.alignment == 0) layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    if (!inList && paragraph.alignment == 2) layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);

    const QvLib::TextRun& first = *runs.front();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const QvLib::TextRun& run = *runs[i];
        int offset = 0;
        int length = 0;
        paragraph.GetRunRange(static_cast<int>(i), offset, length);
        const DWRITE_TEXT_RANGE range = RelativeRange(offset, length, start);
        // Runs lying wholly before the piece are skipped.
        if (range.length == 0) continue;
        // Run 0 is already the format, so only later runs that differ from it get overrides.
        if (i > 0) {
            const CStringW face = run.GetFaceName();
            // A different face gets its family from the custom collection, else the system's, with
            // the weight its name implies.
            if (face != first.GetFaceName()) {
                const CStringW custom = IsInFontCollection(m_customCollection.get(), face);
                if (!custom.IsEmpty()) {
                    layout->SetFontCollection(m_customCollection, range);
                    layout->SetFontFamilyName(custom.GetString(), range);
                } else {
                    const CStringW system = IsInFontCollection(m_factory->GetSystemFontCollection().get(), face);
                    layout->SetFontFamilyName((system.IsEmpty() ? face : system).GetString(), range);
                }
                layout->SetFontWeight(RaisedWeight(GetFontWeightFromName(face), run), range);
            } else if (run.font.lfWeight != first.font.lfWeight) {
                layout->SetFontWeight(run.font.lfWeight <= 400 ? DWRITE_FONT_WEIGHT_NORMAL : DWRITE_FONT_WEIGHT_BOLD,
                                      range);
            }
            // A size of 0 or less is refused and the base size stays.
            if (run.font.lfHeight != first.font.lfHeight)
                layout->SetFontSize(static_cast<float>(scale * run.font.lfHeight * 10 * 72 / 96), range);
            if (run.font.lfItalic != first.font.lfItalic) layout->SetFontStyle(StyleOf(run), range);
        }
        // Applied to every run, the first too, and after the weights above, so a run's bold flag
        // overrides the weight from its face name.
        if (run.font.lfUnderline == 1) layout->SetUnderline(TRUE, range);
        if (run.bold) layout->SetFontWeight(DWRITE_FONT_WEIGHT_BOLD, range);
    }
    return layout;
}

std::optional<QvGfx::ColorF> D2DTextRenderer::BrushColor(COLORREF color, QvGfx::RenderTarget* target) const
{
    // No renderer or no brush gives no colour, and callers then skip that drawing.
    const auto brush = m_renderer ? m_renderer->GetBrush(color, target) : nullptr;
    if (!brush) return std::nullopt;
    return brush->GetColor();
}

void D2DTextRenderer::ApplyRunColors(QvGfx::TextLayout& layout, const QvLib::DrawInfo& piece,
                                     QvGfx::RenderTarget* target)
{
    const auto& runs = piece.paragraph->GetRuns();
    // Starts at 1: runs in the first run's colour are covered by the colour the layout is drawn
    // with.
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i]->textColor == runs.front()->textColor) continue;
        int offset = 0;
        int length = 0;
        piece.paragraph->GetRunRange(static_cast<int>(i), offset, length);
        // Runs ClipRange rejects are skipped; the offset and length it leaves become the range.
        if (!piece.ClipRange(offset, length)) continue;
        if (const auto color = BrushColor(runs[i]->textColor, target))
            layout.SetDrawingEffect(*color,
                                DWRITE_TEXT_RANGE{static_cast<UINT>(offset), static_cast<UINT>(length)});
    }
}

void D2DTextRenderer::DrawEffects(const QvLib::DrawInfo& piece, QvGfx::TextLayout& layout, cairo_t* cr, float x,
                                  float y, QvGfx::RenderTarget* target)
{
    const QvLib::TextRun& run = *piece.paragraph->GetRuns().front();
    // A shadow is drawn when either offset is positive, so a negative offset on the other axis is
    // allowed.
    if (run.shadowX > 0 || run.shadowY > 0)
        if (const auto color = BrushColor(run.shadowColor, target))
            layout.Draw(cr, x + static_cast<float>(run.shadowX), y + static_cast<float>(run.shadowY), *color);
    if (run.extrudeX != 0 || run.extrudeY != 0)
        if (const auto color = BrushColor(run.extrudeColor, target)) {
            // Extrusion draws from the full offset, stepping each axis one unit towards zero: (3,
            // -2) draws at (3, -2), (2, -1) and (1, 0), never at the origin.
            const auto towardsZero = [](int value) { return value > 0 ? value - 1 : value < 0 ? value + 1 : 0; };
            for (int dx = run.extrudeX, dy = run.extrudeY; dx != 0 || dy != 0;
                 dx = towardsZero(dx), dy = towardsZero(dy))
                layout.Draw(cr, x + static_cast<float>(dx), y + static_cast<float>(dy), *color);
        }
    if (run.outline != 0)
        if (const auto color = BrushColor(run.outlineColor, target)) {
            // The outline draws the text at every offset of a square of side 2w + 1 except the
            // centre: w 3 gives 48 drawings, and a negative outline uses its size.
            const int w = std::abs(run.outline);
            for (int dy = -w; dy <= w; ++dy)
                for (int dx = -w; dx <= w; ++dx)
                    if (dx != 0 || dy != 0)
                        layout.Draw(cr, x + static_cast<float>(dx), y + static_cast<float>(dy), *color);
        }
}

namespace {

bool HasEffects(const QvLib::TextRun& run)
{
    // Must match the conditions in DrawEffects, so a picture is made only when something would be
    // drawn in it.
    return run.shadowX > 0 || run.shadowY > 0 || run.extrudeX != 0 || run.extrudeY != 0 || run.outline != 0;
}

} // namespace

void D2DTextRenderer::DrawPiece(const std::shared_ptr<QvLib::DrawInfo>& piece, double scale,
                                QvGfx::TextLayout& layout, float x, float y, QvGfx::RenderTarget* target)
{
    cairo_t* cr = target->GetCairo();
    const QvLib::TextRun& run = *piece->paragraph->GetRuns().front();
    if (HasEffects(run)) {
        double deviceScale = 1;
        double unused = 1;
        // Only the horizontal device scale is used, for both axes.
        cairo_surface_get_device_scale(cairo_get_group_target(cr), &deviceScale, &unused);
        // Pictures of dead pieces are dropped before the search, so a reused address cannot match.
        std::erase_if(m_effects, [](const EffectsPicture& picture) { return picture.piece.expired(); });
        // Any change of piece range, size, document scale or device scale misses and draws a new
        // picture.
        auto found = std::find_if(m_effects.begin(), m_effects.end(), [&](const EffectsPicture& picture) {
            return picture.piece.lock() == piece && picture.start == piece->start && picture.length == piece->length &&
                   picture.width == piece->availableWidth && picture.height == piece->height && picture.scale == scale &&
                   picture.deviceScale == deviceScale;
        });
        if (found == m_effects.end()) {
            // The picture reaches past the piece by the effects' offsets and
            // a line's height for glyphs that overhang their box.
            DWRITE_TEXT_METRICS metrics;
            layout.GetMetrics(&metrics);
            const float reach = static_cast<float>(std::max({std::abs(run.outline), std::abs(run.shadowX),
                                                             std::abs(run.shadowY), std::abs(run.extrudeX),
                                                             std::abs(run.extrudeY)})) +
                                metrics.height / std::max(1u, metrics.lineCount);
            EffectsPicture picture{piece, piece->start, piece->length, piece->availableWidth, piece->height, scale,
                                   deviceScale, std::min(0.0f, metrics.left) - reach, -reach, nullptr};
            // Example: available width 200, metrics left 0, width 180, reach 34 gives right 234
            // and left -34, so 268 DIPs, which is 402 pixels at device scale 1.5.
            const float right = std::max(piece->availableWidth, metrics.left + metrics.widthIncludingTrailingWhitespace) + reach;
            const float bottom = std::max(piece->height, metrics.height) + reach;
            const int pixelsWide = static_cast<int>(std::ceil((right - picture.left) * deviceScale));
            const int pixelsHigh = static_cast<int>(std::ceil((bottom - picture.top) * deviceScale));
            picture.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelsWide, pixelsHigh),
                                  cairo_surface_destroy);
            // Device scale set so the effects are drawn in DIPs at the target's pixel density.
            cairo_surface_set_device_scale(picture.surface.get(), deviceScale, deviceScale);
            cairo_t* effects = cairo_create(picture.surface.get());
            // Offset by -left and -top so the piece's origin falls inside the picture.
            DrawEffects(*piece, layout, effects, -picture.left, -picture.top, target);
            cairo_destroy(effects);
            m_effects.push_back(std::move(picture));
            found = std::prev(m_effects.end());
        }
        // Placed on whole device pixels, so the picture is copied, not
        // resampled.
        double left = x + found->left;
        double top = y + found->top;
        cairo_user_to_device(cr, &left, &top);
        left = std::round(left * deviceScale) / deviceScale;
        top = std::round(top * deviceScale) / deviceScale;
        cairo_device_to_user(cr, &left, &top);
        // Save and restore keep the picture from staying as the source for later drawing.
        cairo_save(cr);
        cairo_set_source_surface(cr, found->surface.get(), left, top);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    // Run colours are applied on each draw, since the layout may be cached and the colours come
    // from this target's brushes.
    ApplyRunColors(layout, *piece, target);
    // Drawn last, so the text lies above its effects.
    if (const auto color = BrushColor(run.textColor, target)) layout.Draw(cr, x, y, *color);
}

bool D2DTextRenderer::IsListParagraph(const QvLib::TextDocument& document, const QvLib::TextParagraph* paragraph)
{
    // A linear scan of every list block, done only when a piece's layout is made.
    for (const auto& list : document.GetListBlocks())
        for (const auto& member : list->GetParagraphs())
            if (member.get() == paragraph) return true;
    return false;
}

std::shared_ptr<QvGfx::TextLayout> D2DTextRenderer::PieceLayout(const QvLib::TextDocument& document,
                                                                const std::shared_ptr<QvLib::DrawInfo>& piece)
{
    const auto found = m_pieceLayouts.find(piece.get());
    if (found != m_pieceLayouts.end()) {
        const DrawnPiece& drawn = found->second;
        // The cache key is a raw pointer, so the weak pointer must still lock to this piece, in
        // case a new piece took a freed address.
        if (drawn.piece.lock() == piece && drawn.start == piece->start && drawn.length == piece->length &&
            drawn.width == piece->availableWidth && drawn.height == piece->height &&
            drawn.spacingFactor == piece->spacingFactor && drawn.scale == document.scale && drawn.text == piece->text)
            return drawn.layout;
    }
    const std::shared_ptr<QvGfx::TextLayout> layout =
        CreateTextLayoutFromParagraph(*piece->paragraph, piece.get(), document.scale, piece->availableWidth,
                                      piece->height, m_wordWrapping, IsListParagraph(document, piece->paragraph.get()));
    if (!layout) return nullptr;
    if (piece->spacingFactor != 0) {
        const HRESULT hr =
            layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_PROPORTIONAL, piece->spacingFactor, m_lineSpacingBaseline);
        if (FAILED(hr)) QvUtils::ReportHResultFailure(hr, L"D2DTextRenderer::GetTextLayout:QueryInterface TextLayout3");
    }
    // Pieces of documents laid out again or gone are swept now and then.
    if (m_pieceLayouts.size() >= m_pieceLayoutsSweepAt) {
        std::erase_if(m_pieceLayouts, [](const auto& entry) { return entry.second.piece.expired(); });
        m_pieceLayoutsSweepAt = std::max<std::size_t>(64, m_pieceLayouts.size() * 2);
    }
    m_pieceLayouts[piece.get()] = {piece,         piece->start, piece->length, piece->availableWidth, piece->height,
                                   piece->spacingFactor, document.scale, piece->text, layout};
    return layout;
}

void D2DTextRenderer::DrawDocument(QvLib::TextDocument* document, const POINT* origin, QvGfx::RenderTarget* target,
                                   const CStringW* key)
{
    if (!document || !origin || !target) return;
    const float y0 = static_cast<float>(origin->y + document->verticalOffset);
    const auto& pieces = document->GetPieces();
    // A keyed layout is reused as it is, with no check against the piece; only RemoveCachedLayout
    // or ClearLayoutCache drop it.
    const bool cached = key && pieces.size() == 1;
    for (const auto& piece : pieces) {
        // Pieces without a paragraph are skipped.
        if (!piece->paragraph) continue;
        std::shared_ptr<QvGfx::TextLayout> layout;
        if (cached) {
            const auto found = m_layoutCache.find(key->GetString());
            if (found != m_layoutCache.end()) layout = found->second;
        }
        if (!layout) {
            layout = PieceLayout(*document, piece);
            if (!layout) continue;
            if (cached) m_layoutCache[key->GetString()] = layout;
        }
        const float x = static_cast<float>(origin->x) + piece->left;
        const float y = y0 + piece->top;
        // Backgrounds are filled before the text, and only for runs that have one.
        for (const QvLib::LinkArea& area : piece->linkAreas) {
            if (!area.run || !area.run->hasBackground || !m_renderer) continue;
            if (const auto brush = m_renderer->GetBrush(area.run->backgroundColor, target))
                target->FillRectangle(QvGfx::RectF{x + area.left, y + area.top, x + area.right, y + area.bottom}, *brush);
        }
        DrawPiece(piece, document->scale, *layout, x, y, target);
    }
}

void D2DTextRenderer::RemoveCachedLayout(const CStringW& key) { m_layoutCache.erase(key.GetString()); }

void D2DTextRenderer::ClearLayoutCache()
{
    m_layoutCache.clear();
    m_pieceLayouts.clear();
    // Effects pictures go too, since they were drawn with this target's brush colours.
    m_effects.clear();
}

// A device loss drops every layout and picture, so all are made again on the next draw.
void D2DTextRenderer::DiscardDeviceResources() { ClearLayoutCache(); }

} // namespace QvCommon
