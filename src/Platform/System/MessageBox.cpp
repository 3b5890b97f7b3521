/*
 * Turns MessageBoxA/W into a call on the installed provider, with the texts converted to UTF-8 and
 * a null caption replaced by "Error". The provider sits in an atomic pointer; null selects the
 * stderr provider, which prints the question and answers with the default button. Button sets are
 * static tables chosen by the MB_TYPEMASK bits, and the MB_DEFMASK bits give the default button as
 * an index into the chosen table. The scripted provider records every question and hands out its
 * queued replies under one mutex.
 */
#include "Platform/System/MessageBox.h"

#include "Platform/System/TextBuffer.h"
#include "Platform/Win/Error.h"

#include <atomic>
#include <cstdio>

namespace {

// Each table lists its buttons in the order the default-button index counts them.
constexpr int kOk[] = {IDOK};
constexpr int kOkCancel[] = {IDOK, IDCANCEL};
constexpr int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
constexpr int kYesNo[] = {IDYES, IDNO};
constexpr int kRetryCancel[] = {IDRETRY, IDCANCEL};
constexpr int kCancelTryContinue[] = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};

// Without a display nobody can be asked: the question goes to stderr and the
// default button answers it, as pressing Enter would.
class StderrMessageBoxes final : public QvPlatform::IMessageBoxProvider {
public:
    int Show(HWND, const std::string& text, const std::string& caption, UINT type) override
    {
        const int reply = QvPlatform::MessageBoxDefaultReply(type);
        const std::string line = caption + ": " + text + " [" + QvPlatform::MessageBoxButtonLabel(reply) + "]\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return reply;
    }
};

StderrMessageBoxes g_stderrBoxes;
std::atomic<QvPlatform::IMessageBoxProvider*> g_provider{nullptr};

int Ask(HWND owner, std::string text, const std::string* caption, UINT type)
{
    // An unknown button type fails before any provider is asked, returning 0.
    if (QvPlatform::MessageBoxButtons(type).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QvPlatform::IMessageBoxProvider* provider = g_provider.load(std::memory_order_acquire);
    if (!provider) provider = &g_stderrBoxes;
    return provider->Show(owner, text, caption ? *caption : std::string("Error"), type);
}

template <class Ch> int MessageBoxT(HWND owner, const Ch* text, const Ch* caption, UINT type)
{
    // captionText is passed on only for a non-null caption; otherwise Ask substitutes "Error".
    const std::string captionText = QvPlatform::ToUtf8(caption);
    return Ask(owner, QvPlatform::ToUtf8(text), caption ? &captionText : nullptr, type);
}

} // namespace

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    return MessageBoxT(owner, text, caption, type);
}

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    return MessageBoxT(owner, text, caption, type);
}

namespace QvPlatform {

IMessageBoxProvider* SetMessageBoxProvider(IMessageBoxProvider* provider)
{
    return g_provider.exchange(provider, std::memory_order_acq_rel);
}

std::span<const int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return kOk;
    case MB_OKCANCEL:
        return kOkCancel;
    case MB_ABORTRETRYIGNORE:
        return kAbortRetryIgnore;
    case MB_YESNOCANCEL:
        return kYesNoCancel;
    case MB_YESNO:
        return kYesNo;
    case MB_RETRYCANCEL:
        return kRetryCancel;
    case MB_CANCELTRYCONTINUE:
        return kCancelTryContinue;
    default:
        return {};
    }
}

int MessageBoxDefaultReply(UINT type)
{
    const auto buttons = MessageBoxButtons(type);
    if (buttons.empty()) return 0;
    // The default-button bits shifted down give an index: 0x200 on MB_YESNOCANCEL gives 2,
    // IDCANCEL; an index past the set, such as 2 on MB_YESNO, falls back to the first button.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

const char* MessageBoxButtonLabel(int reply)
{
    switch (reply) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case IDCLOSE:
        return "Close";
    case IDHELP:
        return "Help";
    case IDTRYAGAIN:
        return "Try Again";
    case IDCONTINUE:
        return "Continue";
    default:
        // A reply without a known button gets an empty label.
        return "";
    }
}

void ScriptedMessageBoxes::QueueReply(int reply)
{
    std::lock_guard lock(m_lock);
    m_replies.push_back(reply);
}

std::vector<ScriptedMessageBoxes::Question> ScriptedMessageBoxes::Questions() const
{
    std::lock_guard lock(m_lock);
    return m_questions;
}

std::size_t ScriptedMessageBoxes::PendingReplies() const
{
    std::lock_guard lock(m_lock);
    return m_replies.size();
}

int ScriptedMessageBoxes::Show(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    std::lock_guard lock(m_lock);
    m_questions.push_back({owner, text, caption, type});
    // The question is recorded in any case; once the queue is empty, the default button answers,
    // as the stderr provider would.
    if (m_replies.empty()) return MessageBoxDefaultReply(type);
    const int reply = m_replies.front();
    m_replies.pop_front();
    return reply;
}

} // namespace QvPlatform
