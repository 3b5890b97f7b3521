// Link texts of the properties dialog: a static text that becomes a
// clickable web or mail link. A text that begins with "mailto:" shows only
// the address; a click opens the whole text. The label shows the display
// text in blue, underlined, with the hand cursor over it.
//
// Only addresses are opened, and only through the desktop's opener with the
// address as one argument (ShellExecute's "open" of an address); a link text
// that is no address (a path, a program name) is logged and never started.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;

namespace QvLumivue {

struct LinkTexts {
    std::wstring target;  // what a click opens
    std::wstring display; // what the label shows
};

// The link's texts from the static's text (at most 260 characters taken).
LinkTexts SplitLinkText(std::wstring_view text);

// Opens the link target owned by the window; false when it is no address or
// the opener could not be started (logged).
bool OpenLinkTarget(HWND owner, const std::wstring& target);

// Makes the label (a GtkLabel) a link from its text, owned by the window for
// the opener. Called again, it takes the label's new text.
void MakeLinkLabel(GtkWidget* label, HWND owner);

} // namespace QvLumivue
