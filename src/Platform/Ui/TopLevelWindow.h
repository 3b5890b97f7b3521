// Top-level windows: CreateWindowExW makes one TopLevelWindow per HWND
// through the window factory. The window keeps its state as Windows keeps
// it (style, extended style, shown, minimised or maximised, the normal
// rectangle, enabled) and tells the display what changed; a GTK window turns
// it into a GtkWindow, and GDK's events into window messages for its
// procedure, while a headless window (tests without a display) only keeps
// the state. The GTK window's content is a Cairo image surface that the
// presenter fills from the caller's back buffer and GTK draws on exposure.
//
// Roles follow from the style: WS_CAPTION gives a decorated, movable window;
// a window without it (WS_POPUP, or a style set to plain WS_VISIBLE) is
// undecorated; maximising an undecorated window makes it full screen on its
// monitor, and an undecorated window created over a whole monitor (or all of
// them) is full screen from the start. WS_EX_TOPMOST keeps a window above
// the others. WS_CHILD under the handle of another program's window (see
// ForeignWindow) is drawn inside that window, follows its size and is
// destroyed with it.
//
// WS_CHILD under a window of ours (created on the parent's thread) makes a
// child window, as media and web hosts use: its rectangle is in the parent's
// client coordinates, it is destroyed with its parent, and in a GTK window it
// is a GtkEventBox in a GtkFixed layer of a GtkOverlay laid over the
// parent's drawing, at its rectangle. Pointer input over it goes to the
// child's own procedure at the child's client coordinates (the procedure
// maps it on to the parent where it wants, MapWindowPoints); the keyboard
// stays with the top-level window. A widget put into the child (PutWidget)
// fills it and is clipped to it.
#pragma once

#include "Platform/Ui/Cursors.h"
#include "Platform/Ui/GrabAttempts.h"
#include "Platform/Win/Window.h"

#include <cairo.h>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFixed GtkFixed;

// Styles (the GWL_STYLE bits the player uses).
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;

#define HWND_TOP (reinterpret_cast<HWND>(static_cast<LONG_PTR>(0)))
#define HWND_BOTTOM (reinterpret_cast<HWND>(static_cast<LONG_PTR>(1)))
#define HWND_TOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)))
#define HWND_NOTOPMOST (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-2)))

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd; // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED or SW_SHOWNORMAL
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition; // the rectangle of the window when restored
};

// The functions that change a window work on the window's own thread only
// (elsewhere they fail with ERROR_ACCESS_DENIED); the questions may be
// asked from any thread.

// Shows, hides, minimises, maximises or restores a window; TRUE when it was
// visible before. WM_SHOWWINDOW (0x0018, wParam TRUE when shown) tells the
// procedure when that changed.
BOOL ShowWindow(HWND window, int command);
// Moves and sizes a window (screen coordinates, outer size).
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// Moves, sizes, shows, hides and re-orders: insertAfter HWND_TOPMOST keeps
// the window above the others, HWND_NOTOPMOST ends that, HWND_TOP raises it;
// the SWP_* flags leave out what they name.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// GWL_STYLE and GWL_EXSTYLE, and a dialog's words (index 0 and above);
// other indices answer 0 with ERROR_INVALID_PARAMETER. Setting a style applies it (decoration, full
// screen, kept above) and returns the previous one.
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
// The client area: (0, 0) to the window's size.
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
// A disabled window receives no keyboard or pointer input. Returns TRUE
// when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Sends WM_PAINT at once when the window has an invalid region.
BOOL UpdateWindow(HWND window);
// Raises and activates the window; TRUE when it is one of ours.
BOOL SetForegroundWindow(HWND window);
// The active window of this process, or null when another program is active.
HWND GetForegroundWindow();
// Gives the window the keyboard focus; returns the window that had it.
HWND SetFocus(HWND window);
// Rings the display's bell.
BOOL MessageBeep(UINT type);
// Converts points from the client coordinates of one window to another's (a
// null window: the screen). Returns the horizontal offset in the low word
// and the vertical in the high word; 0 with the last error set when a
// window does not exist.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

namespace QvPlatform {

// The state of a window made by CreateWindowExW, as the functions above
// read and change it. The display hooks tell a GTK window what changed; a
// headless window has none.
class TopLevelWindow : public HWND__ {
public:
    explicit TopLevelWindow(const CREATESTRUCTW& create);

    std::wstring GetText() const override { return m_text; }
    bool SetText(std::wstring_view text) override;
    // A child's rectangle moved by its parent's place on the screen.
    RECT GetScreenRect() const override;
    HWND GetChild(int) const override { return nullptr; }
    HWND Parent() const override { return m_parent; }
    // The rectangle as placed: screen coordinates for a top-level window,
    // the parent's client coordinates for a child.
    RECT PlacedRect() const { return m_rect; }

    DWORD Style() const { return m_style; }
    DWORD ExStyle() const { return m_exStyle; }
    bool IsShown() const { return (m_style & WS_VISIBLE) != 0; }
    bool IsMinimised() const { return (m_style & WS_MINIMIZE) != 0; }
    bool IsMaximised() const { return (m_style & WS_MAXIMIZE) != 0; }
    bool IsTopmost() const { return (m_exStyle & WS_EX_TOPMOST) != 0; }
    bool IsEnabled() const { return (m_style & WS_DISABLED) == 0; }
    // Full screen: maximised without a caption.
    bool IsFullScreen() const { return IsMaximised() && (m_style & WS_CAPTION) != WS_CAPTION; }
    RECT NormalRect() const { return m_normal; }

    // The operations of the functions above.
    bool Show(int command);
    void Place(const RECT& rect);
    void SetStyle(DWORD style);
    void SetExStyle(DWORD exStyle);
    void Enable(bool enable);
    virtual void Raise() {}
    virtual void Activate() {}
    virtual bool IsActive() const { return false; }
    // A dialog's words at index 0 and above (DWLP_MSGRESULT, DWLP_USER):
    // reads value, or stores it and gives back the previous one; false for
    // a window that is no dialog.
    virtual bool DialogWord(int, LONG_PTR&, bool) { return false; }

protected:
    // Shows the window created with WS_VISIBLE.
    void OnCreated(const CREATESTRUCTW& create) override;
    // Where maximising puts the window; a headless window stays where it is.
    virtual RECT MaximisedRect() const { return m_rect; }
    // Called after the state changed; the GTK window brings the display in
    // line with it.
    virtual void StateChanged() {}
    virtual void TextChanged() {}
    // The display moved, sized, minimised or restored the window (the user,
    // the window manager): keeps the rectangle and the state (WS_VISIBLE,
    // WS_MINIMIZE, WS_MAXIMIZE).
    void Placed(const RECT& rect, DWORD showState);

private:
    // Takes the state and the rectangle (telling the display when the
    // change is not the display's own) and tells the procedure what changed,
    // as Windows does: WM_SHOWWINDOW when the window shows or hides, WM_SIZE
    // when its size or its minimised or maximised state changed.
    void Become(DWORD showState, const RECT& rect, bool toDisplay);

    // The parent of a child window of ours; it outlives the child.
    TopLevelWindow* m_parent = nullptr;
    std::wstring m_text;
    RECT m_rect;
    RECT m_normal; // the rectangle to restore to
    DWORD m_style;
    DWORD m_exStyle;
    bool m_restoreMaximised = false; // a minimised window was maximised before
};

// A window of ours that holds GTK child windows (WS_CHILD windows created
// under it): the main window's layer over its drawing, a dialog's layout.
class ChildLayerHost {
public:
    // The layer that takes the children's widgets at their rectangles.
    virtual GtkFixed* ChildLayer() = 0;
    // A child window was made under this window with the id (its HMENU), so
    // that a dialog finds it by its id.
    virtual void ChildMade(HWND, int) {}

protected:
    ~ChildLayerHost() = default;
};

// Makes CreateWindowExW build GTK windows; GTK must be initialised.
void UseGtkWindows();
// Makes CreateWindowExW build windows that only keep their state, for tests
// of window procedures without a display.
void UseHeadlessWindows();

// The window of another program, named by its X window id (the number a
// screensaver preview is given, decimal or 0x-hex): a handle whose
// rectangle is the X window's, to create a WS_CHILD window under. The handle
// lives until the X window is destroyed or DestroyWindow is called on it.
// Null when there is no display or no such X window.
HWND ForeignWindow(unsigned long xid);

// Makes the window the screen's holder, as the screensaver is: it is placed
// outside the window manager's control above everything and, while it is
// shown, holds the keyboard and the pointer. When another client holds them
// as the window shows, the grab is tried again (GrabAttempts); grabbed is
// told the outcome each time the window shows. Call it before showing the
// window; false for a window that is not a GTK window.
bool HoldScreen(HWND window, GrabAttempts::Outcome grabbed = {});

// The GtkWindow of a GTK window of ours, for code that hands it to GTK (a
// dialog's parent) and for tests; null for any other window.
GtkWindow* GtkWindowOf(HWND window);

// True for a child window that holds widgets (a GTK child window); false
// for a headless one and any other window.
bool HoldsWidgets(HWND window);
// Makes the widget (a GtkWidget*) fill the child window, in place of the
// one it held; the window takes its own reference. False when the window
// holds no widgets.
bool PutWidget(HWND window, void* widget);
// Has GTK draw the child window's content again; false when it holds no
// widgets.
bool QueueRedraw(HWND window);

// Copies the dirty rectangle of the back buffer (at the window's client
// coordinates) into the window and has GTK draw it; false for a window that
// is not a GTK window or is gone.
bool PresentBackBuffer(HWND window, cairo_surface_t* backBuffer, const RECT& dirty);

} // namespace QvPlatform
