// Message boxes. MessageBoxA/W hand the question to a provider: the GTK
// dialog of the player, a scripted one in tests, and by default (no display)
// one that writes the question to stderr and answers the type's default
// button.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// Buttons (MB_TYPEMASK).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
// Icons (MB_ICONMASK).
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
// The default button (MB_DEFMASK): the first, second, third or fourth.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_NOFOCUS = 0x00008000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;
constexpr UINT MB_RTLREADING = 0x00100000;
constexpr UINT MB_SERVICE_NOTIFICATION = 0x00200000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFMASK = 0x00000F00;
constexpr UINT MB_MODEMASK = 0x00003000;
constexpr UINT MB_MISCMASK = 0x0000C000;

// Replies.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Shows the question and returns the reply. A null caption is "Error", as on
// Windows. A type without a valid button set returns 0 with
// ERROR_INVALID_PARAMETER and asks nothing.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

namespace QvPlatform {

// Whoever asks the user. Texts are UTF-8; the type is the caller's, with its
// MB_* bits unchanged. Show may be called from any thread.
class IMessageBoxProvider {
public:
    virtual int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    virtual ~IMessageBoxProvider() = default;
};

// Installs the provider (not owned; null brings back the default one) and
// returns the one it replaces (null for the default). The provider must stay
// alive until it is replaced.
IMessageBoxProvider* SetMessageBoxProvider(IMessageBoxProvider* provider);

// The replies of the type's buttons, in the order they are shown (empty for
// a type without a valid button set). MB_HELP's button sends help and closes
// nothing, so it is not a reply.
std::span<const int> MessageBoxButtons(UINT type);
// The reply of the default button (MB_DEFBUTTON1..4; a default beyond the
// buttons is the first, as Windows does), 0 for an invalid type.
int MessageBoxDefaultReply(UINT type);
// The English label of a reply's button ("OK", "Cancel", "Try Again" ...);
// empty for an unknown reply.
const char* MessageBoxButtonLabel(int reply);

// For tests: answers with the queued replies in order, then with the default
// button, and keeps a journal of every question. Thread-safe.
class ScriptedMessageBoxes final : public IMessageBoxProvider {
public:
    struct Question {
        HWND owner;
        std::string text;
        std::string caption;
        UINT type;
    };

    void QueueReply(int reply);
    std::vector<Question> Questions() const;
    std::size_t PendingReplies() const;

    int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override;

private:
    mutable std::mutex m_lock;
    std::deque<int> m_replies;
    std::vector<Question> m_questions;
};

} // namespace QvPlatform
