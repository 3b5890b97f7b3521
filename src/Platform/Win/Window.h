// The window object model the dialog helpers are written against. A window
// is an object behind an HWND; the GTK layer derives its windows and dialog
// controls from HWND__, tests derive small fake windows. Only the text, the
// rectangle and the look-up of a child by its id are part of the model here.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>

struct HWND__ {
    HWND__() = default;
    HWND__(const HWND__&) = delete;
    HWND__& operator=(const HWND__&) = delete;
    virtual ~HWND__() = default;

    // The window's text: a control's content, a top-level window's title.
    virtual std::wstring GetText() const = 0;
    virtual bool SetText(std::wstring_view text) = 0;
    // The outer rectangle in screen coordinates.
    virtual RECT GetScreenRect() const = 0;
    // The child with the id, or null.
    virtual HWND GetChild(int id) const = 0;
};

// The child with the id; null with ERROR_CONTROL_ID_NOT_FOUND when there is
// none, or ERROR_INVALID_WINDOW_HANDLE for a null dialog.
HWND GetDlgItem(HWND dialog, int id);

// The child's text in buffer (at most maxCount - 1 characters, always
// terminated when maxCount > 0); returns the characters copied, 0 when the
// child is missing. The narrow form never cuts a UTF-8 sequence.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);

// Sets the child's text (a null text is the empty text); false when the
// child is missing.
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);

// The window's outer rectangle in screen coordinates.
BOOL GetWindowRect(HWND window, LPRECT rect);
