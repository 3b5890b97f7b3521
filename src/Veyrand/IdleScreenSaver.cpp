/*
 * Starts Quorvanta.scr when the X server reports the session idle, as the current user's registry
 * screensaver settings ask. Start applies the registered time-out to the desktop screensaver
 * settings and creates a ScreenSaverActivation watch whose callback posts kSessionIdleMessage to
 * the window. It then claims the screensaver role when the registration wants it. OnSessionIdle
 * handles that message: it rereads the registration, updates the role, and launches the
 * screensaver with "/s" unless one is already running. Stop, also called by the destructor, drops
 * the watch.
 */
#include "Veyrand/IdleScreenSaver.h"

#include "Platform/Desktop/ScreenSaverActivation.h"
#include "Platform/Profile/Registry.h"
#include "Platform/System/DesktopExports.h"
#include "Platform/System/Process.h"
#include "Platform/Win/Messages.h"
#include "Utils/Log.h"
#include "Utils/ScreenSaverControl.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <strings.h>

namespace QvVeyrand {
namespace {

constexpr const char* kScreenSaverFile = "Quorvanta.scr";

template <class... A> void Log(const char* format, const A&... args)
{
    if (g_pLog) g_pLog->Printf(format, args...);
}

// A text value of the open key; empty when it is missing.
std::string Text(HKEY key, const char* name)
{
    // One byte is held back so the data always ends in a NUL, and strnlen stops at the first NUL
    // within size bytes. A longer value fails the query and reads as empty. The stored value's
    // type is not checked.
    char data[MAX_PATH] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) return {};
    return std::string(data, ::strnlen(data, size));
}

// The file name of a path written with either separator.
std::string_view FileName(std::string_view path)
{
    // Both "C:\\Windows\\Quorvanta.scr" and "/opt/x/Quorvanta.scr" give "Quorvanta.scr"; a name
    // with no separator is returned whole.
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool SetDesktopParameter(UINT action, UINT value)
{
    // The function is looked up at run time, so the result is false both when it is unavailable
    // and when it fails.
    const auto parameters = QvPlatform::DesktopFunction<SystemParametersInfoProc>("SystemParametersInfoA");
    return parameters && parameters(action, value, nullptr, SPIF_SENDCHANGE);
}

} // namespace

ScreenSaverRegistration ReadScreenSaverRegistration()
{
    ScreenSaverRegistration registration;
    HKEY key = nullptr;
    // Without the key every field stays false or 0, so Wanted() is false.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return registration;
    const std::string file(FileName(Text(key, "SCRNSAVE.EXE")));
    // The comparison ignores case, so "QUORVANTA.SCR" also counts as ours.
    registration.ours = ::strcasecmp(file.c_str(), kScreenSaverFile) == 0;
    // atoi reads non-numeric or empty text as 0, so such a value counts as inactive.
    registration.active = std::atoi(Text(key, "ScreenSaveActive").c_str()) != 0;
    registration.timeOut = std::atoi(Text(key, "ScreenSaveTimeOut").c_str());
    RegCloseKey(key);
    return registration;
}

IdleScreenSaver::IdleScreenSaver(std::string programFolder) : m_programFolder(std::move(programFolder)) {}

IdleScreenSaver::~IdleScreenSaver() { Stop(); }

bool IdleScreenSaver::Start(HWND window)
{
    const ScreenSaverRegistration registration = ReadScreenSaverRegistration();
    if (registration.Wanted()) {
        // The session starts with the registered time-out, as a logon does.
        const bool set = SetDesktopParameter(SPI_SETSCREENSAVETIMEOUT, static_cast<UINT>(registration.timeOut)) &&
                         SetDesktopParameter(SPI_SETSCREENSAVEACTIVE, TRUE);
        Log("Screensaver: %s after %d seconds of idleness%s", kScreenSaverFile, registration.timeOut,
            set ? "" : " (the X screensaver could not be set)");
    } else {
        Log("Screensaver: the registration names no active %s", kScreenSaverFile);
    }
    m_watch = QvPlatform::ScreenSaverActivation::Watch(
        [window](std::uint64_t idle) { PostMessageW(window, kSessionIdleMessage, static_cast<WPARAM>(idle), 0); });
    if (!m_watch) {
        Log("Screensaver: no X display with a screensaver extension, so it is never started on idle");
        return false;
    }
    if (!m_watch->TakeRole(registration.Wanted()))
        Log("Screensaver: another program holds the X screensaver's window; the screen may be blanked");
    return true;
}

void IdleScreenSaver::Stop() { m_watch.reset(); }

bool IdleScreenSaver::OnSessionIdle(std::uint64_t idleMilliseconds)
{
    Log("Screensaver: the session is idle (%llu ms)", static_cast<unsigned long long>(idleMilliseconds));
    const ScreenSaverRegistration registration = ReadScreenSaverRegistration();
    if (m_watch) m_watch->TakeRole(registration.Wanted());
    if (!registration.Wanted()) {
        Log("Screensaver: the registration names no active %s; nothing started", kScreenSaverFile);
        return false;
    }
    bool running = false;
    // If the running state cannot be read, the screensaver is treated as not running and is
    // started.
    if (QvUtils::GetScreenSaverRunning(&running) && running) {
        Log("Screensaver: one runs already");
        return false;
    }
    QvPlatform::ProcessStart start;
    // Relies on m_programFolder ending with a separator.
    start.program = m_programFolder + kScreenSaverFile;
    start.arguments = {"/s"};
    start.newSession = true;
    Log("Screensaver: starting %s /s", start.program.c_str());
    HANDLE process = QvPlatform::StartProcess(start);
    if (!process) {
        if (g_pLog) g_pLog->LogLastError(start.program.c_str(), nullptr);
        return false;
    }
    // The handle is closed at once; the process is not waited for, and its end is not tracked.
    CloseHandle(process);
    return true;
}

} // namespace QvVeyrand
