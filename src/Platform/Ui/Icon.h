// Icons: pictures for the tray and window classes, loaded from icon files
// (.ico and every other format gdk-pixbuf reads).
#pragma once

#include "Platform/Win/WinTypes.h"

typedef struct _GdkPixbuf GdkPixbuf;

// The icon of the file, null (with the last error) when it cannot be read.
HICON LoadIconFromFile(const char* path);
// The program's own icon, drawn here; it needs no file.
HICON BuiltInIcon();
BOOL DestroyIcon(HICON icon);

namespace QvPlatform {

// The icon's picture; null for a null icon.
GdkPixbuf* IconPixbuf(HICON icon);

} // namespace QvPlatform
