/*
 * Windows helpers for dialogs: message boxes that stay topmost and are logged before and after
 * they show, hours-and-minutes text fields converted to and from seconds, a child rectangle made
 * relative to its parent window, names for reply codes and priority classes, and a module version
 * read through DllGetVersion. All three message-box entry points end in MessageBoxLogged, which
 * asks GetMessageBoxReplyName for the reply's name to log.
 */
#include "Utils/DialogUtils.h"

#include "Platform/System/MessageBox.h"
#include "Platform/System/Module.h"
#include "Platform/Win/Encoding.h"
#include "Platform/Win/Resources.h"
#include "Platform/Win/Window.h"
#include "Utils/Log.h"

#include <cstdio>
#include <string>

namespace QvUtils {

int MessageBoxLogged(HWND owner, const char* text, const char* caption, UINT type)
{
    // The log pointer is checked before each write, so the box still shows when no log exists.
    if (g_pLog) g_pLog->Printf("MessageBox: \"%s\"", text);
    // MB_TOPMOST is OR-ed into the caller's flags, so a caller cannot turn it off.
    const int reply = MessageBoxA(owner, text, caption, type | MB_TOPMOST);
    if (g_pLog) g_pLog->Printf("User reply: \"%s\"", GetMessageBoxReplyName(reply));
    return reply;
}

int MessageBoxFromResource(HWND owner, HINSTANCE module, UINT stringId, const char* caption, UINT type)
{
    // LoadStringA is given the size in characters, so the text holds at most 1023 characters plus
    // its terminator.
    char text[1024];
    LoadStringA(module, stringId, text, std::size(text));
    return MessageBoxLogged(owner, text, caption, type);
}

int MessageBoxFormattedArgs(HWND owner, const char* format, const char* caption, UINT type,
                            std::span<const QvPlatform::fmt::Arg> args)
{
    char text[2164];
    // The formatted text goes into a 2164-character stack buffer before the box is shown.
    QvPlatform::fmt::CopyToBuffer(text, std::size(text), QvPlatform::fmt::FormatA(format, args));
    return MessageBoxLogged(owner, text, caption, type);
}

const char* GetMessageBoxReplyName(int reply)
{
    static constexpr const char* kNames[] = {"OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO", "CLOSE", "HELP"};
    // Replies are 1-based: 1 gives "OK", 7 "NO", 9 "HELP"; 0, negative values and 10 or more give
    // "?".
    return reply >= 1 && reply <= static_cast<int>(std::size(kNames)) ? kNames[reply - 1] : "?";
}

UINT GetDlgItemHoursMinutes(HWND dialog, int item)
{
    char text[80];
    GetDlgItemTextA(dialog, item, text, std::size(text));
    unsigned hours = 0;
    unsigned minutes = 0;
    // Both numbers must be read, and "%02u" takes at most two minute digits: "1:30" gives 1*3600 +
    // 30*60 = 5400, while "90" alone gives 0.
    if (std::sscanf(text, "%u:%02u", &hours, &minutes) != 2) return 0;
    return hours * 3600 + minutes * 60;
}

void SetDlgItemHoursMinutes(HWND dialog, int item, UINT seconds)
{
    // 5400 becomes "1:30"; 3725 gives 3725/3600 = 1 and 125/60 = 2, so "1:02", with the 5 leftover
    // seconds dropped.
    SetDlgItemTextA(dialog, item, QvPlatform::fmt::Narrow("%u:%02u", seconds / 3600, seconds % 3600 / 60).c_str());
}

bool GetChildRectInWindow(HWND window, HWND child, RECT* rect)
{
    // A null rect returns false before either window is queried.
    if (!rect) return false;
    RECT outer;
    // On either failure the rectangle is zeroed, so the caller never sees a half-filled one.
    if (!GetWindowRect(window, &outer) || !GetWindowRect(child, rect)) {
        *rect = RECT{0, 0, 0, 0};
        return false;
    }
    // Both rectangles are in screen coordinates: a window at (100,50) and a child at
    // (130,90)-(230,140) give (30,40)-(130,90).
    rect->left -= outer.left;
    rect->right -= outer.left;
    rect->top -= outer.top;
    rect->bottom -= outer.top;
    return true;
}

const char* GetPriorityClassName(DWORD priorityClass)
{
    // Each case value is the Windows priority class constant whose name it returns.
    switch (priorityClass) {
    case 0x20:
        return "NORMAL_PRIORITY_CLASS";
    case 0x40:
        return "IDLE_PRIORITY_CLASS";
    case 0x80:
        return "HIGH_PRIORITY_CLASS";
    case 0x100:
        return "REALTIME_PRIORITY_CLASS";
    case 0x4000:
        return "BELOW_NORMAL_PRIORITY_CLASS";
    case 0x8000:
        return "ABOVE_NORMAL_PRIORITY_CLASS";
    default:
        return "?";
    }
}

DWORD GetDllVersion(const char* dllName)
{
    // The module is loaded and freed on each call, so nothing stays loaded between calls.
    const HMODULE module = LoadLibraryA(dllName);
    if (!module) return 0;
    DWORD version = 0;
    if (const auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module, "DllGetVersion"))) {
        DLLVERSIONINFO info{};
        info.cbSize = sizeof info;
        // The major number goes into the high 16 bits and the minor is masked to the low 16: 6.1
        // gives 0x60000 + 1 = 0x60001.
        if (SUCCEEDED(getVersion(&info))) version = (info.dwMajorVersion << 16) + (info.dwMinorVersion & 0xFFFF);
    }
    FreeLibrary(module);
    return version;
}

DWORD GetDllVersion(const wchar_t* dllName)
{
    // The wide name is converted to UTF-8 for the narrow overload; a null name stays null.
    return GetDllVersion(dllName ? QvPlatform::WideToUtf8(dllName).c_str() : nullptr);
}

} // namespace QvUtils
