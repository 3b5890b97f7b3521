// Top-level windows over GTK: CreateWindowExW makes one GtkWindow per HWND
// through the window factory, and the window turns GDK's events into window
// messages for its procedure. Its content is a Cairo image surface that the
// presenter fills from the caller's back buffer and GTK draws on exposure.
#pragma once

#include "Platform/Win/Window.h"

#include <cairo.h>


// Shows, hides, minimises or maximises a top-level window; TRUE when it was
// visible before.
BOOL ShowWindow(HWND window, int command);
// Moves and sizes a top-level window (screen coordinates, outer size).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// The client area: (0, 0) to the window's size.
BOOL GetClientRect(HWND window, LPRECT rect);

namespace QvPlatform {

// Makes CreateWindowExW build GTK windows; GTK must be initialised.
void UseGtkWindows();

// Copies the dirty rectangle of the back buffer (at the window's client
// coordinates) into the window and has GTK draw it; false for a window that
// is not a GTK window or is gone.
bool PresentBackBuffer(HWND window, cairo_surface_t* backBuffer, const RECT& dirty);

} // namespace QvPlatform
