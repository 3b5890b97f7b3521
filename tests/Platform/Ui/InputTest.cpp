/*
 * Tests the functions that turn GDK key, button, motion, scroll, window-state and touch-pan events
 * into Win32 input messages and gesture records, comparing each result with the expected message,
 * wParam and lParam. The Key and Button helpers build zeroed GDK events, so only the fields under
 * test carry values. The pan test also reads each gesture back through GetGestureInfo and then
 * closes the handle. The last test sets the shared modifier state that GetKeyState reports, and
 * resets it afterwards so that later tests see no modifier held.
 */
#include "Platform/Ui/Input.h"

#include "Platform/Win/Error.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <cstdint>

using QvPlatform::InputMessage;

namespace {

// Combined GDK mask bits are plain integers; the cast lets a bit set such as Shift plus Alt be
// passed where a GdkModifierType is expected.
GdkModifierType Mods(unsigned state) { return static_cast<GdkModifierType>(state); }

// One row of the table: a GDK key value and the virtual key expected for it, with 0 meaning no
// virtual key.
struct KeyCase {
    guint keyval;
    UINT virtualKey;
};

class VirtualKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(VirtualKeys, MapTheKeyValueToItsVirtualKey)
{
    // On failure the key value is printed in hex, matching how GDK key symbols are usually listed.
    EXPECT_EQ(QvPlatform::VirtualKeyOf(GetParam().keyval), GetParam().virtualKey) << std::hex << GetParam().keyval;
}

// Letters map to their upper-case character whatever their case, keypad digits to 0x60..0x69 and
// F1..F24 to 0x70..0x87. Keypad arrows and Enter share the main keys' codes, and ISO_Left_Tab
// (Shift+Tab) maps to VK_TAB.
INSTANTIATE_TEST_SUITE_P(
    Table, VirtualKeys,
    ::testing::Values(KeyCase{GDK_KEY_a, 'A'}, KeyCase{GDK_KEY_z, 'Z'}, KeyCase{GDK_KEY_Q, 'Q'},
                      KeyCase{GDK_KEY_0, '0'}, KeyCase{GDK_KEY_9, '9'}, KeyCase{GDK_KEY_KP_0, 0x60},
                      KeyCase{GDK_KEY_KP_9, 0x69}, KeyCase{GDK_KEY_F1, 0x70}, KeyCase{GDK_KEY_F5, 0x74},
                      KeyCase{GDK_KEY_F12, 0x7B}, KeyCase{GDK_KEY_F24, 0x87}, KeyCase{GDK_KEY_Left, VK_LEFT},
                      KeyCase{GDK_KEY_Up, VK_UP}, KeyCase{GDK_KEY_Right, VK_RIGHT}, KeyCase{GDK_KEY_Down, VK_DOWN},
                      KeyCase{GDK_KEY_KP_Left, VK_LEFT}, KeyCase{GDK_KEY_Return, VK_RETURN},
                      KeyCase{GDK_KEY_KP_Enter, VK_RETURN}, KeyCase{GDK_KEY_Escape, VK_ESCAPE},
                      KeyCase{GDK_KEY_space, VK_SPACE}, KeyCase{GDK_KEY_Page_Up, VK_PRIOR},
                      KeyCase{GDK_KEY_Page_Down, VK_NEXT}, KeyCase{GDK_KEY_Home, VK_HOME},
                      KeyCase{GDK_KEY_End, VK_END}, KeyCase{GDK_KEY_Control_R, VK_CONTROL},
                      KeyCase{GDK_KEY_Alt_L, VK_MENU}, KeyCase{GDK_KEY_Shift_L, VK_SHIFT},
                      KeyCase{GDK_KEY_ISO_Left_Tab, VK_TAB}, KeyCase{GDK_KEY_minus, VK_OEM_MINUS},
                      KeyCase{GDK_KEY_apostrophe, VK_OEM_7}, KeyCase{GDK_KEY_KP_Add, VK_ADD},
                      // no virtual key: a shifted symbol (the caller passes the base key), dead keys
                      KeyCase{GDK_KEY_exclam, 0}, KeyCase{GDK_KEY_dead_acute, 0}, KeyCase{GDK_KEY_VoidSymbol, 0}));

// Keycode 38 is 0x26, the scan code that appears in bits 16-23 of every expected lParam below.
GdkEventKey Key(GdkEventType type, unsigned state, guint16 keycode = 38)
{
    GdkEventKey event{};
    event.type = type;
    event.state = state;
    event.hardware_keycode = keycode;
    return event;
}

TEST(TranslateKey, PacksMessageRepeatScanCodeAndTransitionBits)
{
    struct Case {
        GdkEventType type;
        unsigned state;
        bool repeat;
        InputMessage expected;
    };
    // The lParam follows the Win32 key-message layout: repeat count 1 in the low word, scan code
    // 0x26 in bits 16-23, bit 29 (0x20000000) when Alt is held, bit 30 (0x40000000) for a repeat
    // or a release, and bit 31 (0x80000000) for a release. So a release with Alt gives 0xE0260001.
    const Case cases[] = {
        {GDK_KEY_PRESS, 0, false, {WM_KEYDOWN, 'A', 0x00260001}},
        {GDK_KEY_PRESS, 0, true, {WM_KEYDOWN, 'A', 0x40260001}},
        {GDK_KEY_RELEASE, 0, false, {WM_KEYUP, 'A', static_cast<LPARAM>(0xC0260001u)}},
        // Ctrl and Shift do not change the message; Alt makes it a system key
        {GDK_KEY_PRESS, GDK_CONTROL_MASK | GDK_SHIFT_MASK, false, {WM_KEYDOWN, 'A', 0x00260001}},
        {GDK_KEY_PRESS, GDK_MOD1_MASK, false, {WM_SYSKEYDOWN, 'A', 0x20260001}},
        {GDK_KEY_RELEASE, GDK_MOD1_MASK, false, {WM_SYSKEYUP, 'A', static_cast<LPARAM>(0xE0260001u)}},
    };
    for (const Case& c : cases) {
        const auto message = QvPlatform::TranslateKey(Key(c.type, c.state), GDK_KEY_a, c.repeat);
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, c.expected) << c.type << " state " << c.state << " repeat " << c.repeat;
    }
    // A dead key yields no message at all, so the optional is empty.
    EXPECT_FALSE(QvPlatform::TranslateKey(Key(GDK_KEY_PRESS, 0), GDK_KEY_dead_grave, false));
}

GdkEventButton Button(GdkEventType type, guint button, unsigned state, double x, double y)
{
    GdkEventButton event{};
    event.type = type;
    event.button = button;
    event.state = state;
    event.x = x;
    event.y = y;
    return event;
}

TEST(TranslateButton, GivesTheMessageOfTheButtonWithTheStateAfterTheEvent)
{
    struct Case {
        GdkEventType type;
        guint button;
        // The state passed in is from before the event, while the expected wParam shows the state
        // after it. A press adds its own MK flag and a release drops it, so releasing the right
        // button with the left also held leaves only MK_LBUTTON.
        unsigned state; // before the event, as GDK reports it
        std::optional<InputMessage> expected;
    };
    const LPARAM at = MAKELPARAM_OF(12, 34);
    const Case cases[] = {
        {GDK_BUTTON_PRESS, 1, 0, InputMessage{WM_LBUTTONDOWN, MK_LBUTTON, at}},
        {GDK_BUTTON_RELEASE, 1, GDK_BUTTON1_MASK, InputMessage{WM_LBUTTONUP, 0, at}},
        {GDK_2BUTTON_PRESS, 1, GDK_BUTTON1_MASK, InputMessage{WM_LBUTTONDBLCLK, MK_LBUTTON, at}},
        {GDK_BUTTON_PRESS, 3, GDK_CONTROL_MASK, InputMessage{WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, at}},
        {GDK_BUTTON_RELEASE, 3, GDK_BUTTON3_MASK | GDK_BUTTON1_MASK, InputMessage{WM_RBUTTONUP, MK_LBUTTON, at}},
        {GDK_BUTTON_PRESS, 2, GDK_SHIFT_MASK, InputMessage{WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, at}},
        {GDK_2BUTTON_PRESS, 2, GDK_BUTTON2_MASK, InputMessage{WM_MBUTTONDBLCLK, MK_MBUTTON, at}},
        {GDK_BUTTON_RELEASE, 2, GDK_BUTTON2_MASK, InputMessage{WM_MBUTTONUP, 0, at}},
        {GDK_2BUTTON_PRESS, 3, GDK_BUTTON3_MASK, InputMessage{WM_RBUTTONDBLCLK, MK_RBUTTON, at}},
        {GDK_3BUTTON_PRESS, 1, GDK_BUTTON1_MASK, std::nullopt},
        {GDK_BUTTON_PRESS, 8, 0, std::nullopt}, // a side button
    };
    // The position 12.7, 34.2 becomes 12, 34 in the lParam.
    for (const Case& c : cases)
        EXPECT_EQ(QvPlatform::TranslateButton(Button(c.type, c.button, c.state, 12.7, 34.2)), c.expected)
            << c.type << " button " << c.button;
}

TEST(TranslateButton, PacksNegativeCoordinatesAsSignedWords)
{
    // A grab reports positions left of and above the window.
    const auto message = QvPlatform::TranslateButton(Button(GDK_BUTTON_PRESS, 1, 0, -5.5, -1.0));
    ASSERT_TRUE(message);
    // -5.5 becomes -6, so coordinates are floored rather than truncated toward zero. Both words
    // must be read back as signed shorts.
    EXPECT_EQ(static_cast<short>(LOWORD(message->lParam)), -6);
    EXPECT_EQ(static_cast<short>(HIWORD(message->lParam)), -1);
}

TEST(TranslateMotion, CarriesPositionAndHeldButtons)
{
    GdkEventMotion event{};
    event.type = GDK_MOTION_NOTIFY;
    event.x = 640;
    event.y = 480;
    event.state = GDK_BUTTON1_MASK | GDK_CONTROL_MASK;
    EXPECT_EQ(QvPlatform::TranslateMotion(event),
              (InputMessage{WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM_OF(640, 480)}));
}

TEST(TranslateScroll, GivesOneWheelDeltaPerStepAtTheScreenPosition)
{
    GdkEventScroll event{};
    event.type = GDK_SCROLL;
    event.x_root = 1000;
    event.y_root = 20;
    event.state = GDK_SHIFT_MASK;
    event.direction = GDK_SCROLL_UP;
    // The wheel message uses the screen position (x_root, y_root), not the window one. wParam
    // holds the MK flags in the low word and one WHEEL_DELTA of 120 per step in the high word.
    EXPECT_EQ(QvPlatform::TranslateScroll(event),
              (InputMessage{WM_MOUSEWHEEL, MAKELONG(MK_SHIFT, 120), MAKELPARAM_OF(1000, 20)}));
    event.direction = GDK_SCROLL_DOWN;
    const auto down = QvPlatform::TranslateScroll(event);
    ASSERT_TRUE(down);
    // Scrolling down gives -120 in the high word.
    EXPECT_EQ(static_cast<short>(HIWORD(down->wParam)), -WHEEL_DELTA);
    event.direction = GDK_SCROLL_SMOOTH;
    // Smooth scrolling has no step count, so it produces no message.
    EXPECT_FALSE(QvPlatform::TranslateScroll(event));
}

TEST(TranslateSize, GivesTheKindOfSizingFromTheWindowState)
{
    struct Case {
        unsigned state;
        WPARAM kind;
    };
    // Iconified outranks maximized, fullscreen counts as maximized, and a state with only focus
    // counts as restored. The size always goes into the lParam as width in the low word and height
    // in the high word.
    const Case cases[] = {{0, SIZE_RESTORED},
                          {GDK_WINDOW_STATE_MAXIMIZED, SIZE_MAXIMIZED},
                          {GDK_WINDOW_STATE_FULLSCREEN, SIZE_MAXIMIZED},
                          {GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED, SIZE_MINIMIZED},
                          {GDK_WINDOW_STATE_FOCUSED, SIZE_RESTORED}};
    for (const Case& c : cases)
        EXPECT_EQ(QvPlatform::TranslateSize(1920, 1080, static_cast<GdkWindowState>(c.state)),
                  (InputMessage{WM_SIZE, c.kind, MAKELONG(1920, 1080)}))
            << c.state;
}

TEST(TranslatePan, GivesEachPhaseItsFlagAtTheScreenPointOfTheTouch)
{
    using QvPlatform::PanPhase;
    struct Case {
        PanPhase phase;
        double offsetX;
        double offsetY;
        DWORD flags;
        // Worked example: the Begin row gives x 300 + 40.4 = 340.4, rounded to 340, and y 200 +
        // 50.6 = 250.6, rounded to 251. The first Update row gives 441.6 → 442 and 247, and -400
        // gives -59.6 → -60.
        SHORT x; // the window's origin (300, 200) plus the start (40.4, 50.6) plus the offset, rounded
        SHORT y;
    };
    const Case cases[] = {
        {PanPhase::Begin, 0, 0, GF_BEGIN, 340, 251},
        {PanPhase::Update, 101.2, -3.6, 0, 442, 247},
        {PanPhase::Update, -400, 0, 0, -60, 251}, // left of the screen's origin
        {PanPhase::End, 12.5, 0, GF_END, 353, 251},
    };
    // Any non-null value serves here, because the handle is only stored in the gesture and
    // compared, never used as a window.
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x10});
    for (const Case& c : cases) {
        const GESTUREINFO gesture =
            QvPlatform::TranslatePan(window, c.phase, 40.4, 50.6, c.offsetX, c.offsetY, POINT{300, 200});
        EXPECT_EQ(gesture.dwID, GID_PAN);
        EXPECT_EQ(gesture.dwFlags, c.flags);
        EXPECT_EQ(gesture.hwndTarget, window);
        EXPECT_EQ(gesture.ptsLocation.x, c.x) << c.offsetX;
        EXPECT_EQ(gesture.ptsLocation.y, c.y) << c.offsetY;

        // What the window procedure reads back from the message.
        const InputMessage message = QvPlatform::GestureMessage(gesture);
        EXPECT_EQ(message.message, WM_GESTURE);
        GESTUREINFO read{};
        read.cbSize = sizeof(GESTUREINFO);
        // The lParam of WM_GESTURE is the gesture-info handle. GetGestureInfo copies the record
        // out, and CloseGestureInfoHandle then releases the handle.
        ASSERT_TRUE(GetGestureInfo(reinterpret_cast<HGESTUREINFO>(message.lParam), &read));
        EXPECT_EQ(read.dwFlags, c.flags);
        EXPECT_EQ(read.ptsLocation.x, c.x);
        EXPECT_TRUE(CloseGestureInfoHandle(reinterpret_cast<HGESTUREINFO>(message.lParam)));
    }
}

TEST(GetGestureInfo, RefusesANullHandleAndAWrongSize)
{
    const GESTUREINFO gesture = QvPlatform::TranslatePan(nullptr, QvPlatform::PanPhase::Begin, 0, 0, 0, 0, POINT{});
    GESTUREINFO read{};
    read.cbSize = sizeof(GESTUREINFO);
    // A null handle is refused with ERROR_INVALID_HANDLE, while a cbSize one byte short of the
    // structure is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetGestureInfo(nullptr, &read));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    read.cbSize = sizeof(GESTUREINFO) - 1;
    EXPECT_FALSE(GetGestureInfo(reinterpret_cast<HGESTUREINFO>(QvPlatform::GestureMessage(gesture).lParam), &read));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GetKeyState, ReportsTheModifiersOfTheLatestInputEvent)
{
    struct Case {
        unsigned state;
        bool shift, control, alt;
    };
    const Case cases[] = {{0, false, false, false},
                          {GDK_CONTROL_MASK, false, true, false},
                          {GDK_SHIFT_MASK | GDK_MOD1_MASK, true, false, true},
                          {GDK_BUTTON1_MASK, false, false, false}};
    for (const Case& c : cases) {
        QvPlatform::SetInputModifiers(Mods(c.state));
        // A key counts as down when GetKeyState returns a negative value. GDK_MOD1_MASK maps to
        // VK_MENU, and a mouse-button mask sets no key.
        EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, c.shift) << c.state;
        EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, c.control) << c.state;
        EXPECT_EQ(GetKeyState(VK_MENU) < 0, c.alt) << c.state;
    }
    // Clears the shared modifier state so that no later test starts with a modifier held.
    QvPlatform::SetInputModifiers(Mods(0));
}

} // namespace
