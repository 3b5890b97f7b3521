// Laid-out text over Pango, with the meanings the slide renderer expects:
//
// - coordinates and font sizes are absolute DIPs (resolution 96); only the
//   device scale of the surface drawn into maps them to pixels;
// - metrics are unhinted and glyph positions unrounded, so a window and an
//   exported picture of another resolution break lines alike;
// - every line, the last included, is ascent + descent + line gap high;
// - widths leave out trailing whitespace on every line; the width with it is
//   kept apart;
// - character spacing goes on both sides of each character, the line ends
//   included;
// - positions, lengths and ranges count UTF-16 units.
#pragma once

#include "Platform/Gfx/Drawing.h"
#include "Platform/Gfx/FontCollection.h"
#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

// The values the renderer stores and passes around as plain integers.
enum DWRITE_WORD_WRAPPING : int {
    DWRITE_WORD_WRAPPING_WRAP = 0,
    DWRITE_WORD_WRAPPING_NO_WRAP = 1,
    DWRITE_WORD_WRAPPING_EMERGENCY_BREAK = 3,
};
enum DWRITE_TEXT_ALIGNMENT : int {
    DWRITE_TEXT_ALIGNMENT_LEADING = 0,
    DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
    DWRITE_TEXT_ALIGNMENT_CENTER = 2,
};
enum DWRITE_FONT_STYLE : int {
    DWRITE_FONT_STYLE_NORMAL = 0,
    DWRITE_FONT_STYLE_ITALIC = 2,
};
enum DWRITE_LINE_SPACING_METHOD : int {
    DWRITE_LINE_SPACING_METHOD_DEFAULT = 0,
    DWRITE_LINE_SPACING_METHOD_PROPORTIONAL = 2,
};
constexpr int DWRITE_FONT_WEIGHT_NORMAL = 400;
constexpr int DWRITE_FONT_WEIGHT_BOLD = 700;

// The buffer given is too small for the answer.
constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);

struct DWRITE_TEXT_RANGE {
    UINT startPosition = 0;
    UINT length = 0;
};

struct DWRITE_TEXT_METRICS {
    float left = 0;
    float top = 0;
    float width = 0; // of the widest line, trailing whitespace left out
    float widthIncludingTrailingWhitespace = 0;
    float height = 0;
    float layoutWidth = 0;
    float layoutHeight = 0;
    UINT lineCount = 0;
};

struct DWRITE_LINE_METRICS {
    UINT length = 0;                   // with the trailing whitespace and the line break
    UINT trailingWhitespaceLength = 0; // with the line break
    UINT newlineLength = 0;
    float height = 0;
    float baseline = 0; // from the line's top
};

struct DWRITE_HIT_TEST_METRICS {
    UINT textPosition = 0;
    UINT length = 0;
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

namespace QvGfx {

// The steps of the text layer, as its fault injector sees them.
enum class TextOperation {
    CreateTextFormat,
    CreateTextLayout,
    SetWordWrapping,
};
// Asked before each operation; a failing HRESULT makes it fail with it.
using TextFaultInjector = std::function<HRESULT(TextOperation operation)>;
// S_OK without an injector, else its answer.
inline HRESULT CheckTextFault(const std::shared_ptr<const TextFaultInjector>& faults, TextOperation operation)
{
    return faults ? (*faults)(operation) : S_OK;
}

// The base style of layouts: family (in its collection), weight, style, size
// in DIPs and locale. Made by TextFactory::CreateTextFormat.
struct TextFormat {
    std::wstring familyName;
    std::shared_ptr<FontCollection> collection;
    int weight = DWRITE_FONT_WEIGHT_NORMAL;
    DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
    float size = 0;
    std::string locale;
};

class TextLayout {
public:
    // Made by TextFactory::CreateTextLayout; the context and the injector
    // (which may be null) are the factory's.
    TextLayout(PangoContext* context, std::shared_ptr<const TextFaultInjector> faults, std::wstring_view text,
               const TextFormat& format, float maxWidth, float maxHeight);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    float GetMaxWidth() const { return m_maxWidth; }
    float GetMaxHeight() const { return m_maxHeight; }
    HRESULT SetMaxWidth(float maxWidth);

    // E_INVALIDARG for a value that is none of the DWRITE_WORD_WRAPPING ones;
    // what the fault injector answers.
    HRESULT SetWordWrapping(int wrapping);
    HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT alignment);
    // DEFAULT: each line as high as its fonts say. PROPORTIONAL: each line
    // height times `height`, the baseline times `baseline`.
    HRESULT SetLineSpacing(DWRITE_LINE_SPACING_METHOD method, float height, float baseline);

    // Styles of a range of the text. A range reaching past the text is cut at
    // its end; an empty one changes nothing.
    HRESULT SetFontCollection(std::shared_ptr<FontCollection> collection, DWRITE_TEXT_RANGE range);
    HRESULT SetFontFamilyName(const wchar_t* familyName, DWRITE_TEXT_RANGE range);
    HRESULT SetFontWeight(int weight, DWRITE_TEXT_RANGE range);
    HRESULT SetFontStyle(DWRITE_FONT_STYLE style, DWRITE_TEXT_RANGE range);
    // A size <= 0 is refused (E_INVALIDARG) and the range keeps its size.
    HRESULT SetFontSize(float size, DWRITE_TEXT_RANGE range);
    HRESULT SetUnderline(BOOL underline, DWRITE_TEXT_RANGE range);
    // Adds `leading` before and `trailing` after each character of the range.
    HRESULT SetCharacterSpacing(float leading, float trailing, float minimumAdvance, DWRITE_TEXT_RANGE range);
    // The colour of the range; without one the colour given to Draw applies.
    HRESULT SetDrawingEffect(std::optional<ColorF> color, DWRITE_TEXT_RANGE range);

    HRESULT GetMetrics(DWRITE_TEXT_METRICS* metrics) const;
    // With a null or too small buffer: *actualLineCount and
    // E_NOT_SUFFICIENT_BUFFER.
    HRESULT GetLineMetrics(DWRITE_LINE_METRICS* lineMetrics, UINT maxLineCount, UINT* actualLineCount) const;
    // One rectangle per line fragment the range covers, offset by the origin;
    // the same buffer rule as GetLineMetrics.
    HRESULT HitTestTextRange(UINT textPosition, UINT textLength, float originX, float originY,
                             DWRITE_HIT_TEST_METRICS* hitTestMetrics, UINT maxHitTestMetricsCount,
                             UINT* actualHitTestMetricsCount) const;

    // Draws the text with its top-left corner at (x, y) in the user space of
    // cr: each baseline snapped to a device pixel row, x left fractional,
    // grayscale antialiasing. Ranges without a colour of their own take
    // `color`.
    void Draw(cairo_t* cr, float x, float y, const ColorF& color) const;

private:
    struct Style {
        int family = 0;     // index into m_families
        int collection = 0; // index into m_collections
        int weight = DWRITE_FONT_WEIGHT_NORMAL;
        DWRITE_FONT_STYLE style = DWRITE_FONT_STYLE_NORMAL;
        float size = 0;
        bool underline = false;
        float leading = 0;
        float trailing = 0;
        std::optional<ColorF> color;
        bool operator==(const Style&) const = default;
    };
    struct Line {
        UINT start = 0; // UTF-16
        DWRITE_LINE_METRICS metrics;
        float x = 0;     // left of the first character's leading spacing
        float top = 0;
        float width = 0; // trailing whitespace left out
        float inclusiveWidth = 0;
        float pangoX = 0; // where Pango's own line starts inside the line
        int startByte = 0;
    };

    // Applies the change to the style of every character of the range.
    template <typename Change>
    HRESULT ChangeStyle(DWRITE_TEXT_RANGE range, Change change);
    template <typename T>
    static int IndexOf(std::vector<T>& values, const T& value);

    // Builds the Pango layout and the lines once after a change.
    void Build() const;
    void Invalidate();
    void BuildLines() const;
    // The Pango font of the style; a bullet of a symbol face takes a
    // family that is present.
    std::string FontMapFamily(const Style& style, bool bullet) const;
    UINT Utf16OfByte(int byte) const;
    int ByteOfUtf16(UINT position) const;

    PangoContext* m_context;
    std::shared_ptr<const TextFaultInjector> m_faults;
    std::wstring m_text;
    std::vector<UINT> m_utf16Start; // per character, and the end
    std::string m_locale;
    float m_maxWidth;
    float m_maxHeight;
    int m_wrapping = DWRITE_WORD_WRAPPING_WRAP;
    DWRITE_TEXT_ALIGNMENT m_alignment = DWRITE_TEXT_ALIGNMENT_LEADING;
    DWRITE_LINE_SPACING_METHOD m_spacingMethod = DWRITE_LINE_SPACING_METHOD_DEFAULT;
    float m_spacingHeight = 1;
    float m_spacingBaseline = 1;
    std::vector<std::wstring> m_families;
    std::vector<std::shared_ptr<FontCollection>> m_collections;
    Style m_base;
    std::vector<Style> m_styles; // per character

    // The built state; dropped by every change.
    mutable PangoLayout* m_layout = nullptr;
    mutable std::vector<int> m_byteOfChar; // per character, and the end
    mutable std::vector<Line> m_lines;
};

} // namespace QvGfx
