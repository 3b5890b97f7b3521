#include "Lumivue/PropertySheet.h"

#include "Platform/System/MessageBox.h"
#include "Utils/DialogUtils.h"

namespace QvLumivue {

bool MessageBoxPropertySheet::Show(HINSTANCE, HWND parent)
{
    QvUtils::MessageBoxLogged(parent,
                              "The player settings cannot be edited here yet.\n"
                              "Change them in Quorvan.ini or settings.xml.",
                              "Lumivue", MB_OK | MB_ICONINFORMATION);
    return false;
}

void MessageBoxPropertySheet::BringToForeground(HWND) {}

} // namespace QvLumivue
