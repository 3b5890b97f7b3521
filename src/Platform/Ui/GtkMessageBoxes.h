// Message boxes as GTK dialogs: the provider behind MessageBoxW for the
// player with a display. Made on the GUI thread; a question from another
// thread is shown by the GUI thread's loop while the asking thread waits.
#pragma once

#include "Platform/System/MessageBox.h"

#include <thread>

namespace QvPlatform {

class GtkMessageBoxes final : public IMessageBoxProvider {
public:
    GtkMessageBoxes();
    int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override;

    // The reply to a dialog closed without a button: Cancel where the type
    // has one, OK for a box with OK only, else the default button.
    static int ReplyToClosing(UINT type);

private:
    int ShowHere(const std::string& text, const std::string& caption, UINT type);

    std::thread::id m_guiThread;
};

} // namespace QvPlatform
