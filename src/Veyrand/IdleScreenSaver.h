// Starting the screensaver when the session is idle: the part the desktop
// itself plays on Windows, which starts the registered screensaver after
// the registered time-out. Here the agent, which runs for the whole
// session, does it, while the current user's registration ("Control
// Panel\Desktop": "SCRNSAVE.EXE", "ScreenSaveActive", "ScreenSaveTimeOut")
// names "Quorvanta.scr" and is active:
//   - at its start (the session's start) the X server's screensaver time-out
//     becomes the registered one and is switched on (the desktop functions
//     of Platform/Desktop/DesktopScreenSaver.h);
//   - each time the X server starts its screensaver (after that time-out of
//     idleness; never while the time-out is 0, which is how the player
//     switches the screensaver off, nor while a program holds a lasting
//     display request, which suspends it), "Quorvanta.scr /s" beside the
//     agent is started, unless a screensaver runs already. Input ends it as
//     it ends any screensaver run.
// The registration is read again at each start of the X screensaver, so one
// written meanwhile (self-healing) counts from then on.
#pragma once

#include "Platform/Win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QvPlatform {
class ScreenSaverActivation;
}

namespace QvVeyrand {

// Posted to the agent's window by the watch, with the X server's idle time
// (milliseconds) as wParam. The window takes it only from this process.
constexpr UINT kSessionIdleMessage = WM_APP + 2;

// The current user's screensaver registration, as far as starting it goes.
struct ScreenSaverRegistration {
    bool ours = false;   // "SCRNSAVE.EXE" names a file "Quorvanta.scr"
    bool active = false; // "ScreenSaveActive" is not 0
    int timeOut = 0;     // "ScreenSaveTimeOut", seconds
    // Whether the registration asks for our screensaver to start.
    bool Wanted() const { return ours && active && timeOut > 0; }
};
ScreenSaverRegistration ReadScreenSaverRegistration();

class IdleScreenSaver {
public:
    // programFolder: the agent's folder, ending with a separator.
    explicit IdleScreenSaver(std::string programFolder);
    ~IdleScreenSaver();
    IdleScreenSaver(const IdleScreenSaver&) = delete;
    IdleScreenSaver& operator=(const IdleScreenSaver&) = delete;

    // Brings the X server's screensaver in line with the registration and
    // watches it for the window; false (logged) without an X display.
    bool Start(HWND window);
    // Ends the watch (before the window goes).
    void Stop();
    // kSessionIdleMessage: starts the screensaver when the registration asks
    // for it and none runs. True when it was started.
    bool OnSessionIdle(std::uint64_t idleMilliseconds);

private:
    const std::string m_programFolder;
    std::unique_ptr<QvPlatform::ScreenSaverActivation> m_watch;
};

} // namespace QvVeyrand
