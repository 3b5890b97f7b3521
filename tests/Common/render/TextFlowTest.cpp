/*
 * Checks how the text renderer flows documents into a rectangle. The first two tests exercise
 * ExtendedTextLayout directly: how it stores clipped, widened obstacles and how it cuts flow
 * rectangles around them. The fixture tests build a document from runs, lay it out and inspect the
 * pieces the document keeps. Layout goes through LayoutText, which takes the slide window and a
 * number (1 in the shrink tests, 2 in the cut test, 0 elsewhere), or through LayoutDocument at a
 * fixed scale. The window sits at kScale20, so expected sizes derive from 20 DIPs and the
 * Liberation Sans line factor.
 */
#include "TextRendererFixture.h"

#include <cmath>

using namespace QvTest;
using QvCommon::ExtendedTextLayout;

namespace {

// Long enough that at 20 DIPs in a 300-wide rectangle it needs more than 100 pixels of lines; the
// shrink and cut cases rely on it overflowing.
const wchar_t* const kLongText =
    L"The quick brown fox jumps over the lazy dog while the band plays on and the crowd keeps singing "
    L"along to every tune until the night is over and the lights go out one by one across the town";

// Open intervals on both axes: boxes that only share an edge, such as one ending at x = 195 and
// one starting there, do not intersect.
bool Intersects(const RECT& a, const RECT& b)
{
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

TEST(ExtendedTextLayout, ObstaclesAreTheWidenedOverlapsRelativeToTheText)
{
    // Tracing the second obstacle: clipped to 300,200-500,300, moved by -100,-200 to
    // 200,0-400,100, then widened by 12 across and 25 up and down gives 188,-25-412,125. A widened
    // obstacle may reach above the text, hence the negative top; obstacles keep the order they
    // were added in.
    ExtendedTextLayout region(RECT{100, 200, 500, 600});
    region.AddObstacles({RECT{0, 0, 50, 50}, RECT{300, 100, 700, 300}, RECT{150, 400, 200, 450}}, 0.25f, 0.5f);
    // The first lies outside; the others are cut to the text, widened by
    // (int)(50 * 0.25) = 12 and (int)(50 * 0.5) = 25, and moved.
    const std::vector<RECT> expected{RECT{188, -25, 412, 125}, RECT{38, 175, 112, 275}};
    // Asserted rather than expected, so the loop below never indexes past the end of GetObstacles.
    ASSERT_EQ(region.GetObstacles().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const RECT& got = region.GetObstacles()[i];
        EXPECT_EQ(std::vector<LONG>({got.left, got.top, got.right, got.bottom}),
                  std::vector<LONG>({expected[i].left, expected[i].top, expected[i].right, expected[i].bottom}));
    }
}

TEST(ExtendedTextLayout, FlowRectStopsAboveOrBesideAnObstacle)
{
    ExtendedTextLayout region(RECT{0, 0, 400, 300});
    region.AddObstacles({RECT{200, 100, 300, 150}}, 0, 0);
    struct Case {
        RECT in;
        RECT out;
    };
    // With no margin the obstacle stays 200,100-300,150. A rectangle spanning it from above is cut
    // at its top (100). One starting within its rows ends at its bottom (150) and is cut at its
    // left edge, or begins at its right edge when its left lies inside it.
    const Case cases[] = {
        {{0, 0, 400, 300}, {0, 0, 400, 100}},     // above: down to its top
        {{0, 120, 400, 300}, {0, 120, 200, 150}}, // beside, on its left
        {{250, 120, 400, 300}, {300, 120, 400, 150}}, // starting inside: right of it
        {{0, 150, 400, 300}, {0, 150, 400, 300}},  // below: untouched
        {{0, 0, 150, 300}, {0, 0, 150, 300}},      // never meets it
    };
    for (const Case& c : cases) {
        RECT out;
        region.GetFlowRect(c.in, out);
        EXPECT_EQ(std::vector<LONG>({out.left, out.top, out.right, out.bottom}),
                  std::vector<LONG>({c.out.left, c.out.top, c.out.right, c.out.bottom}))
            << c.in.left << "," << c.in.top;
    }
    // The 2x2 box straddles the bottom-left corner; the second box ends exactly at 200,100, which
    // edges exclude.
    EXPECT_TRUE(region.IntersectsObstacle(RECT{199, 149, 201, 151}));
    EXPECT_FALSE(region.IntersectsObstacle(RECT{0, 0, 200, 100}));
}

// Adds a document and a slide window at kScale20 to the renderer fixture; Document returns the
// member so a call such as AddListBlock can follow.
class TextFlowTest : public TextRendererTest {
protected:
    QvLib::TextDocument& Document(std::shared_ptr<QvLib::TextParagraph> paragraph)
    {
        document.AddParagraph(std::move(paragraph));
        return document;
    }
    // Every piece's rectangle inside the text rectangle.
    static std::vector<RECT> PieceBoxes(const QvLib::TextDocument& document)
    {
        std::vector<RECT> boxes;
        // Floors the top-left and ceils the bottom-right, so the integer box covers the whole
        // float piece and a fractional overlap with an obstacle still counts.
        for (const auto& piece : document.GetPieces())
            boxes.push_back(RECT{static_cast<LONG>(std::floor(piece->left)), static_cast<LONG>(std::floor(piece->top)),
                                 static_cast<LONG>(std::ceil(piece->left + piece->width)),
                                 static_cast<LONG>(std::ceil(piece->top + piece->height))});
        return boxes;
    }

    QvLib::TextDocument document;
    FakeSlideWindow window = WindowAt(kScale20);
};

TEST_F(TextFlowTest, ShrinkKeepsTheStartScaleWhenTheTextFits)
{
    Document(Paragraph(TextRunOf(L"Short text")));
    // Short text fits at the window's scale, so the scale is left exactly at kScale20 rather than
    // merely near it.
    renderer.LayoutText(RECT{0, 0, 400, 100}, &document, 1, nullptr, nullptr, &window);
    EXPECT_TRUE(document.laidOut);
    EXPECT_DOUBLE_EQ(document.scale, kScale20);
}

TEST_F(TextFlowTest, ShrinkFindsAScaleAtWhichTheTextFits)
{
    Document(Paragraph(TextRunOf(kLongText)));
    const RECT rect{0, 0, 300, 100};
    int height = 0;
    int width = 0;
    renderer.LayoutText(rect, &document, 1, &height, &width, &window);
    EXPECT_LT(document.scale, kScale20 * 0.9);
    EXPECT_GT(document.scale, 0);
    // Every step is the start scale halved some times over.
    const double steps = document.scale / kScale20 * (1 << 22);
    EXPECT_NEAR(steps, std::round(steps), 1e-6);
    EXPECT_TRUE(document.IsParagraphDone(document.GetParagraphs().front().get()));
    EXPECT_LE(height, 100);
    EXPECT_LE(width, 300);
    // The height reported through the pointer is the document's own layout height, not the
    // rectangle's.
    EXPECT_EQ(height, document.GetLayoutHeight());

    // The same text at the start scale does not fit.
    QvLib::TextDocument again;
    again.AddParagraph(Paragraph(TextRunOf(kLongText)));
    EXPECT_FALSE(renderer.LayoutDocument(rect, &again, kScale20));
}

TEST_F(TextFlowTest, CutEndsTheLastPieceWithDotsWhereItFits)
{
    struct Case {
        const char* name;
        std::wstring text;
        LONG height; // a line is 23
        std::size_t pieces;
        int lastLength; // -1: to the end; 0: any
        const wchar_t* suffix;
    };
    // A line is 23 high, so 60 holds two lines: the long text overflows and takes the dots. In 30
    // only "Hello" fits; its piece is 5 characters and leaves out the line feed. At 15 not one
    // line fits, so no piece is made.
    const Case cases[] = {
        {"fits", L"Short text", 60, 1, -1, L""},
        {"overflows", kLongText, 60, 1, 0, L"..."},
        {"line feed kept out", L"Hello\nworld", 30, 1, 5, L"..."},
        {"not one character", kLongText, 15, 0, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvLib::TextDocument doc;
        doc.AddParagraph(Paragraph(TextRunOf(c.text)));
        renderer.LayoutText(RECT{0, 0, 300, c.height}, &doc, 2, nullptr, nullptr, &window);
        EXPECT_TRUE(doc.laidOut);
        EXPECT_DOUBLE_EQ(doc.scale, kScale20);
        ASSERT_EQ(doc.GetPieces().size(), c.pieces);
        // With no piece there is no last piece to check.
        if (c.pieces == 0) continue;
        const auto& last = doc.GetPieces().back();
        EXPECT_EQ(last->text, CStringW(c.suffix));
        if (c.lastLength != 0) {
            EXPECT_EQ(last->length, c.lastLength);
        }
        EXPECT_LE(last->top + last->height, static_cast<float>(c.height));
        if (*c.suffix) {
            EXPECT_GT(last->length, 4);
        }
    }
}

TEST_F(TextFlowTest, LineSpacingOnlyForMoreThanOneLine)
{
    struct Case {
        const wchar_t* text;
        float factor;
        float height;
    };
    const float line = 20 * kLineFactor;
    // Spacing 10 adds 10 * 10 * scale = 11.1 DIPs to a 22.98 line, so the factor is about 1.48. A
    // single line gets factor 0 and its plain height.
    const float spaced = (line + 10 * 10 * static_cast<float>(kScale20)) / line; // LSPACE 10
    const Case cases[] = {
        {L"One line", 0, line},
        {L"First line\nSecond line", spaced, 2 * line * spaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
        QvLib::TextDocument doc;
        auto paragraph = Paragraph(TextRunOf(c.text));
        paragraph->lineSpacing = 10;
        doc.AddParagraph(paragraph);
        ASSERT_TRUE(renderer.LayoutDocument(RECT{0, 0, 400, 300}, &doc, kScale20));
        const auto& piece = doc.GetPieces().front();
        EXPECT_NEAR(piece->spacingFactor, c.factor, 0.01);
        // The tolerance is 2% of the expected height, about 1.4 for the two-line case.
        EXPECT_NEAR(piece->height, c.height, 0.02 * c.height);
    }
}

TEST_F(TextFlowTest, VerticalJustificationSetsTheOffset)
{
    struct Case {
        int justification;
        int offset; // of a 23-pixel line in 200
    };
    // 1 puts the line at the top, 0 centres it with (200 - 23) / 2 = 88 after integer division,
    // and 2 puts it at the bottom at 177.
    for (const Case& c : {Case{1, 0}, Case{0, (200 - 23) / 2}, Case{2, 200 - 23}}) {
        QvLib::TextDocument doc;
        doc.AddParagraph(Paragraph(TextRunOf(L"Line")));
        doc.verticalJustification = c.justification;
        renderer.LayoutText(RECT{0, 0, 300, 200}, &doc, 0, nullptr, nullptr, &window);
        EXPECT_EQ(doc.GetLayoutHeight(), 23);
        EXPECT_EQ(doc.verticalOffset, c.offset) << c.justification;
    }
}

TEST_F(TextFlowTest, LinkAreasFollowLineFragments)
{
    // At 160 wide the line breaks inside the linked run, so the run gets one area per fragment:
    // one after the plain words, then one at the left of the next line.
    auto paragraph = Paragraph(TextRunOf(L"Read the "));
    auto link = TextRunOf(L"whole story online");
    link->hasLink = 1;
    paragraph->AddRun(std::move(link));
    Document(paragraph);
    renderer.LayoutText(RECT{0, 0, 160, 200}, &document, 0, nullptr, nullptr, &window);
    ASSERT_EQ(document.GetPieces().size(), 1u);
    const auto& areas = document.GetPieces().front()->linkAreas;
    ASSERT_GE(areas.size(), 2u);
    EXPECT_GT(areas[0].left, 50) << "the link starts after \"Read the \"";
    EXPECT_NEAR(areas[1].left, 0, 0.01);
    EXPECT_NEAR(areas[1].top, areas[0].bottom, 0.01);
    // Every fragment points at the linked run, the paragraph's second run.
    for (const auto& area : areas) EXPECT_EQ(area.run, paragraph->GetRuns()[1].get());
}

TEST_F(TextFlowTest, CentredListBlockIsShiftedOnce)
{
    auto paragraph = Paragraph(TextRunOf(L"Item"));
    // Alignment 0 on both the paragraph and the list; the piece must be centred once in layout,
    // not again when drawn.
    paragraph->alignment = 0;
    auto list = std::make_shared<QvLib::ListInfo>();
    list->alignment = 0;
    list->AddParagraph(paragraph);
    Document(paragraph).AddListBlock(list);
    renderer.LayoutText(RECT{0, 0, 400, 100}, &document, 0, nullptr, nullptr, &window);
    ASSERT_EQ(document.GetPieces().size(), 1u);
    const auto& piece = document.GetPieces().front();
    EXPECT_NEAR(piece->left, (400 - piece->width) / 2, 0.01);

    const InkBox ink = FindInk(Draw(document, POINT{0, 0}, 400, 100), Black);
    ASSERT_FALSE(ink.Empty());
    // A leeway of 3 pixels allows for where the first glyph's ink begins inside its piece.
    EXPECT_NEAR(ink.left, piece->left, 3) << "not centred again inside the layout";
}

TEST_F(TextFlowTest, ColumnsStartAtTheirStops)
{
    auto paragraph = Paragraph(TextRunOf(L"1."));
    auto text = TextRunOf(L"First item");
    text->key = 1;
    paragraph->AddRun(std::move(text));
    // Run key 0 (the number) stops at 5 and key 1 (the item) at 40. Each stop times 10 times the
    // scale is truncated: 5.55 becomes 5 and 44.4 becomes 44.
    paragraph->listIndents = {{0, 5}, {1, 40}};
    Document(paragraph);
    ASSERT_TRUE(renderer.LayoutDocument(RECT{0, 0, 400, 100}, &document, kScale20));
    ASSERT_EQ(document.GetPieces().size(), 2u);
    const auto& number = document.GetPieces()[0];
    const auto& item = document.GetPieces()[1];
    EXPECT_EQ(number->start, 0);
    EXPECT_EQ(number->length, 2);
    EXPECT_FLOAT_EQ(number->left, static_cast<float>(static_cast<int>(5 * 10 * kScale20)));
    EXPECT_EQ(item->start, 2);
    EXPECT_FLOAT_EQ(item->left, static_cast<float>(static_cast<int>(40 * 10 * kScale20)));
    // The item's width runs from its stop to the rectangle's right edge: 400 - 44 = 356.
    EXPECT_FLOAT_EQ(item->availableWidth, 400 - item->left);
    EXPECT_FLOAT_EQ(number->top, item->top);
}

TEST_F(TextFlowTest, TickerLinesAreNeverWrapped)
{
    // In whole-box mode each paragraph is one unwrapped line: the long text is over 1000 wide in a
    // 200-wide rectangle and one line high, and the second paragraph starts just below it.
    document.wholeBoxMode = 1;
    document.AddParagraph(Paragraph(TextRunOf(kLongText)));
    document.AddParagraph(Paragraph(TextRunOf(L"Second")));
    ASSERT_TRUE(renderer.LayoutDocument(RECT{0, 0, 200, 30}, &document, kScale20));
    ASSERT_EQ(document.GetPieces().size(), 2u);
    EXPECT_GT(document.GetPieces()[0]->width, 1000);
    EXPECT_NEAR(document.GetPieces()[0]->height, 20 * kLineFactor, 0.3);
    EXPECT_FLOAT_EQ(document.GetPieces()[1]->top, document.GetPieces()[0]->height);
}

// A picture over the middle of a wrapping text: lines beside it stop short
// of it (with the margin) and the text goes on below it.
TEST_F(TextFlowTest, TextFlowsBesideAndBelowAnObstacle)
{
    const RECT rect{0, 0, 400, 400};
    auto region = std::make_shared<ExtendedTextLayout>(rect);
    region->AddObstacles({RECT{200, 60, 320, 140}}, 0.1f, 0.1f); // margin 5
    // The obstacle widened by 5 on each side; the region's rectangle is at the origin, so its
    // stored coordinates equal these.
    const RECT obstacle{195, 55, 325, 145};
    // Two copies of the long text, so lines run past the obstacle's bottom at 145.
    Document(Paragraph(TextRunOf(std::wstring(kLongText) + L" " + kLongText)));
    renderer.LayoutText(rect, &document, 0, nullptr, nullptr, &window, region);
    ASSERT_TRUE(document.IsParagraphDone(document.GetParagraphs().front().get()));
    bool beside = false;
    bool below = false;
    for (const RECT& box : PieceBoxes(document)) {
        EXPECT_FALSE(Intersects(box, obstacle)) << box.left << "," << box.top << " " << box.right << "," << box.bottom;
        beside = beside || (box.top < obstacle.bottom && box.bottom > obstacle.top);
        // Beside means sharing rows with the obstacle; below means starting at or after its
        // bottom.
        below = below || box.top >= obstacle.bottom;
    }
    EXPECT_TRUE(beside);
    EXPECT_TRUE(below);
}

} // namespace
