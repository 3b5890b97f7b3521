/*
 * Implements the "TimeClass" schedule grid control: a window procedure that keeps each grid's
 * state in a map keyed by its window, turns pointer messages into a drag over cells, and writes
 * the dragged rectangle into the caller's schedule words on release. Painting goes through
 * PaintScheduleGrid, called from a GtkDrawingArea's draw signal with the Cairo context scaled by
 * the grid's scale, and draws from the words plus the running drag via ScheduleCellShows. The
 * words pointer arrives by WM_SCHEDULEGRID_SETWORDS and stays the caller's, so it must outlive the
 * window or be replaced with null first. State is created on WM_CREATE and dropped on WM_DESTROY;
 * pointer messages for a window with no state do nothing.
 */
#include "Lumivue/ScheduleGrid.h"

#include "Platform/Ui/Input.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace QvLumivue {
namespace {

using L = ScheduleGridLayout;

// Registering, unregistering and creating a grid window all use this one name, so they must agree.
constexpr const wchar_t* kClassName = L"TimeClass";

struct Rgb {
    double r, g, b;
};
// Cells drawn blue show allowed half hours and grey ones not allowed; the legend swatch uses the
// same pair.
constexpr Rgb kAllowed{0, 0, 1};                                    // RGB 0, 0, 255
constexpr Rgb kNotAllowed{175 / 255.0, 175 / 255.0, 175 / 255.0}; // RGB 175, 175, 175
constexpr Rgb kButtonFace{240 / 255.0, 240 / 255.0, 240 / 255.0};
constexpr Rgb kButtonShadow{160 / 255.0, 160 / 255.0, 160 / 255.0};
constexpr Rgb kBlack{0, 0, 0};

constexpr double kLabelFontPixels = 10;

// One grid window's state, on the GUI thread.
struct Grid {
    // The control id from the create parameters, sent back as wParam of WM_COMMAND after each
    // completed drag.
    int id = 0;
    // The caller's 24 schedule words; while null no cells are drawn and no drag can start.
    WORD* words = nullptr;
    bool dragging = false;
    // The cell where the drag began and the one under the pointer now; together they bound the
    // rectangle being painted.
    ScheduleCell start;
    ScheduleCell current;
    // The value the whole dragged rectangle gets: the opposite of the start cell's bit.
    bool pending = false;
    // The grid is drawn this much larger than its layout, as large as its
    // window was made (on a screen of more than 96 dots per inch).
    double scale = 1.0;
};

// A function-local static builds the map on first use; all grids of the process share it, keyed by
// window handle.
std::map<HWND, Grid>& Grids()
{
    static std::map<HWND, Grid> grids;
    return grids;
}

// Null for a window with no state, so messages before WM_CREATE or after WM_DESTROY are ignored by
// the callers.
Grid* GridOf(HWND window)
{
    auto it = Grids().find(window);
    return it == Grids().end() ? nullptr : &it->second;
}

ScheduleGridView ViewOf(const Grid& grid)
{
    return ScheduleGridView{grid.words, grid.dragging, grid.start, grid.current, grid.pending};
}

void SetColour(cairo_t* cr, Rgb colour)
{
    cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
}

// A one-pixel line as GDI draws it: from its start up to, not including, its end.
void HorizontalLine(cairo_t* cr, int x0, int x1, int y)
{
    // For x0 <= x1 the pixels x0 to x1 - 1 are filled; reversed, x1 + 1 to x0. E.g. (291, 39)
    // fills 40 to 291, so the frame's four calls close up without overlapping at the corners.
    const int left = x0 <= x1 ? x0 : x1 + 1;
    cairo_rectangle(cr, left, y, std::abs(x1 - x0), 1);
    cairo_fill(cr);
}

void VerticalLine(cairo_t* cr, int x, int y0, int y1)
{
    const int top = y0 <= y1 ? y0 : y1 + 1;
    cairo_rectangle(cr, x, top, 1, std::abs(y1 - y0));
    cairo_fill(cr);
}

// Text with its top (or, with atBaseline, its base line) at y: centred on x
// (align 0), or ending at x (align 1).
void ShowText(cairo_t* cr, PangoLayout* layout, const char* text, int x, int y, int align, bool atBaseline = false)
{
    pango_layout_set_text(layout, text, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // With align 0 half the measured width goes left of x, with align 1 all of it, so the hour
    // labels line up on their right edge.
    const double left = align == 0 ? x - width / 2.0 : x - width;
    const double top = atBaseline ? y - pango_layout_get_baseline(layout) / double(PANGO_SCALE) : y;
    cairo_move_to(cr, left, top);
    pango_cairo_show_layout(cr, layout);
}

void DrawCells(cairo_t* cr, const ScheduleGridView& view)
{
    if (!view.words) return;
    for (int day = 0; day < L::kDays; ++day)
        for (int row = 0; row < L::kRows; ++row) {
            const ScheduleCell cell{day, row};
            const RECT rect = ScheduleCellRect(cell);
            SetColour(cr, ScheduleCellShows(view, cell) ? kAllowed : kNotAllowed);
            cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            cairo_fill(cr);
        }
}

void Redraw(HWND window, double scale)
{
    if (QvPlatform::HoldsWidgets(window)) {
        QvPlatform::QueueRedraw(window);
        return;
    }
    // Without a widget the cell area's layout rectangle is scaled like the drawing and
    // invalidated; at scale 1.5, 40 to 291 by 15 to 254 becomes 60 to 437 by 23 to 381 after
    // rounding.
    const auto scaled = [scale](int at) { return static_cast<LONG>(std::lround(at * scale)); };
    const RECT cells{scaled(L::kCellsLeft), scaled(L::kCellsTop), scaled(L::kCellsRight), scaled(L::kCellsBottom)};
    InvalidateRect(window, &cells, TRUE);
}

// The pointer's position (signed, in the window's pixels) in the grid's layout.
int LayoutX(LPARAM lParam, const Grid& grid)
{
    // The low word is cast to short so a captured pointer left of the window gives a negative x;
    // floor keeps it negative, e.g. -3 at scale 1.5 becomes -2, which ClampedScheduleCell moves
    // back to the first column.
    return static_cast<int>(std::floor(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))) / grid.scale));
}

int LayoutY(LPARAM lParam, const Grid& grid)
{
    return static_cast<int>(std::floor(static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))) / grid.scale));
}

void ScheduleGridMouseDown(HWND window, Grid& grid, int x, int y)
{
    // A press outside the cells, or while there are no words, ends any drag and starts none.
    grid.dragging = false;
    const std::optional<ScheduleCell> cell = grid.words ? ScheduleCellAt(x, y) : std::nullopt;
    if (!cell) return;
    grid.dragging = true;
    grid.start = grid.current = *cell;
    // Pressing on an allowed cell makes the drag clear cells; pressing on a not-allowed one makes
    // it set them.
    grid.pending = !GetScheduleBit(grid.words, *cell);
    // The display keeps sending the pointer to the grid while the button is
    // held, also outside it.
    Redraw(window, grid.scale);
}

void ScheduleGridMouseMove(HWND window, Grid& grid, int x, int y)
{
    if (!grid.dragging) return;
    // Clamping lets a drag that leaves the grid keep extending to the edge row or column; a redraw
    // follows only when the cell under the pointer changes.
    const ScheduleCell cell = ClampedScheduleCell(x, y);
    if (cell == grid.current) return;
    grid.current = cell;
    Redraw(window, grid.scale);
}

void ScheduleGridMouseUp(HWND window, Grid& grid, int x, int y)
{
    if (!grid.dragging || !grid.words) {
        grid.dragging = false;
        return;
    }
    // The release point decides the final corner, so the stored rectangle matches where the button
    // came up even if no move reported it.
    grid.current = ClampedScheduleCell(x, y);
    // The loops run from each axis's smaller corner to its larger one, so dragging up or left
    // stores the same rectangle.
    for (int day = std::min(grid.start.day, grid.current.day); day <= std::max(grid.start.day, grid.current.day); ++day)
        for (int row = std::min(grid.start.row, grid.current.row); row <= std::max(grid.start.row, grid.current.row);
             ++row)
            SetScheduleBit(grid.words, ScheduleCell{day, row}, grid.pending);
    grid.dragging = false;
    Redraw(window, grid.scale);
    // The parent is told only after the words were written, so it can read the new schedule at
    // once.
    if (const HWND parent = GetParent(window))
        SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>(grid.id), 0);
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer window)
{
    if (const Grid* grid = GridOf(static_cast<HWND>(window))) {
        // Scaling the context here lets PaintScheduleGrid work in layout pixels only; returning
        // TRUE stops further draw handlers.
        cairo_scale(cr, grid->scale, grid->scale);
        PaintScheduleGrid(cr, ViewOf(*grid));
    }
    return TRUE;
}

LRESULT ScheduleGridProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        Grid& grid = Grids()[window];
        // Resets any state left under a reused handle.
        grid = Grid{};
        if (create) {
            grid.id = static_cast<int>(reinterpret_cast<INT_PTR>(create->hMenu));
            // The scale is the created width over kWidth, e.g. 441 pixels gives 1.5; a zero or
            // missing width keeps 1.0.
            if (create->cx > 0) grid.scale = create->cx / static_cast<double>(L::kWidth);
        }
        if (QvPlatform::HoldsWidgets(window)) {
            GtkWidget* area = gtk_drawing_area_new();
            // The window handle is the signal's user data, so OnDraw looks the state up on each
            // draw instead of holding a pointer into the map.
            g_signal_connect(area, "draw", G_CALLBACK(OnDraw), window);
            QvPlatform::PutWidget(window, area);
        }
        return 0;
    }
    case WM_DESTROY:
        Grids().erase(window);
        return 0;
    case WM_SCHEDULEGRID_SETWORDS:
        if (Grid* grid = GridOf(window)) {
            // Replacing or clearing the pointer leaves a running drag's corners and pending value
            // as they are.
            grid->words = reinterpret_cast<WORD*>(lParam);
            Redraw(window, grid->scale);
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (Grid* grid = GridOf(window)) ScheduleGridMouseDown(window, *grid, LayoutX(lParam, *grid), LayoutY(lParam, *grid));
        return 0;
    case WM_MOUSEMOVE:
        if (Grid* grid = GridOf(window)) ScheduleGridMouseMove(window, *grid, LayoutX(lParam, *grid), LayoutY(lParam, *grid));
        return 0;
    case WM_LBUTTONUP:
        if (Grid* grid = GridOf(window)) ScheduleGridMouseUp(window, *grid, LayoutX(lParam, *grid), LayoutY(lParam, *grid));
        return 0;
    case WM_PAINT:
        // The paint request is marked done and handed to the widget's redraw, since drawing
        // happens in OnDraw.
        ValidateRect(window, nullptr);
        QvPlatform::QueueRedraw(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

bool GetScheduleBit(const WORD* words, ScheduleCell cell)
{
    // Word row / 2 is the hour and bit 2 × day + row % 2 the half hour; e.g. Wednesday (3) at 8:30
    // (row 17) is bit 7 of word 8.
    return (words[cell.row / 2] >> (2 * cell.day + cell.row % 2)) & 1u;
}

void SetScheduleBit(WORD* words, ScheduleCell cell, bool allowed)
{
    // Only this bit changes; the other days and the other half hour in the same word keep their
    // values.
    const WORD bit = static_cast<WORD>(1u << (2 * cell.day + cell.row % 2));
    WORD& word = words[cell.row / 2];
    word = static_cast<WORD>(allowed ? (word | bit) : (word & ~bit));
}

std::optional<ScheduleCell> ScheduleCellAt(int x, int y)
{
    // Right and bottom edges count as inside: x 291 gives day (291 − 40) / 36 = 6 and y 254 gives
    // row (254 − 15) / 5 = 47; a one-pixel gap belongs to the cell left of or above it.
    if (x < L::kCellsLeft || x > L::kCellsRight || y < L::kCellsTop || y > L::kCellsBottom) return std::nullopt;
    return ScheduleCell{(x - L::kCellsLeft) / L::kDayWidth, (y - L::kCellsTop) / L::kRowHeight};
}

ScheduleCell ClampedScheduleCell(int x, int y)
{
    // Clamped coordinates always fall in the cell area, so the optional always holds a value here.
    return *ScheduleCellAt(std::clamp(x, L::kCellsLeft, L::kCellsRight), std::clamp(y, L::kCellsTop, L::kCellsBottom));
}

RECT ScheduleCellRect(ScheduleCell cell)
{
    const int left = L::kCellsLeft + L::kDayWidth * cell.day;
    const int top = L::kCellsTop + L::kRowHeight * cell.row;
    // Cells are 35 by 4 pixels on a 36 by 5 pitch, leaving a one-pixel gap right and below where
    // the grid lines show through.
    return RECT{left, top, left + 35, top + 4};
}

bool ScheduleCellShows(const ScheduleGridView& view, ScheduleCell cell)
{
    // Outside a drag, or outside its rectangle, the cell shows its stored bit, false when there
    // are no words.
    if (view.dragging) {
        const bool inDays = std::min(view.dragStart.day, view.dragCurrent.day) <= cell.day &&
                            cell.day <= std::max(view.dragStart.day, view.dragCurrent.day);
        const bool inRows = std::min(view.dragStart.row, view.dragCurrent.row) <= cell.row &&
                            cell.row <= std::max(view.dragStart.row, view.dragCurrent.row);
        if (inDays && inRows) return view.pendingValue;
    }
    return view.words && GetScheduleBit(view.words, cell);
}

void PaintScheduleGrid(cairo_t* cr, const ScheduleGridView& view)
{
    cairo_save(cr);
    SetColour(cr, kButtonFace);
    cairo_paint(cr);

    // The half-hour lines.
    SetColour(cr, kButtonShadow);
    // Half-hour lines at y 19 + 10k fall in the gap after each hour's first half-hour row.
    for (int k = 0; k < 24; ++k)
        HorizontalLine(cr, L::kCellsLeft, L::kCellsRight, 19 + 10 * k);

    // The frame.
    SetColour(cr, kBlack);
    // The frame at x 39 and 291 and y 14 and 254 sits in the one-pixel border around the filled
    // cells.
    HorizontalLine(cr, 39, 291, 14);
    VerticalLine(cr, 291, 14, 254);
    HorizontalLine(cr, 291, 39, 254);
    VerticalLine(cr, 39, 254, 14);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    // "Arial" small enough that the hour labels, one per 10-pixel row, keep
    // clear of each other: its digits stand 7 pixels tall.
    PangoFontDescription* font = pango_font_description_from_string("Arial");
    pango_font_description_set_absolute_size(font, kLabelFontPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    static constexpr const char* kDays[L::kDays] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int d = 0; d < L::kDays; ++d) {
        SetColour(cr, kBlack);
        // Each heading is centred over its 36-pixel column starting at 39 + 36 × d; the column's
        // right line falls in the gap after its cells, e.g. 75 for Sunday.
        ShowText(cr, layout, kDays[d], 39 + 36 * d + 18, 0, 0);
        VerticalLine(cr, 39 + 36 * (d + 1), 15, 254);
    }
    for (int h = 0; h < 24; ++h) {
        char label[16];
        std::snprintf(label, sizeof label, "%02d:00", h);
        SetColour(cr, kBlack);
        // On the row of its hour, one pixel above the next hour's line.
        ShowText(cr, layout, label, 35, 23 + 10 * h, 1, true);
        // Hour lines at 14 + 10h fill the gap above row 2h in black, the first one along the
        // frame's top.
        HorizontalLine(cr, L::kCellsLeft, L::kCellsRight, 14 + 10 * h);
    }
    g_object_unref(layout);

    // Cells are drawn last, so the lines remain only in the gaps between them.
    DrawCells(cr, view);
    cairo_restore(cr);
}

void DrawScheduleLegendSwatch(cairo_t* cr, const RECT& rect, bool allowed)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    cairo_save(cr);
    SetColour(cr, kBlack);
    cairo_rectangle(cr, rect.left, rect.top, width, height);
    cairo_fill(cr);
    // A swatch of 2 pixels or less in either direction stays all black, as a one-pixel inset on
    // each side would leave nothing to fill.
    if (width > 2 && height > 2) {
        SetColour(cr, allowed ? kAllowed : kNotAllowed);
        cairo_rectangle(cr, rect.left + 1, rect.top + 1, width - 2, height - 2);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

ATOM RegisterScheduleGridClass(HINSTANCE instance)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ScheduleGridProc;
    windowClass.cbWndExtra = 4;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass);
}

BOOL UnregisterScheduleGridClass(HINSTANCE instance)
{
    return UnregisterClassW(kClassName, instance);
}

HWND CreateScheduleGrid(HWND parent, int x, int y, int width, int height, int id, HINSTANCE instance)
{
    // The id travels as the menu handle, which WM_CREATE reads back into the grid's state.
    return CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

ScheduleGridView GetScheduleGridView(HWND grid)
{
    const Grid* state = GridOf(grid);
    // The view is a copy taken now; a later drag or SETWORDS does not change it.
    return state ? ViewOf(*state) : ScheduleGridView{};
}

} // namespace QvLumivue
