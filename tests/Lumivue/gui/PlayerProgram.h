// The real player program on the display of the test (Xvfb in CI): a home of
// its own for each run, the program started and always ended, and the screen,
// keyboard and pointer as another client of the X server sees and drives them.
#pragma once

#include "support/TestEnvironment.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace QvTest {

// How long a test waits for what it expects: the program starts in seconds
// under the sanitizers, far more on a loaded machine.
constexpr std::chrono::seconds kPatience{20};

// Polls until done holds; false when the patience ran out first.
bool WaitUntil(const std::function<bool()>& done);

// One slide of a single colour (0xRRGGBB) shown for the given seconds, in
// the aspect ratio ("width:height") when one is given.
struct ColourSlide {
    std::string name;
    unsigned long rgb;
    int seconds;
    std::string ratio = {};
};

// A home (QV_HOME) for one run, with a channel of colour slides and a
// Quorvan.ini that switches logging on.
class PlayerHome {
public:
    explicit PlayerHome(const std::vector<ColourSlide>& slides);
    const std::filesystem::path& Path() const { return m_folder.path(); }
    const std::filesystem::path& Channel() const { return m_channel; }
    std::filesystem::path Ini() const;
    // Writes the ini file anew: the logging flags, then the given sections.
    void WriteIni(const std::string& sections) const;
    // The log of the player build (QvPlay.log) or the screensaver's (QvSs.log).
    std::string LogText(const char* name = "QvPlay.log") const;
    bool LogHas(const std::string& text, const char* name = "QvPlay.log") const;
    // What follows the marker on each log line that holds it, in order.
    std::vector<std::string> LogLinesAfter(const std::string& marker, const char* name = "QvPlay.log") const;
    // The time of day of the first log line that holds the marker.
    std::optional<std::chrono::milliseconds> LogTimeOf(const std::string& marker,
                                                       const char* name = "QvPlay.log") const;
    // A value of the ini file as the program's own ini reader reads it.
    std::string IniValue(const wchar_t* section, const wchar_t* key) const;

private:
    std::filesystem::path Log(const char* name) const;
    // The log lines that hold the marker, in order.
    std::vector<std::string> LogLinesWith(const std::string& marker, const char* name) const;

    TempDir m_folder;
    std::filesystem::path m_channel;
};

// The program (the player, or its screensaver build through the link)
// started in a home; the destructor kills it if it is still running.
class PlayerRun {
public:
    PlayerRun(const PlayerHome& home, bool screenSaverBuild, const std::vector<std::string>& arguments);
    // A command whose first word is the path of a program that becomes the
    // player (an installed copy, or a wrapper that ends in exec).
    PlayerRun(const PlayerHome& home, std::vector<std::string> command);
    ~PlayerRun();
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    pid_t Pid() const { return m_pid; }
    bool HasEnded();
    // The exit code (or 128 plus the signal) once the program has ended
    // within the patience.
    std::optional<int> WaitForExit();
    // Sends the signal (SIGTERM, SIGINT) and waits for the exit.
    std::optional<int> Terminate(int signal);
    // Sends the signal and waits for the exit at most the deadline (not the
    // patience): the exit code, none when the program still runs then.
    std::optional<int> TerminateWithin(int signal, std::chrono::milliseconds deadline);
    // What the program wrote to its standard streams, for failure messages.
    std::string Output() const;

private:
    std::filesystem::path m_output;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The display as one more client of the X server. Windows and key symbols
// are Xlib's numbers; Xlib's own header stays out of the tests, whose names
// its macros (None, Bool, Status) would rename.
class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    int Width() const;
    int Height() const;
    // The colour (0xRRGGBB) at a point of the screen, or of a window.
    unsigned long Pixel(int x, int y) const;
    unsigned long Pixel(unsigned long window, int x, int y) const;
    // The screen rectangle {x, y, width, height} of the mapped top-level
    // window that the process shows, if there is one.
    struct Area {
        int x, y, width, height;
    };
    std::optional<Area> WindowOf(pid_t pid) const;
    // The screen's pixels in one reading (0xRRGGBB, row by row).
    struct Picture {
        int width = 0, height = 0;
        std::vector<unsigned long> pixels;
        unsigned long At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };
    Picture Grab() const;
    // Sends a key press and release of the key symbol.
    void Tap(unsigned long keySymbol) const;
    void MovePointer(int x, int y) const;
    // Presses and releases the first button where the pointer is.
    void Click() const;
    // Whether another client holds the keyboard, as an open menu or a
    // screensaver run does.
    bool KeyboardHeld() const;
    // A window of this client, as another program's that the screensaver
    // preview is given; mapped at once.
    unsigned long CreateWindow(const Area& area) const;
    void ResizeWindow(unsigned long window, int width, int height) const;
    void DestroyWindow(unsigned long window) const;

private:
    struct _XDisplay* m_display;
};

// A notification area on the display, as a desktop's panel offers one: it
// owns the system tray selection of the screen and embeds the first icon
// that asks to dock (the XEMBED tray protocol) in a square window of its own
// on the screen, where the icon's pixels can be read and clicked.
class TrayHost {
public:
    // The square's place on the screen and its side in pixels.
    TrayHost(int x, int y, int side);
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // False when another client holds the selection.
    bool Owned() const { return m_owned; }
    // Handles the requests that arrived; true once an icon is docked.
    bool Docked();
    // Waits, bounded, for an icon to dock and be shown; false when none came.
    bool AwaitIcon();
    // Presses and releases the right button on the icon (XTest).
    void RightClick() const;

private:
    struct _XDisplay* m_display;
    unsigned long m_window = 0;
    unsigned long m_icon = 0;
    int m_x;
    int m_y;
    int m_side;
    bool m_owned = false;
};

// The colour at the middle of the program's window (at three quarters of its
// height with lower = true); 1 (no colour of the fixtures) while the window
// is not shown.
unsigned long MiddleOfWindow(const Screen& screen, pid_t pid, bool lower = false);

// A green page, page.html, in the folder, that posts to /typed/seen.txt
// (written beside it) once for each document it becomes, before its load can
// end: served from the folder, the server's journal counts its loads, even
// those WebKit takes from its cache.
void WriteCountingPage(const std::filesystem::path& folder);

} // namespace QvTest
