// Popup menus as GtkMenus: the tracker behind TrackPopupMenu for the player
// with a display. The menu pops up at the screen point and a nested run of
// the GLib loop waits for it to close, so the thread's messages keep being
// dispatched while it is open.
#pragma once

#include "Platform/Ui/Menus.h"

typedef struct _GMainLoop GMainLoop;

namespace QvPlatform {

class GtkPopupMenus final : public IPopupMenuTracker {
public:
    UINT Track(HMENU menu, UINT flags, POINT at, HWND owner) override;
    void Cancel() override;

private:
    GMainLoop* m_loop = nullptr; // the nested loop while a menu is open
    void* m_shell = nullptr;     // the GtkMenu shown
};

} // namespace QvPlatform
