// The tray icon over a GTK status icon. A left click posts the callback
// message with the icon id and WM_LBUTTONDOWN, then WM_LBUTTONUP, to the
// owner window; a right click WM_RBUTTONDOWN, then WM_RBUTTONUP. Balloons
// are desktop notifications (org.freedesktop.Notifications on the session
// bus).
#pragma once

#include "Platform/Ui/Taskbar.h"

#include <memory>

typedef struct _GtkStatusIcon GtkStatusIcon;

// Nothing is shown until Notify(NIM_ADD, ...).
std::unique_ptr<QvUtils::ITaskbar> CreateTaskbar(HWND window, UINT callbackMessage, UINT iconId);

namespace QvPlatform {

// The status icon of a taskbar made by CreateTaskbar while its icon is
// shown, else null.
GtkStatusIcon* StatusIconOf(QvUtils::ITaskbar& taskbar);

} // namespace QvPlatform
