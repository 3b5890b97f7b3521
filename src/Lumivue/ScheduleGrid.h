// The weekly schedule grid of the properties dialog, window class
// "TimeClass": seven day columns of 48 half-hour cells in which the user
// paints, by dragging, the half hours when the player may look for channel
// updates. It edits the 24 schedule words it is given (WM_USER + 1) in place:
// in word h (h:00 to h+1:00), bit 2 × d + k is day d (0 Sunday ... 6
// Saturday), half hour k.
//
// On the display the grid is a GtkDrawingArea in its child window, drawn
// with Cairo and Pango at the geometry below (pixels of the client area of a
// grid made kWidth pixels wide; one made wider, for a screen of more dots
// per inch, is drawn and takes the pointer at that geometry scaled by its
// width over kWidth); its window procedure takes the pointer messages. A press starts a
// drag on the cell under it and gives the dragged rectangle the opposite of
// that cell's value; the release stores the rectangle into the words and
// sends WM_COMMAND (grid id, 0) to the parent.
#pragma once

#include "Platform/Win/Window.h"

#include <cairo.h>

#include <optional>

namespace QvLumivue {

// lParam points to the 24 schedule words (not owned; null: none).
constexpr UINT WM_SCHEDULEGRID_SETWORDS = WM_USER + 1;

// The grid's layout.
struct ScheduleGridLayout {
    static constexpr int kCellsLeft = 40;
    static constexpr int kCellsTop = 15;
    static constexpr int kCellsRight = 291;
    static constexpr int kCellsBottom = 254;
    static constexpr int kDayWidth = 36;
    static constexpr int kRowHeight = 5;
    static constexpr int kDays = 7;
    static constexpr int kRows = 48;
    static constexpr int kWords = 24;
    // The size the properties dialog gives the grid.
    static constexpr int kWidth = 294;
    static constexpr int kHeight = 255;
};

struct ScheduleCell {
    int day = 0; // 0 Sunday ... 6 Saturday
    int row = 0; // half hours from midnight, 0 ... 47
    bool operator==(const ScheduleCell&) const = default;
};

// The cell's half hour in the words.
bool GetScheduleBit(const WORD* words, ScheduleCell cell);
void SetScheduleBit(WORD* words, ScheduleCell cell, bool allowed);

// The cell under a point of the cell area; none outside it.
std::optional<ScheduleCell> ScheduleCellAt(int x, int y);
// The cell under the point moved into the cell area.
ScheduleCell ClampedScheduleCell(int x, int y);
// The cell's filled rectangle (right and bottom exclusive).
RECT ScheduleCellRect(ScheduleCell cell);

// What one grid shows: its words and the drag that runs on it.
struct ScheduleGridView {
    const WORD* words = nullptr;
    bool dragging = false;
    ScheduleCell dragStart;
    ScheduleCell dragCurrent;
    bool pendingValue = false;
};

// The value the cell shows: the pending value inside the dragged
// rectangle, else its bit.
bool ScheduleCellShows(const ScheduleGridView& view, ScheduleCell cell);

// Draws the grid: the background, the half-hour and hour lines, the frame,
// the day headings and hour labels, and the cells (none without words).
void PaintScheduleGrid(cairo_t* cr, const ScheduleGridView& view);

// The legend swatch over a rectangle: a black outline filled with the
// allowed colour or the not-allowed colour.
void DrawScheduleLegendSwatch(cairo_t* cr, const RECT& rect, bool allowed);

// "TimeClass": registered while the properties dialog runs.
ATOM RegisterScheduleGridClass(HINSTANCE instance);
BOOL UnregisterScheduleGridClass(HINSTANCE instance);

// A grid child window of the parent at (x, y) in its client area.
HWND CreateScheduleGrid(HWND parent, int x, int y, int width, int height, int id, HINSTANCE instance);

// What the grid shows now; an empty view for a window that is no grid.
ScheduleGridView GetScheduleGridView(HWND grid);

} // namespace QvLumivue
