// Shows the player renderer's frames in the player window: the back buffer's
// dirty pixels are copied into the window, which GTK then draws.
#pragma once

#include "Common/render/Direct2DRenderer.h"
#include "Platform/Win/WinTypes.h"

namespace QvLumivue {

class WindowPresenter final : public QvCommon::IFramePresenter {
public:
    // The window is not owned; dpi is the screen's, as the slide geometry
    // reads it (96 when not positive).
    WindowPresenter(HWND window, float dpi);

    // The client area; empty once the window is gone.
    SIZE GetClientSize() const override;
    float GetDpi() const override { return m_dpi; }
    // E_HANDLE when the window is not a player window or is gone.
    HRESULT Present(const QvGfx::DeviceBitmap& frame, const RECT* dirty) override;
    void InvalidateAll() override;

private:
    HWND m_window;
    float m_dpi;
};

} // namespace QvLumivue
