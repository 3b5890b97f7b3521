// The player's toolbar window above the slide (the window geometry keeps its
// band at the top of the client area) and the window-rectangle rules that
// come with it (minimum size, aspect ratio).
//
// PlayerToolbar: a strip of picture buttons (previous, play/pause, next on
// the left; sound and, with property pages, properties on the right), as
// high as the geometry's toolbar band (44 pixels times the DPI scale),
// each button a square of that side. A release of the left button over a
// button posts its WM_COMMAND to the owner window: one command, that of the
// first button in list order under the point. The pictures are the
// program's own, drawn with Cairo on the three state backgrounds.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Platform/Win/WinTypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace QvCommon {
class CSlideWindowInfo;
}

namespace QvLumivue {

class IPlayerToolbar {
public:
    virtual void Create(HWND parent, HINSTANCE instance) = 0;
    virtual bool Exists() const = 0;
    virtual void Show(bool show) = 0;
    // Places the toolbar along the top of a client area of that width.
    virtual void Move(int width, int height) = 0;
    virtual int GetHeight() const = 0;
    // The pressed state of a command's button (405: sound off).
    virtual void SetButtonState(int command, bool pressed) = 0;
    // Corrects a stored player rectangle (minimum size when asked for).
    virtual void ClampPlayerWindowRect(RECT& rect, bool enableMinimumSize) = 0;
    // Adjusts a window rectangle to the configured aspect ratio; edge is the
    // WMSZ_* edge being dragged (0 when none). True when it changed.
    virtual bool AdjustWindowRectToAspectRatio(RECT& rect, DWORD style, DWORD exStyle, int edge) = 0;
    virtual ~IPlayerToolbar() = default;
};

// The size rules of a stored player rectangle on a screen of that size: with
// halfScreen a width (height) below half the screen's becomes half of it,
// placed at a quarter of the screen; then neither side stays below 16.
// True when anything changed.
bool ClampPlayerWindowRect(RECT& rect, bool halfScreen, SIZE screen);

// The pictures of the buttons, by their resource ids: 44 x 44 pixels, drawn
// stretched into the rectangle. False for an id that names no picture.
bool DrawResourceBitmap(const RECT& rect, cairo_t* cr, int bitmapId);

class ToolbarButton {
public:
    ToolbarButton(int command, bool leftAligned, int side, int normal, int hover, int pressed);
    virtual ~ToolbarButton() = default;

    virtual void Draw(cairo_t* cr) const;
    // Inside the rectangle (edges included): state 2 when the button went
    // down, 1 when it went up; true. Else false and nothing changes.
    bool HitTest(HWND window, int x, int y, bool buttonDown);
    void SetHover(HWND window, int x, int y);
    // Left-aligned: from x to the right; right-aligned: ending at x.
    void Place(int x);

    int Command() const noexcept { return m_command; }
    int State() const noexcept { return m_state; }
    bool LeftAligned() const noexcept { return m_leftAligned; }
    const RECT& Rect() const noexcept { return m_rect; }

protected:
    int Bitmap(const int (&ids)[3]) const { return ids[m_state < 0 || m_state > 2 ? 0 : m_state]; }
    void Invalidate(HWND window) const;

    int m_command;
    int m_state = 0;
    int m_margin = 0;
    int m_top = 0;
    int m_width;
    int m_height;
    bool m_leftAligned;
    int m_bitmaps[3];
    RECT m_rect{};
};

class ToolbarCheckButton final : public ToolbarButton {
public:
    ToolbarCheckButton(int command, bool leftAligned, int side, int normal, int hover, int pressed, int checkedNormal,
                       int checkedHover, int checkedPressed);
    void Draw(cairo_t* cr) const override;
    void SetChecked(HWND window, bool checked);
    bool Checked() const noexcept { return m_checked; }

private:
    bool m_checked = false;
    int m_checkedBitmaps[3];
};

class PlayerToolbar final : public IPlayerToolbar {
public:
    // The geometry gives the band's height; without one the toolbar takes
    // the application object's when it is created.
    explicit PlayerToolbar(const QvCommon::CSlideWindowInfo* geometry = nullptr);
    ~PlayerToolbar() override;

    void Create(HWND parent, HINSTANCE instance) override;
    bool Exists() const override { return m_window != nullptr; }
    void Show(bool show) override;
    void Move(int width, int height) override;
    int GetHeight() const override { return m_height; }
    void SetButtonState(int command, bool pressed) override;
    void ClampPlayerWindowRect(RECT& rect, bool enableMinimumSize) override;
    bool AdjustWindowRectToAspectRatio(RECT& rect, DWORD style, DWORD exStyle, int edge) override;

    // Makes the buttons for the band height (the properties button only with
    // property pages) without a window; Create does this first.
    void CreateButtons(int height, bool withProperties);
    // Stores the width and places the buttons.
    void Layout(int width);
    // The band: background, then every button.
    void Draw(cairo_t* cr) const;
    // Offers the point to the buttons; on a release posts the command of
    // the first button under it to the owner.
    void HitTest(HWND window, int x, int y, bool buttonDown);
    void OnMouseMove(HWND window, int x, int y);

    HWND Window() const noexcept { return m_window; }
    HWND Owner() const noexcept { return m_owner; }
    void SetOwner(HWND owner) noexcept { m_owner = owner; }
    const std::vector<std::unique_ptr<ToolbarButton>>& Buttons() const noexcept { return m_buttons; }
    // What the window shows, redrawn at each WM_PAINT; null before.
    cairo_surface_t* Surface() const noexcept { return m_surface; }

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void Paint();

    const QvCommon::CSlideWindowInfo* m_geometry;
    std::vector<std::unique_ptr<ToolbarButton>> m_buttons;
    int m_width = 0;
    int m_height = 0;
    HWND m_owner = nullptr;
    HWND m_window = nullptr;
    cairo_surface_t* m_surface = nullptr;
};

// The toolbar window's class and the message that sets a button's checked
// state (wParam the command, lParam not 0: checked).
inline constexpr wchar_t kToolbarClassName[] = L"HelloApplication";
inline constexpr UINT kToolbarSetButtonState = 0x0400 + 2;

} // namespace QvLumivue
