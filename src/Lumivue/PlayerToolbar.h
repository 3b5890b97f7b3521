// The player's toolbar window above the slide (the window geometry keeps its
// band at the top of the client area) and the window-rectangle rules that
// come with it (minimum size, aspect ratio). Until it exists the player has
// no toolbar: its height is 0.
#pragma once

#include <atomic>

#include "Platform/Win/WinTypes.h"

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

// No toolbar: height 0, nothing shown; rectangles keep the size rules of the
// primary screen. Logs once that there is no toolbar.
class NoPlayerToolbar final : public IPlayerToolbar {
public:
    void Create(HWND parent, HINSTANCE instance) override;
    bool Exists() const override { return false; }
    void Show(bool) override {}
    void Move(int, int) override {}
    int GetHeight() const override { return 0; }
    void SetButtonState(int, bool) override {}
    void ClampPlayerWindowRect(RECT& rect, bool enableMinimumSize) override;
    bool AdjustWindowRectToAspectRatio(RECT&, DWORD, DWORD, int) override { return false; }

private:
    std::atomic<bool> m_logged{false};
};

} // namespace QvLumivue
