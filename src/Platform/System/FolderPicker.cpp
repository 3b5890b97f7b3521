/*
 * Gives the shell's folder browsing calls a path-based item list and a replaceable picker. Items
 * are heap objects holding a path, made by SHGetSpecialFolderLocation and SHBrowseForFolderA; the
 * caller reads them with SHGetPathFromIDListA and releases them with ILFree. Browsing asks the
 * installed picker, or one that always cancels, and the picker pointer is atomic and not owned.
 */
#include "Platform/System/FolderPicker.h"

#include "Platform/System/ShellFolders.h"
#include "Platform/Win/Error.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/stat.h>

// One absolute path per item; no nested item ids are kept.
struct QvItemIdList {
    std::string path;
};

namespace {

class CancellingPicker final : public QvPlatform::IFolderPicker {
public:
    std::optional<std::string> PickFolder(HWND, const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
};

CancellingPicker g_cancelling;
std::atomic<QvPlatform::IFolderPicker*> g_picker{nullptr};

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped first: "/home/user/" gives "user", "/" and "///" give "/", and
// "music" stays "music".
std::string LastElement(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.find_last_of('/');
    return (slash == std::string::npos || trimmed.size() == 1) ? trimmed : trimmed.substr(slash + 1);
}

} // namespace

HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* item)
{
    if (!item) return E_INVALIDARG;
    *item = nullptr;
    // The drives location has no folder path of its own, so it stands for the file system root.
    if (folder == CSIDL_DRIVES) {
        *item = new QvItemIdList{"/"};
        return S_OK;
    }
    char path[MAX_PATH];
    const HRESULT hr = SHGetFolderPathA(owner, folder, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(hr)) return hr;
    *item = new QvItemIdList{path};
    return S_OK;
}

PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string root = info->pidlRoot ? info->pidlRoot->path : std::string("/");
    std::string start;
    // The display name buffer seeds the start folder only when it already names an existing
    // directory; stat follows links.
    if (info->pszDisplayName && IsFolder(info->pszDisplayName)) start = info->pszDisplayName;
    QvPlatform::IFolderPicker* picker = g_picker.load(std::memory_order_acquire);
    if (!picker) picker = &g_cancelling;
    const auto chosen = picker->PickFolder(info->hwndOwner, info->lpszTitle ? info->lpszTitle : "", root, start);
    if (!chosen) return nullptr;
    if (info->pszDisplayName) {
        const std::string name = LastElement(*chosen);
        // The display name gets only the last path element, cut to MAX_PATH - 1 characters so the
        // terminator fits.
        const std::size_t length = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(info->pszDisplayName, name.data(), length);
        info->pszDisplayName[length] = 0;
    }
    return new QvItemIdList{*chosen};
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE item, LPSTR path)
{
    if (!path) return FALSE;
    path[0] = 0;
    // The buffer was emptied above, so a failure still leaves an empty string; a path of MAX_PATH
    // characters or more is refused rather than cut.
    if (!item || item->path.size() >= MAX_PATH) return FALSE;
    std::memcpy(path, item->path.c_str(), item->path.size() + 1);
    return TRUE;
}

void ILFree(PIDLIST_ABSOLUTE item) { delete item; }

namespace QvPlatform {

IFolderPicker* SetFolderPicker(IFolderPicker* picker) { return g_picker.exchange(picker, std::memory_order_acq_rel); }

void ScriptedFolderPicker::QueueAnswer(std::optional<std::string> folder)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back(std::move(folder));
}

std::vector<ScriptedFolderPicker::Question> ScriptedFolderPicker::Questions() const
{
    std::lock_guard lock(m_lock);
    return m_questions;
}

std::optional<std::string> ScriptedFolderPicker::PickFolder(HWND owner, const std::string& title,
                                                            const std::string& root, const std::string& start)
{
    std::lock_guard lock(m_lock);
    m_questions.push_back({owner, title, root, start});
    if (m_answers.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

} // namespace QvPlatform
