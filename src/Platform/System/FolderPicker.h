// The shell's folder dialog and the item lists it answers with. An item list
// here is the path of one folder; it is freed with ILFree. The question is
// handed to a provider: the GTK dialog of the player, a scripted one in
// tests, and by default (no display) one that answers "cancelled".
#pragma once

#include "Platform/System/ShellFolders.h"
#include "Platform/Win/WinTypes.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct QvItemIdList;
using ITEMIDLIST = QvItemIdList;
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// The computer's drives: the root of the file system here.
constexpr int CSIDL_DRIVES = 0x0011;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x00000001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x00000002;
constexpr UINT BIF_RETURNFSANCESTORS = 0x00000008;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;

using BFFCALLBACK = int (*)(HWND window, UINT message, LPARAM parameter, LPARAM data);

struct BROWSEINFOA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot; // null: the whole file system
    LPSTR pszDisplayName;       // MAX_PATH characters; out: the chosen folder's name
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn; // not called here
    LPARAM lParam;
    int iImage;
};

// The item of a special folder: CSIDL_DESKTOP (the desktop folder),
// CSIDL_DRIVES (the root, "/") and the folders SHGetFolderPathA knows.
// S_OK, or E_INVALIDARG for another folder or a null out pointer.
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* item);

// Asks the provider for a folder below the root. The dialog starts in the
// folder that pszDisplayName names when it names an existing one (on Windows
// a callback would be needed for that). Returns the chosen folder's item, with
// its last element written into pszDisplayName, or null when cancelled.
PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info);

// The item's path into a MAX_PATH buffer; FALSE for a null item or buffer or
// a path that does not fit (the buffer is then empty).
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path);

// Frees an item (null does nothing).
void ILFree(PIDLIST_ABSOLUTE item);

namespace QvPlatform {

// Whoever asks the user for a folder. Texts are UTF-8; root and start are
// folder paths (start may be empty). The answer is an absolute folder path,
// or nothing when the user cancelled. May be called from any thread.
class IFolderPicker {
public:
    virtual std::optional<std::string> PickFolder(HWND owner, const std::string& title, const std::string& root,
                                                  const std::string& start) = 0;
    virtual ~IFolderPicker() = default;
};

// Installs the picker (not owned; null brings back the default one) and
// returns the one it replaces (null for the default).
IFolderPicker* SetFolderPicker(IFolderPicker* picker);

// For tests: answers with the queued answers in order, then "cancelled", and
// keeps a journal of every question. Thread-safe.
class ScriptedFolderPicker final : public IFolderPicker {
public:
    struct Question {
        HWND owner;
        std::string title;
        std::string root;
        std::string start;
    };

    void QueueAnswer(std::optional<std::string> folder);
    std::vector<Question> Questions() const;

    std::optional<std::string> PickFolder(HWND owner, const std::string& title, const std::string& root,
                                          const std::string& start) override;

private:
    mutable std::mutex m_lock;
    std::deque<std::optional<std::string>> m_answers;
    std::vector<Question> m_questions;
};

} // namespace QvPlatform
