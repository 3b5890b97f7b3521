// Message boxes that stay on top and leave their text and the user's reply in
// the log, the hours-and-minutes fields of dialogs, a child window's
// rectangle relative to its parent, the names of process priority classes and
// the version of a shell module.
#pragma once

#include "Platform/Win/Format.h"
#include "Platform/Win/WinTypes.h"

#include <span>

namespace QvUtils {

// Logs "MessageBox: "<text>"", shows the box with MB_TOPMOST added to type,
// logs "User reply: "<name>"" and returns the reply (IDOK ...).
int MessageBoxLogged(HWND owner, const char* text, const char* caption, UINT type);

// The same with the module's string resource (at most 1023 characters).
int MessageBoxFromResource(HWND owner, HINSTANCE module, UINT stringId, const char* caption, UINT type);

// The same with a text formatted by printf rules (at most 2163 characters).
int MessageBoxFormattedArgs(HWND owner, const char* format, const char* caption, UINT type,
                            std::span<const QvPlatform::fmt::Arg> args);

template <class... A>
int MessageBoxFormatted(HWND owner, const char* format, const char* caption, UINT type, const A&... args)
{
    const QvPlatform::fmt::Arg list[] = {QvPlatform::fmt::Arg(args)..., QvPlatform::fmt::Arg(0)};
    return MessageBoxFormattedArgs(owner, format, caption, type,
                                   std::span<const QvPlatform::fmt::Arg>(list, sizeof...(A)));
}

// "OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", "CLOSE", "HELP" for
// the replies 1 to 9, "?" for any other value.
const char* GetMessageBoxReplyName(int reply);

// The item's text read as hours and minutes ("1:30") in seconds; 0 unless both
// fields are there.
UINT GetDlgItemHoursMinutes(HWND dialog, int item);
// Writes the seconds as hours and minutes ("1:30"); the seconds are dropped.
void SetDlgItemHoursMinutes(HWND dialog, int item, UINT seconds);

// The child's window rectangle with the window's top-left corner as origin.
// False (and an empty rectangle) when either window is not valid.
bool GetChildRectInWindow(HWND window, HWND child, RECT* rect);

// "NORMAL_PRIORITY_CLASS" ... for the Windows priority class values, "?" for
// any other value.
const char* GetPriorityClassName(DWORD priorityClass);

// The module's version from its DllGetVersion export as major * 65536 +
// minor (0x60001 for 6.1); 0 when the module or the export is missing or the
// call fails.
DWORD GetDllVersion(const wchar_t* dllName);
DWORD GetDllVersion(const char* dllName);

} // namespace QvUtils
