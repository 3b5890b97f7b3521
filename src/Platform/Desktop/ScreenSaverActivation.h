// The X server's own screensaver as the session's idle clock (the
// MIT-SCREEN-SAVER extension): the server starts it after its time-out of
// idleness (the desktop function's screensaver time-out), never while the
// time-out is 0 (the screensaver switched off) or a client suspends it (a
// lasting display request), and any input ends it. A watch on an X
// connection of its own is told each start by the server
// (ScreenSaverNotify), so nothing is polled.
//
// A program that takes the screensaver's role has the server show an
// invisible window of the watch's connection when it starts its screensaver,
// instead of blanking the screen: blanking switches real monitors off, and
// the program's own screensaver would then not be seen. The server forgets
// the window when the connection ends, however the program ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

struct _XDisplay;

namespace QvPlatform {

class ScreenSaverActivation {
public:
    // Called on the watch's thread at each start of the server's
    // screensaver, with the server's idle time then (milliseconds).
    using Listener = std::function<void(std::uint64_t idleMilliseconds)>;

    // Watches the display of DISPLAY; null when there is none or it has no
    // screensaver extension.
    static std::unique_ptr<ScreenSaverActivation> Watch(Listener activated);
    ~ScreenSaverActivation();
    ScreenSaverActivation(const ScreenSaverActivation&) = delete;
    ScreenSaverActivation& operator=(const ScreenSaverActivation&) = delete;

    // Takes the role (the server shows the invisible window from its next
    // start on) or gives it back (the server blanks again). False when the
    // server refused: another client holds the screensaver's window.
    bool TakeRole(bool take);

private:
    ScreenSaverActivation(struct _XDisplay* display, int eventBase, Listener activated);
    void Run();
    void Wake();

    struct _XDisplay* const m_display;
    const int m_eventBase;
    const Listener m_activated;
    int m_wake[2] = {-1, -1};
    bool m_roleTaken = false; // under the display's lock
    std::thread m_thread;
};

} // namespace QvPlatform
