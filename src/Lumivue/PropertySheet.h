// The player's settings property sheet. Until the sheet exists a message box
// says that the settings are edited in the configuration files; nothing is
// confirmed, so the configure role ends with exit code 1.
#pragma once

#include "Utils/Globals.h"

namespace QvLumivue {

class MessageBoxPropertySheet final : public QvUtils::IPropertySheet {
public:
    // Shows the message box owned by parent; false (nothing confirmed).
    bool Show(HINSTANCE instance, HWND parent) override;
    void BringToForeground(HWND window) override;
};

} // namespace QvLumivue
