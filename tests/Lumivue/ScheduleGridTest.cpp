// The weekly schedule grid without a display: its cells and their bits,
// clicks and drags sent to its window procedure (the corner cells, the
// Monday 08:00 to Friday 17:59 rectangle, drags held at the edge, presses on
// the headings), its notification, and its drawing into an image.
#include "Lumivue/ScheduleGrid.h"

#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "support/MessageWindowFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using QvLumivue::ScheduleCell;
using L = QvLumivue::ScheduleGridLayout;
using Words = std::array<WORD, 24>;

// The control id the grid is created with; each WM_COMMAND must carry it as its wParam.
constexpr int kGridId = 1024;

// Packs x and y as signed 16-bit words, as mouse messages do. Casting through short keeps a
// coordinate such as -300 negative when the grid reads it back.
LPARAM Point(int x, int y)
{
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y))));
}

// The cell area starts at (40, 15), with day columns 36 pixels wide and half-hour rows 5 pixels
// tall. (76, 20) is day 1, row 1, and (255, 250) is day 5, because day 6 starts at 40 + 36 * 6 =
// 256. x = 292 and y = 255 lie just past the 7 days and 48 rows.
TEST(ScheduleGridCells, PointsOfTheCellAreaGiveTheirDayAndHalfHour)
{
    struct Case {
        int x, y;
        // The cell is std::nullopt when the point lies outside the cell area.
        std::optional<ScheduleCell> cell;
    };
    const Case cases[] = {
        {40, 15, ScheduleCell{0, 0}},   {75, 19, ScheduleCell{0, 0}},  {76, 20, ScheduleCell{1, 1}},
        {291, 254, ScheduleCell{6, 47}}, {255, 250, ScheduleCell{5, 47}}, {39, 15, std::nullopt},
        {40, 14, std::nullopt},          {292, 100, std::nullopt},     {100, 255, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(QvLumivue::ScheduleCellAt(c.x, c.y), c.cell);
    }
    // Clamping pulls each out-of-range coordinate to the nearest edge: x = -50 gives day 0, and y
    // = 900 gives row 47.
    EXPECT_EQ(QvLumivue::ClampedScheduleCell(-50, 900), (ScheduleCell{0, 47}));
    EXPECT_EQ(QvLumivue::ClampedScheduleCell(900, -50), (ScheduleCell{6, 0}));
}

// A word is kept per hour, and within it the bit is day * 2 + (half-hour % 2). {3, 17} is hour 8,
// bit 3 * 2 + 1 = 7. {6, 47} is hour 23, bit 13, so 0xFFFF becomes 0xDFFF.
TEST(ScheduleGridCells, EachHalfHourOfEachDayIsOneBitOfItsHoursWord)
{
    Words words{};
    QvLumivue::SetScheduleBit(words.data(), ScheduleCell{3, 17}, true); // Wednesday 08:30
    EXPECT_EQ(words[8], 1u << 7);
    EXPECT_TRUE(QvLumivue::GetScheduleBit(words.data(), ScheduleCell{3, 17}));
    EXPECT_FALSE(QvLumivue::GetScheduleBit(words.data(), ScheduleCell{3, 16}));
    words[23] = 0xFFFF;
    QvLumivue::SetScheduleBit(words.data(), ScheduleCell{6, 47}, false);
    EXPECT_EQ(words[23], 0xDFFF) << "bit 13, the other bits stay";
}

// Each test gets a grid inside a recording parent window, with m_words attached as the storage the
// grid edits in place.
class ScheduleGridWindow : public QvTest::MessageWindowTest {
protected:
    void SetUp() override
    {
        MessageWindowTest::SetUp();
        QvPlatform::UseHeadlessWindows();
        ASSERT_NE(QvLumivue::RegisterScheduleGridClass(nullptr), 0);
        m_parent = QvTest::CreateRecordingWindow(RECT{0, 0, 400, 300});
        ASSERT_NE(m_parent, nullptr);
        m_grid = QvLumivue::CreateScheduleGrid(m_parent, 10, 20, L::kWidth, L::kHeight, kGridId, nullptr);
        ASSERT_NE(m_grid, nullptr);
        // The grid keeps the pointer to the 24 words and writes into them directly, so the tests
        // read m_words after each input.
        SendMessageW(m_grid, QvLumivue::WM_SCHEDULEGRID_SETWORDS, 0, reinterpret_cast<LPARAM>(m_words.data()));
        // Throws away the messages recorded during setup, so that Notifications counts only the
        // test's own.
        QvTest::MessageRecorder::Instance().Taken();
    }

    void TearDown() override
    {
        // The grid is destroyed along with its parent before the class is unregistered.
        DestroyWindow(m_parent);
        EXPECT_TRUE(QvLumivue::UnregisterScheduleGridClass(nullptr));
        MessageWindowTest::TearDown();
    }

    // Coordinates are in the grid's client pixels. A press and a move carry MK_LBUTTON, and a
    // release carries no button flag.
    void Down(int x, int y) { SendMessageW(m_grid, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y)); }
    void Move(int x, int y) { SendMessageW(m_grid, WM_MOUSEMOVE, MK_LBUTTON, Point(x, y)); }
    void Up(int x, int y) { SendMessageW(m_grid, WM_LBUTTONUP, 0, Point(x, y)); }
    void Click(int x, int y)
    {
        Down(x, y);
        Up(x, y);
    }

    // The WM_COMMAND notifications the parent received.
    int Notifications()
    {
        // Delivers any posted messages first. Taken() empties the record, so each call counts only
        // what arrived since the previous call.
        QvTest::PumpWaiting();
        int count = 0;
        for (const auto& r : QvTest::MessageRecorder::Instance().Taken()) {
            if (r.window != m_parent || r.message != WM_COMMAND) continue;
            EXPECT_EQ(r.wParam, static_cast<WPARAM>(kGridId));
            EXPECT_EQ(r.lParam, 0);
            ++count;
        }
        return count;
    }

    Words m_words{};
    HWND m_parent = nullptr;
    HWND m_grid = nullptr;
};

// Toggling means a cell's bit flips on every click, and each click sends exactly one notification
// to the parent.
TEST_F(ScheduleGridWindow, ClicksOnTheCornerCellsToggleTheirHalfHours)
{
    EXPECT_EQ(GetParent(m_grid), m_parent);
    Click(40, 15);
    EXPECT_EQ(m_words[0], 0x0001) << "Sunday 00:00-00:30";
    Click(291, 254);
    EXPECT_EQ(m_words[23], 1u << 13) << "Saturday 23:30-24:00";
    EXPECT_EQ(Notifications(), 2);
    Click(40, 15);
    EXPECT_EQ(m_words[0], 0x0000) << "a second click takes the half hour back";
    EXPECT_EQ(Notifications(), 1);
}

// The press at (79, 96) is day 1, row 16, and the release at (250, 194) is day 5, row 35. Hours
// 8..17 therefore get bits 2..11 set, which is 0x0FFC. The move to (150, 120) lands on day 3, row
// 21, so {2, 18} shows inside the pending rectangle.
TEST_F(ScheduleGridWindow, ADragPaintsTheRectangleOfDaysAndHalfHours)
{
    // Monday 08:00 to Friday 17:59.
    Down(40 + 36 * 1 + 3, 15 + 5 * 16 + 1);
    Move(150, 120);
    const QvLumivue::ScheduleGridView during = QvLumivue::GetScheduleGridView(m_grid);
    EXPECT_TRUE(during.dragging);
    EXPECT_TRUE(during.pendingValue);
    EXPECT_TRUE(QvLumivue::ScheduleCellShows(during, ScheduleCell{2, 18}));
    EXPECT_EQ(m_words[8], 0) << "nothing is stored before the release";
    Up(40 + 36 * 5 + 30, 15 + 5 * 35 + 4);
    for (int h = 0; h < 24; ++h) EXPECT_EQ(m_words[h], (h >= 8 && h <= 17) ? 0x0FFC : 0) << "word " << h;
    EXPECT_EQ(Notifications(), 1);
    EXPECT_FALSE(QvLumivue::GetScheduleGridView(m_grid).dragging);

    // Starting on an allowed cell clears the rectangle.
    Down(40 + 36 * 3, 15 + 5 * 20);
    Up(40 + 36 * 3, 15 + 5 * 21);
    EXPECT_EQ(m_words[10], 0x0FFC & ~0x00C0);
}

// The drag starts at day 2, row 40 and clamps to day 0, row 47. Days 0..2 over hours 20..23 give
// bits 0..5, which is 0x003F.
TEST_F(ScheduleGridWindow, ADragOutsideTheGridStopsAtItsEdge)
{
    Down(40 + 36 * 2, 15 + 5 * 40); // Tuesday 20:00
    Move(-300, 900);
    Up(-300, 900);
    for (int h = 0; h < 24; ++h) EXPECT_EQ(m_words[h], h >= 20 ? 0x003F : 0) << "word " << h;
    EXPECT_EQ(Notifications(), 1);
}

// The presses land above the cells (y < 15), left of them (x < 40), right of them (x >= 292) and
// below them (y >= 255). The following moves into the cells then change nothing.
TEST_F(ScheduleGridWindow, PressesOnTheHeadingsAndHourLabelsStartNoDrag)
{
    for (const auto& [x, y] : {std::pair{100, 5}, std::pair{20, 100}, std::pair{300, 100}, std::pair{100, 260}}) {
        Down(x, y);
        EXPECT_FALSE(QvLumivue::GetScheduleGridView(m_grid).dragging);
        Move(100, 100);
        Up(100, 100);
    }
    EXPECT_EQ(m_words, Words{});
    EXPECT_EQ(Notifications(), 0);
}

// At double size, pointer pixels are halved before the lookup. (80, 30) maps to cell {0, 0}, and
// (583, 509) maps to (291, 254), the last cell. This grid edits the same m_words.
TEST_F(ScheduleGridWindow, AGridMadeTwiceAsLargeTakesThePointerAtItsScaledCells)
{
    const HWND large =
        QvLumivue::CreateScheduleGrid(m_parent, 0, 0, 2 * L::kWidth, 2 * L::kHeight, kGridId, nullptr);
    ASSERT_NE(large, nullptr);
    SendMessageW(large, QvLumivue::WM_SCHEDULEGRID_SETWORDS, 0, reinterpret_cast<LPARAM>(m_words.data()));
    for (const auto& [x, y] : {std::pair{2 * 40, 2 * 15}, std::pair{2 * 291 + 1, 2 * 254 + 1}}) {
        SendMessageW(large, WM_LBUTTONDOWN, MK_LBUTTON, Point(x, y));
        SendMessageW(large, WM_LBUTTONUP, 0, Point(x, y));
    }
    EXPECT_EQ(m_words[0], 0x0001) << "Sunday 00:00-00:30";
    EXPECT_EQ(m_words[23], 1u << 13) << "Saturday 23:30-24:00";
    // Just outside the cells, in its pixels, starts nothing.
    SendMessageW(large, WM_LBUTTONDOWN, MK_LBUTTON, Point(2 * 40 - 1, 2 * 100));
    EXPECT_FALSE(QvLumivue::GetScheduleGridView(large).dragging);
    SendMessageW(large, WM_LBUTTONUP, 0, Point(2 * 40 - 1, 2 * 100));
    DestroyWindow(large);
}

// Attaching no words turns input off: no drag, no notification and no write.
TEST_F(ScheduleGridWindow, WithoutScheduleWordsNothingStarts)
{
    SendMessageW(m_grid, QvLumivue::WM_SCHEDULEGRID_SETWORDS, 0, 0);
    Click(100, 100);
    EXPECT_FALSE(QvLumivue::GetScheduleGridView(m_grid).dragging);
    EXPECT_EQ(Notifications(), 0);
    EXPECT_EQ(m_words, Words{});
}

// ---- drawing ---------------------------------------------------------------------------------

class ScheduleGridDrawing : public ::testing::Test {
protected:
    // The surface has the layout's size. The destructor frees the context before its surface.
    ScheduleGridDrawing()
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::kWidth, L::kHeight)), m_cr(cairo_create(m_surface))
    {
    }
    ~ScheduleGridDrawing() override
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }

    // The surface is flushed before its raw bytes are read. Each RGB24 pixel is a 32-bit word
    // whose top byte is unused, so masking gives 0xRRGGBB, as in the colour constants below.
    unsigned Pixel(int x, int y)
    {
        cairo_surface_flush(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
    }

    // Whether anything darker than the background lies in the rectangle.
    bool HasInk(int left, int top, int right, int bottom)
    {
        // Only the low byte, the blue channel, is tested, so blue cells do not count as ink.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if ((Pixel(x, y) & 0xFF) < 0x80) return true;
        return false;
    }

    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

constexpr unsigned kBlue = 0x0000FF, kGrey = 0xAFAFAF, kFace = 0xF0F0F0, kShadow = 0xA0A0A0, kBlack = 0x000000;

// Cell {0, 0} spans x 40..74 and y 15..18. x = 75 is the black line after Sunday. y = 19 is a
// shaded half-hour line, and y = 24 is a black hour line. The black frame runs along x = 39 and x
// = 291, and y = 14 and y = 254.
TEST_F(ScheduleGridDrawing, CellsLinesAndFrameAtTheirPlaces)
{
    Words words{};
    words[0] = 0x0001;       // Sunday 00:00
    words[23] = 1u << 13;    // Saturday 23:30
    QvLumivue::ScheduleGridView view;
    view.words = words.data();
    QvLumivue::PaintScheduleGrid(m_cr, view);

    struct Case {
        int x, y;
        unsigned colour;
        const char* what;
    };
    const Case cases[] = {
        {40, 15, kBlue, "first cell, top left"},      {74, 18, kBlue, "first cell, bottom right"},
        {76, 15, kGrey, "Monday 00:00"},              {40, 20, kGrey, "Sunday 00:30"},
        {290, 253, kBlue, "last cell"},               {256, 246, kGrey, "Saturday 23:00"},
        {75, 16, kBlack, "the line after Sunday"},    {50, 19, kShadow, "a half-hour line"},
        {50, 24, kBlack, "an hour line"},             {39, 14, kBlack, "the frame's corner"},
        {291, 254, kBlack, "the opposite corner"}, {39, 254, kBlack, "the bottom left corner"},    {293, 100, kFace, "outside the frame"},
    };
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.what << std::hex << " " << Pixel(c.x, c.y);
    // The day heading sits above the cells, and the hour label sits in the column left of the
    // frame.
    EXPECT_TRUE(HasInk(40, 0, 75, 13)) << "the heading Sun";
    EXPECT_TRUE(HasInk(0, 12, 36, 24)) << "the label 00:00";
}

// The 24 hour labels, one per 10-pixel row, are read apart: each label's ink
// lies on its own hour's row with a clear gap to the next, also drawn twice
// as large.
TEST(ScheduleGridLabels, EachHourLabelStandsOnItsOwnRowClearOfTheNext)
{
    // The same painting code is scaled by cairo_scale, and an empty view still draws the labels.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, L::kWidth * scale, L::kHeight * scale);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        QvLumivue::PaintScheduleGrid(cr, QvLumivue::ScheduleGridView{});
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The rows of the label column (left of the frame) that hold ink.
        const auto inked = [&](int y) {
            // Only columns left of the frame are scanned. A pixel whose first byte is below 0xE0
            // counts as ink.
            for (int x = 0; x < 38 * scale; ++x)
                if (data[y * stride + x * 4] < 0xE0) return true;
            return false;
        };
        std::vector<std::pair<int, int>> bands; // first and last row of each run of inked rows
        for (int y = 14 * scale; y < L::kHeight * scale; ++y) {
            if (!inked(y)) continue;
            // A row directly after the current band extends it; any gap starts a new band.
            if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
            else bands.emplace_back(y, y);
        }
        cairo_surface_destroy(surface);
        ASSERT_EQ(bands.size(), 24u) << "labels that touch make one band";
        for (int h = 0; h < 24; ++h) {
            EXPECT_GE(bands[h].first, (14 + 10 * h) * scale) << h << ":00";
            // Hour h must stay within rows 14 + 10h up to, but not including, 24 + 10h, scaled.
            EXPECT_LT(bands[h].second, (24 + 10 * h) * scale) << h << ":00";
            // One blank row between two lines of digits reads as touching.
            if (h > 0) EXPECT_GE(bands[h].first - bands[h - 1].second - 1, 2 * scale) << "above " << h << ":00";
        }
    }
}

// The rectangle is drawn whichever corner was pressed first: start {2, 10} and current {1, 12}
// cover days 1..2, rows 10..12, in blue for a pending value of true. Day 3 and row 13 stay grey.
TEST_F(ScheduleGridDrawing, TheDraggedRectangleShowsThePendingValueAndNoWordsNoCells)
{
    Words words{};
    QvLumivue::ScheduleGridView view;
    view.words = words.data();
    view.dragging = true;
    view.dragStart = ScheduleCell{2, 10};
    view.dragCurrent = ScheduleCell{1, 12};
    view.pendingValue = true;
    QvLumivue::PaintScheduleGrid(m_cr, view);
    EXPECT_EQ(Pixel(40 + 36 * 1 + 5, 15 + 5 * 10 + 1), kBlue);
    EXPECT_EQ(Pixel(40 + 36 * 2 + 5, 15 + 5 * 12 + 1), kBlue);
    EXPECT_EQ(Pixel(40 + 36 * 3 + 5, 15 + 5 * 12 + 1), kGrey);
    EXPECT_EQ(Pixel(40 + 36 * 2 + 5, 15 + 5 * 13 + 1), kGrey);

    // With no words, the cells are left in the face colour, while the grid lines are still drawn.
    QvLumivue::PaintScheduleGrid(m_cr, QvLumivue::ScheduleGridView{});
    EXPECT_EQ(Pixel(41, 16), kFace) << "without words the cells are not drawn";
    EXPECT_EQ(Pixel(75, 16), kBlack);
}

TEST_F(ScheduleGridDrawing, LegendSwatchesAreOutlinedInBlack)
{
    cairo_set_source_rgb(m_cr, 1, 1, 1);
    cairo_paint(m_cr);
    // The swatch for true is filled blue and the one for false grey. Both are outlined in black
    // over the right-exclusive and bottom-exclusive rectangle, so (29, 19) is on the outline and x
    // = 30 is outside.
    QvLumivue::DrawScheduleLegendSwatch(m_cr, RECT{10, 10, 30, 20}, true);
    QvLumivue::DrawScheduleLegendSwatch(m_cr, RECT{40, 10, 60, 20}, false);
    EXPECT_EQ(Pixel(10, 10), kBlack);
    EXPECT_EQ(Pixel(29, 19), kBlack);
    EXPECT_EQ(Pixel(20, 15), kBlue);
    EXPECT_EQ(Pixel(50, 15), kGrey);
    EXPECT_NE(Pixel(30, 15), kBlack) << "right edge exclusive";
}

} // namespace
