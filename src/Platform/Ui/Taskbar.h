// The player's icon in the notification area: an icon with a tip text, mouse
// clicks reported to the owner window as a private message, and balloons
// that announce events. The window layer implements it (CreateTaskbar,
// Platform/Ui/TrayIcon.h) and so declares it too, under the name the player
// knows it by; deleting the instance removes the icon.
#pragma once

#include "Platform/Win/WinTypes.h"

namespace QvUtils {

// The shell messages of Notify.
constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;

class ITaskbar {
public:
    // Adds, changes or removes the icon: with an icon, shows it; with a tip,
    // sets the tip text (at most 63 characters are shown). Adding fails when
    // the icon is there, changing and removing when it is not.
    virtual bool Notify(DWORD shellMessage, HICON icon, const char* tip) = 0;
    virtual void SetIcon(HICON icon) = 0;
    virtual void SetTip(const char* tip) = 0;
    // Announces the text (at most 255 characters) under the title (at most
    // 63) for the time-out; fails while the icon is not shown or when no
    // notification service answers.
    virtual bool ShowBalloon(const char* text, const char* title, UINT timeoutMilliseconds) = 0;
    virtual ~ITaskbar() = default;
};

} // namespace QvUtils
