// The player program. With a display, windows and message boxes are GTK's;
// without one the program still shows its usage and settings on stderr, and
// ends when it cannot open its window.
#include "Lumivue/StartUp.h"
#include "Platform/System/MallocArenas.h"
#include "Platform/System/Termination.h"
#include "Platform/Ui/GtkChoosers.h"
#include "Platform/Ui/GtkMessageBoxes.h"
#include "Platform/Ui/GtkPopupMenus.h"
#include "Platform/Ui/TopLevelWindow.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The show command the agent starts the player with (a Windows program gets
// it from its starter); every word of the command line stays a channel.
int ShowCommandOfStarter()
{
    const char* text = std::getenv("QV_SHOWCMD");
    if (!text || !*text) return SW_SHOWDEFAULT;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    const bool valid = !*end && value >= 0 && value <= 11;
    // Not handed on to the programs the player starts.
    ::unsetenv("QV_SHOWCMD");
    return valid ? static_cast<int>(value) : SW_SHOWDEFAULT;
}

} // namespace

int main(int argc, char** argv)
{
    QvPlatform::BoundMallocArenas();
    // First of all: a request to end that comes while the program starts
    // waits for the orderly end instead of killing it half-started.
    QvPlatform::InstallTerminationHandlers();
    std::unique_ptr<QvPlatform::GtkMessageBoxes> messageBoxes;
    // The context and tray menus.
    std::unique_ptr<QvPlatform::GtkPopupMenus> popupMenus;
    // The choosers of the properties dialog.
    QvPlatform::GtkFilePicker fileChooser;
    QvPlatform::GtkFolderPicker folderPicker;
    if (gtk_init_check(&argc, &argv)) {
        QvPlatform::UseGtkWindows();
        messageBoxes = std::make_unique<QvPlatform::GtkMessageBoxes>();
        QvPlatform::SetMessageBoxProvider(messageBoxes.get());
        popupMenus = std::make_unique<QvPlatform::GtkPopupMenus>();
        QvPlatform::SetPopupMenuTracker(popupMenus.get());
        QvPlatform::SetFileChooser(&fileChooser);
        QvPlatform::SetFolderPicker(&folderPicker);
    }
    const int exitCode = QvLumivue::LumivueMain(argc, argv, ShowCommandOfStarter());
    QvPlatform::SetPopupMenuTracker(nullptr);
    QvPlatform::SetFileChooser(nullptr);
    QvPlatform::SetFolderPicker(nullptr);
    QvPlatform::SetMessageBoxProvider(nullptr);
    QvPlatform::SetWindowFactory({});
    return exitCode;
}
