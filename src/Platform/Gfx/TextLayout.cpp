/*
 * Lays out a wide string with Pango under DirectWrite-style meanings. The setters record
 * per-character styles or layout settings and drop the built layout; every query and Draw first
 * calls Build, which converts the text to UTF-8, turns runs of equal style into Pango attributes
 * and lets BuildLines compute per-line metrics in UTF-16 units. m_utf16Start, filled by the
 * constructor, and m_byteOfChar, filled by Build, translate between character index, UTF-16
 * position and UTF-8 byte offset. Hit testing and drawing walk Pango's lines in step with m_lines,
 * which come from the same layout in the same order.
 */
#include "Platform/Gfx/TextLayout.h"

#include "Platform/Win/CString.h"
#include "Platform/Win/Encoding.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace QvGfx {

namespace {

// Pango units per DIP; the layout's widths and sizes are all given in these units.
constexpr double kPangoScale = PANGO_SCALE;

// Rounds to the nearest Pango unit, e.g. 1.5 DIPs with PANGO_SCALE 1024 gives 1536.
int ToPango(double dips) { return static_cast<int>(std::lround(dips * kPangoScale)); }
float FromPango(int units) { return static_cast<float>(units / kPangoScale); }

// A character above U+FFFF takes a surrogate pair in UTF-16, so it counts two units; e.g. U+1F600
// moves the next position on by 2.
UINT Utf16Units(wchar_t c) { return static_cast<char32_t>(c) > 0xFFFF ? 2 : 1; }

// CR and LF are each a break here; BuildLines joins a CR followed by LF into one break.
bool IsLineBreak(wchar_t c) { return c == L'\n' || c == L'\r' || c == 0x2028 || c == 0x2029 || c == 0x85; }
// Whitespace that a line's ink width leaves out at its end: space, tab, ideographic space, the
// spaces U+2000 to U+200A and U+205F.
bool IsTrailingWhitespace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x205F;
}

// The model writes list bullets as characters of two symbol fonts that
// Linux does not have; their glyphs there are these characters.
wchar_t BulletOf(wchar_t c, const std::wstring& family)
{
    // Only these exact family names match, in any letter case; 0 means the character is shown as
    // it is.
    if (c == 0x00B7 && QvPlatform::CompareNoCase(family, L"Symbol") == 0) return 0x2022;
    if (c == 0x00A7 && QvPlatform::CompareNoCase(family, L"Wingdings") == 0) return 0x25AA;
    return 0;
}

// Pango attribute ranges are UTF-8 byte offsets; the list takes over the attribute.
void Insert(PangoAttrList* list, PangoAttribute* attribute, int start, int end)
{
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

// Clamps to [0, 1] and scales to 16 bits, e.g. 0.5 gives lround(32767.5) = 32768.
guint16 Channel(float value) { return static_cast<guint16>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535)); }

} // namespace

// Index 0 of m_families and m_collections holds the format's family and collection, which the
// default Style indices point at, so every character starts in the format's style.
TextLayout::TextLayout(PangoContext* context, std::shared_ptr<const TextFaultInjector> faults, std::wstring_view text,
                       const TextFormat& format, float maxWidth, float maxHeight)
    : m_context(context), m_faults(std::move(faults)), m_text(text), m_locale(format.locale), m_maxWidth(maxWidth), m_maxHeight(maxHeight)
{
    // Held until the destructor releases it, so the context outlives this layout even if the
    // factory drops it first.
    g_object_ref(m_context);
    m_families.push_back(format.familyName);
    m_collections.push_back(format.collection);
    m_base.weight = format.weight;
    m_base.style = format.style;
    m_base.size = format.size;
    m_styles.assign(m_text.size(), m_base);
    // Prefix sums of UTF-16 lengths, one more than the characters; "a" U+1F600 "b" gives 0, 1, 3,
    // 4.
    m_utf16Start.reserve(m_text.size() + 1);
    UINT position = 0;
    for (wchar_t c : m_text) {
        m_utf16Start.push_back(position);
        position += Utf16Units(c);
    }
    m_utf16Start.push_back(position);
}

TextLayout::~TextLayout()
{
    if (m_layout) g_object_unref(m_layout);
    g_object_unref(m_context);
}

// Only the Pango layout is dropped; m_lines and m_byteOfChar are rebuilt by Build, which checks
// nothing but m_layout.
void TextLayout::Invalidate()
{
    if (m_layout) g_object_unref(m_layout);
    m_layout = nullptr;
}

HRESULT TextLayout::SetMaxWidth(float maxWidth)
{
    // A width of 0 is accepted; only negative ones are refused.
    if (maxWidth < 0) return E_INVALIDARG;
    m_maxWidth = maxWidth;
    Invalidate();
    return S_OK;
}

HRESULT TextLayout::SetWordWrapping(int wrapping)
{
    if (wrapping != DWRITE_WORD_WRAPPING_WRAP && wrapping != DWRITE_WORD_WRAPPING_NO_WRAP &&
        wrapping != DWRITE_WORD_WRAPPING_EMERGENCY_BREAK)
        return E_INVALIDARG;
    // Asked after the value is checked, so an invalid value answers E_INVALIDARG without
    // consulting the injector.
    if (const HRESULT hr = CheckTextFault(m_faults, TextOperation::SetWordWrapping); FAILED(hr)) return hr;
    m_wrapping = wrapping;
    Invalidate();
    return S_OK;
}

HRESULT TextLayout::SetTextAlignment(DWRITE_TEXT_ALIGNMENT alignment)
{
    if (alignment != DWRITE_TEXT_ALIGNMENT_LEADING && alignment != DWRITE_TEXT_ALIGNMENT_TRAILING &&
        alignment != DWRITE_TEXT_ALIGNMENT_CENTER)
        return E_INVALIDARG;
    m_alignment = alignment;
    Invalidate();
    return S_OK;
}

HRESULT TextLayout::SetLineSpacing(DWRITE_LINE_SPACING_METHOD method, float height, float baseline)
{
    // A NaN height or baseline fails these comparisons and is refused too; under DEFAULT both
    // values are stored but not read.
    if (method == DWRITE_LINE_SPACING_METHOD_PROPORTIONAL && !(height > 0 && baseline >= 0)) return E_INVALIDARG;
    if (method != DWRITE_LINE_SPACING_METHOD_DEFAULT && method != DWRITE_LINE_SPACING_METHOD_PROPORTIONAL)
        return E_INVALIDARG;
    m_spacingMethod = method;
    m_spacingHeight = height;
    m_spacingBaseline = baseline;
    Invalidate();
    return S_OK;
}

// Appends only values not yet present, so the indices already held by styles stay valid; shared
// pointers compare by the object they point at.
template <typename T>
int TextLayout::IndexOf(std::vector<T>& values, const T& value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    if (found != values.end()) return static_cast<int>(found - values.begin());
    values.push_back(value);
    return static_cast<int>(values.size() - 1);
}

template <typename Change>
HRESULT TextLayout::ChangeStyle(DWRITE_TEXT_RANGE range, Change change)
{
    // The end is summed in 64 bits so a start plus length past the UINT range cannot wrap; a
    // character belongs to the range when its first UTF-16 unit lies in it.
    const std::uint64_t end = std::uint64_t{range.startPosition} + range.length;
    for (std::size_t i = 0; i < m_styles.size(); ++i)
        if (m_utf16Start[i] >= range.startPosition && m_utf16Start[i] < end) change(m_styles[i]);
    // Drops the layout even when the range matched no character.
    Invalidate();
    return S_OK;
}

HRESULT TextLayout::SetFontCollection(std::shared_ptr<FontCollection> collection, DWRITE_TEXT_RANGE range)
{
    // A null collection is kept like any other; FontMapFamily then uses the bare family name.
    const int index = IndexOf(m_collections, collection);
    return ChangeStyle(range, [index](Style& style) { style.collection = index; });
}

HRESULT TextLayout::SetFontFamilyName(const wchar_t* familyName, DWRITE_TEXT_RANGE range)
{
    if (!familyName) return E_INVALIDARG;
    const int index = IndexOf(m_families, std::wstring(familyName));
    return ChangeStyle(range, [index](Style& style) { style.family = index; });
}

HRESULT TextLayout::SetFontWeight(int weight, DWRITE_TEXT_RANGE range)
{
    // Pango takes the weight as the same 1 to 999 number.
    if (weight < 1 || weight > 999) return E_INVALIDARG;
    return ChangeStyle(range, [weight](Style& style) { style.weight = weight; });
}

HRESULT TextLayout::SetFontStyle(DWRITE_FONT_STYLE fontStyle, DWRITE_TEXT_RANGE range)
{
    return ChangeStyle(range, [fontStyle](Style& style) { style.style = fontStyle; });
}

HRESULT TextLayout::SetFontSize(float size, DWRITE_TEXT_RANGE range)
{
    if (!(size > 0)) return E_INVALIDARG;
    return ChangeStyle(range, [size](Style& style) { style.size = size; });
}

HRESULT TextLayout::SetUnderline(BOOL underline, DWRITE_TEXT_RANGE range)
{
    return ChangeStyle(range, [underline](Style& style) { style.underline = underline != FALSE; });
}

HRESULT TextLayout::SetCharacterSpacing(float leading, float trailing, float minimumAdvance,
                                        DWRITE_TEXT_RANGE range)
{
    if (minimumAdvance < 0) return E_INVALIDARG;
    return ChangeStyle(range, [leading, trailing](Style& style) {
        style.leading = leading;
        style.trailing = trailing;
    });
}

HRESULT TextLayout::SetDrawingEffect(std::optional<ColorF> color, DWRITE_TEXT_RANGE range)
{
    // The colour is captured by reference; ChangeStyle runs the lambda before this call returns.
    return ChangeStyle(range, [&color](Style& style) { style.color = color; });
}

// A collection maps the family to its name in the font map; without one the name is only converted
// to UTF-8.
std::string TextLayout::FontMapFamily(const Style& style, bool bullet) const
{
    if (bullet) return "sans-serif";
    const std::shared_ptr<FontCollection>& collection = m_collections[style.collection];
    const std::wstring& family = m_families[style.family];
    return collection ? collection->FontMapFamily(family) : QvPlatform::WideToUtf8(family);
}

namespace {

// The size is set as absolute, so it stays in DIPs and is not read as points; the caller frees the
// description.
PangoFontDescription* Describe(const std::string& family, int weight, DWRITE_FONT_STYLE style, float size)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description,
                                     style == DWRITE_FONT_STYLE_ITALIC ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(description, size * kPangoScale);
    return description;
}

} // namespace

// Const, since it fills only the mutable built state; a second call before any change returns at
// once.
void TextLayout::Build() const
{
    if (m_layout) return;
    // The text Pango sees: bullets of symbol faces replaced, byte offsets of
    // every character kept for the UTF-16 positions.
    std::string text;
    std::vector<bool> bullets(m_text.size());
    // UTF-8 offset of each character and the end; "a" then U+00E9 gives 0, 1, 3.
    m_byteOfChar.assign(m_text.size() + 1, 0);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        m_byteOfChar[i] = static_cast<int>(text.size());
        const wchar_t bullet = BulletOf(m_text[i], m_families[m_styles[i].family]);
        bullets[i] = bullet != 0;
        const wchar_t shown = bullet ? bullet : m_text[i];
        text += QvPlatform::WideToUtf8(std::wstring_view(&shown, 1));
    }
    m_byteOfChar[m_text.size()] = static_cast<int>(text.size());

    m_layout = pango_layout_new(m_context);
    pango_layout_set_text(m_layout, text.c_str(), static_cast<int>(text.size()));
    // The base font applies wherever no attribute does, as for an empty text, which has no runs.
    PangoFontDescription* base = Describe(FontMapFamily(m_base, false), m_base.weight, m_base.style, m_base.size);
    pango_layout_set_font_description(m_layout, base);
    pango_font_description_free(base);

    PangoAttrList* attributes = pango_attr_list_new();
    // One language attribute over the whole text, only when the format has a locale.
    if (!m_locale.empty())
        Insert(attributes, pango_attr_language_new(pango_language_from_string(m_locale.c_str())), 0,
               static_cast<int>(text.size()));
    // Neighbouring characters with equal styles and the same bullet flag share one set of
    // attributes; "ab" then a U+00B7 in the Symbol family gives runs of bytes [0, 2) and [2, 4).
    for (std::size_t first = 0, next = 0; first < m_styles.size(); first = next) {
        const Style& style = m_styles[first];
        next = first + 1;
        while (next < m_styles.size() && m_styles[next] == style && bullets[next] == bullets[first]) ++next;
        const int start = m_byteOfChar[first];
        const int end = m_byteOfChar[next];
        PangoFontDescription* description =
            Describe(FontMapFamily(style, bullets[first]), style.weight, style.style, style.size);
        Insert(attributes, pango_attr_font_desc_new(description), start, end);
        pango_font_description_free(description);
        if (style.underline) Insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
        // Pango breaks lines with the spacing of both ends counted, but
        // reports and draws lines without it; the line boxes below add it.
        const float spacing = style.leading + style.trailing;
        if (spacing != 0) Insert(attributes, pango_attr_letter_spacing_new(ToPango(spacing)), start, end);
        if (style.color) {
            const ColorF& c = *style.color;
            Insert(attributes, pango_attr_foreground_new(Channel(c.r), Channel(c.g), Channel(c.b)), start, end);
            // An alpha of 0 is raised to 1, the smallest value passed to Pango.
            Insert(attributes, pango_attr_foreground_alpha_new(std::max<guint16>(1, Channel(c.a))), start, end);
        }
    }
    pango_layout_set_attributes(m_layout, attributes);
    pango_attr_list_unref(attributes);

    // Width -1 lets Pango lay each paragraph on one line; otherwise EMERGENCY_BREAK also breaks
    // inside a word that does not fit.
    if (m_wrapping == DWRITE_WORD_WRAPPING_NO_WRAP) {
        pango_layout_set_width(m_layout, -1);
    } else {
        pango_layout_set_width(m_layout, ToPango(m_maxWidth));
        pango_layout_set_wrap(m_layout,
                              m_wrapping == DWRITE_WORD_WRAPPING_EMERGENCY_BREAK ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD);
    }
    // The proportional factor for Pango's own line placement; BuildLines applies the same factor
    // to the heights it reports.
    pango_layout_set_line_spacing(
        m_layout, m_spacingMethod == DWRITE_LINE_SPACING_METHOD_PROPORTIONAL ? m_spacingHeight : 1.0f);
    // Needs m_byteOfChar and the finished layout, so it must come last.
    BuildLines();
}

void TextLayout::BuildLines() const
{
    m_lines.clear();
    const float factor = m_spacingMethod == DWRITE_LINE_SPACING_METHOD_PROPORTIONAL ? m_spacingHeight : 1.0f;
    const float baselineFactor =
        m_spacingMethod == DWRITE_LINE_SPACING_METHOD_PROPORTIONAL ? m_spacingBaseline : 1.0f;
    float top = 0;
    // A Pango layout has at least one line, empty text included, so the do-while runs at least
    // once and m_lines is never empty.
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    do {
        PangoLayoutLine* pangoLine = pango_layout_iter_get_line_readonly(iter);
        int y0 = 0;
        int y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        // Pango's baseline is from the layout's top; this makes it relative to the line's top.
        const int baseline = pango_layout_iter_get_baseline(iter) - y0;
        const int startByte = pangoLine->start_index;
        const int contentEnd = startByte + pangoLine->length;

        Line line;
        line.startByte = startByte;
        line.start = Utf16OfByte(startByte);
        m_lines.push_back(line);
        Line& added = m_lines.back();
        int height = 0;
        pango_layout_line_get_height(pangoLine, &height);
        // Lines stack with no gaps: heights 24 and 24 give tops 0 and 24.
        added.metrics.height = FromPango(height) * factor;
        added.metrics.baseline = FromPango(baseline) * baselineFactor;
        added.top = top;
        top += added.metrics.height;

        // The characters of the line, its trailing whitespace and its break.
        const auto firstChar = static_cast<std::size_t>(
            std::lower_bound(m_byteOfChar.begin(), m_byteOfChar.end(), startByte) - m_byteOfChar.begin());
        // lower_bound finds the first character at or after a byte offset; contentChars ends the
        // line's text before its break, firstChar starts it.
        const auto contentChars = static_cast<std::size_t>(
            std::lower_bound(m_byteOfChar.begin(), m_byteOfChar.end(), contentEnd) - m_byteOfChar.begin());
        std::size_t inkEnd = contentChars;
        while (inkEnd > firstChar && IsTrailingWhitespace(m_text[inkEnd - 1])) --inkEnd;
        // Takes the break right after the content, and an LF after a CR; for "ab\r\ncd" the first
        // line has length 4, newlineLength 2 and trailingWhitespaceLength 2.
        std::size_t breakEnd = contentChars;
        while (breakEnd < m_text.size() && IsLineBreak(m_text[breakEnd]) &&
               (breakEnd == contentChars || (m_text[breakEnd - 1] == L'\r' && m_text[breakEnd] == L'\n')))
            ++breakEnd;
        added.metrics.length = m_utf16Start[breakEnd] - m_utf16Start[firstChar];
        added.metrics.newlineLength = m_utf16Start[breakEnd] - m_utf16Start[contentChars];
        // For "ab c" wrapped after the space, the line has content 3, inkEnd 2 and a trailing
        // whitespace length of 1.
        added.metrics.trailingWhitespaceLength = m_utf16Start[breakEnd] - m_utf16Start[inkEnd];

        // Widths, with the leading spacing of the first character and the
        // trailing spacing of the last one that Pango leaves out.
        PangoRectangle logical;
        pango_layout_line_get_extents(pangoLine, nullptr, &logical);
        // Spacing of the line's first character, of its last inked character and of its last
        // character including trailing whitespace; each is 0 when there is none.
        const float leading = firstChar < contentChars ? m_styles[firstChar].leading : 0;
        const float inkTrailing = inkEnd > firstChar ? m_styles[inkEnd - 1].trailing : 0;
        const float trailing = contentChars > firstChar ? m_styles[contentChars - 1].trailing : 0;
        // A line of only whitespace or a break keeps a width of 0.
        if (inkEnd > firstChar) {
            int* ranges = nullptr;
            int count = 0;
            // The ink may come in several x ranges; left is the smallest start and right the
            // largest end.
            pango_layout_line_get_x_ranges(pangoLine, startByte, m_byteOfChar[inkEnd], &ranges, &count);
            int left = 0;
            int right = 0;
            for (int i = 0; i < count; ++i) {
                left = i == 0 ? ranges[0] : std::min(left, ranges[2 * i]);
                right = i == 0 ? ranges[1] : std::max(right, ranges[2 * i + 1]);
            }
            g_free(ranges);
            // Pango width 50 with leading 1 and trailing 1 gives 52.
            added.width = FromPango(right - left) + leading + inkTrailing;
        }
        added.inclusiveWidth = contentChars > firstChar ? FromPango(logical.width) + leading + trailing : 0;
        // Pango's line is drawn after the leading spacing of the first character.
        added.pangoX = leading;
        // Aligns the ink width within m_maxWidth, even without wrapping; width 52 in 100 centred
        // gives x 24. LEADING keeps x at 0.
        if (m_alignment == DWRITE_TEXT_ALIGNMENT_CENTER) added.x = (m_maxWidth - added.width) / 2;
        if (m_alignment == DWRITE_TEXT_ALIGNMENT_TRAILING) added.x = m_maxWidth - added.width;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
}

UINT TextLayout::Utf16OfByte(int byte) const
{
    // A byte inside a multi-byte character maps to the next character; indices past the text are
    // clamped to its end.
    const auto index = std::lower_bound(m_byteOfChar.begin(), m_byteOfChar.end(), byte) - m_byteOfChar.begin();
    return m_utf16Start[static_cast<std::size_t>(std::min<std::ptrdiff_t>(index, m_text.size()))];
}

int TextLayout::ByteOfUtf16(UINT position) const
{
    // A position inside a surrogate pair maps to the byte of the next character.
    const auto index = std::lower_bound(m_utf16Start.begin(), m_utf16Start.end(), position) - m_utf16Start.begin();
    return m_byteOfChar[static_cast<std::size_t>(std::min<std::ptrdiff_t>(index, m_text.size()))];
}

// Left is the smallest line x, width the widest line, and height the sum of line heights; top
// stays 0.
HRESULT TextLayout::GetMetrics(DWRITE_TEXT_METRICS* metrics) const
{
    if (!metrics) return E_INVALIDARG;
    Build();
    *metrics = DWRITE_TEXT_METRICS{};
    metrics->layoutWidth = m_maxWidth;
    metrics->layoutHeight = m_maxHeight;
    metrics->lineCount = static_cast<UINT>(m_lines.size());
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        metrics->left = i == 0 ? line.x : std::min(metrics->left, line.x);
        metrics->width = std::max(metrics->width, line.width);
        metrics->widthIncludingTrailingWhitespace =
            std::max(metrics->widthIncludingTrailingWhitespace, line.inclusiveWidth);
        metrics->height += line.metrics.height;
    }
    return S_OK;
}

namespace {

// Copies the answers when the buffer holds them all.
template <typename T>
HRESULT Answer(const std::vector<T>& answers, T* buffer, UINT capacity, UINT* count)
{
    // The count is set before the capacity check, so a failed call still tells the caller how much
    // room to give.
    if (!count) return E_INVALIDARG;
    *count = static_cast<UINT>(answers.size());
    if (capacity < answers.size()) return E_NOT_SUFFICIENT_BUFFER;
    // A null buffer is refused only when there is something to copy into it.
    if (!buffer && !answers.empty()) return E_INVALIDARG;
    std::copy(answers.begin(), answers.end(), buffer);
    return S_OK;
}

} // namespace

// One entry for each line in m_lines, in layout order.
HRESULT TextLayout::GetLineMetrics(DWRITE_LINE_METRICS* lineMetrics, UINT maxLineCount,
                                   UINT* actualLineCount) const
{
    Build();
    std::vector<DWRITE_LINE_METRICS> answers;
    for (const Line& line : m_lines) answers.push_back(line.metrics);
    return Answer(answers, lineMetrics, maxLineCount, actualLineCount);
}

// Each Pango line is read beside its Line, so the iterator advances once per entry.
HRESULT TextLayout::HitTestTextRange(UINT textPosition, UINT textLength, float originX, float originY,
                                     DWRITE_HIT_TEST_METRICS* hitTestMetrics, UINT maxHitTestMetricsCount,
                                     UINT* actualHitTestMetricsCount) const
{
    Build();
    std::vector<DWRITE_HIT_TEST_METRICS> answers;
    const std::uint64_t end = std::uint64_t{textPosition} + textLength;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    for (const Line& line : m_lines) {
        PangoLayoutLine* pangoLine = pango_layout_iter_get_line_readonly(iter);
        pango_layout_iter_next_line(iter);
        // The line's end without its break; trailing whitespace can still be hit.
        const UINT lineEnd = line.start + line.metrics.length - line.metrics.newlineLength;
        const UINT first = std::max(textPosition, line.start);
        const auto last = static_cast<UINT>(std::min<std::uint64_t>(end, lineEnd));
        // Skips lines that the range does not reach; an empty range yields no rectangles.
        if (first >= last) continue;
        int* ranges = nullptr;
        int count = 0;
        pango_layout_line_get_x_ranges(pangoLine, ByteOfUtf16(first), ByteOfUtf16(last), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            DWRITE_HIT_TEST_METRICS hit;
            // Every fragment of a line reports the whole clipped range of that line as its
            // position and length.
            hit.textPosition = first;
            hit.length = last - first;
            // Origin, alignment offset, leading spacing, then Pango's x within its line.
            hit.left = originX + line.x + line.pangoX + FromPango(ranges[2 * i]);
            hit.width = FromPango(ranges[2 * i + 1] - ranges[2 * i]);
            hit.top = originY + line.top;
            hit.height = line.metrics.height;
            answers.push_back(hit);
        }
        g_free(ranges);
    }
    pango_layout_iter_free(iter);
    return Answer(answers, hitTestMetrics, maxHitTestMetricsCount, actualHitTestMetricsCount);
}

void TextLayout::Draw(cairo_t* cr, float x, float y, const ColorF& color) const
{
    Build();
    double scaleX = 1;
    double scaleY = 1;
    // The device scale of the target surface turns DIPs into pixels for the rounding below.
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &scaleX, &scaleY);
    // Saving keeps the caller's source and current point after drawing.
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    for (const Line& line : m_lines) {
        PangoLayoutLine* pangoLine = pango_layout_iter_get_line_readonly(iter);
        pango_layout_iter_next_line(iter);
        double baselineX = x + line.x + line.pangoX;
        double baselineY = y + line.top + line.metrics.baseline;
        // Rounds the baseline to a pixel row in device space and maps it back; at scale 2, device
        // y 10.3 becomes round(20.6) / 2 = 10.5. x comes back unchanged.
        cairo_user_to_device(cr, &baselineX, &baselineY);
        baselineY = std::round(baselineY * scaleY) / scaleY;
        cairo_device_to_user(cr, &baselineX, &baselineY);
        cairo_move_to(cr, baselineX, baselineY);
        pango_cairo_show_layout_line(cr, pangoLine);
    }
    pango_layout_iter_free(iter);
    cairo_restore(cr);
}

} // namespace QvGfx
