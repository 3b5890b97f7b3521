/*
 * Tests the text factory and its formats and layouts against the Liberation fonts, picked through
 * a fontconfig file when the shared factory is made once per suite. Each test builds a format and
 * a layout from the helpers, then checks layout metrics, per-line metrics and hit-test rectangles,
 * or draws into an offscreen Cairo surface and compares pixels. The line and hit helpers use two
 * calls: one with no buffer to learn the count, then one to fill a buffer of that size. The
 * factory is static and shared, so a fault injector set by one test must be cleared before the
 * next.
 */
#include "Platform/Gfx/TextFactory.h"

#include "Platform/Win/CString.h"

#include "support/TestEnvironment.h"
#include "support/TextFonts.h"
#include "TextSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace QvGfx;

namespace {

constexpr float kSize = 20;
// Every text in these tests is shorter than 1000 UTF-16 units, so this range styles all of it.
const DWRITE_TEXT_RANGE kAll{0, 1000};

using Surface = QvTest::TextSurface;

class TextLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The factory is only made when the fonts exist; `SetUp` skips every test otherwise, so a
        // null `s_factory` is never used.
        if (!QvTest::HasLiberationFonts()) return;
        // The fontconfig file is put in place for the duration of the factory's creation, so the
        // factory resolves families against the Liberation fonts.
        QvTest::ScopedEnv fonts("FONTCONFIG_FILE", QvTest::LiberationFontConfig().string());
        ASSERT_EQ(TextFactory::Create(&s_factory), S_OK);
    }
    // Releases the shared factory when the suite ends rather than at static destruction.
    static void TearDownTestSuite() { s_factory.reset(); }

    void SetUp() override
    {
        if (!QvTest::HasLiberationFonts()) GTEST_SKIP() << "fonts-liberation2 is missing";
    }

    // The 1000 x 1000 default box is wide enough that no text wraps unless a test passes a smaller
    // `maxWidth`.
    static std::shared_ptr<TextLayout> Layout(const std::wstring& text, float maxWidth = 1000,
                                              const wchar_t* family = L"Liberation Sans", float size = kSize)
    {
        std::shared_ptr<TextFormat> format;
        EXPECT_EQ(s_factory->CreateTextFormat(family, nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                              size, L"en-us", &format),
                  S_OK);
        std::shared_ptr<TextLayout> layout;
        EXPECT_EQ(s_factory->CreateTextLayout(text, *format, maxWidth, 1000, &layout), S_OK);
        return layout;
    }
    static DWRITE_TEXT_METRICS Metrics(const TextLayout& layout)
    {
        DWRITE_TEXT_METRICS metrics;
        EXPECT_EQ(layout.GetMetrics(&metrics), S_OK);
        return metrics;
    }
    static std::vector<DWRITE_LINE_METRICS> Lines(const TextLayout& layout)
    {
        UINT count = 0;
        // Every layout has at least one line, even for empty text, so the sizing call always
        // reports the buffer too small.
        EXPECT_EQ(layout.GetLineMetrics(nullptr, 0, &count), E_NOT_SUFFICIENT_BUFFER);
        std::vector<DWRITE_LINE_METRICS> lines(count);
        EXPECT_EQ(layout.GetLineMetrics(lines.data(), count, &count), S_OK);
        return lines;
    }
    static std::vector<DWRITE_HIT_TEST_METRICS> Hits(const TextLayout& layout, UINT start, UINT length)
    {
        UINT count = 0;
        const HRESULT asked = layout.HitTestTextRange(start, length, 0, 0, nullptr, 0, &count);
        // A range past the text yields no rectangles; the sizing call then succeeds, and the
        // second call fills an empty vector.
        EXPECT_EQ(asked, count == 0 ? S_OK : E_NOT_SUFFICIENT_BUFFER);
        std::vector<DWRITE_HIT_TEST_METRICS> hits(count);
        EXPECT_EQ(layout.HitTestTextRange(start, length, 0, 0, hits.data(), count, &count), S_OK);
        return hits;
    }

    static inline std::shared_ptr<TextFactory> s_factory;
};

// Liberation Sans: ascent 0.905, descent 0.212, line gap 0.033 of the size.
constexpr float kLineHeight = kSize * 1.149f;

TEST_F(TextLayoutTest, TrailingWhitespaceIsLeftOutOfTheWidthOnEveryLine)
{
    // At size 20 "Hello" is about 45.6 wide; the trailing space only adds to
    // `widthIncludingTrailingWhitespace`.
    const DWRITE_TEXT_METRICS word = Metrics(*Layout(L"Hello"));
    const DWRITE_TEXT_METRICS spaced = Metrics(*Layout(L"Hello "));
    EXPECT_NEAR(word.width, 45.6, 1);
    EXPECT_FLOAT_EQ(spaced.width, word.width);
    EXPECT_GT(spaced.widthIncludingTrailingWhitespace, word.width + 4) << "a space is kept apart";

    // A wrapped line ends in the space it broke at.
    const auto wrapped = Layout(L"Hello Hello ", 70);
    EXPECT_EQ(Metrics(*wrapped).lineCount, 2u);
    EXPECT_FLOAT_EQ(Metrics(*wrapped).width, word.width);
    for (const DWRITE_LINE_METRICS& line : Lines(*wrapped)) {
        EXPECT_EQ(line.length, 6u);
        EXPECT_EQ(line.trailingWhitespaceLength, 1u);
    }
}

TEST_F(TextLayoutTest, EveryLineIsAscentDescentAndGapHigh)
{
    struct Case {
        std::wstring text;
        UINT lines;
    };
    for (const Case& c : {Case{L"Hello", 1}, Case{L"Hello\nworld", 2}, Case{L"one\ntwo\nthree", 3}, Case{L"", 1}}) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        const auto layout = Layout(c.text);
        const DWRITE_TEXT_METRICS metrics = Metrics(*layout);
        ASSERT_EQ(metrics.lineCount, c.lines);
        // 20 * 1.149 is about 22.98 per line. The empty text still counts one full line, and the
        // tolerance is 2% of the total.
        EXPECT_NEAR(metrics.height, kLineHeight * c.lines, 0.02 * kLineHeight * c.lines) << "the last line too";
        for (const DWRITE_LINE_METRICS& line : Lines(*layout)) {
            EXPECT_NEAR(line.height, kLineHeight, 0.2);
            // The baseline sits one ascent below the line top: 0.905 * 20 = 18.1.
            EXPECT_NEAR(line.baseline, kSize * 0.905f, 0.5);
        }
    }
}

TEST_F(TextLayoutTest, LineLengthsCountTheBreakAndTheTrailingWhitespace)
{
    const auto lines = Lines(*Layout(L"ab \r\ncd\n\nef"));
    ASSERT_EQ(lines.size(), 4u);
    // Newline units count as trailing whitespace too: "ab \r\n" is 5 units, with the space plus CR
    // LF as 3 trailing and CR LF as the 2-unit newline. The blank line is the single "\n".
    const UINT expected[4][3] = {{5, 3, 2}, {3, 1, 1}, {1, 1, 1}, {2, 0, 0}}; // length, trailing, newline
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].length, expected[i][0]);
        EXPECT_EQ(lines[i].trailingWhitespaceLength, expected[i][1]);
        EXPECT_EQ(lines[i].newlineLength, expected[i][2]);
    }
}

TEST_F(TextLayoutTest, CharacterSpacingGoesOnBothSidesOfEveryCharacter)
{
    const float plain = Metrics(*Layout(L"Hello")).width;
    const float plainLeft = Hits(*Layout(L"Hello"), 1, 1).front().left;
    for (float c : {1.0f, 2.5f, 6.0f}) {
        SCOPED_TRACE(c);
        const auto layout = Layout(L"Hello");
        ASSERT_EQ(layout->SetCharacterSpacing(c, c, 0, kAll), S_OK);
        // Five characters, each with a leading and a trailing side: c = 2.5 widens the text by 2 *
        // 2.5 * 5 = 25.
        EXPECT_NEAR(Metrics(*layout).width, plain + 2 * c * 5, 0.05);
        // The second character starts after the first one's two sides and
        // its own leading side.
        EXPECT_NEAR(Hits(*layout, 1, 1).front().left, plainLeft + 2 * c, 0.05 + c);
        EXPECT_GE(Hits(*layout, 1, 1).front().left, plainLeft + c);
    }
}

TEST_F(TextLayoutTest, CharacterSpacingCountsWhenLinesAreBroken)
{
    const float c = 10;
    const auto unwrapped = Layout(L"ab cd");
    ASSERT_EQ(unwrapped->SetCharacterSpacing(c, c, 0, kAll), S_OK);
    ASSERT_EQ(unwrapped->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP), S_OK);
    // With no wrapping, this is the full spaced width of the line, outer sides included, which the
    // two widths below are scaled from.
    const float spaced = Metrics(*unwrapped).width;
    struct Case {
        float width;
        UINT lines;
    };
    // Without its outer sides counted, the line would still fit at 0.9.
    for (const Case& k : {Case{spaced * 1.1f, 1}, Case{spaced * 0.9f, 2}}) {
        SCOPED_TRACE(k.width);
        const auto layout = Layout(L"ab cd", k.width);
        ASSERT_EQ(layout->SetCharacterSpacing(c, c, 0, kAll), S_OK);
        EXPECT_EQ(Metrics(*layout).lineCount, k.lines);
    }
}

TEST_F(TextLayoutTest, WrappingModes)
{
    const float word = Metrics(*Layout(L"Wonderful")).width;
    struct Case {
        int wrapping;
        std::wstring text;
        UINT lines;
    };
    const Case cases[] = {
        {DWRITE_WORD_WRAPPING_WRAP, L"Wonderful", 1},            // a long word overflows
        {DWRITE_WORD_WRAPPING_EMERGENCY_BREAK, L"Wonderful", 2}, // or breaks inside
        {DWRITE_WORD_WRAPPING_WRAP, L"Won der", 2},
        {DWRITE_WORD_WRAPPING_NO_WRAP, L"Won der ful", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrapping);
        // 0.6 of the word's width forces a choice: plain wrapping leaves the single word
        // overflowing on one line, emergency breaking splits it, and a space gives a break point.
        const auto layout = Layout(c.text, word * 0.6f);
        ASSERT_EQ(layout->SetWordWrapping(c.wrapping), S_OK);
        EXPECT_EQ(Metrics(*layout).lineCount, c.lines);
    }
    EXPECT_EQ(Layout(L"x")->SetWordWrapping(2), E_INVALIDARG);
}

TEST_F(TextLayoutTest, AlignmentPlacesLinesInTheLayoutWidth)
{
    const float width = Metrics(*Layout(L"Hello")).width;
    struct Case {
        DWRITE_TEXT_ALIGNMENT alignment;
        int wrapping;
        float left;
    };
    // With "Hello" about 45.6 wide in a 200 box, centring puts the line at about 77.2 and trailing
    // at about 154.4. The no-wrap row shows that alignment still applies when wrapping is off.
    const Case cases[] = {
        {DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_WORD_WRAPPING_WRAP, 0},
        {DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_WORD_WRAPPING_WRAP, (200 - width) / 2},
        {DWRITE_TEXT_ALIGNMENT_TRAILING, DWRITE_WORD_WRAPPING_WRAP, 200 - width},
        {DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_WORD_WRAPPING_NO_WRAP, (200 - width) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        const auto layout = Layout(L"Hello ", 200); // the space does not count
        ASSERT_EQ(layout->SetTextAlignment(c.alignment), S_OK);
        ASSERT_EQ(layout->SetWordWrapping(c.wrapping), S_OK);
        EXPECT_NEAR(Metrics(*layout).left, c.left, 0.05);
        EXPECT_NEAR(Hits(*layout, 0, 1).front().left, c.left, 0.05);
    }
}

TEST_F(TextLayoutTest, PositionsCountUtf16Units)
{
    // U+1D400 takes two UTF-16 units.
    const auto layout = Layout(L"a\U0001D400b");
    // Units: 'a' at 0, the surrogate pair at 1 and 2, 'b' at 3.
    EXPECT_EQ(Lines(*layout).front().length, 4u);
    const auto wide = Hits(*layout, 1, 2);
    const auto after = Hits(*layout, 3, 1);
    ASSERT_EQ(wide.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(wide.front().textPosition, 1u);
    EXPECT_EQ(wide.front().length, 2u);
    EXPECT_GT(wide.front().width, 1);
    EXPECT_NEAR(after.front().left, wide.front().left + wide.front().width, 0.05);

    // A style over the range of 'b' reaches 'b' and nothing before it.
    const float before = Metrics(*layout).width;
    // Enlarging only 'b' leaves its start where it was and widens the text by about one more 'b'.
    ASSERT_EQ(layout->SetFontSize(kSize * 2, DWRITE_TEXT_RANGE{3, 1}), S_OK);
    EXPECT_NEAR(Hits(*layout, 3, 1).front().left, after.front().left, 0.05);
    EXPECT_GT(Metrics(*layout).width, before + after.front().width * 0.9f);
}

TEST_F(TextLayoutTest, HitRectanglesFollowLineFragments)
{
    // "Hello world" breaks into "Hello " and "world". Units 3 to 8 therefore give "lo " on the
    // first line and "wor" at the start of the second.
    const auto layout = Layout(L"Hello world", 70);
    ASSERT_EQ(Metrics(*layout).lineCount, 2u);
    const auto hits = Hits(*layout, 3, 6); // "lo wor"
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].textPosition, 3u);
    EXPECT_EQ(hits[0].length, 3u);
    EXPECT_EQ(hits[1].textPosition, 6u);
    EXPECT_EQ(hits[1].length, 3u);
    EXPECT_NEAR(hits[0].top, 0, 0.01);
    EXPECT_NEAR(hits[1].top, kLineHeight, 0.2);
    EXPECT_NEAR(hits[0].height, kLineHeight, 0.2);
    EXPECT_NEAR(hits[1].left, 0, 0.01);
    EXPECT_GT(hits[0].left, 20);
    // Start 20 lies past the 11 units of text.
    EXPECT_TRUE(Hits(*layout, 20, 5).empty()) << "past the text";
}

TEST_F(TextLayoutTest, ProportionalLineSpacingScalesEveryLine)
{
    const auto layout = Layout(L"one\ntwo");
    // Factor 2 doubles every line's height, so the line starting at unit 4 ('t') begins two base
    // lines down. Below, a factor of 0 is refused.
    ASSERT_EQ(layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_PROPORTIONAL, 2, 1), S_OK);
    EXPECT_NEAR(Metrics(*layout).height, 4 * kLineHeight, 0.5);
    EXPECT_NEAR(Hits(*layout, 4, 1).front().top, 2 * kLineHeight, 0.5);
    EXPECT_EQ(layout->SetLineSpacing(DWRITE_LINE_SPACING_METHOD_PROPORTIONAL, 0, 1), E_INVALIDARG);
}

TEST_F(TextLayoutTest, SizeAtOrBelowZeroKeepsTheBaseSize)
{
    const auto layout = Layout(L"Hello");
    const float width = Metrics(*layout).width;
    // Sizes 0 and -3 are refused and leave the layout's size as it was, as the unchanged width
    // shows.
    for (float size : {0.0f, -3.0f}) EXPECT_EQ(layout->SetFontSize(size, kAll), E_INVALIDARG);
    EXPECT_FLOAT_EQ(Metrics(*layout).width, width);
    std::shared_ptr<TextFormat> format;
    EXPECT_EQ(s_factory->CreateTextFormat(L"Liberation Sans", nullptr, 400, DWRITE_FONT_STYLE_NORMAL, 0, L"", &format),
              E_INVALIDARG);
    ASSERT_EQ(layout->SetFontSize(2 * kSize, kAll), S_OK);
    // Doubling the size doubles the width to within 2%.
    EXPECT_NEAR(Metrics(*layout).width, 2 * width, 0.02 * width);
}

TEST_F(TextLayoutTest, NegativeLayoutSizesAreRefused)
{
    std::shared_ptr<TextFormat> format;
    ASSERT_EQ(s_factory->CreateTextFormat(L"Liberation Sans", nullptr, 400, DWRITE_FONT_STYLE_NORMAL, 10, L"", &format),
              S_OK);
    std::shared_ptr<TextLayout> layout;
    // A negative maximum width or height is refused.
    EXPECT_EQ(s_factory->CreateTextLayout(L"x", *format, -1, 10, &layout), E_INVALIDARG);
    EXPECT_EQ(s_factory->CreateTextLayout(L"x", *format, 10, -1, &layout), E_INVALIDARG);
}

// The model's bullets of the symbol faces draw as the bullet characters of
// a present family, and keep their place in the text.
TEST_F(TextLayoutTest, SymbolFaceBulletsDrawAsBulletCharacters)
{
    struct Case {
        const wchar_t* face;
        wchar_t written;
        wchar_t drawn;
    };
    // Each face's written character must draw as the `drawn` character from another family.
    for (const Case& c : {Case{L"Symbol", 0x00B7, 0x2022}, Case{L"Wingdings", 0x00A7, 0x25AA}}) {
        SCOPED_TRACE(std::string(c.face, c.face + std::wcslen(c.face)));
        const auto draw = [](const std::wstring& text, const wchar_t* face) {
            auto surface = std::make_unique<Surface>(60, 40);
            Layout(text, 1000, face)->Draw(surface->cr(), 5, 5, ColorF{0, 0, 0, 1});
            return surface;
        };
        const auto bullet = draw(std::wstring(1, c.written), c.face);
        EXPECT_GT(bullet->Ink(), 255 * 10) << "the bullet draws ink";
        // The pixels match the drawn character in sans-serif but differ from the written character
        // there, so the written character was replaced rather than drawn in a fallback family.
        EXPECT_EQ(bullet->Pixels(), draw(std::wstring(1, c.drawn), L"sans-serif")->Pixels());
        EXPECT_NE(bullet->Pixels(), draw(std::wstring(1, c.written), L"sans-serif")->Pixels());

        // The replacement keeps positions: written character at 0, surrogate pair at 1 and 2, 'x'
        // at 3.
        const auto layout = Layout(std::wstring(1, c.written) + L"\U0001D400x", 1000, c.face);
        EXPECT_EQ(Lines(*layout).front().length, 4u);
        EXPECT_EQ(Hits(*layout, 3, 1).front().textPosition, 3u);
    }
}

TEST_F(TextLayoutTest, BaselinesSnapToDevicePixelsAndXStaysFractional)
{
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        // Underlined: the underline is drawn as a rectangle, where only the
        // baseline snap keeps it off fractional rows.
        const auto layout = Layout(L"Hello");
        ASSERT_EQ(layout->SetUnderline(TRUE, kAll), S_OK);
        const float baseline = Lines(*layout).front().baseline;
        // A top whose baseline lies 0.1 device pixel below a pixel row, then
        // moved by 0.2 device pixel: the same row.
        const double row = std::ceil((10 + baseline) * scale);
        const float y = static_cast<float>((row + 0.1) / scale - baseline);
        const auto draw = [&](float x, float top) {
            auto surface = std::make_unique<Surface>(120, 60, scale);
            layout->Draw(surface->cr(), x, top, ColorF{0, 0, 0, 1});
            return surface->Pixels();
        };
        EXPECT_EQ(draw(4, y), draw(4, y + static_cast<float>(0.2 / scale)));
        // Moving x by 0.4 device pixel must change the pixels, so x is drawn at its fractional
        // position.
        EXPECT_NE(draw(4, y), draw(static_cast<float>(4 + 0.4 / scale), y)) << "x is not rounded";
    }
}

TEST_F(TextLayoutTest, RunColoursAndTheDefaultColour)
{
    const auto layout = Layout(L"\u2588\u2588", 1000); // full blocks: solid ink
    // Only the second character gets red; the first keeps the default colour passed to `Draw`.
    ASSERT_EQ(layout->SetDrawingEffect(ColorF{1, 0, 0, 1}, DWRITE_TEXT_RANGE{1, 1}), S_OK);
    Surface surface(80, 40);
    layout->Draw(surface.cr(), 0, 0, ColorF{0, 0, 1, 1});
    const auto first = Hits(*layout, 0, 1).front();
    const auto second = Hits(*layout, 1, 1).front();
    // Samples the middle of each character's hit rectangle, where a full block's ink is solid.
    const int y = static_cast<int>(first.height / 2);
    // Cairo ARGB32 pixels read as 0xAARRGGBB: opaque blue for the default colour, opaque red for
    // the second run.
    EXPECT_EQ(surface.Pixel(static_cast<int>(first.left + first.width / 2), y), 0xFF0000FFu);
    EXPECT_EQ(surface.Pixel(static_cast<int>(second.left + second.width / 2), y), 0xFFFF0000u);
}

TEST_F(TextLayoutTest, FindFamilyNameTestsExactMembership)
{
    const auto system = s_factory->GetSystemFontCollection();
    struct Case {
        const wchar_t* name;
        bool present;
    };
    // Matching ignores case but needs the whole name: "liberation SERIF" is found and the prefix
    // "Liberation" is not. With only the Liberation fonts configured, "Arial" and "Symbol" are
    // absent.
    const Case cases[] = {
        {L"Liberation Sans", true}, {L"liberation SERIF", true}, {L"Liberation", false},
        {L"Arial", false},          {L"Symbol", false},          {L"", false},
    };
    for (const Case& c : cases) {
        UINT index = 0;
        BOOL exists = TRUE;
        ASSERT_EQ(system->FindFamilyName(c.name, &index, &exists), S_OK);
        EXPECT_EQ(exists != FALSE, c.present) << std::string(c.name, c.name + std::wcslen(c.name));
        if (exists) {
            EXPECT_EQ(QvPlatform::CompareNoCase(system->GetFamilyName(index), c.name), 0);
        } else {
            // A name that is not found leaves the index at UINT32_MAX.
            EXPECT_EQ(index, UINT32_MAX);
        }
    }
}

TEST_F(TextLayoutTest, InjectedFaultsFailTheirStepOnly)
{
    for (TextOperation failing :
         {TextOperation::CreateTextFormat, TextOperation::CreateTextLayout, TextOperation::SetWordWrapping}) {
        SCOPED_TRACE(static_cast<int>(failing));
        // Each pass replaces the injector: only the selected operation returns `E_INVALIDARG`, and
        // the steps after a failed creation are skipped.
        s_factory->SetFaultInjector([failing](TextOperation operation) {
            return operation == failing ? E_INVALIDARG : S_OK;
        });
        std::shared_ptr<TextFormat> format;
        const HRESULT formatMade =
            s_factory->CreateTextFormat(L"Liberation Sans", nullptr, 400, DWRITE_FONT_STYLE_NORMAL, 10, L"", &format);
        EXPECT_EQ(formatMade, failing == TextOperation::CreateTextFormat ? E_INVALIDARG : S_OK);
        if (!format) continue;
        std::shared_ptr<TextLayout> layout;
        const HRESULT layoutMade = s_factory->CreateTextLayout(L"x", *format, 10, 10, &layout);
        EXPECT_EQ(layoutMade, failing == TextOperation::CreateTextLayout ? E_INVALIDARG : S_OK);
        if (!layout) continue;
        EXPECT_EQ(layout->SetWordWrapping(DWRITE_WORD_WRAPPING_EMERGENCY_BREAK),
                  failing == TextOperation::SetWordWrapping ? E_INVALIDARG : S_OK);
    }
    // Cleared because the factory is shared by the tests that follow.
    s_factory->SetFaultInjector(nullptr);
}

} // namespace
