// The pointer: the system cursor shapes, the process's cursor and its
// display count, and the pointer's position on the screen. The cursor set
// with SetCursor shows over every window of this layer; ShowCursor counts as
// on Windows, and the cursor is hidden while the count is below 0. The
// shapes are GDK's named cursors. While a popup menu is tracked the cursor
// shows whatever the count. GUI thread only.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string_view>

// The system cursors LoadCursorW knows (integer resource names).
#define QV_CURSOR_ID(id) (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)))
#define IDC_ARROW QV_CURSOR_ID(32512)
#define IDC_IBEAM QV_CURSOR_ID(32513)
#define IDC_WAIT QV_CURSOR_ID(32514)
#define IDC_CROSS QV_CURSOR_ID(32515)
#define IDC_SIZENWSE QV_CURSOR_ID(32642)
#define IDC_SIZENESW QV_CURSOR_ID(32643)
#define IDC_SIZEWE QV_CURSOR_ID(32644)
#define IDC_SIZENS QV_CURSOR_ID(32645)
#define IDC_SIZEALL QV_CURSOR_ID(32646)
#define IDC_NO QV_CURSOR_ID(32648)
#define IDC_HAND QV_CURSOR_ID(32649)
#define IDC_APPSTARTING QV_CURSOR_ID(32650)
#define IDC_HELP QV_CURSOR_ID(32651)

// A system cursor (instance null); null with ERROR_RESOURCE_NAME_NOT_FOUND
// for another name or an instance.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Makes the cursor the one shown (null: no cursor); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Adds 1 to the display count (show) or takes 1 from it; returns the new count.
int ShowCursor(BOOL show);
// The pointer's position in screen coordinates. Without a display the
// position is the one SetCursorPos last set, so that code which moves the
// pointer runs and is tested without one.
BOOL GetCursorPos(LPPOINT point);
// Moves (warps) the pointer to the screen position.
BOOL SetCursorPos(int x, int y);
// Between the client coordinates of a window and the screen's.
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);

namespace QvPlatform {

// The GDK name of the cursor shown now ("default", "pointer", ...; "none"
// when hidden), from SetCursor and the display count.
std::string_view ShownCursorName();

// Called (on the GUI thread) whenever the shown cursor may have changed; the
// GTK windows install it to apply the cursor. Null removes it.
void SetCursorListener(void (*listener)());
// Tells the listener to apply the cursor shown now.
void CursorStateChanged();

} // namespace QvPlatform
