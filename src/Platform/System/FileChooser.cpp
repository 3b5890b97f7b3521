/*
 * Puts the common open and save dialogs on a replaceable chooser. Ask turns the dialog structure
 * into a FileQuestion in UTF-8, asks whichever chooser is installed, or one that always cancels,
 * and writes the chosen path back as UTF-16. The installed chooser is held in an atomic pointer
 * and not owned.
 */
#include "Platform/System/FileChooser.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"

#include <atomic>
#include <cwchar>

namespace {

class CancellingChooser final : public QvPlatform::IFileChooser {
public:
    std::optional<std::string> ChooseFile(const QvPlatform::FileQuestion&) override { return std::nullopt; }
};

CancellingChooser g_cancelling;
std::atomic<QvPlatform::IFileChooser*> g_chooser{nullptr};

BOOL Ask(OPENFILENAMEW* dialog, bool save)
{
    if (!dialog || !dialog->lpstrFile || dialog->nMaxFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QvPlatform::FileQuestion question;
    question.owner = dialog->hwndOwner;
    question.title = dialog->lpstrTitle ? QvPlatform::WideToUtf8(dialog->lpstrTitle) : std::string();
    question.folder = dialog->lpstrInitialDir ? QvPlatform::WideToUtf8(dialog->lpstrInitialDir) : std::string();
    question.fileName = QvPlatform::WideToUtf8(dialog->lpstrFile);
    question.filters = QvPlatform::ParseFileFilter(dialog->lpstrFilter);
    // The dialog counts filters from 1, the question from 0; both 0 and 1 map to the first filter.
    question.filterIndex = dialog->nFilterIndex > 0 ? dialog->nFilterIndex - 1 : 0;
    question.save = save;
    QvPlatform::IFileChooser* chooser = g_chooser.load(std::memory_order_acquire);
    if (!chooser) chooser = &g_cancelling;
    const std::optional<std::string> chosen = chooser->ChooseFile(question);
    if (!chosen) return FALSE;
    const std::wstring path = QvPlatform::Utf8ToWide(*chosen);
    // The path needs size plus one units; with nMaxFile 260, a 260-character path is refused and
    // lpstrFile stays as it was.
    if (path.size() >= dialog->nMaxFile) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::wmemcpy(dialog->lpstrFile, path.c_str(), path.size() + 1);
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) { return Ask(dialog, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog) { return Ask(dialog, true); }

namespace QvPlatform {

IFileChooser* SetFileChooser(IFileChooser* chooser) { return g_chooser.exchange(chooser, std::memory_order_acq_rel); }

std::vector<std::pair<std::string, std::string>> ParseFileFilter(LPCWSTR filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // L"Text\0*.txt\0\0" yields one pair ("Text", "*.txt"); a name with an empty pattern after it
    // ends the list there.
    while (filter && *filter) {
        const std::wstring name = filter;
        filter += name.size() + 1;
        const std::wstring pattern = filter;
        if (pattern.empty()) break;
        filter += pattern.size() + 1;
        pairs.emplace_back(WideToUtf8(name), WideToUtf8(pattern));
    }
    return pairs;
}

void ScriptedFileChooser::QueueAnswer(std::optional<std::string> path)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(std::move(path));
}

std::vector<FileQuestion> ScriptedFileChooser::Questions() const
{
    std::lock_guard lock(m_lock);
    return m_questions;
}

std::optional<std::string> ScriptedFileChooser::ChooseFile(const FileQuestion& question)
{
    std::lock_guard lock(m_lock);
    m_questions.push_back(question);
    // The question is logged even when no answer is queued; a queued empty answer also reads as a
    // cancel.
    if (m_answers.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

} // namespace QvPlatform
