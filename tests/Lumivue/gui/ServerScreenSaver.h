// The X server's own screensaver as another client of the server sees it:
// its time-out, its idle count and its starts (ScreenSaverNotify), for the
// tests that check when the screensaver may come and when it may not.
// Suites using it take an X server of their own (support/PrivateXServer.h):
// the settings and the idle count are the whole server's.
#pragma once

#include <cstdint>

struct _XDisplay; // Xlib's Display

namespace QvTest {

class ServerScreenSaver {
public:
    ServerScreenSaver();
    ~ServerScreenSaver();
    ServerScreenSaver(const ServerScreenSaver&) = delete;
    ServerScreenSaver& operator=(const ServerScreenSaver&) = delete;

    // The server's time-out in seconds (0: switched off).
    int Timeout() const;
    void SetTimeout(int seconds) const;
    // Restarts the idle count, as input does.
    void Reset() const;
    // Holds the screensaver off as a lasting display request does, or lets
    // it go (which restarts the idle count).
    void Suspend(bool suspend) const;
    std::uint64_t IdleMilliseconds() const;
    // Whether the server shows a window of a client instead of blanking (a
    // program took the screensaver's role).
    bool ShowsAClientsWindow() const;

    // Waits, bounded, until the server's idle count reaches the
    // milliseconds. False when the server started its screensaver before
    // (the starts seen are counted) or the patience ran out.
    bool IdleReachesWithoutStart(std::uint64_t milliseconds);
    // Waits, bounded, for the server to start its screensaver.
    bool AwaitStart();
    // The starts seen so far.
    int Starts();

private:
    void TakeEvents();

    struct _XDisplay* m_display;
    int m_eventBase = 0;
    int m_starts = 0;
};

} // namespace QvTest
