// The common open and save dialogs. GetOpenFileNameW and GetSaveFileNameW
// hand the question to a provider: the GTK file chooser of the player, a
// scripted one in tests, and by default (no display) one that answers
// "cancelled".
#pragma once

#include "Platform/Win/WinTypes.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    LPCWSTR lpstrFilter; // pairs of name and pattern ("*.chn;*.txt"), each ended by a zero, the list by two
    DWORD nFilterIndex;  // 1 for the first pair
    LPWSTR lpstrFile;    // in: the proposed name (may be empty); out: the chosen path
    DWORD nMaxFile;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
};

// True when a file was chosen: its path is in lpstrFile (FALSE, and nothing
// changed, when it does not fit nMaxFile or the user cancelled).
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog);

namespace QvPlatform {

struct FileQuestion {
    HWND owner;
    std::string title;
    std::string folder;   // where the dialog starts (may be empty)
    std::string fileName; // the proposed name (may be empty)
    std::vector<std::pair<std::string, std::string>> filters; // name, patterns separated by ';'
    std::size_t filterIndex; // 0 for the first filter
    bool save;
};

// Whoever asks the user for a file. Texts are UTF-8; the answer is an
// absolute path, or nothing when the user cancelled. May be called from any
// thread.
class IFileChooser {
public:
    virtual std::optional<std::string> ChooseFile(const FileQuestion& question) = 0;
    virtual ~IFileChooser() = default;
};

// Installs the chooser (not owned; null brings back the default one) and
// returns the one it replaces (null for the default).
IFileChooser* SetFileChooser(IFileChooser* chooser);

// The filter pairs of an OPENFILENAMEW filter list.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(LPCWSTR filter);

// For tests: answers with the queued answers in order, then "cancelled", and
// keeps a journal of every question. Thread-safe.
class ScriptedFileChooser final : public IFileChooser {
public:
    void QueueAnswer(std::optional<std::string> path);
    std::vector<FileQuestion> Questions() const;

    std::optional<std::string> ChooseFile(const FileQuestion& question) override;

private:
    mutable std::mutex m_lock;
    std::deque<std::optional<std::string>> m_answers;
    std::vector<FileQuestion> m_questions;
};

} // namespace QvPlatform
