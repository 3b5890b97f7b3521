/*
 * Adapts the player window to the renderer's frame-presenter interface. It supplies the client
 * size and dpi the renderer lays out against, and its Present copies the dirty rectangle, or the
 * whole frame, into the window.
 */
#include "Lumivue/WindowPresenter.h"

#include "Platform/Ui/TopLevelWindow.h"
#include "Platform/Win/Messages.h"

namespace QvLumivue {

WindowPresenter::WindowPresenter(HWND window, float dpi) : m_window(window), m_dpi(dpi > 0 ? dpi : 96.0f) {}

SIZE WindowPresenter::GetClientSize() const
{
    RECT client{};
    if (!GetClientRect(m_window, &client)) return {0, 0};
    return {client.right - client.left, client.bottom - client.top};
}

HRESULT WindowPresenter::Present(const QvGfx::DeviceBitmap& frame, const RECT* dirty)
{
    const QvGfx::SizeU size = frame.GetPixelSize();
    const RECT whole{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)};
    // With a null dirty rectangle the whole frame is copied. Any copy failure reports E_HANDLE.
    return QvPlatform::PresentBackBuffer(m_window, frame.GetSurface(), dirty ? *dirty : whole) ? S_OK : E_HANDLE;
}

void WindowPresenter::InvalidateAll() { InvalidateRect(m_window, nullptr, FALSE); }

} // namespace QvLumivue
