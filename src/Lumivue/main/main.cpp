// The player program. With a display, windows and message boxes are GTK's;
// without one the program still shows its usage and settings on stderr, and
// ends when it cannot open its window.
#include "Lumivue/StartUp.h"
#include "Platform/System/Termination.h"
#include "Platform/Ui/GtkMessageBoxes.h"
#include "Platform/Ui/GtkPopupMenus.h"
#include "Platform/Ui/TopLevelWindow.h"

#include <gtk/gtk.h>

#include <memory>

int main(int argc, char** argv)
{
    // First of all: a request to end that comes while the program starts
    // waits for the orderly end instead of killing it half-started.
    QvPlatform::InstallTerminationHandlers();
    std::unique_ptr<QvPlatform::GtkMessageBoxes> messageBoxes;
    // The context and tray menus.
    std::unique_ptr<QvPlatform::GtkPopupMenus> popupMenus;
    if (gtk_init_check(&argc, &argv)) {
        QvPlatform::UseGtkWindows();
        messageBoxes = std::make_unique<QvPlatform::GtkMessageBoxes>();
        QvPlatform::SetMessageBoxProvider(messageBoxes.get());
        popupMenus = std::make_unique<QvPlatform::GtkPopupMenus>();
        QvPlatform::SetPopupMenuTracker(popupMenus.get());
    }
    const int exitCode = QvLumivue::LumivueMain(argc, argv);
    QvPlatform::SetPopupMenuTracker(nullptr);
    QvPlatform::SetMessageBoxProvider(nullptr);
    QvPlatform::SetWindowFactory({});
    return exitCode;
}
