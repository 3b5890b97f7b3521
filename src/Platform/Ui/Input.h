// GDK input as window messages: the message numbers, virtual keys and
// packing of wParam and lParam that window procedures decode, and the
// translation of GDK's events into them. The translation reads only the
// event's fields, so it needs no display.
#pragma once

#include "Platform/Win/Messages.h"

#include <gdk/gdk.h>

#include <optional>

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

constexpr short WHEEL_DELTA = 120;

constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_OEM_1 = 0xBA; // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;
constexpr UINT VK_OEM_COMMA = 0xBC;
constexpr UINT VK_OEM_MINUS = 0xBD;
constexpr UINT VK_OEM_PERIOD = 0xBE;
constexpr UINT VK_OEM_2 = 0xBF; // /?
constexpr UINT VK_OEM_3 = 0xC0; // `~
constexpr UINT VK_OEM_4 = 0xDB; // [{
constexpr UINT VK_OEM_5 = 0xDC; // \|
constexpr UINT VK_OEM_6 = 0xDD; // ]}
constexpr UINT VK_OEM_7 = 0xDE; // '"

constexpr DWORD MAKELPARAM_OF(short low, short high)
{
    return MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high));
}

// ---- gestures ---------------------------------------------------------------------------------------
// A touch pan reaches the window procedure as WM_GESTURE; its lParam is a
// handle that GetGestureInfo reads while the message is handled.
constexpr UINT WM_GESTURE = 0x0119;
constexpr DWORD GID_PAN = 4;
constexpr DWORD GF_BEGIN = 0x1;
constexpr DWORD GF_END = 0x4;

struct POINTS {
    SHORT x;
    SHORT y;
};

struct GESTUREINFO {
    UINT cbSize; // must be sizeof(GESTUREINFO)
    DWORD dwFlags;
    DWORD dwID;
    HWND hwndTarget;
    POINTS ptsLocation; // screen coordinates
    DWORD dwInstanceID;
    DWORD dwSequenceID;
    ULONGLONG ullArguments;
    UINT cbExtraArgs;
};
struct HGESTUREINFO__;
using HGESTUREINFO = HGESTUREINFO__*;

// Copies the gesture of a WM_GESTURE being handled. FALSE with
// ERROR_INVALID_HANDLE for a null handle, ERROR_INVALID_PARAMETER when
// cbSize is wrong.
BOOL GetGestureInfo(HGESTUREINFO gesture, GESTUREINFO* info);
// The information belongs to the message; nothing to release.
BOOL CloseGestureInfoHandle(HGESTUREINFO gesture);

// The state of a key as of the input message being handled: the high bit
// (the result is negative) while the key is down. Shift, Ctrl and Alt are
// read from the modifiers of the thread's latest input event, not from the
// keyboard now, so that a handler sees the keys held when the input happened.
SHORT GetKeyState(int virtualKey);

namespace QvPlatform {

// One translated input event.
struct InputMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const InputMessage&) const = default;
};

// The virtual key of a key value; the caller passes the key's value without
// Shift (the first level of the first group), so that Shift+1 is '1'.
// 0 for keys without a virtual key.
UINT VirtualKeyOf(guint keyval);

// The MK_* flags of a modifier state.
WPARAM MouseKeysOf(GdkModifierType state);

// A key press or release: WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP while Alt is
// held; lParam holds the repeat count 1, the hardware key code as scan code,
// the Alt bit (29), the previous state (30: set for a repeat and for a
// release) and the transition (31: set for a release). repeat tells that the
// key was down already. None for keys without a virtual key.
std::optional<InputMessage> TranslateKey(const GdkEventKey& event, guint baseKeyval, bool repeat);
// A button press, double click or release of the left, middle or right
// button at the event's window coordinates; wParam holds the buttons and keys
// as they are after the event. None for other buttons and triple clicks.
std::optional<InputMessage> TranslateButton(const GdkEventButton& event);
// Pointer motion at the event's window coordinates.
InputMessage TranslateMotion(const GdkEventMotion& event);
// A wheel step at the event's root (screen) coordinates, WHEEL_DELTA per
// step up and -WHEEL_DELTA down; none for sideways and smooth scrolling.
std::optional<InputMessage> TranslateScroll(const GdkEventScroll& event);
// A touch pan in its phases: where it began and how far it moved since,
// in window coordinates, and the window's origin on the screen.
enum class PanPhase { Begin, Update, End };
GESTUREINFO TranslatePan(HWND window, PanPhase phase, double startX, double startY, double offsetX, double offsetY,
                         POINT origin);
// The WM_GESTURE that carries the gesture: lParam is valid while the
// gesture lives.
InputMessage GestureMessage(const GESTUREINFO& gesture);

// WM_SIZE for a new client size and window state.
InputMessage TranslateSize(int width, int height, GdkWindowState state);

// Records the modifiers that GetKeyState reports on this thread.
void SetInputModifiers(GdkModifierType state);

} // namespace QvPlatform
