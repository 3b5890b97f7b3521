// The window object model. A window is an object behind an HWND; the GTK
// layer derives its windows and dialog controls from HWND__, the core layer
// its message-only windows, tests small fake windows. The text, the
// rectangle and the look-up of a child by its id are the model the dialog
// helpers use; windows made by CreateWindowExW also have a window procedure
// and belong to the thread that created them, whose queue receives their
// messages (Platform/Win/Messages.h).
#pragma once

#include "Platform/Win/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace QvPlatform {
class MessageQueue;
}

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
struct CREATESTRUCTW;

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
    // Called by CreateWindowExW once WM_CREATE accepted the window (a window
    // created visible shows now).
    virtual void OnCreated(const CREATESTRUCTW&) {}
    // The window this one is a child of (WS_CHILD inside a window of ours),
    // or null. A child lives no longer than its parent.
    virtual HWND Parent() const { return nullptr; }

    // Set by CreateWindowExW before the window receives its first message.
    WNDPROC procedure = nullptr;
    std::shared_ptr<QvPlatform::MessageQueue> queue;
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

// ---- window classes and creation -------------------------------------------

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

// The parent that makes a message-only window: no display, only messages.
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;

// Registers a class under its name (names match without case); 0 with
// ERROR_CLASS_ALREADY_EXISTS when the name is taken, ERROR_INVALID_PARAMETER
// without a name or a window procedure.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
// False with ERROR_CANNOT_FIND_WND_CLASS for an unknown class and
// ERROR_CLASS_HAS_WINDOWS while a window of the class lives.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Creates a window of a registered class owned by the calling thread. The
// window procedure receives WM_NCCREATE (FALSE refuses the window) and
// WM_CREATE (-1 destroys it again), both with the CREATESTRUCTW as lParam.
// Under HWND_MESSAGE the window is message-only; any other window comes from
// the window factory, and without one creation fails with ERROR_NOT_SUPPORTED.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter);
// Sends WM_DESTROY, destroys the window's children (Parent()), sends
// WM_NCDESTROY, drops the window's timers and waiting
// messages (a thread blocked sending to it gets 0) and frees it. Only the
// owning thread may destroy a window (else ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND window);
// True while the window exists (created and not yet destroyed).
BOOL IsWindow(HWND window);
// The parent of a child window; null for any other window.
HWND GetParent(HWND window);
// The default handling: WM_NCCREATE accepts, WM_CLOSE destroys the window,
// WM_PAINT validates it; everything else answers 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace QvPlatform {

// Makes the object of every window that is not message-only (the GTK layer
// installs its top-level windows here); an empty function removes it.
using WindowFactory = std::function<std::unique_ptr<HWND__>(const CREATESTRUCTW& create)>;
void SetWindowFactory(WindowFactory factory);

// Registers a window that the window layer made outside CreateWindowExW (a
// window of another program): it has no class and no procedure, receives no
// messages, belongs to the calling thread and lives until DestroyWindow.
HWND AdoptWindow(std::unique_ptr<HWND__> window);

// The class name a window of this process was created with (empty for a
// window made outside CreateWindowExW, or one that does not exist).
std::wstring WindowClassName(HWND window);

// Runs action with the window while it exists, holding off its destruction
// until action returns; false (and ERROR_INVALID_WINDOW_HANDLE) when the
// window does not exist.
bool WithLiveWindow(HWND window, const std::function<void(HWND__& window)>& action);

} // namespace QvPlatform
