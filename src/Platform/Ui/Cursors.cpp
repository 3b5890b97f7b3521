/*
 * Keeps the process's pointer state in globals. These hold the cursor handle SetCursor last stored
 * (an integer id from kShapes, not a real object), the ShowCursor count, and a pointer position
 * used when there is no display. Each change that may alter what shows goes to the single
 * listener, which asks ShownCursorName what to apply. GetCursorPos and SetCursorPos reach the
 * default seat's pointer through GDK.
 */
#include "Platform/Ui/Cursors.h"

#include "Platform/Desktop/DesktopScreenSaver.h"
#include "Platform/Ui/Menus.h"
#include "Platform/Win/Error.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <array>

namespace QvPlatform {

namespace {

struct Shape {
    ULONG_PTR id;
    std::string_view name;
};

// Pairs each system cursor id with its GDK cursor name. A handle is the id itself, so looking a
// handle up means comparing pointer values with these ids.
constexpr std::array<Shape, 13> kShapes{{
    {32512, "default"},
    {32513, "text"},
    {32514, "wait"},
    {32515, "crosshair"},
    {32642, "nwse-resize"},
    {32643, "nesw-resize"},
    {32644, "ew-resize"},
    {32645, "ns-resize"},
    {32646, "move"},
    {32648, "not-allowed"},
    {32649, "pointer"},
    {32650, "progress"},
    {32651, "help"},
}};

// Gives the table entry whose id equals the handle's value, or null for any other value. A null
// handle has no entry, so it comes back null.
const Shape* ShapeOf(const void* handle)
{
    const auto id = reinterpret_cast<ULONG_PTR>(handle);
    const auto it = std::find_if(kShapes.begin(), kShapes.end(), [id](const Shape& s) { return s.id == id; });
    return it == kShapes.end() ? nullptr : &*it;
}

// The process starts with the arrow cursor shown and a display count of 0, which means visible.
HCURSOR g_cursor = reinterpret_cast<HCURSOR>(kShapes.front().id);
int g_displayCount = 0;
POINT g_headlessPointer{0, 0};
void (*g_listener)() = nullptr;

GdkDevice* Pointer()
{
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
}

} // namespace

std::string_view ShownCursorName()
{
    const Shape* shape = ShapeOf(g_cursor);
    // Hides the cursor for a handle that is not in the table (SetCursor(nullptr) included). It
    // also hides it for a negative count, unless a popup menu is being tracked.
    if (!shape || (g_displayCount < 0 && !IsTrackingMenu())) return "none";
    return shape->name;
}

void SetCursorListener(void (*listener)()) { g_listener = listener; }

void CursorStateChanged()
{
    if (g_listener) g_listener();
}

} // namespace QvPlatform

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    // Accepts only a null instance together with one of the listed ids.
    if (instance || !QvPlatform::ShapeOf(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Hands back the id itself as the handle, so SetCursor and ShapeOf can map it back.
    return reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = QvPlatform::g_cursor;
    QvPlatform::g_cursor = cursor;
    // Setting the same handle again does not wake the listener.
    if (cursor != previous) QvPlatform::CursorStateChanged();
    return previous;
}

HCURSOR GetCursor() { return QvPlatform::g_cursor; }

int ShowCursor(BOOL show)
{
    // For example, from 0 a ShowCursor(FALSE) gives -1 and notifies; a second call gives -2 and
    // stays silent.
    const int count = QvPlatform::g_displayCount += show ? 1 : -1;
    // Only crossing between 0 and -1 changes what shows.
    if (count == 0 || count == -1) QvPlatform::CursorStateChanged();
    return count;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    GdkDevice* pointer = QvPlatform::Pointer();
    if (!pointer) {
        *point = QvPlatform::g_headlessPointer;
        return TRUE;
    }
    gint x = 0;
    gint y = 0;
    // A null screen argument still yields the position in screen coordinates of the pointer's
    // screen.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    *point = POINT{x, y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    GdkDevice* pointer = QvPlatform::Pointer();
    if (!pointer) {
        QvPlatform::g_headlessPointer = POINT{x, y};
        return TRUE;
    }
    gdk_device_warp(pointer, gdk_display_get_default_screen(gdk_device_get_display(pointer)), x, y);
    // Synced, so that the moment noted is after the server moved it: the
    // soft screensaver takes the idle counter's fall for no user's.
    gdk_display_sync(gdk_device_get_display(pointer));
    QvPlatform::NoteOwnInput();
    return TRUE;
}
