/*
 * Runs the built player as a child process in a throwaway home and watches it from outside through
 * its log, ini file, output and the X display. PlayerHome writes a one-channel home of solid
 * colour slides and the ini, then reads back log lines, their times and ini values. PlayerRun
 * starts the program with that home in its environment, collects its exit status, and kills it if
 * it is still running when destroyed. Screen reads pixels, finds a process's window and fakes
 * input, and TrayHost acts as a notification area that docks the program's icon so it can be
 * right-clicked.
 */
#include "PlayerProgram.h"

#include "Platform/Profile/PrivateProfile.h"
#include "Platform/Win/Encoding.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) would rename GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace QvTest {

// Polls every 40 ms until done is true or kPatience has passed; done is always called at least
// once, and false is returned only once the deadline has passed with done still false.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return true;
}

// ---- the home ---------------------------------------------------------------

PlayerHome::PlayerHome(const std::vector<ColourSlide>& slides) : m_channel(Path() / "channel/colours.chn")
{
    // Each slide becomes a block with a 1-based ID in list order; a slide with rgb 0x102030 is
    // written as COLOR "16 32 48".
    std::string text = "CHNL 1003\nTITLE \"Solid colours\"\n";
    int id = 0;
    for (const ColourSlide& slide : slides) {
        char colour[64];
        std::snprintf(colour, sizeof colour, "%lu %lu %lu", slide.rgb >> 16, (slide.rgb >> 8) & 0xFF,
                      slide.rgb & 0xFF);
        text += "SLIDE \"" + slide.name + "\"\n";
        // An empty ratio writes no RATIO line.
        if (!slide.ratio.empty()) text += "RATIO " + slide.ratio + "\n";
        text += "BEGIN\n  ID " + std::to_string(++id) + "\n  COLOR " + colour +
                " TYPE 0\n  SECONDS " + std::to_string(slide.seconds) + "\nEND\n";
    }
    WriteFile(m_channel, text);
    // The home always starts with an ini that holds only the logging section.
    WriteIni({});
}

std::filesystem::path PlayerHome::Ini() const { return Path() / "config/quorvanta/Quorvan.ini"; }

void PlayerHome::WriteIni(const std::string& sections) const
{
    // Turns on the log flags the log readers below depend on; the caller's sections are appended
    // after the logging section.
    WriteFile(Ini(), "[Logging]\n"
                     "LOGFLAG_KEEP=1\n"
                     "LOGFLAG_SHOW_HIDE=1\n"
                     "LOGFLAG_DISPLAYSLIDE_PROGFLOW=1\n" +
                         sections);
}

std::filesystem::path PlayerHome::Log(const char* name) const { return Path() / "data/quorvanta/Store" / name; }

std::string PlayerHome::LogText(const char* name) const
{
    // A log that has not been written yet reads as empty, so the readers below find nothing
    // instead of failing.
    return std::filesystem::exists(Log(name)) ? ReadFile(Log(name)) : "";
}

bool PlayerHome::LogHas(const std::string& text, const char* name) const
{
    return LogText(name).find(text) != std::string::npos;
}

std::vector<std::string> PlayerHome::LogLinesWith(const std::string& marker, const char* name) const
{
    std::vector<std::string> found;
    std::istringstream lines(LogText(name));
    for (std::string line; std::getline(lines, line);) {
        // Drops a trailing carriage return so CRLF lines match and return like LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(marker) != std::string::npos) found.push_back(line);
    }
    return found;
}

std::vector<std::string> PlayerHome::LogLinesAfter(const std::string& marker, const char* name) const
{
    std::vector<std::string> found;
    for (const std::string& line : LogLinesWith(marker, name))
        found.push_back(line.substr(line.find(marker) + marker.size()));
    return found;
}

std::optional<std::chrono::milliseconds> PlayerHome::LogTimeOf(const std::string& marker, const char* name) const
{
    const std::vector<std::string> lines = LogLinesWith(marker, name);
    // Lines start with the time as HH:MM:SS:mmm.
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    // Only the first matching line counts; for example a line starting "12:03:04:005" gives 12 h +
    // 3 min + 4 s + 5 ms = 43 384 005 ms. No match, or a line not starting with four numbers,
    // gives an empty result.
    if (lines.empty() ||
        std::sscanf(lines.front().c_str(), "%d:%d:%d:%d", &hours, &minutes, &seconds, &milliseconds) != 4)
        return {};
    return std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(seconds) +
           std::chrono::milliseconds(milliseconds);
}

std::string PlayerHome::IniValue(const wchar_t* section, const wchar_t* key) const
{
    wchar_t value[2048] = {};
    // A missing section or key gives an empty string.
    GetPrivateProfileStringW(section, key, L"", value, 2048, Ini().wstring().c_str());
    return QvPlatform::WideToUtf8(value);
}

// ---- the program ------------------------------------------------------------

namespace {

std::vector<std::string> BuiltProgram(bool screenSaverBuild, const std::vector<std::string>& arguments)
{
    // Both programs are looked for in the folder of QV_LUMIVUE_PROGRAM, under the screensaver
    // build's name or the plain player's name.
    const std::filesystem::path program =
        std::filesystem::path(QV_LUMIVUE_PROGRAM).parent_path() / (screenSaverBuild ? "Quorvanta.scr" : "Lumivue");
    std::vector<std::string> command{program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

} // namespace

PlayerRun::PlayerRun(const PlayerHome& home, bool screenSaverBuild, const std::vector<std::string>& arguments)
    : PlayerRun(home, BuiltProgram(screenSaverBuild, arguments))
{
}

// Starts the program at once; if it cannot be started, m_pid is -1 and the test is failed, and the
// waiting methods then report no exit status.
PlayerRun::PlayerRun(const PlayerHome& home, std::vector<std::string> command) : m_output(home.Path() / "output.txt")
{
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The test's environment, with the home of this run; the system
    // libraries' one-time allocations are no leaks of the program.
    std::vector<std::string> variables{"QV_HOME=" + home.Path().string(),
                                       std::string("LSAN_OPTIONS=suppressions=") + QV_LSAN_SUPPRESSIONS};
    // Leaves out the test's own QV_HOME and LSAN_OPTIONS, so the child sees only the two set just
    // above.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QV_HOME=", 8) != 0 && std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0)
            variables.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and, through the dup, its standard error go into one file,
    // truncated for each run; standard input is /dev/null so nothing blocks on reading it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // posix_spawn does not search PATH, so argv[0] must be the full path BuiltProgram gives.
    const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        m_pid = -1;
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(error);
    }
}

PlayerRun::~PlayerRun()
{
    // HasEnded has already reaped a finished child, and a child that was never started has nothing
    // to kill.
    if (m_pid <= 0 || HasEnded()) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // Reaps the killed child, retrying when a signal interrupts the wait, so it is not left behind
    // as a zombie.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Polls without blocking and keeps the first result, because waitpid can report a given child only
// once.
bool PlayerRun::HasEnded()
{
    if (m_status) return true;
    if (m_pid <= 0) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    // A normal exit keeps its code; a death by signal becomes 128 plus the signal number, e.g. 137
    // for SIGKILL.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

std::optional<int> PlayerRun::WaitForExit()
{
    // Gives up after kPatience, and then returns an empty result.
    WaitUntil([&] { return HasEnded(); });
    return m_status;
}

std::optional<int> PlayerRun::Terminate(int signal)
{
    if (m_pid > 0 && !HasEnded()) ::kill(m_pid, signal);
    return WaitForExit();
}

std::optional<int> PlayerRun::TerminateWithin(int signal, std::chrono::milliseconds deadline)
{
    // Unlike Terminate, waits only for the caller's deadline, checking every 10 ms, and returns an
    // empty result if the program is still running then.
    if (m_pid > 0 && !HasEnded()) ::kill(m_pid, signal);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!HasEnded() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_status;
}

std::string PlayerRun::Output() const { return std::filesystem::exists(m_output) ? ReadFile(m_output) : ""; }

// ---- the display ------------------------------------------------------------

Screen::Screen() : m_display(XOpenDisplay(nullptr))
{
    if (!m_display) throw std::runtime_error("no display");
    // The slides' colours are compared exactly.
    if (DefaultDepth(m_display, DefaultScreen(m_display)) < 24) {
        XCloseDisplay(m_display);
        throw std::runtime_error("the display has fewer than 24 bits a pixel");
    }
}

Screen::~Screen() { XCloseDisplay(m_display); }

int Screen::Width() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }

int Screen::Height() const { return DisplayHeight(m_display, DefaultScreen(m_display)); }

unsigned long Screen::Pixel(int x, int y) const { return Pixel(DefaultRootWindow(m_display), x, y); }

// Reads a single pixel and keeps its low 24 bits as RGB; a read that fails returns 0, the same
// value as black.
unsigned long Screen::Pixel(unsigned long window, int x, int y) const
{
    XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Copies the whole root window into a row-major array of 24-bit RGB values; if the grab fails the
// picture is returned with no pixels.
Screen::Picture Screen::Grab() const
{
    Picture picture;
    XImage* image =
        XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, static_cast<unsigned>(Width()),
                  static_cast<unsigned>(Height()), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels.resize(static_cast<size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            picture.pixels[static_cast<size_t>(y) * image->width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return picture;
}

// Looks only at the root's direct children and returns the first viewable one whose _NET_WM_PID
// equals pid, with its position and size; none gives an empty result.
std::optional<Screen::Area> Screen::WindowOf(pid_t pid) const
{
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
    std::optional<Area> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) != Success)
            continue;
        // With format 32, Xlib hands property items back as longs, so one item is read as an
        // unsigned long.
        const bool ours = data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        XWindowAttributes attributes{};
        if (!ours || !XGetWindowAttributes(m_display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        found = Area{attributes.x, attributes.y, attributes.width, attributes.height};
    }
    if (children) XFree(children);
    return found;
}

// A press and a release of the key the symbol maps to, flushed so the server has them before
// returning.
void Screen::Tap(unsigned long keySymbol) const
{
    const KeyCode code = XKeysymToKeycode(m_display, keySymbol);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    XSync(m_display, False);
}

void Screen::MovePointer(int x, int y) const
{
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    XSync(m_display, False);
}

void Screen::Click() const
{
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XSync(m_display, False);
}

// Asks for the keyboard itself: AlreadyGrabbed means another client holds it. A grab that succeeds
// is released at once, so this check leaves no grab behind.
bool Screen::KeyboardHeld() const
{
    const int result =
        XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
    return result == AlreadyGrabbed;
}

// A borderless window with a black background, mapped and synced before returning.
unsigned long Screen::CreateWindow(const Area& area) const
{
    const ::Window window =
        XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), 0, 0, 0);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    return window;
}

void Screen::ResizeWindow(unsigned long window, int width, int height) const
{
    XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(m_display, False);
}

void Screen::DestroyWindow(unsigned long window) const
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

// ---- the notification area -------------------------------------------------

namespace {

// A client message of 32-bit data to the window, sent at once.
void SendClientMessage(Display* display, ::Window to, const char* type, long mask, const std::array<long, 5>& data)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, to, False, mask, &event);
    XSync(display, False);
}

} // namespace

// Makes a side-by-side square at x, y and claims the screen's system tray selection for it;
// m_owned is false when another client still owns that selection.
TrayHost::TrayHost(int x, int y, int side) : m_display(XOpenDisplay(nullptr)), m_x(x), m_y(y), m_side(side)
{
    if (!m_display) throw std::runtime_error("no display");
    const int screen = DefaultScreen(m_display);
    const ::Window root = RootWindow(m_display, screen);
    // A mid grey that no icon of the program holds.
    m_window = XCreateSimpleWindow(m_display, root, x, y, static_cast<unsigned>(side), static_cast<unsigned>(side), 0,
                                   0, 0x808080);
    long horizontal = 0;
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
    XMapRaised(m_display, m_window);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const Atom selection = XInternAtom(m_display, name.c_str(), False);
    XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
    m_owned = XGetSelectionOwner(m_display, selection) == m_window;
    // Icons made before the area appeared dock on this announcement.
    SendClientMessage(m_display, root, "MANAGER", StructureNotifyMask,
                      {CurrentTime, static_cast<long>(selection), static_cast<long>(m_window), 0, 0});
}

TrayHost::~TrayHost()
{
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

// Drains every pending event and docks only the first dock request; later requests are skipped
// once m_icon is set. The icon is moved into the host, sized to the square, mapped, and told that
// it is embedded.
bool TrayHost::Docked()
{
    const Atom opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
    constexpr long kRequestDock = 0, kEmbeddedNotify = 0, kXembedVersion = 0;
    while (XPending(m_display) > 0) {
        XEvent event{};
        XNextEvent(m_display, &event);
        if (m_icon || event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != kRequestDock)
            continue;
        m_icon = static_cast<unsigned long>(event.xclient.data.l[2]);
        XReparentWindow(m_display, m_icon, m_window, 0, 0);
        XResizeWindow(m_display, m_icon, static_cast<unsigned>(m_side), static_cast<unsigned>(m_side));
        XMapRaised(m_display, m_icon);
        SendClientMessage(m_display, m_icon, "_XEMBED", NoEventMask,
                          {CurrentTime, kEmbeddedNotify, 0, static_cast<long>(m_window), kXembedVersion});
    }
    return m_icon != 0;
}

// Waits in two stages: first for a dock request, then for the docked icon to become viewable;
// false if either stage runs out of patience.
bool TrayHost::AwaitIcon()
{
    return WaitUntil([&] { return Docked(); }) && WaitUntil([&] {
               XWindowAttributes attributes{};
               return XGetWindowAttributes(m_display, m_icon, &attributes) && attributes.map_state == IsViewable;
           });
}

// Right-clicks the centre of the square, e.g. x 100 and side 24 put the pointer at 112.
void TrayHost::RightClick() const
{
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), m_x + m_side / 2, m_y + m_side / 2, CurrentTime);
    XTestFakeButtonEvent(m_display, 3, True, CurrentTime);
    XTestFakeButtonEvent(m_display, 3, False, CurrentTime);
    XSync(m_display, False);
}

// Returns 1 when the process has no viewable window; otherwise the pixel at the window's
// horizontal middle and at half its height, or at three quarters of it when lower is set (y + 300
// for a 400-pixel window).
unsigned long MiddleOfWindow(const Screen& screen, pid_t pid, bool lower)
{
    const auto area = screen.WindowOf(pid);
    if (!area) return 1;
    return screen.Pixel(area->x + area->width / 2, area->y + (lower ? area->height * 3 / 4 : area->height / 2));
}

void WriteCountingPage(const std::filesystem::path& folder)
{
    // The page has a green background and, while it loads, sends a synchronous POST to
    // /typed/seen.txt; seen.txt is written beside it.
    WriteFile(folder / "page.html", "<html><body style='margin:0;background:#00ff00'><script>"
                                    "var seen = new XMLHttpRequest(); seen.open('POST', '/typed/seen.txt', false); "
                                    "seen.send();</script></body></html>");
    WriteFile(folder / "seen.txt", "seen");
}

} // namespace QvTest
