/*
 * Tests the text renderer's font handling, layout making and drawing against the fixture's
 * renderer, where the Liberation families are expected to be found. Weight and family come from
 * words of a face name. CreateTextFormat turns a run's size, weight and italic flag into a format
 * at a given scale, and layouts are built for paragraph pieces with a start, a length and a
 * suffix. Drawing tests compare ink boxes between a plain and a styled document, so effects,
 * colours and resolution are judged by where ink lands. Logging is checked through CapturingLog,
 * and a fault injector on the factory counts or fails chosen text operations.
 */
#include "TextRendererFixture.h"

#include "Lib/model/ShapedObject.h"
#include "Utils/CapturingLog.h"

#include <algorithm>
#include <string>

using namespace QvTest;
using QvCommon::GetFontWeightFromName;

namespace {

// Long enough to wrap inside the 200-DIP rectangle of the last test.
const wchar_t* const kWrappedText = L"Several words that do not fit on one line of the object";

// Compares whole log lines, so a message must match exactly, not as a substring.
bool Logged(const CapturingLog& log, const std::string& text)
{
    const auto texts = log.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(FontWeightFromName, WordsOfTheFaceDecide)
{
    struct Case {
        const wchar_t* face;
        int weight;
    };
    // The expected weights show the rules. Matching ignores case ("ULTRALIGHT", "ultrablack"),
    // two-word forms such as "Demi Bold" and "Extra Black" count, and a face with no weight word
    // gives 400.
    const Case cases[] = {
        {L"Arial", 400},
        {L"Roboto Thin", 100},
        {L"Segoe UI Light", 300},
        {L"Open Sans ExtraLight", 200},
        {L"Source Sans ULTRALIGHT", 200},
        {L"Segoe UI Semilight", 350},
        {L"Roboto Medium", 500},
        {L"Arial Bold", 700},
        {L"Segoe UI Semibold", 600},
        {L"Franklin Gothic Demi Bold", 600},
        {L"Open Sans ExtraBold", 800},
        {L"Helvetica UltraBold", 800},
        {L"Segoe UI Heavy", 900},
        {L"Arial Black", 900},
        {L"Segoe UI Extra Black", 950},
        {L"ultrablack", 950},
        {L"Thin Bold", 100},       // the first rule that matches
        {L"Light Extra Semi", 200}, // "extra" is asked before "semi"
    };
    // Each wide character is narrowed one by one so that a failing case prints its face; every
    // face here is ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(GetFontWeightFromName(c.face), c.weight) << std::string(c.face, c.face + std::wcslen(c.face));
}

TEST_F(TextRendererTest, FamilyFoundByDroppingWordsFromTheEnd)
{
    // Lookups go against the factory's system collection; by the table, the Liberation families
    // are found there and Arial Black is not.
    const auto system = renderer.GetFactory()->GetSystemFontCollection();
    struct Case {
        const wchar_t* face;
        const wchar_t* family; // empty: not found, logged
    };
    // Words are dropped from the end until a family matches, so "Liberation Mono Bold Italic"
    // loses two. The name comes back as written ("liberation serif" stays lower case). A bare
    // "Liberation" fails because the lookup only drops words and never adds any.
    const Case cases[] = {
        {L"Liberation Sans", L"Liberation Sans"},
        {L"liberation serif", L"liberation serif"},
        {L"Liberation Sans Bold", L"Liberation Sans"},
        {L"Liberation Mono Bold Italic", L"Liberation Mono"},
        {L"Liberation", L""},
        {L"Arial Black", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face, c.face + std::wcslen(c.face)));
        CapturingLog log;
        EXPECT_EQ(renderer.IsInFontCollection(system.get(), c.face), CStringW(c.family));
        const std::string message = "D2DTextRenderer::IsInFontCollection: " +
                                    QvPlatform::WideToUtf8(c.face) + " not found in custom collection.";
        // A message is expected exactly for the cases whose family is empty, that is, the lookups
        // that fail.
        EXPECT_EQ(Logged(log, message), *c.family == 0);
    }
    CapturingLog log;
    // A null collection finds nothing yet still logs the same not-found line.
    EXPECT_EQ(renderer.IsInFontCollection(nullptr, L"Liberation Sans"), CStringW());
    EXPECT_TRUE(Logged(log, "D2DTextRenderer::IsInFontCollection: Liberation Sans not found in custom collection."));
}

TEST_F(TextRendererTest, FormatOfTheBaseRun)
{
    struct Case {
        int size;
        bool pixels;
        double scale;
        const wchar_t* face;
        int weight;
        BYTE italic;
        float expectedSize;
        int expectedWeight;
        const wchar_t* family;
    };
    // Sizes follow the table: 24 × 0.225 is 5.4, a size in points gives 7.5 times that (40.5), and
    // a size in pixels gives three quarters of it (30.375). Scale 0.001 (0.18) and size 0 both
    // come out as 1. A run weight of 700 wins over "Semibold" or "Light" in the face, while at 400
    // "Semibold" gives 600. An unknown face keeps its whole name as the family.
    const Case cases[] = {
        {24, false, 0.225, L"Liberation Sans", 400, 0, 40.5f, 400, L"Liberation Sans"},
        {24, true, 0.225, L"Liberation Sans", 400, 0, 30.375f, 400, L"Liberation Sans"},
        {24, false, 0.001, L"Liberation Sans", 400, 0, 1.0f, 400, L"Liberation Sans"},
        {0, false, 1, L"Liberation Sans", 400, 0, 1.0f, 400, L"Liberation Sans"},
        {24, false, 0.225, L"Liberation Serif Semibold", 400, 1, 40.5f, 600, L"Liberation Serif"},
        {24, false, 0.225, L"Liberation Serif Semibold", 700, 0, 40.5f, 700, L"Liberation Serif"},
        {24, false, 0.225, L"Liberation Sans Light", 700, 0, 40.5f, 700, L"Liberation Sans"},
        {24, false, 0.225, L"Nowhere Sans", 400, 0, 40.5f, 400, L"Nowhere Sans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face, c.face + std::wcslen(c.face)) + " " + std::to_string(c.size));
        auto run = TextRunOf(L"x", c.size, c.face);
        run->sizeInPixels = c.pixels;
        run->font.lfWeight = c.weight;
        run->font.lfItalic = c.italic;
        const auto format = renderer.CreateTextFormat(*run, c.scale);
        ASSERT_TRUE(format);
        EXPECT_NEAR(format->size, c.expectedSize, 1e-4);
        EXPECT_EQ(format->weight, c.expectedWeight);
        EXPECT_EQ(format->style, c.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL);
        EXPECT_EQ(format->familyName, std::wstring(c.family));
        // The format always uses the system collection, whatever the face.
        EXPECT_EQ(format->collection, renderer.GetFactory()->GetSystemFontCollection());
    }
}

TEST_F(TextRendererTest, NegativeLayoutSizeLogsAndGivesNoLayout)
{
    CapturingLog log;
    const auto run = TextRunOf(L"x");
    // A negative width or height is refused and logged; a zero-by-zero box still gives a layout.
    EXPECT_FALSE(renderer.GetTextLayout(*run, 1, L"x", -1, 10));
    EXPECT_FALSE(renderer.GetTextLayout(*run, 1, L"x", 10, -1));
    EXPECT_TRUE(Logged(log, "D2DTextRenderer::GetTextLayout: negative maxWidth or maxHeight"));
    EXPECT_TRUE(renderer.GetTextLayout(*run, 1, L"x", 0, 0));
}

// A piece from the middle of a paragraph, ending in "...": each run's style
// covers its own characters of the piece, counted from the piece's start.
TEST_F(TextRendererTest, RunsOfAPieceWithAStartAndASuffix)
{
    auto paragraph = Paragraph(TextRunOf(L"Hello "));
    auto big = TextRunOf(L"world", 48);
    paragraph->AddRun(std::move(big));
    QvLib::DrawInfo piece(paragraph);
    piece.start = 3;
    // Starting at 3 of "Hello world" skips "Hel"; the five characters cover "lo " of the base run
    // and "wo" of the 48-size run.
    piece.length = 5; // "lo wo"
    piece.text = L"...";
    const auto layout = renderer.CreateTextLayoutFromParagraph(*paragraph, &piece, kScale20, 1000, 500,
                                                               DWRITE_WORD_WRAPPING_WRAP);
    ASSERT_TRUE(layout);
    UINT count = 0;
    DWRITE_LINE_METRICS line;
    ASSERT_EQ(layout->GetLineMetrics(&line, 1, &count), S_OK);
    // One line of 8 characters: the 5 of the piece and the 3 of the "..." suffix.
    EXPECT_EQ(line.length, 8u);

    // Width of a range of the styled layout, taken from its first hit-test rectangle.
    const auto width = [&layout](UINT start, UINT length) {
        DWRITE_HIT_TEST_METRICS hit;
        UINT hits = 0;
        EXPECT_EQ(layout->HitTestTextRange(start, length, 0, 0, &hit, 1, &hits), S_OK);
        return hit.width;
    };
    // The same 8 characters, all in the base run's style, give the reference widths.
    const auto plain = renderer.GetTextLayout(*TextRunOf(L"x"), kScale20, L"lo wo...", 1000, 500);
    DWRITE_HIT_TEST_METRICS hit;
    ASSERT_EQ(plain->HitTestTextRange(3, 2, 0, 0, &hit, 1, &count), S_OK);
    // "wo" and the suffix are each expected at about twice their base-style width, within 2 %.
    EXPECT_NEAR(width(3, 2), 2 * hit.width, 0.02 * hit.width) << "\"wo\" is of the big run";
    ASSERT_EQ(plain->HitTestTextRange(0, 3, 0, 0, &hit, 1, &count), S_OK);
    EXPECT_NEAR(width(0, 3), hit.width, 0.01) << "\"lo \" is of the base run";
    ASSERT_EQ(plain->HitTestTextRange(5, 3, 0, 0, &hit, 1, &count), S_OK);
    EXPECT_NEAR(width(5, 3), 2 * hit.width, 0.02 * hit.width) << "the suffix goes on in the style of the run it cuts";
}

TEST_F(TextRendererTest, InjectedInvalidArgumentSwitchesLaterLayoutsToPlainWrapping)
{
    const auto paragraph = Paragraph(TextRunOf(L"Wonderful"));
    struct Case {
        HRESULT failure;
        int wrappingAfter;
    };
    // With E_FAIL the renderer keeps emergency breaking; only E_INVALIDARG makes it fall back to
    // plain wrapping for later layouts.
    for (const Case& c : {Case{E_FAIL, DWRITE_WORD_WRAPPING_EMERGENCY_BREAK}, Case{E_INVALIDARG, DWRITE_WORD_WRAPPING_WRAP}}) {
        SCOPED_TRACE(c.failure);
        // Each case gets its own renderer, so the wrapping it switches to does not carry into the
        // next case or into the fixture's renderer.
        QvCommon::D2DTextRenderer fresh;
        {
            // The variable is set only around the creation of the device-independent resources.
            ScopedEnv fonts("FONTCONFIG_FILE", LiberationFontConfig().string());
            ASSERT_EQ(fresh.CreateDeviceIndependentResources(), S_OK);
        }
        fresh.GetFactory()->SetFaultInjector([&c](QvGfx::TextOperation operation) {
            // Only SetWordWrapping fails and every other text operation succeeds, so the layout is
            // still made.
            return operation == QvGfx::TextOperation::SetWordWrapping ? c.failure : S_OK;
        });
        CapturingLog log;
        ASSERT_EQ(fresh.GetWordWrapping(), DWRITE_WORD_WRAPPING_EMERGENCY_BREAK);
        EXPECT_TRUE(fresh.CreateTextLayoutFromParagraph(*paragraph, nullptr, kScale20, 30, 100, fresh.GetWordWrapping()));
        // The HRESULT is logged as the signed decimal that std::to_string gives.
        EXPECT_TRUE(Logged(log, "D2DTextRenderer::CreateTextLayoutFromParagraph: SetWordWrapping Failed: " +
                                    std::to_string(c.failure)));
        EXPECT_EQ(fresh.GetWordWrapping(), c.wrappingAfter);

        // Later layouts wrap as the renderer now says: a long word overflows
        // instead of being broken.
        fresh.GetFactory()->SetFaultInjector(nullptr);
        const auto layout =
            fresh.CreateTextLayoutFromParagraph(*paragraph, nullptr, kScale20, 30, 100, fresh.GetWordWrapping());
        DWRITE_TEXT_METRICS metrics;
        ASSERT_EQ(layout->GetMetrics(&metrics), S_OK);
        // In a 30-wide box, plain wrapping leaves "Wonderful" on one overflowing line, while
        // emergency breaking splits it over several lines.
        if (c.wrappingAfter == DWRITE_WORD_WRAPPING_WRAP)
            EXPECT_EQ(metrics.lineCount, 1u);
        else
            EXPECT_GT(metrics.lineCount, 1u);
    }
}

// One piece with each effect of its first run: the effect's colour is drawn,
// and all the ink reaches as far beyond the text's as the offsets say.
TEST_F(TextRendererTest, EffectsDrawInkInTheirOffsetRegions)
{
    struct Case {
        const char* name;
        std::function<void(QvLib::TextRun&)> effect;
        int channel;
        // How far the styled ink box reaches beyond the plain one. A shadow of (6, 4) adds 6 on
        // the right and 4 at the bottom, an extrusion of (5, -2) adds 5 on the right and 2 at the
        // top, and an outline of 3 adds 3 on every side.
        int dLeft, dTop, dRight, dBottom; // all ink against the text's
    };
    const Case cases[] = {
        {"shadow", [](QvLib::TextRun& r) { r.shadowX = 6; r.shadowY = 4; r.shadowColor = RGB(255, 0, 0); },
         kRed, 0, 0, 6, 4},
        {"extrusion", [](QvLib::TextRun& r) { r.extrudeX = 5; r.extrudeY = -2; r.extrudeColor = RGB(0, 255, 0); },
         kGreen, 0, -2, 5, 0},
        {"outline", [](QvLib::TextRun& r) { r.outline = 3; r.outlineColor = RGB(0, 0, 255); },
         kBlue, -3, -3, 3, 3},
    };
    // A pixel counts as ink when its alpha is above 128, whatever its colour.
    const auto anyInk = [](std::uint32_t pixel) { return (pixel >> 24) > 128; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvLib::TextDocument plain;
        plain.AddParagraph(Paragraph(TextRunOf(L"IIII", 48)));
        QvLib::TextDocument styled;
        auto run = TextRunOf(L"IIII", 48);
        c.effect(*run);
        styled.AddParagraph(Paragraph(std::move(run)));
        // Both documents get the same scale and a hand-made piece 300 wide and 100 high, so they
        // differ only in the effect.
        for (QvLib::TextDocument* document : {&plain, &styled}) {
            document->scale = kScale20;
            auto piece = std::make_shared<QvLib::DrawInfo>(document->GetParagraphs().front());
            piece->availableWidth = 300;
            piece->height = 100;
            document->AddPiece(piece);
        }
        const InkBox text = FindInk(Draw(plain, POINT{40, 30}), anyInk);
        const QvGfx::Bitmap drawn = Draw(styled, POINT{40, 30});
        const InkBox all = FindInk(drawn, anyInk);
        ASSERT_FALSE(text.Empty());
        // More than 50 pixels of the effect's colour show that the effect itself was drawn, not
        // only the text.
        EXPECT_GT(FindInk(drawn, Mostly(c.channel)).pixels, 50);
        EXPECT_NEAR(all.left, text.left + c.dLeft, 1);
        EXPECT_NEAR(all.top, text.top + c.dTop, 1);
        EXPECT_NEAR(all.right, text.right + c.dRight, 1);
        EXPECT_NEAR(all.bottom, text.bottom + c.dBottom, 1);
        // Black ink starting at the plain drawing's left edge means the effect neither covers nor
        // moves the text.
        EXPECT_EQ(FindInk(drawn, Black).left, FindInk(Draw(plain, POINT{40, 30}), Black).left)
            << "the text is drawn last, where it was";
    }
}

TEST_F(TextRendererTest, RunColoursAndBackgrounds)
{
    // The full-block characters give the first run solid ink, which the test finds as black before
    // the coloured run.
    auto paragraph = Paragraph(TextRunOf(L"\u2588\u2588\u2588 "));
    auto coloured = TextRunOf(L"xxx");
    coloured->textColor = RGB(255, 0, 0);
    coloured->hasBackground = 1;
    coloured->backgroundColor = RGB(0, 255, 0);
    paragraph->AddRun(std::move(coloured));
    QvLib::TextDocument document;
    document.AddParagraph(paragraph);
    RECT rect{0, 0, 400, 200};
    FakeSlideWindow window = WindowAt(kScale20);
    renderer.LayoutText(rect, &document, 0, nullptr, nullptr, &window);
    ASSERT_EQ(document.GetPieces().size(), 1u);
    // The piece records one area, for the run with a background, and its left edge lies past the
    // blocks.
    const auto& areas = document.GetPieces().front()->linkAreas;
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_GT(areas.front().left, 30);

    const QvGfx::Bitmap drawn = Draw(document, POINT{10, 10});
    const InkBox red = FindInk(drawn, Mostly(kRed));
    const InkBox green = FindInk(drawn, Mostly(kGreen));
    const InkBox black = FindInk(drawn, Black);
    ASSERT_FALSE(red.Empty());
    ASSERT_FALSE(black.Empty());
    ASSERT_FALSE(green.Empty());
    EXPECT_LT(black.right, red.left) << "the second run takes its own colour";
    // The area is relative to the document. Drawn at (10, 10), the green starts at 10 plus the
    // area's left, and at 10 plus the document's vertical offset plus the area's top.
    EXPECT_NEAR(green.left, 10 + areas.front().left, 1) << "its background fills its area";
    EXPECT_NEAR(green.top, 10 + document.verticalOffset + areas.front().top, 1);
}

// A piece's layout is made once and serves every later drawing, keyed or
// not, until the document is laid out anew or the caches are cleared.
TEST_F(TextRendererTest, LayoutsAreKeptWhileThePieceStaysAsLaidOut)
{
    int layouts = 0;
    // Counts CreateTextLayout calls without failing any operation.
    renderer.GetFactory()->SetFaultInjector([&layouts](QvGfx::TextOperation operation) {
        if (operation == QvGfx::TextOperation::CreateTextLayout) ++layouts;
        return S_OK;
    });
    QvLib::TextDocument document;
    document.AddParagraph(Paragraph(TextRunOf(L"Ticker text")));
    FakeSlideWindow window = WindowAt(kScale20);
    renderer.LayoutText(RECT{0, 0, 400, 100}, &document, 0, nullptr, nullptr, &window);
    const CStringW key = L"line 1";
    const CStringW other = L"line 2";
    // Reset after LayoutText, which may itself make layouts, so that only the layouts made for
    // drawing are counted.
    layouts = 0;
    const std::uint64_t madeBefore = renderer.GetLayoutsMade();
    const QvGfx::Bitmap first = Draw(document, POINT{0, 0}, 400, 100, &key);
    EXPECT_EQ(Draw(document, POINT{0, 0}, 400, 100, &key).pixels, first.pixels);
    EXPECT_EQ(Draw(document, POINT{0, 0}, 400, 100, nullptr).pixels, first.pixels);
    Draw(document, POINT{0, 0}, 400, 100, &other);
    // Removing the keyed entry does not force a new layout: the next draw under that key still
    // uses the piece's layout, as the count of 1 shows.
    renderer.RemoveCachedLayout(key);
    EXPECT_EQ(Draw(document, POINT{0, 0}, 400, 100, &key).pixels, first.pixels);
    EXPECT_EQ(layouts, 1) << "one piece, one layout";
    EXPECT_EQ(renderer.GetLayoutsMade() - madeBefore, 1u);

    // Clearing every cache does force one new layout at the next draw.
    renderer.ClearLayoutCache();
    Draw(document, POINT{0, 0}, 400, 100, nullptr);
    EXPECT_EQ(layouts, 2) << "the caches were cleared";

    // Cleared so that LayoutText lays the document out again, here 200 wide instead of 400.
    document.laidOut = 0;
    renderer.LayoutText(RECT{0, 0, 200, 100}, &document, 0, nullptr, nullptr, &window);
    layouts = 0;
    Draw(document, POINT{0, 0}, 400, 100, nullptr);
    Draw(document, POINT{0, 0}, 400, 100, nullptr);
    EXPECT_EQ(layouts, 1) << "laid out anew, drawn twice";
}

// The effects of a piece are drawn once into a picture that serves every
// later drawing of the piece until it is laid out anew.
TEST_F(TextRendererTest, EffectsAreKeptAsAPictureUntilThePieceIsRelaid)
{
    auto run = TextRunOf(L"Kept", 48);
    run->outline = 3;
    run->outlineColor = RGB(255, 0, 0);
    // The paragraph takes ownership of the run; this raw pointer lets the test change the run's
    // colour after the move.
    QvLib::TextRun* outlined = run.get();
    QvLib::TextDocument document;
    document.AddParagraph(Paragraph(std::move(run)));
    FakeSlideWindow window = WindowAt(kScale20);
    const RECT rect{0, 0, 300, 100};
    renderer.LayoutText(rect, &document, 0, nullptr, nullptr, &window);

    const QvGfx::Bitmap first = Draw(document, POINT{10, 10});
    EXPECT_GT(FindInk(first, Mostly(kRed)).pixels, 50);
    // Changed without a new layout, so the kept picture still draws red.
    outlined->outlineColor = RGB(0, 0, 255);
    EXPECT_EQ(Draw(document, POINT{10, 10}).pixels, first.pixels) << "the picture is kept";
    const InkBox moved = FindInk(Draw(document, POINT{30, 20}), Mostly(kRed));
    // Drawn 20 further right, the red ink moves by exactly 20 pixels.
    EXPECT_EQ(moved.left, FindInk(first, Mostly(kRed)).left + 20) << "and drawn where the piece goes";

    document.laidOut = 0;
    renderer.LayoutText(rect, &document, 0, nullptr, nullptr, &window);
    const QvGfx::Bitmap relaid = Draw(document, POINT{10, 10});
    // After the new layout the picture is made again from the run's current colour, blue.
    EXPECT_EQ(FindInk(relaid, Mostly(kRed)).pixels, 0);
    EXPECT_GT(FindInk(relaid, Mostly(kBlue)).pixels, 50);
}

TEST_F(TextRendererTest, TextScalesWithTheTargetResolution)
{
    QvLib::TextDocument document;
    document.AddParagraph(Paragraph(TextRunOf(L"Wide text", 48)));
    FakeSlideWindow window = WindowAt(kScale20);
    renderer.LayoutText(RECT{0, 0, 300, 100}, &document, 0, nullptr, nullptr, &window);
    InkBox boxes[2];
    const float dpis[2] = {96, 144};
    for (int i = 0; i < 2; ++i) {
        // The second target is 1.5 times larger at 144 DPI, the same size in DIPs as the first.
        const auto target = Target(i == 0 ? 300 : 450, i == 0 ? 100 : 150, dpis[i]);
        target->BeginDraw();
        const POINT origin{10, 10};
        renderer.DrawDocument(&document, &origin, target.get(), nullptr);
        ASSERT_EQ(target->EndDraw(), S_OK);
        boxes[i] = FindInk(target->ReadPixels(), Black);
        ASSERT_FALSE(boxes[i].Empty());
    }
    // With the origin at (10, 10) DIPs, the left edge, the width and the height all grow by 1.5,
    // within 2 pixels.
    EXPECT_NEAR(boxes[1].left, 1.5 * boxes[0].left, 2);
    EXPECT_NEAR(boxes[1].right - boxes[1].left, 1.5 * (boxes[0].right - boxes[0].left), 2);
    EXPECT_NEAR(boxes[1].bottom - boxes[1].top, 1.5 * (boxes[0].bottom - boxes[0].top), 2);
}

// An object's text is laid out in the object's rectangle and drawn from the
// corner of the rectangle the slide renderer gives.
TEST_F(TextRendererTest, ObjectTextIsLaidOutInItsRectangle)
{
    auto object = std::make_shared<QvCommon::Object>();
    Place(*object, 20, 10, 220, 190);
    const QvLib::SlideObjectList objects{object};
    QvLib::TextDocument document;
    document.verticalJustification = 1;
    document.AddParagraph(Paragraph(TextRunOf(kWrappedText)));
    FakeSlideWindow window = WindowAt(kScale20);
    const auto target = Target(400, 300);
    target->BeginDraw();
    // Drawn into (40, 30, 240, 210), 200 wide. The call lays the document out itself, so laidOut
    // is set afterwards.
    renderer.DrawObjectText(&document, QvGfx::RectF{40, 30, 240, 210}, *object, 1, objects, &window, target.get());
    ASSERT_EQ(target->EndDraw(), S_OK);
    EXPECT_TRUE(document.laidOut);
    EXPECT_GT(document.GetPieces().front()->height, 40) << "wrapped in the object's 200 DIPs";
    const InkBox ink = FindInk(target->ReadPixels(), Black);
    ASSERT_FALSE(ink.Empty());
    // Ink keeps within the rectangle's left, top and right sides, and begins less than 10 below
    // its top.
    EXPECT_GE(ink.left, 40);
    EXPECT_GE(ink.top, 30);
    EXPECT_LE(ink.right, 240);
    EXPECT_LT(ink.top, 40);
}

} // namespace
