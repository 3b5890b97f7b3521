/*
 * Translates GDK key, button, motion, scroll, window-state and pan events into message, wParam and
 * lParam triples packed the way window procedures decode them. Each translation reads only the
 * event's fields and returns nothing for input it has no message for. GetKeyState reports only
 * what SetInputModifiers last stored on the calling thread, so the modifiers must be recorded
 * before a message is dispatched for its handler to see them. WM_GESTURE carries the address of a
 * GESTUREINFO built by TranslatePan, and GetGestureInfo copies the structure back from that
 * address.
 */
#include "Platform/Ui/Input.h"

#include "Platform/Win/Error.h"

#include <gdk/gdkkeysyms.h>

#include <array>
#include <cmath>
#include <utility>

namespace QvPlatform {

namespace {

// Starts with no modifiers, so GetKeyState reports every key up until the thread's first
// SetInputModifiers call.
thread_local GdkModifierType t_modifiers = static_cast<GdkModifierType>(0);

// Keys whose virtual key is not a run of letters, digits or function keys.
constexpr std::array<std::pair<guint, UINT>, 52> kKeys{{
    {GDK_KEY_BackSpace, VK_BACK},     {GDK_KEY_Tab, VK_TAB},
    {GDK_KEY_ISO_Left_Tab, VK_TAB},   {GDK_KEY_Return, VK_RETURN},
    {GDK_KEY_KP_Enter, VK_RETURN},    {GDK_KEY_Shift_L, VK_SHIFT},
    {GDK_KEY_Shift_R, VK_SHIFT},      {GDK_KEY_Control_L, VK_CONTROL},
    {GDK_KEY_Control_R, VK_CONTROL},  {GDK_KEY_Alt_L, VK_MENU},
    {GDK_KEY_Alt_R, VK_MENU},         {GDK_KEY_Pause, VK_PAUSE},
    {GDK_KEY_Caps_Lock, VK_CAPITAL},  {GDK_KEY_Escape, VK_ESCAPE},
    {GDK_KEY_space, VK_SPACE},        {GDK_KEY_Page_Up, VK_PRIOR},
    {GDK_KEY_Page_Down, VK_NEXT},     {GDK_KEY_End, VK_END},
    {GDK_KEY_Home, VK_HOME},          {GDK_KEY_Left, VK_LEFT},
    {GDK_KEY_Up, VK_UP},              {GDK_KEY_Right, VK_RIGHT},
    {GDK_KEY_Down, VK_DOWN},          {GDK_KEY_Print, VK_SNAPSHOT},
    {GDK_KEY_Insert, VK_INSERT},      {GDK_KEY_Delete, VK_DELETE},
    {GDK_KEY_Super_L, VK_LWIN},       {GDK_KEY_Super_R, VK_RWIN},
    {GDK_KEY_Menu, VK_APPS},          {GDK_KEY_KP_Multiply, VK_MULTIPLY},
    {GDK_KEY_KP_Add, VK_ADD},         {GDK_KEY_KP_Subtract, VK_SUBTRACT},
    {GDK_KEY_KP_Decimal, VK_DECIMAL}, {GDK_KEY_KP_Divide, VK_DIVIDE},
    {GDK_KEY_KP_Left, VK_LEFT},       {GDK_KEY_KP_Up, VK_UP},
    {GDK_KEY_KP_Right, VK_RIGHT},     {GDK_KEY_KP_Down, VK_DOWN},
    {GDK_KEY_KP_Home, VK_HOME},       {GDK_KEY_KP_End, VK_END},
    {GDK_KEY_KP_Page_Up, VK_PRIOR},   {GDK_KEY_KP_Page_Down, VK_NEXT},
    {GDK_KEY_semicolon, VK_OEM_1},    {GDK_KEY_equal, VK_OEM_PLUS},
    {GDK_KEY_comma, VK_OEM_COMMA},    {GDK_KEY_minus, VK_OEM_MINUS},
    {GDK_KEY_period, VK_OEM_PERIOD},  {GDK_KEY_slash, VK_OEM_2},
    {GDK_KEY_grave, VK_OEM_3},        {GDK_KEY_bracketleft, VK_OEM_4},
    {GDK_KEY_backslash, VK_OEM_5},    {GDK_KEY_bracketright, VK_OEM_6},
}};

// Floors rather than truncates, so -0.5 becomes -1, not 0. Then x goes in the low word and y in
// the high word: (10.7, 20.2) gives 0x0014000A.
LPARAM PointOf(double x, double y)
{
    return static_cast<LPARAM>(
        MAKELPARAM_OF(static_cast<short>(std::floor(x)), static_cast<short>(std::floor(y))));
}

} // namespace

UINT VirtualKeyOf(guint keyval)
{
    // Lower- and upper-case letters both map to the upper-case code, so 'q' and 'Q' give 0x51.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    // Keypad digits are contiguous: KP_5 gives 0x60 + 5 = 0x65.
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
    // F1 to F24 are contiguous in both ranges: F3 gives 0x72.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
    if (keyval == GDK_KEY_apostrophe) return VK_OEM_7;
    // A linear search of the table; a key found nowhere yields 0, and TranslateKey then drops it.
    for (const auto& [key, virtualKey] : kKeys)
        if (key == keyval) return virtualKey;
    return 0;
}

// Buttons 1, 2 and 3 are left, middle and right; other modifiers such as Alt are not carried.
// BUTTON1 with CONTROL gives 0x0009.
WPARAM MouseKeysOf(GdkModifierType state)
{
    WPARAM keys = 0;
    if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
    if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
    if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
    return keys;
}

std::optional<InputMessage> TranslateKey(const GdkEventKey& event, guint baseKeyval, bool repeat)
{
    // The key comes from the unshifted value, not event.keyval, so Shift does not change the
    // virtual key.
    const UINT virtualKey = VirtualKeyOf(baseKeyval);
    if (!virtualKey) return std::nullopt;
    const bool release = event.type == GDK_KEY_RELEASE;
    const bool alt = (event.state & GDK_MOD1_MASK) != 0;
    // Bits 0 to 15 hold the repeat count 1 and bits 16 to 23 the keycode's low byte. A release of
    // keycode 38 without Alt gives 1 | 0x260000 | 1<<30 | 1<<31 = 0xC0260001 as WM_KEYUP.
    DWORD flags = 1 | (static_cast<DWORD>(event.hardware_keycode & 0xFF) << 16);
    if (alt) flags |= 1u << 29;
    if (repeat || release) flags |= 1u << 30;
    if (release) flags |= 1u << 31;
    const UINT message = alt ? (release ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (release ? WM_KEYUP : WM_KEYDOWN);
    return InputMessage{message, virtualKey, static_cast<LPARAM>(flags)};
}

std::optional<InputMessage> TranslateButton(const GdkEventButton& event)
{
    struct Button {
        UINT down;
        WPARAM flag;
        GdkModifierType mask;
    };
    Button button;
    switch (event.button) {
    case GDK_BUTTON_PRIMARY: button = {WM_LBUTTONDOWN, MK_LBUTTON, GDK_BUTTON1_MASK}; break;
    case GDK_BUTTON_MIDDLE: button = {WM_MBUTTONDOWN, MK_MBUTTON, GDK_BUTTON2_MASK}; break;
    case GDK_BUTTON_SECONDARY: button = {WM_RBUTTONDOWN, MK_RBUTTON, GDK_BUTTON3_MASK}; break;
    default: return std::nullopt;
    }
    // GDK's state is the one before the event; the message carries the one after it.
    WPARAM keys = MouseKeysOf(static_cast<GdkModifierType>(event.state & ~button.mask));
    UINT message = button.down;
    switch (event.type) {
    case GDK_BUTTON_PRESS: keys |= button.flag; break;
    case GDK_2BUTTON_PRESS:
        keys |= button.flag;
        // Relies on the double click following down by two for all three buttons: 0x0203, 0x0206
        // and 0x0209.
        message = button.down + 2;
        break;
    // The up message follows down by one, for example 0x0202 for the left button.
    case GDK_BUTTON_RELEASE: message = button.down + 1; break;
    // GDK_3BUTTON_PRESS and other event types produce no message.
    default: return std::nullopt;
    }
    return InputMessage{message, keys, PointOf(event.x, event.y)};
}

InputMessage TranslateMotion(const GdkEventMotion& event)
{
    // Motion changes no button, so the state is mapped as it is.
    return InputMessage{WM_MOUSEMOVE, MouseKeysOf(static_cast<GdkModifierType>(event.state)),
                        PointOf(event.x, event.y)};
}

std::optional<InputMessage> TranslateScroll(const GdkEventScroll& event)
{
    short delta = 0;
    if (event.direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
    if (event.direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
    // Left, right and smooth directions leave the delta at 0 and give no message.
    if (!delta) return std::nullopt;
    const WORD keys = static_cast<WORD>(MouseKeysOf(static_cast<GdkModifierType>(event.state)));
    // The signed delta fills the high word of wParam: a step down packs -120 as 0xFF88 above the
    // MK flags. Unlike buttons, the point is in root coordinates.
    return InputMessage{WM_MOUSEWHEEL, MAKELONG(keys, static_cast<WORD>(delta)), PointOf(event.x_root, event.y_root)};
}

InputMessage TranslateSize(int width, int height, GdkWindowState state)
{
    WPARAM kind = SIZE_RESTORED;
    // Iconified wins over maximized, and fullscreen counts as maximized.
    if (state & GDK_WINDOW_STATE_ICONIFIED)
        kind = SIZE_MINIMIZED;
    else if (state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))
        kind = SIZE_MAXIMIZED;
    // Width in the low word, height in the high: 800x600 gives 0x02580320.
    return InputMessage{WM_SIZE, kind,
                        static_cast<LPARAM>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height)))};
}

GESTUREINFO TranslatePan(HWND window, PanPhase phase, double startX, double startY, double offsetX, double offsetY,
                         POINT origin)
{
    // Zero-initialising leaves the instance, sequence, argument and extra fields 0.
    GESTUREINFO gesture{};
    gesture.cbSize = sizeof(GESTUREINFO);
    // Update carries neither flag.
    gesture.dwFlags = phase == PanPhase::Begin ? GF_BEGIN : phase == PanPhase::End ? GF_END : 0;
    gesture.dwID = GID_PAN;
    gesture.hwndTarget = window;
    // The window position start plus offset is rounded, then shifted by the origin. Origin
    // (100,50), start (10.4,20) and offset (5,-3.6) give (115,66).
    gesture.ptsLocation = POINTS{static_cast<SHORT>(origin.x + std::lround(startX + offsetX)),
                                 static_cast<SHORT>(origin.y + std::lround(startY + offsetY))};
    return gesture;
}

InputMessage GestureMessage(const GESTUREINFO& gesture)
{
    // lParam is the structure's address, which GetGestureInfo reads back; nothing is copied here.
    return InputMessage{WM_GESTURE, 0, reinterpret_cast<LPARAM>(&gesture)};
}

void SetInputModifiers(GdkModifierType state) { t_modifiers = state; }

} // namespace QvPlatform

BOOL GetGestureInfo(HGESTUREINFO gesture, GESTUREINFO* info)
{
    // The handle is checked before the caller's buffer, so a null handle reports
    // ERROR_INVALID_HANDLE even when info is also bad.
    if (!gesture) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!info || info->cbSize != sizeof(GESTUREINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = *reinterpret_cast<const GESTUREINFO*>(gesture);
    return TRUE;
}

// Nothing is allocated per gesture, so closing only tells null from non-null.
BOOL CloseGestureInfoHandle(HGESTUREINFO gesture) { return gesture ? TRUE : FALSE; }

SHORT GetKeyState(int virtualKey)
{
    GdkModifierType mask;
    switch (virtualKey) {
    case VK_SHIFT: mask = GDK_SHIFT_MASK; break;
    case VK_CONTROL: mask = GDK_CONTROL_MASK; break;
    case VK_MENU: mask = GDK_MOD1_MASK; break;
    // Every other key, including mouse buttons and Caps Lock, reads as up and untoggled.
    default: return 0;
    }
    // 0x8000 as SHORT is -32768, so callers testing for a negative result see the key down; the
    // toggle bit is never set.
    return (QvPlatform::t_modifiers & mask) ? static_cast<SHORT>(0x8000) : 0;
}
