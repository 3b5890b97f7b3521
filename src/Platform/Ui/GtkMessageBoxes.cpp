/*
 * Shows MessageBoxW-style questions as GTK message dialogs. MessageTypeOf maps the icon bits to a
 * GTK message type, and ShowHere builds and runs the dialog on the calling thread. Show calls
 * ShowHere directly on the thread that made the provider. From any other thread, it hands the call
 * to the default GLib main context and blocks until that loop has answered. ReplyToClosing picks
 * the answer when the dialog closes without a button.
 */
#include "Platform/Ui/GtkMessageBoxes.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace QvPlatform {

namespace {

GtkMessageType MessageTypeOf(UINT type)
{
    // Only the icon bits count; no icon or an unknown one gives a dialog without an image.
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION: return GTK_MESSAGE_WARNING;
    case MB_ICONASTERISK: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
    }
}

} // namespace

// The constructing thread is taken as the GUI thread, so the provider must be made on the thread
// that runs the GTK loop.
GtkMessageBoxes::GtkMessageBoxes() : m_guiThread(std::this_thread::get_id()) {}

int GtkMessageBoxes::ReplyToClosing(UINT type)
{
    const std::span<const int> buttons = MessageBoxButtons(type);
    // The order matters. For MB_YESNOCANCEL closing means Cancel; for MB_OK it means OK; for
    // MB_YESNO it is the default reply.
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end()) return IDCANCEL;
    if (buttons.size() == 1) return buttons.front();
    return MessageBoxDefaultReply(type);
}

int GtkMessageBoxes::Show(HWND, const std::string& text, const std::string& caption, UINT type)
{
    // On the GUI thread the dialog runs directly; waiting here for its own loop would block
    // forever.
    if (std::this_thread::get_id() == m_guiThread) return ShowHere(text, caption, type);
    // Call lives on the asking thread's stack. Its pointers stay valid because Show does not
    // return until the answer is in.
    struct Call {
        GtkMessageBoxes* self = nullptr;
        const std::string* text = nullptr;
        const std::string* caption = nullptr;
        UINT type = 0;
        std::mutex mutex;
        std::condition_variable done;
        int reply = 0;
        bool answered = false;
    } call;
    call.self = this;
    call.text = &text;
    call.caption = &caption;
    call.type = type;
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            auto& c = *static_cast<Call*>(data);
            const int reply = c.self->ShowHere(*c.text, *c.caption, c.type);
            // answered is set under the lock, so the waiter cannot miss the notification between
            // its check and its wait.
            std::lock_guard lock(c.mutex);
            c.reply = reply;
            c.answered = true;
            c.done.notify_all();
            return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock lock(call.mutex);
    call.done.wait(lock, [&] { return call.answered; });
    return call.reply;
}

int GtkMessageBoxes::ShowHere(const std::string& text, const std::string& caption, UINT type)
{
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageTypeOf(type), GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // Each button's response id is its reply id, so gtk_dialog_run returns the reply directly.
    for (const int reply : MessageBoxButtons(type))
        gtk_dialog_add_button(GTK_DIALOG(dialog), MessageBoxButtonLabel(reply), reply);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), MessageBoxDefaultReply(type));
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Reply ids are positive, while GTK's own responses (window closed, dialog destroyed) are
    // negative and fall through to ReplyToClosing.
    return response > 0 ? response : ReplyToClosing(type);
}

} // namespace QvPlatform
