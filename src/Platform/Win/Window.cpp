/*
 * Gives the Win32 dialog-item and window-rectangle calls on top of HWND objects that carry their
 * own methods. GetDlgItem turns a dialog and id into a child window, and every text call goes
 * through it, so a bad dialog or id sets the last error in one place. Narrow forms convert between
 * UTF-8 and the wide text the windows hold. Text read out of items is wiped after use.
 */
#include "Platform/Win/Window.h"

#include "Platform/Win/Encoding.h"
#include "Platform/Win/Error.h"
#include "Platform/Win/Format.h"
#include "Platform/Win/Wipe.h"

namespace {

bool CheckWindow(HWND window)
{
    // Only a null handle is rejected here.
    if (window) return true;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}

template <class Ch> UINT CopyItemText(HWND dialog, int id, Ch* buffer, int maxCount)
{
    // Without room for a terminator nothing is written and 0 comes back.
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = 0;
    const HWND item = GetDlgItem(dialog, id);
    // GetDlgItem has already set the last error.
    if (!item) return 0;
    // The text may be a password: the copies made here are wiped.
    std::wstring text = item->GetText();
    if constexpr (sizeof(Ch) == 1) {
        std::string narrow = QvPlatform::WideToUtf8(text);
        QvPlatform::fmt::CopyToBuffer(buffer, static_cast<std::size_t>(maxCount), narrow);
        QvPlatform::Wipe(narrow);
    } else {
        QvPlatform::fmt::CopyToBuffer(buffer, static_cast<std::size_t>(maxCount), text);
    }
    QvPlatform::Wipe(text);
    // The length is taken after the copy, so it counts what fit. In the narrow form it counts
    // bytes.
    return static_cast<UINT>(std::char_traits<Ch>::length(buffer));
}

} // namespace

HWND GetDlgItem(HWND dialog, int id)
{
    if (!CheckWindow(dialog)) return nullptr;
    const HWND item = dialog->GetChild(id);
    if (!item) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return item;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int maxCount)
{
    return CopyItemText(dialog, id, buffer, maxCount);
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount)
{
    return CopyItemText(dialog, id, buffer, maxCount);
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text)
{
    const HWND item = GetDlgItem(dialog, id);
    // A missing item gives FALSE with GetDlgItem's error; a null text sets an empty one.
    return item && item->SetText(text ? std::wstring_view(text) : std::wstring_view()) ? TRUE : FALSE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    // The converted temporary lives until SetDlgItemTextW returns, so the pointer it passes stays
    // valid.
    return SetDlgItemTextW(dialog, id, QvPlatform::Utf8ToWide(text ? text : "").c_str());
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    if (!CheckWindow(window)) return FALSE;
    // The window is checked first, so an invalid window reports its own error even when rect is
    // null.
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *rect = window->GetScreenRect();
    return TRUE;
}
