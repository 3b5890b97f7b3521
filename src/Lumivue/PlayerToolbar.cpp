/*
 * Draws and runs the player's toolbar band: a child window whose buttons are painted with cairo
 * from a table of generated pictures. Releasing the mouse over a button posts that button's
 * command to the owner window. PlayerToolbar builds the buttons and the window, places
 * left-aligned buttons from the left edge and the rest from the right, and tracks hover and
 * pressed states through its window procedure. The procedure reaches the toolbar through one
 * process-wide pointer set on WM_CREATE. On a display that holds widgets, a GTK drawing area
 * paints the band through the same Draw. The file also enlarges a player window to its least size
 * and fits it to the aspect ratio.
 */
#include "Lumivue/PlayerToolbar.h"

#include "Common/render/SlideWindowInfo.h"
#include "Lumivue/Commands.h"
#include "Lumivue/LumivueApp.h"
#include "Platform/Ui/Input.h"
#include "Platform/Ui/Monitors.h"
#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"
#include "Platform/Win/Window.h"
#include "Utils/GeneralSettingsManager.h"
#include "Utils/Globals.h"
#include "Utils/PlayerSettingsManager.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <cmath>

namespace QvLumivue {

namespace {

// The process's toolbar, for its window procedure (one toolbar a process).
PlayerToolbar* g_toolbar = nullptr;

// All glyph coordinates are in this 44-unit square, which DrawResourceBitmap scales to the
// button's rectangle.
constexpr double kPictureSide = 44.0;
constexpr UINT kWmMouseLeave = 0x02A3;
constexpr int kWmszTop = 3;
constexpr int kWmszBottom = 6;

enum class Glyph { Previous, Pause, Play, Next, Sound, NoSound, Gear };
enum class Background { Normal, Hover, Pressed };

// Maps each picture id to a glyph and a background. CreateButtons passes the same ids.
struct Picture {
    int id;
    Glyph glyph;
    Background background;
};

// The program's pictures: the buttons' three states, and the checked ones.
constexpr Picture kPictures[] = {
    {141, Glyph::Previous, Background::Normal}, {140, Glyph::Previous, Background::Hover},
    {142, Glyph::Previous, Background::Pressed}, {147, Glyph::Pause, Background::Normal},
    {137, Glyph::Pause, Background::Hover},     {148, Glyph::Pause, Background::Pressed},
    {150, Glyph::Play, Background::Normal},     {134, Glyph::Play, Background::Hover},
    {151, Glyph::Play, Background::Pressed},    {144, Glyph::Next, Background::Normal},
    {143, Glyph::Next, Background::Hover},      {145, Glyph::Next, Background::Pressed},
    {159, Glyph::Sound, Background::Normal},    {158, Glyph::Sound, Background::Hover},
    {160, Glyph::Sound, Background::Pressed},   {156, Glyph::NoSound, Background::Normal},
    {155, Glyph::NoSound, Background::Hover},   {157, Glyph::NoSound, Background::Pressed},
    {161, Glyph::Gear, Background::Normal},     {152, Glyph::Gear, Background::Hover},
    {154, Glyph::Gear, Background::Pressed},
};

void SetRgb(cairo_t* cr, int r, int g, int b)
{
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
}

// Fills the whole 44-unit square, so the glyph is drawn over a fully covered picture.
void FillBackground(cairo_t* cr, Background background)
{
    switch (background) {
    case Background::Normal: SetRgb(cr, 242, 242, 242); break;
    case Background::Hover: SetRgb(cr, 204, 228, 247); break;
    case Background::Pressed: SetRgb(cr, 153, 201, 239); break;
    }
    cairo_rectangle(cr, 0, 0, kPictureSide, kPictureSide);
    cairo_fill(cr);
}

void Triangle(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// This speaker body is shared by the sound and no-sound glyphs. It sits left of centre, leaving
// room for the waves or the cross on its right.
void Speaker(cairo_t* cr)
{
    cairo_move_to(cr, 11, 18);
    cairo_line_to(cr, 17, 18);
    cairo_line_to(cr, 24, 12);
    cairo_line_to(cr, 24, 32);
    cairo_line_to(cr, 17, 26);
    cairo_line_to(cr, 11, 26);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A glyph of the 44-unit picture, in the toolbar's dark grey.
void DrawGlyph(cairo_t* cr, Glyph glyph)
{
    SetRgb(cr, 64, 64, 64);
    // The line width matters only for the stroked glyphs (the sound waves and the cross); all the
    // others are filled.
    cairo_set_line_width(cr, 2.5);
    switch (glyph) {
    case Glyph::Previous: Triangle(cr, 28, 12, 28, 32, 14, 22); break;
    case Glyph::Next: Triangle(cr, 16, 12, 16, 32, 30, 22); break;
    case Glyph::Play: Triangle(cr, 16, 12, 16, 32, 32, 22); break;
    case Glyph::Pause:
        cairo_rectangle(cr, 14, 12, 6, 20);
        cairo_rectangle(cr, 24, 12, 6, 20);
        cairo_fill(cr);
        break;
    case Glyph::Sound:
        Speaker(cr);
        cairo_arc(cr, 24, 22, 6, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
        cairo_arc(cr, 24, 22, 10, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
        break;
    case Glyph::NoSound:
        Speaker(cr);
        cairo_move_to(cr, 27, 17);
        cairo_line_to(cr, 35, 27);
        cairo_move_to(cr, 35, 17);
        cairo_line_to(cr, 27, 27);
        cairo_stroke(cr);
        break;
    case Glyph::Gear:
        // Each of the eight teeth is a 5 by 6 rectangle, reaching from 7 to 13 units out from the
        // centre (22,22), rotated by a multiple of 45 degrees. Save and restore undo each tooth's
        // transform before the next one.
        for (int tooth = 0; tooth < 8; ++tooth) {
            cairo_save(cr);
            cairo_translate(cr, 22, 22);
            cairo_rotate(cr, tooth * M_PI / 4);
            cairo_rectangle(cr, -2.5, -13, 5, 6);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        // The outer circle and the inner circle, drawn the opposite way, form a ring under the
        // even-odd rule. The rule is reset to winding so that later fills on the same context are
        // not affected.
        cairo_arc(cr, 22, 22, 8, 0, 2 * M_PI);
        cairo_arc_negative(cr, 22, 22, 3.5, 2 * M_PI, 0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        break;
    }
}

// Mouse positions are signed 16-bit halves of lParam. Casting through short keeps negative
// positions negative: 0xFFFF becomes -1.
int SignedLow(LPARAM lParam)
{
    return static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
}

int SignedHigh(LPARAM lParam)
{
    return static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
}

// Every edge is inclusive, so points on the right and bottom edges count as inside. HitTest
// settles the seam this causes between neighbouring buttons.
bool Inside(const RECT& rect, int x, int y)
{
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

// The drawing area that shows the toolbar in its child window.
gboolean OnDrawingAreaDraw(GtkWidget*, cairo_t* cr, gpointer)
{
    // Returning TRUE stops GTK from running further draw handlers for the area.
    if (g_toolbar) g_toolbar->Draw(cr);
    return TRUE;
}

// Returns null when there is no application object.
const QvCommon::CSlideWindowInfo* AppGeometry()
{
    LumivueApp* app = GetLumivueApp();
    return app ? &app->GetWindowInfo() : nullptr;
}

} // namespace

// Returns false only for an id not found in the table. An empty or inverted rectangle counts as
// handled and draws nothing. Otherwise the picture is clipped to the rectangle and scaled so the
// 44-unit square fills it; a 22 by 22 rectangle, for example, scales by 0.5.
bool DrawResourceBitmap(const RECT& rect, cairo_t* cr, int bitmapId)
{
    for (const Picture& picture : kPictures) {
        if (picture.id != bitmapId) continue;
        const double width = rect.right - rect.left, height = rect.bottom - rect.top;
        if (width <= 0 || height <= 0) return true;
        cairo_save(cr);
        cairo_rectangle(cr, rect.left, rect.top, width, height);
        cairo_clip(cr);
        cairo_translate(cr, rect.left, rect.top);
        cairo_scale(cr, width / kPictureSide, height / kPictureSide);
        FillBackground(cr, picture.background);
        DrawGlyph(cr, picture.glyph);
        cairo_restore(cr);
        return true;
    }
    return false;
}

// ---- buttons ------------------------------------------------------------------------------------------

ToolbarButton::ToolbarButton(int command, bool leftAligned, int side, int normal, int hover, int pressed)
    : m_command(command), m_width(side), m_height(side), m_leftAligned(leftAligned), m_bitmaps{normal, hover, pressed}
{
}

void ToolbarButton::Draw(cairo_t* cr) const
{
    DrawResourceBitmap(m_rect, cr, Bitmap(m_bitmaps));
}

// Only the button's own rectangle is invalidated, and without erasing.
void ToolbarButton::Invalidate(HWND window) const
{
    if (window) InvalidateRect(window, &m_rect, FALSE);
}

bool ToolbarButton::HitTest(HWND window, int x, int y, bool buttonDown)
{
    if (!Inside(m_rect, x, y)) return false;
    // The state becomes 2 while the button is down and 1 when it is released over the button. A
    // point outside the button leaves its state as it was.
    m_state = buttonDown ? 2 : 1;
    Invalidate(window);
    return true;
}

// The button repaints only when its state changes, so moving within one button costs nothing. A
// pressed button under the mouse drops back to hover on the next move.
void ToolbarButton::SetHover(HWND window, int x, int y)
{
    const int wanted = Inside(m_rect, x, y) ? 1 : 0;
    if (m_state == wanted) return;
    m_state = wanted;
    Invalidate(window);
}

// x is the edge to place from: the right edge of the previous left-aligned button, or the left
// edge of the next right-aligned one. With margin m and side 44, left placement from 0 gives left
// m and right m+44.
void ToolbarButton::Place(int x)
{
    if (m_leftAligned)
        m_rect = RECT{x + m_margin, m_top, x + m_margin + m_width, m_top + m_height};
    else
        m_rect = RECT{x - m_width - m_margin, m_top, x - m_margin, m_top + m_height};
}

ToolbarCheckButton::ToolbarCheckButton(int command, bool leftAligned, int side, int normal, int hover, int pressed,
                                       int checkedNormal, int checkedHover, int checkedPressed)
    : ToolbarButton(command, leftAligned, side, normal, hover, pressed),
      m_checkedBitmaps{checkedNormal, checkedHover, checkedPressed}
{
}

void ToolbarCheckButton::Draw(cairo_t* cr) const
{
    // The checked flag chooses which of the two picture triples is drawn.
    DrawResourceBitmap(m_rect, cr, Bitmap(m_checked ? m_checkedBitmaps : m_bitmaps));
}

void ToolbarCheckButton::SetChecked(HWND window, bool checked)
{
    if (m_checked == checked) return;
    m_checked = checked;
    Invalidate(window);
}

// ---- the toolbar --------------------------------------------------------------------------------------

PlayerToolbar::PlayerToolbar(const QvCommon::CSlideWindowInfo* geometry) : m_geometry(geometry) {}

PlayerToolbar::~PlayerToolbar()
{
    // The shared pointer is cleared only if it still points here, so a newer toolbar's
    // registration survives.
    if (g_toolbar == this) g_toolbar = nullptr;
    if (m_surface) cairo_surface_destroy(m_surface);
}

void PlayerToolbar::CreateButtons(int height, bool withProperties)
{
    m_height = height;
    // The buttons are rebuilt from scratch on each call. Play/pause and mute are check buttons,
    // whose checked pictures are play and no-sound.
    m_buttons.clear();
    m_buttons.push_back(std::make_unique<ToolbarButton>(CMD_TB_PREVSLIDE, true, height, 141, 140, 142));
    m_buttons.push_back(
        std::make_unique<ToolbarCheckButton>(CMD_TB_PLAY_PAUSE, true, height, 147, 137, 148, 150, 134, 151));
    m_buttons.push_back(std::make_unique<ToolbarButton>(CMD_TB_NEXTSLIDE, true, height, 144, 143, 145));
    m_buttons.push_back(std::make_unique<ToolbarCheckButton>(CMD_TB_MUTE, false, height, 159, 158, 160, 156, 155, 157));
    // This button is pushed after mute, so Layout's reverse pass places it at the far right, with
    // mute to its left.
    if (withProperties)
        m_buttons.push_back(std::make_unique<ToolbarButton>(CMD_TB_PROPERTIES, false, height, 161, 152, 154));
}

void PlayerToolbar::Create(HWND parent, HINSTANCE instance)
{
    m_owner = parent;
    // The application object's geometry is asked each time: the toolbar
    // outlives the application objects of the windows it serves.
    const QvCommon::CSlideWindowInfo* geometry = m_geometry ? m_geometry : AppGeometry();
    // A height of 44 is used when no geometry is available.
    const int height = geometry ? geometry->GetToolbarHeight() : 44;
    QvUtils::PlayerSettingsManager* settings = g_Globals.GetSettingsManager();
    // The properties button is added only when the general settings' property-tabs value is
    // non-zero.
    CreateButtons(height, settings && settings->GetGeneralSettingsManager().GetAdPropTabs() != 0);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &PlayerToolbar::WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kToolbarClassName;
    RegisterClassW(&windowClass); // a class left from an earlier toolbar serves as well

    RECT client{};
    GetClientRect(parent, &client);
    // The band starts visible or hidden according to the global toolbar flag.
    const DWORD style = WS_CHILD | (g_Globals.IsToolbarVisible() ? WS_VISIBLE : 0);
    const int width = client.right - client.left;
    // `this` goes in as the creation parameter, which WindowProc stores as the process's toolbar
    // on WM_CREATE.
    CreateWindowExW(0, kToolbarClassName, L"Hello World", style, 0, 0, width, height, parent, nullptr, instance, this);
    // The buttons take their places for the width the band is created with:
    // no size message follows the creation here, and the window's first
    // frame shows the band drawn and its buttons taking clicks.
    Layout(width);
}

void PlayerToolbar::Show(bool show)
{
    if (!m_window) return;
    SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    // When shown, the whole band is invalidated, so it is repainted in full.
    if (show) InvalidateRect(m_window, nullptr, TRUE);
}

void PlayerToolbar::Move(int width, int height)
{
    // A zero width is ignored, leaving the last layout in place.
    if (!m_window || width == 0) return;
    MoveWindow(m_window, 0, 0, width, height, TRUE);
    Layout(width);
}

void PlayerToolbar::SetButtonState(int command, bool pressed)
{
    for (const auto& button : m_buttons) {
        if (button->Command() != command) continue;
        // Only check buttons take a checked state; for a plain button with this command, the call
        // does nothing.
        if (auto* check = dynamic_cast<ToolbarCheckButton*>(button.get())) check->SetChecked(m_window, pressed);
        return;
    }
}

void PlayerToolbar::ClampPlayerWindowRect(RECT& rect, bool enableMinimumSize)
{
    QvLumivue::ClampPlayerWindowRect(rect, enableMinimumSize,
                                     {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}

bool PlayerToolbar::AdjustWindowRectToAspectRatio(RECT& rect, DWORD, DWORD, int edge)
{
    const QvCommon::CSlideWindowInfo* geometry = m_geometry ? m_geometry : AppGeometry();
    // Without geometry, rect is left as it was and the result is false.
    if (!geometry) return false;
    // The window manager draws the frame outside the window: the client
    // rectangle is the window's.
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Dragging the top or bottom edge sets the first ratio pass to work from the height. Only
    // right and bottom move; left and top stay fixed.
    const bool fromHeight = edge == kWmszTop || edge == kWmszBottom;
    geometry->ApplyAspectRatio(&width, &height, fromHeight);
    if (fromHeight) geometry->ApplyAspectRatio(&width, &height, false);
    const RECT before = rect;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    // The result reports whether the right or bottom edge changed.
    return before.right != rect.right || before.bottom != rect.bottom;
}

void PlayerToolbar::Layout(int width)
{
    m_width = width;
    int x = 0;
    for (const auto& button : m_buttons) {
        if (!button->LeftAligned()) continue;
        button->Place(x);
        x = button->Rect().right;
    }
    x = width;
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        if ((*it)->LeftAligned()) continue;
        (*it)->Place(x);
        x = (*it)->Rect().left;
    }
}

void PlayerToolbar::Draw(cairo_t* cr) const
{
    // The band is filled with the same grey as a button's normal background, so the gaps between
    // buttons match the buttons.
    SetRgb(cr, 242, 242, 242);
    cairo_rectangle(cr, 0, 0, m_width, m_height);
    cairo_fill(cr);
    for (const auto& button : m_buttons) button->Draw(cr);
}

void PlayerToolbar::HitTest(HWND window, int x, int y, bool buttonDown)
{
    // Where two buttons meet, a point on the seam lies in both: the first
    // takes it, so that one click gives one command.
    for (const auto& button : m_buttons) {
        if (!button->HitTest(window, x, y, buttonDown)) continue;
        // A command is posted only on release over a button; the press only shows the pressed
        // picture. Because the message is posted, the owner handles it after the current mouse
        // message.
        if (!buttonDown && m_owner)
            PostMessageW(m_owner, WM_COMMAND, static_cast<WPARAM>(button->Command()), 0);
        return;
    }
}

void PlayerToolbar::OnMouseMove(HWND window, int x, int y)
{
    // Every button is updated, so the button the mouse left returns to normal and the one it
    // entered shows hover.
    for (const auto& button : m_buttons) button->SetHover(window, x, y);
}

void PlayerToolbar::Paint()
{
    // There is nothing to draw until a layout has set a width and a height is known.
    if (m_width <= 0 || m_height <= 0) return;
    // The image surface is kept between paints and recreated only when the band's size changed.
    if (!m_surface || cairo_image_surface_get_width(m_surface) != m_width ||
        cairo_image_surface_get_height(m_surface) != m_height) {
        if (m_surface) cairo_surface_destroy(m_surface);
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_width, m_height);
    }
    cairo_t* cr = cairo_create(m_surface);
    Draw(cr);
    cairo_destroy(cr);
}

LRESULT PlayerToolbar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The toolbar arrives as the creation parameter from Create and becomes the process's
        // toolbar.
        g_toolbar = create ? static_cast<PlayerToolbar*>(create->lpCreateParams) : nullptr;
        if (g_toolbar) g_toolbar->m_window = window;
        // On the display the band is a drawing area over the slide.
        if (QvPlatform::HoldsWidgets(window)) {
            GtkWidget* area = gtk_drawing_area_new();
            g_signal_connect(area, "draw", G_CALLBACK(OnDrawingAreaDraw), nullptr);
            QvPlatform::PutWidget(window, area);
        }
        return 0;
    }
    case WM_DESTROY:
        // The toolbar goes with its parent; a quit message from here would
        // end the loop with the wrong exit code.
        if (g_toolbar && g_toolbar->m_window == window) g_toolbar->m_window = nullptr;
        return 0;
    case WM_SIZE:
        // The new client width is the low word of lParam.
        if (g_toolbar) g_toolbar->Layout(LOWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case WM_PAINT:
        if (g_toolbar) g_toolbar->Paint();
        // Validating the whole band stops the same area from being reported for painting again.
        ValidateRect(window, nullptr);
        QvPlatform::QueueRedraw(window);
        return 0;
    case WM_MOUSEMOVE:
        if (g_toolbar) g_toolbar->OnMouseMove(window, SignedLow(lParam), SignedHigh(lParam));
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_LBUTTONDOWN:
        if (g_toolbar) g_toolbar->HitTest(window, SignedLow(lParam), SignedHigh(lParam), true);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_LBUTTONUP:
        if (g_toolbar) g_toolbar->HitTest(window, SignedLow(lParam), SignedHigh(lParam), false);
        return DefWindowProcW(window, message, wParam, lParam);
    case kWmMouseLeave:
        // The point -1,-1 lies outside any button placed at non-negative coordinates, so those
        // buttons return to normal when the mouse leaves.
        if (g_toolbar) g_toolbar->OnMouseMove(window, -1, -1);
        return 0;
    case kToolbarSetButtonState:
        // wParam carries the button's command and lParam whether it should be checked.
        if (g_toolbar) g_toolbar->SetButtonState(static_cast<int>(wParam), lParam != 0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace QvLumivue
